// Tests of the terminal width of UTF-8 text: combining marks, wide characters and broken bytes.
#include "app/display_width.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayWidth, CountsColumnsNotBytes) {
  const struct {
    const char* text;
    size_t width;
  } cases[] = {
      {"", 0},
      {"Violin (P1)", 11},
      {"Clarinet in B\u266D", 14},  // the flat sign: 3 bytes, one column
      {"Cafe\u0301", 4},            // e and a combining acute: one column
      {"\u7B1B\u5B50", 4},          // two wide characters
      {"A\xFF"
       "B",
       3},                      // a stray byte counts one
      {"\xE2\x99", 2},          // a cut sequence: each byte one
      {"\xF0\x9F\x8E\xB5", 2},  // a musical-note emoji: wide
      {"x\u200By", 2},          // a zero-width space
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(app::DisplayWidth(row.text), row.width);
  }
}

TEST(DisplayWidth, PadsToColumns) {
  EXPECT_EQ(app::PadToWidth("B\u266D", 4), "B\u266D  ");
  EXPECT_EQ(app::PadToWidth("\u7B1B", 4), "\u7B1B  ");
  EXPECT_EQ(app::PadToWidth("longer", 4), "longer ");
  EXPECT_EQ(app::PadLeftToWidth("B\u266D", 4), "  B\u266D");
}

}  // namespace
