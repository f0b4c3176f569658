// Tests of the simulated host's side of the contract, reached the way the plug-in reaches it: through the
// binding and the simulated module table.
#include "simhost/simulated_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "host/host_binding.h"
#include "host/simulated_modules.h"
#include "simhost/host_bytes.h"
#include "tests/support/sim_host_fixture.h"
#include "tests/support/test_records.h"

namespace {

using host::HostFunctionId;
using simhost::FunctionBit;
using test_records::Filled;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Staff 1 sits at slot 2 and staff 2 at slot 1, both in list 7, so that a slot taken for a staff shows.
constexpr const char* kScore = R"(
  document 5
  layers 4
  shown 0 2
  selection slots 1-2 measures 3-4 list 7
  staff 1 slot 2 list 7
  staff 2 slot 1 list 7
  measure 3 staff 1 layer 0 nowriteback 3
    0 note 768 [1 2]
    768 rest 0
    768 rest 256
  measure 3 staff 2 layer 1
    0 rest 1024
)";

// The tests install a score, call the host functions and compare the answers or the document left
// behind. Two ways of naming a layer meet here: loads take a slot, document keys take a staff. The
// layer loaded as slot 2, measure 3, layer 0 is the key {1, 3, 0}.
class SimulatedHostTest : public SimHostFixture {};

TEST_F(SimulatedHostTest, LoadHandsOutAFreshCopyOfTheLayer) {
  Install(kScore);
  host::EntryFrame* frame = host::FX_LoadTGF(nullptr, 2, 3, 0, 1);
  ASSERT_NE(frame, nullptr);
  // A reference into the document itself, so the checks below notice if an edit of the frame
  // reaches it.
  const simhost::LayerContents& layer = *document().FindLayer({1, 3, 0});

  EXPECT_EQ(frame->listId, 7);
  EXPECT_EQ(frame->slot, 2);
  EXPECT_EQ(frame->layer, 0);
  // The value is passed on as stored; it is not reduced to 0 or 1.
  EXPECT_EQ(frame->noWriteBack, 3);
  EXPECT_EQ(frame->entryCount, 3);
  // The six header host bytes of a layer are spread over three gaps of the frame header: bytes 0
  // and 1 go to offset 4, 2 and 3 to offset 8, 4 and 5 to offset 12.
  EXPECT_EQ(std::memcmp(frame->hostBytes4, &layer.headerHostBytes[0], 2), 0);
  EXPECT_EQ(std::memcmp(frame->hostBytes8, &layer.headerHostBytes[2], 2), 0);
  EXPECT_EQ(std::memcmp(frame->hostBytes12, &layer.headerHostBytes[4], 2), 0);
  EXPECT_EQ(std::memcmp(frame->entries, layer.entries.data(), 3 * sizeof(host::EntryRecord)), 0);
  // Same bytes at another address, so the frame holds a copy. The unary plus passes the pointer's
  // value, so the macro binds no reference to the frame's member.
  EXPECT_NE(+frame->entries, layer.entries.data());

  frame->Entry(2)->duration = 1;
  EXPECT_EQ(layer.entries[2].duration, 256) << "the document changes only at a save";
  // The first frame is still loaded and edited. The second must be separate and show 256 from the
  // document, not the 1 written above.
  host::EntryFrame* again = host::FX_LoadTGF(nullptr, 2, 3, 0, 1);
  EXPECT_NE(again, frame);
  EXPECT_EQ(again->Entry(2)->duration, 256);
  EXPECT_EQ(host().LoadedFrameCount(), 2);
  host::FX_FreeTGF(again);
  host::FX_FreeTGF(frame);
  EXPECT_EQ(host().LoadedFrameCount(), 0);
}

