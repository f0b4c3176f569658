// Tests of the frame operations: NormalizeFrame on frames in memory, and the four host calls through the
// binding against a small simulated host module that records its arguments.
#include "score/frame_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/host_binding_testing.h"
#include "host/host_functions.h"
#include "host/simulated_modules.h"
#include "tests/support/test_records.h"

namespace {

using host::EntryFrame;
using host::EntryRecord;
using host::NoteRecord;
using test_records::FrameInMemory;
using test_records::MakeRest;
using test_records::PatternedRecord;
using test_records::RecordWithNoteIds;
using test_records::SameBytes;

// Reads back the copy of the id's low five bits that the flags hold in bits 16 to 20, so it yields
// 0 to 31 and a negative id comes out as its two's-complement low bits: -1 gives 31.
int MirroredId(const NoteRecord& note) { return static_cast<int>((note.noteFlags >> 16) & 0x1F); }

// What NormalizeFrame may make of a record with used notes: new ids, mirror bits following them, vacant
// slots zeroed; every other byte as before.
EntryRecord AllowedChanges(const EntryRecord& before, const EntryRecord& after) {
  // The ids and mirror bits are taken from the result itself, so a comparison with this record
  // says nothing about their values; it shows only that no other byte moved. The values need
  // checks of their own.
  EntryRecord expected = before;
  for (int j = 0; j < host::kNotesPerEntry; ++j) {
    if (j < before.noteCount) {
      expected.notes[j].noteId = after.notes[j].noteId;
      expected.notes[j].noteFlags = (before.notes[j].noteFlags & ~host::kNoteIdMirrorMask) |
                                    (after.notes[j].noteFlags & host::kNoteIdMirrorMask);
    } else {
      std::memset(&expected.notes[j], 0, sizeof(NoteRecord));
    }
  }
  return expected;
}

// Both lists run in parallel over the notes of one record and must have the same length, since
// expected is indexed up to the size of ids.
struct IdCase {
  const char* name;
  std::vector<int16_t> ids;
  std::vector<int16_t> expected;
};

TEST(NormalizeFrame, GivesUniqueNonzeroIdsMirroredIntoTheFlagsAndTouchesNothingElse) {
  // The highest id present, or 0 if all are negative, is where new ids start. With {5, 5, 5} the
  // first note still shares its id and takes 6, the second still shares with the third and takes
  // 7, and the third is by then alone and keeps 5. With {-1, -1} the start is 0, so the first note
  // gets 1. In the last case 32768 and 32769 wrap to -32768 and -32767, both in use, so the zero
  // becomes -32766.
  const IdCase cases[] = {
      {"zero between", {3, 0, 7}, {3, 8, 7}},
      {"three equal", {5, 5, 5}, {6, 7, 5}},
      {"equal around a unique one", {2, 5, 2}, {6, 5, 2}},
      {"zero between equals", {5, 0, 5}, {6, 7, 5}},
      {"two zeros", {0, 0}, {1, 2}},
      {"negative equals", {-1, -1}, {1, -1}},
      {"negative beside zero", {-4, 0}, {-4, 1}},
      {"mirror of 40", {40}, {40}},
      {"single negative", {-7}, {-7}},
      {"single lowest", {-32768}, {-32768}},
      {"single zero", {0}, {1}},
      {"single highest", {32767}, {32767}},
      {"unique ids", {9, -4, 2}, {9, -4, 2}},
      {"twelve zeros", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"twelve equal", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 4}},
      // Past 32767 the ids wrap; values already in use are passed over.
      {"wrap past a used id", {-32768, 32767, 0}, {-32768, 32767, -32767}},
      {"wrap from the top", {32767, 32767}, {-32768, 32767}},
      {"wrap past two used ids", {32767, -32768, 0, -32767}, {32767, -32768, -32766, -32767}},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameInMemory frame({RecordWithNoteIds(c.ids)});
    // Copies of the record and the header are taken before the call, because NormalizeFrame works
    // in place.
    const EntryRecord before = frame[0];
    const EntryFrame header = frame.header;
    score::NormalizeFrame(frame.get());
    const EntryRecord& after = frame[0];
    ASSERT_EQ(after.noteCount, static_cast<int16_t>(c.ids.size()));
    std::set<int16_t> seen;
    for (size_t j = 0; j < c.ids.size(); ++j) {
      SCOPED_TRACE(testing::Message() << "note " << j);
      EXPECT_EQ(after.notes[j].noteId, c.expected[j]);
      // The mask also holds for negative ids: -7 has the low five bits 11001, so 25 is expected in
      // the flags.
      EXPECT_EQ(MirroredId(after.notes[j]), c.expected[j] & 0x1F);
      EXPECT_NE(after.notes[j].noteId, 0);
      // A failed insertion means that an earlier note of the same record already has this id.
      EXPECT_TRUE(seen.insert(after.notes[j].noteId).second) << "id used twice";
    }
    EXPECT_TRUE(SameBytes(AllowedChanges(before, after), after));
    EXPECT_TRUE(SameBytes(&header, &frame.header, sizeof header));
  }
}

