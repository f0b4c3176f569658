// The UTF-8 decoder; see simhost/utf8.h.
#include "simhost/utf8.h"

#include <cstdint>
#include <cstring>

namespace simhost {

// Sorts the lead byte into a length, its value bits and the least value that length may hold, then
// shifts in six bits from each further byte. FirstInvalidUtf8 steps through a text with it. The
// caller keeps at below text.size(); *codePoint is set only on success.
size_t Utf8Sequence(std::string_view text, size_t at, char32_t* codePoint) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return 0;
    // E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  // E0 80 80 gives 0, below 0x800, so it is overlong.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

size_t FirstInvalidUtf8(std::string_view text) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  const char* const data = text.data();
  const size_t size = text.size();
  size_t at = 0;
  while (at < size) {
    while (size - at >= 8) {
      uint64_t word;
      // Copied, since data + at may be unaligned.
      std::memcpy(&word, data + at, sizeof word);
      // The byte steps below find which of the eight is not ASCII.
      if ((word & kHighBits) != 0) break;
      at += 8;
    }
    if (at == size) break;
    if (static_cast<unsigned char>(data[at]) < 0x80) {
      ++at;
      continue;
    }
    char32_t codePoint;
    const size_t length = Utf8Sequence(text, at, &codePoint);
    if (length == 0) return at;
    at += length;
  }
  return std::string_view::npos;
}

}  // namespace simhost
