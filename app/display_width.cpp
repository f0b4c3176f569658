// Terminal columns of UTF-8 text; see app/display_width.h.
#include "app/display_width.h"

#include <cstdint>

#include "simhost/utf8.h"

namespace app {
namespace {

struct Range {
  char32_t first, last;
};

// Combining marks and zero-width characters (general categories Mn, Me and Cf that terminals draw on the
// character before them, or not at all).
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x0610, 0x061A},   {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x200B, 0x200F},
    {0x202A, 0x202E}, {0x2060, 0x2064},   {0x20D0, 0x20FF},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0x1D165, 0x1D169}, {0x1D16D, 0x1D172}, {0xE0100, 0xE01EF},
};

// East Asian wide and full-width characters.
constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

template <size_t N>
bool In(const Range (&ranges)[N], char32_t c) {
  for (const Range& range : ranges)
    if (c >= range.first && c <= range.last) return true;
  return false;
}

}  // namespace

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    // An invalid sequence counts as its first byte alone.
    char32_t c = static_cast<uint8_t>(text[i]);
    const size_t length = simhost::Utf8Sequence(text, i, &c);
    i += length == 0 ? 1 : length;
    width += In(kZeroWidth, c) ? 0 : In(kWide, c) ? 2 : 1;
  }
  return width;
}

std::string PadToWidth(const std::string& text, size_t width) {
  const size_t has = DisplayWidth(text);
  return has >= width ? text + " " : text + std::string(width - has, ' ');
}

std::string PadLeftToWidth(const std::string& text, size_t width) {
  const size_t has = DisplayWidth(text);
  return has >= width ? text : std::string(width - has, ' ') + text;
}

}  // namespace app
