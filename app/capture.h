// A seeded simulation of a score played in and captured as a performer releases each note early: the written
// score's host document with release gaps cut from the ends of notes and filled by rests. Used by the study
// (app/study_figures.h) and its tests.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "app/note_matching.h"
#include "musicxml/imported_score.h"
#include "simhost/document.h"

namespace app {

// Release gaps as whole percents of the captured note's duration: 0 < minPercent <= maxPercent < 100.
struct CaptureOptions {
  // The start value of the generator that draws the gaps: the same value, the same gaps.
  uint64_t generatorStart = 1;
  int minPercent = 10;
  int maxPercent = 45;
};

// One note of the written score that the capture shortened.
struct CapturedNote {
  simhost::LayerKey key;
  int writtenIndex = 0;   // into the written layer's entries
  int capturedIndex = 0;  // into the captured layer's entries; the gap's rests follow it
  int rests = 0;          // the rests of the gap, longest first
  int16_t written = 0;    // duration units as written
  int16_t captured = 0;   // duration units as captured: written minus the gap
};

struct Capture {
  // The written document with every captured note shortened and a rest after it; every record's host bytes
  // are those derived for its new index, so the command's result names captured entries by index.
  simhost::Document document;
  std::vector<CapturedNote> notes;  // in the document's layer order, each layer's notes in order
  // The layer and written index of each note followed by an entry of its layer but held through a tie.
  std::vector<std::pair<simhost::LayerKey, int>> held;
  // For each captured layer, the written index of each record (-1 for a gap's rest).
  RecordOrigin origin;
};

// The layers left out of the capture and the study: those holding an entry the reader carried (a chord of
// more than 12 notes, members that disagree on duration, ...). Voices the reader left out of the document
// (ImportedScore::carried) have no layer at all.
std::set<simhost::LayerKey> CarriedLayers(const musicxml::ImportedScore& score);

// Draws uniformly from 0 to n - 1 (n >= 1) by rejection from the generator's 64-bit output, so that the same
// seed gives the same values with every standard library.
uint64_t DrawBelow(std::mt19937_64& generator, uint64_t n);

// The fewest standard rest values (whole to 128th, undotted) that make `units` (1024 to a quarter), longest
// first: 320 units are a 16th rest and a 64th rest. What is left below a 128th is dropped.
std::vector<int16_t> RestValues(int32_t units);

// The score as captured. Every note entry (a chord is one), the last of its layer in the measure too, is
// shortened by a gap drawn per note, in the document's layer order, from a std::mt19937_64 started at
// options.generatorStart: uniform over the whole 128ths (32 units) from ceil(d * min / 100) to
// floor(d * max / 100) units of its duration d, rounded up to a 128th, at least one 128th and short of d (a
// note of a 128th or less is not captured). The gap becomes rests right after the note, as real-time entry
// writes them: RestValues of the gap, longest first (a 16th rest, then a 64th rest). A note tied into the
// next (a <tie> or <tied> of type start or continue on any note of a chord, or let-ring) is held, as is every
// note of the carried layers. Positions and each layer's total stay exact.
Capture CaptureScore(const musicxml::ImportedScore& score, const CaptureOptions& options);

}  // namespace app
