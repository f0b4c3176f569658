// Tests of FCBrowserNoteEntries against the simulated host, with a handler that logs every call it gets:
// the cells visited and their order, the entries handed over, the handler calls of each cell among the
// host calls, the handler's refusals, and the save step.
#include "browse/browser_note_entries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "browse/cell.h"
#include "browse/music_region.h"
#include "score/note_entry.h"
#include "tests/support/call_log.h"
#include "tests/support/sim_host_fixture.h"
#include "tools/note_end_changer.h"

namespace {

using host::HostFunctionId;
using host::RegionRecord;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

enum class Pass { First, Second };

// Logs every handler call, stamped with the length of the host's call log at that moment, so that the two
// logs can be merged into one timeline. Answers true to everything unless told otherwise.
class RecordingHandler : public FCIteratorHandler {
 public:
  struct Event {
    size_t hostCalls;
    std::string text;
  };

  // The answer of Iterate and IterateSecondPass; may also change the entry.
  std::function<bool(Pass, FCNoteEntry*)> answer = [](Pass, FCNoteEntry*) { return true; };
  int refusePrepareCell = 0;         // the cell (counted from 1) whose PrepareCell answers false; 0: none
  int refusePrepareCellEntries = 0;  // the cell whose PrepareCellEntries answers false; 0: none
  // PrepareCell refuses every cell after this many, so that a walk that would not end stops and shows in
  // the count.
  int maxCells = 100;

  int cells = 0;  // PrepareCell calls so far
  std::vector<Event> events;

  std::vector<std::string> Calls() const {
    std::vector<std::string> texts;
    for (const Event& event : events) texts.push_back(event.text);
    return texts;
  }

  bool Iterate(__FCBase* object) override { return Entry(Pass::First, object); }
  bool IterateSecondPass(__FCBase* object) override { return Entry(Pass::Second, object); }
  bool PrepareCell(__FCBase* object) override {
    ++cells;
    const auto* cell = dynamic_cast<const FCCell*>(object);
    Log(cell == nullptr
            ? std::string("PrepareCell(not an FCCell)")
            : "PrepareCell(" + std::to_string(cell->measure) + ", " + std::to_string(cell->staff) + ")");
    return cells != refusePrepareCell && cells <= maxCells;
  }
  bool PrepareCellEntries() override {
    Log("PrepareCellEntries");
    return cells != refusePrepareCellEntries;
  }
  void EndCellEntries() override { Log("EndCellEntries"); }
  void EndCell() override { Log("EndCell"); }

 private:
  bool Entry(Pass pass, __FCBase* object) {
    auto* entry = dynamic_cast<FCNoteEntry*>(object);
    Log((pass == Pass::First ? "Iterate(" : "IterateSecondPass(") +
        (entry == nullptr ? std::string("not an FCNoteEntry")
                          : std::to_string(entry->layer) + ":" + std::to_string(entry->record->position)) +
        ")");
    return entry != nullptr && answer(pass, entry);
  }
  void Log(std::string text) {
    const simhost::SimulatedHost* host = simhost::SimulatedHost::Current();
    events.push_back({host == nullptr ? 0 : host->calls().size(), std::move(text)});
  }
};

// The handler's calls with the host's calls of these functions between them, in the order made.
std::vector<std::string> Timeline(const simhost::SimulatedHost& host, const RecordingHandler& handler,
                                  std::initializer_list<HostFunctionId> functions) {
  std::vector<std::string> lines;
  size_t next = 0;
  const auto hostCallsUpTo = [&](size_t end) {
    for (; next < end; ++next) {
      for (HostFunctionId function : functions) {
        if (host.calls()[next].function == function) lines.push_back(simhost::Describe(host.calls()[next]));
      }
    }
  };
  for (const RecordingHandler::Event& event : handler.events) {
    hostCallsUpTo(event.hostCalls);
    lines.push_back(event.text);
  }
  hostCallsUpTo(host.calls().size());
  return lines;
}

const std::initializer_list<HostFunctionId> kFrameCalls = {
    HostFunctionId::FX_LoadTGF, HostFunctionId::FX_DeleteEXENTRY, HostFunctionId::FX_SaveTGF,
    HostFunctionId::FX_FreeTGF};

// The calls whose text begins with prefix.
std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& prefix) {
  std::vector<std::string> kept;
  for (const std::string& call : calls) {
    if (call.rfind(prefix, 0) == 0) kept.push_back(call);
  }
  return kept;
}

