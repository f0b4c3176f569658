// Tests of FCMusicRegion: emptiness and measures, construction from the host's record, the current
// selection, and IsEqual's tests with the staff lookups they make.
#include "browse/music_region.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/simulated_modules.h"
#include "tests/support/sim_host_fixture.h"
#include "tests/support/test_records.h"

namespace {

using host::HostFunctionId;
using host::RegionRecord;
using simhost::FunctionBit;
using test_records::Filled;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto kSlotToInst = HostFunctionId::FX_SlotToInst;

// Sets the fields one by one on a default-constructed region, which makes no host call, so a
// test's call log holds just what the method under test asked for. The pointer constructor would
// add a document lookup of its own.
FCMusicRegion RegionOf(const RegionRecord& record, int16_t document = 0) {
  FCMusicRegion region;
  region.record = record;
  region.document = document;
  return region;
}

class FCMusicRegionTest : public SimHostFixture {};

// The rows with a single zero measure rule out shortcuts: 0 to 5 fails a test of the start alone,
// 3 to 0 a test of the end alone, and -1 to 0 a test for "not above zero". The row with slots and
// positions set shows that those do not count, so a region at measure 0 is empty whatever else it
// holds.
TEST_F(FCMusicRegionTest, IsEmptyOnlyWhenBothMeasuresAreZero) {
  const struct {
    const char* name;
    RegionRecord record;
    bool empty;
    int16_t start;
    int16_t end;
  } cases[] = {
      {.name = "measures 0 to 5",
       .record = {.startListId = 0,
                  .startSlot = 0,
                  .startMeasure = 0,
                  .startPosition = 0,
                  .endListId = 0,
                  .endSlot = 0,
                  .endMeasure = 5,
                  .endPosition = 0},
       .empty = false,
       .start = 0,
       .end = 5},
      {.name = "measures 0 and 0, slots and positions set",
       .record = {.startListId = 7,
                  .startSlot = 3,
                  .startMeasure = 0,
                  .startPosition = 100,
                  .endListId = 8,
                  .endSlot = 4,
                  .endMeasure = 0,
                  .endPosition = 200},
       .empty = true,
       .start = 0,
       .end = 0},
      {.name = "measures 3 to 0",
       .record = {.startListId = 0,
                  .startSlot = 1,
                  .startMeasure = 3,
                  .startPosition = 0,
                  .endListId = 0,
                  .endSlot = 1,
                  .endMeasure = 0,
                  .endPosition = 0},
       .empty = false,
       .start = 3,
       .end = 0},
      {.name = "measures -1 to 0",
       .record = {.startListId = 0,
                  .startSlot = 1,
                  .startMeasure = -1,
                  .startPosition = 0,
                  .endListId = 0,
                  .endSlot = 1,
                  .endMeasure = 0,
                  .endPosition = 0},
       .empty = false,
       .start = -1,
       .end = 0},
      {.name = "measures 4 to 4",
       .record = {.startListId = 0,
                  .startSlot = 1,
                  .startMeasure = 4,
                  .startPosition = 0,
                  .endListId = 0,
                  .endSlot = 1,
                  .endMeasure = 4,
                  .endPosition = 0},
       .empty = false,
       .start = 4,
       .end = 4},
  };
  // No host is installed here: these three methods are checked from the record alone.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const FCMusicRegion region = RegionOf(row.record);
    EXPECT_EQ(region.IsEmpty(), row.empty);
    EXPECT_EQ(region.GetStartMeasure(), row.start);
    EXPECT_EQ(region.GetEndMeasure(), row.end);
  }
}

TEST_F(FCMusicRegionTest, ConstructionCopiesTheHostsRecordAndAsksForTheDocument) {
  Install("document 9");
  // With every byte set to 0xA5 no field is zero, and a 16-bit one reads as -23131, so a field
  // that was skipped or changed on the way shows up in the comparison.
  RegionRecord hostRecord = Filled<RegionRecord>(0xA5);
  // The expected value has to be taken before the wipe below, since hostRecord is all zero by the
  // time of the comparison.
  const RegionRecord copy = hostRecord;
  const FCMusicRegion region(&hostRecord);
  std::memset(&hostRecord, 0, sizeof hostRecord);  // a copy, not a pointer into host memory

  EXPECT_EQ(std::memcmp(&region.record, &copy, sizeof copy), 0);
  EXPECT_EQ(region.document, 9);
  // The whole log is compared, so this also shows that construction looks up no staff and does not
  // ask for the selection.
  EXPECT_THAT(host().DescribeCalls(), ElementsAre("FX_GetCurrentEnigmaDocument() = 9"));
  EXPECT_STREQ(region.ClassName(), "FCMusicRegion");
}

