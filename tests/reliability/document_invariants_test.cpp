// The fuzz target's invariants (fuzz/document_invariants.h) name each kind of broken result: a real
// invocation, then its result damaged the way a faulty plug-in or host would, over a copy and over a base.
#include "fuzz/document_invariants.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "simhost/simulated_host.h"
#include "tests/support/sim_host_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Command 1 lengthens the note to 1024 and takes the rest after it to 0; both zero rests go. Measure 2 is
// outside the region and never saved.
constexpr const char* kScore = R"(
  layers 1
  shown 0
  selection slots 1-1 measures 1-1
  staff 1 slot 1
  measure 1 staff 1 layer 0
    0 note 700 [1]
    700 rest 324
    1024 rest 0
    1024 note 1024 [2]
  measure 2 staff 1 layer 0
    0 rest 1024
)";

TEST(DocumentInvariants, NameEachBrokenResultOverACopyAndOverABase) {
  using Entries = std::vector<host::EntryRecord>;
  struct Row {
    const char* name;
    std::function<void(simhost::Document&)> damage;  // given the document after the invocation
    const char* failure;                             // "" when all hold
  };
  const simhost::LayerKey saved{1, 1, 0};
  const simhost::LayerKey unsaved{1, 2, 0};
  const Row rows[] = {
      {"nothing", [](simhost::Document&) {}, ""},
      {"a duration", [&](simhost::Document& d) { d.Layer(saved).entries[0].duration += 1; },
       "staff 1, measure 1, layer 0: sum of durations"},
      {"records swapped",
       [&](simhost::Document& d) {
         Entries& e = d.Layer(saved).entries;
         std::swap(e[0], e[1]);
       },
       "is out of order or repeated"},
      {"a record dropped", [&](simhost::Document& d) { d.Layer(saved).entries.pop_back(); },
       "note record 3 of duration 1024 was deleted"},
      {"a layer never saved",
       [&](simhost::Document& d) {
         Entries entries = ParseOrFail(kScore).Layer(unsaved).entries;
         entries[0].position = 1;
         d.Layer(unsaved).entries = entries;
       },
       "staff 1, measure 2, layer 0: changed although never saved"},
  };
  const simhost::Document before = ParseOrFail(kScore);
  for (const bool overABase : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (overABase ? ", over a base" : ", over a copy"));
      simhost::SimulatedHost host = overABase ? simhost::SimulatedHost(simhost::BaseDocument{before}, {})
                                              : simhost::SimulatedHost(before, {});
      host.Install();
      ASSERT_EQ(host.Invoke(1), 1);
      ASSERT_THAT(fuzzing::UnexpectedViolations(host), IsEmpty());
      row.damage(host.document());
      const std::vector<std::string> failures = fuzzing::CheckInvocation(before, host, 1);
      if (std::string(row.failure).empty()) {
        EXPECT_THAT(failures, IsEmpty());
      } else {
        EXPECT_THAT(failures, Contains(HasSubstr(row.failure)));
      }
    }
  }
}

}  // namespace