FCMusicRegion RegionOf(uint16_t startListId, int16_t startSlot, int16_t startMeasure, int32_t startPosition,
                       uint16_t endListId, int16_t endSlot, int16_t endMeasure, int32_t endPosition) {
  FCMusicRegion region;
  region.record = {startListId, startSlot, startMeasure, startPosition,
                   endListId,   endSlot,   endMeasure,   endPosition};
  return region;
}

// Measures start..end over slots first..last, every position inside.
FCMusicRegion Cells(int16_t startMeasure, int16_t endMeasure, int16_t firstSlot, int16_t lastSlot) {
  return RegionOf(0, firstSlot, startMeasure, 0, 0, lastSlot, endMeasure, 0x7FFFFFFF);
}

// Staff 7 at slot 1 and staff 4 at slot 2: a slot is not a staff. One layer, so one frame per cell.
constexpr char kFourCells[] = R"(
  layers 1
  staff 7 slot 1
  staff 4 slot 2
  measure 3 staff 7 layer 0
    0 note 512 [1]
    512 rest 512
  measure 3 staff 4 layer 0
    0 note 1024 [1]
  measure 4 staff 7 layer 0
    0 rest 1024
    1024 note 1024 [1]
  measure 4 staff 4 layer 0
    0 note 2048 [1]
)";

class FCBrowserNoteEntriesTest : public SimHostFixture {
 protected:
  FCBrowserNoteEntries browser;
  RecordingHandler handler;
};

TEST_F(FCBrowserNoteEntriesTest, VisitsEverySlotOfAMeasureBeforeTheNextMeasure) {
  Install(R"(
    layers 1
    staff 7 slot 1
    staff 4 slot 2
  )");
  // The end list id is never used for the slots: every lookup takes the start list id.
  const FCMusicRegion region = RegionOf(0, 1, 3, 0, 9, 2, 4, 0);
  EXPECT_EQ(browser.ForEachCell(&handler, &region), 4);
  EXPECT_THAT(Only(handler.Calls(), "PrepareCell("), ElementsAre("PrepareCell(3, 7)", "PrepareCell(3, 4)",
                                                                 "PrepareCell(4, 7)", "PrepareCell(4, 4)"));
  EXPECT_THAT(host().DescribeCalls(HostFunctionId::FX_SlotToInst),
              ElementsAre("FX_SlotToInst(1, 0) = 7", "FX_SlotToInst(2, 0) = 4", "FX_SlotToInst(1, 0) = 7",
                          "FX_SlotToInst(2, 0) = 4"));
  EXPECT_THAT(
      host().DescribeCalls(HostFunctionId::FX_LoadTGF),
      ElementsAre("FX_LoadTGF(null, 1, 3, 0, 1) = frame#1", "FX_LoadTGF(null, 2, 3, 0, 1) = frame#2",
                  "FX_LoadTGF(null, 1, 4, 0, 1) = frame#3", "FX_LoadTGF(null, 2, 4, 0, 1) = frame#4"));
}