TEST_F(FCMusicRegionTest, ANullRecordOrNoRecordGivesAnEmptyRegionWithoutAnyHostCall) {
  Install("document 9");
  const FCMusicRegion fromNull(nullptr);
  const FCMusicRegion byDefault;
  const RegionRecord zero = Filled<RegionRecord>(0);
  // Goes through pointers so that the two objects checked are the constructed ones, not copies of
  // them.
  for (const FCMusicRegion* region : {&fromNull, &byDefault}) {
    EXPECT_TRUE(region->IsEmpty());
    // The installed host would answer 9, so a 0 here means that the document was not asked for.
    EXPECT_EQ(region->document, 0);
    EXPECT_EQ(std::memcmp(&region->record, &zero, sizeof zero), 0);
  }
  EXPECT_THAT(host().DescribeCalls(), IsEmpty());
  // The platform keeps a log apart from the host's, so both must be empty before construction
  // counts as free of outside calls.
  EXPECT_THAT(platform::SimulatedPlatformCalls(), IsEmpty());
}

// The selection is asked for first, then the document, and the two steps are independent: if one
// function is missing, its part becomes zero and the other call is still made.
TEST_F(FCMusicRegionTest, SetCurrentSelectionReplacesTheRegionWithTheHostsSelection) {
  const uint32_t kSelection = FunctionBit(HostFunctionId::FX_GetCurERegions);
  const uint32_t kDocument = FunctionBit(HostFunctionId::FX_GetCurrentEnigmaDocument);
  const struct {
    const char* name;
    // A mask of FunctionBit values for the functions this host lacks; 0 leaves the host complete,
    // and two bits are joined with | to take both away.
    uint32_t missing;
    // Whether the host's selection is expected in the record; if false, the record must be all
    // zero.
    bool selection;
    int16_t document;
    std::vector<std::string> calls;
  } cases[] = {
      {"full host",
       0,
       true,
       9,
       {"FX_GetCurERegions(ptr, ptr, ptr) = 1", "FX_GetCurrentEnigmaDocument() = 9"}},
      {"no FX_GetCurERegions", kSelection, false, 9, {"FX_GetCurrentEnigmaDocument() = 9"}},
      {"no FX_GetCurrentEnigmaDocument", kDocument, true, 0, {"FX_GetCurERegions(ptr, ptr, ptr) = 1"}},
      {"neither", kSelection | kDocument, false, 0, {}},
  };
  // Every field has a different value, so two swapped fields would show. The negative slot and
  // position and the measure 32767 also show that sign and the top of the 16-bit range survive.
  const RegionRecord selection{.startListId = 4,
                               .startSlot = -2,
                               .startMeasure = 3,
                               .startPosition = 1024,
                               .endListId = 6,
                               .endSlot = 7,
                               .endMeasure = 32767,
                               .endPosition = -5};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    simhost::Document document;
    document.documentId = 9;
    document.selection = selection;
    simhost::HostConfig config;
    config.missingFunctions = row.missing;
    Install(document, config);

    // Starts from leftovers, 0x5A in each byte and document 77, because a part that cannot be
    // fetched must be cleared, not kept. With both functions missing, the region must end as zeros
    // and document 0.
    FCMusicRegion region = RegionOf(Filled<RegionRecord>(0x5A), 77);
    // True is expected in all four rows, even with nothing fetched, so a caller cannot tell from
    // the result whether there was a selection; IsEmpty is the test for that.
    EXPECT_TRUE(region.SetCurrentSelection());
    const RegionRecord expected = row.selection ? selection : Filled<RegionRecord>(0);
    EXPECT_EQ(std::memcmp(&region.record, &expected, sizeof expected), 0);
    EXPECT_EQ(region.document, row.document);
    EXPECT_EQ(host().DescribeCalls(), row.calls);
    EXPECT_TRUE(ContractKept(host()));
  }
}

// Staff 1 at slot 1 and staff 2 at slot 2, both in list 0; slots 8 to 11 hold no staff, so FX_SlotToInst
// gives them all staff 0.
constexpr char kTwoStaves[] = R"(
  staff 1 slot 1
  staff 2 slot 2
)";

// Unless a row says otherwise, the other region is of the same document, differs, and takes all four slot
// lookups.
struct EqualCase {
  const char* name;
  // Edits a copy of the base record in place; a lambda without captures converts to this plain
  // function pointer.
  void (*change)(RegionRecord& other);  // what makes the other record differ from this one
  // The default is the document id given to the region on the left side of the comparison.
  int16_t otherDocument = 1;
  bool equal = false;
  // Shows where the comparison stopped: 0 at the start list id, 2 after the start staves, 4 once
  // the end staves were looked up too. Differing measures and positions still cost 4, so they do
  // not cut the lookups short.
  int slotLookups = 4;
};

