// Written note values for exact durations: the type, dots and tuplet ratio that say a duration, and the
// tied values that say one where no single value does. Used by the writer to re-notate changed notes and
// rests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "musicxml/fraction.h"

namespace musicxml {

// A tuplet ratio as <time-modification> gives it: `actual` notes in the time of `normal`; 1:1 is none.
struct TupletRatio {
  int64_t actual = 1;
  int64_t normal = 1;

  bool IsNone() const { return actual == normal; }
  friend bool operator==(const TupletRatio&, const TupletRatio&) = default;
};

struct NoteValue {
  // MusicXML note-type: "1024th", ..., "16th", "eighth", "quarter", "half", "whole", "breve", "long",
  // "maxima".
  std::string type;
  int dots = 0;
  TupletRatio ratio;

  // Exact quarters: the type's value, times (2 - 1/2^dots), times normal/actual.
  Fraction Duration() const;
  friend bool operator==(const NoteValue&, const NoteValue&) = default;
};

// The quarters of a type ("eighth" -> 1/2), or nothing for a name MusicXML does not have.
std::optional<Fraction> TypeDuration(const std::string& type);

// The one value that says `duration` exactly, with as few dots as possible (at most two); among values of
// as many dots, in the ratio `preferred` if one fits there, else with no ratio, else in 3:2, else in the
// ratio the duration's denominator implies (1/5 of a quarter: a 16th in 5:4; 1/7: a 16th in 7:4). Nothing
// when none does (or duration is not positive).
std::optional<NoteValue> FindNoteValue(const Fraction& duration, TupletRatio preferred = {});

// Values, tied in order, that together say a note or rest lasting `duration` from `start` (exact quarters
// from the start of a full measure): one value when FindNoteValue finds one; otherwise the span is cut at
// the first line of the coarsest grid (whole, half, quarter, 8th, ... 1/256 of a quarter) that falls
// strictly inside it and each side is said the same way, so that ties fall on beats. Where no such cut says
// every piece (9/41 of a quarter), the whole duration in the ratio its denominator implies, the longest
// plain values first (a 16th and a 128th in 41:32). Empty when nothing says it.
std::vector<NoteValue> TiedValues(const Fraction& start, const Fraction& duration,
                                  TupletRatio preferred = {});

// True when a file with `divisions` per quarter wrote `written` rounded: the value is no whole number of
// divisions (an 8th in 9:8 is 213 1/3 of 480) and `duration` is within one division of it. Such a file
// rounds every tuplet value to its divisions (an import of a performance).
bool RoundedFrom(const NoteValue& written, const Fraction& duration, int64_t divisions);

// A value of a note tied over several and the length a file rounding to its divisions gives it.
struct RoundedValue {
  NoteValue value;
  Fraction length;  // quarters
};
// The values in `ratio`, tied, that a file with `divisions` per quarter rounds to `duration`, each note of a
// group to the nearest division: the total in the ratio's time on the coarsest grid (whole, half, ... 1/256
// of a quarter) whose nearest line comes within the rounding of a group of `ratio.actual` notes (half a
// division each), of grids whose value in the ratio is longer than twice that; as plain values in the ratio,
// the longest first. The first value's length carries the rounding (the rest of `duration`), the others
// are exact. Empty when ratio is none, no grid comes that near, or the first length would not be positive.
std::vector<RoundedValue> RoundedValues(const Fraction& duration, TupletRatio ratio, int64_t divisions);

}  // namespace musicxml
