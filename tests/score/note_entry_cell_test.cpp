// Tests of FCNoteEntryCell against the simulated host: the layers Load takes and how it asks the host for
// them, the entries it builds, the deletion of zero-duration entries and the saves.
#include "score/note_entry_cell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/call_log.h"
#include "tests/support/sim_host_fixture.h"

namespace {

using host::HostFunctionId;
using simhost::FunctionBit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto kLoad = HostFunctionId::FX_LoadTGF;
constexpr auto kSave = HostFunctionId::FX_SaveTGF;
constexpr auto kDelete = HostFunctionId::FX_DeleteEXENTRY;
constexpr auto kFree = HostFunctionId::FX_FreeTGF;
constexpr auto kMaxLayers = HostFunctionId::FX_GetMaxLayers;

// Staff 5 sits at slot 2 of list 3 throughout, so that a staff passed as a slot, or a list id left out,
// shows. Each layer's one entry begins at 100 times its layer number.
constexpr char kSixLayers[] = R"(
  layers 6
  shown 1 3 5
  staff 5 slot 2 list 3
  measure 3 staff 5 layer 0
    0 note 512 [1]
  measure 3 staff 5 layer 1
    100 note 512 [1]
  measure 3 staff 5 layer 2
    200 note 512 [1]
  measure 3 staff 5 layer 3
    300 note 512 [1]
  measure 3 staff 5 layer 4
    400 note 512 [1]
  measure 3 staff 5 layer 5
    500 note 512 [1]
)";

class FCNoteEntryCellTest : public SimHostFixture {
 protected:
  // "layer:position+duration" of every entry, in collection order.
  static std::vector<std::string> Entries(const FCNoteEntryCell& cell) {
    std::vector<std::string> entries;
    for (int32_t i = 0; i < cell.GetCount(); ++i) {
      const FCNoteEntry* entry = cell.GetEntryAt(i);
      entries.push_back(std::to_string(entry->layer) + ":" + std::to_string(entry->record->position) + "+" +
                        std::to_string(entry->record->duration));
    }
    return entries;
  }
  // The layers whose frame slot holds a frame.
  static std::vector<int> FramedLayers(const FCNoteEntryCell& cell) {
    std::vector<int> layers;
    for (int i = 0; i < FCNoteEntryCell::kMaxLayers; ++i) {
      if (cell.frames[i] != nullptr) layers.push_back(i);
    }
    return layers;
  }
  // The layer of every entry, in collection order.
  static std::vector<int> EntryLayers(const FCNoteEntryCell& cell) {
    std::vector<int> layers;
    for (int32_t i = 0; i < cell.GetCount(); ++i) layers.push_back(cell.GetEntryAt(i)->layer);
    return layers;
  }
};

struct ModeCase {
  const char* name;
  int32_t layerMode;
  std::vector<int> layers;
};

TEST_F(FCNoteEntryCellTest, LayerModeSelectsTheLayersThatLoadTakes) {
  const ModeCase cases[] = {
      {"-3: none", -3, {}},
      {"-2: the hidden layers", -2, {0, 2, 4}},
      {"-1: every layer", -1, {0, 1, 2, 3, 4, 5}},
      {"0: the shown layers", 0, {1, 3, 5}},
      {"1: layer 0", 1, {0}},
      {"2: layer 1", 2, {1}},
      {"4: layer 3", 4, {3}},
      {"5: a mask without layer bits", 5, {}},
      {"0x900: layers 0 and 3", 0x900, {0, 3}},
      {"-4: every mask bit, but never layers 4 and up", -4, {0, 1, 2, 3}},
      {"0x12F0: bits outside 8..11 ignored", 0x12F0, {1}},
  };
  for (const ModeCase& row : cases) {
    SCOPED_TRACE(row.name);
    Install(kSixLayers);
    {
      FCNoteEntryCell cell(3, 5);
      cell.layerMode = row.layerMode;
      EXPECT_TRUE(cell.Load());
      EXPECT_EQ(LoadedLayers(host()), row.layers);
      EXPECT_EQ(FramedLayers(cell), row.layers);
      EXPECT_EQ(EntryLayers(cell), row.layers);
    }
    EXPECT_EQ(host().CountCalls(kFree), static_cast<int>(row.layers.size()));
    EXPECT_TRUE(ContractKept(host()));
  }
}

