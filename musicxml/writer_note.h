// Edits of one <note>'s text: its duration and written value, what each piece of a value tied over several
// notes keeps, its beams and its tuplet brackets, always in MusicXML's order of a note's children. Used by
// the writer's measure edits.
#pragma once

#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "musicxml/notation.h"
#include "musicxml/writer_element.h"
#include "musicxml/writer_text.h"

namespace musicxml {

// The ratio a <time-modification> gives (none for a null node), and the one the edited text has.
TupletRatio RatioIn(pugi::xml_node timeModification);
TupletRatio WrittenRatio(const ElementText& note);
// The value a <note> is written in: its <type>, <dot/>s and <time-modification>; nothing without a type
// MusicXML has.
std::optional<NoteValue> WrittenValueOf(pugi::xml_node note);
// Beam levels a type can carry: "eighth" 1, "16th" 2, ... "1024th" 8; 0 for a quarter and longer.
int BeamLevelsOf(std::string_view type);

// A new child where MusicXML's order puts it (after the children that may precede it).
void InsertInOrder(ElementText& note, std::string name, std::string text);

// <duration> set to `divisions` (a number's text).
void WriteDuration(ElementText& note, std::string_view divisions);
// <type>, <dot/>s and <time-modification> say `value`; `own` is the ratio the note is written in. A note
// without <type> gets one only when `writeType`; without a type its dots and a new ratio are not written.
// A whole-measure rest loses its measure="yes".
void WriteValue(ElementText& note, const NoteValue& value, TupletRatio own, bool writeType,
                const Layout& layout);

// Where one note of a value tied over several stands.
enum class PiecePlace { First, Middle, Last };
// What a piece keeps of the original note (all pieces start as copies of it): ties and tied notations
// through it (the original tie stop on the first piece, its tie start on the last), lyrics, accidentals,
// beams and start notations on the first, slur stops, fermatas and tuplet stops on the last. A rest's
// pieces get no ties.
void WritePiece(ElementText& note, PiecePlace place, bool rest, const Layout& layout);

// Beams by level (number attribute, 1 when absent): level -> value ("begin", "forward hook", ...).
std::map<int, std::string> BeamsOf(const ElementText& note);
void KeepBeamLevels(ElementText& note, int levels);
// The beam of that level gets `value`; nothing when the note has none.
void SetBeam(ElementText& note, int level, std::string_view value);
void RemoveBeam(ElementText& note, int level);

// A tuplet bracket notation of the note.
struct TupletMark {
  std::string type;    // "start", "stop"
  std::string number;  // "1" when absent
  std::string text;    // the <tuplet> element's text
};
std::vector<TupletMark> TupletsOf(ElementText& note);
// Removes the note's <tuplet> of that type and number (and a <notations> left empty); its text, if any.
std::optional<std::string> TakeTuplet(ElementText& note, std::string_view type, std::string_view number);
// Adds a notation to the note's first <notations>, or to a new one.
void AddNotation(ElementText& note, std::string text);
// Adds a <tuplet> bracket end there: a start before the first bracket stop of that <notations> (a bracket
// that begins on a note that ends another opens after it closes), a stop at the end.
void AddTuplet(ElementText& note, std::string text, bool start);

// What a removed rest or forward takes with it that cannot go to `taker`, the note that took its time (null
// when none did): "" when nothing. An element other than a note, backup or forward just before it in the
// measure (a direction) or a grace note would then stand at its end; a notation other than a tuplet bracket,
// or a lyric, whose name (a lyric's number) the taker's first note has already, or any when there is no
// taker. The reason (musicxml/reasons.h) reads after "carried unchanged (": "a <direction> before a removed
// rest would move to its end".
std::string RemovedCannotMove(pugi::xml_node removed, pugi::xml_node taker);
// A removed rest or forward with nothing to take (no lyric, no notations, a note, backup or forward just
// before it): RemovedCannotMove says "" whatever the taker. Cheap: the common case.
bool RemovedHoldsNothing(pugi::xml_node removed);
// The removed rest's notations other than tuplet brackets (the voice's brackets are mended on their own) and
// its lyrics added to the taker's notes: notations on `last`, lyrics on `first` (the first and the last
// piece of its new value). The names moved, each once, in order; none when nothing moved.
std::vector<std::string> MoveRestBelongings(ElementText& rest, ElementText& first, ElementText& last);

// A leaf element's content ("<beam number=\"1\">begin</beam>" -> "begin"), whitespace trimmed.
std::string_view ContentOf(std::string_view elementText);

}  // namespace musicxml
