// Byte ranges of elements in the text pugixml parsed, so that the writer can replace exactly the bytes of
// what changed and copy everything else. Used by musicxml/writer.cpp.
#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string_view>

namespace musicxml {

// [begin, end) of an element in the text it was parsed from: from its '<' to just past its end tag (or its
// "/>"). The text must be the one the node's document was parsed from, well-formed as pugixml found it.
// Index of the '>' that ends the tag whose name begins at or before `at`, skipping quoted attribute values
// that may hold '>' or '/'; npos when there is none.
size_t TagEnd(std::string_view text, size_t at);

struct ByteRange {
  size_t begin = 0;
  size_t end = 0;
};
ByteRange ElementRange(std::string_view text, pugi::xml_node element);

// [begin, end) of an element's content: from just past its start tag to its end tag's '<'; empty
// (begin == end, just before "/>") for an element written as "<x/>".
ByteRange ContentRange(std::string_view text, pugi::xml_node element);

// The whitespace that precedes the element on its line ("\n      " style indentation is kept by inserted
// siblings): the bytes between the last line break before the element and its '<', when they are all
// spaces or tabs; "" otherwise.
std::string_view IndentOf(std::string_view text, pugi::xml_node element);

}  // namespace musicxml
