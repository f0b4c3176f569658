// The bad-input table: records, layer counts, regions and indexes outside what a well-behaved host hands
// over, each with what must happen. The document rows are files in tests/reliability/bad_input/, run here
// natively and by tests/windows/ through FINALE.EXE under Wine against the same expected files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "fuzz/document_invariants.h"
#include "plugin/entry_points.h"
#include "score/frame_operations.h"
#include "score/note_entry_cell.h"
#include "simhost/document_text.h"
#include "simhost/simulated_host.h"
#include "tests/support/sim_host_fixture.h"
#include "tests/support/test_records.h"

namespace {

using host::HostFunctionId;
using test_records::ChangedOffsets;
using test_records::EntryOf;
using test_records::Filled;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kFolder = std::string(BRENVAR_SOURCE_DIR) + "/tests/reliability/bad_input/";

// The largest layer any FX_LoadTGF was asked for, or -1.
int HighestLoadedLayer(const simhost::SimulatedHost& host) {
  // Starting at -1 keeps "nothing loaded" apart from "layer 0 loaded". The layer is the fourth
  // argument in the call log, cast to int because std::max needs two values of one type.
  int highest = -1;
  for (const simhost::HostCall& call : host.calls()) {
    if (call.function == HostFunctionId::FX_LoadTGF)
      highest = std::max(highest, static_cast<int>(call.args[3]));
  }
  return highest;
}

// One run of a document file with one command index. Several rows may share a file: empty_frame
// runs with 0, -32768 and 32767 and must end in the same expected document each time, as those
// indexes all choose the 8th grid.
struct DocumentRow {
  const char* file;  // NAME: NAME.txt is run, NAME.expected.txt is the document after
  int16_t command;
  // Shown in the failure trace and not evaluated; what is enforced comes from the expected file,
  // the common checks and the row's own check.
  const char* mustHappen;
  std::function<void(const simhost::SimulatedHost&)> check;  // on the call log; may be empty
};

// The layer rows mark the limit of 20 layers: from counts of 21, 30 and 32767 the highest layer
// loaded is 19. The rows at the 16-bit limits make sure that a walk reaches the last value and
// stops instead of wrapping round.
const DocumentRow kDocumentRows[] = {
    {"note_counts", 0, "noteCount 13, -1, 32767: notes and count carried untouched, durations aligned", {}},
    {"empty_frame", 0, "entryCount 0: the empty frame is loaded, saved and freed beside the full one",
     [](const simhost::SimulatedHost& h) { EXPECT_EQ(h.CountCalls(HostFunctionId::FX_FreeTGF), 4); }},
    {"layers_0", 0, "layer count 0: nothing is loaded",
     [](const simhost::SimulatedHost& h) { EXPECT_EQ(h.CountCalls(HostFunctionId::FX_LoadTGF), 0); }},
    {"layers_-1", 0, "layer count -1: nothing is loaded",
     [](const simhost::SimulatedHost& h) { EXPECT_EQ(h.CountCalls(HostFunctionId::FX_LoadTGF), 0); }},
    {"layers_21", 0, "layer count 21: layers 0 to 19 loaded, layer 20 never",
     [](const simhost::SimulatedHost& h) { EXPECT_EQ(HighestLoadedLayer(h), 19); }},
    {"layers_30", 0, "layer count 30: layers 0 to 19 loaded, layer 20 never",
     [](const simhost::SimulatedHost& h) { EXPECT_EQ(HighestLoadedLayer(h), 19); }},
    {"layers_32767", 0, "layer count 32767: layers 0 to 19 loaded, layer 20 never",
     [](const simhost::SimulatedHost& h) { EXPECT_EQ(HighestLoadedLayer(h), 19); }},
    {"measures_backwards", 0, "first measure after the last: no host call after the region's document",
     [](const simhost::SimulatedHost& h) {
       // Compares the entire call log, so one further call of any host function fails the row.
       EXPECT_THAT(h.DescribeCalls(), ElementsAre("FX_GetCurrentEnigmaDocument() = 1"));
     }},
    {"slots_backwards", 0, "first slot after the last: no cell, nothing loaded",
     [](const simhost::SimulatedHost& h) {
       EXPECT_EQ(h.CountCalls(HostFunctionId::FX_SlotToInst), 0);
       EXPECT_EQ(h.CountCalls(HostFunctionId::FX_LoadTGF), 0);
     }},
    {"positions_backwards",
     0,
     "start position after the end: cell saved with ids repaired, no duration changed",
     {}},
    {"slot_limits", 0, "slots 32766-32767: the walk ends after slot 32767",
     [](const simhost::SimulatedHost& h) {
       // A 16-bit counter would wrap to slot -32768 (0x8000) and go on.
       for (const simhost::HostCall& call : h.calls()) {
         if (call.function == HostFunctionId::FX_SlotToInst) {
           EXPECT_NE(call.args[0], 0x8000u);
         }
       }
     }},
    {"slot_minimum", 0, "slot -32768: its staff is handled", {}},
    {"measure_limits", 0, "measures 32766-32767: the walk ends after measure 32767", {}},
    {"measure_minimum", 0, "measure -32768: passed as 32768 and handled", {}},
    {"position_limits", 0, "positions at the 32-bit limits: aligned below the limit, unchanged past it", {}},
    {"empty_frame", -32768, "command index -32768: the 8th grid", {}},
    {"empty_frame", 32767, "command index 32767: the 8th grid", {}},
};

// Each row gets a host of its own, so neither the document nor the call log carries over to the
// next. The common checks come first and the row's own check last.
TEST(BadInput, EveryDocumentRowGivesWhatItNames) {
  for (const DocumentRow& row : kDocumentRows) {
    SCOPED_TRACE(std::string(row.file) + ", command " + std::to_string(row.command) + ": " + row.mustHappen);
    const auto input = simhost::ReadDocumentFile(kFolder + row.file + ".txt");
    const auto expected = simhost::ReadDocumentFile(kFolder + row.file + ".expected.txt");
    // An unreadable file ends the whole test here, before the value is dereferenced.
    ASSERT_TRUE(input.ok()) << input.error;
    ASSERT_TRUE(expected.ok()) << expected.error;
    simhost::SimulatedHost host(*input.value);
    host.Install();
    // The result is 1 for every row, including those where there is nothing to load.
    EXPECT_EQ(host.Invoke(row.command), 1);
    EXPECT_THAT(host.Violations(), IsEmpty());
    // Takes the document as it was read along with the host after the run, so the state before and
    // after can be compared.
    EXPECT_THAT(fuzzing::CheckInvocation(*input.value, host, row.command), IsEmpty());
    // The expected file is parsed and formatted again instead of being compared as raw text, so
    // its spacing need not match the formatter's.
    EXPECT_TRUE(DocumentIs(host.document(), simhost::FormatDocument(*expected.value)));
    // Rows written with {} hold an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (row.check) row.check(host);
  }
}

// Cases that call the entry point or the score code directly with pointers, which the rows of
// document files do not cover.
class BadInputNative : public SimHostFixture {};

// The null region stands for slot 0 and measure 0. On the 8th grid the note's end moves from 256
// to 512, which is also where the rest ends; the rest shrinks to 0 and is removed, leaving one
// entry.
TEST_F(BadInputNative, NullRegionWalksMeasureZeroAtSlotZeroWithoutAskingForTheDocument) {
  Install(R"(
    staff 1 slot 0
    measure 0 staff 1 layer 0
      0 note 256 [1]
      256 rest 256
  )");
  EXPECT_EQ(FinaleExtensionInvoke(nullptr, 0, nullptr), 1);
  // The entry point was called directly and not through the host's Invoke, so the test marks the
  // end of the invocation itself.
  host().EndInvocation();
  EXPECT_EQ(host().CountCalls(HostFunctionId::FX_GetCurrentEnigmaDocument), 0);
  EXPECT_TRUE(DocumentIs(document(), R"(
    staff 1 slot 0
    measure 0 staff 1 layer 0
      0 note 512 [1]
  )"));
}

// A negative entryCount means no records: nothing is read, written or built.
TEST_F(BadInputNative, NegativeEntryCountsReadAndWriteNothing) {
  Install("staff 1 slot 1");
  for (const int16_t count : {int16_t{-1}, int16_t{-32768}}) {
    SCOPED_TRACE(count);
    // Both entries last 0, so the removal of empty entries would have something to take out if the
    // negative count were ignored or read as a large unsigned number: -1 in 16 bits would be
    // 65535.
    test_records::FrameInMemory frame({EntryOf("0 rest 0"), EntryOf("0 note 0 [0 0]")});
    frame.get()->entryCount = count;
    // Copies taken before the calls, against which both records are compared at the end.
    const host::EntryRecord first = frame[0];
    const host::EntryRecord second = frame[1];
    score::NormalizeFrame(frame.get());
    FCNoteEntryCell cell(1, 1);
    // Puts the test's frame where the cell keeps the frame of layer 0, so that BuildEntries meets
    // the negative count.
    cell.frames[0] = frame.get();
    cell.BuildEntries();
    EXPECT_EQ(cell.GetCount(), 0);
    // Having nothing to remove still counts as success.
    EXPECT_TRUE(cell.RemoveZeroDurationEntries());
    cell.frames[0] = nullptr;  // the test's frame, not the host's
    EXPECT_TRUE(ChangedOffsets(first, frame[0]).empty());
    EXPECT_TRUE(ChangedOffsets(second, frame[1]).empty());
  }
}

TEST(BadInputEnumeration, IndexMinus32768DescribesThe8thsCommandAnd32767NoneInBothForms) {
  for (const int16_t index : {int16_t{-32768}, int16_t{32767}}) {
    SCOPED_TRACE(index);
    // Enough for the two indexes used here: those below 1 describe the 8ths command, while 32767
    // names none.
    const bool described = index < 1;
    // Filled with 0xFF so that a single written byte shows when the index names no command, and so
    // that the zero ending a text must come from the call.
    ExtensionInfo info = Filled<ExtensionInfo>(0xFF);
    EXPECT_EQ(FinaleExtensionEnumerate(nullptr, index, &info), described ? 1 : 0);
    ExtensionInfoUtf16 wide = Filled<ExtensionInfoUtf16>(0xFF);
    EXPECT_EQ(FinaleExtensionEnumerate_UTF16(nullptr, index, &wide), described ? 1 : 0);
    if (described) {
      EXPECT_STREQ(info.menuText, "Brenvar/8ths");
      EXPECT_EQ(std::u16string(wide.menuText), u"Brenvar/8ths");
    } else {
      // Covers the whole record, the flags behind the three texts included.
      EXPECT_TRUE(ChangedOffsets(Filled<ExtensionInfo>(0xFF), info).empty());
      EXPECT_TRUE(ChangedOffsets(Filled<ExtensionInfoUtf16>(0xFF), wide).empty());
    }
  }
}

}  // namespace