// Each row changes one thing, so a false result has one cause. For example, endListId 5 leaves
// slot 2 without a staff, giving 0 against 2, while startSlot 2 gives staff 2 against 1 and ends
// the comparison after two lookups.
TEST_F(FCMusicRegionTest, IsEqualComparesListIdStavesMeasuresAndPositions) {
  const RegionRecord base{.startListId = 0,
                          .startSlot = 1,
                          .startMeasure = 3,
                          .startPosition = 256,
                          .endListId = 0,
                          .endSlot = 2,
                          .endMeasure = 4,
                          .endPosition = 768};
  const FCMusicRegion self = RegionOf(base, 1);
  const EqualCase cases[] = {
      {.name = "the same", .change = [](RegionRecord&) {}, .equal = true},
      {.name = "only the document differs",
       .change = [](RegionRecord&) {},
       .otherDocument = 2,
       .equal = true},
      {.name = "another startListId, though every staff agrees",
       .change = [](RegionRecord& r) { r.startListId = 5; },
       .slotLookups = 0},
      {.name = "the start slot gives another staff",
       .change = [](RegionRecord& r) { r.startSlot = 2; },
       .slotLookups = 2},
      {.name = "the end slot gives another staff", .change = [](RegionRecord& r) { r.endSlot = 1; }},
      {.name = "endListId changes the end staff", .change = [](RegionRecord& r) { r.endListId = 5; }},
      {.name = "another start measure", .change = [](RegionRecord& r) { r.startMeasure = 2; }},
      {.name = "another end measure", .change = [](RegionRecord& r) { r.endMeasure = 5; }},
      {.name = "another start position", .change = [](RegionRecord& r) { r.startPosition = 257; }},
      {.name = "another end position", .change = [](RegionRecord& r) { r.endPosition = 769; }},
  };
  for (const EqualCase& row : cases) {
    SCOPED_TRACE(row.name);
    // A new host for each row starts the call log afresh; otherwise the lookup counts would add up
    // from row to row.
    Install(kTwoStaves);
    // Copied from base each time, so that one row's change does not carry into the next.
    RegionRecord changed = base;
    row.change(changed);
    const FCMusicRegion other = RegionOf(changed, row.otherDocument);
    EXPECT_EQ(self.IsEqual(&other), row.equal);
    EXPECT_EQ(host().CountCalls(kSlotToInst), row.slotLookups);
    EXPECT_TRUE(ContractKept(host()));
  }
}

// Different slots and end list ids that give the same staff (none, 0) compare equal; the four lookups come
// in the order other start, this start, other end, this end.
TEST_F(FCMusicRegionTest, IsEqualComparesTheStavesOfTheSlotsNotTheSlots) {
  Install(kTwoStaves);
  const FCMusicRegion self = RegionOf(RegionRecord{.startListId = 0,
                                                   .startSlot = 8,
                                                   .startMeasure = 3,
                                                   .startPosition = 0,
                                                   .endListId = 0,
                                                   .endSlot = 10,
                                                   .endMeasure = 4,
                                                   .endPosition = 0});
  // The end list ids 6 and 0 differ but are not compared themselves; they matter just as an
  // argument of the end lookup. The start list ids must match, or the comparison would end before
  // any lookup.
  const FCMusicRegion other = RegionOf(RegionRecord{.startListId = 0,
                                                    .startSlot = 9,
                                                    .startMeasure = 3,
                                                    .startPosition = 0,
                                                    .endListId = 6,
                                                    .endSlot = 11,
                                                    .endMeasure = 4,
                                                    .endPosition = 0});
  EXPECT_TRUE(self.IsEqual(&other));
  EXPECT_THAT(host().DescribeCalls(), ElementsAre("FX_SlotToInst(9, 0) = 0", "FX_SlotToInst(8, 0) = 0",
                                                  "FX_SlotToInst(11, 6) = 0", "FX_SlotToInst(10, 0) = 0"));
}

// A missing lookup gives both sides the same answer, so slots can no longer tell two regions
// apart, while the list id, measures and positions still have to match.
TEST_F(FCMusicRegionTest, WithoutFX_SlotToInstEveryStaffTestAgrees) {
  simhost::HostConfig config;
  config.missingFunctions = FunctionBit(kSlotToInst);
  Install(kTwoStaves, config);
  const FCMusicRegion self = RegionOf(RegionRecord{.startListId = 0,
                                                   .startSlot = 1,
                                                   .startMeasure = 3,
                                                   .startPosition = 0,
                                                   .endListId = 0,
                                                   .endSlot = 2,
                                                   .endMeasure = 4,
                                                   .endPosition = 0});
  // The slots are those of the other region swapped. With the function present the start staves
  // would be 2 against 1 and the regions unequal, so the true result below comes from the missing
  // function alone.
  const FCMusicRegion other = RegionOf(RegionRecord{.startListId = 0,
                                                    .startSlot = 2,
                                                    .startMeasure = 3,
                                                    .startPosition = 0,
                                                    .endListId = 0,
                                                    .endSlot = 1,
                                                    .endMeasure = 4,
                                                    .endPosition = 0});
  EXPECT_TRUE(self.IsEqual(&other));
}

}  // namespace
