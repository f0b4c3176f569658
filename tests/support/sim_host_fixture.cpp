// The simulated-host fixture and document assertions; see tests/support/sim_host_fixture.h.
#include "tests/support/sim_host_fixture.h"

namespace {

::testing::AssertionResult Compare(const simhost::Document& actual, std::string_view expectedText,
                                   bool music) {
  const simhost::Parsed<simhost::Document> expected = simhost::ParseDocument(expectedText);
  if (!expected.ok())
    return ::testing::AssertionFailure() << "the expected text does not parse: " << expected.error;
  // The expected document is the first argument, which makes its lines the "-" side of the diff.
  // With music set, host-owned bytes are left out of the comparison.
  const std::string diff = simhost::DiffDocuments(*expected.value, actual, music);
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << (music ? "the music differs" : "the documents differ") << " (- expected, + actual):\n"
         << diff;
}

}  // namespace

simhost::Document ParseOrFail(std::string_view text) {
  simhost::Parsed<simhost::Document> parsed = simhost::ParseDocument(text);
  if (!parsed.ok()) {
    // ADD_FAILURE does not stop the test: the caller goes on with an empty document, and the test
    // is still reported as failed.
    ADD_FAILURE() << "document text does not parse: " << parsed.error;
    return {};
  }
  return std::move(*parsed.value);
}

::testing::AssertionResult DocumentIs(const simhost::Document& actual, std::string_view expectedText) {
  return Compare(actual, expectedText, false);
}

::testing::AssertionResult MusicIs(const simhost::Document& actual, std::string_view expectedText) {
  return Compare(actual, expectedText, true);
}

::testing::AssertionResult ContractKept(simhost::SimulatedHost& host) {
  // The invocation has to end before the violations are read, because a frame still loaded counts
  // as one only then.
  host.EndInvocation();
  const std::vector<std::string> violations = host.Violations();
  if (violations.empty()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << violations.size() << " violation(s) of the host's contract:";
  for (const std::string& violation : violations) failure << "\n  " << violation;
  return failure;
}

simhost::SimulatedHost& SimHostFixture::Install(std::string_view documentText, simhost::HostConfig config) {
  return Install(ParseOrFail(documentText), std::move(config));
}

simhost::SimulatedHost& SimHostFixture::Install(simhost::Document document, simhost::HostConfig config) {
  // Destroys the earlier host before the next is constructed; assignment alone would destroy it
  // afterwards. References from an earlier Install or host() end here, and TearDown checks just
  // the host installed last.
  host_.reset();
  host_ = std::make_unique<simhost::SimulatedHost>(std::move(document), std::move(config));
  host_->Install();
  return *host_;
}

// Needs an installed host. The list is saved before it is cleared, and the invocation is not ended
// here.
std::vector<std::string> SimHostFixture::TakeViolations() {
  std::vector<std::string> violations = host_->Violations();
  host_->ClearViolations();
  return violations;
}

void SimHostFixture::TearDown() {
  // A test that never called Install has no host to check. EXPECT_TRUE lets the function continue,
  // so the host is released even after a violation.
  if (host_ != nullptr) {
    EXPECT_TRUE(ContractKept(*host_));
  }
  host_.reset();
}
