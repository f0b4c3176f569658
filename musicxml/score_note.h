// What the brenvar program says of a score beside its changes: what it left as written and why, and what the
// writer did beyond re-notation, each at its place in the score. Made by the reader, the command run
// (musicxml/score_run.h) and the writer; worded by NoteText alone, for the program's "note:" lines, its
// JSON report and the page. The texts themselves are in musicxml/reasons.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "simhost/document.h"

namespace musicxml {

struct ImportedScore;

// A place in the score as a musician finds it: a part (or one staff of it), a measure, a voice, the line of
// the element concerned.
struct ScorePlace {
  int partIndex = 0;      // into ImportedScore::parts
  int16_t staff = 0;      // host staff number, named only for a part of several staves; 0 for the whole part
  int measure = 0;        // host measure; 0 for none
  std::string voice;      // the <voice> value; "" for none
  ptrdiff_t offset = -1;  // in file.xml of the element concerned (pugi's offset_debug); -1 for none
};

struct ScoreNote {
  enum class Kind {
    Carried,  // left as written: text is why ("a chord of 13 notes")
    Done,     // done beyond re-notation: text says what ("divisions raised from 3 to 6")
  };
  Kind kind = Kind::Carried;
  ScorePlace place;
  std::string text;
};

// The place of a host layer: its staff, measure and voice (the voice left out when the staff has no such
// layer).
ScorePlace LayerPlace(const ImportedScore& score, const simhost::LayerKey& key);

// A host layer left as written, with why, at the line of `element` (the entry concerned; none for no line).
ScoreNote LayerCarried(const ImportedScore& score, const simhost::LayerKey& key, std::string reason,
                       pugi::xml_node element);

// The line (from 1) of place.offset; 0 when it has none.
int PlaceLine(const ImportedScore& score, const ScorePlace& place);

// "Piano (P1), staff 2, m.12, voice 1, line 340": what the place has, in that order.
std::string PlaceText(const ImportedScore& score, const ScorePlace& place);

// "Violin (P1), m.12, voice 1, line 340: carried unchanged (a duration above 32767 units)" or
// "Oboe (P1), m.1, line 14: divisions raised from 3 to 6". Raw text of the score: print it through
// simhost::PrintableText.
std::string NoteText(const ImportedScore& score, const ScoreNote& note);

}  // namespace musicxml