// The steps of the normalisation one after the other, with no short path: ids handed out from the highest
// one present to every note whose id is 0 or shared at that moment (passing over 0 and ids in use once the
// 16-bit id wraps), the mirror, the vacant slots cleared, the placeholder.
void NormalizeStepByStep(EntryRecord& record) {
  // A count outside the range leaves the whole record as it is, mirror bits and vacant slots
  // included; the loops below would otherwise index past the notes array.
  if (record.noteCount < 0 || record.noteCount > host::kNotesPerEntry) return;
  const int count = record.noteCount;
  // Looks at the ids as they stand now, not as they were at the start, so notes already renumbered
  // count too. That is why the last of several equal notes keeps its id.
  const auto usedByAnother = [&](int j, int16_t id) {
    for (int k = 0; k < count; ++k) {
      if (k != j && record.notes[k].noteId == id) return true;
    }
    return false;
  };
  // Kept in 32 bits so that counting past 32767 does not overflow; the cast to 16 bits below does
  // the wrapping. Starting at 0 means that negative ids never lower the starting point.
  int32_t maxId = 0;
  for (int j = 0; j < count; ++j) maxId = std::max<int32_t>(maxId, record.notes[j].noteId);
  for (int j = 0; j < count; ++j) {
    if (record.notes[j].noteId != 0 && !usedByAnother(j, record.notes[j].noteId)) continue;
    int16_t id;
    // The loop ends because the other notes of one record can block only a handful of the 65535
    // nonzero ids. For {32767, 32767} the first candidate is 32768, which the cast turns into
    // -32768; it is free and is taken.
    do {
      id = static_cast<int16_t>(++maxId);
    } while (id == 0 || usedByAnother(j, id));
    record.notes[j].noteId = id;
  }
  // Runs after all ids are final, and for kept ids as well, since their mirror bits may have been
  // stale. The mask 0xFFE0FFFF clears bits 16 to 20 and leaves the other flags alone: id 40 has
  // the low bits 8 and puts 0x00080000 there.
  for (int j = 0; j < count; ++j) {
    NoteRecord& note = record.notes[j];
    note.noteFlags = (note.noteFlags & 0xFFE0FFFF) | ((static_cast<uint32_t>(note.noteId) & 0x1F) << 16);
  }
  for (int j = count; j < host::kNotesPerEntry; ++j) record.notes[j] = NoteRecord{};
  // Must follow the clearing of the vacant slots, which would wipe the placeholder in slot 0. The
  // placeholder keeps id 0 here, because the numbering loop has already run with a count of 0; the
  // next pass sees one note with id 0 and gives it 1.
  if (count == 0) {
    record.noteCount = 1;
    record.notes[0].noteFlags = host::kPlaceholderNote;
    record.flags |= host::kNoNotesMark;
  }
}

