// Text helpers of the writer: edits of the original bytes and their splice, the original seen through small
// leaf edits, MusicXML's decimal numbers, attributes read from a tag's text and the file's layout habits.
// Used by musicxml/writer.cpp and its writer_* units.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "musicxml/fraction.h"
#include "musicxml/xml_ranges.h"

namespace musicxml {

// A node's name (node.name()) is `name`, compared in place: the writer asks the names of many nodes.
inline bool NameIs(const char* nodeName, std::string_view name) {
  for (const char c : name) {
    if (*nodeName++ != c) return false;
  }
  return *nodeName == '\0';
}
inline bool Named(pugi::xml_node node, std::string_view name) { return NameIs(node.name(), name); }

// Bytes [begin, end) of the original text replaced by `text`; begin == end inserts before begin.
struct TextEdit {
  size_t begin = 0;
  size_t end = 0;
  std::string text;
};

// The original text with leaf edits already made (values of a rescaled part), as the writer's element
// models read it. Does not own the text.
class SourceText {
 public:
  explicit SourceText(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  // Non-overlapping edits, each inside one element's content or one attribute value; any order.
  void SetOverlay(std::vector<TextEdit> edits);
  const std::vector<TextEdit>& overlay() const { return overlay_; }
  // Bytes [begin, end) of the original with the overlay edits that lie inside the range made.
  std::string Slice(size_t begin, size_t end) const;
  std::string Slice(ByteRange range) const { return Slice(range.begin, range.end); }
  // True when an overlay edit lies inside the range: its Slice differs from the original's bytes.
  bool Overlays(ByteRange range) const;

 private:
  // The first overlay edit that begins at or after `begin`.
  std::vector<TextEdit>::const_iterator FirstFrom(size_t begin) const;

  std::string_view text_;
  std::vector<TextEdit> overlay_;  // sorted by begin
};

// Edits in the order Splice makes them: by offset; at one offset inserts first, in the order they were made.
void SortEdits(std::vector<TextEdit>::iterator begin, std::vector<TextEdit>::iterator end);

// The original with `edits` made, and with every overlay edit that lies outside all of them (one inside an
// edit's range is part of that edit's text already). Inserts at one offset keep their order and come before
// a replacement that begins there. Nothing when two edits overlap.
std::optional<std::string> Splice(const SourceText& source, std::vector<TextEdit> edits);

// A MusicXML decimal ("12", "-1.5", ".25", with surrounding whitespace), exactly; nothing for other text.
std::optional<Fraction> ParseDecimal(std::string_view text);
// The shortest exact decimal text of a value ("3", "-1.5"); nothing when no finite decimal says it.
std::optional<std::string> FormatDecimal(const Fraction& value);

// The range widened to take the spaces before it and, when it begins its line, the line break before it:
// removing the result leaves no blank line.
ByteRange WithLeadingLineSpace(std::string_view text, ByteRange range);

// The whitespace and line break before an element's end tag when the end tag begins its line
// ("\n      "), "" otherwise; `text` is the element's own text.
std::string_view EndTagIndent(std::string_view elementText);

// Attribute values as written in the start tag at the beginning of `elementText` (entities not decoded); a
// view of `elementText`.
std::optional<std::string_view> AttributeOf(std::string_view elementText, std::string_view name);
// [begin, end) of the value of attribute `name` of the start tag at `tagBegin` (its '<'), or nothing.
std::optional<ByteRange> AttributeValueRange(std::string_view text, size_t tagBegin, std::string_view name);
// `elementText` without attribute `name` in its start tag (and the space before it).
std::string WithoutAttribute(std::string_view elementText, std::string_view name);
// `text` without any attribute named id that is an ID in any of its tags: a copied element must not repeat
// an ID, and keeps every id that refers to one (<instrument id>, <play id>, ...).
std::string WithoutIds(std::string_view text);
// The content of a leaf element's text replaced ("<duration>4</duration>" -> "<duration>6</duration>");
// an element written "<x/>" gets an end tag. The result's pieces in order: views of the arguments and of
// literals (Concat joins them).
std::array<std::string_view, 6> WithContentParts(std::string_view elementText, std::string_view content);

// The parts one after the other.
std::string Concat(std::initializer_list<std::string_view> parts);
std::string Concat(std::span<const std::string_view> parts);

// How the file writes what the writer adds.
struct Layout {
  std::string newline = "\n";     // "\r\n" in a file with Windows line ends
  bool spaceBeforeSlash = false;  // "<dot />" rather than "<dot/>"

  // "<name/>" or "<name attributes/>" in the file's style; attributes without the leading space.
  std::string Empty(std::string_view name, std::string_view attributes = {}) const;
};
Layout DetectLayout(std::string_view text);

}  // namespace musicxml
