// Tests of simhost::PrintableText: which bytes and characters a terminal could take as commands are escaped,
// and that everything else passes as it is.
#include "simhost/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableText, EscapesControlsAndInvalidUtf8AndKeepsTheRest) {
  const struct {
    const char* label;
    // A std::string, so that the row with a NUL can give its length, 5; a bare literal would end
    // at the NUL.
    std::string text;
    std::string shown;
  } rows[] = {
      {"plain", "Flute (P1), m.12a", "Flute (P1), m.12a"},
      {"tab", "a\tb", "a\tb"},
      {"escape and bell: a window title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"clear screen", "\x1b[2J", "\\x1b[2J"},
      {"carriage return and nul", std::string("a\rb\0c", 5), "a\\x0db\\x00c"},
      {"newline in a label", "a\nb", "a\\x0ab"},
      {"delete", "a\x7f", "a\\x7f"},
      {"C1 control sequence introducer",
       "\xc2\x9b"
       "2J",
       "\\u009b2J"},
      {"C1 first and last", "\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
      {"no-break space, past C1", "\xc2\xa0", "\xc2\xa0"},
      {"accents, CJK and an emoji", "Fl\xc3\xbbte \xe7\xac\x9b \xf0\x9f\x8e\xb5",
       "Fl\xc3\xbbte \xe7\xac\x9b \xf0\x9f\x8e\xb5"},
      {"lone C1 byte",
       "a\x9b"
       "b",
       "a\\x9bb"},
      {"invalid bytes", "\xff\xfe", "\\xff\\xfe"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong ESC", "\xc0\x9b", "\\xc0\\x9b"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"cut off at the end", "ok\xe2\x82", "ok\\xe2\\x82"},
      {"cut off before ESC", "\xe2\x1b", "\\xe2\\x1b"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Called without the second argument, so the newline row also pins its default: a line break
    // is escaped.
    EXPECT_EQ(simhost::PrintableText(row.text), row.shown);
  }
}

TEST(PrintableText, KeepsLineBreaksOnlyWhenAsked) {
  EXPECT_EQ(simhost::PrintableText("one\ntwo\x1b", true), "one\ntwo\\x1b");
  EXPECT_EQ(simhost::PrintableText("one\ntwo", false), "one\\x0atwo");
  // The flag spares the line feed alone: the carriage return of a CRLF is still escaped.
  EXPECT_EQ(simhost::PrintableText("a\r\n", true), "a\\x0d\n");
}

}  // namespace
