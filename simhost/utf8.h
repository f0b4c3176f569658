// UTF-8 as RFC 3629 has it: the one decoder of the score files' text (musicxml/score_file.h), of what is
// printed to a terminal (simhost/printable_text.h), of the texts handed to an engraver
// (app/engraver_input.h) and of display widths (app/display_width.h), and the one validator of the score
// files' text.
#pragma once

#include <cstddef>
#include <string_view>

namespace simhost {

// The length of the UTF-8 sequence at text[at] (1-4), or 0 when it is not a valid one: overlong forms,
// surrogates and code points past U+10FFFF are invalid. *codePoint receives the value.
size_t Utf8Sequence(std::string_view text, size_t at, char32_t* codePoint);

// The offset of the first byte of the first invalid sequence in text, or npos when all of it is valid UTF-8
// (as Utf8Sequence judges). ASCII is passed over eight bytes at a time.
size_t FirstInvalidUtf8(std::string_view text);

}  // namespace simhost
