// The brenvar program's command line: apply, preview, pictures and study over MusicXML scores. Used by
// app/main.cpp and the program's tests.
//
//   brenvar apply    SCORE --command 8ths|quarters [SELECTION] [-o OUT | --in-place] [--json]
//   brenvar preview  SCORE --command 8ths|quarters [SELECTION] [--json]
//   brenvar pictures SCORE --command 8ths|quarters [SELECTION] --out DIR
//   brenvar study    FOLDER_OR_FILES... [--seed N] [--gap MIN-MAX] [--out DIR]
//   SELECTION: [--measures A-B] [--parts ID,... | --staves A-B]
//
// The JSON of --json is described in app/change_json.h. A hidden --check turns the simulated host's contract
// checker on (tests use it); a violation found gives kExitViolations and writes nothing.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace app {

inline constexpr int kExitOk = 0;          // done, also when nothing changed
inline constexpr int kExitViolations = 1;  // with --check: the simulated host reported contract violations
inline constexpr int kExitError = 2;  // bad arguments, a score that cannot be read, an output not written

// args: the command line without the program name. Never throws.
int RunBrenvar(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app
