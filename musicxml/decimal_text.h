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
std::string_view Trimmed(std::string_view view);

// A decimal number of MusicXML's divisions types: num / scale exactly, scale a power of ten.
struct Decimal {
  enum class Status { Ok, NotANumber, Negative, TooLarge, TooFine };
  Status status = Status::NotANumber;
  int64_t num = 0;
  int64_t scale = 1;
};

// Digits with an optional sign and decimal fraction of at most six digits, at most `limit` (at most
// kMaxDecimalLimit). No whitespace: the caller trims.
Decimal ReadDecimal(std::string_view text, int64_t limit);
// A whole number 1..limit, or 0.
int64_t ReadPositive(std::string_view text, int64_t limit);

// The trimmed text of an element that should hold a number; "<...>" (no number) when it holds elements.
std::string_view NumberText(const pugi::xml_node& element);
// A value as a message quotes it: its first line, at most 24 characters.
std::string Quoted(std::string_view text);

}  // namespace musicxml