TEST_F(SimulatedHostTest, ALayerWithoutRecordsLoadsEmptyAndAnUnknownSlotLoadsNothing) {
  Install(kScore);
  // The score has nothing in measure 9, but slot 1 holds a staff, so the result is an empty frame
  // and not null.
  host::EntryFrame* empty = host::FX_LoadTGF(nullptr, 1, 9, 3, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->entryCount, 0);
  EXPECT_EQ(empty->slot, 1);
  EXPECT_EQ(empty->layer, 3);
  // Without a stored layer the host bytes are computed from the key. The key needs staff 2, the
  // staff at slot 1, and bytes 2 and 3 belong at header offset 8.
  const std::array<uint8_t, 6> derived = simhost::DerivedHeaderHostBytes({2, 9, 3});
  EXPECT_EQ(std::memcmp(empty->hostBytes8, &derived[2], 2), 0);
  EXPECT_EQ(host::FX_SaveTGF(empty), 1);
  host::FX_FreeTGF(empty);
  EXPECT_TRUE(DocumentIs(document(), kScore)) << "an empty layer saved is no change";

  // No staff sits at slot 5. That is what makes a load return null, unlike a missing layer.
  EXPECT_EQ(host::FX_LoadTGF(nullptr, 5, 3, 0, 1), nullptr);
}

