// Tests of FCCell, the name of one measure of one staff while the browser handles it.
#include "browse/cell.h"

#include <gtest/gtest.h>

#include "browse/music_region.h"

namespace {

TEST(FCCell, HoldsItsMeasureAndStaffUnderItsOwnClassName) {
  const FCCell cell(70000, -3);
  EXPECT_EQ(cell.measure, 70000);
  EXPECT_EQ(cell.staff, -3);
  EXPECT_STREQ(cell.ClassName(), "FCCell");

  const FCCell other(1, 2);
  const FCMusicRegion region;
  EXPECT_TRUE(cell.IsSameClass(&other));
  EXPECT_FALSE(cell.IsSameClass(&region));
}

}  // namespace