struct MissingCase {
  const char* name;
  uint32_t missingFunctions;
  int32_t layerMode;
  std::vector<int> layers;
};

TEST_F(FCNoteEntryCellTest, AHostLackingLayerQueriesGetsTheirDefaults) {
  const MissingCase cases[] = {
      {"no FX_GetShowLayer: no layer is shown", FunctionBit(HostFunctionId::FX_GetShowLayer), 0, {}},
      {"no FX_GetShowLayer: every layer is hidden",
       FunctionBit(HostFunctionId::FX_GetShowLayer),
       -2,
       {0, 1, 2, 3, 4, 5}},
      {"no FX_GetMaxLayers: four layers", FunctionBit(kMaxLayers), -1, {0, 1, 2, 3}},
  };
  for (const MissingCase& row : cases) {
    SCOPED_TRACE(row.name);
    simhost::HostConfig config;
    config.missingFunctions = row.missingFunctions;
    Install(kSixLayers, config);
    {
      FCNoteEntryCell cell(3, 5);
      cell.layerMode = row.layerMode;
      EXPECT_TRUE(cell.Load());
      EXPECT_EQ(LoadedLayers(host()), row.layers);
      EXPECT_EQ(EntryLayers(cell), row.layers);
    }
    EXPECT_TRUE(ContractKept(host()));
  }
}

// The whole conversation of one Load and one destruction: the layer count before every test of every layer
// loop, the shown test per layer, the slot asked for each selected layer, then the staff of every entry.
TEST_F(FCNoteEntryCellTest, LoadAndReleaseAskTheHostInOrder) {
  Install(R"(
    layers 3
    shown 0 1
    staff 5 slot 2 list 3
    measure 3 staff 5 layer 0
      0 note 1024 [1]
    measure 3 staff 5 layer 1
      0 rest 512
      512 rest 512
  )");
  auto* cell = new FCNoteEntryCell(3, 5);
  EXPECT_THAT(host().DescribeCalls(), IsEmpty());
  ASSERT_TRUE(cell->Load());
  EXPECT_THAT(
      host().DescribeCalls(),
      ElementsAre(
          // Releasing what an earlier Load left.
          "FX_GetMaxLayers() = 3", "FX_GetMaxLayers() = 3", "FX_GetMaxLayers() = 3", "FX_GetMaxLayers() = 3",
          // Loading the shown layers.
          "FX_GetMaxLayers() = 3", "FX_GetShowLayer(0) = 1", "FX_InstToSlot(5, 0) = 2",
          "FX_LoadTGF(null, 2, 3, 0, 1) = frame#1", "FX_GetMaxLayers() = 3", "FX_GetShowLayer(1) = 1",
          "FX_InstToSlot(5, 0) = 2", "FX_LoadTGF(null, 2, 3, 1, 1) = frame#2", "FX_GetMaxLayers() = 3",
          "FX_GetShowLayer(2) = 0", "FX_GetMaxLayers() = 3",
          // Building the entries.
          "FX_GetMaxLayers() = 3", "FX_SlotToInst(2, 3) = 5", "FX_GetMaxLayers() = 3",
          "FX_SlotToInst(2, 3) = 5", "FX_SlotToInst(2, 3) = 5", "FX_GetMaxLayers() = 3",
          "FX_GetMaxLayers() = 3"));

  host().ClearCalls();
  delete cell;
  EXPECT_THAT(host().DescribeCalls(),
              ElementsAre("FX_GetMaxLayers() = 3", "FX_FreeTGF(frame#1)", "FX_GetMaxLayers() = 3",
                          "FX_FreeTGF(frame#2)", "FX_GetMaxLayers() = 3", "FX_GetMaxLayers() = 3"));
}

TEST_F(FCNoteEntryCellTest, PassesTheLowSixteenBitsOfMeasureAndStaffAndTheLoadFlag) {
  Install(kSixLayers);
  FCNoteEntryCell cell(0x10003, 0x10005);
  cell.layerMode = 1;
  cell.loadFlag = false;
  ASSERT_TRUE(cell.Load());
  EXPECT_THAT(CallsOf(host(), {HostFunctionId::FX_InstToSlot, kLoad}),
              ElementsAre("FX_InstToSlot(5, 0) = 2", "FX_LoadTGF(null, 2, 3, 0, 0) = frame#1"));
  EXPECT_EQ(cell.GetCount(), 1);
}