// The quick ways through a single note and through a chord that needs no new ids give the bytes of the
// steps taken one by one, at the first pass and at the next.
TEST(NormalizeFrame, GivesTheBytesOfTheStepsTakenOneByOne) {
  // The empty list leads to the placeholder, the single ids to the case of one note, and {9, -4,
  // 2} to a chord whose ids all stay. The remaining chords need new ids, with {32767, 0} and
  // {32767, 32767} wrapping.
  const std::vector<int16_t> idLists[] = {
      {},
      {0},
      {1},
      {-1},
      {-32768},
      {32767},
      {31},
      {32},
      {40},
      {3, 0, 7},
      {5, 5, 5},
      {2, 5, 2},
      {-1, -1},
      {-4, 0},
      {9, -4, 2},
      {32767, 0},
      {32767, 32767},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {7, 7, 0, 3, 3, 100, -5, 0, 12, 12, 12, 1},
  };
  for (const std::vector<int16_t>& ids : idLists) {
    SCOPED_TRACE(testing::Message() << ids.size() << " notes, first id " << (ids.empty() ? 0 : ids[0]));
    FrameInMemory frame({RecordWithNoteIds(ids)});
    // The step-by-step version works on its own copy, taken before the first pass, so neither
    // version sees the other's output.
    EntryRecord expected = frame[0];
    // The second pass starts from the first one's result. For the empty list it turns the
    // placeholder's id 0 into 1; the other records are already settled and must come out the same.
    for (int pass = 1; pass <= 2; ++pass) {
      SCOPED_TRACE(testing::Message() << "pass " << pass);
      score::NormalizeFrame(frame.get());
      NormalizeStepByStep(expected);
      EXPECT_TRUE(SameBytes(expected, frame[0]));
    }
  }
}

TEST(NormalizeFrame, MirrorsTheLowFiveBitsOfTheId) {
  // 40 is 32 + 8 and leaves 8, -1 has all five bits set, 31 just fits, and 32 leaves 0. A mirror
  // of 0 therefore does not mean that the id is 0.
  FrameInMemory frame({RecordWithNoteIds({40, -1, 31, 32})});
  score::NormalizeFrame(frame.get());
  EXPECT_EQ(MirroredId(frame[0].notes[0]), 8);
  EXPECT_EQ(MirroredId(frame[0].notes[1]), 0x1F);
  EXPECT_EQ(MirroredId(frame[0].notes[2]), 31);
  EXPECT_EQ(MirroredId(frame[0].notes[3]), 0);
}

TEST(NormalizeFrame, TwelveNotesKeepEveryByteButIdsAndMirrorBits) {
  // The highest id is 100, so the new ones run from 101 to 106: the first 7, the zero, the first
  // 3, the second zero and the first two 12s take them in that order. Those values are not checked
  // here, only that the rest of the record stays.
  FrameInMemory frame({RecordWithNoteIds({7, 7, 0, 3, 3, 100, -5, 0, 12, 12, 12, 1})});
  const EntryRecord before = frame[0];
  score::NormalizeFrame(frame.get());
  EXPECT_TRUE(SameBytes(AllowedChanges(before, frame[0]), frame[0]));
}

TEST(NormalizeFrame, ClearsVacantNoteSlots) {
  FrameInMemory frame({RecordWithNoteIds({1, 2})});
  score::NormalizeFrame(frame.get());
  const NoteRecord zero{};
  // With a note count of 2, slots 0 and 1 are in use and 2 to 11 are vacant.
  for (int j = 2; j < 12; ++j) {
    SCOPED_TRACE(j);
    EXPECT_TRUE(SameBytes(zero, frame[0].notes[j]));
  }
}

