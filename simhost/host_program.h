// The host program: FINALE.EXE and its variants on Windows (loading brenvar64.fxt), brenvar-host natively
// (the plug-in linked in). Used by simhost/host_main.cpp, scripts/demo and the tests of the program.
//
//   HOST --plugin PATH --list-commands
//       prints each command both enumerations describe, one line per command and enumeration:
//       INDEX <tab> Enumerate|Enumerate_UTF16 <tab> MENU TEXT <tab> NAME <tab> DESCRIPTION
//   HOST --plugin PATH --entry-points
//       calls each of the seven entry points as a host may (no document open) and prints every answer
//   HOST --plugin PATH --document IN [--command INDEX] [--selection SELECTION] [--output OUT]
//   [--show-changes]
//        [--fail-load LAYER]... [--fail-save LAYER|all]... [--lookup-log FILE]
//       reads the document IN (simhost/document_text.h), invokes command INDEX (if given) on SELECTION or
//       else on the document's own selection, and writes the document to OUT, or to standard output.
//       SELECTION: "slots 1-2 measures 3-4 [positions 0-1024] [list 0]", "staves 1-2 measures 3-4 ..." (staff
//       numbers of IN), or "raw" and the eight RegionRecord fields.
//       --show-changes (needs --command): standard output gets the selected measures before and after the
//       command in readable form (simhost/change_report.h) instead of the document.
//       --fail-load, --fail-save: FX_LoadTGF gives no frame for LAYER ("staff 1 measure 3 layer 0"), or
//       FX_SaveTGF fails for it (for every frame with "all") and stores nothing.
//       --lookup-log (Windows only): FILE gets every GetModuleHandleA and GetProcAddress call that the
//       plug-in makes, one line each (simhost/lookup_log.h).
//
// Natively --plugin may be left out and its value is ignored. Exit status: 0 done; 1 the plug-in broke the
// host's contract (each violation on standard error, a FinaleExtensionInvoke result other than 1 among
// them; the document is written all the same); 2 bad arguments, an unreadable or malformed document, a
// plug-in that cannot be loaded or an output that cannot be written, standard output among them (a message
// on standard error; each output is written whole or not at all, see WriteTextFile, and none after the one
// that failed).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/document.h"
#include "simhost/document_text.h"

namespace simhost {

inline constexpr int kHostExitViolations = 1;
inline constexpr int kHostExitError = 2;

// args: the command line without the program name.
int RunHostProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// One layer of a document as --fail-load and --fail-save name it: "staff S measure M layer L".
Parsed<LayerKey> ParseLayerKey(std::string_view text);

// The UTF-8 form of UTF-16 text, as --list-commands prints a command's texts: a surrogate pair becomes its
// one character, and a surrogate without its partner becomes U+FFFD (the replacement character).
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace simhost