TEST_F(FCNoteEntryCellTest, EntriesComeLayerByLayerLinkedOnlyWithinTheirLayer) {
  Install(R"(
    layers 2
    staff 5 slot 2 list 3
    measure 3 staff 5 layer 0
      0 note 256 [1]
      256 rest 256
      512 note 512 [2]
    measure 3 staff 5 layer 1
      0 rest 1024
      1024 note 1024 [1 2]
      2048 rest 2048
  )");
  FCNoteEntryCell cell(3, 5);
  cell.layerMode = -1;
  ASSERT_TRUE(cell.Load());
  EXPECT_STREQ(cell.ClassName(), "FCNoteEntryCell");
  ASSERT_EQ(cell.GetCount(), 6);
  const int noteCounts[] = {1, 0, 1, 0, 2, 0};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(testing::Message() << "entry " << k);
    const FCNoteEntry* entry = cell.GetEntryAt(k);
    const int layer = k / 3;
    const int record = k % 3;
    EXPECT_EQ(entry->frame, cell.frames[layer]);
    EXPECT_EQ(entry->record, cell.frames[layer]->Entry(record));
    EXPECT_EQ(entry->layer, layer);
    EXPECT_EQ(entry->staff, 5);
    EXPECT_EQ(entry->previous, record == 0 ? nullptr : cell.GetEntryAt(k - 1));
    EXPECT_EQ(entry->next, record == 2 ? nullptr : cell.GetEntryAt(k + 1));
    EXPECT_EQ(entry->GetCount(), noteCounts[k]);
  }
  EXPECT_EQ(host().CountCalls(HostFunctionId::FX_SlotToInst), 6);
}

TEST_F(FCNoteEntryCellTest, ALayerThatGetsNoFrameFreesTheEarlierOnesAndEmptiesTheCell) {
  simhost::HostConfig config;
  config.failingLoads = {{5, 3, 2}};
  Install(kSixLayers, config);
  FCNoteEntryCell cell(3, 5);
  cell.layerMode = -1;
  EXPECT_FALSE(cell.Load());
  EXPECT_THAT(
      CallsOf(host(), {kLoad, kFree}),
      ElementsAre("FX_LoadTGF(null, 2, 3, 0, 1) = frame#1", "FX_LoadTGF(null, 2, 3, 1, 1) = frame#2",
                  "FX_LoadTGF(null, 2, 3, 2, 1) = null", "FX_FreeTGF(frame#1)", "FX_FreeTGF(frame#2)"));
  EXPECT_THAT(FramedLayers(cell), IsEmpty());
  EXPECT_EQ(cell.GetCount(), 0);
  EXPECT_EQ(host().LoadedFrameCount(), 0);
}

TEST_F(FCNoteEntryCellTest, AHostWithoutFX_LoadTGFLeavesTheCellEmpty) {
  simhost::HostConfig config;
  config.missingFunctions = FunctionBit(kLoad);
  Install(kSixLayers, config);
  FCNoteEntryCell cell(3, 5);
  cell.layerMode = -1;
  EXPECT_FALSE(cell.Load());
  EXPECT_THAT(FramedLayers(cell), IsEmpty());
  EXPECT_EQ(cell.GetCount(), 0);
  EXPECT_EQ(host().CountCalls(kFree), 0);
}

TEST_F(FCNoteEntryCellTest, ASecondLoadFreesTheFirstOnesFramesBeforeLoading) {
  Install(kSixLayers);
  FCNoteEntryCell cell(3, 5);
  cell.layerMode = 0x300;
  ASSERT_TRUE(cell.Load());
  host().ClearCalls();
  ASSERT_TRUE(cell.Load());
  EXPECT_THAT(CallsOf(host(), {kLoad, kFree}), ElementsAre("FX_FreeTGF(frame#1)", "FX_FreeTGF(frame#2)",
                                                           "FX_LoadTGF(null, 2, 3, 0, 1) = frame#3",
                                                           "FX_LoadTGF(null, 2, 3, 1, 1) = frame#4"));
  EXPECT_THAT(Entries(cell), ElementsAre("0:0+512", "1:100+512"));
  EXPECT_EQ(cell.GetEntryAt(1)->frame, cell.frames[1]);
}

