// One walk of a <measure>'s children in order: what each element is, when it is, in which voice and in which
// divisions, as the reader builds the host's entries from them and the writer retimes a changed measure by
// them. Used by musicxml/reader.cpp and musicxml/writer_retime.cpp, so that the two cannot disagree.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "musicxml/fraction.h"

namespace musicxml {

inline constexpr int64_t kMaxDivisions = 1'000'000'000;                     // per quarter
inline constexpr int64_t kMaxDurationDivisions = 1ll << 40;                 // of one note, backup or forward
inline constexpr int kMaxHostNumber = std::numeric_limits<int16_t>::max();  // staves and measures
// Where exact arithmetic on the score's times overflows (divisions near the limit, several of them mixed).
inline constexpr const char* kTooFine = "a time that exact fractions of 64 bits cannot hold";

// The children of a <note> that readers and the writer ask about: the first of each name, as pugi's child()
// finds it, in one pass. Of a <forward> or <backup>, only duration, voice and staff.
struct NoteChildren {
  pugi::xml_node grace, chord, rest, duration, voice, staff, timeModification, beam;
  bool tuplets = false;  // a <tuplet> in one of its <notations>
  // "duration", "voice" or "staff" when the note gives one twice (the last such found): which one counts is
  // anyone's guess, so such a note is carried.
  const char* twice = nullptr;
};

// One element child of a measure.
struct MeasureItem {
  enum class Kind {
    Note,             // a <note> that begins an entry: a note, a rest, the first note of a chord
    ChordMember,      // a <note> with <chord/> after a Note of the measure: a member of the last Note's chord
    Grace,            // a <note> with <grace>: it takes no time and joins no chord
    VoicedForward,    // a <forward> with <voice> and a length: silence in that voice
    UnvoicedForward,  // a <forward> without <voice>, with a length: it moves the time only
    ZeroForward,      // a <forward> of no length, voiced or not: nothing, in no voice
    Backup,
    Attributes,
    Other,  // directions, barlines, prints and the like
  };
  Kind kind = Kind::Other;
  pugi::xml_node element;
  NoteChildren fields;  // of a note; of a forward or backup its duration (and a forward's voice and staff)
  // A note's or voiced forward's <staff>, an <attributes>' largest <staves>; 1 when there is none.
  int staff = 1;
  // Exact quarters from the start of the measure's content where it begins: a chord member where its chord
  // does. Of a backup, where it goes back from.
  Fraction time;
  // Exact quarters: a note's or chord member's own <duration> (0 for a grace note), a forward's, how far a
  // backup goes back (positive); 0 for the others.
  Fraction duration;
  // Per quarter, in effect where it stands: an <attributes>' own take effect after it.
  int64_t divisions = 1;
  // Of a note, grace note and voiced forward: its <voice> trimmed, "1" when there is none or it is empty;
  // a chord member without one of its own is in its chord's. "" for the others. A view of the document.
  std::string_view voice;
  // A <backup> past the measure's start: taken back to the start, as notation programs read it.
  bool pastStart = false;
  // A note with <chord/>, one with <rest> (fields.chord, fields.rest), known without asking pugixml.
  bool chord = false;
  bool rest = false;
};

// Walks one measure, an item at a time. A <chord/> note with no Note before it in the measure begins a chord
// of its own (Kind::Note, its fields.chord set). The first <divisions> of an <attributes> counts from there
// on; every <divisions>, <staves>, <staff> and non-grace <duration> must read. Errors (a message without a
// place, and the element it is about): a duration that is not a number, negative, above
// kMaxDurationDivisions divisions or finer than a millionth of a division; divisions that are not a whole
// number 1..kMaxDivisions; a staff or staves that is not a whole number 1..kMaxHostNumber; a time past
// exact 64-bit fractions (kTooFine).
class MeasureWalker {
 public:
  MeasureWalker() = default;
  MeasureWalker(pugi::xml_node measure, int64_t divisions) { Start(measure, divisions); }
  // Begins the walk of `measure`; `divisions` are those in effect at its start (1 before any <divisions>).
  // The measure's nodes must outlive the walk and its items. One walker for a score's measures in turn
  // remembers the value of the durations it has read.
  void Start(pugi::xml_node measure, int64_t divisions);

  // The next element child as `item`; false after the last one, or at an error (error() is then not empty).
  bool Next(MeasureItem& item);

  // Where the next item begins: after the last one (a chord member moves nothing).
  const Fraction& cursor() const { return cursor_; }
  // In effect after the last item; once Next has said false, those after the measure.
  int64_t divisions() const { return divisions_; }
  const std::string& error() const { return error_; }
  pugi::xml_node errorAt() const { return errorAt_; }

 private:
  bool ReadNote(MeasureItem& item);
  bool ReadMove(MeasureItem& item, bool forward);
  bool ReadAttributes(MeasureItem& item);
  // `element` is a <duration>, or none (0) when `present` is false.
  bool ReadDuration(const pugi::xml_node& element, bool present, Fraction& value);
  bool ReadDivisions(const pugi::xml_node& element, int64_t& divisions);
  bool ReadStaff(const pugi::xml_node& element, int& staff);
  bool Advance(const Fraction& by, const pugi::xml_node& at);
  bool Fail(const pugi::xml_node& at, std::string message);

  // A duration's decimal in some divisions, and its value.
  struct Known {
    int64_t num = -1;
    int64_t scale = 1;
    int64_t divisions = 1;
    Fraction value;
  };

  pugi::xml_node next_;
  int64_t divisions_ = 1;
  Fraction cursor_;
  bool chord_ = false;   // a Note has been met: a <chord/> note joins it
  Fraction chordStart_;  // of the last Note
  std::string_view chordVoice_;
  std::string error_;
  pugi::xml_node errorAt_;
  std::array<Known, 8> known_;  // a few values in a few divisions are what most scores have
  size_t nextKnown_ = 0;
};

}  // namespace musicxml