TEST_F(FCBrowserNoteEntriesTest, AnEmptyRangeVisitsNoCell) {
  const struct {
    const char* name;
    FCMusicRegion region;
    bool noHostCall;
  } cases[] = {
      {"first measure after the last", Cells(5, 4, 1, 2), true},
      {"start slot after the end slot", Cells(3, 4, 3, 2), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Install(kFourCells);
    RecordingHandler fresh;
    EXPECT_EQ(browser.ForEachCell(&fresh, &row.region), 0);
    EXPECT_THAT(fresh.Calls(), IsEmpty());
    if (row.noHostCall) {
      EXPECT_THAT(host().DescribeCalls(), IsEmpty());
    }
    EXPECT_EQ(host().CountCalls(HostFunctionId::FX_LoadTGF), 0);
    EXPECT_TRUE(ContractKept(host()));
  }
}

// An empty region is walked as measure 0 over slot 0 to 0, at positions 0 to 0.
TEST_F(FCBrowserNoteEntriesTest, TheAllZeroRegionVisitsMeasureZeroAtSlotZero) {
  constexpr char kSlotZero[] = R"(
    layers 1
    staff 3 slot 0
    measure 0 staff 3 layer 0
      0 note 256 [1]
      256 rest 768
  )";
  Install(kSlotZero);
  const FCMusicRegion empty;
  EXPECT_EQ(browser.ForEachCell(&handler, &empty), 1);
  EXPECT_THAT(handler.Calls(), ElementsAre("PrepareCell(0, 3)", "PrepareCellEntries", "Iterate(0:0)",
                                           "IterateSecondPass(0:0)", "EndCellEntries", "EndCell"));
  EXPECT_EQ(host().DescribeCalls(HostFunctionId::FX_SlotToInst).front(), "FX_SlotToInst(0, 0) = 3");
  EXPECT_TRUE(ContractKept(host()));

  Install(kSlotZero);
  FCNoteEndChanger changer;
  EXPECT_EQ(browser.ForEachCell(&changer, &empty), 1);
  EXPECT_TRUE(MusicIs(document(), R"(
    layers 1
    staff 3 slot 0
    measure 0 staff 3 layer 0
      0 note 512 [1]
      512 rest 512 [0*] mark
  )"));
}

TEST_F(FCBrowserNoteEntriesTest, HandsOverTheEntriesThatBeginInsideTheRegion) {
  Install(R"(
    layers 1
    staff 7 slot 1
    measure 3 staff 7 layer 0
      1023 rest 1
      1024 rest 1024
      2048 rest 1024
      2049 rest 1
    measure 4 staff 7 layer 0
      -5 rest 1
      1023 rest 1
      99999 rest 1
    measure 5 staff 7 layer 0
      1023 rest 1
      2048 rest 1
      2049 rest 1
  )");
  const struct {
    const char* name;
    FCMusicRegion region;
    std::vector<std::string> handedOver;
  } cases[] = {
      {"one measure: both bounds apply",
       RegionOf(0, 1, 3, 1024, 0, 1, 3, 2048),
       {"Iterate(0:1024)", "Iterate(0:2048)"}},
      {"three measures: the inner one whole",
       RegionOf(0, 1, 3, 1024, 0, 1, 5, 2048),
       {"Iterate(0:1024)", "Iterate(0:2048)", "Iterate(0:2049)", "Iterate(0:-5)", "Iterate(0:1023)",
        "Iterate(0:99999)", "Iterate(0:1023)", "Iterate(0:2048)"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    RecordingHandler fresh;
    browser.ForEachCell(&fresh, &row.region);
    EXPECT_EQ(Only(fresh.Calls(), "Iterate("), row.handedOver);
    std::vector<std::string> secondPass;
    for (const std::string& call : row.handedOver)
      secondPass.push_back("IterateSecondPass(" + call.substr(8));
    EXPECT_EQ(Only(fresh.Calls(), "IterateSecondPass("), secondPass);
  }
}

// Both passes follow the layers in order; the save step deletes the zero rest and saves before the
// handler's end calls, and the frames go back last.
TEST_F(FCBrowserNoteEntriesTest, CallsTheHandlerInItsOrderAroundTheHostCallsOfACell) {
  Install(R"(
    layers 2
    staff 7 slot 1
    measure 3 staff 7 layer 0
      0 note 512 [1]
      512 rest 512
      1024 rest 0
    measure 3 staff 7 layer 1
      0 rest 1024
  )");
  browser.removeZeroDurationEntries = true;
  browser.layerMode = -1;
  const FCMusicRegion region = Cells(3, 3, 1, 1);
  EXPECT_EQ(browser.ForEachCell(&handler, &region), 1);
  EXPECT_THAT(Timeline(host(), handler, kFrameCalls),
              ElementsAre("PrepareCell(3, 7)", "FX_LoadTGF(null, 1, 3, 0, 1) = frame#1",
                          "FX_LoadTGF(null, 1, 3, 1, 1) = frame#2", "PrepareCellEntries", "Iterate(0:0)",
                          "Iterate(0:512)", "Iterate(0:1024)", "Iterate(1:0)", "IterateSecondPass(0:0)",
                          "IterateSecondPass(0:512)", "IterateSecondPass(0:1024)", "IterateSecondPass(1:0)",
                          "FX_DeleteEXENTRY(frame#1, 2, 1) = 1", "FX_SaveTGF(frame#1) = 1",
                          "FX_SaveTGF(frame#1) = 1", "FX_SaveTGF(frame#2) = 1", "EndCellEntries", "EndCell",
                          "FX_FreeTGF(frame#1)", "FX_FreeTGF(frame#2)"));
}

// The handler removes one note of a chord in each pass, and once while answering false; the next call sees
// the first removals made, and the saved measure holds none of the three notes.
TEST_F(FCBrowserNoteEntriesTest, NoteDeletionsAreCommittedAfterEveryHandlerCall) {
  Install(R"(
    layers 1
    staff 7 slot 1
    measure 3 staff 7 layer 0
      0 note 512 [1 2]
      512 note 512 [3 4]
      1024 note 1024 [5 6]
  )");
  FCNoteEntry* marked = nullptr;
  std::vector<std::string> seen;
  handler.answer = [&](Pass pass, FCNoteEntry* entry) {
    if (marked != nullptr) {
      seen.push_back(std::to_string(marked->GetCount()) + " note(s) left, noteCount " +
                     std::to_string(marked->record->noteCount));
      marked = nullptr;
    }
    const int32_t position = entry->record->position;
    const bool markHere =
        (pass == Pass::First && position != 512) || (pass == Pass::Second && position == 512);
    if (!markHere) return true;
    entry->GetNoteAt(pass == Pass::First ? 0 : 1)->markedForDeletion = true;
    marked = entry;
    return !(pass == Pass::First && position == 1024);
  };
  const FCMusicRegion region = Cells(3, 3, 1, 1);
  EXPECT_EQ(browser.ForEachCell(&handler, &region), 0);
  EXPECT_THAT(seen, ElementsAre("1 note(s) left, noteCount 1",    // pass 1, seen at 512
                                "1 note(s) left, noteCount 1",    // pass 1 at 1024, seen at pass 2's 0
                                "1 note(s) left, noteCount 1"));  // pass 2 at 512, seen at 1024
  EXPECT_TRUE(MusicIs(document(), R"(
    layers 1
    staff 7 slot 1
    measure 3 staff 7 layer 0
      0 note 512 [2]
      512 note 512 [3]
      1024 note 1024 [6]
  )"));
}

TEST_F(FCBrowserNoteEntriesTest, ARefusedCellIsNotLoadedAndEndsTheWalk) {
  Install(kFourCells);
  handler.refusePrepareCell = 2;
  const FCMusicRegion region = Cells(3, 4, 1, 2);
  EXPECT_EQ(browser.ForEachCell(&handler, &region), 1);
  EXPECT_THAT(Timeline(host(), handler, kFrameCalls),
              ElementsAre("PrepareCell(3, 7)", "FX_LoadTGF(null, 1, 3, 0, 1) = frame#1", "PrepareCellEntries",
                          "Iterate(0:0)", "Iterate(0:512)", "IterateSecondPass(0:0)",
                          "IterateSecondPass(0:512)", "FX_SaveTGF(frame#1) = 1", "EndCellEntries", "EndCell",
                          "FX_FreeTGF(frame#1)", "PrepareCell(3, 4)"));
}

TEST_F(FCBrowserNoteEntriesTest, RefusedEntriesAreFreedUnsavedAndEndTheWalk) {
  Install(kFourCells);
  const simhost::Document before = document();
  handler.refusePrepareCellEntries = 1;
  browser.removeZeroDurationEntries = true;
  const FCMusicRegion region = Cells(3, 4, 1, 2);
  EXPECT_EQ(browser.ForEachCell(&handler, &region), 0);
  EXPECT_THAT(Timeline(host(), handler, kFrameCalls),
              ElementsAre("PrepareCell(3, 7)", "FX_LoadTGF(null, 1, 3, 0, 1) = frame#1", "PrepareCellEntries",
                          "FX_FreeTGF(frame#1)"));
  EXPECT_TRUE(document() == before);
}

// Iterate answers false at the first entry of the third cell: the rest of pass 1 is skipped, but pass 2,
// the save and the end calls still run, and no fourth cell follows.
TEST_F(FCBrowserNoteEntriesTest, AFalseIterateFinishesItsCellAndEndsTheWalk) {
  Install(kFourCells);
  handler.answer = [&](Pass pass, FCNoteEntry*) { return !(pass == Pass::First && handler.cells == 3); };
  const FCMusicRegion region = Cells(3, 4, 1, 2);
  EXPECT_EQ(browser.ForEachCell(&handler, &region), 2);
  const std::vector<std::string> timeline = Timeline(host(), handler, kFrameCalls);
  const auto third = std::find(timeline.begin(), timeline.end(), "PrepareCell(4, 7)");
  ASSERT_NE(third, timeline.end());
  EXPECT_THAT(std::vector<std::string>(third, timeline.end()),
              ElementsAre("PrepareCell(4, 7)", "FX_LoadTGF(null, 1, 4, 0, 1) = frame#3", "PrepareCellEntries",
                          "Iterate(0:0)", "IterateSecondPass(0:0)", "IterateSecondPass(0:1024)",
                          "FX_SaveTGF(frame#3) = 1", "EndCellEntries", "EndCell", "FX_FreeTGF(frame#3)"));
}

// The note end changer keeps the default IterateSecondPass, which answers false: pass 2 sees only the first
// entry of each cell that lies inside the region.
TEST_F(FCBrowserNoteEntriesTest, TheNoteEndChangersSecondPassSeesOnlyTheFirstEntryInside) {
  class LoggingChanger : public FCNoteEndChanger {
   public:
    bool IterateSecondPass(__FCBase* object) override {
      const auto* entry = static_cast<const FCNoteEntry*>(object);
      seen.push_back(std::to_string(entry->staff) + ":" + std::to_string(entry->record->position));
      return FCNoteEndChanger::IterateSecondPass(object);
    }
    std::vector<std::string> seen;
  } changer;
  Install(kFourCells);
  const FCMusicRegion region = RegionOf(0, 1, 3, 512, 0, 2, 4, 0x7FFFFFFF);
  EXPECT_EQ(browser.ForEachCell(&changer, &region), 4);
  EXPECT_THAT(changer.seen, ElementsAre("7:512", "7:0", "4:0"));
}

// Slot 1: entries that are all removed; slot 2: a load that fails; slot 3: no entries; slot 4: one entry
// removed, one kept. Every cell counts as done.
TEST_F(FCBrowserNoteEntriesTest, OnlyACellStillHoldingEntriesGetsEndCellEntries) {
  simhost::HostConfig config;
  config.failingLoads = {{4, 3, 0}};
  Install(R"(
    layers 1
    staff 7 slot 1
    staff 4 slot 2
    staff 9 slot 3
    staff 6 slot 4
    measure 3 staff 7 layer 0
      0 rest 0
      0 note 0 [1]
    measure 3 staff 4 layer 0
      0 note 1024 [1]
    measure 3 staff 6 layer 0
      0 rest 0
      0 note 1024 [1]
  )",
          config);
  browser.removeZeroDurationEntries = true;
  const FCMusicRegion region = Cells(3, 3, 1, 4);
  EXPECT_EQ(browser.ForEachCell(&handler, &region), 4);
  EXPECT_THAT(handler.Calls(),
              ElementsAre("PrepareCell(3, 7)", "PrepareCellEntries", "Iterate(0:0)", "Iterate(0:0)",
                          "IterateSecondPass(0:0)", "IterateSecondPass(0:0)", "EndCell",  //
                          "PrepareCell(3, 4)", "EndCell",                                 //
                          "PrepareCell(3, 9)", "EndCell",                                 //
                          "PrepareCell(3, 6)", "PrepareCellEntries", "Iterate(0:0)", "Iterate(0:0)",
                          "IterateSecondPass(0:0)", "IterateSecondPass(0:0)", "EndCellEntries", "EndCell"));
}

TEST_F(FCBrowserNoteEntriesTest, WithoutSaveAfterCellNothingIsRemovedOrSaved) {
  constexpr char kUnsaved[] = R"(
    layers 1
    staff 7 slot 1
    measure 3 staff 7 layer 0
      0 note 512 [0]
      512 rest 0
  )";
  Install(kUnsaved);
  handler.saveAfterCell = false;
  browser.removeZeroDurationEntries = true;
  const FCMusicRegion region = Cells(3, 3, 1, 1);
  EXPECT_EQ(browser.ForEachCell(&handler, &region), 1);
  EXPECT_EQ(host().CountCalls(HostFunctionId::FX_DeleteEXENTRY), 0);
  EXPECT_EQ(host().CountCalls(HostFunctionId::FX_SaveTGF), 0);
  EXPECT_EQ(host().CountCalls(HostFunctionId::FX_FreeTGF), 1);
  EXPECT_THAT(Only(handler.Calls(), "End"), ElementsAre("EndCellEntries", "EndCell"));
  EXPECT_TRUE(DocumentIs(document(), kUnsaved));
}

TEST_F(FCBrowserNoteEntriesTest, HandsItsLayerModeToEveryCell) {
  const struct {
    int32_t layerMode;
    std::vector<int> layers;
  } cases[] = {{.layerMode = 0, .layers = {1, 1}}, {.layerMode = 0x500, .layers = {0, 2, 0, 2}}};
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << "layerMode " << row.layerMode);
    Install(R"(
      layers 3
      shown 1
      staff 7 slot 1
      staff 4 slot 2
    )");
    browser.layerMode = row.layerMode;
    const FCMusicRegion region = Cells(3, 3, 1, 2);
    RecordingHandler fresh;
    EXPECT_EQ(browser.ForEachCell(&fresh, &region), 2);
    EXPECT_EQ(LoadedLayers(host()), row.layers);
    EXPECT_TRUE(ContractKept(host()));
  }
}

