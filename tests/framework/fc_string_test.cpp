// Tests of FCString: the growth rule of EnsureCapacity, SetFromAscii's widening, CopyToUtf16Buffer's limit.
#include "framework/fc_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

// The value differs from zero and from the letters that Text produces, so any unit written by the
// copy shows.
constexpr char16_t kSentinel = 0xAAAA;

// The letters run from a to z and start over, so a shifted or cut copy is noticed. No character is
// zero, so c_str() has the full length.
std::string Text(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// The string's text units, checking that the terminator follows them.
std::u16string Units(const FCString& s) {
  // This is EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
  // returns void.
  EXPECT_EQ(s.buffer[s.length], 0) << "unterminated";
  return std::u16string(s.buffer, s.length);
}

}  // namespace

TEST(FCString, NewStringIsEmptyWithTenUnits) {
  const FCString s;
  EXPECT_EQ(s.capacity, 10u);
  EXPECT_EQ(s.length, 0u);
  ASSERT_NE(s.buffer, nullptr);
  EXPECT_EQ(s.buffer[0], 0);
}

// One string goes through all rows in order, so each row starts from the capacity the last one
// left. Shorter texts keep 80 units. Eighty characters and their terminator need 81, which brings
// the growth to 90.
TEST(FCString, SetFromAsciiGrowsByStepsAndNeverShrinks) {
  FCString s;
  const struct {
    size_t length;
    uint64_t capacity;
  } rows[] = {{.length = 19, .capacity = 20},
              {.length = 77, .capacity = 80},
              {.length = 14, .capacity = 80},
              {.length = 0, .capacity = 80},
              {.length = 80, .capacity = 90}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.length << " characters");
    const char16_t* before = s.buffer;
    const uint64_t capacityBefore = s.capacity;
    const std::string text = Text(row.length);
    s.SetFromAscii(text.c_str());
    EXPECT_EQ(s.capacity, row.capacity);
    EXPECT_EQ(s.length, row.length);
    EXPECT_EQ(Units(s), std::u16string(text.begin(), text.end()));
    if (s.capacity == capacityBefore) {
      EXPECT_EQ(s.buffer, before);
    }
  }
}

// The array is kept only while n + 1 is below the capacity. With 20 units, 18 keeps it, but 19
// replaces it although the new capacity is again 20. An unchanged capacity is therefore no proof
// that an earlier buffer pointer still holds.
TEST(FCString, EnsureCapacityReallocatesAtExactlyNPlusOne) {
  FCString s;
  s.SetFromAscii(Text(19).c_str());
  ASSERT_EQ(s.capacity, 20u);

  const char16_t* before = s.buffer;
  s.EnsureCapacity(18);
  EXPECT_EQ(s.buffer, before);
  EXPECT_EQ(s.capacity, 20u);

  s.EnsureCapacity(19);
  EXPECT_NE(s.buffer, before);
  EXPECT_EQ(s.capacity, 20u);
  EXPECT_EQ(std::u16string(s.buffer, 19), u"abcdefghijklmnopqrs");  // text kept; terminator is the caller's
}

