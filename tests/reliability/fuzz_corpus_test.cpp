// The document fuzz target's committed inputs and its past findings, replayed as tests: each through the
// invocation with the contract checker and the invariants of fuzz/document_invariants.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/document_case.h"
#include "fuzz/document_invariants.h"
#include "simhost/document_text.h"
#include "simhost/simulated_host.h"

namespace {

std::vector<std::filesystem::path> Inputs() {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"document_fuzzer", "document_regressions"}) {
    const std::filesystem::path dir = std::filesystem::path(BRENVAR_FUZZ_CORPUS) / folder;
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Each input on a host of its own, and on one host reset over each case's document in turn, as the fuzz
// target runs them: the same violations, log and document.
TEST(FuzzCorpus, EveryCommittedDocumentInputKeepsTheContractAndTheInvariants) {
  const std::vector<std::filesystem::path> files = Inputs();
  ASSERT_GE(files.size(), 10u);
  simhost::SimulatedHost reused;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fuzzing::DocumentCase c = fuzzing::DecodeDocumentCase(bytes.data(), bytes.size());
    SCOPED_TRACE(simhost::FormatDocument(c.document));
    simhost::SimulatedHost host(c.document, c.config);
    host.Install();
    EXPECT_EQ(host.Invoke(c.commandIndex, c.hasRegion ? &c.region : nullptr), 1);
    const std::vector<std::string> violations = fuzzing::UnexpectedViolations(host);
    EXPECT_EQ(violations, std::vector<std::string>{});
    EXPECT_EQ(fuzzing::CheckInvocation(c.document, host, c.commandIndex), std::vector<std::string>{});

    reused.Reset(simhost::BaseDocument{c.document}, c.config);
    reused.Install();
    EXPECT_EQ(reused.Invoke(c.commandIndex, c.hasRegion ? &c.region : nullptr), 1);
    EXPECT_EQ(fuzzing::UnexpectedViolations(reused), violations);
    EXPECT_EQ(fuzzing::CheckInvocation(c.document, reused, c.commandIndex), std::vector<std::string>{});
    EXPECT_EQ(reused.DescribeCalls(), host.DescribeCalls());
    reused.CompleteDocument();
    EXPECT_EQ(simhost::DiffDocuments(host.document(), reused.document()), "");
  }
}

}  // namespace