TEST_F(SimulatedHostTest, SaveStoresTheRecordsOfTheFrame) {
  Install(kScore);
  host::EntryFrame* frame = host::FX_LoadTGF(nullptr, 1, 3, 1, 1);
  frame->Entry(0)->duration = 512;
  frame->Entry(0)->position = 512;
  EXPECT_EQ(host::FX_SaveTGF(frame), 1);
  // Written after the save and never saved, so the document must show 512 and not 256.
  frame->Entry(0)->duration = 256;
  host::FX_FreeTGF(frame);

  EXPECT_TRUE(DocumentIs(document(), R"(
    document 5
    layers 4
    shown 0 2
    selection slots 1-2 measures 3-4 list 7
    staff 1 slot 2 list 7
    staff 2 slot 1 list 7
    measure 3 staff 1 layer 0 nowriteback 3
      0 note 768 [1 2]
      768 rest 0
      768 rest 256
    measure 3 staff 2 layer 1
      512 rest 512
  )"));
}

// With the records moved to fresh memory or shifted in place, the others keep their order.
TEST_F(SimulatedHostTest, DeleteRemovesOneRecordAndKeepsTheOrderOfTheOthers) {
  for (const bool relocate : {true, false}) {
    SCOPED_TRACE(relocate ? "relocating" : "in place");
    simhost::HostConfig config;
    config.relocateOnDelete = relocate;
    Install(R"(
      staff 1 slot 1
      measure 1 staff 1 layer 0
        0 note 256 [1]
        256 rest 0
        256 note 256 [1]
        512 rest 0
    )",
            config);
    host::EntryFrame* frame = host::FX_LoadTGF(nullptr, 1, 1, 0, 1);
    // Kept to tell the two modes apart: in place the address stays, with relocation it must
    // differ.
    host::EntryRecord* const before = frame->entries;
    // Index 3 goes first, so index 1 still names the first rest. The notes from indices 0 and 2
    // remain.
    EXPECT_EQ(host::FX_DeleteEXENTRY(frame, 3, 1), 1);
    EXPECT_EQ(host::FX_DeleteEXENTRY(frame, 1, 1), 1);
    EXPECT_EQ(frame->entryCount, 2);
    EXPECT_EQ(frame->entries == before, !relocate);
    EXPECT_EQ(host::FX_SaveTGF(frame), 1);
    host::FX_FreeTGF(frame);
    EXPECT_TRUE(MusicIs(document(), R"(
      staff 1 slot 1
      measure 1 staff 1 layer 0
        0 note 256 [1]
        256 note 256 [1]
    )"));
    // The second note now sits at index 1 but keeps the host bytes it had at index 2, so the whole
    // record moved and was not made anew for its new place.
    EXPECT_THAT(simhost::FormatDocument(document()), ::testing::HasSubstr("256 note 256 [1] host 2"));
    EXPECT_TRUE(ContractKept(host()));
  }
}

TEST_F(SimulatedHostTest, SlotsAndStavesMapThroughTheStaffTable) {
  Install(kScore);
  // The arguments are a slot and its list, and the answer is the staff, or 0 when there is none.
  // FX_InstToSlot below is the reverse and takes the staff and a fixed 0.
  EXPECT_EQ(host::FX_SlotToInst(1, 7), 2);
  EXPECT_EQ(host::FX_SlotToInst(2, 7), 1);
  EXPECT_EQ(host::FX_SlotToInst(2, 0), 0) << "a slot is looked up in its own list";
  EXPECT_EQ(host::FX_SlotToInst(3, 7), 0);
  EXPECT_EQ(host::FX_InstToSlot(1, 0), 2);
  EXPECT_EQ(host::FX_InstToSlot(2, 0), 1);
  EXPECT_EQ(host::FX_InstToSlot(3, 0), 0);
}

TEST_F(SimulatedHostTest, AnswersLayersDocumentAndSelection) {
  Install(kScore);
  // The host reads the document at each call, so a change after Install shows at once.
  document().layerCount = 25;
  EXPECT_EQ(host::FX_GetMaxLayers(), 25);
  // A senseless count is handed on unchanged, with no clamping by the host or the binding.
  document().layerCount = -3;
  EXPECT_EQ(host::FX_GetMaxLayers(), -3);
  EXPECT_EQ(host::FX_GetShowLayer(0), 1);
  EXPECT_EQ(host::FX_GetShowLayer(1), 0);
  EXPECT_EQ(host::FX_GetShowLayer(2), 1);
  EXPECT_EQ(host::FX_GetCurrentEnigmaDocument(), 5);

  uint8_t scratch8[8] = {};
  uint8_t scratch24[24] = {};
  // Prefilled with 0xEE, so a byte of the region that the host fails to write would break the
  // comparison below.
  host::RegionRecord region = Filled<host::RegionRecord>(0xEE);
  host::FX_GetCurERegions(scratch8, scratch24, &region);
  EXPECT_EQ(std::memcmp(&region, &document().selection, sizeof region), 0);
  EXPECT_EQ(region.startSlot, 1);
  EXPECT_EQ(region.endListId, 7);
  // The host fills both scratch areas to their full size, 8 bytes with 0xC8 and 24 bytes with
  // 0xC9, so a caller that passes smaller ones would be overrun.
  EXPECT_THAT(scratch8, ::testing::Each(0xC8));
  EXPECT_THAT(scratch24, ::testing::Each(0xC9));
}

TEST_F(SimulatedHostTest, ConfiguredLoadsAndSavesFail) {
  simhost::HostConfig config;
  // The keys name staves: {1, 3, 0} stops the load through slot 2, and {2, 3, 1} stops the save
  // through slot 1.
  config.failingLoads = {{1, 3, 0}};
  config.failingSaves = {{2, 3, 1}};
  Install(kScore, config);
  EXPECT_EQ(host::FX_LoadTGF(nullptr, 2, 3, 0, 1), nullptr);
  host::EntryFrame* failing = host::FX_LoadTGF(nullptr, 1, 3, 1, 1);
  // Only the save of this layer is set to fail, so its load must still work.
  ASSERT_NE(failing, nullptr);
  failing->Entry(0)->duration = 1;
  EXPECT_EQ(host::FX_SaveTGF(failing), 0);
  // Another measure of the same staff, which shows that a failing save is tied to its whole key.
  host::EntryFrame* other = host::FX_LoadTGF(nullptr, 1, 4, 1, 1);
  EXPECT_EQ(host::FX_SaveTGF(other), 1);

  // The configuration can be changed while the host is installed. The same frame was saved a
  // moment ago and now fails.
  host().config().failAllSaves = true;
  EXPECT_EQ(host::FX_SaveTGF(other), 0);
  host::FX_FreeTGF(other);
  host::FX_FreeTGF(failing);
  EXPECT_TRUE(DocumentIs(document(), kScore)) << "a failed save stores nothing";
}

TEST_F(SimulatedHostTest, ExportsOnlyTheFunctionsItHas) {
  for (int i = 0; i < host::kHostFunctionCount; ++i) {
    const auto missing = static_cast<HostFunctionId>(i);
    SCOPED_TRACE(host::kHostFunctionNames[i]);
    simhost::HostConfig config;
    // Takes away one function per round, so 25 functions would mean 25 installs with a full scan
    // of the exports in each.
    config.missingFunctions = FunctionBit(missing);
    Install(kScore, config);
    for (int j = 0; j < host::kHostFunctionCount; ++j) {
      const auto id = static_cast<HostFunctionId>(j);
      // Compares two truth values: the lookup must be null for the missing function and non-null
      // for the others.
      EXPECT_EQ(host::ResolveHostFunction(id) == nullptr, id == missing) << host::kHostFunctionNames[j];
    }
  }
  simhost::HostConfig none;
  none.missingFunctions = simhost::kAllHostFunctions;
  Install(kScore, none);
  // These answers come from the binding, not the host. The score also says 4 layers, so it is the
  // empty call log that proves the host was not reached.
  EXPECT_EQ(host::FX_GetMaxLayers(), 4);
  EXPECT_EQ(host::FX_LoadTGF(nullptr, 2, 3, 0, 1), nullptr);
  EXPECT_THAT(host().calls(), IsEmpty());
}

TEST_F(SimulatedHostTest, IsFoundUnderFindemoButNotUnderAnotherName) {
  simhost::HostConfig config;
  config.moduleName = "FINDEMO.EXE";
  Install(kScore, config);
  EXPECT_EQ(host::FX_GetCurrentEnigmaDocument(), 5);

  config.moduleName = "OTHERHOST.EXE";
  Install(kScore, config);
  // The score's document is 5, so 0 shows that the binding found no host and used its fallback.
  EXPECT_EQ(host::FX_GetCurrentEnigmaDocument(), 0);
  EXPECT_EQ(host::FX_GetMaxLayers(), 4);
  EXPECT_THAT(host().calls(), IsEmpty());
}

// One process meets several hosts; without the reset an earlier host's lookups stay, a missing function
// included.
TEST_F(SimulatedHostTest, OneProcessMeetsSeveralHosts) {
  simhost::HostConfig lacking;
  lacking.missingFunctions = FunctionBit(HostFunctionId::FX_GetShowLayer);
  Install(kScore, lacking);
  // The score shows layer 0, so a working export would answer 1. This call also makes the binding
  // remember the failed lookup, which the next step depends on.
  EXPECT_EQ(host::FX_GetShowLayer(0), 0);

  simhost::HostConfig kept;
  // Leaves the binding's remembered lookups in place, although the new host does export
  // FX_GetShowLayer.
  kept.resetBinding = false;
  Install("document 8\nshown 0\n", kept);
  EXPECT_EQ(host::FX_GetCurrentEnigmaDocument(), 8) << "the exports answer for the installed host";
  EXPECT_EQ(host::FX_GetShowLayer(0), 0) << "the lookup that found nothing is kept";

  // Installs with the default configuration, which resets the binding, so the function is looked
  // up again and found.
  Install("document 9\nshown 0\n");
  EXPECT_EQ(host::FX_GetCurrentEnigmaDocument(), 9);
  EXPECT_EQ(host::FX_GetShowLayer(0), 1);
}

TEST_F(SimulatedHostTest, TheCallLogGivesEachCallWithItsArgumentsAndResult) {
  Install(kScore);
  uint8_t scratch8[8], scratch24[24];
  host::RegionRecord region{};
  const int16_t slot = host::FX_InstToSlot(2, 0);
  host::EntryFrame* frame = host::FX_LoadTGF(nullptr, slot, 3, 1, 1);
  host::FX_DeleteEXENTRY(frame, 0, 1);
  host::FX_SaveTGF(frame);
  host::FX_FreeTGF(frame);
  host::FX_GetCurERegions(scratch8, scratch24, &region);
  host::FX_GetShowLayer(3);

  // Frames are logged by number and other addresses as "ptr" or "null", so the text is the same in
  // each run. FX_FreeTGF has no result to show.
  EXPECT_THAT(
      host().DescribeCalls(),
      ElementsAre("FX_InstToSlot(2, 0) = 1", "FX_LoadTGF(null, 1, 3, 1, 1) = frame#1",
                  "FX_DeleteEXENTRY(frame#1, 0, 1) = 1", "FX_SaveTGF(frame#1) = 1", "FX_FreeTGF(frame#1)",
                  "FX_GetCurERegions(ptr, ptr, ptr) = 1", "FX_GetShowLayer(3) = 0"));
  EXPECT_THAT(host().DescribeCalls(HostFunctionId::FX_SaveTGF), ElementsAre("FX_SaveTGF(frame#1) = 1"));
  EXPECT_EQ(host().CountCalls(HostFunctionId::FX_LoadTGF), 1);
  // Call 1 is the load and its args[1] the slot, the value that FX_InstToSlot returned just
  // before.
  EXPECT_EQ(host().calls()[1].args[1], 1u);
  EXPECT_EQ(host().calls()[1].version, host::kHostCallVersion);
}

// The benchmark's setting: nothing is logged or checked, and frames are reused.
TEST_F(SimulatedHostTest, WithRecordingAndCheckingOffServesFramesFromAPool) {
  simhost::HostConfig config;
  config.recordCalls = false;
  config.checkContract = false;
  Install(kScore, config);
  host::EntryFrame* first = host::FX_LoadTGF(nullptr, 2, 3, 0, 1);
  first->Entry(2)->duration = 128;
  host::FX_DeleteEXENTRY(first, 1, 1);
  host::FX_SaveTGF(first);
  host::FX_FreeTGF(first);
  // A second free of the same frame goes unreported with checking off, and the next load must
  // still work.
  host::FX_FreeTGF(first);
  host::EntryFrame* second = host::FX_LoadTGF(nullptr, 1, 3, 1, 1);

  // The same address shows the reuse. The count of 1 and the duration 1024 show that nothing of
  // the earlier contents is left over.
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->entryCount, 1);
  EXPECT_EQ(second->Entry(0)->duration, 1024);
  host::FX_FreeTGF(second);
  EXPECT_THAT(host().calls(), IsEmpty());
  EXPECT_THAT(host().Violations(), IsEmpty());
  // The edited record had index 2. Deleting index 1 moved it down, so the 128 is now found at
  // index 1 of two.
  const auto& entries = document().FindLayer({1, 3, 0})->entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].duration, 128);
}

