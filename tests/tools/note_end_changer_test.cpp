// Tests of FCNoteEndChanger on pairs of linked note entries over records in memory.
#include "tools/note_end_changer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "score/note_entry.h"
#include "tests/support/test_records.h"

namespace {

using host::EntryRecord;
using test_records::FrameInMemory;
using test_records::MakeNote;
using test_records::MakeRest;
using test_records::SameBytes;

// The ends of the 32-bit position range, used to build pairs whose sums cannot be represented as a
// position and pairs that lie just inside the range.
constexpr int32_t kMaxPosition = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinPosition = std::numeric_limits<int32_t>::min();

// Two entries over the two records of one frame, linked as the cell links them.
struct Pair {
  // The layer of the second entry is given to the entry alone; the frame header keeps layer 0. The
  // second entry gets the first as its predecessor here, while the first entry's next can be set
  // only in the body, once both exist. The second entry's next is not set, which makes it the last
  // of the chain.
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

  // Declared before the entries because members are constructed in this order and both entries
  // take pointers into the frame. Those pointers also tie a Pair to its place in memory; it cannot
  // be copied, since FrameInMemory cannot.
  FrameInMemory frame;
  FCNoteEntry first;
  FCNoteEntry second;
};

// The note and the rest that follows it, as positions and durations in duration units.
struct NoteAndRest {
  // The field types are those of MakeNote and MakeRest, 32 bits for positions and 16 for
  // durations, so a row can hold limit values such as 32767 without conversion.
  int32_t notePosition;
  int16_t noteDuration;
  int32_t restPosition;
  int16_t restDuration;
};

// One row of a table: the grid step in duration units, the pair handed in and the pair expected
// back. Rows use 512 or 1024; a row that expects no change repeats its before values.
struct Example {
  int32_t grid;
  NoteAndRest before;
  NoteAndRest after;
};

// Runs one row through Iterate and compares both records whole. The expected records are copies of
// the patterned ones with only position and duration replaced, so a write to any other field fails
// the row as well.
void ExpectExample(const Example& row) {
  const NoteAndRest& before = row.before;
  // The rows of a table share the same assertion lines, so the trace is what tells which row
  // failed.
  SCOPED_TRACE(testing::Message() << "grid " << row.grid << ", note " << before.notePosition << "+"
                                  << before.noteDuration << ", rest " << before.restPosition << "+"
                                  << before.restDuration);
  Pair pair(MakeNote(before.notePosition, before.noteDuration),
            MakeRest(before.restPosition, before.restDuration));
  EntryRecord expectedNote = pair.firstRecord();
  EntryRecord expectedRest = pair.secondRecord();
  expectedNote.position = row.after.notePosition;
  expectedNote.duration = row.after.noteDuration;
  expectedRest.position = row.after.restPosition;
  expectedRest.duration = row.after.restDuration;

  // Only 1024 selects the quarter grid; any other value in a row would run on the 8th grid.
  FCNoteEndChanger changer(row.grid == 1024);
  // Iterate is expected to return true for each row, including those where nothing changes.
  EXPECT_TRUE(changer.Iterate(&pair.first));
  EXPECT_TRUE(SameBytes(expectedNote, pair.firstRecord()));
  EXPECT_TRUE(SameBytes(expectedRest, pair.secondRecord()));
}

// The expected values follow one calculation. With grid 512, a note 0+341 ends at 341 and the next
// line is 512, so delta is 171: the note becomes 341 + 171 = 512 long, the rest starts at 512 and
// shrinks from 683 to 512. In the second row the rest ends at 384, short of 512, so the pair
// stays. The last row shows that the grid counts from position 0, not from the note's start:
// 1536+256 ends at 1792 and moves to 2048.
TEST(FCNoteEndChanger, AlignsTheWorkedExamples) {
  const Example rows[] = {
      {.grid = 512,
       .before = {.notePosition = 0, .noteDuration = 256, .restPosition = 256, .restDuration = 256},
       .after = {.notePosition = 0, .noteDuration = 512, .restPosition = 512, .restDuration = 0}},
      {.grid = 512,
       .before = {.notePosition = 0, .noteDuration = 256, .restPosition = 256, .restDuration = 128},
       .after = {.notePosition = 0, .noteDuration = 256, .restPosition = 256, .restDuration = 128}},
      {.grid = 512,
       .before = {.notePosition = 0, .noteDuration = 341, .restPosition = 341, .restDuration = 683},
       .after = {.notePosition = 0, .noteDuration = 512, .restPosition = 512, .restDuration = 512}},
      {.grid = 512,
       .before = {.notePosition = 0, .noteDuration = 512, .restPosition = 512, .restDuration = 512},
       .after = {.notePosition = 0, .noteDuration = 512, .restPosition = 512, .restDuration = 512}},
      {.grid = 512,
       .before = {.notePosition = 0, .noteDuration = 640, .restPosition = 640, .restDuration = 1408},
       .after = {.notePosition = 0, .noteDuration = 1024, .restPosition = 1024, .restDuration = 1024}},
      {.grid = 1024,
       .before = {.notePosition = 0, .noteDuration = 512, .restPosition = 512, .restDuration = 512},
       .after = {.notePosition = 0, .noteDuration = 1024, .restPosition = 1024, .restDuration = 0}},
      {.grid = 1024,
       .before = {.notePosition = 0, .noteDuration = 768, .restPosition = 768, .restDuration = 128},
       .after = {.notePosition = 0, .noteDuration = 768, .restPosition = 768, .restDuration = 128}},
      {.grid = 1024,
       .before = {.notePosition = 0, .noteDuration = 640, .restPosition = 640, .restDuration = 1408},
       .after = {.notePosition = 0, .noteDuration = 1024, .restPosition = 1024, .restDuration = 1024}},
      {.grid = 1024,
       .before = {.notePosition = 1536, .noteDuration = 256, .restPosition = 1792, .restDuration = 256},
       .after = {.notePosition = 1536, .noteDuration = 512, .restPosition = 2048, .restDuration = 0}},
  };
  for (const Example& row : rows) ExpectExample(row);
}

// The deciding value is the rest's end, compared with the next grid line. A note 100+300 ends at
// 400, which is 112 short of 512: a rest of 112 is used up completely, while one of 111 ends at
// 511 and blocks the change. On the quarter grid the same limit is 624. In the last row delta is
// 510, so a rest of 5000 keeps 4490.
TEST(FCNoteEndChanger, RestReachingExactlyTheGridLineIsEnoughAndOneUnitShortIsNot) {
  const Example rows[] = {
      // Ends on the boundary: shortened to 0.
      {.grid = 512,
       .before = {.notePosition = 100, .noteDuration = 300, .restPosition = 400, .restDuration = 112},
       .after = {.notePosition = 100, .noteDuration = 412, .restPosition = 512, .restDuration = 0}},
      // One unit short: unchanged.
      {.grid = 512,
       .before = {.notePosition = 100, .noteDuration = 300, .restPosition = 400, .restDuration = 111},
       .after = {.notePosition = 100, .noteDuration = 300, .restPosition = 400, .restDuration = 111}},
      // Quarter grid, on the boundary.
      {.grid = 1024,
       .before = {.notePosition = 100, .noteDuration = 300, .restPosition = 400, .restDuration = 624},
       .after = {.notePosition = 100, .noteDuration = 924, .restPosition = 1024, .restDuration = 0}},
      // Quarter grid, one unit short.
      {.grid = 1024,
       .before = {.notePosition = 100, .noteDuration = 300, .restPosition = 400, .restDuration = 623},
       .after = {.notePosition = 100, .noteDuration = 300, .restPosition = 400, .restDuration = 623}},
      // A long rest only gives up to the next line.
      {.grid = 512,
       .before = {.notePosition = 1, .noteDuration = 1, .restPosition = 2, .restDuration = 5000},
       .after = {.notePosition = 1, .noteDuration = 511, .restPosition = 512, .restDuration = 4490}},
  };
  for (const Example& row : rows) ExpectExample(row);
}

// An end that is a multiple of the grid must not be pushed on to the following line, even though
// the rest would have room in some rows: 1024 on the 8th grid stays, although the rest reaches
// 1536, the line after it.
TEST(FCNoteEndChanger, EndsAlreadyOnTheGridStay) {
  const Example rows[] = {
      // A quarter end is aligned on the 8th grid.
      {.grid = 512,
       .before = {.notePosition = 0, .noteDuration = 1024, .restPosition = 1024, .restDuration = 512},
       .after = {.notePosition = 0, .noteDuration = 1024, .restPosition = 1024, .restDuration = 512}},
      {.grid = 512,
       .before = {.notePosition = 512, .noteDuration = 1536, .restPosition = 2048, .restDuration = 256},
       .after = {.notePosition = 512, .noteDuration = 1536, .restPosition = 2048, .restDuration = 256}},
      {.grid = 1024,
       .before = {.notePosition = 1024, .noteDuration = 1024, .restPosition = 2048, .restDuration = 1000},
       .after = {.notePosition = 1024, .noteDuration = 1024, .restPosition = 2048, .restDuration = 1000}},
      // A note of no length at 0 ends on the grid.
      {.grid = 512,
       .before = {.notePosition = 0, .noteDuration = 0, .restPosition = 0, .restDuration = 512},
       .after = {.notePosition = 0, .noteDuration = 0, .restPosition = 0, .restDuration = 512}},
  };
  for (const Example& row : rows) ExpectExample(row);
}

// The rule moves the rest's front by delta from wherever it lies.
TEST(FCNoteEndChanger, RestThatBeginsLaterIsMovedByTheSameDelta) {
  // The note ends at 256, so delta is 256, measured from the note and not from the rest. The rest
  // goes from 300 to 556 and from 300 to 44 units; its end stays at 600, and the gap of 44 between
  // note and rest is kept.
  ExpectExample({.grid = 512,
                 .before = {.notePosition = 0, .noteDuration = 256, .restPosition = 300, .restDuration = 300},
                 .after = {.notePosition = 0, .noteDuration = 512, .restPosition = 556, .restDuration = 44}});
}

// Each pair breaks a limit of a field or a position, and neither record may then be written, not
// even in part. In the first, delta is 256 but the rest has only 200 units. In the third, the end
// 32800 would move to 33280, making the note 33180 long, above the 16-bit maximum of 32767.
TEST(FCNoteEndChanger, PairsThatWouldLeaveTheirFieldsAreLeftUnchanged) {
  const NoteAndRest pairs[] = {
      // The rest begins after the note's end: its duration would fall below zero.
      {.notePosition = 0, .noteDuration = 256, .restPosition = 400, .restDuration = 200},
      // The note would reach 32768 units.
      {.notePosition = 0, .noteDuration = 32767, .restPosition = 32767, .restDuration = 1},
      {.notePosition = 100, .noteDuration = 32700, .restPosition = 32800, .restDuration = 1000},
      // A note of negative duration would be brought to 0, and then deleted with the empty rests.
      {.notePosition = 512, .noteDuration = -100, .restPosition = 412, .restDuration = 612},
      // The end, the boundary or the rest's end lies beyond the 32-bit range of a position.
      {.notePosition = kMaxPosition, .noteDuration = 100, .restPosition = kMinPosition, .restDuration = 100},
      {.notePosition = kMaxPosition - 300,
       .noteDuration = 200,
       .restPosition = kMaxPosition - 100,
       .restDuration = 100},
      {.notePosition = kMaxPosition - 1000,
       .noteDuration = 100,
       .restPosition = kMaxPosition - 900,
       .restDuration = 1000},
      {.notePosition = kMinPosition,
       .noteDuration = -100,
       .restPosition = kMinPosition,
       .restDuration = 1024},
  };
  // The same pair serves as before and after, which states that nothing may change.
  for (const NoteAndRest& pair : pairs) ExpectExample({.grid = 512, .before = pair, .after = pair});
}

// In the first example delta is 924, from -2147483548 to -2147482624: the note grows from 100 to
// 1024 and the rest shrinks from 1024 to 100. In the second, the lowest position is itself a
// multiple of 512, so a note of no length there already ends on the grid.
TEST(FCNoteEndChanger, WorksNearTheLowestPosition) {
  // end -2147483548 divides by 512 toward zero: quotient -4194303, so the boundary is -4194302 * 512.
  ExpectExample({.grid = 512,
                 .before = {.notePosition = kMinPosition,
                            .noteDuration = 100,
                            .restPosition = kMinPosition + 100,
                            .restDuration = 1024},
                 .after = {.notePosition = kMinPosition,
                           .noteDuration = 1024,
                           .restPosition = -2147482624,
                           .restDuration = 100}});
  // On the grid.
  ExpectExample({.grid = 512,
                 .before = {.notePosition = kMinPosition,
                            .noteDuration = 0,
                            .restPosition = kMinPosition,
                            .restDuration = 512},
                 .after = {.notePosition = kMinPosition,
                           .noteDuration = 0,
                           .restPosition = kMinPosition,
                           .restDuration = 512}});
}

// The numbers in each case would allow a change: the first entry ends at 256 and the second
// reaches 512, the next line of the default 8th grid. So only the kind of the entries or the layer
// can be what keeps them as they are.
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
  // One changer serves all cases, so a skipped pair must not affect how the next one is handled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair(c.first, c.second, c.secondLayer);
    EXPECT_TRUE(changer.Iterate(&pair.first));
    EXPECT_TRUE(SameBytes(c.first, pair.firstRecord()));
    EXPECT_TRUE(SameBytes(c.second, pair.secondRecord()));
  }
}