TEST(NormalizeFrame, GivesAnEntryWithoutNotesAPlaceholderThatTheNextPassNumbers) {
  // The note count alone decides about the placeholder, so an entry flagged as a note gets one
  // just like a rest, and its kIsNote flag is kept as it was.
  for (bool isNote : {false, true}) {
    SCOPED_TRACE(isNote ? "isNote set" : "isNote clear");
    EntryRecord record = RecordWithNoteIds({});
    record.flags = isNote ? (record.flags | host::kIsNote) : (record.flags & ~host::kIsNote);
    // The mark is cleared beforehand so that the comparison shows NormalizeFrame setting it.
    record.flags &= ~host::kNoNotesMark;
    FrameInMemory frame({record});
    score::NormalizeFrame(frame.get());
    const EntryRecord& after = frame[0];

    EntryRecord expected = record;
    std::memset(expected.notes, 0, sizeof expected.notes);
    expected.noteCount = 1;
    expected.notes[0].noteFlags = host::kPlaceholderNote;
    expected.flags |= host::kNoNotesMark;
    EXPECT_TRUE(SameBytes(expected, after));

    // The record now counts one note with id 0, so it goes through the ordinary numbering: 0 + 1
    // gives id 1, and its mirror is the lowest of the five bits, 0x00010000.
    score::NormalizeFrame(frame.get());
    expected.notes[0].noteId = 1;
    expected.notes[0].noteFlags = host::kPlaceholderNote | 0x00010000;
    EXPECT_TRUE(SameBytes(expected, frame[0]));
  }
}

// The highest id is found anew for each record: {9, 9} hands out 10, yet the following {0} gets 1
// and not 11, and {0, 5} gets 6. Ids need to be unique within a record, not across the frame.
TEST(NormalizeFrame, HandlesEachRecordByItself) {
  FrameInMemory frame(
      {RecordWithNoteIds({9, 9}), RecordWithNoteIds({0}), RecordWithNoteIds({}), RecordWithNoteIds({0, 5})});
  score::NormalizeFrame(frame.get());
  EXPECT_EQ(frame[0].notes[0].noteId, 10);
  EXPECT_EQ(frame[0].notes[1].noteId, 9);
  EXPECT_EQ(frame[1].notes[0].noteId, 1);
  EXPECT_EQ(frame[2].noteCount, 1);
  EXPECT_EQ(frame[2].notes[0].noteId, 0);
  EXPECT_EQ(frame[3].notes[0].noteId, 6);
  EXPECT_EQ(frame[3].notes[1].noteId, 5);
}

TEST(NormalizeFrame, FramesWithoutEntriesPassUnchanged) {
  // Both records are still in memory and would change if visited: the zeros would become 1 and 2,
  // and the empty record would get a placeholder. A negative count must be treated like 0, not as
  // a large unsigned one.
  for (int16_t entryCount : {0, -1, -32768}) {
    SCOPED_TRACE(entryCount);
    FrameInMemory frame({RecordWithNoteIds({0, 0}), RecordWithNoteIds({})});
    frame.header.entryCount = entryCount;
    const std::vector<EntryRecord> before = frame.records;
    const EntryFrame header = frame.header;
    score::NormalizeFrame(frame.get());
    EXPECT_TRUE(SameBytes(&header, &frame.header, sizeof header));
    for (size_t j = 0; j < before.size(); ++j) EXPECT_TRUE(SameBytes(before[j], frame.records[j]));
  }
}

TEST(NormalizeFrame, OnlyTheCountedRecordsAreVisited) {
  FrameInMemory frame({RecordWithNoteIds({0}), RecordWithNoteIds({0})});
  // Lowered after the frame was built, so the second record still lies behind the first; its id 0
  // would become 1 if the loop ran by the storage instead of the count.
  frame.header.entryCount = 1;
  const EntryRecord second = frame[1];
  score::NormalizeFrame(frame.get());
  EXPECT_EQ(frame[0].notes[0].noteId, 1);
  EXPECT_TRUE(SameBytes(second, frame[1]));
}

