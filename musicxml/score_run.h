// Running one of the plug-in's commands on an imported score: the selection named as musicians name it
// turned into the host's regions, and the real FinaleExtensionInvoke run in the simulated host on each.
// Used by the brenvar program, its tests, the fuzzer and the benchmark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "musicxml/imported_score.h"
#include "musicxml/joined_rests.h"
#include "musicxml/writer.h"
#include "simhost/document.h"

namespace musicxml {

// The command indexes of the plug-in's table: "Brenvar/8ths" and "Brenvar/Quarters".
inline constexpr int16_t kEighthsCommand = 0;
inline constexpr int16_t kQuartersCommand = 1;

// "8ths" or "quarters" (any case) to a command index.
std::optional<int16_t> ParseCommandName(const std::string& name);

// What a user selects. Empty fields select everything.
struct SelectionRequest {
  std::string measures;            // "A-B" or "A" in printed measure numbers
  std::vector<std::string> parts;  // part ids or names
  std::string staves;              // "A-B" or "A": staves in score order, from 1
};

// The host regions of a selection, whole measures each: one region per run of consecutive staves (parts
// that are not neighbours in the score give several). Measure A is the first measure numbered A, B the last
// numbered B (a pickup is chosen by its own number, often 0; a repeated or lettered number such as "12a" by
// its text). Errors: an unknown part, a measure number the score does not print, a range backwards or
// outside the score, parts and staves both given.
Result<std::vector<host::RegionRecord>> ResolveSelection(const ImportedScore& score,
                                                         const SelectionRequest& request);

struct RunResult {
  simhost::Document after;  // the document after the command
  // `after` written back into the score's text, as WriteBack(score, after) gives it; planned and written
  // once, with the decision of what to put back.
  Result<WriteBackResult> written;
  // Layers put back as they were, in key order, each carried unchanged with why (Kind::Carried, at the entry
  // concerned): the command changed a carried entry in it, or the writer's plan cannot write it (a duration
  // that no note values say, a removed rest whose belongings cannot move, divisions that cannot be raised
  // far enough).
  std::vector<ScoreNote> reverted;
  std::vector<std::string> violations;  // contract violations the simulated host found (checking only)
};

// Runs command `index` on each region in turn, in a simulated host over score.document (which stays as it
// was: the host copies a layer only when the command saves it), and writes the result back. With `check`
// the host's contract checker is on (tests, the fuzzer, --check); without, it is off (no cost beyond the
// plug-in's own). The host keeps no call log either way, so that memory stays linear in the score.
RunResult RunCommand(const ImportedScore& score, int16_t index,
                     const std::vector<host::RegionRecord>& regions, bool check = false);
// The same with the command run on `joined` (JoinRests of score.document), whose runs are split again
// (SplitJoinedRests) before any layer is put back: `joined` must outlive the call.
RunResult RunCommand(const ImportedScore& score, int16_t index,
                     const std::vector<host::RegionRecord>& regions, bool check, const JoinedRests& joined);

// The command run on `document`, a capture of the score in its layout (its staves, measures and layers),
// its rests joined as `joined` says (none when null): a layer in which the command changed an entry that the
// score carries is put back as `document` had it. Nothing is written (the score's elements are not what
// `document` holds): `written` is empty and says so.
RunResult RunCommandOn(const ImportedScore& score, const simhost::Document& document, int16_t index,
                       const std::vector<host::RegionRecord>& regions, const JoinedRests* joined = nullptr);

}  // namespace musicxml
