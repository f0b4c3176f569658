// Tests of simhost::FirstInvalidUtf8: the word-at-a-time pass over ASCII finds a bad byte and keeps a valid
// sequence whole wherever either falls against the eight-byte words.
#include "simhost/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using simhost::FirstInvalidUtf8;
constexpr size_t npos = std::string_view::npos;

TEST(FirstInvalidUtf8, FindsTheFirstBadSequenceAtEveryPlaceInAWord) {
  const struct {
    const char* label;
    std::string sequence;
    bool valid;
  } rows[] = {
      {"two bytes", "\xC3\xA9", true},
      {"four bytes", "\xF0\x9F\x8E\xB5", true},
      {"a stray continuation byte", "\x80", false},
      {"an overlong form", "\xC0\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"a lead byte before ASCII",
       "\xE2"
       "a",
       false},
  };
  for (const auto& row : rows) {
    for (size_t at = 0; at <= 17; ++at) {
      SCOPED_TRACE(std::string(row.label) + " at " + std::to_string(at));
      const std::string text = std::string(at, 'a') + row.sequence + std::string(9, 'b') + "\xFF";
      // The \xFF at the end is the first bad byte when the sequence is valid.
      EXPECT_EQ(FirstInvalidUtf8(text), row.valid ? text.size() - 1 : at);
      EXPECT_EQ(FirstInvalidUtf8(std::string_view(text).substr(0, text.size() - 1)), row.valid ? npos : at);
    }
  }
}

TEST(FirstInvalidUtf8, ASequenceCutShortByTheEndIsInvalid) {
  EXPECT_EQ(FirstInvalidUtf8(""), npos);
  EXPECT_EQ(FirstInvalidUtf8(std::string(16, 'a')), npos);
  EXPECT_EQ(FirstInvalidUtf8(std::string(16, 'a') + "\xF0\x9F\x8E"), 16u);
  EXPECT_EQ(FirstInvalidUtf8(std::string(7, 'a') + "\xE2\x82"), 7u);
}

}  // namespace
