// The study's figures as tables for people and as JSON for programs. Used by app/study_command.h and its
// tests.
//
//   {
//     "capture": "simple"|"quantized"|"played", "seed": 1, "seeds": 5,
//     "gap": {"minPercent": 10, "maxPercent": 45}          the simple capture
//     | "performance": {"jitterMs", "minGapMs", "maxGapMs", "heldPercent", "gridUnits": 256 (quantized)},
//     "scores": [{"score": "Fugue_1.musicxml", "carriedVoices": 0, "tempo": 100, "acrossParts": false,
//                 "figures": FIGURES, "spread": SPREAD,
//                 "parts": [{"part": "P1", "partName": "Violin", "figures": FIGURES}]}],
//     "total": FIGURES, "spread": SPREAD                  every score summed
//   }
//   FIGURES: {"entries", "notes", "rests",             as written, carried layers left out
//     "written": {"8ths"|"quarters"|"8ths joined"|"quarters joined": {"notesLengthened", "restsShortened",
//     "restsRemoved", "restsChanged"
//                 (shortened or removed), "otherChanges", "share": {"notesLengthened" as a fraction of
//                 "notes", "restsChanged" as a fraction of "rests"}}},
//     "captured": {"notes": counted, "held": held through a tie,
//                  "nothing"|"8ths"|"quarters"|"8ths joined"|"quarters joined": WAY},
//     "byValue"|"byPlace": {"16th"|...: {the same ways: WAY}}}
//   WAY: {"exact", "short", "past", "moved", "lost", "spoiled", "restsFilled" (0 in byValue and byPlace),
//         "share": {the same, as fractions of the counted notes; restsFilled of "rests"}}
//   SPREAD: {every way: {"min", "max", "mean"}}   the exact share over the seeds
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/study_figures.h"

namespace app {

// A whole study: how it was captured, its first seed and how many, and the figures of the seeds after the
// first (others[k - 1][s]: seed + k, score s), the first seed's being the scores themselves.
struct StudyRun {
  StudySettings settings;
  uint64_t seed = 1;
  int seeds = 1;
  std::vector<std::vector<ScoreFigures>> others;
};

// The name of way `way` (kNothing, or WayOf): "nothing", "8ths", "quarters", "8ths joined", "quarters
// joined".
std::string WayName(int way);

// The sum of every score's figures.
Figures TotalOf(const std::vector<ScoreFigures>& scores);

// The exact share of way `way` for score `score` (or every score summed when score is scores.size()) over
// every seed whose figures it has (a failed import leaves its seed out): the least, the most and the mean, as
// fractions.
struct Spread {
  double min = 0, max = 0, mean = 0;
};
Spread SpreadOf(const std::vector<ScoreFigures>& scores, const StudyRun& run, size_t score, int way);

// The tables: as written; as captured, for each score with its parts and for all scores together; the
// notes of all scores by written value and by place in the beat.
std::string StudyTable(const std::vector<ScoreFigures>& scores, const StudyRun& run);

nlohmann::ordered_json StudyJson(const std::vector<ScoreFigures>& scores, const StudyRun& run);

}  // namespace app
