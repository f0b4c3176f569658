// Tests of FCNoteEntryCell against the simulated host: the layers Load takes and how it asks the host for
// them, the entries it builds, the deletion of zero-duration entries and the saves.
#include "score/note_entry_cell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "simhost/document_text.h"
#include "tests/support/call_log.h"
#include "tests/support/sim_host_fixture.h"

namespace {

using host::HostFunctionId;
using simhost::FunctionBit;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// These ids name the host functions in the call filters and counts below, and FunctionBit turns
// some of them into masks of functions that the simulated host leaves out.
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
    // The position and duration are read through the record pointer, so the text shows what the
    // entry points at now. Layer 1 of kSixLayers gives "1:100+512".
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
    // The walk covers the cell's whole capacity rather than the host's layer count, so a frame
    // left in a slot above a count that has dropped still appears.
    std::vector<int> layers;
    for (int i = 0; i < FCNoteEntryCell::kMaxLayers; ++i) {
      if (cell.frames[i] != nullptr) layers.push_back(i);
    }
    return layers;
  }
  // The layer of every entry, in collection order.
  static std::vector<int> EntryLayers(const FCNoteEntryCell& cell) {
    // A layer is listed once per entry. The result therefore equals the list of loaded layers only
    // when each of them holds exactly one entry, as in kSixLayers.
    std::vector<int> layers;
    for (int32_t i = 0; i < cell.GetCount(); ++i) layers.push_back(cell.GetEntryAt(i)->layer);
    return layers;
  }
  // Every entry stands for the record at its place in the frames as they are now, linked to its neighbours
  // within its frame, with one fresh note per used note slot of that record.
  static void ExpectMadeFromTheFrames(const FCNoteEntryCell& cell) {
    // This runs on across the layers while j restarts in each frame, so the comparison also fixes
    // the collection order: lower layers first, records in frame order within a layer.
    int32_t position = 0;
    for (int layer = 0; layer < FCNoteEntryCell::kMaxLayers; ++layer) {
      host::EntryFrame* frame = cell.frames[layer];
      if (frame == nullptr) continue;
      for (int j = 0; j < frame->entryCount; ++j, ++position) {
        SCOPED_TRACE(testing::Message() << "layer " << layer << ", record " << j);
        const FCNoteEntry* entry = cell.GetEntryAt(position);
        // A fatal failure leaves this helper, not the test that called it. It is needed here
        // because the next checks dereference the entry.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->record, frame->Entry(j));
        EXPECT_EQ(entry->frame, frame);
        // The neighbour's address is compared, so a link to an entry from before a rebuild fails.
        // At j == 0 the entry before this one belongs to another layer or does not exist, hence
        // null.
        EXPECT_EQ(entry->previous, j == 0 ? nullptr : cell.GetEntryAt(position - 1));
        EXPECT_EQ(entry->next, j + 1 == frame->entryCount ? nullptr : cell.GetEntryAt(position + 1));
        // The counts must agree before the loop below, which indexes the record's notes by the
        // entry's count.
        ASSERT_EQ(entry->GetCount(), int{frame->Entry(j)->noteCount});
        for (int32_t k = 0; k < entry->GetCount(); ++k) {
          const FCNote* note = entry->GetNoteAt(k);
          EXPECT_EQ(note->record, &frame->Entry(j)->notes[k]);
          EXPECT_EQ(note->noteIndex, k);
          EXPECT_EQ(note->entry, entry);
          EXPECT_FALSE(note->markedForDeletion);
        }
      }
    }
    // The loop looks up one entry per record and would miss surplus entries at the end of the
    // collection, so the total is compared too.
    EXPECT_EQ(cell.GetCount(), position);
  }
};

// One list serves three checks, the loads requested, the frame slots filled and the entries built,
// because the music used with it has one entry in each layer.
struct ModeCase {
  const char* name;
  int32_t layerMode;
  std::vector<int> layers;
};