// Cutting the link makes the note the last entry, although the rest's record still follows it in
// the frame. The successor has to be taken from next, and a null next must be accepted for a note
// as well as for a rest.
TEST(FCNoteEndChanger, LeavesTheLastEntryOfItsLayer) {
  Pair pair(MakeNote(0, 256), MakeRest(256, 256));
  pair.first.next = nullptr;
  const EntryRecord note = pair.firstRecord();
  FCNoteEndChanger changer(true);
  EXPECT_TRUE(changer.Iterate(&pair.first));
  EXPECT_TRUE(SameBytes(note, pair.firstRecord()));
  EXPECT_TRUE(changer.Iterate(&pair.second));  // the rest, with no successor
}

// The duration belongs to the entry, so a chord of four notes is lengthened once, from 341 to 512
// as in the single-note example. The byte comparison covers the note data in the record.
TEST(FCNoteEndChanger, LengthensAChordAsOneEntryAndLeavesItsNotes) {
  Pair pair(MakeNote(0, 341, 4), MakeRest(341, 683));
  // The note pointers are kept from before the call, to show afterwards that Iterate neither
  // rebuilds nor replaces the note objects.
  std::vector<FCNote*> notes;
  for (int32_t i = 0; i < pair.first.GetCount(); ++i) notes.push_back(pair.first.GetNoteAt(i));
  EntryRecord expected = pair.firstRecord();
  expected.duration = 512;

  FCNoteEndChanger changer;
  EXPECT_TRUE(changer.Iterate(&pair.first));
  EXPECT_TRUE(SameBytes(expected, pair.firstRecord()));
  // An assertion that stops the test, because the loop below reads exactly four notes by index.
  ASSERT_EQ(pair.first.GetCount(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pair.first.GetNoteAt(i), notes[i]);
    EXPECT_FALSE(notes[i]->markedForDeletion);
  }
}

