// The plan of one changed measure of one part: which notes, rests and voiced forwards change and to what
// values, and how its backups and forwards are retimed so that every element keeps its time. Made by the
// writer before any text is written, so that the divisions a part needs are known first.
#pragma once

#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "musicxml/fraction.h"
#include "musicxml/imported_score.h"
#include "musicxml/measure_walker.h"
#include "musicxml/notation.h"
#include "musicxml/result.h"
#include "musicxml/score_file.h"

namespace musicxml {

inline const void* ElementKey(pugi::xml_node element) { return element.internal_object(); }

// A changed entry: its source and what the command made of it.
struct EntryChange {
  const EntrySource* source = nullptr;
  const simhost::LayerKey* layer = nullptr;  // the key of the source's layer in ImportedScore::sources
  const void* element = nullptr;             // ElementKey of the source's first element; null for a gap
  bool removed = false;
  // Of a removed entry: the entry before it in its layer, which took its time (the command lengthens a note
  // into the rest after it); null when there is none.
  const EntrySource* absorbedBy = nullptr;
  Fraction start;     // exact quarters from the start of a full measure
  Fraction duration;  // exact quarters, > 0 unless removed
};

// The changed entries of one measure, sorted by `element` (std::less).
class MeasureChanges {
 public:
  MeasureChanges() = default;
  explicit MeasureChanges(std::span<const EntryChange> sorted) : changes_(sorted) {}
  // The change whose source begins with `element`, or null.
  const EntryChange* Find(pugi::xml_node element) const;
  size_t size() const { return changes_.size(); }

 private:
  std::span<const EntryChange> changes_;
};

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
    // What is written of it: a note or rest in pieces tied over, in order; a forward in one.
    struct Piece {
      NoteValue value;   // of a note or rest
      Fraction length;   // quarters: the value's duration, or the forward's
      Fraction written;  // the length in the divisions in effect (AppendDivisionValues)
    };
    pugi::xml_node element;
    const EntryChange* change = nullptr;
    std::vector<Piece> pieces;  // none when removed
    Fraction divisions;
  };

  // A <note> of the measure, with what the writer asks of it (NoteChildren, measure_walker.h).
  struct Note {
    pugi::xml_node element;
    // Notes without <voice> are in voice "1", chord members without one in their chord's, as the reader
    // takes them; a view of the document's text.
    std::string_view voice;
    pugi::xml_node timeModification, beam;
    bool chord = false, grace = false, rest = false;
    bool tuplets = false;  // a <tuplet> in one of its <notations>
  };

  int part = 0;
  int measure = 0;  // host measure
  pugi::xml_node element;
  std::vector<Move> moves;  // only those that change
  std::vector<Entry> entries;
  std::vector<Note> notes;  // every one, in order
};

// Plans changed measures one after another, keeping what recurs from one to the next (the note value that
// says a duration). Old times, durations, divisions and voices are the measure walk's (measure_walker.h), as
// the reader took them.
class MeasurePlanner {
 public:
  // Walks the measure's children with the old and the new time: each note and voiced forward keeps its
  // time unless it is a changed entry, and the backups and forwards between are retimed (the last one
  // before an element adjusted, or a new one inserted before the directions that lead to it). `divisions`
  // is in effect at the measure's start. Errors: a value the notation cannot say, a removed rest that would
  // take something with it (RemovedEntryCannotGo), an element pushed before the measure, a <backup> past
  // the measure's start (kBeginsBeforeMeasure, of the measure as a whole).
  Result<MeasurePlan> Plan(pugi::xml_node measure, int64_t divisions, const MeasureChanges& changes);
  // The change that the last Plan failed over (one of its `changes`), or null when the fault was the
  // measure's as a whole (an unchanged element before its start, a time past 64-bit fractions).
  const EntryChange* FailedChange() const { return failed_; }

  // FindNoteValue with the value's Duration, remembered.
  const std::optional<std::pair<NoteValue, Fraction>>& NoteValueOf(const Fraction& duration, TupletRatio own);
  // Appends the pieces that say a changed note's or rest's new value, `own` being the ratio it is written in:
  // the one value that says its duration, else values tied over (TiedValues). None when no note values say
  // it (pieces below a 1024th, from absurd divisions).
  void AppendPieces(const EntryChange& change, TupletRatio own,
                    std::vector<MeasurePlan::Entry::Piece>& pieces);

 private:
  struct ValueKey {
    int64_t num, den, actual, normal;
    friend bool operator==(const ValueKey&, const ValueKey&) = default;
  };
  struct ValueHash {
    size_t operator()(const ValueKey& key) const;
  };

  const EntryChange* failed_ = nullptr;
  MeasureWalker walker_;
  std::vector<MeasurePlan::Note> notes_;  // of the measure being planned, kept with its capacity
  std::unordered_map<ValueKey, std::optional<std::pair<NoteValue, Fraction>>, ValueHash> values_;
};

// Why a removed rest or forward cannot go without losing what it holds (RemovedCannotMove): a rest's
// belongings go to the note of `change.absorbedBy`, a forward's nowhere. "" when it can.
std::string RemovedEntryCannotGo(pugi::xml_node removed, const EntryChange& change);

// Each value of the plan that must be a whole number of divisions, in the divisions in effect (kept in its
// entries' `written` too); fails (reasons::kPast64Bits) when one does not fit in 64-bit terms.
Status AppendDivisionValues(MeasurePlan& plan, std::vector<Fraction>& values);

}  // namespace musicxml
