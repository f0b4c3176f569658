// The machine-readable report of `brenvar preview --json` and `brenvar apply --json`. Used by
// app/preview_command.h, app/apply_command.h and their tests.
//
//   {
//     "score": "song.musicxml",                      the file as given
//     "command": "quarters",                          "8ths" or "quarters"
//     "joinRests": false,                             rests that follow one another joined (--join-rests)
//     "selection": {"from": "1", "to": "4", "parts": ["P1"]},   printed measure numbers; ids of the parts
//     "counts": {"notesLengthened": 3, "restsShortened": 2, "restsRemoved": 1, "otherChanges": 0},
//     "changes": [                                    only the voices of measures where something changed
//       {"part": "P1", "partName": "Piano", "staff": 1, "measure": "12", "measureIndex": 13, "voice": "1",
//        "before": ["e.", "rs", "h"], "after": ["q*", "--", "h"]}
//     ],
//     "carried": [{"part": "P1", "measure": "7", "voice": "2", "reason": "..."}],  left as they were
//     "reverted": ["Piano (P1), m.9, voice 1: left as it was (...)"],
//     "output": "song.brenvar.musicxml",              apply only: the file written
//     "notes": ["divisions of part P1 raised to 6"]   apply only: what the writer did beyond re-notation
//   }
//
// "staff" counts the staves of its part from 1; "measure" is the printed number ("" where there is none) and
// "measureIndex" the measure's place in the score from 1 (a pickup is 1). "before" and "after" are aligned:
// after[i] is what became of before[i], in the tokens of the text report (q quarter, e. dotted 8th, rh a
// half rest, q:3 a chord of three, e3 a triplet 8th; "*" changed, "--" gone; "" before a new entry).
#pragma once

#include <nlohmann/json.hpp>

#include "app/score_job.h"

namespace app {

nlohmann::ordered_json ChangesJson(const ScoreJob& job, const JobChanges& changes);

// `json` as printed, indented by 2: invalid UTF-8 replaced by U+FFFD; besides the control characters that
// JSON escapes itself, DEL and the C1 controls (U+0080 to U+009F) written as \u escapes, so that no text of
// the score reaches a terminal as a command.
std::string JsonText(const nlohmann::ordered_json& json);

}  // namespace app
