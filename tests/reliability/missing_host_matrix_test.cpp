// The missing-host matrix: the command over one document under every one of the 1024 hosts that lack some of
// the ten host functions, each result against the one its defaults predict.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "fuzz/document_invariants.h"
#include "simhost/document_text.h"
#include "simhost/simulated_host.h"
#include "tests/support/sim_host_fixture.h"

namespace {

using host::HostFunctionId;
using simhost::FunctionBit;

// Slot 1 holds staff 2 and slot 2 staff 1; staff 0 at slot 0 lies outside the region and is reached only
// through the defaults 0 of FX_SlotToInst and FX_InstToSlot. The host reports 3 layers and shows 0, 2 and
// 3, so layer 3 is loaded only under the default count 4 and layer 1 never. Rests carry their placeholder
// already, so that any number of saves gives the same records.
constexpr const char* kDocument = R"(
layers 3
shown 0 2 3
selection slots 1-2 measures 1
staff 0 slot 0
staff 1 slot 2
staff 2 slot 1

measure 1 staff 0 layer 0
  0 note 256 [1]
  256 rest 256 [1*] mark
measure 1 staff 0 layer 1
  0 note 256 [1]
  256 rest 256 [1*] mark
measure 1 staff 0 layer 3
  0 note 640 [2 2]
  640 rest 1408 [1*] mark
measure 1 staff 1 layer 0
  0 note 768 [0]
  768 rest 256 [1*] mark
  1024 note 1024 [5]
measure 1 staff 1 layer 1
  0 note 256 [1]
  256 rest 256 [1*] mark
measure 1 staff 2 layer 2
  0 note 341 [7]
  341 rest 683 [1*] mark
measure 1 staff 2 layer 3
  0 note 128 [1]
  128 rest 384 [1*] mark
)";

// Each layer that the command can reach, after it: with the zero-duration rests deleted, and as a host
// without FX_DeleteEXENTRY leaves it (the rest kept at duration 0, all else saved).
struct LayerAfter {
  simhost::LayerKey key;
  const char* deleted;
  const char* kept;
};
const LayerAfter kLayersAfter[] = {
    {.key = {.staff = 0, .measure = 1, .layer = 0},
     .deleted = "0 note 512 [1]",
     .kept = "0 note 512 [1]\n512 rest 0 [1*] mark"},
    {.key = {.staff = 0, .measure = 1, .layer = 3},
     .deleted = "0 note 1024 [3 2]\n1024 rest 1024 [1*] mark",
     .kept = "0 note 1024 [3 2]\n1024 rest 1024 [1*] mark"},
    {.key = {.staff = 1, .measure = 1, .layer = 0},
     .deleted = "0 note 1024 [1]\n1024 note 1024 [5]",
     .kept = "0 note 1024 [1]\n1024 rest 0 [1*] mark\n1024 note 1024 [5]"},
    {.key = {.staff = 2, .measure = 1, .layer = 2},
     .deleted = "0 note 512 [7]\n512 rest 512 [1*] mark",
     .kept = "0 note 512 [7]\n512 rest 512 [1*] mark"},
    {.key = {.staff = 2, .measure = 1, .layer = 3},
     .deleted = "0 note 512 [1]",
     .kept = "0 note 512 [1]\n512 rest 0 [1*] mark"},
};

bool Lacks(uint32_t missing, HostFunctionId id) { return (missing & FunctionBit(id)) != 0; }

std::string Names(uint32_t missing) {
  std::string names;
  for (int i = 0; i < host::kHostFunctionCount; ++i) {
    if (missing & (1u << i)) names += std::string(names.empty() ? "" : " ") + host::kHostFunctionNames[i];
  }
  return names.empty() ? "none" : names;
}