// The frames are the cell's whatever the host answers later: when its layer count drops after the load,
// the layers it still counts are freed as always, and the frames above them after those, without asking it
// again.
TEST_F(FCNoteEntryCellTest, ALayerCountThatDropsAfterLoadStillHasEveryFrameFreed) {
  Install(kSixLayers);
  {
    FCNoteEntryCell cell(3, 5);
    cell.layerMode = -1;
    ASSERT_TRUE(cell.Load());
    document().layerCount = 2;
    host().ClearCalls();
  }
  EXPECT_THAT(host().DescribeCalls(),
              ElementsAre("FX_GetMaxLayers() = 2", "FX_FreeTGF(frame#1)", "FX_GetMaxLayers() = 2",
                          "FX_FreeTGF(frame#2)", "FX_GetMaxLayers() = 2", "FX_FreeTGF(frame#3)",
                          "FX_FreeTGF(frame#4)", "FX_FreeTGF(frame#5)", "FX_FreeTGF(frame#6)"));
  EXPECT_EQ(host().LoadedFrameCount(), 0);
}

// Load releases the earlier frames first, past a count that has dropped as well, and then loads only the
// layers counted now.
TEST_F(FCNoteEntryCellTest, ALoadAfterTheLayerCountDroppedFreesEveryEarlierFrame) {
  const struct {
    int16_t count;
    std::vector<int> layers;
  } cases[] = {{5, {0, 1, 2, 3, 4}}, {2, {0, 1}}, {0, {}}, {-32768, {}}};
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << "layer count " << row.count);
    Install(kSixLayers);
    {
      FCNoteEntryCell cell(3, 5);
      cell.layerMode = -1;
      ASSERT_TRUE(cell.Load());
      document().layerCount = row.count;
      ASSERT_TRUE(cell.Load());
      EXPECT_EQ(host().CountCalls(kFree), 6);
      EXPECT_EQ(host().LoadedFrameCount(), static_cast<int>(row.layers.size()));
      EXPECT_EQ(FramedLayers(cell), row.layers);
      EXPECT_EQ(EntryLayers(cell), row.layers);
    }
    EXPECT_EQ(host().CountCalls(kFree), host().CountCalls(kLoad));
    EXPECT_TRUE(ContractKept(host()));
  }
}

