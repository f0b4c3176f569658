// Tests of the host-byte check: every change a correct plug-in makes passes, and each kind of damage to the
// host's bytes is named.
#include "simhost/carried_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/support/test_records.h"

namespace {

using test_records::EntryOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Staff 1, measure 3, layer 0, in that order.
const simhost::LayerKey kKey{1, 3, 0};

struct Row {
  const char* name;
  const char* handedOut;  // the record as a line of the text format
  std::function<void(host::EntryRecord&)> change;
};

// Starts at the current noteCount, so the count has to be set before the call and must not be
// negative. With a count of 1 it zeroes slots 1 to 11; with 0 it zeroes all twelve.
void ClearVacant(host::EntryRecord& r) {
  for (int s = r.noteCount; s < host::kNotesPerEntry; ++s) std::memset(&r.notes[s], 0, sizeof r.notes[s]);
}

// The order matters. For an entry whose count is 0, clearing first wipes slot 0 as well, so the
// placeholder starts without an old id or host word. With the count raised to 1 first, slot 0
// would be skipped and keep them.
void MakePlaceholder(host::EntryRecord& r) {
  ClearVacant(r);
  r.noteCount = 1;
  // A plain assignment, not an OR: the other bits of noteFlags, the host's among them, become zero
  // in a placeholder.
  r.notes[0].noteFlags = host::kPlaceholderNote;
  r.flags |= host::kNoNotesMark;
}

TEST(CarriedBytes, WhatACorrectPlugInChangesPasses) {
  // The last row carries a count of 13 through unchanged and passes. The same count fails in the
  // next test when the plug-in stores it over a good one, so what matters is the change and not
  // the value alone.
  const Row rows[] = {
      {"duration and position", "0 note 768 [1]",
       [](host::EntryRecord& r) {
         r.duration = 1024;
         r.position = -3;
       }},
      {"ids and their mirror bits", "0 note 768 [0 5 5]",
       [](host::EntryRecord& r) {
         r.notes[0].noteId = 6;
         // The old mirror is masked out before the new one is put in, since 5 OR 6 would give 7.
         // The other bits stay as handed out.
         r.notes[0].noteFlags = (r.notes[0].noteFlags & ~host::kNoteIdMirrorMask) | (6u << 16);
         // This id changes while its mirror still says 5, and the row passes: an id that disagrees
         // with its mirror is no damage to host bytes.
         r.notes[1].noteId = 7;
       }},
      {"first and third of three notes deleted", "0 note 768 [1 2 3]",
       [](host::EntryRecord& r) {
         // The whole note is copied, so its host word travels with it. Slots 1 and 2 become vacant
         // and still hold their old notes, which is allowed too.
         r.notes[0] = r.notes[1];
         r.noteCount = 1;
       }},
      {"the same, then vacant slots cleared", "0 note 768 [1 2 3]",
       [](host::EntryRecord& r) {
         r.notes[0] = r.notes[1];
         r.noteCount = 1;
         ClearVacant(r);
       }},
      {"all notes deleted", "0 note 768 [1 2 3]",
       [](host::EntryRecord& r) {
         r.flags &= ~host::kIsNote;
         r.noteCount = 0;
       }},
      {"all notes deleted, then saved", "0 note 768 [1 2 3]",
       [](host::EntryRecord& r) {
         r.flags &= ~host::kIsNote;
         r.noteCount = 0;
         MakePlaceholder(r);
       }},
      {"a rest given its placeholder", "0 rest 256", MakePlaceholder},
      {"a placeholder given id 1 at the next save", "0 rest 256 [0*] mark",
       [](host::EntryRecord& r) {
         r.notes[0].noteId = 1;
         // An OR is enough here because the mirror of a placeholder with id 0 is still zero.
         r.notes[0].noteFlags |= 1u << 16;
       }},
      {"twelve notes renumbered", "0 note 1 [0 0 0 0 0 0 0 0 0 0 0 0]",
       [](host::EntryRecord& r) {
         for (int s = 0; s < 12; ++s) r.notes[s].noteId = static_cast<int16_t>(s + 1);
       }},
      {"a noteCount outside 0..12 carried", "0 note 768 [1] count 13",
       [](host::EntryRecord& r) { r.duration = 1; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const host::EntryRecord before = EntryOf(row.handedOut, kKey);
    host::EntryRecord after = before;
    row.change(after);
    EXPECT_THAT(simhost::CheckCarriedEntry(before, after), IsEmpty());
  }
}

TEST(CarriedBytes, DamageToTheHostsBytesIsNamed) {
  struct Broken {
    Row row;
    // Only a part of the expected message, matched as a substring.
    const char* fault;
  };
  // The number in a message is the byte's offset in the record: the number in the field's name
  // plus the index, so hostBytes6[1] is byte 7 and hostBytes140[5] is byte 145. A row has to
  // change the byte for certain, either by flipping a bit or by storing a value that differs from
  // the one handed out.
  const Broken rows[] = {
      {{"host byte 0", "0 note 768 [1]", [](host::EntryRecord& r) { r.hostBytes0[0] = 0; }},
       "host byte 0 changed"},
      {{"host byte 7", "0 note 768 [1]", [](host::EntryRecord& r) { r.hostBytes6[1] ^= 1; }},
       "host byte 7 changed"},
      {{"host byte 13", "0 note 768 [1]", [](host::EntryRecord& r) { r.hostBytes12[1] = 0; }},
       "host byte 13 changed"},
      {{"host byte 145", "0 note 768 [1]", [](host::EntryRecord& r) { r.hostBytes140[5] = 0; }},
       "host byte 145 changed"},
      {{"a host bit of flags", "0 note 768 [1]", [](host::EntryRecord& r) { r.flags ^= 0x00000400; }},
       "host bits 0x00000400 of flags changed"},
      {{"a note's host word", "0 note 768 [1 2]", [](host::EntryRecord& r) { r.notes[1].hostWord += 1; }},
       "note slot 1: host word"},
      {{"a host bit of noteFlags", "0 note 768 [1 2]",
        [](host::EntryRecord& r) { r.notes[0].noteFlags ^= 0x8; }},
       "note slot 0: host word"},
      {{"a note copied over another", "0 note 768 [1 2]",
        [](host::EntryRecord& r) { r.notes[1] = r.notes[0]; }},
       "note slot 1: host word"},
      {{"a used note zeroed", "0 note 768 [1 2]",
        [](host::EntryRecord& r) { std::memset(&r.notes[1], 0, sizeof r.notes[1]); }},
       "zeroed in a used note that is not a placeholder"},
      {{"a vacant slot scribbled on", "0 note 768 [1 2]",
        [](host::EntryRecord& r) { r.notes[5].hostWord = 9; }},
       "vacant note slot 5 holds host word 0x00000009"},
      {{"noteCount 13 stored", "0 note 768 [1 2]", [](host::EntryRecord& r) { r.noteCount = 13; }},
       "noteCount 13 stored"},
      {{"a noteCount outside 0..12 repaired", "0 note 768 [1] count -1",
        [](host::EntryRecord& r) { r.noteCount = 0; }},
       "noteCount -1 is outside 0..12"},
  };
  for (const Broken& broken : rows) {
    SCOPED_TRACE(broken.row.name);
    const host::EntryRecord before = EntryOf(broken.row.handedOut, kKey);
    host::EntryRecord after = before;
    broken.row.change(after);
    // ElementsAre with a single matcher also demands that there is just one message. One damage
    // must not be reported a second time under another name.
    EXPECT_THAT(simhost::CheckCarriedEntry(before, after), ElementsAre(HasSubstr(broken.fault)));
  }
}

}  // namespace
