// The study's figures as a table for people and as JSON for programs. Used by app/study_command.h and its
// tests.
//
//   {
//     "seed": 1, "gap": {"minPercent": 10, "maxPercent": 45},
//     "scores": [{"score": "Fugue_1.musicxml", "carriedVoices": 0, "figures": FIGURES,
//                 "parts": [{"part": "P1", "partName": "Violin", "figures": FIGURES}]}],
//     "total": FIGURES                                   every score summed
//   }
//   FIGURES: {"entries", "notes", "rests",             as written, carried layers left out
//     "written": {"8ths"|"quarters": {"notesLengthened", "restsShortened", "restsRemoved", "restsChanged"
//                 (shortened or removed), "otherChanges", "share": {"notesLengthened" as a fraction of
//                 "notes", "restsChanged" as a fraction of "rests"}}},
//     "captured": {"notes": captured, "held": held through a tie,
//                  "nothing"|"8ths"|"quarters": {"exact", "short", "past",
//                                                "share": {the same three as fractions of "notes"}}}}
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/capture.h"
#include "app/study_figures.h"

namespace app {

// The name of way `way` (kNothing, or 1 + a command index): "nothing", "8ths", "quarters".
std::string WayName(int way);

// The sum of every score's figures.
Figures TotalOf(const std::vector<ScoreFigures>& scores);

// The table: as written, then as captured, for each score with its parts and for all scores together.
std::string StudyTable(const std::vector<ScoreFigures>& scores, const CaptureOptions& options);

nlohmann::ordered_json StudyJson(const std::vector<ScoreFigures>& scores, const CaptureOptions& options);

}  // namespace app