TEST_F(FCNoteEntryCellTest, LayerModeSelectsTheLayersThatLoadTakes) {
  // Modes 1 to 4 mean layer mode - 1, and other values outside -3..4 act as a mask in which bit 8
  // + n selects layer n. 0x900 has bits 8 and 11, so layers 0 and 3. 0x12F0 has bits 4 to 7, 9 and
  // 12, and only bit 9 counts, so layer 1. -4 is 0xFFFFFFFC, with bits 8 to 11 all set, so layers
  // 0 to 3 although the host has six.
  const ModeCase cases[] = {
      {.name = "-3: none", .layerMode = -3, .layers = {}},
      {.name = "-2: the hidden layers", .layerMode = -2, .layers = {0, 2, 4}},
      {.name = "-1: every layer", .layerMode = -1, .layers = {0, 1, 2, 3, 4, 5}},
      {.name = "0: the shown layers", .layerMode = 0, .layers = {1, 3, 5}},
      {.name = "1: layer 0", .layerMode = 1, .layers = {0}},
      {.name = "2: layer 1", .layerMode = 2, .layers = {1}},
      {.name = "4: layer 3", .layerMode = 4, .layers = {3}},
      {.name = "5: a mask without layer bits", .layerMode = 5, .layers = {}},
      {.name = "0x900: layers 0 and 3", .layerMode = 0x900, .layers = {0, 3}},
      {.name = "-4: every mask bit, but never layers 4 and up", .layerMode = -4, .layers = {0, 1, 2, 3}},
      {.name = "0x12F0: bits outside 8..11 ignored", .layerMode = 0x12F0, .layers = {1}},
  };
  for (const ModeCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row gets a host of its own, so the free count after the inner block covers this row
    // alone.
    Install(kSixLayers);
    {
      // The inner block ends the cell's life before the free count is taken, because the
      // destructor is what releases the frames here.
      FCNoteEntryCell cell(3, 5);
      cell.layerMode = row.layerMode;
      // A mode that selects no layer is still a successful load: the rows with an empty list
      // expect true as well.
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

// A missing show query reads as "not shown", so mode 0 finds nothing while mode -2 takes all six
// layers. A missing count query reads as four, which keeps layers 4 and 5 out although the
// document has them.
TEST_F(FCNoteEntryCellTest, AHostLackingLayerQueriesGetsTheirDefaults) {
  const MissingCase cases[] = {
      {.name = "no FX_GetShowLayer: no layer is shown",
       .missingFunctions = FunctionBit(HostFunctionId::FX_GetShowLayer),
       .layerMode = 0,
       .layers = {}},
      {.name = "no FX_GetShowLayer: every layer is hidden",
       .missingFunctions = FunctionBit(HostFunctionId::FX_GetShowLayer),
       .layerMode = -2,
       .layers = {0, 1, 2, 3, 4, 5}},
      {.name = "no FX_GetMaxLayers: four layers",
       .missingFunctions = FunctionBit(kMaxLayers),
       .layerMode = -1,
       .layers = {0, 1, 2, 3}},
  };
  for (const MissingCase& row : cases) {
    SCOPED_TRACE(row.name);
    simhost::HostConfig config;
    config.missingFunctions = row.missingFunctions;
    // The configuration goes in with the document, so the functions are already absent when the
    // cell makes its first call.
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
  // Layer 2 is neither shown nor filled, to show that it costs a count and a show query but no
  // load. Layer 1 has two entries, so that a staff query per entry can be told from one per frame.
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
  // The cell is on the heap so that its destruction can be placed between two readings of the call
  // log. Its layerMode is left at the default, which behaves as mode 0, the shown layers.
  auto* cell = new FCNoteEntryCell(3, 5);
  // Constructing the cell asks the host nothing.
  EXPECT_THAT(host().DescribeCalls(), IsEmpty());
  ASSERT_TRUE(cell->Load());
  // Each of the three loops asks for the count four times with three layers: once before each pass
  // and once more to end. In FX_LoadTGF the arguments after null are the slot, the measure, the
  // layer and the load flag, so slot 2 appears there and not staff 5.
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
  // Layer 2 has no frame, so its count query is followed directly by the one that ends the loop.
  EXPECT_THAT(host().DescribeCalls(),
              ElementsAre("FX_GetMaxLayers() = 3", "FX_FreeTGF(frame#1)", "FX_GetMaxLayers() = 3",
                          "FX_FreeTGF(frame#2)", "FX_GetMaxLayers() = 3", "FX_GetMaxLayers() = 3"));
}

TEST_F(FCNoteEntryCellTest, PassesTheLowSixteenBitsOfMeasureAndStaffAndTheLoadFlag) {
  Install(kSixLayers);
  // 0x10003 is 65539 and 0x10005 is 65541. Their low sixteen bits are 3 and 5, the measure and
  // staff that the document holds, and the expected calls carry those.
  FCNoteEntryCell cell(0x10003, 0x10005);
  cell.layerMode = 1;
  // The flag reaches the host as the last argument of FX_LoadTGF, 0 here and 1 in the tests that
  // leave it at its default.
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
  // Rests have no notes but still get an entry, and the chord at 1024 in layer 1 gives one entry
  // with two notes.
  const int noteCounts[] = {1, 0, 1, 0, 2, 0};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(testing::Message() << "entry " << k);
    const FCNoteEntry* entry = cell.GetEntryAt(k);
    // Both layers have three records, so k splits into layer and record. Entry 3 is layer 1,
    // record 0: its previous link must be null although entry 2 stands just before it in the
    // collection.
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
  // One staff query for each of the six entries, not one for each of the two frames.
  EXPECT_EQ(host().CountCalls(HostFunctionId::FX_SlotToInst), 6);
}

TEST_F(FCNoteEntryCellTest, ALayerThatGetsNoFrameFreesTheEarlierOnesAndEmptiesTheCell) {
  simhost::HostConfig config;
  // The key is staff, measure, layer, so the load of layer 2 fails after layers 0 and 1 have
  // succeeded.
  config.failingLoads = {{5, 3, 2}};
  Install(kSixLayers, config);
  FCNoteEntryCell cell(3, 5);
  cell.layerMode = -1;
  EXPECT_FALSE(cell.Load());
  // Load gives up at the first null frame: layers 3 to 5 are not requested, and the two frames
  // already held go back in layer order.
  EXPECT_THAT(
      CallsOf(host(), {kLoad, kFree}),
      ElementsAre("FX_LoadTGF(null, 2, 3, 0, 1) = frame#1", "FX_LoadTGF(null, 2, 3, 1, 1) = frame#2",
                  "FX_LoadTGF(null, 2, 3, 2, 1) = null", "FX_FreeTGF(frame#1)", "FX_FreeTGF(frame#2)"));
  // The cell is still alive here, so these checks show that the failed Load itself did the
  // clean-up and did not leave it to the destructor.
  EXPECT_THAT(FramedLayers(cell), IsEmpty());
  EXPECT_EQ(cell.GetCount(), 0);
  EXPECT_EQ(host().LoadedFrameCount(), 0);
}

TEST_F(FCNoteEntryCellTest, AHostWithoutFX_LoadTGFLeavesTheCellEmpty) {
  simhost::HostConfig config;
  // An absent load function ends like a null frame at the first layer. Nothing is held at that
  // point, so no free is expected.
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
  // 0x300 is bits 8 and 9, which select layers 0 and 1.
  cell.layerMode = 0x300;
  ASSERT_TRUE(cell.Load());
  host().ClearCalls();
  ASSERT_TRUE(cell.Load());
  // Frame numbers go on counting across loads, so frames 3 and 4 are new ones and cannot be
  // mistaken for the pair just freed.
  EXPECT_THAT(CallsOf(host(), {kLoad, kFree}), ElementsAre("FX_FreeTGF(frame#1)", "FX_FreeTGF(frame#2)",
                                                           "FX_LoadTGF(null, 2, 3, 0, 1) = frame#3",
                                                           "FX_LoadTGF(null, 2, 3, 1, 1) = frame#4"));
  EXPECT_THAT(Entries(cell), ElementsAre("0:0+512", "1:100+512"));
  // The rebuilt entries must point at the new frames, since the old ones were freed.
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
    // The cell holds six frames when the host starts to answer 2, which leaves four of them above
    // the count.
    document().layerCount = 2;
    host().ClearCalls();
  }
  // The answers of 2 admit layers 0 and 1, and the third query ends that loop. The four frames
  // above then go in ascending order with no query between them.
  EXPECT_THAT(host().DescribeCalls(),
              ElementsAre("FX_GetMaxLayers() = 2", "FX_FreeTGF(frame#1)", "FX_GetMaxLayers() = 2",
                          "FX_FreeTGF(frame#2)", "FX_GetMaxLayers() = 2", "FX_FreeTGF(frame#3)",
                          "FX_FreeTGF(frame#4)", "FX_FreeTGF(frame#5)", "FX_FreeTGF(frame#6)"));
  EXPECT_EQ(host().LoadedFrameCount(), 0);
}

// Load releases the earlier frames first, past a count that has dropped as well, and then loads only the
// layers counted now.
TEST_F(FCNoteEntryCellTest, ALoadAfterTheLayerCountDroppedFreesEveryEarlierFrame) {
  // The count is sixteen bits wide, and -32768 is its lowest value. Zero and negative counts both
  // mean that no layer is loaded.
  const struct {
    int16_t count;
    std::vector<int> layers;
  } cases[] = {{.count = 5, .layers = {0, 1, 2, 3, 4}},
               {.count = 2, .layers = {0, 1}},
               {.count = 0, .layers = {}},
               {.count = -32768, .layers = {}}};
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << "layer count " << row.count);
    Install(kSixLayers);
    {
      FCNoteEntryCell cell(3, 5);
      cell.layerMode = -1;
      ASSERT_TRUE(cell.Load());
      document().layerCount = row.count;
      ASSERT_TRUE(cell.Load());
      // The second Load has run but the cell still lives, so the six frees are those of the first
      // load's frames, including the ones above the new count.
      EXPECT_EQ(host().CountCalls(kFree), 6);
      EXPECT_EQ(host().LoadedFrameCount(), static_cast<int>(row.layers.size()));
      EXPECT_EQ(FramedLayers(cell), row.layers);
      EXPECT_EQ(EntryLayers(cell), row.layers);
    }
    // Loads and frees must balance once the cell is gone. With a count of 2 there are 6 + 2 = 8 of
    // each.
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
  // The scan runs from the last entry to the first. Deleting index 3 leaves the other zero rest at
  // index 2, whereas a scan from the front would have deleted index 2 twice.
  EXPECT_THAT(CallsOf(host(), {kDelete, kSave}),
              ElementsAre("FX_DeleteEXENTRY(frame#1, 3, 1) = 1", "FX_SaveTGF(frame#1) = 1",
                          "FX_DeleteEXENTRY(frame#1, 2, 1) = 1", "FX_SaveTGF(frame#1) = 1"));
  EXPECT_THAT(Entries(cell), ElementsAre("0:0+512", "0:512+512", "1:0+2048", "1:2048+2048"));
  // Entry 1 used to link to the first zero rest. It is now the last record of its layer, so the
  // link must end there and not lead on into layer 1.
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

// The host moves a frame's records at every deletion (its checks on), so that an entry or note left over
// from before a deletion points at released storage. Each deletion is followed by the host calls of a
// rebuild of every entry.
TEST_F(FCNoteEntryCellTest, AfterDeletionsEveryEntryAndNoteIsMadeFromTheFramesAsTheyAreNow) {
  Install(R"(
    layers 2
    staff 5 slot 2 list 3
    measure 3 staff 5 layer 0
      0 note 512 [1 2]
      512 rest 0
      512 note 512 [3 4 5]
      1024 rest 0
    measure 3 staff 5 layer 1
      0 rest 0
      0 note 1024 [1]
      1024 note 1024 [2 3]
  )");
  FCNoteEntryCell cell(3, 5);
  cell.layerMode = -1;
  ASSERT_TRUE(cell.Load());
  // The same check before any deletion shows that the entries Load built were right, so a later
  // failure points to the rebuilds.
  ExpectMadeFromTheFrames(cell);
  cell.GetEntryAt(0)->GetNoteAt(1)->markedForDeletion = true;  // made anew: the mark goes with the old note
  host().ClearCalls();

  EXPECT_TRUE(cell.RemoveZeroDurationEntries());
  EXPECT_THAT(Entries(cell), ElementsAre("0:0+512", "0:512+512", "1:0+1024", "1:1024+1024"));
  ExpectMadeFromTheFrames(cell);

  std::vector<std::string> expected;
  // Lists the calls of one deletion: the delete, the save of that frame, then one staff query per
  // entry in the rebuilt collection, over both layers and not just the changed one.
  const auto deletion = [&](const char* frame, int index, int entriesLeft) {
    expected.push_back(std::string("FX_DeleteEXENTRY(") + frame + ", " + std::to_string(index) + ", 1) = 1");
    expected.push_back(std::string("FX_SaveTGF(") + frame + ") = 1");
    expected.insert(expected.end(), entriesLeft, "FX_SlotToInst(2, 3) = 5");
  };
  // Seven entries are loaded, four in layer 0 and three in layer 1, so 6, 5 and 4 remain. Layer 1
  // comes first because the scan starts at the end of the collection.
  deletion("frame#2", 0, 6);
  deletion("frame#1", 3, 5);
  deletion("frame#1", 1, 4);
  EXPECT_EQ(CallsOf(host(), {kDelete, kSave, HostFunctionId::FX_SlotToInst}), expected);
  // A rebuild over two layers asks for the count three times, and there are three rebuilds.
  // Deleting and saving add no count query of their own.
  EXPECT_EQ(host().CountCalls(kMaxLayers), 3 * 3);  // before each of the two layers and after the last
}

// Carrying what the deletions left unsettled into the save, and making only the host calls of the rebuild
// after the last deletion, gives the same calls and bytes as the two calls that normalise every frame whole
// and rebuild the entries: over ids to repair, rests without notes before and after the deletions, a
// placeholder made in the save, a frame without deletions and a noWriteBack frame. The cell then holds no
// entry objects, and counts as held the entries the rebuild would have made.
TEST_F(FCNoteEntryCellTest, CarryingTheUnsettledRecordsIntoTheSaveChangesNoCallAndNoByte) {
  constexpr char kCell[] = R"(
    layers 4
    staff 5 slot 2 list 3
    measure 3 staff 5 layer 0
      0 note 512 [0 2 2]
      512 rest 0
      512 rest 256 count 0
      768 note 256 [3 0]
      1024 rest 0 [0*] mark
      1024 rest 512 count 0
    measure 3 staff 5 layer 1
      0 rest 256 count 0
      256 note 256 [0]
      512 note 512 [4 4]
    measure 3 staff 5 layer 2
      0 rest 0
      0 note 1024 [1 1]
      1024 rest 0 count 0
    measure 3 staff 5 layer 3 nowriteback
      0 rest 0
      0 note 512 [0]
  )";
  const auto run = [&](bool carried) {
    Install(kCell);
    FCNoteEntryCell cell(3, 5);
    cell.layerMode = -1;
    EXPECT_TRUE(cell.Load());
    if (carried) {
      FCNoteEntryCell::Unsettled unsettled;
      EXPECT_TRUE(cell.RemoveZeroDurationEntries(unsettled));
      EXPECT_TRUE(cell.Save(unsettled));
      EXPECT_EQ(cell.GetCount(), 0);
    } else {
      EXPECT_TRUE(cell.RemoveZeroDurationEntries());
      EXPECT_TRUE(cell.Save());
      EXPECT_EQ(cell.HeldEntryCount(), cell.GetCount());
    }
    const int32_t held = cell.HeldEntryCount();
    cell.ReleaseFrames();
    EXPECT_EQ(cell.HeldEntryCount(), 0);
    return std::make_tuple(simhost::FormatDocument(document()), host().DescribeCalls(), held);
  };
  const auto whole = run(false);
  const auto carried = run(true);
  EXPECT_EQ(std::get<0>(carried), std::get<0>(whole));
  EXPECT_EQ(std::get<1>(carried), std::get<1>(whole));
  EXPECT_EQ(std::get<2>(carried), std::get<2>(whole));
  EXPECT_EQ(std::get<2>(whole), 10);
  EXPECT_THAT(std::get<1>(whole), Contains(StartsWith("FX_DeleteEXENTRY(")));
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
  // A zero-duration entry kept because of its frame's noWriteBack mark does not count as a
  // failure.
  EXPECT_TRUE(cell.RemoveZeroDurationEntries());
  EXPECT_THAT(CallsOf(host(), {kDelete, kSave}),
              ElementsAre("FX_DeleteEXENTRY(frame#1, 0, 1) = 1", "FX_SaveTGF(frame#1) = 1"));
  // The first note of layer 0 has gone and the noWriteBack rest remains, still with duration 0.
  EXPECT_THAT(Entries(cell), ElementsAre("0:0+1024", "1:0+0"));

  host().ClearCalls();
  EXPECT_TRUE(cell.Save());
  // The later Save passes over the noWriteBack frame too, so frame#2 appears in neither list.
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
  // The copy has the same contents as the record, zero duration included, but lies outside the
  // frame. The record must therefore be found by its address and not by its values.
  host::EntryRecord stray = *cell.frames[0]->Entry(2);
  // The last entry is altered because the scan meets it first. Entry 0 is deletable as well, and
  // its survival shows that the scan stopped instead of skipping one entry.
  cell.GetEntryAt(2)->record = &stray;

  EXPECT_FALSE(cell.RemoveZeroDurationEntries());
  EXPECT_THAT(CallsOf(host(), {kDelete, kSave}), IsEmpty());
  EXPECT_EQ(cell.GetCount(), 3);
  // The stray pointer does not hinder Save, which still stores the frame.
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
  // Two saves for two zero-duration entries: the step for an entry goes on to normalise and save
  // although nothing could be deleted.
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

// The expected saves number the frames in load order, so the frame of the noWriteBack layer is
// frame#2, the number absent from the lists.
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
      {.name = "all stored",
       .failingSaves = {},
       .result = true,
       .saves = {"FX_SaveTGF(frame#1) = 1", "FX_SaveTGF(frame#3) = 1"}},
      {.name = "the first fails",
       .failingSaves = {{.staff = 5, .measure = 3, .layer = 0}},
       .result = false,
       .saves = {"FX_SaveTGF(frame#1) = 0", "FX_SaveTGF(frame#3) = 1"}},
      {.name = "the last fails",
       .failingSaves = {{.staff = 5, .measure = 3, .layer = 2}},
       .result = false,
       .saves = {"FX_SaveTGF(frame#1) = 1", "FX_SaveTGF(frame#3) = 0"}},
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
      // One failure makes the result false but does not cut the round short: when frame#1 fails,
      // frame#3 is still tried.
      EXPECT_EQ(cell.Save(), row.result);
      EXPECT_EQ(CallsOf(host(), {kSave}), row.saves);
    }
    // A repaired id reaches the document only through a successful save. A layer in failingSaves
    // keeps its 0, and otherwise the stored note has id 1.
    EXPECT_EQ(document().Entries(5, 3, 0)[0].notes[0].noteId, row.failingSaves.count({5, 3, 0}) ? 0 : 1);
    // Layer 1 is expected to keep id 0 in all three cases, since its frame is not written back.
    EXPECT_EQ(document().Entries(5, 3, 1)[0].notes[0].noteId, 0);
    EXPECT_EQ(document().Entries(5, 3, 2)[0].notes[0].noteId, row.failingSaves.count({5, 3, 2}) ? 0 : 1);
    EXPECT_TRUE(ContractKept(host()));
  }
}

