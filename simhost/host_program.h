// The host program: FINALE.EXE and its variants on Windows (loading brenvar64.fxt), brenvar-host natively
// (the plug-in linked in). Used by simhost/host_main.cpp and by the tests of the program.
//
//   HOST --plugin PATH --list-commands
//       prints each command both enumerations describe, one line per command and enumeration:
//       INDEX <tab> Enumerate|Enumerate_UTF16 <tab> MENU TEXT <tab> NAME <tab> DESCRIPTION
//   HOST --plugin PATH --document IN [--command INDEX [--repeat N]] [--selection SELECTION] [--output OUT]
//       reads the document IN (simhost/document_text.h), invokes command INDEX (if given) on SELECTION or
//       else on the document's own selection, and writes the document to OUT, or to standard output.
//       SELECTION: "slots 1-2 measures 3-4 [positions 0-1024] [list 0]", "staves 1-2 measures 3-4 ..." (staff
//       numbers of IN), or "raw" and the eight RegionRecord fields.
//   ... --command INDEX --repeat N
//       invokes the command N times, each time on the document as read, and writes the result once; a run
//       whose document differs from the first run's, or a peak resident size at the end more than 5% (and
//       512 KiB) above the one after run 100, counts as a violation. One summary line goes to standard error.
//
// Natively --plugin may be left out and its value is ignored. Exit status: 0 done; 1 the plug-in broke the
// host's contract (each violation on standard error; the document is written all the same); 2 bad arguments,
// an unreadable or malformed document, a plug-in that cannot be loaded or an output that cannot be written
// (a message on standard error, and no output at all).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace simhost {

inline constexpr int kHostExitViolations = 1;
inline constexpr int kHostExitError = 2;

// args: the command line without the program name.
int RunHostProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace simhost
