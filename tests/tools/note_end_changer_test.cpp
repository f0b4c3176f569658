// Tests of FCNoteEndChanger on pairs of linked note entries over records in memory.
#include "tools/note_end_changer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "score/note_entry.h"
#include "tests/support/records_builder.h"

namespace {

using host::EntryRecord;
using test_records::FrameInMemory;
using test_records::MakeNote;
using test_records::MakeRest;
using test_records::SameBytes;

constexpr int32_t kMaxPosition = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinPosition = std::numeric_limits<int32_t>::min();

// Two entries over the two records of one frame, linked as the cell links them.
struct Pair {
  Pair(const EntryRecord& first, const EntryRecord& second, uint16_t secondLayer = 0)
      : frame({first, second}),
        first(&frame[0], frame.get(), 0, 1, nullptr),
        second(&frame[1], frame.get(), secondLayer, 1, &this->first) {
    this->first.BuildNotes();
    this->second.BuildNotes();
    this->first.next = &this->second;
  }
  EntryRecord& firstRecord() { return frame[0]; }
  EntryRecord& secondRecord() { return frame[1]; }

  FrameInMemory frame;
  FCNoteEntry first;
  FCNoteEntry second;
};

struct Example {
  int32_t grid;
  int32_t notePosition;
  int16_t noteDuration;
  int32_t restPosition;
  int16_t restDuration;
  int16_t expectedNoteDuration;
  int32_t expectedRestPosition;
  int16_t expectedRestDuration;
};

void ExpectExample(const Example& row) {
  SCOPED_TRACE(testing::Message() << "grid " << row.grid << ", note " << row.notePosition << "+"
                                  << row.noteDuration << ", rest " << row.restPosition << "+"
                                  << row.restDuration);
  Pair pair(MakeNote(row.notePosition, row.noteDuration), MakeRest(row.restPosition, row.restDuration));
  EntryRecord expectedNote = pair.firstRecord();
  EntryRecord expectedRest = pair.secondRecord();
  expectedNote.duration = row.expectedNoteDuration;
  expectedRest.position = row.expectedRestPosition;
  expectedRest.duration = row.expectedRestDuration;

  FCNoteEndChanger changer(row.grid == 1024);
  EXPECT_TRUE(changer.Iterate(&pair.first));
  EXPECT_TRUE(SameBytes(expectedNote, pair.firstRecord()));
  EXPECT_TRUE(SameBytes(expectedRest, pair.secondRecord()));
}

// Each row: the pair before and the note duration, rest position and rest duration after.
TEST(FCNoteEndChanger, AlignsTheWorkedExamples) {
  const Example rows[] = {
      {512, 0, 256, 256, 256, 512, 512, 0},       {512, 0, 256, 256, 128, 256, 256, 128},
      {512, 0, 341, 341, 683, 512, 512, 512},     {512, 0, 512, 512, 512, 512, 512, 512},
      {512, 0, 640, 640, 1408, 1024, 1024, 1024}, {1024, 0, 512, 512, 512, 1024, 1024, 0},
      {1024, 0, 768, 768, 128, 768, 768, 128},    {1024, 0, 640, 640, 1408, 1024, 1024, 1024},
      {1024, 1536, 256, 1792, 256, 512, 2048, 0},
  };
  for (const Example& row : rows) ExpectExample(row);
}

TEST(FCNoteEndChanger, RestReachingExactlyTheGridLineIsEnoughAndOneUnitShortIsNot) {
  const Example rows[] = {
      {512, 100, 300, 400, 112, 412, 512, 0},     // ends on the boundary: shortened to 0
      {512, 100, 300, 400, 111, 300, 400, 111},   // one unit short: unchanged
      {1024, 100, 300, 400, 624, 924, 1024, 0},   // quarter grid, on the boundary
      {1024, 100, 300, 400, 623, 300, 400, 623},  // quarter grid, one unit short
      {512, 1, 1, 2, 5000, 511, 512, 4490},       // a long rest only gives up to the next line
  };
  for (const Example& row : rows) ExpectExample(row);
}

TEST(FCNoteEndChanger, EndsAlreadyOnTheGridStay) {
  const Example rows[] = {
      {512, 0, 1024, 1024, 512, 1024, 1024, 512},  // a quarter end is aligned on the 8th grid
      {512, 512, 1536, 2048, 256, 1536, 2048, 256},
      {1024, 1024, 1024, 2048, 1000, 1024, 2048, 1000},
      {512, 0, 0, 0, 512, 0, 0, 512},  // a note of no length at 0 ends on the grid
  };
  for (const Example& row : rows) ExpectExample(row);
}

// The rule moves the rest's front by delta from wherever it lies.
TEST(FCNoteEndChanger, RestThatBeginsLaterIsMovedByTheSameDelta) {
  ExpectExample({512, 0, 256, 300, 300, 512, 556, 44});
}

TEST(FCNoteEndChanger, PairsThatWouldLeaveTheirFieldsAreLeftUnchanged) {
  const Example rows[] = {
      // The rest begins after the note's end: its duration would fall below zero.
      {512, 0, 256, 400, 200, 256, 400, 200},
      // The note would reach 32768 units.
      {512, 0, 32767, 32767, 1, 32767, 32767, 1},
      {512, 100, 32700, 32800, 1000, 32700, 32800, 1000},
      // A note of negative duration would be brought to 0, and then deleted with the empty rests.
      {512, 512, -100, 412, 612, -100, 412, 612},
      // The end, the boundary or the rest's end lies beyond the 32-bit range of a position.
      {512, kMaxPosition, 100, kMinPosition, 100, 100, kMinPosition, 100},
      {512, kMaxPosition - 300, 200, kMaxPosition - 100, 100, 200, kMaxPosition - 100, 100},
      {512, kMaxPosition - 1000, 100, kMaxPosition - 900, 1000, 100, kMaxPosition - 900, 1000},
      {512, kMinPosition, -100, kMinPosition, 1024, -100, kMinPosition, 1024},
  };
  for (const Example& row : rows) ExpectExample(row);
}

TEST(FCNoteEndChanger, WorksNearTheLowestPosition) {
  // end -2147483548 divides by 512 toward zero: quotient -4194303, so the boundary is -4194302 * 512.
  ExpectExample({512, kMinPosition, 100, kMinPosition + 100, 1024, 1024, -2147482624, 100});
  ExpectExample({512, kMinPosition, 0, kMinPosition, 512, 0, kMinPosition, 512});  // on the grid
}

TEST(FCNoteEndChanger, LeavesPairsThatAreNotANoteFollowedByARestOfItsLayer) {
  FCNoteEndChanger changer;
  struct Case {
    const char* name;
    EntryRecord first;
    EntryRecord second;
    uint16_t secondLayer;
  };
  const Case cases[] = {
      {"a rest handed in", MakeRest(0, 256), MakeRest(256, 256), 0},
      {"a note followed by a note", MakeNote(0, 256), MakeNote(256, 256), 0},
      {"a rest of another layer", MakeNote(0, 256), MakeRest(256, 256), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair(c.first, c.second, c.secondLayer);
    EXPECT_TRUE(changer.Iterate(&pair.first));
    EXPECT_TRUE(SameBytes(c.first, pair.firstRecord()));
    EXPECT_TRUE(SameBytes(c.second, pair.secondRecord()));
  }
}

TEST(FCNoteEndChanger, LeavesTheLastEntryOfItsLayer) {
  Pair pair(MakeNote(0, 256), MakeRest(256, 256));
  pair.first.next = nullptr;
  const EntryRecord note = pair.firstRecord();
  FCNoteEndChanger changer(true);
  EXPECT_TRUE(changer.Iterate(&pair.first));
  EXPECT_TRUE(SameBytes(note, pair.firstRecord()));
  EXPECT_TRUE(changer.Iterate(&pair.second));  // the rest, with no successor
}

TEST(FCNoteEndChanger, LengthensAChordAsOneEntryAndLeavesItsNotes) {
  Pair pair(MakeNote(0, 341, 4), MakeRest(341, 683));
  std::vector<FCNote*> notes;
  for (int32_t i = 0; i < pair.first.GetCount(); ++i) notes.push_back(pair.first.GetNoteAt(i));
  EntryRecord expected = pair.firstRecord();
  expected.duration = 512;

  FCNoteEndChanger changer;
  EXPECT_TRUE(changer.Iterate(&pair.first));
  EXPECT_TRUE(SameBytes(expected, pair.firstRecord()));
  ASSERT_EQ(pair.first.GetCount(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pair.first.GetNoteAt(i), notes[i]);
    EXPECT_FALSE(notes[i]->markedForDeletion);
  }
}

TEST(FCNoteEndChanger, KeepsTheHandlerDefaultsApartFromIterate) {
  const FCNoteEndChanger eighths;
  const FCNoteEndChanger quarters(true);
  EXPECT_FALSE(eighths.useQuarterGrid);
  EXPECT_TRUE(quarters.useQuarterGrid);
  FCNoteEndChanger changer;
  Pair pair(MakeNote(0, 256), MakeRest(256, 256));
  EXPECT_STREQ(changer.ClassName(), "FCIteratorHandler");
  EXPECT_TRUE(changer.saveAfterCell);
  EXPECT_FALSE(changer.IterateSecondPass(&pair.first));
  EXPECT_TRUE(changer.IterateIndex(&pair.first, 0));
  EXPECT_FALSE(changer.IsMatch(&pair.first));
  EXPECT_TRUE(changer.PrepareCell(nullptr));
  EXPECT_TRUE(changer.PrepareCellEntries());
  EXPECT_EQ(pair.firstRecord().duration, 256);  // the defaults change nothing
}

}  // namespace
