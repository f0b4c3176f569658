// Byte ranges of parsed elements, found by scanning the source text from the element's '<' (or, for its end,
// back from its next sibling's); used by the writer to splice changed elements into the original bytes.
#include "musicxml/xml_ranges.h"

#include <array>

namespace musicxml {
namespace {

// Where an element's parts lie in the text. A range that cannot be found (a node without a source offset,
// or text that is not the node's) is empty at 0.
struct ElementSpan {
  size_t begin = 0;         // the start tag's '<'
  size_t contentBegin = 0;  // just past the start tag's '>'; the "/>"'s '/' when self-closing
  size_t contentEnd = 0;    // the end tag's '<'; == contentBegin when self-closing
  size_t end = 0;           // just past the end tag's '>' or the "/>"
};

constexpr size_t kNotFound = std::string_view::npos;

// The bytes at which a tag's scan stops: a quote that opens a value, or the tag's end.
constexpr std::array<bool, 256> kTagStops = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("\"'>")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// Index just past `terminator`, searched from `at`.
size_t PastTerminator(std::string_view text, size_t at, std::string_view terminator) {
  const size_t found = text.find(terminator, at);
  return found == kNotFound ? kNotFound : found + terminator.size();
}

ElementSpan FindSpan(std::string_view text, pugi::xml_node element) {
  const ptrdiff_t offset = element.type() == pugi::node_element ? element.offset_debug() : -1;
  if (offset < 1 || static_cast<size_t>(offset) > text.size() || text[offset - 1] != '<') return {};
  const size_t begin = static_cast<size_t>(offset) - 1;

  const size_t startTagEnd = TagEnd(text, begin + 1);
  if (startTagEnd == kNotFound) return {};
  if (text[startTagEnd - 1] == '/') return {begin, startTagEnd - 1, startTagEnd - 1, startTagEnd + 1};

  const size_t contentBegin = startTagEnd + 1;
  int depth = 1;
  size_t at = contentBegin;
  while (true) {
    const size_t lt = text.find('<', at);
    if (lt == kNotFound || lt + 1 >= text.size()) return {};
    const std::string_view rest = text.substr(lt);
    size_t next;
    if (rest[1] == '/') {
      next = TagEnd(text, lt + 2);
      if (next == kNotFound) return {};
      if (--depth == 0) return {begin, contentBegin, lt, next + 1};
      ++next;
    } else if (rest.starts_with("<!--")) {
      next = PastTerminator(text, lt + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      next = PastTerminator(text, lt + 9, "]]>");
    } else if (rest[1] == '?') {
      next = PastTerminator(text, lt + 2, "?>");
    } else if (rest[1] == '!') {
      next = PastTerminator(text, lt + 2, ">");
    } else {
      next = TagEnd(text, lt + 1);
      if (next == kNotFound) return {};
      if (text[next - 1] != '/') ++depth;
      ++next;
    }
    if (next == kNotFound) return {};
    at = next;
  }
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the element that begins at `begin`, found from the next sibling when that is an element with
// only space between: then the last tag before it is the element's own end tag, or its start tag written
// "<x/>" (comments and processing instructions, which pugixml keeps no node for, end otherwise). kNotFound
// when that does not hold.
size_t EndBeforeNextElement(std::string_view text, pugi::xml_node element, size_t begin) {
  const pugi::xml_node next = element.next_sibling();
  const ptrdiff_t offset = next.type() == pugi::node_element ? next.offset_debug() : -1;
  if (offset < 1 || static_cast<size_t>(offset) > text.size() || text[offset - 1] != '<') return kNotFound;
  size_t end = static_cast<size_t>(offset) - 1;
  while (end > begin && IsSpace(text[end - 1])) --end;
  if (end <= begin + 1 || text[end - 1] != '>') return kNotFound;
  if (text[end - 2] == '/') return end;
  size_t nameEnd = end - 1;
  while (nameEnd > begin && IsSpace(text[nameEnd - 1])) --nameEnd;
  const std::string_view name = element.name();
  if (nameEnd < begin + name.size() + 2) return kNotFound;
  const size_t close = nameEnd - name.size() - 2;
  return text.compare(close, 2, "</") == 0 && text.compare(close + 2, name.size(), name) == 0 ? end
                                                                                              : kNotFound;
}

}  // namespace

size_t TagEnd(std::string_view text, size_t at) {
  while (true) {
    while (at < text.size() && !kTagStops[static_cast<unsigned char>(text[at])]) ++at;
    if (at >= text.size()) return kNotFound;
    const char c = text[at];
    if (c == '>') return at;
    const size_t close = text.find(c, at + 1);
    if (close == kNotFound) return kNotFound;
    at = close + 1;
  }
}

ByteRange ElementRange(std::string_view text, pugi::xml_node element) {
  const ptrdiff_t offset = element.type() == pugi::node_element ? element.offset_debug() : -1;
  if (offset >= 1 && static_cast<size_t>(offset) <= text.size() && text[offset - 1] == '<') {
    const size_t begin = static_cast<size_t>(offset) - 1;
    if (const size_t end = EndBeforeNextElement(text, element, begin); end != kNotFound) return {begin, end};
  }
  const ElementSpan span = FindSpan(text, element);
  return {span.begin, span.end};
}

ByteRange ContentRange(std::string_view text, pugi::xml_node element) {
  const ElementSpan span = FindSpan(text, element);
  return {span.contentBegin, span.contentEnd};
}

std::string_view IndentOf(std::string_view text, pugi::xml_node element) {
  const ptrdiff_t offset = element.type() == pugi::node_element ? element.offset_debug() : -1;
  if (offset < 1 || static_cast<size_t>(offset) > text.size()) return {};
  const size_t lt = static_cast<size_t>(offset) - 1;
  // The start of the text counts as the start of a line.
  size_t lineStart = lt;
  while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t')) --lineStart;
  if (lineStart > 0 && text[lineStart - 1] != '\n' && text[lineStart - 1] != '\r') return {};
  return text.substr(lineStart, lt - lineStart);
}

}  // namespace musicxml
