// Control characters and invalid UTF-8 shown escaped; see simhost/printable_text.h.
#include "simhost/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace simhost {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 when it is not one. `text` starts with a byte of 0x80 or more.
size_t SequenceLength(std::string_view text, uint32_t* code) {
  const auto byte = [&text](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t value = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(k) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

}  // namespace

std::string PrintableText(std::string_view text, bool lineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (size_t k = 0; k < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[k]);
    if (byte < 0x80) {
      const bool kept = (byte >= 0x20 && byte != 0x7F) || byte == '\t' || (byte == '\n' && lineBreaks);
      if (kept) {
        out += static_cast<char>(byte);
      } else {
        AppendEscape(out, "\\x%02x", byte);
      }
      ++k;
      continue;
    }
    uint32_t code = 0;
    const size_t length = SequenceLength(text.substr(k), &code);
    if (length == 0) {
      AppendEscape(out, "\\x%02x", byte);
      ++k;
    } else if (code <= 0x9F) {
      AppendEscape(out, "\\u%04x", code);
      k += length;
    } else {
      out.append(text.substr(k, length));
      k += length;
    }
  }
  return out;
}

}  // namespace simhost