TEST_F(FCNoteEntryCellTest, TwoZeroRestsAtTheEndGoLaterFirstEachSavedAtOnce) {
  Install(R"(
    layers 2
    staff 5 slot 2 list 3
    measure 3 staff 5 layer 0
      0 note 512 [1]
      512 rest 512
      1024 rest 0
      1024 rest 0
    measure 3 staff 5 layer 1
      0 rest 2048
      2048 note 2048 [1]
  )");
  FCNoteEntryCell cell(3, 5);
  cell.layerMode = -1;
  ASSERT_TRUE(cell.Load());
  EXPECT_TRUE(cell.RemoveZeroDurationEntries());
  EXPECT_THAT(CallsOf(host(), {kDelete, kSave}),
              ElementsAre("FX_DeleteEXENTRY(frame#1, 3, 1) = 1", "FX_SaveTGF(frame#1) = 1",
                          "FX_DeleteEXENTRY(frame#1, 2, 1) = 1", "FX_SaveTGF(frame#1) = 1"));
  EXPECT_THAT(Entries(cell), ElementsAre("0:0+512", "0:512+512", "1:0+2048", "1:2048+2048"));
  EXPECT_EQ(cell.GetEntryAt(1)->next, nullptr);
  EXPECT_EQ(cell.GetEntryAt(2)->previous, nullptr);
  EXPECT_EQ(cell.GetEntryAt(1)->record, cell.frames[0]->Entry(1));
  // The rest got its placeholder at the first normalisation and its id at the second.
  EXPECT_TRUE(MusicIs(document(), R"(
    layers 2
    staff 5 slot 2 list 3
    measure 3 staff 5 layer 0
      0 note 512 [1]
      512 rest 512 [1*] mark
    measure 3 staff 5 layer 1
      0 rest 2048
      2048 note 2048 [1]
  )"));
}

// The scan goes on past the kept entry of the noWriteBack layer to the zero-duration note before it.
TEST_F(FCNoteEntryCellTest, AZeroNoteGoesLikeARestButANoWriteBackFrameKeepsItsEntry) {
  Install(R"(
    layers 2
    staff 5 slot 2 list 3
    measure 3 staff 5 layer 0
      0 note 0 [1]
      0 note 1024 [2]
    measure 3 staff 5 layer 1 nowriteback
      0 rest 0
  )");
  FCNoteEntryCell cell(3, 5);
  cell.layerMode = -1;
  ASSERT_TRUE(cell.Load());
  EXPECT_TRUE(cell.RemoveZeroDurationEntries());
  EXPECT_THAT(CallsOf(host(), {kDelete, kSave}),
              ElementsAre("FX_DeleteEXENTRY(frame#1, 0, 1) = 1", "FX_SaveTGF(frame#1) = 1"));
  EXPECT_THAT(Entries(cell), ElementsAre("0:0+1024", "1:0+0"));

  host().ClearCalls();
  EXPECT_TRUE(cell.Save());
  EXPECT_THAT(CallsOf(host(), {kSave}), ElementsAre("FX_SaveTGF(frame#1) = 1"));
}

TEST_F(FCNoteEntryCellTest, ARecordNoLongerInItsFrameStopsTheScanAtOnce) {
  Install(R"(
    layers 1
    staff 5 slot 2 list 3
    measure 3 staff 5 layer 0
      0 rest 0
      0 note 1024 [1]
      1024 rest 0
  )");
  FCNoteEntryCell cell(3, 5);
  cell.layerMode = 1;
  ASSERT_TRUE(cell.Load());
  host::EntryRecord stray = *cell.frames[0]->Entry(2);
  cell.GetEntryAt(2)->record = &stray;

  EXPECT_FALSE(cell.RemoveZeroDurationEntries());
  EXPECT_THAT(CallsOf(host(), {kDelete, kSave}), IsEmpty());
  EXPECT_EQ(cell.GetCount(), 3);
  EXPECT_TRUE(cell.Save());
  EXPECT_THAT(CallsOf(host(), {kSave}), ElementsAre("FX_SaveTGF(frame#1) = 1"));
}

TEST_F(FCNoteEntryCellTest, WithoutFX_DeleteEXENTRYTheEntriesStayButAreNormalisedAndSaved) {
  simhost::HostConfig config;
  config.missingFunctions = FunctionBit(kDelete);
  Install(R"(
    layers 1
    staff 5 slot 2 list 3
    measure 3 staff 5 layer 0
      0 note 0 [0]
      0 rest 0
  )",
          config);
  FCNoteEntryCell cell(3, 5);
  cell.layerMode = 1;
  ASSERT_TRUE(cell.Load());
  EXPECT_TRUE(cell.RemoveZeroDurationEntries());
  EXPECT_THAT(CallsOf(host(), {kSave}), ElementsAre("FX_SaveTGF(frame#1) = 1", "FX_SaveTGF(frame#1) = 1"));
  EXPECT_THAT(Entries(cell), ElementsAre("0:0+0", "0:0+0"));
  EXPECT_TRUE(DocumentIs(document(), R"(
    layers 1
    staff 5 slot 2 list 3
    measure 3 staff 5 layer 0
      0 note 0 [1]
      0 rest 0 [1*] mark
  )"));
}

struct SaveCase {
  const char* name;
  std::set<simhost::LayerKey> failingSaves;
  bool result;
  std::vector<std::string> saves;
};

// Layer 1 is marked noWriteBack: never saved, never a failure. Every note id 0 shows whether its frame was
// normalised and stored.
TEST_F(FCNoteEntryCellTest, SaveTriesEveryFrameButTheNoWriteBackOnesAndReportsAnyFailure) {
  const SaveCase cases[] = {
      {"all stored", {}, true, {"FX_SaveTGF(frame#1) = 1", "FX_SaveTGF(frame#3) = 1"}},
      {"the first fails", {{5, 3, 0}}, false, {"FX_SaveTGF(frame#1) = 0", "FX_SaveTGF(frame#3) = 1"}},
      {"the last fails", {{5, 3, 2}}, false, {"FX_SaveTGF(frame#1) = 1", "FX_SaveTGF(frame#3) = 0"}},
  };
  for (const SaveCase& row : cases) {
    SCOPED_TRACE(row.name);
    simhost::HostConfig config;
    config.failingSaves = row.failingSaves;
    Install(R"(
      layers 3
      staff 5 slot 2 list 3
      measure 3 staff 5 layer 0
        0 note 1024 [0]
      measure 3 staff 5 layer 1 nowriteback
        0 note 1024 [0]
      measure 3 staff 5 layer 2
        0 note 1024 [0]
    )",
            config);
    {
      FCNoteEntryCell cell(3, 5);
      cell.layerMode = -1;
      ASSERT_TRUE(cell.Load());
      EXPECT_EQ(cell.Save(), row.result);
      EXPECT_EQ(CallsOf(host(), {kSave}), row.saves);
    }
    EXPECT_EQ(document().Entries(5, 3, 0)[0].notes[0].noteId, row.failingSaves.count({5, 3, 0}) ? 0 : 1);
    EXPECT_EQ(document().Entries(5, 3, 1)[0].notes[0].noteId, 0);
    EXPECT_EQ(document().Entries(5, 3, 2)[0].notes[0].noteId, row.failingSaves.count({5, 3, 2}) ? 0 : 1);
    EXPECT_TRUE(ContractKept(host()));
  }
}

