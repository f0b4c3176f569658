// Tests of the contract checker: a caller that keeps the contract passes untouched, and each deliberately
// broken caller is reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "host/host_binding.h"
#include "simhost/document_text.h"
#include "simhost/host_bytes.h"
#include "simhost/simulated_host.h"
#include "tests/support/sim_host_fixture.h"

namespace {

using host::HostFunctionId;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Plays short callers against the simulated host and compares its list of violations with the text
// expected for each breach. A test installs a score, loads frames through the host functions,
// edits or misuses them, and then reads the list. Messages count frames from the last Install and
// name staff, measure, layer and record index, so the order of loads and the shape of this score
// are part of what is expected. Staff numbers and slot numbers are crossed here, so a slot
// reported as a staff would show.
constexpr const char* kScore = R"(
  staff 1 slot 2
  staff 2 slot 1
  measure 3 staff 1 layer 0
    0 note 768 [1 2 3]
    768 rest 0
    768 rest 256 [4]
  measure 3 staff 2 layer 0 nowriteback
    0 rest 1024
)";

class SimulatedHostChecker : public SimHostFixture {
 protected:
  // Loads staff 1, measure 3, layer 0 (at slot 2), the frame#1 of the messages.
  host::EntryFrame* LoadStaffOne() {
    // The second argument is a slot, not a staff. Passing 1 would load staff 2, whose layer is
    // marked nowriteback, and the messages would name another staff.
    host::EntryFrame* frame = host::FX_LoadTGF(nullptr, 2, 3, 0, 1);
    EXPECT_NE(frame, nullptr);
    return frame;
  }
};