TEST_F(FCBrowserNoteEntriesTest, ForEachWalksTheHostsCurrentSelection) {
  Install(std::string(kFourCells) + "selection slots 1-2 measures 4\n");
  EXPECT_EQ(browser.ForEach(&handler), 2);
  EXPECT_EQ(host().DescribeCalls().front(), "FX_GetCurERegions(ptr, ptr, ptr) = 1");
  EXPECT_THAT(Only(handler.Calls(), "PrepareCell("), ElementsAre("PrepareCell(4, 7)", "PrepareCell(4, 4)"));
}

TEST_F(FCBrowserNoteEntriesTest, ReportsTheBrowserBaseNameNeverSearchesAndCallsProcessCellVirtually) {
  EXPECT_STREQ(browser.ClassName(), "__FCBrowserBase");
  EXPECT_EQ(browser.FindFirst(&handler), nullptr);
  EXPECT_FALSE(browser.removeZeroDurationEntries);
  EXPECT_EQ(browser.layerMode, 0);

  class CountingBrowser : public FCBrowserNoteEntries {
   public:
    bool ProcessCell(FCCell*, FCIteratorHandler*, const FCMusicRegion*) override { return ++calls < 3; }
    int calls = 0;
  } counting;
  Install(kFourCells);
  const FCMusicRegion region = Cells(3, 4, 1, 2);
  EXPECT_EQ(counting.ForEachCell(&handler, &region), 2);
  EXPECT_EQ(counting.calls, 3);
  EXPECT_THAT(handler.Calls(), IsEmpty());
}

