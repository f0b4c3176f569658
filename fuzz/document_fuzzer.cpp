// libFuzzer target: any document, host behaviour, region and command index through FinaleExtensionInvoke,
// with the contract checker on and the invariants of fuzz/document_invariants.h asserted after it.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "fuzz/document_case.h"
#include "fuzz/document_invariants.h"
#include "host/simulated_modules.h"
#include "simhost/document_text.h"
#include "simhost/simulated_host.h"

namespace {

void Print(const fuzzing::DocumentCase& c) {
  std::fprintf(stderr, "command %d, region %s, missing functions 0x%03x, document:\n%s\n", c.commandIndex,
               c.hasRegion ? simhost::FormatSelection(c.region).c_str() : "null", c.config.missingFunctions,
               simhost::FormatDocument(c.document).c_str());
}

[[noreturn]] void Report(const char* what, const std::vector<std::string>& lines,
                         const fuzzing::DocumentCase& c) {
  std::fprintf(stderr, "%s:\n", what);
  for (const std::string& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
  Print(c);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return -1;  // larger inputs only repeat what the caps allow
  const fuzzing::DocumentCase c = fuzzing::DecodeDocumentCase(data, size);
  // BRENVAR_FUZZ_PRINT=1 shows each case, for reading a corpus or a crash input.
  static const bool print = std::getenv("BRENVAR_FUZZ_PRINT") != nullptr;
  if (print) Print(c);
  simhost::HostConfig config = c.config;
  config.recordFrameCallsOnly = true;  // the invariants read the frame calls only
  // One host for every input, serving the case's document in place: its frames, record storage and log
  // are reused, so that an input allocates little beyond what the plug-in does.
  static simhost::SimulatedHost host;
  host.Reset(simhost::BaseDocument{c.document}, std::move(config));
  host.Install();  // also forgets the previous input's lookups
  const int32_t result = host.Invoke(c.commandIndex, c.hasRegion ? &c.region : nullptr);
  if (result != 1) Report("FinaleExtensionInvoke did not return 1", {std::to_string(result)}, c);
  const std::vector<std::string> violations = fuzzing::UnexpectedViolations(host);
  if (!violations.empty()) Report("contract violations", violations, c);
  const std::vector<std::string> failures = fuzzing::CheckInvocation(c.document, host, c.commandIndex);
  if (!failures.empty()) Report("broken invariants", failures, c);
  // What the input made (the saved layers, the violations, the simulated modules and their log) goes with
  // it, so that libFuzzer's leak check runs an input again only when the host's storage grew.
  static const simhost::Document kNoDocument;
  host.Reset(simhost::BaseDocument{kNoDocument}, {});
  host.Uninstall();
  platform::ClearSimulatedModules();
  return 0;
}