#ifndef _WIN32
// The invocation of the linked plug-in returns 1 and leaves no frame behind.
TEST_F(SimulatedHostTest, InvokesTheLinkedPlugIn) {
  Install(kScore);
  EXPECT_EQ(host().Invoke(1), 1);
  EXPECT_EQ(host().Invoke(0, nullptr), 1);
  EXPECT_EQ(host().LoadedFrameCount(), 0);
}
#endif

// Over a base, the host answers and saves as over a copy of it, whether checking or not, and the base stays
// as it was: a layer loaded before and after a save, one saved twice, one only loaded, one the base lacks.
// A host reset over the base after other work does the same.
TEST(SimulatedHostOverABase, ActsAsOverACopyAndLeavesTheBaseAsItWas) {
  // Read by the hosts built over it and compared at the end with a newly parsed score, so nothing
  // here may write to it.
  const simhost::Document base = ParseOrFail(kScore);
  // One fixed script for each host. What it sees goes into a list of strings, so two hosts act
  // alike when their lists are equal.
  const auto edit = [](simhost::SimulatedHost& host, std::vector<std::string>& seen) {
    host.Install();
    // Notes down a load as text: count, noWriteBack, one byte from each of the three header gaps,
    // then the durations. The first load gives "3/3:", three bytes and "768 0 256".
    const auto load = [&seen](uint16_t slot, uint16_t measure, uint16_t layer) {
      host::EntryFrame* frame = host::FX_LoadTGF(nullptr, slot, measure, layer, 1);
      std::string text = std::to_string(frame->entryCount) + "/" + std::to_string(frame->noWriteBack) + ":";
      for (const uint8_t byte : {frame->hostBytes4[0], frame->hostBytes8[1], frame->hostBytes12[0]})
        text += " " + std::to_string(byte);
      for (int i = 0; i < frame->entryCount; ++i) text += " " + std::to_string(frame->Entry(i)->duration);
      seen.push_back(text);
      return frame;
    };
    host::EntryFrame* first = load(2, 3, 0);
    // This layer has noWriteBack 3, so with checking on its saves are violations. They go into the
    // list too and must be the same for a copy and a base.
    first->Entry(1)->duration = 5;
    EXPECT_EQ(host::FX_SaveTGF(first), 1);
    first->Entry(2)->duration = 6;
    EXPECT_EQ(host::FX_SaveTGF(first), 1);
    host::FX_FreeTGF(first);
    // Loads the saved layer again: the durations must now read 768 5 6, from the host's own
    // version and not from the base.
    host::FX_FreeTGF(load(2, 3, 0));
    host::FX_FreeTGF(load(1, 3, 1));
    // Neither the base nor the copy has this layer, so it loads empty and is saved empty.
    host::EntryFrame* absent = load(1, 4, 2);
    EXPECT_EQ(host::FX_SaveTGF(absent), 1);
    host::FX_FreeTGF(absent);
    host.EndInvocation();
    for (const std::string& violation : host.Violations()) seen.push_back(violation);  // the same ones
    // Each host gives up its place before the next one is installed.
    host.Uninstall();
  };
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "checking" : "not checking");
    simhost::HostConfig config;
    config.checkContract = check;
    std::vector<std::string> overCopy, overBase;
    simhost::SimulatedHost copied(base, config);
    edit(copied, overCopy);
    simhost::SimulatedHost based(simhost::BaseDocument{base}, config);
    edit(based, overBase);
    EXPECT_EQ(overBase, overCopy);
    // Reset after an invocation of its own (a frame left loaded, a violation, a log), a host acts as new.
    simhost::SimulatedHost reused(simhost::BaseDocument{base}, config);
    std::vector<std::string> overFirstUse, overReset;
    edit(reused, overFirstUse);
    // Makes the host dirty on purpose: a frame stays loaded, and a null free adds a call and, with
    // checking on, a violation. Reset has to clear all of it.
    reused.Install();
    host::FX_LoadTGF(nullptr, 2, 3, 0, 1);
    host::FX_FreeTGF(nullptr);
    reused.Reset(simhost::BaseDocument{base}, config);
    edit(reused, overReset);
    EXPECT_EQ(overReset, overBase);
    // Equal logs mean that the calls before Reset are gone and that frame numbers start again at
    // 1.
    EXPECT_EQ(reused.DescribeCalls(), based.DescribeCalls());
    // Until this call a host over a base holds only part of the layers, so a comparison with the
    // full copy has to come after it.
    reused.CompleteDocument();
    EXPECT_EQ(simhost::DiffDocuments(copied.document(), reused.document()), "");
    // Two different layers were saved: staff 1, measure 3, layer 0 and the empty staff 2, measure
    // 4, layer 2. Layer 1 of staff 2 in measure 3 was only loaded.
    EXPECT_EQ(based.document().layers.size(), 2u) << "only the saved layers, until completed";
    based.CompleteDocument();
    EXPECT_EQ(simhost::DiffDocuments(copied.document(), based.document()), "");
    EXPECT_EQ(simhost::DiffDocuments(ParseOrFail(kScore), base), "");
  }
}

}  // namespace