// What a host lacking `missing` leaves of the document, by the defaults: no frame (FX_LoadTGF), no save
// (FX_SaveTGF) or no shown layer (FX_GetShowLayer, under the invocation's mode 0) leave it as it was.
// Otherwise staff 0 is what every cell loads when FX_SlotToInst gives staff 0 or FX_InstToSlot slot 0,
// else staves 1 and 2; layer 3 comes in with the default count 4 of FX_GetMaxLayers; and without
// FX_DeleteEXENTRY the zero-duration rests stay. FX_FreeTGF, FX_GetCurrentEnigmaDocument and
// FX_GetCurERegions change nothing in the document.
struct Outcome {
  bool changes;
  bool staffZero;
  bool fourLayers;
  bool deletes;
  friend auto operator<=>(const Outcome&, const Outcome&) = default;
};

Outcome Predict(uint32_t missing) {
  const bool changes = !Lacks(missing, HostFunctionId::FX_LoadTGF) &&
                       !Lacks(missing, HostFunctionId::FX_SaveTGF) &&
                       !Lacks(missing, HostFunctionId::FX_GetShowLayer);
  if (!changes) return {false, false, false, false};
  return {true,
          Lacks(missing, HostFunctionId::FX_SlotToInst) || Lacks(missing, HostFunctionId::FX_InstToSlot),
          Lacks(missing, HostFunctionId::FX_GetMaxLayers), !Lacks(missing, HostFunctionId::FX_DeleteEXENTRY)};
}

simhost::Document Expected(const simhost::Document& before, const Outcome& outcome) {
  simhost::Document after = before;
  if (!outcome.changes) return after;
  for (const LayerAfter& layer : kLayersAfter) {
    if ((layer.key.staff == 0) != outcome.staffZero) continue;
    if (layer.key.layer == 3 && !outcome.fourLayers) continue;
    std::vector<host::EntryRecord>& entries = after.Layer(layer.key).entries;
    entries.clear();
    std::stringstream lines(outcome.deletes ? layer.deleted : layer.kept);
    for (std::string line; std::getline(lines, line);) {
      const auto entry = simhost::ParseEntry(line, layer.key, static_cast<int>(entries.size()));
      EXPECT_TRUE(entry.ok()) << entry.error;
      entries.push_back(entry.value.value_or(host::EntryRecord{}));
    }
  }
  return after;
}

TEST(MissingHostMatrix, EverySubsetOfTheTenFunctionsGivesWhatItsDefaultsPredict) {
  const simhost::Document before = ParseOrFail(kDocument);
  std::map<Outcome, simhost::Document> expected;  // the few distinct results, each made once
  std::set<Outcome> seen;
  for (uint32_t missing = 0; missing <= simhost::kAllHostFunctions; ++missing) {
    SCOPED_TRACE("missing: " + Names(missing));
    simhost::HostConfig config;
    config.missingFunctions = missing;
    simhost::SimulatedHost host(before, config);
    host.Install();  // forgets the lookups of the previous host
    ASSERT_EQ(host.Invoke(0), 1);

    const Outcome outcome = Predict(missing);
    seen.insert(outcome);
    auto it = expected.find(outcome);
    if (it == expected.end()) it = expected.emplace(outcome, Expected(before, outcome)).first;
    // The same music; the host bytes of records moved by a deletion are for the checker and the invariants.
    EXPECT_TRUE(MusicIs(host.document(), simhost::FormatDocument(it->second)));
    EXPECT_EQ(host.CountCalls(HostFunctionId::FX_GetCurERegions), 0);
    EXPECT_EQ(host.CountCalls(HostFunctionId::FX_GetCurrentEnigmaDocument),
              Lacks(missing, HostFunctionId::FX_GetCurrentEnigmaDocument) ? 0 : 1);
    EXPECT_EQ(fuzzing::UnexpectedViolations(host), std::vector<std::string>{});
    EXPECT_EQ(fuzzing::CheckInvocation(before, host, 0), std::vector<std::string>{});
    if (HasFailure()) return;  // one subset's report is enough to read
  }
  EXPECT_EQ(seen.size(), 9u);  // unchanged, and 2 x 2 x 2 ways of changing it
}

}  // namespace
