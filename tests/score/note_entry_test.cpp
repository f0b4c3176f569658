// Tests of FCNoteEntry and FCNote over entry records in memory: making the notes and committing deletions.
#include "score/note_entry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "score/note.h"
#include "tests/support/test_records.h"

namespace {

using host::EntryRecord;
using test_records::FrameInMemory;
using test_records::MakeNote;
using test_records::MakeRest;
using test_records::PatternedRecord;
using test_records::SameBytes;

// One entry over record 0 of a frame in memory, with its notes made as the cell makes them.
class FCNoteEntryTest : public testing::Test {
 protected:
  // The record is copied into a new frame, so a test reads and changes it through record() and not
  // through the argument. Tests that call this in a loop get a new frame and a new entry each
  // time.
  void Build(const EntryRecord& record) {
    frame_ = std::make_unique<FrameInMemory>(std::vector<EntryRecord>{record}, 2);
    entry_ = std::make_unique<FCNoteEntry>(&(*frame_)[0], frame_->get(), 2, 5, nullptr);
    entry_->BuildNotes();
  }
  EntryRecord& record() { return (*frame_)[0]; }
  FCNoteEntry& entry() { return *entry_; }
  // The entry keeps ownership of these pointers. Two such lists, taken before and after a commit,
  // are equal only if the same addresses stand in the same order.
  std::vector<FCNote*> Notes() const {
    std::vector<FCNote*> notes;
    for (int32_t i = 0; i < entry_->GetCount(); ++i) notes.push_back(entry_->GetNoteAt(i));
    return notes;
  }
  // Sets only the flags, by position in the entry. The record stays as it is until
  // CommitNoteDeletions runs.
  void Mark(std::initializer_list<int> positions) {
    for (int i : positions) entry_->GetNoteAt(i)->markedForDeletion = true;
  }

  // Declared before entry_ so that it is destroyed after it: the entry and its notes point into
  // the records of this frame.
  std::unique_ptr<FrameInMemory> frame_;
  std::unique_ptr<FCNoteEntry> entry_;
};

TEST_F(FCNoteEntryTest, BuildNotesMakesOneNotePerUsedSlotPointingIntoTheRecord) {
  Build(MakeNote(0, 1024, 3));
  ASSERT_EQ(entry().GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const FCNote* note = entry().GetNoteAt(i);
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note->ClassName(), "FCNote");
    EXPECT_EQ(note->noteIndex, i);
    // The address is compared, not the content: a note refers to its slot in the frame, so a write
    // through the note lands in the record.
    EXPECT_EQ(note->record, &record().notes[i]);
    EXPECT_EQ(note->entry, &entry());
    EXPECT_FALSE(note->markedForDeletion);
  }
  EXPECT_STREQ(entry().ClassName(), "FCNoteEntry");
  EXPECT_EQ(entry().record, &record());
  EXPECT_EQ(entry().frame, frame_->get());
  EXPECT_EQ(entry().layer, 2);
  EXPECT_EQ(entry().staff, 5);
  EXPECT_EQ(entry().previous, nullptr);
  EXPECT_EQ(entry().next, nullptr);
}

TEST_F(FCNoteEntryTest, BuildNotesReplacesTheNotesItMadeBefore) {
  Build(MakeNote(0, 1024, 12));
  // The count is lowered in the record alone. The second BuildNotes has to read it again and leave
  // two notes of the twelve.
  record().noteCount = 2;
  entry().BuildNotes();
  ASSERT_EQ(entry().GetCount(), 2);
  EXPECT_EQ(entry().GetNoteAt(1)->record, &record().notes[1]);
}

namespace {

// Counts its deletions, standing where a note should be.
class Stranger : public __FCBase {
 public:
  explicit Stranger(int* deletions) : deletions_(deletions) {}
  // The counter belongs to the test, so the object has to be destroyed while that variable is
  // still in scope.
  ~Stranger() override { ++*deletions_; }

 private:
  int* deletions_;
};

}  // namespace

TEST_F(FCNoteEntryTest, BuildNotesDeletesWhateverItHeldAndMakesEveryNoteAnew) {
  Build(MakeNote(0, 1024, 2));
  int deletions = 0;
  entry().Add(new Stranger(&deletions));  // position 2: not a note
  entry().GetNoteAt(0)->markedForDeletion = true;
  // With the stranger the entry already holds three objects, as many as the new count asks for.
  // The count alone would not show whether anything was rebuilt; the class names, the cleared mark
  // and the deletion counter do.
  record().noteCount = 3;
  entry().BuildNotes();

  ASSERT_EQ(entry().GetCount(), 3);
  EXPECT_EQ(deletions, 1);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const FCNote* note = entry().GetNoteAt(i);
    EXPECT_STREQ(note->ClassName(), "FCNote");
    EXPECT_EQ(note->noteIndex, i);
    EXPECT_EQ(note->record, &record().notes[i]);
    EXPECT_EQ(note->entry, &entry());
    EXPECT_FALSE(note->markedForDeletion);
  }
}