TEST(NormalizeFrame, CarriesARecordWithANoteCountOutOfRangeUntouched) {
  // 13 and -1 are the nearest values on either side of the valid range 0 to 12; the other two are
  // the ends of the 16-bit type.
  for (int16_t noteCount : {13, -1, 32767, -32768}) {
    SCOPED_TRACE(noteCount);
    EntryRecord bad = PatternedRecord(0x33);
    bad.noteCount = noteCount;
    // The bad record stands between two good ones, so the checks on records 0 and 2 show that it
    // is skipped and does not end the pass.
    FrameInMemory frame({RecordWithNoteIds({0, 0}), bad, RecordWithNoteIds({})});
    score::NormalizeFrame(frame.get());
    EXPECT_TRUE(SameBytes(bad, frame[1]));
    EXPECT_EQ(frame[0].notes[0].noteId, 1);
    EXPECT_EQ(frame[0].notes[1].noteId, 2);
    EXPECT_EQ(frame[2].noteCount, 1);
    EXPECT_NE(frame[2].flags & host::kNoNotesMark, 0u);
  }
}

// A simulated "FINALE.EXE" whose frame functions record what they are given.
struct HostCall {
  std::string function;
  std::vector<uint32_t> arguments;  // the 16-bit arguments besides the frame, in order
  EntryFrame* frame = nullptr;
  uint32_t version = 0;
  // Copied at the time of the call. The frame itself can change afterwards, so this copy is what
  // proves that normalising came before the host call and not after it.
  EntryRecord firstRecordSeen{};  // the frame's record 0 as the host saw it
};

// The fakes are called through plain function pointers that carry no context, so what they record
// and what they return has to live in globals. ForgetHost puts them back between tests.
std::vector<HostCall> hostCalls;
int16_t hostResult = 0;
EntryFrame* hostFrame = nullptr;

// The returned reference points into hostCalls and is good only until the next call is recorded,
// so callers fill in the arguments at once.
HostCall& Record(const char* function, EntryFrame* frame, uint32_t version) {
  HostCall call;
  call.function = function;
  call.frame = frame;
  call.version = version;
  // FX_LoadTGF is given a null frame, and a frame may have no entries; in both cases the record
  // seen stays zeroed.
  if (frame != nullptr && frame->entryCount > 0) call.firstRecordSeen = *frame->Entry(0);
  hostCalls.push_back(call);
  return hostCalls.back();
}

EntryFrame* FakeLoadTGF(void* first, uint16_t slot, uint16_t measure, uint16_t layer, uint16_t loadFlag,
                        uint32_t version) {
  // The untyped first argument is stored as the call's frame, which lets a test check that it was
  // null.
  Record("FX_LoadTGF", static_cast<EntryFrame*>(first), version).arguments = {slot, measure, layer, loadFlag};
  return hostFrame;
}
int16_t FakeSaveTGF(EntryFrame* frame, uint32_t version) {
  Record("FX_SaveTGF", frame, version);
  return hostResult;
}
int16_t FakeDeleteEXENTRY(EntryFrame* frame, uint16_t index, uint16_t count, uint32_t version) {
  Record("FX_DeleteEXENTRY", frame, version).arguments = {index, count};
  return hostResult;
}
void FakeFreeTGF(EntryFrame* frame, uint32_t version) { Record("FX_FreeTGF", frame, version); }

// Export casts each function to an untyped address, so the compiler would not notice a fake whose
// signature differs from the one the binding calls through. These assertions compare the types
// before that cast drops them.
static_assert(
    std::is_same_v<decltype(&FakeLoadTGF), host::HostEntryPointOf<host::HostFunctionId::FX_LoadTGF>>);
static_assert(
    std::is_same_v<decltype(&FakeSaveTGF), host::HostEntryPointOf<host::HostFunctionId::FX_SaveTGF>>);
static_assert(std::is_same_v<decltype(&FakeDeleteEXENTRY),
                             host::HostEntryPointOf<host::HostFunctionId::FX_DeleteEXENTRY>>);
static_assert(
    std::is_same_v<decltype(&FakeFreeTGF), host::HostEntryPointOf<host::HostFunctionId::FX_FreeTGF>>);

