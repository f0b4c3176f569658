// What of a score's MusicXML may reach the engraver (musicxml2ly, then LilyPond): an allow-list of elements
// and attributes, each value written again from what it parsed as. Used by app/excerpt.h and its tests.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace app {

// `text` as plain characters that neither Python nor LilyPond nor Scheme reads as code, at most maxBytes
// bytes: letters, digits (any script, from valid UTF-8), spaces and . , ; : ! ? ' ( ) - + / & * =. Every
// other character (backslash, quotes, #, $, %, braces, backquote, control and format characters, invalid
// UTF-8) becomes a space; runs of spaces become one, none at either end.
std::string PlainText(std::string_view text, size_t maxBytes = 200);

// Appends to `parent` a copy of `from` when the allow-list keeps an element of that name under an element
// of parent's name: only its allowed attributes and children, text only in its leaves, every number written
// from its parsed value, every word checked against its choices, every text through PlainText. A leaf whose
// value does not parse takes its default (an octave 4, a step C) or is left out. Returns the copy, or null
// when `from` is not kept (not allowed there, or missing a part it needs, such as a <time>'s beats). The
// allowed tree is a few levels deep, so however deep `from` is nested, the copy is not, and the work is
// linear in the nodes the walk visits.
pugi::xml_node CopyForEngraver(pugi::xml_node from, pugi::xml_node parent);

// Puts on `to` the attributes of `from` that the allow-list keeps on an element of to's name (a <measure>'s
// number and implicit, a <tuplet>'s type and number, ...), each value written as CopyForEngraver writes it.
void CopyAttributesForEngraver(pugi::xml_node from, pugi::xml_node to);

}  // namespace app
