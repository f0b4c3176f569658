// The soak: many invocations in one process over a varied document, each on the document as it was, with
// the same result every time, no frame left behind and the peak resident size flat after a warm-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "fuzz/document_invariants.h"
#include "simhost/document_text.h"
#include "simhost/peak_memory.h"
#include "simhost/simulated_host.h"
#include "tests/support/sim_host_fixture.h"

namespace {

// The document (tests/reliability/soak_document.txt) takes every path of the command: lengthening into rests,
// zero rests deleted, ids to repair, placeholders, a layer not written back, a hidden layer, slots that are
// not the staff numbers, and measures past the region's end position.
const std::string kDocumentFile = std::string(BRENVAR_SOURCE_DIR) + "/tests/reliability/soak_document.txt";

#if defined(__SANITIZE_ADDRESS__)
constexpr int kInvocations = 2000;  // the sanitizers make each invocation some ten times slower
// AddressSanitizer holds freed memory back in its quarantine, which would read as growth; its leak check
// at exit still sees every block not freed.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}
#else
constexpr int kInvocations = 10000;
#endif
constexpr int kWarmUp = 100;

TEST(Soak, TenThousandInvocationsGiveOneResultWithoutLeakingFramesOrMemory) {
  const auto read = simhost::ReadDocumentFile(kDocumentFile);
  ASSERT_TRUE(read.ok()) << read.error;
  const simhost::Document& before = *read.value;
  std::string results[2];
  uint64_t peakAfterWarmUp = 0;
  for (int run = 1; run <= kInvocations; ++run) {
    simhost::SimulatedHost host(before);  // the document restored: each run gets it as it was
    host.Install();
    ASSERT_EQ(host.Invoke(static_cast<int16_t>(run % 2)), 1) << "run " << run;
    ASSERT_EQ(host.LoadedFrameCount(), 0) << "run " << run;
    ASSERT_EQ(host.CountCalls(host::HostFunctionId::FX_LoadTGF),
              host.CountCalls(host::HostFunctionId::FX_FreeTGF))
        << "run " << run;
    if (run <= 2) {
      // The contract and the invariants, once per command; later runs must only repeat these results.
      ASSERT_EQ(fuzzing::UnexpectedViolations(host), std::vector<std::string>{}) << "run " << run;
      ASSERT_EQ(fuzzing::CheckInvocation(before, host, static_cast<int16_t>(run % 2)),
                std::vector<std::string>{});
    }
    // Odd runs give the 8ths command, even ones the quarters; each must repeat its first result.
    std::string result = simhost::FormatDocument(host.document());
    std::string& expected = results[run % 2];
    if (expected.empty()) {
      ASSERT_NE(result, simhost::FormatDocument(before)) << "the command changed nothing";
      expected = std::move(result);
    } else {
      ASSERT_EQ(result, expected) << "run " << run;
    }
    if (run == kWarmUp) peakAfterWarmUp = simhost::PeakResidentBytes();
  }
  const uint64_t peak = simhost::PeakResidentBytes();
  std::printf("soak: %d invocations; peak resident %llu KiB after %d, %llu KiB at the end\n", kInvocations,
              static_cast<unsigned long long>(peakAfterWarmUp / 1024), kWarmUp,
              static_cast<unsigned long long>(peak / 1024));
  ASSERT_GT(peakAfterWarmUp, 0u);
  // 5%, and at least 512 KiB for the allocator's first touch of a few more pages.
  EXPECT_LE(peak, peakAfterWarmUp + std::max<uint64_t>(peakAfterWarmUp / 20, 512 * 1024));
}

}  // namespace
