// The benchmark's same-conversation floor holds exactly the plug-in's conversation with the host: over each
// document, the host's call logs (function, arguments, frame, result, in order) and the documents left
// are the same, and the floor keeps the host's contract too.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "bench/conversation_floor.h"
#include "bench/workload.h"
#include "simhost/simulated_host.h"
#include "tests/support/sim_host_fixture.h"

namespace {

struct Conversation {
  std::vector<std::string> calls;
  simhost::Document document;
  std::vector<std::string> violations;
};

struct Case {
  const char* name;
  simhost::Document document;
  int16_t index = 0;
  simhost::HostConfig config{};
  bool nullRegion = false;
};

Conversation Hold(const Case& c, bool floor) {
  simhost::SimulatedHost host(c.document, c.config);
  host.Install();
  const host::RegionRecord selection = c.document.selection;
  const host::RegionRecord* region = c.nullRegion ? nullptr : &selection;
  if (floor) {
    bench::RunSameConversationFloor(region, c.index == 1);
    host.EndInvocation();
  } else {
    host.Invoke(c.index, region);
  }
  return {host.DescribeCalls(), host.document(), host.Violations()};
}

// The first call that differs, with the two before it.
::testing::AssertionResult SameCalls(const std::vector<std::string>& plugin,
                                     const std::vector<std::string>& floor) {
  const auto [p, f] = std::mismatch(plugin.begin(), plugin.end(), floor.begin(), floor.end());
  if (p == plugin.end() && f == floor.end()) return ::testing::AssertionSuccess();
  const size_t at = static_cast<size_t>(p - plugin.begin());
  auto failure = ::testing::AssertionFailure()
                 << "call " << at << " of " << plugin.size() << " (floor " << floor.size() << ") differs:\n";
  for (size_t i = at >= 2 ? at - 2 : 0; i < at; ++i) failure << "  both:    " << plugin[i] << "\n";
  failure << "  plug-in: " << (p != plugin.end() ? *p : "(no more calls)") << "\n";
  failure << "  floor:   " << (f != floor.end() ? *f : "(no more calls)") << "\n";
  return failure;
}

simhost::Document Text(const char* text) { return ParseOrFail(text); }

// Two staves and a slot without one (its loads give null); cut first and last measures; hidden layer 2; a
// layer not written back; rests without notes, placeholder notes, chords with repeated, zero and negative
// ids; a note count out of range; zero rests in every layer, one in the middle of a frame.
constexpr const char* kMixed = R"(
  layers 4
  shown 0-1 3
  selection slots 1-3 measures 1-3 positions 512-2048
  staff 1 slot 1
  staff 2 slot 2
  measure 1 staff 1 layer 0
    0 note 256 [1]
    256 rest 256
    512 note 384 [2 2 0]
    896 rest 128 [0*] mark
    1024 note 128 [-3]
    1152 rest 0
    1152 rest 2944
  measure 1 staff 1 layer 1
    0 rest 0
    0 note 320 [0 5]
    320 rest 704
    1024 note 256 [1] count 13
  measure 1 staff 1 layer 2
    0 rest 0
  measure 1 staff 2 layer 0
    512 note 256 [1 2 3 4 5 6]
    768 rest 256
    1024 rest 0 [0*] mark
  measure 1 staff 2 layer 1 nowriteback
    0 note 256 [1]
    256 rest 256
    512 rest 0
  measure 2 staff 1 layer 3
    0 note 448 [7 7]
    448 rest 64
    512 rest 0
    512 rest 0
  measure 3 staff 2 layer 0
    2048 note 256 [1]
    2304 rest 256
    2560 note 256 [1]
    2816 rest 256
)";

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"mixed, 8ths", Text(kMixed)});
  cases.push_back({"mixed, quarters", Text(kMixed), 1});
  {
    Case failingLoad{"a load that fails after another in its cell", Text(kMixed)};
    failingLoad.config.failingLoads = {{1, 1, 1}};
    cases.push_back(std::move(failingLoad));
  }
  {
    Case failingSaves{"every save failing", Text(kMixed)};
    failingSaves.config.failAllSaves = true;
    cases.push_back(std::move(failingSaves));
  }
  cases.push_back({"a null region", Text(kMixed), 0, {}, true});
  cases.push_back({"measures backwards", Text(R"(
    selection slots 1 measures 2-1
    staff 1 slot 1
    measure 1 staff 1 layer 0
      0 rest 0
  )")});
  // 25 layers reported: every loop stops at 20.
  cases.push_back({"more layers than the cell holds", Text(R"(
    layers 25
    shown 0 5 19 21
    selection slots 1 measures 1
    staff 1 slot 1
    measure 1 staff 1 layer 0
      0 note 256 [1]
      256 rest 256
    measure 1 staff 1 layer 19
      0 rest 0
      0 note 256 [0 0]
      256 rest 256
    measure 1 staff 1 layer 21
      0 rest 0
  )")});
  cases.push_back({"no layers reported", Text(R"(
    layers 0
    selection slots 1 measures 1
    staff 1 slot 1
    measure 1 staff 1 layer 0
      0 rest 0
  )")});
  cases.push_back({"the 10^3 workload", bench::MakeWorkload(1000).document});
  cases.push_back({"the 10^3 workload, quarters", bench::MakeWorkload(1000).document, 1});
  cases.push_back({"the worst-case cell", bench::MakeWorstCaseCell().document});
  cases.push_back({"a cell of zero rests", bench::MakeZeroRestsCell(60).document});
  return cases;
}

TEST(SameConversationFloor, HoldsThePluginsConversationAndLeavesItsDocument) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Conversation plugin = Hold(c, false);
    const Conversation floor = Hold(c, true);
    EXPECT_TRUE(SameCalls(plugin.calls, floor.calls));
    EXPECT_TRUE(plugin.document == floor.document) << simhost::DiffDocuments(plugin.document, floor.document);
    EXPECT_EQ(plugin.violations, std::vector<std::string>{});
    EXPECT_EQ(floor.violations, std::vector<std::string>{});
  }
}

}  // namespace
