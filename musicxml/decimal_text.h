// MusicXML's numbers (durations, divisions, staff numbers) read exactly from an element's text, and the text
// quoted in a message about them. Used by the reader and the measure walker (musicxml/measure_walker.h).
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace musicxml {

// Every limit passed below is at most this, so that a value of at most limit with six more digits (a
// millionth, the finest decimal read) fits in 64 bits.
inline constexpr int64_t kMaxDecimalLimit = int64_t{1} << 40;

// `view` without leading and trailing XML whitespace.
inline std::string_view Trimmed(std::string_view view) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!view.empty() && space(view.front())) view.remove_prefix(1);
  while (!view.empty() && space(view.back())) view.remove_suffix(1);
  return view;
}

// A decimal number of MusicXML's divisions types: num / scale exactly, scale a power of ten.
struct Decimal {
  enum class Status { Ok, NotANumber, Negative, TooLarge, TooFine };
  Status status = Status::NotANumber;
  int64_t num = 0;
  int64_t scale = 1;
};

// ReadDecimal's reading of what is not a few plain digits.
Decimal ReadSignedDecimal(std::string_view text, int64_t limit);
// Digits with an optional sign and decimal fraction of at most six digits, at most `limit` (at most
// kMaxDecimalLimit). No whitespace: the caller trims.
inline Decimal ReadDecimal(std::string_view text, int64_t limit) {
  // Plain digits, as nearly every duration is: at most 12 cannot overflow before the limit is passed.
  if (text.empty() || text.size() > 12) return ReadSignedDecimal(text, limit);
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return ReadSignedDecimal(text, limit);
    value = value * 10 + (c - '0');
  }
  Decimal result;
  result.status = value > limit ? Decimal::Status::TooLarge : Decimal::Status::Ok;
  result.num = value > limit ? 0 : value;
  return result;
}

// A whole number 1..limit, or 0.
int64_t ReadPositive(std::string_view text, int64_t limit);

// The trimmed text of an element that should hold a number; "<...>" (no number) when it holds elements.
inline std::string_view NumberText(const pugi::xml_node& element) {
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) return "<...>";
  }
  return Trimmed(element.child_value());
}
// A value as a message quotes it: its first line, at most 24 characters.
std::string Quoted(std::string_view text);

}  // namespace musicxml