template <typename Function>
platform::SimulatedExport Export(const char* name, Function* function) {
  return {name, reinterpret_cast<platform::ProcAddress>(function)};
}

class FrameOperationsHost : public testing::Test {
 protected:
  // Starts from a clean state even if an earlier test left recorded calls or a host frame pointer
  // behind. ForgetHost is separate so that a test can also change hosts halfway.
  void SetUp() override { ForgetHost(); }

  // No module registered, nothing looked up, nothing recorded.
  static void ForgetHost() {
    platform::ClearSimulatedModules();
    host::ResetHostBindingForTesting();
    hostCalls.clear();
    hostResult = 0;
    hostFrame = nullptr;
  }
  // Clears the process-wide modules and lookups so that later tests outside this fixture do not
  // reach the fakes.
  void TearDown() override {
    platform::ClearSimulatedModules();
    host::ResetHostBindingForTesting();
  }

  static void RegisterHost(std::vector<platform::SimulatedExport> exports) {
    platform::RegisterSimulatedModule("FINALE.EXE", std::move(exports));
  }
  static void RegisterFullHost() {
    RegisterHost({Export("FX_LoadTGF", &FakeLoadTGF), Export("FX_SaveTGF", &FakeSaveTGF),
                  Export("FX_DeleteEXENTRY", &FakeDeleteEXENTRY), Export("FX_FreeTGF", &FakeFreeTGF)});
  }
};

TEST_F(FrameOperationsHost, SaveFrameNormalisesBeforeTheHostSeesTheFrame) {
  RegisterFullHost();
  hostResult = 1;
  // One record with ids to hand out and one without notes, so that both effects of normalising can
  // be seen: ids 1 and 2 in the first, a note count of 1 in the second.
  FrameInMemory frame({RecordWithNoteIds({0, 0}), MakeRest(0, 256)});
  EXPECT_EQ(score::SaveFrame(frame.get()), 1);
  ASSERT_EQ(hostCalls.size(), 1u);
  const HostCall& call = hostCalls[0];
  EXPECT_EQ(call.function, "FX_SaveTGF");
  EXPECT_EQ(call.frame, frame.get());
  EXPECT_EQ(call.version, host::kHostCallVersion);
  EXPECT_EQ(call.firstRecordSeen.notes[0].noteId, 1);
  EXPECT_EQ(call.firstRecordSeen.notes[1].noteId, 2);
  EXPECT_EQ(frame[1].noteCount, 1);  // placeholder
}

TEST_F(FrameOperationsHost, SaveAndDeleteWidenTheHostResultWithItsSign) {
  RegisterFullHost();
  // The 16-bit result has to be sign-extended: -1 stays -1 and must not arrive as 65535.
  for (int16_t result : {int16_t{0}, int16_t{1}, int16_t{-1}, int16_t{-32768}, int16_t{32767}}) {
    SCOPED_TRACE(result);
    hostResult = result;
    FrameInMemory frame({RecordWithNoteIds({1})});
    EXPECT_EQ(score::SaveFrame(frame.get()), int32_t{result});
    EXPECT_EQ(score::DeleteFrameEntry(frame.get(), 0), int32_t{result});
  }
}

TEST_F(FrameOperationsHost, DeleteFrameEntryNormalisesThenPassesIndexAndOne) {
  RegisterFullHost();
  // The first deletion turns the ids into 4 and 3, and the fake removes nothing, so the later
  // rounds find the record settled and expect the same ids.
  FrameInMemory frame({RecordWithNoteIds({3, 3})});
  // The frame has a single record, so 7 and 65535 lie past its end; they must still reach the host
  // unchanged, as judging the index is left to the host.
  for (uint16_t index : {uint16_t{0}, uint16_t{7}, uint16_t{65535}}) {
    SCOPED_TRACE(index);
    hostCalls.clear();
    score::DeleteFrameEntry(frame.get(), index);
    ASSERT_EQ(hostCalls.size(), 1u);
    const HostCall& call = hostCalls[0];
    EXPECT_EQ(call.function, "FX_DeleteEXENTRY");
    EXPECT_EQ(call.frame, frame.get());
    EXPECT_EQ(call.arguments, (std::vector<uint32_t>{index, 1}));
    EXPECT_EQ(call.version, host::kHostCallVersion);
    EXPECT_EQ(call.firstRecordSeen.notes[0].noteId, 4);
    EXPECT_EQ(call.firstRecordSeen.notes[1].noteId, 3);
  }
}

