// Control characters and invalid UTF-8 shown escaped; see simhost/printable_text.h.
#include "simhost/printable_text.h"

#include <cstdio>

#include "simhost/utf8.h"

namespace simhost {
namespace {

// Copies text piece by piece, keeping what may be printed and escaping the rest. ASCII is judged
// directly; higher bytes go through Utf8Sequence, whose length of 0 marks an invalid byte.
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
      // A carriage return is escaped in either mode, as "\x0d".
      const bool kept = (byte >= 0x20 && byte != 0x7F) || byte == '\t' || (byte == '\n' && lineBreaks);
      if (kept) {
        out += static_cast<char>(byte);
      } else {
        AppendEscape(out, "\\x%02x", byte);
      }
      ++k;
      continue;
    }
    char32_t code = 0;
    const size_t length = Utf8Sequence(text, k, &code);
    if (length == 0) {
      AppendEscape(out, "\\x%02x", byte);
      // Steps over the one bad byte only, so that valid text right behind it is kept.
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
