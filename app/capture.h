// A seeded simulation of a score played in and captured as a performer releases each note early: the written
// score's host document with release gaps cut from the ends of notes and filled by rests. Used by the study
// (app/study_figures.h) and its tests.
#pragma once

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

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
  int capturedIndex = 0;  // into the captured layer's entries; the gap's rest follows it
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
};

// The layers left out of the capture and the study: those holding an entry the reader carried (a chord of
// more than 12 notes, members that disagree on duration, ...). Voices the reader left out of the document
// (ImportedScore::carried) have no layer at all.
std::set<simhost::LayerKey> CarriedLayers(const musicxml::ImportedScore& score);

// Draws uniformly from 0 to n - 1 (n >= 1) by rejection from the generator's 64-bit output, so that the same
// seed gives the same values with every standard library.
uint64_t DrawBelow(std::mt19937_64& generator, uint64_t n);

// The score as captured. Every note entry (a chord is one) followed by another entry of its layer in the
// measure is shortened by a gap of g units, drawn per note, in the document's layer order, from a
// std::mt19937_64 started at options.generatorStart: g is uniform over the whole units from
// ceil(d * min / 100) to floor(d * max / 100) of its duration d, at least 1 and at most d - 1 (a note of one
// unit is not captured). The gap becomes a rest entry of its own right after the note. A note tied into the
// next (a <tie> or <tied> of type start or continue on any note of a chord, or let-ring) is held, as is every
// note of the carried layers; the last entry of a layer has nothing to release into. Positions and each
// layer's total stay exact.
Capture CaptureScore(const musicxml::ImportedScore& score, const CaptureOptions& options);

}  // namespace app