TEST_F(FrameOperationsHost, LoadFramePassesANullFirstArgumentAndReturnsTheHostFrame) {
  RegisterFullHost();
  FrameInMemory frame({});
  hostFrame = frame.get();
  // Measure 65535 checks that the argument stays unsigned on its way to the host.
  EXPECT_EQ(score::LoadFrame(3, 65535, 2, 1), frame.get());
  // A host that has no frame to give returns null, and LoadFrame must hand that on.
  hostFrame = nullptr;
  EXPECT_EQ(score::LoadFrame(0, 1, 0, 0), nullptr);
  ASSERT_EQ(hostCalls.size(), 2u);
  EXPECT_EQ(hostCalls[0].function, "FX_LoadTGF");
  EXPECT_EQ(hostCalls[0].frame, nullptr);
  EXPECT_EQ(hostCalls[0].arguments, (std::vector<uint32_t>{3, 65535, 2, 1}));
  EXPECT_EQ(hostCalls[0].version, host::kHostCallVersion);
  EXPECT_EQ(hostCalls[1].arguments, (std::vector<uint32_t>{0, 1, 0, 0}));
}

TEST_F(FrameOperationsHost, FreeFramePassesTheFrameAndNothingElseIsCalled) {
  RegisterFullHost();
  FrameInMemory frame({RecordWithNoteIds({0})});
  const EntryRecord before = frame[0];
  score::FreeFrame(frame.get());
  ASSERT_EQ(hostCalls.size(), 1u);
  EXPECT_EQ(hostCalls[0].function, "FX_FreeTGF");
  EXPECT_EQ(hostCalls[0].frame, frame.get());
  EXPECT_EQ(hostCalls[0].version, host::kHostCallVersion);
  // Id 0 would have become 1 if FreeFrame normalised.
  EXPECT_TRUE(SameBytes(before, frame[0]));  // freeing does not normalise
}

TEST_F(FrameOperationsHost, MissingFunctionsGiveTheirDefaultsAndFramesAreStillNormalised) {
  for (bool withModule : {false, true}) {
    SCOPED_TRACE(withModule ? "host without the frame functions" : "no host module");
    ForgetHost();
    // The module is found but exports nothing, so the lookup of each function fails, as opposed to
    // the lookup of the module itself.
    if (withModule) RegisterHost({});
    FrameInMemory frame({RecordWithNoteIds({0, 0}), MakeRest(0, 512)});
    EXPECT_EQ(score::LoadFrame(1, 1, 0, 1), nullptr);
    EXPECT_EQ(score::SaveFrame(frame.get()), 0);
    EXPECT_EQ(frame[0].notes[0].noteId, 1);
    EXPECT_EQ(frame[0].notes[1].noteId, 2);
    EXPECT_EQ(frame[1].noteCount, 1);
    // Breaks the settled record again so that the deletion has something to repair. The other note
    // has id 2, so the zero becomes 3, which shows that normalising happens even when no host
    // function can be called.
    frame[0].notes[0].noteId = 0;
    EXPECT_EQ(score::DeleteFrameEntry(frame.get(), 0), 0);
    EXPECT_EQ(frame[0].notes[0].noteId, 3);
    // The default result 0 means that nothing was deleted, so the entry count must not be lowered
    // on the plug-in's side.
    EXPECT_EQ(frame.header.entryCount, 2);
    score::FreeFrame(frame.get());
    EXPECT_TRUE(hostCalls.empty());
  }
}