TEST_F(FCNoteEntryCellTest, SaveWithNothingToStoreSucceeds) {
  const struct {
    const char* name;
    int32_t layerMode;
  } cases[] = {{"nothing loaded", -3}, {"only a noWriteBack frame", 2}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Install(R"(
      layers 2
      staff 5 slot 2 list 3
      measure 3 staff 5 layer 1 nowriteback
        0 note 1024 [1]
    )");
    {
      FCNoteEntryCell cell(3, 5);
      cell.layerMode = row.layerMode;
      ASSERT_TRUE(cell.Load());
      EXPECT_TRUE(cell.Save());
    }
    EXPECT_EQ(host().CountCalls(kSave), 0);
    EXPECT_TRUE(ContractKept(host()));
  }
}

// The cell has room for 20 layers: a host that reports 30 gets layers 0..19 loaded, saved and freed, and is
// still asked for the count before every step.
TEST_F(FCNoteEntryCellTest, LayersFromTwentyUpAreNeverTouched) {
  Install(R"(
    layers 30
    shown 0-29
    staff 5 slot 2 list 3
  )");
  std::vector<int> first20;
  for (int i = 0; i < 20; ++i) first20.push_back(i);
  {
    FCNoteEntryCell cell(3, 5);
    ASSERT_TRUE(cell.Load());
    EXPECT_EQ(LoadedLayers(host()), first20);
    EXPECT_EQ(FramedLayers(cell), first20);
    EXPECT_EQ(host().CountCalls(HostFunctionId::FX_GetShowLayer), 20);
    int countsSinceLoad = 0;
    int loads = 0;
    for (const simhost::HostCall& call : host().calls()) {
      if (call.function == kMaxLayers) ++countsSinceLoad;
      if (call.function != kLoad) continue;
      SCOPED_TRACE(testing::Message() << "load of layer " << call.args[3]);
      if (loads++ > 0) {
        EXPECT_EQ(countsSinceLoad, 1);
      }
      countsSinceLoad = 0;
    }
    EXPECT_TRUE(cell.Save());
    EXPECT_EQ(host().CountCalls(kSave), 20);
  }
  EXPECT_EQ(host().CountCalls(kFree), 20);
}

TEST_F(FCNoteEntryCellTest, ALayerCountOfZeroOrLessMeansNoLayer) {
  for (int16_t count : {0, -1, -32768}) {
    SCOPED_TRACE(testing::Message() << "layer count " << count);
    simhost::Document layers = ParseOrFail(kSixLayers);
    layers.layerCount = count;
    Install(layers);
    {
      FCNoteEntryCell cell(3, 5);
      cell.layerMode = -1;
      EXPECT_TRUE(cell.Load());
      EXPECT_EQ(cell.GetCount(), 0);
      // One test each in the release, load and build loops.
      EXPECT_EQ(host().CountCalls(kMaxLayers), 3);
      EXPECT_TRUE(cell.Save());
    }
    EXPECT_THAT(LoadedLayers(host()), IsEmpty());
    EXPECT_EQ(host().CountCalls(kSave), 0);
    EXPECT_TRUE(ContractKept(host()));
  }
}

}  // namespace