TEST_F(FCNoteEntryCellTest, SaveWithNothingToStoreSucceeds) {
  const struct {
    const char* name;
    // Mode -3 takes no layer at all, while mode 2 takes layer 1, whose single frame is marked
    // noWriteBack. Either way Save has nothing to write and reports success.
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
  // No measure is given, so the layers have no entries. They still get frames, and those frames
  // are still saved and freed.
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
    // The limit of the cell stops the show queries too: 20 are made, not 30.
    EXPECT_EQ(host().CountCalls(HostFunctionId::FX_GetShowLayer), 20);
    // Counts the layer-count queries between one load and the next, and goes back to 0 at each
    // load.
    int countsSinceLoad = 0;
    int loads = 0;
    for (const simhost::HostCall& call : host().calls()) {
      if (call.function == kMaxLayers) ++countsSinceLoad;
      if (call.function != kLoad) continue;
      SCOPED_TRACE(testing::Message() << "load of layer " << call.args[3]);
      // The first load is left out of the check because the queries of the release loop come
      // before it as well. From the second load on, exactly one query must lie between neighbours.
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
    // The count is changed after parsing, so the document still holds music in six layers and an
    // empty result can come only from the count.
    simhost::Document layers = ParseOrFail(kSixLayers);
    layers.layerCount = count;
    Install(layers);
    {
      FCNoteEntryCell cell(3, 5);
      cell.layerMode = -1;
      // Having no layers is not an error: Load succeeds with an empty cell, and the Save below
      // succeeds without a call to FX_SaveTGF.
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