// A host deletion as the host makes it: the record goes, the ones behind it move down one place.
int16_t RemovingDeleteEXENTRY(EntryFrame* frame, uint16_t index, uint16_t, uint32_t) {
  // An index past the end deletes nothing and returns 0.
  if (index >= frame->entryCount) return 0;
  // Source and destination overlap, hence memmove. Deleting index 2 of 5 moves 5 - 2 - 1 = 2
  // records; deleting the last one moves none.
  std::memmove(static_cast<void*>(frame->Entry(index)), frame->Entry(index + 1),
               (frame->entryCount - index - 1) * sizeof(EntryRecord));
  --frame->entryCount;
  return 1;
}
int16_t SavingSaveTGF(EntryFrame*, uint32_t) { return 1; }

// Deleting records one by one, each deletion followed by a save: normalising only what the last
// normalisation left unsettled gives, after every step, the bytes of normalising the whole frame.
TEST_F(FrameOperationsHost, NormalisingWhatIsUnsettledGivesTheBytesOfNormalisingTheWholeFrame) {
  for (bool deletes : {true, false}) {
    SCOPED_TRACE(deletes ? "a host that deletes" : "a host without FX_DeleteEXENTRY");
    // The second round must not find the first round's FX_DeleteEXENTRY, neither as an export nor
    // as an address already looked up.
    ForgetHost();
    if (deletes) {
      RegisterHost(
          {Export("FX_SaveTGF", &SavingSaveTGF), Export("FX_DeleteEXENTRY", &RemovingDeleteEXENTRY)});
    } else {
      RegisterHost({Export("FX_SaveTGF", &SavingSaveTGF)});
    }
    // A count of 13 keeps this record out of normalising, so it must be carried along unchanged
    // while its neighbours are worked on.
    EntryRecord outOfRange = PatternedRecord(0x44);
    outOfRange.noteCount = 13;
    // Placeholders are made for records 3, 6, 7 and 9 at the first normalisation, after the deletion of
    // a record before them: they are numbered at the save only if the unsettled records moved with them.
    const std::vector<EntryRecord> records = {
        RecordWithNoteIds({3, 3}), RecordWithNoteIds({0}),  outOfRange,
        RecordWithNoteIds({}),     RecordWithNoteIds({-2}), RecordWithNoteIds({5, 0, 5}),
        RecordWithNoteIds({}),     MakeRest(0, 0),          RecordWithNoteIds({1, 2, 3}),
        RecordWithNoteIds({}),
    };
    // Two frames with the same content: one is normalised in full at each call, the other through
    // the overloads that take the unsettled records.
    FrameInMemory whole(records);
    FrameInMemory tracked(records);
    // Belongs to the tracked frame and has to live through the whole loop, since each call relies
    // on what the one before it left there.
    score::UnsettledRecords unsettled;
    // With the deleting host each index is in range and the ten records are used up, so the last
    // save gets an empty frame. The first deletion, at index 1, moves records 3, 6, 7 and 9 to
    // places 2, 5, 6 and 8. With the other host all ten records stay where they are, and the
    // unsettled ones must not be shifted.
    for (uint16_t index : {1, 0, 3, 5, 2, 2, 0, 1, 0, 0}) {
      SCOPED_TRACE(testing::Message() << "deleting record " << index);
      score::DeleteFrameEntry(whole.get(), index);
      score::DeleteFrameEntry(tracked.get(), index, unsettled);
      ASSERT_EQ(tracked.header.entryCount, whole.header.entryCount);
      // Compared before the save as well, because the save normalises again and could hide a
      // difference that the deletion left.
      for (int j = 0; j < whole.header.entryCount; ++j) EXPECT_TRUE(SameBytes(whole[j], tracked[j])) << j;
      score::SaveFrame(whole.get());
      score::SaveFrame(tracked.get(), unsettled);
      for (int j = 0; j < whole.header.entryCount; ++j) EXPECT_TRUE(SameBytes(whole[j], tracked[j])) << j;
    }
  }
}

}  // namespace
