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
//     "carried": [                                    everything of the selection left as written
//       {"part": "P1", "staff": 1, "measure": "7", "measureIndex": 8, "voice": "2", "line": 340,
//        "reason": "a chord of 13 notes",
//        "note": "Piano (P1), m.7, voice 2, line 340: carried unchanged (a chord of 13 notes)"}
//     ],
//     "output": "song.brenvar.musicxml",              apply only: the file written
//     "notes": [                                      apply only: what the writer did beyond re-notation
//       {"part": "P1", "measure": "1", "measureIndex": 2, "line": 14,
//        "note": "Piano (P1), m.1, line 14: divisions raised from 3 to 6"}
//     ]
//   }
//
// "staff" counts the staves of its part from 1; "measure" is the printed number ("" where there is none) and
// "measureIndex" the measure's place in the score from 1 (a pickup is 1). In "carried" and "notes" a field
// that the place has not ("staff" of a note about the whole part, "voice", "line") is left out, and "note"
// is the text of the "note:" line as printed (before the terminal's escapes). "before" and "after" are
// aligned: after[i] is what became of before[i], in the tokens of the text report (q quarter, e. dotted 8th,
// rh a half rest, q:3 a chord of three, e3 a triplet 8th; "*" changed, "--" gone; "" before a new entry).
#pragma once

#include <nlohmann/json.hpp>

#include "app/score_job.h"

namespace app {

nlohmann::ordered_json ChangesJson(const ScoreJob& job, const JobChanges& changes);

// The "carried" and "notes" arrays: each note at its place, with its text as musicxml::NoteText words it.
nlohmann::ordered_json NotesJson(const musicxml::ImportedScore& score,
                                 const std::vector<musicxml::ScoreNote>& notes);

// `json` as printed, indented by 2: invalid UTF-8 replaced by U+FFFD; besides the control characters that
// JSON escapes itself, DEL and the C1 controls (U+0080 to U+009F) written as \u escapes, so that no text of
// the score reaches a terminal as a command.
std::string JsonText(const nlohmann::ordered_json& json);

}  // namespace app
