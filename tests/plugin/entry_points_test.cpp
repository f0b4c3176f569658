// Tests of the seven exported entry points as the host calls them: both enumerations byte for byte, the
// flags word of initialisation, version, menu status and termination.
#include "plugin/entry_points.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "tests/plugin/expected_records.h"

namespace {

// Allocations that still succeed before operator new fails; negative: never fail. Lets a test run an entry
// point out of memory.
long allocationsBeforeFailure = -1;

// Hands the entry point 228 bytes of 0xFF: the 196 of the record and 32 of guard. The fill makes a
// written zero differ from an untouched byte, and the guard shows writes past the record.
std::vector<uint8_t> Enumerate(int16_t index, int16_t* result) {
  std::vector<uint8_t> area(expected::kInfoSize + expected::kGuard, 0xFF);
  *result = FinaleExtensionEnumerate(nullptr, index, reinterpret_cast<ExtensionInfo*>(area.data()));
  return area;
}

std::vector<uint8_t> EnumerateUtf16(int16_t index, int16_t* result) {
  std::vector<uint8_t> area(expected::kInfoUtf16Size + expected::kGuard, 0xFF);
  *result =
      FinaleExtensionEnumerate_UTF16(nullptr, index, reinterpret_cast<ExtensionInfoUtf16*>(area.data()));
  return area;
}

}  // namespace

// Replaces the allocator of the whole test program. With the counter at 2, two calls succeed and
// bring it to 0, and from then on each call throws until a test resets it. A negative counter
// passes both checks unchanged. malloc may return null for size 0, hence the 1.
void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) throw std::bad_alloc();
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// The memory comes from malloc, so each form of delete has to end in free; the sized forms ignore
// their size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(EntryPoints, EnumerateFillsTheRecordByteForByteOrLeavesItAlone) {
  for (const expected::IndexCase& row : expected::kIndexCases) {
    SCOPED_TRACE(testing::Message() << "index " << row.index);
    int16_t result = -1;
    const std::vector<uint8_t> area = Enumerate(row.index, &result);
    EXPECT_EQ(result, row.command != nullptr ? 1 : 0);
    // The offset in a failure message locates the fault: 64 is the start of the description, and
    // 196 or more lies in the guard.
    EXPECT_EQ(expected::FirstDifference(area, expected::Info(row.command)), -1);
  }
}

// Unlike the 8-bit form, the rest of a field is not cleared. "Brenvar - 8ths" has 14 characters,
// so bytes 0 to 29 are written and 30 to 255 must still be 0xFF.
TEST(EntryPoints, EnumerateUtf16WritesEachTextAndOneZeroUnitOnly) {
  for (const expected::IndexCase& row : expected::kIndexCases) {
    SCOPED_TRACE(testing::Message() << "index " << row.index);
    int16_t result = -1;
    const std::vector<uint8_t> area = EnumerateUtf16(row.index, &result);
    EXPECT_EQ(result, row.command != nullptr ? 1 : 0);
    EXPECT_EQ(expected::FirstDifference(area, expected::InfoUtf16(row.command)), -1);
  }
}

TEST(EntryPoints, EnumerateUtf16ReturnsZeroWhenMemoryRunsOut) {
  // One string: created with 10 units, grown for the name and again for the description.
  for (long succeeding : {0L, 1L, 2L}) {
    SCOPED_TRACE(testing::Message() << "allocations before failure " << succeeding);
    std::vector<uint8_t> area(expected::kInfoUtf16Size + expected::kGuard, 0xFF);
    int16_t result = -1;
    // Set after the vector and the trace message are built, since they allocate too, and reset
    // right after the call so that the test's own allocations succeed again.
    allocationsBeforeFailure = succeeding;
    EXPECT_NO_THROW(result = FinaleExtensionEnumerate_UTF16(
                        nullptr, 0, reinterpret_cast<ExtensionInfoUtf16*>(area.data())));
    allocationsBeforeFailure = -1;
    EXPECT_EQ(result, 0);
  }
}

// Bit zero is combined by OR: 6 is binary 110 and becomes 7, while 1 stays 1. The last row shows
// that the high bits survive.
TEST(EntryPoints, InitSetsBitZeroAndKeepsTheOthers) {
  const struct {
    uint32_t before, after;
  } rows[] = {{.before = 6, .after = 7},
              {.before = 1, .after = 1},
              {.before = 0, .after = 1},
              {.before = 0xFFFFFFFE, .after = 0xFFFFFFFF}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "flags " << row.before);
    uint32_t flags = row.before;
    EXPECT_EQ(FinaleExtensionInit(nullptr, &flags), 1);
    EXPECT_EQ(flags, row.after);
  }
}

TEST(EntryPoints, VersionReturnsItsArgument) {
  for (uint32_t version : {0u, 1u, 0x19000000u, 0xFFFFFFFFu})
    EXPECT_EQ(FinaleExtensionVersion(version), version);
}

TEST(EntryPoints, MenuStatusIsAlwaysOneAndTerminateChangesNothing) {
  EXPECT_EQ(FinaleExtensionGetMenuStatus(), 1);
  FinaleExtensionTerminate();
  EXPECT_EQ(FinaleExtensionGetMenuStatus(), 1);
  // Starts at 0 so that the 1 expected below has to come from the enumeration after termination.
  int16_t result = 0;
  EXPECT_EQ(expected::FirstDifference(Enumerate(0, &result), expected::Info(&expected::k8ths)), -1);
  EXPECT_EQ(result, 1);
}