// Checks the grid chosen by each constructor and then the handler calls other than Iterate, whose
// results this class is expected to leave at the defaults.
TEST(FCNoteEndChanger, KeepsTheHandlerDefaultsApartFromIterate) {
  const FCNoteEndChanger eighths;
  const FCNoteEndChanger quarters(true);
  EXPECT_FALSE(eighths.useQuarterGrid);
  EXPECT_TRUE(quarters.useQuarterGrid);
  FCNoteEndChanger changer;
  // This is the first worked example, which Iterate would lengthen to 512. A duration still at 256
  // at the end therefore shows that none of the calls below does the alignment.
  Pair pair(MakeNote(0, 256), MakeRest(256, 256));
  // The name expected is that of the handler base, not one of the changer's own.
  EXPECT_STREQ(changer.ClassName(), "FCIteratorHandler");
  EXPECT_TRUE(changer.saveAfterCell);
  EXPECT_FALSE(changer.IterateSecondPass(&pair.first));
  EXPECT_TRUE(changer.IterateIndex(&pair.first, 0));
  EXPECT_FALSE(changer.IsMatch(&pair.first));
  // A null cell must be accepted here.
  EXPECT_TRUE(changer.PrepareCell(nullptr));
  EXPECT_TRUE(changer.PrepareCellEntries());
  EXPECT_EQ(pair.firstRecord().duration, 256);  // the defaults change nothing
}

}  // namespace