TEST(FCString, EnsureCapacityStepFollowsTheCurrentCapacity) {
  const struct {
    const char* label;
    uint64_t first, afterFirst, second, afterSecond;
  } rows[] = {
      {.label = "step 10 from 10, whatever n",
       .first = 500,
       .afterFirst = 510,
       .second = 501,
       .afterSecond = 510},
      {.label = "step 10 up to capacity 1000",
       .first = 990,
       .afterFirst = 1000,
       .second = 1234,
       .afterSecond = 1240},
      {.label = "step 100 above 1000",
       .first = 1000,
       .afterFirst = 1010,
       .second = 1500,
       .afterSecond = 1600},
      {.label = "step 100 up to capacity 10000",
       .first = 9990,
       .afterFirst = 10000,
       .second = 12345,
       .afterSecond = 12400},
      {.label = "step 1000 above 10000",
       .first = 10500,
       .afterFirst = 10510,
       .second = 12345,
       .afterSecond = 13000},
      {.label = "a multiple of 1000 is not enough",
       .first = 10500,
       .afterFirst = 10510,
       .second = 20000,
       .afterSecond = 21000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Each row needs a new string, because the first call relies on the starting capacity of 10
    // and its step of 10 to reach the capacity under test.
    FCString s;
    s.EnsureCapacity(row.first);
    EXPECT_EQ(s.capacity, row.afterFirst);
    // The step comes from the capacity before this call, not from n. From 1000, a request for 1234
    // gives 1240 with step 10; from 1010, a request for 1500 gives 1600 with step 100, as the
    // result must lie strictly above n.
    s.EnsureCapacity(row.second);
    EXPECT_EQ(s.capacity, row.afterSecond);
  }
}

// Growing changes the buffer and the capacity but not the length.
TEST(FCString, EnsureCapacityKeepsTheTextWhenGrowing) {
  FCString s;
  s.SetFromAscii("Brenvar");
  s.EnsureCapacity(2000);
  EXPECT_EQ(s.capacity, 2010u);
  EXPECT_EQ(std::u16string(s.buffer, 7), u"Brenvar");
  EXPECT_EQ(s.length, 7u);
}

TEST(FCString, UnrepresentableSizesThrowAndLeaveTheStringAlone) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // n + 1 wraps; n + step wraps; the byte count does not fit in 64 bits.
  for (uint64_t n : {kMax, kMax - 5, kMax / 2, kMax / 2 - 100}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    FCString s;
    s.SetFromAscii("abc");
    const char16_t* before = s.buffer;
    EXPECT_THROW(s.EnsureCapacity(n), std::bad_alloc);
    EXPECT_EQ(s.buffer, before);
    EXPECT_EQ(s.capacity, 10u);
    EXPECT_EQ(Units(s), u"abc");
  }
}

// Where char is signed, the byte E9 is negative and would widen to FFE9 rather than 00E9. The
// bytes 7F and 80 stand on either side of that border.
TEST(FCString, SetFromAsciiWidensBytesAsUnsigned) {
  FCString s;
  s.SetFromAscii("caf\xE9 \x7F\x80\xFF");
  EXPECT_EQ(Units(s), (std::u16string{u'c', u'a', u'f', 0x00E9, u' ', 0x007F, 0x0080, 0x00FF}));
}

TEST(FCString, CopyToUtf16BufferWritesAtMost63UnitsAndAZero) {
  const struct {
    size_t length;
    size_t copied;
  } rows[] = {{.length = 77, .copied = 63}, {.length = 64, .copied = 63}, {.length = 63, .copied = 63},
              {.length = 62, .copied = 62}, {.length = 14, .copied = 14}, {.length = 0, .copied = 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.length << " units");
    FCString s;
    const std::string text = Text(row.length);
    s.SetFromAscii(text.c_str());
    // With 128 units there is room for the longest text, 77 units and a zero, so a copy without a
    // limit would show as overwritten sentinels instead of running out of the vector.
    std::vector<char16_t> destination(128, kSentinel);
    s.CopyToUtf16Buffer(destination.data());
    EXPECT_EQ(std::u16string(destination.data(), row.copied),
              std::u16string(text.begin(), text.begin() + row.copied));
    EXPECT_EQ(destination[row.copied], 0);
    // The units after the terminator must be left untouched: the rest of the destination is not
    // padded with zeros.
    for (size_t i = row.copied + 1; i < destination.size(); ++i) {
      ASSERT_EQ(destination[i], kSentinel) << "unit " << i;
    }
  }
}

// A null destination is accepted and ignored, and the source string keeps its text.
TEST(FCString, CopyToNullWritesNothing) {
  FCString s;
  s.SetFromAscii("Brenvar");
  s.CopyToUtf16Buffer(nullptr);
  EXPECT_EQ(Units(s), u"Brenvar");
}
