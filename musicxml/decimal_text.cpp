// MusicXML's numbers read exactly; see musicxml/decimal_text.h.
#include "musicxml/decimal_text.h"

#include <algorithm>
#include <limits>

namespace musicxml {
namespace {

inline constexpr int kMaxFractionDigits = 6;
// Leaves room for limit * 1'000'000 plus a full six-digit fraction, so the scaled arithmetic below
// cannot overflow for limits up to kMaxDecimalLimit.
static_assert(kMaxDecimalLimit < std::numeric_limits<int64_t>::max() / 1'000'000 - 1);

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Decimal ReadSignedDecimal(std::string_view text, int64_t limit) {
  Decimal result;
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const size_t point = std::min(text.find('.'), text.size());
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction = text.substr(std::min(point + 1, text.size()));
  // A missing part counts as all digits, so "5." and ".5" pass, while "", "-" and "." are refused
  // here.
  if ((whole.empty() && fraction.empty()) || !AllDigits(whole) || !AllDigits(fraction)) return result;
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  int64_t value = 0;
  for (const char c : whole) {
    value = value * 10 + (c - '0');
    // Tested after each digit, so a long run of digits stops before value can overflow.
    if (value > limit) {
      result.status = negative ? Decimal::Status::Negative : Decimal::Status::TooLarge;
      return result;
    }
  }
  // Trailing zeros are already gone, so "1.5000000" still passes.
  if (fraction.size() > static_cast<size_t>(kMaxFractionDigits)) {
    result.status = negative && value != 0 ? Decimal::Status::Negative : Decimal::Status::TooFine;
    return result;
  }
  // The fraction's digits join the same integer: "1.25" ends as value 125, scale 100.
  for (const char c : fraction) {
    value = value * 10 + (c - '0');
    result.scale *= 10;
  }
  // "-0" and "-0.0" get past this and read as zero.
  if (negative && value != 0) {
    result.status = Decimal::Status::Negative;
  } else if (value > limit * result.scale) {
    result.status = Decimal::Status::TooLarge;
  } else {
    result.status = Decimal::Status::Ok;
    result.num = value;
  }
  return result;
}

int64_t ReadPositive(std::string_view text, int64_t limit) {
  const Decimal decimal = ReadDecimal(text, limit);
  // 0 stands for every refusal, including a value with a fraction left.
  return decimal.status == Decimal::Status::Ok && decimal.scale == 1 ? decimal.num : 0;
}

std::string Quoted(std::string_view text) {
  // Stops at the first line break or after 24 bytes; "..." marks that something was cut.
  const size_t end = std::min({text.find_first_of("\r\n"), text.size(), size_t{24}});
  return std::string(text.substr(0, end)) + (end < text.size() ? "..." : "");
}

}  // namespace musicxml
