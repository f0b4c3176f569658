// Exact fractions of a quarter note; see musicxml/fraction.h.
#include "musicxml/fraction.h"

#include <cstdlib>
#include <limits>

namespace musicxml {
namespace {

// Magnitudes are taken unsigned, so that the most negative __int128 has one.
unsigned __int128 Magnitude(__int128 v) {
  return v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
}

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

__int128 FloorDiv(__int128 a, __int128 b) {  // b > 0
  __int128 q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

}  // namespace

Fraction::Fraction(int64_t num, int64_t den) {
  const std::optional<Fraction> made = Make(num, den);
  if (made) *this = *made;
}

std::optional<Fraction> Fraction::Make(__int128 num, __int128 den) {
  if (den == 0) return std::nullopt;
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
  if (!Fits(num) || !Fits(den)) return std::nullopt;
  Fraction f;
  f.num_ = static_cast<int64_t>(num);
  f.den_ = static_cast<int64_t>(den);
  return f;
}

// Products of two 64-bit terms fit in 127 bits, and so does the difference of two such products.
std::optional<Fraction> Fraction::Plus(const Fraction& o) const {
  return Make(static_cast<__int128>(num_) * o.den_ + static_cast<__int128>(o.num_) * den_,
              static_cast<__int128>(den_) * o.den_);
}

std::optional<Fraction> Fraction::Minus(const Fraction& o) const {
  return Make(static_cast<__int128>(num_) * o.den_ - static_cast<__int128>(o.num_) * den_,
              static_cast<__int128>(den_) * o.den_);
}

std::optional<Fraction> Fraction::Times(const Fraction& o) const {
  return Make(static_cast<__int128>(num_) * o.num_, static_cast<__int128>(den_) * o.den_);
}

std::optional<Fraction> Fraction::DividedBy(const Fraction& o) const {
  if (o.num_ == 0) return std::nullopt;
  return Make(static_cast<__int128>(num_) * o.den_, static_cast<__int128>(den_) * o.num_);
}

int64_t Fraction::FloorUnits() const {
  const __int128 units = FloorDiv(static_cast<__int128>(num_) * kUnitsPerQuarter, den_);
  if (units > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (units < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(units);
}

bool Fraction::FitsDivisions(int64_t divisions) const {
  if (divisions <= 0) return false;
  const __int128 scaled = static_cast<__int128>(num_) * divisions;
  return scaled % den_ == 0 && Fits(scaled / den_);
}

int64_t Fraction::InDivisions(int64_t divisions) const {
  return static_cast<int64_t>(static_cast<__int128>(num_) * divisions / den_);
}

std::string Fraction::ToString() const {
  return den_ == 1 ? std::to_string(num_) : std::to_string(num_) + "/" + std::to_string(den_);
}

std::strong_ordering operator<=>(const Fraction& a, const Fraction& b) {
  const __int128 left = static_cast<__int128>(a.num_) * b.den_;
  const __int128 right = static_cast<__int128>(b.num_) * a.den_;
  return left <=> right;
}

}  // namespace musicxml
