// How many terminal columns a UTF-8 text takes, for the study's aligned tables (app/study_report.h).
#pragma once

#include <string>
#include <string_view>

namespace app {

// Columns of `text` in a terminal: one per code point, none for a combining mark or a zero-width character,
// two for an East Asian wide or full-width one. A byte that does not begin a valid UTF-8 sequence counts one.
size_t DisplayWidth(std::string_view text);

// `text` with spaces after it to `width` columns; a text as wide or wider gets one space.
std::string PadToWidth(const std::string& text, size_t width);

// `text` with spaces before it to `width` columns.
std::string PadLeftToWidth(const std::string& text, size_t width);

}  // namespace app