// Slots and measures up to 32767 and slots below 0: the loops count in a type wide enough to end, compare
// as signed, and pass each slot on as its 16 bits. No staff sits at these slots, so every cell is empty.
TEST_F(FCBrowserNoteEntriesTest, SlotAndMeasureLoopsEndAtTheTopOfTheirRange) {
  const struct {
    const char* name;
    FCMusicRegion region;
    int cells;
    std::vector<std::string> slots;
  } cases[] = {
      {"slots up to 32767",
       Cells(1, 1, 32765, 32767),
       3,
       {"FX_SlotToInst(32765, 0) = 0", "FX_SlotToInst(32766, 0) = 0", "FX_SlotToInst(32767, 0) = 0"}},
      {"slots from -2",
       Cells(1, 1, -2, 1),
       4,
       {"FX_SlotToInst(65534, 0) = 0", "FX_SlotToInst(65535, 0) = 0", "FX_SlotToInst(0, 0) = 0",
        "FX_SlotToInst(1, 0) = 0"}},
      {"measures up to 32767",
       Cells(32766, 32767, 1, 1),
       2,
       {"FX_SlotToInst(1, 0) = 0", "FX_SlotToInst(1, 0) = 0"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Install("layers 1");
    RecordingHandler guarded;
    guarded.maxCells = 8;
    EXPECT_EQ(browser.ForEachCell(&guarded, &row.region), row.cells);
    EXPECT_EQ(host().DescribeCalls(HostFunctionId::FX_SlotToInst), row.slots);
    EXPECT_TRUE(ContractKept(host()));
  }
}

}  // namespace
