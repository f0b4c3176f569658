// Tests of musicxml/notation: type values, the one value that says a duration, and tied values on beats.
#include "musicxml/notation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace musicxml {

// Stands outside the unnamed namespace, beside NoteValue, so that GoogleTest finds it by
// argument-dependent lookup. A dotted 16th in 5:4 prints as "16th. 5:4", and a plain value prints
// no ratio.
void PrintTo(const NoteValue& v, std::ostream* os) {
  *os << v.type;
  for (int i = 0; i < v.dots; ++i) *os << '.';
  if (!v.ratio.IsNone()) *os << " " << v.ratio.actual << ":" << v.ratio.normal;
}

namespace {

constexpr TupletRatio kNone{};
constexpr TupletRatio kTriplet{3, 2};
constexpr TupletRatio kQuintuplet{5, 4};
constexpr TupletRatio kNine{9, 8};

// The order matters: the halving test below walks it from the longest type to the shortest and
// expects each to last half of the one before.
const char* const kAllTypes[] = {"maxima", "long", "breve", "whole", "half",  "quarter", "eighth",
                                 "16th",   "32nd", "64th",  "128th", "256th", "512th",   "1024th"};

TEST(Notation, TypesHalveFromMaximaTo1024th) {
  // Durations are counted in quarter notes, so a maxima is 32 and, thirteen halvings later, a
  // 1024th is 1/256.
  Fraction expected(32);
  for (const char* type : kAllTypes) {
    SCOPED_TRACE(type);
    EXPECT_EQ(TypeDuration(type), expected);
    // Doubling the denominator halves the value exactly, without a floating-point step.
    expected = Fraction(expected.num(), expected.den() * 2);
  }
  // Names match by exact spelling and case; an unknown or empty one gives no value rather than a
  // zero duration.
  EXPECT_EQ(TypeDuration("Quarter"), std::nullopt);
  EXPECT_EQ(TypeDuration("2048th"), std::nullopt);
  EXPECT_EQ(TypeDuration(""), std::nullopt);
}

TEST(Notation, DurationCountsDotsAndRatio) {
  struct Case {
    const char* type;
    int dots;
    TupletRatio ratio;
    Fraction duration;
  };
  // A value is its type's length, lengthened by its dots, times normal over actual. The dotted
  // 16th in 5:4 is 1/4 * 3/2 * 4/5 = 3/10, and three dots make a whole 4 * 15/8 = 15/2. An unknown
  // type or a ratio with a zero side gives 0, so no division by zero is reached.
  const Case cases[] = {
      {"half", 1, kNone, Fraction(3)},         {"quarter", 2, kNone, Fraction(7, 4)},
      {"eighth", 0, kTriplet, Fraction(1, 3)}, {"16th", 1, kQuintuplet, Fraction(3, 10)},
      {"whole", 3, kNone, Fraction(15, 2)},    {"crotchet", 0, kNone, Fraction(0)},
      {"quarter", 0, {0, 2}, Fraction(0)},
  };
  for (const Case& c : cases) {
    const NoteValue value{c.type, c.dots, c.ratio};
    SCOPED_TRACE(testing::PrintToString(value));
    EXPECT_EQ(value.Duration(), c.duration);
  }
}

TEST(Notation, FindNoteValueSaysADurationWithTheFewestDots) {
  struct Case {
    const char* label;
    Fraction duration;
    TupletRatio preferred;
    std::optional<NoteValue> want;
  };
  // Fewer dots win over the preferred ratio: 1/2 with 3:2 preferred is a plain 8th, though a
  // dotted 8th in 3:2 lasts 3/4 * 2/3 = 1/2 too. When neither a plain value nor a triplet fits,
  // the odd part of the denominator gives the ratio: 3/7 is a dotted 8th in 7:4, 3/4 * 4/7. The
  // longest value offered is a double-dotted maxima, 32 * 7/4 = 56, so 64 has none.
  const Case cases[] = {
      {"quarter", Fraction(1), kNone, NoteValue{"quarter", 0, kNone}},
      {"dotted 8th", Fraction(3, 4), kNone, NoteValue{"eighth", 1, kNone}},
      {"double-dotted quarter", Fraction(7, 4), kNone, NoteValue{"quarter", 2, kNone}},
      {"half", Fraction(2), kNone, NoteValue{"half", 0, kNone}},
      {"whole", Fraction(4), kNone, NoteValue{"whole", 0, kNone}},
      {"breve", Fraction(8), kNone, NoteValue{"breve", 0, kNone}},
      {"dotted maxima", Fraction(48), kNone, NoteValue{"maxima", 1, kNone}},
      {"1024th", Fraction(1, 256), kNone, NoteValue{"1024th", 0, kNone}},
      {"triplet 8th by fallback", Fraction(1, 3), kNone, NoteValue{"eighth", 0, kTriplet}},
      {"triplet 8th preferred", Fraction(1, 3), kTriplet, NoteValue{"eighth", 0, kTriplet}},
      {"triplet quarter", Fraction(2, 3), kNone, NoteValue{"quarter", 0, kTriplet}},
      {"quintuplet 16th", Fraction(1, 5), kQuintuplet, NoteValue{"16th", 0, kQuintuplet}},
      {"quintuplet 16th not preferred", Fraction(1, 5), kNone, NoteValue{"16th", 0, kQuintuplet}},
      {"quintuplet 8th not preferred", Fraction(2, 5), kNone, NoteValue{"eighth", 0, kQuintuplet}},
      {"septuplet dotted 8th", Fraction(3, 7), kNone, NoteValue{"eighth", 1, {7, 4}}},
      {"nonuplet 32nd", Fraction(1, 9), kNone, NoteValue{"32nd", 0, {9, 8}}},
      {"triplet before an implied sextuplet", Fraction(1, 6), kNone, NoteValue{"16th", 0, kTriplet}},
      {"preferred ratio before none", Fraction(1, 3), kTriplet, NoteValue{"eighth", 0, kTriplet}},
      {"fewer dots before the preferred ratio", Fraction(1, 2), kTriplet, NoteValue{"eighth", 0, kNone}},
      {"none when the preferred ratio has nothing", Fraction(1, 2), kQuintuplet,
       NoteValue{"eighth", 0, kNone}},
      {"unusable preferred ratio is ignored", Fraction(1, 2), {0, 4}, NoteValue{"eighth", 0, kNone}},
      {"quarter tied to 16th", Fraction(5, 4), kNone, std::nullopt},
      {"triple-dotted is not offered", Fraction(15, 8), kNone, std::nullopt},
      {"longer than a double-dotted maxima", Fraction(64), kNone, std::nullopt},
      {"shorter than a 1024th", Fraction(1, 512), kNone, std::nullopt},
      {"zero", Fraction(0), kNone, std::nullopt},
      {"negative", Fraction(-1), kNone, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FindNoteValue(c.duration, c.preferred), c.want);
  }
}

TEST(Notation, FindNoteValueGivesBackEveryValueItCanSay) {
  for (const char* type : kAllTypes) {
    for (int dots = 0; dots <= 2; ++dots) {
      for (const TupletRatio ratio : {kNone, kTriplet, kQuintuplet}) {
        // A dotted value in 3:2 is also a plain one: the value with fewer dots is found.
        const NoteValue value{type, dots, ratio};
        SCOPED_TRACE(testing::PrintToString(value));
        const std::optional<NoteValue> found = FindNoteValue(value.Duration(), ratio);
        // ASSERT, because the next lines dereference the result.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->Duration(), value.Duration());
        // Full equality would be too strict: a dotted 8th in 3:2 comes back as a plain 8th. The
        // same duration with no more dots is what is promised.
        EXPECT_LE(found->dots, value.dots);
      }
    }
  }
}

TEST(Notation, TiedValuesCutAtTheCoarsestGridLineInside) {
  struct Case {
    const char* label;
    Fraction start;
    Fraction duration;
    TupletRatio preferred;
    std::vector<NoteValue> want;
  };
  const NoteValue quarter{"quarter", 0, kNone};
  const NoteValue sixteenth{"16th", 0, kNone};
  const NoteValue half{"half", 0, kNone};
  const NoteValue whole{"whole", 0, kNone};
  // The span is cut until each piece is a single value. From 7/4 for 11/4 it ends at 9/2: the 16th
  // reaches beat 2, the half reaches the barline at 4, and an 8th is left. From 0 for 40, wholes
  // are cut off at 4 and 8 until the remaining 32 is one maxima. Off every grid, 9/41 becomes 8/41
  // + 1/41 in 41:32. A span of 513/512 would leave 1/512, shorter than a 1024th, so the result is
  // empty rather than a quarter alone.
  const Case cases[] = {
      {"a value that fits is one piece", Fraction(1, 4), Fraction(3, 2), kNone, {{"quarter", 1, kNone}}},
      {"16th up to the beat, then the beat", Fraction(3, 4), Fraction(5, 4), kNone, {sixteenth, quarter}},
      {"beat, then the 16th past it", Fraction(0), Fraction(5, 4), kNone, {quarter, sixteenth}},
      {"up to the half bar, then a half",
       Fraction(1, 4),
       Fraction(15, 4),
       kNone,
       {{"quarter", 2, kNone}, half}},
      {"whole-note lines first", Fraction(0), Fraction(40), kNone, {whole, whole, {"maxima", 0, kNone}}},
      {"cut into three", Fraction(7, 4), Fraction(11, 4), kNone, {sixteenth, half, {"eighth", 0, kNone}}},
      {"triplet pieces", Fraction(0), Fraction(5, 3), kNone, {quarter, {"quarter", 0, kTriplet}}},
      {"triplet pieces in a preferred triplet",
       Fraction(0),
       Fraction(5, 3),
       kTriplet,
       {quarter, {"quarter", 0, kTriplet}}},
      {"triplet pieces from off the beat",
       Fraction(1, 3),
       Fraction(5, 3),
       kNone,
       {{"quarter", 0, kTriplet}, quarter}},
      {"a triplet quarter across the beat stays one piece",
       Fraction(2, 3),
       Fraction(2, 3),
       kNone,
       {{"quarter", 0, kTriplet}}},
      {"quintuplet 16th preferred", Fraction(1, 5), Fraction(1, 5), kQuintuplet, {{"16th", 0, kQuintuplet}}},
      {"quintuplet 16th in the ratio it implies",
       Fraction(1, 5),
       Fraction(1, 5),
       kNone,
       {{"16th", 0, kQuintuplet}}},
      {"quintuplet pieces", Fraction(0), Fraction(11, 5), kNone, {half, {"16th", 0, kQuintuplet}}},
      {"off every grid: all of it in the implied ratio",
       Fraction(1, 3),
       Fraction(9, 41),
       kNone,
       {{"16th", 0, {41, 32}}, {"128th", 0, {41, 32}}}},
      {"one piece that cannot be said empties all", Fraction(0), Fraction(513, 512), kNone, {}},
      {"zero", Fraction(1), Fraction(0), kNone, {}},
      {"negative", Fraction(1), Fraction(-1), kNone, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TiedValues(c.start, c.duration, c.preferred), c.want);
  }
}

TEST(Notation, TiedValuesOfLongSpansAreWholesThenTheRest) {
  // 1601/4 is 400 quarters and a 16th. The extra 1/4 keeps every longer remainder from being one
  // value, so here wholes are cut off down to the last 16th, with no maxima as in the 40-quarter
  // case.
  std::vector<NoteValue> want(100, NoteValue{"whole", 0, kNone});
  want.push_back({"16th", 0, kNone});
  EXPECT_EQ(TiedValues(Fraction(0), Fraction(1601, 4)), want);
  // A corrupt length is refused rather than spelled in billions of ties.
  EXPECT_TRUE(TiedValues(Fraction(0), Fraction(int64_t{1} << 40)).empty());
}

TEST(Notation, RoundedFromTellsAValueItsDivisionsCannotSay) {
  struct Case {
    const char* label;
    const char* type;
    TupletRatio ratio;
    Fraction duration;
    int64_t divisions;
    bool want;
  };
  // A 9:8 8th lasts 1/2 * 8/9 = 4/9 of a quarter, or 213 1/3 of 480 divisions. So 213 and 214 are
  // roundings of it and 215 is not. With 18 divisions it is exactly 8, and a value the divisions
  // can say is not called rounded even when the duration matches it.
  const Case cases[] = {
      {"a 9:8 8th rounded down", "eighth", kNine, Fraction(213, 480), 480, true},
      {"a 9:8 8th rounded up", "eighth", kNine, Fraction(214, 480), 480, true},
      {"more than a division off", "eighth", kNine, Fraction(215, 480), 480, false},
      {"a 9:8 8th that the divisions say", "eighth", kNine, Fraction(8, 18), 18, false},
      {"a triplet 8th that the divisions say", "eighth", kTriplet, Fraction(160, 480), 480, false},
      {"a plain 8th", "eighth", kNone, Fraction(240, 480), 480, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(RoundedFrom(NoteValue{c.type, 0, c.ratio}, c.duration, c.divisions), c.want);
  }
}

TEST(Notation, RoundedValuesSayADurationInItsOwnRatio) {
  struct Piece {
    const char* type;
    int dots;
    Fraction length;
  };
  // `length` is the exact share of the duration a piece takes, which can differ from what its
  // written value says, as the first piece absorbs the rounding.
  struct Case {
    const char* label;
    Fraction duration;
    TupletRatio ratio;
    std::vector<Piece> want;
  };
  // 480 divisions: a 9:8 8th is 213 1/3, a 9:8 32nd 53 1/3.
  const Case cases[] = {
      {"an 8th and a 32nd: the first keeps the rounding, the 32nd is exact",
       Fraction(267, 480),
       kNine,
       {{"eighth", 0, Fraction(641, 1440)}, {"32nd", 0, Fraction(1, 9)}}},
      {"a double-dotted 8th", Fraction(373, 480), kNine, {{"eighth", 2, Fraction(373, 480)}}},
      {"a start a division off", Fraction(161, 480), kNine, {{"16th", 1, Fraction(161, 480)}}},
      {"a start 4 1/3 divisions off, inside a 9:8 group's rounding",
       Fraction(209, 480),
       kNine,
       {{"eighth", 0, Fraction(209, 480)}}},
      {"shorter than the group's rounding can tell", Fraction(7, 480), kNine, {}},
      {"a triplet 16th and double-dotted 32nd that the divisions say",
       Fraction(150, 480),
       kTriplet,
       {{"16th", 0, Fraction(1, 6)}, {"32nd", 2, Fraction(7, 48)}}},
      {"no ratio", Fraction(267, 480), kNone, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<RoundedValue> got = RoundedValues(c.duration, c.ratio, 480);
    // ASSERT, since the loop below indexes the expected pieces by the position of the found ones.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // Each piece must carry the ratio that was passed in, even where another would say the same
      // length.
      EXPECT_EQ(got[i].value, (NoteValue{c.want[i].type, c.want[i].dots, c.ratio})) << i;
      EXPECT_EQ(got[i].length, c.want[i].length) << i;
    }
  }
}

}  // namespace
}  // namespace musicxml
