// Exact fractions of a quarter note; see musicxml/fraction.h.
#include "musicxml/fraction.h"

#include <bit>
#include <cassert>
#include <cstdlib>
#include <limits>
#include <utility>

namespace musicxml {
namespace {

// Magnitudes are taken unsigned, so that the most negative __int128 has one.
unsigned __int128 Magnitude(__int128 v) {
  return v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
}

// Euclid's remainders; when a < b the first round only swaps the two. Gcd(0, b) is b, so a zero
// numerator reduces to 0/1. Make uses this only for terms that Small turns away.
unsigned __int128 Gcd(unsigned __int128 a, unsigned __int128 b) {
  while (b != 0) {
    const unsigned __int128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

bool Fits(__int128 v) {
  return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// Division in C++ truncates toward zero, so a negative quotient with a remainder is one too high:
// -7 / 2 gives -3 with remainder -1, and the floor is -4.
__int128 FloorDiv(__int128 a, __int128 b) {  // b > 0
  __int128 q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// Binary gcd of two 64-bit magnitudes, not both 0.
uint64_t Gcd64(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  // The factors of two common to both are set aside here and shifted back at the end. For 12 and
  // 18, shift is 1, a becomes 3, b goes 9, 6, 3, 0, and the result is 3 << 1 = 6.
  const int shift = std::countr_zero(a | b);
  a >>= std::countr_zero(a);
  do {
    b >>= std::countr_zero(b);
    // Both are odd here. The swap keeps a <= b, so the unsigned subtraction cannot wrap, and the
    // difference is even, so the next round strips at least one bit.
    if (a > b) std::swap(a, b);
    b -= a;
  } while (b != 0);
  return a << shift;
}

// Neither the most negative value nor outside 64 bits: a magnitude and a negation that fit.
bool Small(__int128 v) {
  return v > std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

}  // namespace

Fraction::Fraction(int64_t num, int64_t den) {
  const std::optional<Fraction> made = Make(num, den);
  assert(made && "den 0, or lowest terms beyond 64 bits: Make says so");
  // When assertions are compiled out, a value that Make refuses leaves this object at its default,
  // 0/1.
  if (made) *this = *made;
}

std::optional<Fraction> Fraction::Make(__int128 num, __int128 den) {
  // Every result has a positive denominator and no common factor; the defaulted operator==
  // compares the two fields and relies on that. Make(6, -4) divides by 2 to 3/-2 and stores -3/2.
  if (den == 0) return std::nullopt;
  // The same lowest terms in 64-bit arithmetic, where the terms allow it (nearly always).
  if (Small(num) && Small(den)) {
    int64_t n = static_cast<int64_t>(num), d = static_cast<int64_t>(den);
    // den is not 0, so Gcd64 gets at least one nonzero value. Small has ruled out the most
    // negative value, so both negations are defined and the gcd fits in int64_t.
    const int64_t g = static_cast<int64_t>(
        Gcd64(static_cast<uint64_t>(n < 0 ? -n : n), static_cast<uint64_t>(d < 0 ? -d : d)));
    if (g > 1) {
      n /= g;
      d /= g;
    }
    Fraction f;
    f.num_ = d < 0 ? -n : n;
    f.den_ = d < 0 ? -d : d;
    return f;
  }
  const unsigned __int128 g = Gcd(Magnitude(num), Magnitude(den));
  if (g > 1) {
    num /= static_cast<__int128>(g);
    den /= static_cast<__int128>(g);
  }
  if (den < 0) {
    constexpr __int128 kMin = static_cast<__int128>(static_cast<unsigned __int128>(1) << 127);
    if (num == kMin || den == kMin) return std::nullopt;  // no negation, and far outside 64 bits
    num = -num;
    den = -den;
  }
  // Tested only after reduction, so that a large product whose lowest terms fit is still accepted.
  if (!Fits(num) || !Fits(den)) return std::nullopt;
  Fraction f;
  f.num_ = static_cast<int64_t>(num);
  f.den_ = static_cast<int64_t>(den);
  return f;
}

// In 64 bits where the terms allow; otherwise in 128, where products of two 64-bit terms and their sum or
// difference fit. Both give the same lowest terms.
std::optional<Fraction> Fraction::Plus(const Fraction& o) const {
  int64_t sum, left, right, den;
  // Equal denominators need no products, but the sum may still reduce: 1/4 + 1/4 is 2/4, which
  // Make turns into 1/2.
  if (den_ == o.den_ && !__builtin_add_overflow(num_, o.num_, &sum)) return Make(sum, den_);
  if (!__builtin_mul_overflow(num_, o.den_, &left) && !__builtin_mul_overflow(o.num_, den_, &right) &&
      !__builtin_add_overflow(left, right, &sum) && !__builtin_mul_overflow(den_, o.den_, &den))
    return Make(sum, den);
  return Make(static_cast<__int128>(num_) * o.den_ + static_cast<__int128>(o.num_) * den_,
              static_cast<__int128>(den_) * o.den_);
}

std::optional<Fraction> Fraction::Minus(const Fraction& o) const {
  int64_t difference, left, right, den;
  if (den_ == o.den_ && !__builtin_sub_overflow(num_, o.num_, &difference)) return Make(difference, den_);
  if (!__builtin_mul_overflow(num_, o.den_, &left) && !__builtin_mul_overflow(o.num_, den_, &right) &&
      !__builtin_sub_overflow(left, right, &difference) && !__builtin_mul_overflow(den_, o.den_, &den))
    return Make(difference, den);
  return Make(static_cast<__int128>(num_) * o.den_ - static_cast<__int128>(o.num_) * den_,
              static_cast<__int128>(den_) * o.den_);
}

std::optional<Fraction> Fraction::Times(const Fraction& o) const {
  return Make(static_cast<__int128>(num_) * o.num_, static_cast<__int128>(den_) * o.den_);
}

std::optional<Fraction> Fraction::DividedBy(const Fraction& o) const {
  // A zero divisor gives nothing. A negative one makes the denominator below negative, and Make
  // moves the sign: 1/2 by -3/4 is 4/-6, stored as -2/3.
  if (o.num_ == 0) return std::nullopt;
  return Make(static_cast<__int128>(num_) * o.den_, static_cast<__int128>(den_) * o.num_);
}

int64_t Fraction::FloorUnits() const {
  int64_t scaled;
  if (!__builtin_mul_overflow(num_, kUnitsPerQuarter, &scaled)) {
    const int64_t q = scaled / den_;
    // The same correction as in FloorDiv: -1/3 scales to -1024/3, which truncates to -341 and is
    // stepped down to -342.
    return scaled % den_ != 0 && scaled < 0 ? q - 1 : q;
  }
  const __int128 units = FloorDiv(static_cast<__int128>(num_) * kUnitsPerQuarter, den_);
  // Out of range, the result is clamped to the nearest 64-bit limit instead of failing.
  if (units > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (units < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(units);
}

bool Fraction::FitsDivisions(int64_t divisions) const {
  if (divisions <= 0) return false;
  const __int128 scaled = static_cast<__int128>(num_) * divisions;
  // 3/2 at 4 divisions is 12 / 2 = 6 and fits; at 1 division 3 % 2 leaves a remainder and it does
  // not.
  return scaled % den_ == 0 && Fits(scaled / den_);
}

int64_t Fraction::InDivisions(int64_t divisions) const {
  return static_cast<int64_t>(static_cast<__int128>(num_) * divisions / den_);
}

std::string Fraction::ToString() const {
  return den_ == 1 ? std::to_string(num_) : std::to_string(num_) + "/" + std::to_string(den_);
}

std::strong_ordering operator<=>(const Fraction& a, const Fraction& b) {
  if (a.den_ == b.den_) return a.num_ <=> b.num_;
  // Denominators are positive, so cross-multiplying keeps the order, and 128 bits hold either
  // product.
  const __int128 left = static_cast<__int128>(a.num_) * b.den_;
  const __int128 right = static_cast<__int128>(b.num_) * a.den_;
  return left <=> right;
}

}  // namespace musicxml
