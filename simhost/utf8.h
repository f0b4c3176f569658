// UTF-8 as RFC 3629 has it, one sequence at a time: the one decoder of the score files' text
// (musicxml/score_file.h), of what is printed to a terminal (simhost/printable_text.h), of the texts handed
// to an engraver (app/engraver_input.h) and of display widths (app/display_width.h).
#pragma once

#include <cstddef>
#include <string_view>

namespace simhost {

// The length of the UTF-8 sequence at text[at] (1-4), or 0 when it is not a valid one: overlong forms,
// surrogates and code points past U+10FFFF are invalid. *codePoint receives the value.
size_t Utf8Sequence(std::string_view text, size_t at, char32_t* codePoint);

}  // namespace simhost
