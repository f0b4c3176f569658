// Exact time values of a score: signed fractions of a quarter note over 64-bit integers, always in lowest
// terms with a positive denominator. Used by the MusicXML reader, writer and re-notation, so that no value
// inherits a rounding; host units (1024 to a quarter) are derived from them only at the host's boundary.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace musicxml {

inline constexpr int64_t kUnitsPerQuarter = 1024;

class Fraction {
 public:
  constexpr Fraction() = default;
  // num / den; den must not be 0. A value whose lowest terms do not fit in 64 bits is not made: use Make.
  Fraction(int64_t num, int64_t den = 1);
  // num / den in lowest terms, or nothing when den is 0 or the result does not fit.
  static std::optional<Fraction> Make(__int128 num, __int128 den);

  int64_t num() const { return num_; }
  int64_t den() const { return den_; }
  bool IsZero() const { return num_ == 0; }

  // Exact arithmetic; nothing when the exact result does not fit in 64-bit terms.
  std::optional<Fraction> Plus(const Fraction& other) const;
  std::optional<Fraction> Minus(const Fraction& other) const;
  std::optional<Fraction> Times(const Fraction& other) const;
  std::optional<Fraction> DividedBy(const Fraction& other) const;

  // The largest whole number of host units (1024 to a quarter) not above this value.
  int64_t FloorUnits() const;
  // True when the value is a whole number of `divisions` per quarter (a MusicXML duration fits).
  bool FitsDivisions(int64_t divisions) const;
  // The value in `divisions` per quarter; only meaningful when FitsDivisions(divisions).
  int64_t InDivisions(int64_t divisions) const;

  // "3/2", "1", "-1/3"
  std::string ToString() const;

  friend bool operator==(const Fraction&, const Fraction&) = default;
  friend std::strong_ordering operator<=>(const Fraction& a, const Fraction& b);

 private:
  int64_t num_ = 0;
  int64_t den_ = 1;
};

// The value of host units, exactly: units / 1024 quarters.
inline Fraction FromUnits(int64_t units) { return Fraction(units, kUnitsPerQuarter); }

}  // namespace musicxml
