// The plan of one changed measure of one part: which notes, rests and voiced forwards change and to what
// values, and how its backups and forwards are retimed so that every element keeps its time. Made by the
// writer before any text is written, so that the divisions a part needs are known first.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "musicxml/fraction.h"
#include "musicxml/imported_score.h"
#include "musicxml/notation.h"
#include "musicxml/score_file.h"

namespace musicxml {

// A changed entry: its source and what the command made of it.
struct EntryChange {
  const EntrySource* source = nullptr;
  bool removed = false;
  Fraction start;     // exact quarters from the start of a full measure
  Fraction duration;  // exact quarters, > 0 unless removed
};

// Changed entries by the first element of their source.
using ChangesByElement = std::unordered_map<const void*, const EntryChange*>;
inline const void* ElementKey(pugi::xml_node element) { return element.internal_object(); }

struct MeasurePlan {
  // A backup or forward that is no entry, whose value changes, or one to insert.
  struct Move {
    pugi::xml_node element;  // null for a new one
    pugi::xml_node before;   // a new one goes just before this element
    pugi::xml_node anchor;   // the note a new one is timed for: its layout is followed
    Fraction value;          // signed quarters: forward > 0, backup < 0, 0 removes it
    Fraction original;       // as the file has it (0 for a new one)
    Fraction divisions;      // in effect where it stands
  };
  // A changed or removed note, rest or voiced forward.
  struct Entry {
    pugi::xml_node element;
    const EntryChange* change = nullptr;
    std::vector<NoteValue> values;  // a note or rest: the values of its pieces, in order
    Fraction divisions;
  };

  int part = 0;
  int measure = 0;  // host measure
  pugi::xml_node element;
  std::vector<Move> moves;  // only those that change
  std::vector<Entry> entries;
};

// Walks the measure's children with the old and the new time: each note and voiced forward keeps its time
// unless it is a changed entry, and the backups and forwards between are retimed (the last one before an
// element adjusted, or a new one inserted before the directions that lead to it). `divisions` is in effect
// at the measure's start. Errors: a value the notation cannot say, an element pushed before the measure.
Result<MeasurePlan> PlanMeasure(pugi::xml_node measure, Fraction divisions, const ChangesByElement& changes);

// Each value of the plan that must be a whole number of divisions, in the divisions in effect; false when
// one does not fit in 64-bit terms.
bool AppendDivisionValues(const MeasurePlan& plan, std::vector<Fraction>& values);

// A duration element's value in quarters (the duration's text over the divisions); 0 when unreadable.
Fraction DurationOf(pugi::xml_node element, const Fraction& divisions);

}  // namespace musicxml
