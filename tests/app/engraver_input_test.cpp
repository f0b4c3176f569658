// Tests of app/engraver_input: texts made plain, numbers written from their parsed values, and nothing kept
// that the allow-list does not name, however deep.
#include "app/engraver_input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The copy of the first element of `xml` made under an element named `parent`, as raw text; "" when none.
std::string Copied(const char* parent, const std::string& xml) {
  // Nodes in pugixml are handles into their document, so both documents must outlive the copy:
  // `copy` points into `target` and is printed before `target` goes.
  pugi::xml_document source, target;
  // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns a
  // value. A failed parse is reported with its XML and the run goes on.
  EXPECT_TRUE(source.load_string(xml.c_str())) << xml;
  // The parent matters as much as the element: `<pitch>` is kept inside a note but gives ""
  // directly under "measure".
  const pugi::xml_node copy = app::CopyForEngraver(source.first_child(), target.append_child(parent));
  if (!copy) return "";
  std::ostringstream text;
  // Raw format adds no indentation or line breaks, so the tables can compare whole strings
  // exactly.
  copy.print(text, "", pugi::format_raw);
  return text.str();
}

// Each run of dropped characters and spaces comes out as one space, and none is left at either
// end. In the Scheme row the leading `#` vanishes, the quote before `touch` merges with the space
// beside it, and the quote after `F` becomes the space before `)`.
TEST(EngraverInput, PlainTextLeavesNothingALanguageReads) {
  const struct {
    const char* label;
    std::string text, plain;
  } rows[] = {
      {"words kept", "Violin I (solo), 2nd - a/b", "Violin I (solo), 2nd - a/b"},
      {"a closing backslash", "Violin\\", "Violin"},
      {"Scheme", "#(system \"touch F\")", "(system touch F )"},
      {"LilyPond and shell", "\\markup { $x `y` %{ }", "markup x y"},
      {"control characters", "a\x01\tb\nc\x7f", "a b c"},
      {"letters of any script", "Viol\xc3\xadn \xe5\xa3\xb0", "Viol\xc3\xadn \xe5\xa3\xb0"},
      {"invalid UTF-8 and an overlong slash",
       "a\xff\xc0\xaf"
       "b",
       "a b"},
      {"direction and soft-hyphen marks",
       "a\xe2\x80\xae"
       "b\xc2\xad"
       "c",
       "a b c"},
      {"nothing left", "\"\\{}", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(app::PlainText(row.text), row.plain);
  }
  // Cut at a whole character.
  EXPECT_EQ(app::PlainText("\xc3\xa9\xc3\xa9\xc3\xa9", 5), "\xc3\xa9\xc3\xa9");
}

// A value has three possible fates: rewritten in plain form (0.50 becomes 0.5), replaced by a
// default (step H becomes C, mode #t becomes major), or left out. Leaving out can take the parent
// along: one bad `<beats>` drops the whole `<time>`, while a bad tuplet number costs only that
// attribute.
TEST(EngraverInput, WritesEachValueFromWhatItParsesAs) {
  const struct {
    const char* parent;
    std::string xml, copied;  // "" copied: left out
  } rows[] = {
      {"pitch", "<alter>__import__(\"os\").system(\"touch F\")</alter>", ""},
      {"pitch", "<alter> -1 </alter>", "<alter>-1</alter>"},
      {"pitch", "<alter>0.50</alter>", "<alter>0.5</alter>"},
      {"pitch", "<alter>1e3</alter>", ""},
      {"pitch", "<alter>0x1</alter>", ""},
      {"pitch", "<alter>7</alter>", ""},
      {"pitch", "<octave>4+1</octave>", "<octave>4</octave>"},  // its default
      {"pitch", "<step>H</step>", "<step>C</step>"},
      {"note", "<duration>4.0</duration>", "<duration>4</duration>"},
      {"note", "<type>quarter\\</type>", ""},
      {"note", "<voice>1\"</voice>", ""},
      {"attributes", "<time symbol=\"x\"><beats>3 + 2</beats><beat-type>8</beat-type></time>",
       "<time><beats>3+2</beats><beat-type>8</beat-type></time>"},
      {"attributes", "<time><beats>3+os</beats><beat-type>8</beat-type></time>", ""},
      {"attributes", "<key><fifths>2</fifths><mode>#t</mode></key>",
       "<key><fifths>2</fifths><mode>major</mode></key>"},
      {"barline", "<ending number=\"1,2\" type=\"start\">1.\\</ending>",
       "<ending number=\"1, 2\" type=\"start\"/>"},
      {"notations", "<tuplet type=\"start\" number=\"#1\" bracket=\"yes\"/>",
       "<tuplet type=\"start\" bracket=\"yes\"/>"},
      {"note", "<lyric number=\"1\"><syllabic>single</syllabic><text>la\\</text></lyric>",
       "<lyric number=\"1\"><syllabic>single</syllabic><text>la</text></lyric>"},
      {"note", "<lyric><text>\\\"</text></lyric>", ""},
      {"score-part", "<part-name>Violin\\</part-name>", "<part-name>Violin</part-name>"},
  };
  for (const auto& row : rows) {
    // These rows have no label, so the XML itself names the failing case.
    SCOPED_TRACE(row.xml);
    EXPECT_EQ(Copied(row.parent, row.xml), row.copied);
  }
}

// Dropping a child doesn't drop its parent: `<notations>` loses both its fermata and its fingering
// yet stays as an empty element.
TEST(EngraverInput, KeepsOnlyWhatTheAllowListNames) {
  const struct {
    const char* label;
    const char* parent;
    std::string xml, copied;
  } rows[] = {
      {"a note's unknown parts, colour, text and comments", "measure",
       "<note color=\"#f00\" print-object=\"no\">x<!--c--><pitch><step>C</step><octave>4</octave><q/></pitch>"
       "<notehead>x</notehead><notations><fermata/><technical><fingering>9731</fingering></technical>"
       "</notations><duration>1</duration></note>",
       "<note print-object=\"no\"><pitch><step>C</step><octave>4</octave></pitch><notations/>"
       "<duration>1</duration></note>"},
      {"words", "measure", "<direction><direction-type><words>#(system)</words></direction-type></direction>",
       ""},
      {"a layout", "measure", "<print new-system=\"yes\"/>", ""},
      {"a known name under another parent", "measure", "<pitch><step>C</step><octave>4</octave></pitch>", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Copied(row.parent, row.xml), row.copied);
  }

  // Nesting under a kept element is never followed.
  std::string deep = "<note><duration>1</duration>";
  // As many closing tags follow as opening ones, so the text stays well-formed and parses.
  for (int i = 0; i < 100000; ++i) deep += "<notations>";
  for (int i = 0; i < 100000; ++i) deep += "</notations>";
  deep += "</note>";
  // The outermost `<notations>` is kept under the note, but the next one sits under `<notations>`,
  // where it isn't kept, so the other 99999 go with it.
  EXPECT_EQ(Copied("measure", deep), "<note><duration>1</duration><notations/></note>");
}

}  // namespace
