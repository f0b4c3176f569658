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
#include "tests/support/record_builders.h"
#include "tests/support/sim_host_fixture.h"

namespace {

using host::HostFunctionId;
using host::RegionRecord;
using simhost::FunctionBit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto kSlotToInst = HostFunctionId::FX_SlotToInst;

RegionRecord Record(uint16_t startListId, int16_t startSlot, int16_t startMeasure, int32_t startPosition,
                    uint16_t endListId, int16_t endSlot, int16_t endMeasure, int32_t endPosition) {
  return {startListId, startSlot, startMeasure, startPosition, endListId, endSlot, endMeasure, endPosition};
}

FCMusicRegion RegionOf(const RegionRecord& record, int16_t document = 0) {
  FCMusicRegion region;
  region.record = record;
  region.document = document;
  return region;
}

class FCMusicRegionTest : public SimHostFixture {};

TEST_F(FCMusicRegionTest, IsEmptyOnlyWhenBothMeasuresAreZero) {
  const struct {
    const char* name;
    RegionRecord record;
    bool empty;
    int16_t start;
    int16_t end;
  } cases[] = {
      {"measures 0 to 5", Record(0, 0, 0, 0, 0, 0, 5, 0), false, 0, 5},
      {"measures 0 and 0, slots and positions set", Record(7, 3, 0, 100, 8, 4, 0, 200), true, 0, 0},
      {"measures 3 to 0", Record(0, 1, 3, 0, 0, 1, 0, 0), false, 3, 0},
      {"measures -1 to 0", Record(0, 1, -1, 0, 0, 1, 0, 0), false, -1, 0},
      {"measures 4 to 4", Record(0, 1, 4, 0, 0, 1, 4, 0), false, 4, 4},
  };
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
  RegionRecord hostRecord = Filled<RegionRecord>(0xA5);
  const RegionRecord copy = hostRecord;
  const FCMusicRegion region(&hostRecord);
  std::memset(&hostRecord, 0, sizeof hostRecord);  // a copy, not a pointer into host memory

  EXPECT_EQ(std::memcmp(&region.record, &copy, sizeof copy), 0);
  EXPECT_EQ(region.document, 9);
  EXPECT_THAT(host().DescribeCalls(), ElementsAre("FX_GetCurrentEnigmaDocument() = 9"));
  EXPECT_STREQ(region.ClassName(), "FCMusicRegion");
}

TEST_F(FCMusicRegionTest, ANullRecordOrNoRecordGivesAnEmptyRegionWithoutAnyHostCall) {
  Install("document 9");
  const FCMusicRegion fromNull(nullptr);
  const FCMusicRegion byDefault;
  const RegionRecord zero = Filled<RegionRecord>(0);
  for (const FCMusicRegion* region : {&fromNull, &byDefault}) {
    EXPECT_TRUE(region->IsEmpty());
    EXPECT_EQ(region->document, 0);
    EXPECT_EQ(std::memcmp(&region->record, &zero, sizeof zero), 0);
  }
  EXPECT_THAT(host().DescribeCalls(), IsEmpty());
  EXPECT_THAT(platform::SimulatedPlatformCalls(), IsEmpty());
}

TEST_F(FCMusicRegionTest, SetCurrentSelectionReplacesTheRegionWithTheHostsSelection) {
  const uint32_t kSelection = FunctionBit(HostFunctionId::FX_GetCurERegions);
  const uint32_t kDocument = FunctionBit(HostFunctionId::FX_GetCurrentEnigmaDocument);
  const struct {
    const char* name;
    uint32_t missing;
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
  const RegionRecord selection = Record(4, -2, 3, 1024, 6, 7, 32767, -5);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    simhost::Document document;
    document.documentId = 9;
    document.selection = selection;
    simhost::HostConfig config;
    config.missingFunctions = row.missing;
    Install(document, config);

    FCMusicRegion region = RegionOf(Filled<RegionRecord>(0x5A), 77);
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

struct EqualCase {
  const char* name;
  RegionRecord other;
  int16_t otherDocument;
  bool equal;
  int slotLookups;
};

TEST_F(FCMusicRegionTest, IsEqualComparesListIdStavesMeasuresAndPositions) {
  const RegionRecord base = Record(0, 1, 3, 256, 0, 2, 4, 768);
  const FCMusicRegion self = RegionOf(base, 1);
  const EqualCase cases[] = {
      {"the same", base, 1, true, 4},
      {"only the document differs", base, 2, true, 4},
      {"another startListId, though every staff agrees", Record(5, 1, 3, 256, 0, 2, 4, 768), 1, false, 0},
      {"the start slot gives another staff", Record(0, 2, 3, 256, 0, 2, 4, 768), 1, false, 2},
      {"the end slot gives another staff", Record(0, 1, 3, 256, 0, 1, 4, 768), 1, false, 4},
      {"endListId changes the end staff", Record(0, 1, 3, 256, 5, 2, 4, 768), 1, false, 4},
      {"another start measure", Record(0, 1, 2, 256, 0, 2, 4, 768), 1, false, 4},
      {"another end measure", Record(0, 1, 3, 256, 0, 2, 5, 768), 1, false, 4},
      {"another start position", Record(0, 1, 3, 257, 0, 2, 4, 768), 1, false, 4},
      {"another end position", Record(0, 1, 3, 256, 0, 2, 4, 769), 1, false, 4},
  };
  for (const EqualCase& row : cases) {
    SCOPED_TRACE(row.name);
    Install(kTwoStaves);
    const FCMusicRegion other = RegionOf(row.other, row.otherDocument);
    EXPECT_EQ(self.IsEqual(&other), row.equal);
    EXPECT_EQ(host().CountCalls(kSlotToInst), row.slotLookups);
    EXPECT_TRUE(ContractKept(host()));
  }
}

// Different slots and end list ids that give the same staff (none, 0) compare equal; the four lookups come
// in the order other start, this start, other end, this end.
TEST_F(FCMusicRegionTest, IsEqualComparesTheStavesOfTheSlotsNotTheSlots) {
  Install(kTwoStaves);
  const FCMusicRegion self = RegionOf(Record(0, 8, 3, 0, 0, 10, 4, 0));
  const FCMusicRegion other = RegionOf(Record(0, 9, 3, 0, 6, 11, 4, 0));
  EXPECT_TRUE(self.IsEqual(&other));
  EXPECT_THAT(host().DescribeCalls(), ElementsAre("FX_SlotToInst(9, 0) = 0", "FX_SlotToInst(8, 0) = 0",
                                                  "FX_SlotToInst(11, 6) = 0", "FX_SlotToInst(10, 0) = 0"));
}

TEST_F(FCMusicRegionTest, WithoutFX_SlotToInstEveryStaffTestAgrees) {
  simhost::HostConfig config;
  config.missingFunctions = FunctionBit(kSlotToInst);
  Install(kTwoStaves, config);
  const FCMusicRegion self = RegionOf(Record(0, 1, 3, 0, 0, 2, 4, 0));
  const FCMusicRegion other = RegionOf(Record(0, 2, 3, 0, 0, 1, 4, 0));
  EXPECT_TRUE(self.IsEqual(&other));
}

}  // namespace