// Everything the plug-in may do to a frame: edit durations, positions, ids and mirror bits, move notes down
// over deleted ones, clear vacant slots, make a placeholder, delete records, save as often as it likes.
TEST_F(SimulatedHostChecker, ACallerThatKeepsTheContractPasses) {
  Install(kScore);
  host::EntryFrame* frame = LoadStaffOne();
  host::EntryRecord* chord = frame->Entry(0);
  chord->duration = 1024;
  // The whole NoteRecord is copied, so hostWord moves down together with the note it belongs to.
  chord->notes[0] = chord->notes[2];  // notes 0 and 1 deleted
  chord->noteCount = 1;
  chord->notes[0].noteId = 9;
  // The id is held twice, in noteId and shifted up 16 bits in noteFlags. Clearing the mask first
  // drops the old mirror, then 9 goes in as 0x00090000 and the other flag bits stay.
  chord->notes[0].noteFlags = (chord->notes[0].noteFlags & ~host::kNoteIdMirrorMask) | (9u << 16);
  // This save happens while vacated slots 1 and 2 still hold their old notes, so leftovers above
  // noteCount are accepted as well as the cleared slots of the later saves.
  EXPECT_EQ(host::FX_SaveTGF(frame), 1);
  // Zeroes slots 1 to 11 with their host words. noteCount is already 1, so they are vacant;
  // zeroing the host word of a note still counted is a violation, as CatchesAChangedHostByte
  // shows.
  std::memset(&chord->notes[1], 0, 11 * sizeof(host::NoteRecord));
  host::EntryRecord* rest = frame->Entry(2);
  // Turns the rest into a placeholder: its one note is given up and cleared, then the slot is
  // counted again with only the placeholder flag set. No host call comes between these writes, so
  // the checker sees just their end state.
  rest->noteCount = 0;
  rest->flags &= ~host::kIsNote;
  std::memset(&rest->notes[0], 0, sizeof rest->notes[0]);
  rest->noteCount = 1;
  rest->notes[0].noteFlags = host::kPlaceholderNote;
  rest->flags |= host::kNoNotesMark;
  rest->position = 1024;
  rest->duration = 0;
  // Deleting index 2 before index 1 keeps the second index right, since a deletion moves the later
  // records down. The addresses in chord and rest must not be used from here on.
  host::FX_DeleteEXENTRY(frame, 2, 1);
  host::FX_DeleteEXENTRY(frame, 1, 1);
  EXPECT_EQ(host::FX_SaveTGF(frame), 1);
  EXPECT_EQ(host::FX_SaveTGF(frame), 1);
  host::FX_FreeTGF(frame);
  host::EntryFrame* other = host::FX_LoadTGF(nullptr, 1, 3, 0, 1);
  other->Entry(0)->duration = 4;  // edited in place, never saved: noWriteBack
  host::FX_FreeTGF(other);

  EXPECT_THAT(host().Violations(), IsEmpty());
  // Staff 1 keeps only the chord, now 1024 long with the single id 9. Staff 2 still reads 1024
  // although its frame was set to 4, because an edit reaches the document only through a save.
  EXPECT_TRUE(MusicIs(document(), R"(
    staff 1 slot 2
    staff 2 slot 1
    measure 3 staff 1 layer 0
      0 note 1024 [9]
    measure 3 staff 2 layer 0 nowriteback
      0 rest 1024
  )"));
}

TEST_F(SimulatedHostChecker, CatchesAWrongVersionWord) {
  Install(kScore);
  using MaxLayers = host::HostEntryPointOf<HostFunctionId::FX_GetMaxLayers>;
  // host::FX_GetMaxLayers takes no argument and passes the version word itself, so the raw entry
  // point is fetched to send a wrong one.
  const auto entry = reinterpret_cast<MaxLayers>(host::ResolveHostFunction(HostFunctionId::FX_GetMaxLayers));
  ASSERT_NE(entry, nullptr);
  entry(0);
  // The expected word with its four bytes in reverse order, as a byte-order mistake would give it.
  entry(0x00000019);

  EXPECT_THAT(TakeViolations(),
              ElementsAre("FX_GetMaxLayers called with version word 0x00000000, not 0x19000000",
                          "FX_GetMaxLayers called with version word 0x00000019, not 0x19000000"));
  // A wrong version word is reported but the call is still answered with 4, and the log shows the
  // word only as an addition to the normal line.
  EXPECT_THAT(host().DescribeCalls(), ElementsAre("FX_GetMaxLayers() = 4 version=0x00000000",
                                                  "FX_GetMaxLayers() = 4 version=0x00000019"));
}

TEST_F(SimulatedHostChecker, CatchesADoubleFreeAndUseAfterFree) {
  Install(kScore);
  host::EntryFrame* frame = LoadStaffOne();
  host::FX_FreeTGF(frame);
  // The host must still know the address after the free to name the frame here. An address it does
  // not know gets a different message, tested in CatchesArgumentsOutsideTheContract.
  host::FX_FreeTGF(frame);
  // Calls on a freed frame return 0 and do nothing, which the document comparison at the end
  // confirms.
  EXPECT_EQ(host::FX_SaveTGF(frame), 0);
  EXPECT_EQ(host::FX_DeleteEXENTRY(frame, 0, 1), 0);

  EXPECT_THAT(
      TakeViolations(),
      ElementsAre(
          "FX_FreeTGF: frame#1 (staff 1, measure 3, layer 0) freed twice",
          "FX_SaveTGF: frame#1 (staff 1, measure 3, layer 0) saved after its FX_FreeTGF",
          "FX_DeleteEXENTRY: frame#1 (staff 1, measure 3, layer 0) deleted from after its FX_FreeTGF"));
  EXPECT_TRUE(DocumentIs(document(), kScore));
}

TEST_F(SimulatedHostChecker, CatchesAWriteAfterFree) {
  Install(kScore);
  host::EntryFrame* frame = LoadStaffOne();
  // The record address is taken while the frame is live, so the later write through it is the only
  // misuse of the record.
  host::EntryRecord* record = frame->Entry(1);
  host::FX_FreeTGF(frame);
  record->duration = 0;
  frame->entryCount = 0;

  // These messages carry no function name, since no host call receives the damaged frame. The
  // header comes first in the report although the record was written first.
  EXPECT_THAT(
      TakeViolations(),
      ElementsAre("frame#1 (staff 1, measure 3, layer 0): header entryCount written after its FX_FreeTGF",
                  "frame#1 (staff 1, measure 3, layer 0): record 1 written after its FX_FreeTGF"));
}

// A record address taken before a deletion points into storage the host has released.
TEST_F(SimulatedHostChecker, CatchesAWriteThroughARecordAddressFromBeforeADeletion) {
  Install(kScore);
  host::EntryFrame* frame = LoadStaffOne();
  host::EntryRecord* stale = frame->Entry(2);
  host::FX_DeleteEXENTRY(frame, 1, 1);
  // The 5 lands in the storage from before the deletion. The same music is now record 1 of the
  // frame at a new address, so the save after this does not see the edit.
  stale->duration = 5;
  host::FX_SaveTGF(frame);
  host::FX_FreeTGF(frame);

  EXPECT_THAT(TakeViolations(), ElementsAre("frame#1 (staff 1, measure 3, layer 0): written through a record "
                                            "address from before an FX_DeleteEXENTRY"));
}

// Released storage stays poisoned while the host holds it and gets a last check when the host gives it back,
// so a touch through a stale address is reported however many releases follow it.
TEST_F(SimulatedHostChecker, CatchesATouchOfReleasedStorageAfterManyReleases) {
  struct Row {
    const char* name;
    std::function<void(host::EntryFrame*)> touch;  // given frame#1, loaded; frees it
    const char* violation;
  };
  const Row rows[] = {
      {"a record address from before a deletion",
       [](host::EntryFrame* f) {
         host::EntryRecord* stale = f->Entry(2);
         host::FX_DeleteEXENTRY(f, 1, 1);
         stale->duration = 5;
         host::FX_FreeTGF(f);
       },
       "frame#1 (staff 1, measure 3, layer 0): written through a record address from before an "
       "FX_DeleteEXENTRY"},
      {"a record of a freed frame",
       [](host::EntryFrame* f) {
         // The address has to be read before the free, and the write made after it.
         host::EntryRecord* record = f->Entry(1);
         host::FX_FreeTGF(f);
         record->position = 7;
       },
       "frame#1 (staff 1, measure 3, layer 0): record 1 written after its FX_FreeTGF"},
      {"the header of a freed frame",
       [](host::EntryFrame* f) {
         host::FX_FreeTGF(f);
         f->layer = 2;
       },
       "frame#1 (staff 1, measure 3, layer 0): header layer written after its FX_FreeTGF"},
  };
  // A layer of 1000 records, loaded and freed again and again: a few times, and past the quarantine.
  simhost::Document document = ParseOrFail(kScore);
  // The key is staff 2, measure 4, layer 0, which the loop below loads through slot 1.
  document.Layer({2, 4, 0}).entries.resize(1000);
  // The number of such frames whose records fill the quarantine, rounded down, plus ten. That
  // pushes the storage of frame#1 out, so its last check has to find the touch, while three
  // releases may leave it held.
  const size_t pastTheQuarantine =
      simhost::SimulatedHost::kQuarantineBytes / (1000 * sizeof(host::EntryRecord)) + 10;
  for (const Row& row : rows) {
    for (const size_t releases : {size_t{3}, pastTheQuarantine}) {
      SCOPED_TRACE(std::string(row.name) + ", then " + std::to_string(releases) + " frames freed");
      // A new Install restarts the frame numbers, so the touched frame is frame#1 in each round.
      Install(document);
      row.touch(LoadStaffOne());
      for (size_t i = 0; i < releases; ++i) host::FX_FreeTGF(host::FX_LoadTGF(nullptr, 1, 4, 0, 1));
      // One message in either case: the touch is neither lost when the storage is given back nor
      // reported a second time.
      EXPECT_THAT(TakeViolations(), ElementsAre(row.violation));
    }
  }
}

// A record is checked again only when it changed since its last check, however often the frame is saved and
// entries deleted: damage after a clean save is found at the next save, damage in the record a deletion
// takes is found at the deletion, and damage in a record that a deletion moves is reported once.
TEST_F(SimulatedHostChecker, FindsEachChangeAcrossSavesAndDeletionsOnce) {
  Install(kScore);
  host::EntryFrame* frame = LoadStaffOne();
  EXPECT_EQ(host::FX_SaveTGF(frame), 1);
  // Flipping a bit changes the byte whatever it held. The three flips hit a record that stays, the
  // one to be deleted and one that the deletion moves.
  frame->Entry(0)->hostBytes0[1] ^= 1;
  frame->Entry(1)->hostBytes6[0] ^= 1;
  frame->Entry(2)->hostBytes140[0] ^= 1;
  // Takes record 1, so its damage must be reported now, before it is gone. The old record 2
  // becomes record 1, and the next save reports its damage under that index.
  EXPECT_EQ(host::FX_DeleteEXENTRY(frame, 1, 1), 1);
  EXPECT_EQ(host::FX_SaveTGF(frame), 1);
  // Nothing changed since the last save, so this one must add no message.
  EXPECT_EQ(host::FX_SaveTGF(frame), 1);
  host::FX_FreeTGF(frame);

  const std::vector<std::string> violations = TakeViolations();
  ASSERT_EQ(violations.size(), 3u);
  EXPECT_THAT(violations[0],
              HasSubstr("FX_DeleteEXENTRY: frame#1 (staff 1, measure 3, layer 0): record 1: host "
                        "byte 6 changed"));
  EXPECT_THAT(violations[1],
              HasSubstr("FX_SaveTGF: frame#1 (staff 1, measure 3, layer 0): record 0: host byte 1 "
                        "changed"));
  EXPECT_THAT(violations[2],
              HasSubstr("FX_SaveTGF: frame#1 (staff 1, measure 3, layer 0): record 1: host byte "
                        "140 changed"));
}

TEST_F(SimulatedHostChecker, CatchesAWritePastTheLastRecord) {
  simhost::HostConfig config;
  // Deleting in place keeps the same array, so the slot freed at its end can still be reached
  // through the frame's own entries pointer.
  config.relocateOnDelete = false;
  Install(kScore, config);
  host::EntryFrame* frame = LoadStaffOne();
  host::FX_DeleteEXENTRY(frame, 1, 1);
  // entryCount is 2 after the deletion, so index 2 is the first slot past the live records.
  frame->entries[2].duration = 5;
  host::FX_FreeTGF(frame);

  EXPECT_THAT(
      TakeViolations(),
      ElementsAre("FX_FreeTGF: frame#1 (staff 1, measure 3, layer 0): written past its last record, into "
                  "storage a deletion released (record 2)"));
}

#ifndef _WIN32
TEST_F(SimulatedHostChecker, CatchesAFrameLeftLoadedWhenTheInvocationReturns) {
  Install(kScore);
  LoadStaffOne();
  // The frame was loaded before the invocation began, yet it counts as left over: the check at the
  // return covers whatever is loaded by then.
  host().Invoke(1);

  EXPECT_THAT(TakeViolations(),
              ElementsAre("frame#1 (staff 1, measure 3, layer 0) still loaded when the invocation returned"));
  EXPECT_EQ(host().LoadedFrameCount(), 0) << "the host has taken it back";
}
#endif

// Each host-owned byte that comes back changed is named, at the save and, for a frame never saved, at the
// free.
TEST_F(SimulatedHostChecker, CatchesAChangedHostByte) {
  struct Row {
    const char* name;
    std::function<void(host::EntryFrame*)> damage;
    const char* fault;
  };
  // A hostBytes array is named after the offset where it starts, so hostBytes140[5] is byte 145 of
  // the entry and hostBytes12[0] byte 12 of the header. Setting a field to a fixed value works
  // only because the loaded one differs. A flipped host bit in noteFlags is reported under the
  // same "host word" fault as a changed hostWord.
  const Row rows[] = {
      {"an entry host byte", [](host::EntryFrame* f) { f->Entry(1)->hostBytes0[2] = 0; },
       "record 1: host byte 2 changed from"},
      {"the last entry host byte", [](host::EntryFrame* f) { f->Entry(2)->hostBytes140[5] += 1; },
       "record 2: host byte 145 changed from"},
      {"a host bit of flags", [](host::EntryFrame* f) { f->Entry(0)->flags ^= 0x00000200; },
       "record 0: host bits 0x00000200 of flags changed"},
      {"a note's host word", [](host::EntryFrame* f) { f->Entry(0)->notes[2].hostWord = 0; },
       "record 0: note slot 2: host word 0x00000000"},
      {"a note's host bits", [](host::EntryFrame* f) { f->Entry(2)->notes[0].noteFlags ^= 0x00000004; },
       "record 2: note slot 0: host word"},
      {"a header host byte", [](host::EntryFrame* f) { f->hostBytes12[0] ^= 0xFF; },
       "header host bytes 12..13 (byte 12) was changed"},
      {"the header's noWriteBack", [](host::EntryFrame* f) { f->noWriteBack = 1; },
       "header noWriteBack (byte 10) was changed"},
      {"the header's entryCount", [](host::EntryFrame* f) { f->entryCount = 2; },
       "header entryCount (byte 22) was changed"},
      {"the header's listId", [](host::EntryFrame* f) { f->listId = 3; },
       "header listId (byte 0) was changed"},
  };
  for (const Row& row : rows) {
    // In the save round the free that follows must stay silent; in the free round no save comes
    // first, so the free has to find the damage.
    for (const char* when : {"FX_SaveTGF", "FX_FreeTGF"}) {
      SCOPED_TRACE(std::string(row.name) + " at " + when);
      Install(kScore);
      host::EntryFrame* frame = LoadStaffOne();
      row.damage(frame);
      if (std::string(when) == "FX_SaveTGF") host::FX_SaveTGF(frame);
      host::FX_FreeTGF(frame);
      const std::vector<std::string> violations = TakeViolations();
      ASSERT_EQ(violations.size(), 1u) << "reported once, where first seen";
      // The frame is still named correctly after damage to listId or entryCount, so the host does
      // not rely on the header to tell which frame it was given.
      EXPECT_THAT(violations[0], HasSubstr(std::string(when) + ": frame#1 (staff 1, measure 3, layer 0): "));
      EXPECT_THAT(violations[0], HasSubstr(row.fault));
    }
  }
}

TEST_F(SimulatedHostChecker, CatchesAFrameMarkedNoWriteBackThatIsSavedOrDeletedFrom) {
  Install(kScore);
  // Slot 1 is staff 2, whose layer is marked nowriteback. It is the first load after Install,
  // hence frame#1 again.
  host::EntryFrame* frame = host::FX_LoadTGF(nullptr, 1, 3, 0, 1);
  host::FX_DeleteEXENTRY(frame, 0, 1);
  host::FX_SaveTGF(frame);
  host::FX_FreeTGF(frame);

  EXPECT_THAT(
      TakeViolations(),
      ElementsAre("FX_DeleteEXENTRY: frame#1 (staff 2, measure 3, layer 0) deleted from although noWriteBack "
                  "is set",
                  "FX_SaveTGF: frame#1 (staff 2, measure 3, layer 0) saved although noWriteBack is set"));
}

TEST_F(SimulatedHostChecker, CatchesArgumentsOutsideTheContract) {
  struct Row {
    const char* name;
    std::function<void()> call;
    const char* violation;
  };
  // Stands for an address the host never gave out. The rows use it both as a forbidden first load
  // argument and as a frame to save.
  host::EntryFrame unknown{};
  // Each call makes one breach and frees what it loads. A load with a bad argument still returns a
  // frame; if it returned null, the free around it would add a message of its own.
  const Row rows[] = {
      {"a first load argument", [&] { host::FX_FreeTGF(host::FX_LoadTGF(&unknown, 2, 3, 0, 1)); },
       "FX_LoadTGF given a first argument that is not null"},
      {"a load flag of 2", [] { host::FX_FreeTGF(host::FX_LoadTGF(nullptr, 2, 3, 0, 2)); },
       "FX_LoadTGF given loadFlag 2 (0 or 1 expected)"},
      {"a deletion's third argument",
       [] {
         host::EntryFrame* f = host::FX_LoadTGF(nullptr, 2, 3, 0, 1);
         host::FX_DeleteEXENTRY(f, 1, 0);
         host::FX_FreeTGF(f);
       },
       "FX_DeleteEXENTRY given 0 as its third argument, not 1"},
      {"a deletion past the end",
       [] {
         host::EntryFrame* f = host::FX_LoadTGF(nullptr, 2, 3, 0, 1);
         // The frame has indices 0 to 2, so 3 is the smallest index that must be refused.
         host::FX_DeleteEXENTRY(f, 3, 1);
         host::FX_FreeTGF(f);
       },
       "FX_DeleteEXENTRY: frame#1 (staff 1, measure 3, layer 0): index 3 is not below entryCount 3"},
      {"a staff's list", [] { host::FX_InstToSlot(1, 4); },
       "FX_InstToSlot given 4 as its second argument, not 0"},
      {"a frame never loaded", [&] { host::FX_SaveTGF(&unknown); },
       "FX_SaveTGF given an address that no FX_LoadTGF gave out"},
      {"no frame", [] { host::FX_FreeTGF(nullptr); }, "FX_FreeTGF given a null frame"},
      {"no region", [] { host::FX_GetCurERegions(nullptr, nullptr, nullptr); },
       "FX_GetCurERegions given a null address"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Install(kScore);
    row.call();
    EXPECT_THAT(TakeViolations(), ElementsAre(row.violation));
  }
}

// A document file in the host, host functions through the binding, and a caller that zeroes a host byte.
TEST_F(SimulatedHostChecker, CatchesABrokenCallerOverADocumentFile) {
  const simhost::Parsed<simhost::Document> file =
      simhost::ReadDocumentFile(std::string(BRENVAR_SOURCE_DIR) + "/tests/simhost/documents/round_trip.txt");
  // Stops the test here on a read error, because the next line dereferences the value.
  ASSERT_TRUE(file.ok()) << file.error;
  Install(*file.value);
  const int16_t slot = host::FX_InstToSlot(2, 0);
  ASSERT_EQ(slot, 1);
  host::EntryFrame* frame = host::FX_LoadTGF(nullptr, static_cast<uint16_t>(slot), 1, 0, 1);
  ASSERT_EQ(frame->entryCount, 3);
  // Clears bytes 0 to 3 of the record, host bytes that are not zero in the loaded copy, so four
  // messages follow.
  std::memset(frame->Entry(1), 0, 4);
  // An allowed edit beside the damage, which must not add a fifth message.
  frame->Entry(1)->duration = 256;
  host::FX_SaveTGF(frame);
  host::FX_FreeTGF(frame);

  const std::vector<std::string> violations = TakeViolations();
  ASSERT_EQ(violations.size(), 4u);
  EXPECT_THAT(violations[0],
              HasSubstr("FX_SaveTGF: frame#1 (staff 2, measure 1, layer 0): record 1: host byte 0"));
  // Bytes are reported one by one in rising order. With the count of four, checking the first and
  // the last is enough to pin the range.
  EXPECT_THAT(violations[3],
              HasSubstr("FX_SaveTGF: frame#1 (staff 2, measure 1, layer 0): record 1: host byte 3"));
}

// The benchmark's setting reports nothing, whatever the caller does.
TEST_F(SimulatedHostChecker, ChecksNothingWhenSwitchedOff) {
  simhost::HostConfig config;
  config.checkContract = false;
  Install(kScore, config);
  host::EntryFrame* frame = LoadStaffOne();
  // This write and the list argument 5 below are breaches of kinds that other tests here see
  // reported.
  frame->Entry(0)->hostBytes0[0] = 0;
  host::FX_SaveTGF(frame);
  host::FX_InstToSlot(1, 5);
  EXPECT_THAT(host().Violations(), IsEmpty());
  host::FX_FreeTGF(frame);
}

}  // namespace