TEST_F(FCNoteEntryTest, BuildNotesMakesNoNoteWithoutAUsableNoteCount) {
  // A usable count is 1 to 12. 0 and 13 are the nearest values outside it, and the last two are
  // the ends of int16_t.
  for (int16_t noteCount : {0, 13, -1, 32767, -32768}) {
    SCOPED_TRACE(noteCount);
    // The record starts as a note entry with one note, so only the count stands in the way of
    // making it.
    EntryRecord input = MakeNote(0, 512, 1);
    input.noteCount = noteCount;
    Build(input);
    EXPECT_EQ(entry().GetCount(), 0);
  }
}

TEST_F(FCNoteEntryTest, FirstAndThirdOfThreeMarkedLeavesTheSecondInSlotZero) {
  Build(MakeNote(0, 1024, 3));
  const EntryRecord before = record();
  Mark({0, 2});
  entry().CommitNoteDeletions();

  EntryRecord expected = before;
  expected.noteCount = 1;
  // Slot 1 is the sole survivor and moves down to slot 0. The rest of expected is still the copy
  // taken before, so the comparison also covers the slots past the new count.
  expected.notes[0] = before.notes[1];
  EXPECT_TRUE(SameBytes(expected, record()));  // slots 1 and 2 keep their bytes, isNote stays
  ASSERT_EQ(entry().GetCount(), 1);
  // This note was number 1 before the commit. Its index and its pointer must match the new place,
  // or a later edit would reach a vacant slot.
  EXPECT_EQ(entry().GetNoteAt(0)->noteIndex, 0);
  EXPECT_EQ(entry().GetNoteAt(0)->record, &record().notes[0]);
  EXPECT_FALSE(entry().GetNoteAt(0)->markedForDeletion);
}

TEST_F(FCNoteEntryTest, AllMarkedMakesTheEntryARestAndKeepsTheSlots) {
  Build(MakeNote(0, 1024, 4));
  const EntryRecord before = record();
  Mark({0, 1, 2, 3});
  entry().CommitNoteDeletions();

  EntryRecord expected = before;
  expected.noteCount = 0;
  // The commit removed the last note, so the bit goes together with the count.
  expected.flags &= ~host::kIsNote;
  EXPECT_TRUE(SameBytes(expected, record()));
  EXPECT_EQ(entry().GetCount(), 0);
}

TEST_F(FCNoteEntryTest, NothingMarkedKeepsTheRecordAndTheVeryNoteObjects) {
  Build(MakeNote(0, 1024, 5));
  const EntryRecord before = record();
  const std::vector<FCNote*> notes = Notes();
  entry().CommitNoteDeletions();
  EXPECT_TRUE(SameBytes(before, record()));
  EXPECT_EQ(Notes(), notes);
}

TEST_F(FCNoteEntryTest, ARestWithoutNotesCommitsNothing) {
  Build(MakeRest(512, 512));
  const EntryRecord before = record();
  entry().CommitNoteDeletions();
  EXPECT_TRUE(SameBytes(before, record()));
  EXPECT_EQ(entry().GetCount(), 0);

  // isNote set with no notes: still nothing to commit, the bit stays.
  EntryRecord noteWithoutNotes = MakeNote(0, 256, 0);
  Build(noteWithoutNotes);
  entry().CommitNoteDeletions();
  EXPECT_TRUE(SameBytes(noteWithoutNotes, record()));
}

TEST_F(FCNoteEntryTest, LastOfTwelveMarkedLeavesElevenAndSlotElevenAsItWas) {
  Build(MakeNote(0, 1024, 12));
  const EntryRecord before = record();
  Mark({11});
  entry().CommitNoteDeletions();

  EntryRecord expected = before;
  // No kept note stands behind the deleted one, so nothing moves and the count is the only field
  // that differs.
  expected.noteCount = 11;
  EXPECT_TRUE(SameBytes(expected, record()));
  ASSERT_EQ(entry().GetCount(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(entry().GetNoteAt(i)->noteIndex, i);
}

TEST_F(FCNoteEntryTest, KeptNotesMoveDownInOrderWithAllTheirBytes) {
  Build(MakeNote(0, 1024, 6));
  const EntryRecord before = record();
  // Notes 1, 4 and 5 are kept and go to slots 0, 1 and 2. Slots 3 to 5 keep their old bytes,
  // because expected starts as a copy of before.
  Mark({0, 2, 3});
  entry().CommitNoteDeletions();

  EntryRecord expected = before;
  expected.noteCount = 3;
  expected.notes[0] = before.notes[1];
  expected.notes[1] = before.notes[4];
  expected.notes[2] = before.notes[5];
  EXPECT_TRUE(SameBytes(expected, record()));
  EXPECT_EQ(entry().GetCount(), 3);
}

TEST_F(FCNoteEntryTest, ARecordWhoseNoteCountWentOutOfRangeIsLeftAlone) {
  for (int16_t noteCount : {13, -1, 32767}) {
    SCOPED_TRACE(noteCount);
    Build(MakeNote(0, 1024, 3));
    Mark({0});
    // The count is spoiled only after the notes were made and one was marked. The entry therefore
    // has a deletion to commit, and just the record's count can hold it back.
    record().noteCount = noteCount;
    const EntryRecord before = record();
    const std::vector<FCNote*> notes = Notes();
    entry().CommitNoteDeletions();
    EXPECT_TRUE(SameBytes(before, record()));
    EXPECT_EQ(Notes(), notes);
  }
}

}  // namespace
