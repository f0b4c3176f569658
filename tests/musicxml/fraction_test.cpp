// Tests of musicxml/fraction: exact arithmetic, lowest terms, overflow, host units and divisions.
#include "musicxml/fraction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <utility>

namespace musicxml {

// Checks Fraction against tables of expected values and, for sums and comparisons, against a
// separate calculation in 128 bits. Arithmetic returns an optional, and the tests expect it to be
// empty when the reduced result does not fit 64-bit terms or the divisor is zero. PrintTo lets
// GoogleTest show a Fraction as text in a failure; it stands outside the unnamed namespace because
// it is found by argument-dependent lookup in the namespace of Fraction.
void PrintTo(const Fraction& f, std::ostream* os) { *os << f.ToString(); }

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kTwo53 = int64_t{1} << 53;

TEST(Fraction, TermsAreLowestWithThePositiveDenominator) {
  struct Case {
    int64_t num, den, want_num, want_den;
  };
  // Zero takes the denominator 1 whatever it was given. The kMin rows reduce terms whose
  // magnitude, 2^63, has no positive int64_t.
  const Case cases[] = {
      {4, 6, 2, 3}, {1, -2, -1, 2}, {-3, -9, 1, 3}, {0, -5, 0, 1}, {kMin, kMin, 1, 1}, {kMin, 2, kMin / 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
    const Fraction f(c.num, c.den);
    EXPECT_EQ(f.num(), c.want_num);
    EXPECT_EQ(f.den(), c.want_den);
  }
  EXPECT_EQ(Fraction(-1, 3).ToString(), "-1/3");
  EXPECT_EQ(Fraction(6, 3).ToString(), "2");
}

TEST(Fraction, ArithmeticIsExact) {
  EXPECT_EQ(Fraction(1, 3).Plus(Fraction(1, 6)), Fraction(1, 2));
  EXPECT_EQ(Fraction(1, 3).Minus(Fraction(1, 2)), Fraction(-1, 6));
  EXPECT_EQ(Fraction(2, 3).Times(Fraction(3, 4)), Fraction(1, 2));
  EXPECT_EQ(Fraction(1, 2).DividedBy(Fraction(-1, 4)), Fraction(-2));
  // Three triplet eighths make a quarter exactly, where 1024ths of a quarter would not.
  std::optional<Fraction> sum = Fraction(1, 3);
  // The arrows dereference the optional from the step before, so the sum relies on 2/3 fitting on
  // its way to 1.
  sum = sum->Plus(Fraction(1, 3))->Plus(Fraction(1, 3));
  EXPECT_EQ(sum, Fraction(1));
  // Terms beyond 64 bits in between are fine when the result fits.
  EXPECT_EQ(Fraction(1, kMax).Times(Fraction(kMax, 2)), Fraction(1, 2));
  EXPECT_EQ(Fraction(kMax - 1, kMax).Plus(Fraction(1, kMax)), Fraction(1));
}

TEST(Fraction, ResultsThatDoNotFitGiveNothing) {
  const __int128 big = static_cast<__int128>(1) << 100;
  // 2^127 fits only the unsigned type, so the shift is made there and the conversion gives the
  // lowest __int128.
  const __int128 int128_min = static_cast<__int128>(static_cast<unsigned __int128>(1) << 127);
  EXPECT_EQ(Fraction::Make(1, 0), std::nullopt);
  EXPECT_EQ(Fraction::Make(big + 1, 3), std::nullopt);
  EXPECT_EQ(Fraction::Make(1, big + 1), std::nullopt);
  // The value is 2^63, one more than kMax.
  EXPECT_EQ(Fraction::Make(kMin, -1), std::nullopt);
  EXPECT_EQ(Fraction::Make(int128_min, -1), std::nullopt);
  EXPECT_EQ(Fraction(kMax).Plus(Fraction(1)), std::nullopt);
  EXPECT_EQ(Fraction(kMin).Minus(Fraction(1)), std::nullopt);
  // kMax / 2 + 1 is 2^62, and doubling it gives 2^63, again one too many.
  EXPECT_EQ(Fraction(kMax / 2 + 1).Times(Fraction(2)), std::nullopt);
  EXPECT_EQ(Fraction(1, kMax).Times(Fraction(1, 3)), std::nullopt);
  EXPECT_EQ(Fraction(1).DividedBy(Fraction(0)), std::nullopt);
  // Huge terms with a huge common factor reduce to a value that fits.
  EXPECT_EQ(Fraction::Make(big * 3, big * -2), Fraction(-3, 2));
  EXPECT_EQ(Fraction::Make(int128_min, int128_min), Fraction(1));
  // 2^64 / -2 is -2^63, which fits only because the sign moves to the numerator: the positive
  // value would not.
  EXPECT_EQ(Fraction::Make(static_cast<__int128>(1) << 64, -2), Fraction(kMin));
}

// Sums, differences and comparisons are made in 64 bits where the terms allow and in 128 where they do not;
// either way the result is the exact value in lowest terms, as a 128-bit reference computes it.
TEST(Fraction, SumsAndComparisonsAreExactOnBothSidesOfThe64BitLimit) {
  // Needs a positive den. Euclid's loop leaves the greatest common divisor in a: for 4/6 the pair
  // goes (4, 6), (6, 4), (4, 2), (2, 0), giving 2/3. For num 0 the divisor is den itself, giving
  // 0/1. The sums passed in cannot overflow, as each product is at most 2^126 in size.
  const auto reference = [](__int128 num, __int128 den) -> std::optional<std::pair<int64_t, int64_t>> {
    __int128 a = num < 0 ? -num : num, b = den;
    while (b != 0) a = std::exchange(b, a % b);
    num /= a;
    den /= a;
    if (num < kMin || num > kMax || den > kMax) return std::nullopt;
    return std::pair<int64_t, int64_t>(static_cast<int64_t>(num), static_cast<int64_t>(den));
  };
  // Exposes the stored terms, so that a result not in lowest terms fails even if it has the right
  // value.
  const auto terms = [](const std::optional<Fraction>& f) -> std::optional<std::pair<int64_t, int64_t>> {
    if (!f) return std::nullopt;
    return std::pair<int64_t, int64_t>(f->num(), f->den());
  };
  const Fraction values[] = {
      Fraction(0),           Fraction(1, 3),
      Fraction(-5, 12),      Fraction(kMax),
      Fraction(kMin),        Fraction(kMin + 1),
      Fraction(kMax, 2),     Fraction(1, 2),
      Fraction(kMax, 3),     Fraction(1, kMax),
      Fraction(-1, kMax),    Fraction(kMax - 1, kMax),
      Fraction(1, 1 << 30),  Fraction(3, 1 << 31),
      Fraction(kMin / 2, 3), Fraction(-kMax, kMax - 2),
      Fraction(1ll << 53),   Fraction(-(1ll << 53) - 1, 3),
  };
  for (const Fraction& a : values) {
    for (const Fraction& b : values) {
      SCOPED_TRACE(a.ToString() + " and " + b.ToString());
      // Both denominators are positive, so a < b holds exactly when a.num() * b.den() is below
      // this product, with no change of direction.
      const __int128 cross = static_cast<__int128>(b.num()) * a.den();
      const __int128 den = static_cast<__int128>(a.den()) * b.den();
      EXPECT_EQ(terms(a.Plus(b)), reference(static_cast<__int128>(a.num()) * b.den() + cross, den));
      EXPECT_EQ(terms(a.Minus(b)), reference(static_cast<__int128>(a.num()) * b.den() - cross, den));
      EXPECT_EQ(a < b, static_cast<__int128>(a.num()) * b.den() < cross);
      EXPECT_EQ(a == b, static_cast<__int128>(a.num()) * b.den() == cross);
    }
  }
}

TEST(Fraction, FloorUnitsRoundsTowardMinusInfinity) {
  struct Case {
    Fraction value;
    int64_t units;
  };
  const Case cases[] = {
      {Fraction(1, 3), 341},
      {Fraction(2, 3), 682},
      {Fraction(-1, 3), -342},
      {Fraction(3, 2), 1536},
      {Fraction(-1), -1024},
      {Fraction(1, 2048), 0},
      {Fraction(-1, 2048), -1},
      {Fraction(kMax), kMax},
      {Fraction(kMin), kMin},
      // 2^53 quarters are 2^63 units, one past what 64 bits hold.
      {Fraction(kTwo53, 3), static_cast<int64_t>((static_cast<__int128>(kTwo53) * 1024) / 3)},
      {Fraction(-kTwo53, 3), static_cast<int64_t>(-((static_cast<__int128>(kTwo53) * 1024 + 2) / 3))},
  };
  // For -1/3 the exact count is -341.33, which rounds down to -342 where truncation would give
  // -341. Counts past 64 bits are expected to stop at the limit: kMax quarters give kMax and kMin
  // quarters give kMin.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.ToString());
    EXPECT_EQ(c.value.FloorUnits(), c.units);
  }
  EXPECT_EQ(FromUnits(512), Fraction(1, 2));
}

TEST(Fraction, DivisionsFitOnlyWholeNumbers) {
  struct Case {
    Fraction value;
    int64_t divisions;
    bool fits;
    int64_t in_divisions;
  };
  const Case cases[] = {
      {Fraction(1, 3), 3, true, 1}, {Fraction(1, 3), 6, true, 2},   {Fraction(1, 3), 2, false, 0},
      {Fraction(3, 2), 4, true, 6}, {Fraction(-1, 2), 2, true, -1}, {Fraction(0), 1, true, 0},
      {Fraction(1), 0, false, 0},   {Fraction(1), -4, false, 0},    {Fraction(kMax), 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.ToString() + " in " + std::to_string(c.divisions));
    // 1/3 in 6 divisions is 2, while 2 divisions would need 2/3 of one. Zero or negative divisions
    // fit nothing, and kMax in 2 divisions is whole but overflows. InDivisions is called only
    // after a fit, so the 0 in the other rows is not compared.
    EXPECT_EQ(c.value.FitsDivisions(c.divisions), c.fits);
    if (c.fits) {
      EXPECT_EQ(c.value.InDivisions(c.divisions), c.in_divisions);
    }
  }
}

TEST(Fraction, OrderingIsExactEvenNearTheLimits) {
  const Fraction ascending[] = {
      Fraction(kMin),           Fraction(-1, 2), Fraction(-1, 3),          Fraction(0),    Fraction(1, 3),
      Fraction(kMax - 1, kMax), Fraction(1),     Fraction(kMax, kMax - 1), Fraction(kMax),
  };
  // Neighbours are compared, which is enough for a sorted list. (kMax - 1) / kMax and 1 would be
  // the same double, so a floating-point comparison would fail here.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(ascending[i].ToString() + " < " + ascending[i + 1].ToString());
    EXPECT_LT(ascending[i], ascending[i + 1]);
    EXPECT_GT(ascending[i + 1], ascending[i]);
    EXPECT_NE(ascending[i], ascending[i + 1]);
  }
  EXPECT_EQ(Fraction(2, 4) <=> Fraction(1, 2), std::strong_ordering::equal);
}

}  // namespace
}  // namespace musicxml
