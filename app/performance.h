// A seeded performance of a score's written notes, as a player's hands give it to real-time entry or a MIDI
// file: onsets a few milliseconds off, releases early by a gap in milliseconds (so a short note loses a
// larger share of itself), now and then a note held into the next. Used by the quantized and the played
// captures (app/quantized_capture.h, app/played_capture.h) and their tests.
#pragma once

#include <cstdint>
#include <vector>

#include "app/written_music.h"

namespace app {

struct PerformanceOptions {
  uint64_t generatorStart = 1;  // the same value, the same performance
  int jitterMs = 8;             // each onset moves by a whole number of ms from -jitter to +jitter
  int minGapMs = 20;            // a release comes early by a whole number of ms from min to max
  int maxGapMs = 120;
  int heldPercent = 8;  // the share of notes held past their written end instead, by 10 to 60 ms
};

// One written note as played: times in milliseconds from the start of the score at the score's tempo.
struct PlayedNote {
  int written = 0;     // into WrittenMusic::notes
  double onset = 0;    // the key goes down
  double release = 0;  // the key comes up; after the onset
};

// Milliseconds of `units` host units (1024 to a quarter) at `tempo` quarters a minute.
double UnitsToMs(int64_t units, double tempo);
// Host units of `ms` at `tempo`, not rounded.
double MsToUnits(double ms, double tempo);

// The performance of music.notes, one PlayedNote each in their order, drawn in that order from a
// std::mt19937_64 started at options.generatorStart (app/capture.h's DrawBelow): for each note a jitter,
// then whether it is held, then its gap. A note tied into the next is released exactly at its written end
// and its continuation struck exactly at its written start (the player holds the tie: app/midi_file.h joins
// them); a held note is released 10 to 60 ms after its written end; any other is released its gap before its
// written end, but never before a quarter of its written length has sounded.
std::vector<PlayedNote> Perform(const WrittenMusic& music, const PerformanceOptions& options);

}  // namespace app
