// Tests of app/excerpt: the selected parts and measures as a document of their own, the attributes in force
// put into its first measure, layout left out and the marked notes carrying the mark.
#include "app/excerpt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "musicxml/reader.h"

namespace {

// Two parts; the piano's attributes change in measure 2, after its first note, and its lower clef twice.
constexpr const char* kScore = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <part-list>
    <part-group type="start" number="1"/>
    <score-part id="P1"><part-name>Flute</part-name></score-part>
    <score-part id="P2"><part-name>Piano</part-name></score-part>
    <part-group type="stop" number="1"/>
  </part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type></time></attributes>
      <note><rest/><duration>2</duration><voice>1</voice></note>
    </measure>
    <measure number="2"><note><rest/><duration>2</duration><voice>1</voice></note></measure>
    <measure number="3"><note><rest/><duration>2</duration><voice>1</voice></note></measure>
  </part>
  <part id="P2">
    <measure number="1">
      <print new-system="yes"/>
      <attributes>
        <divisions>1</divisions>
        <key><fifths>0</fifths></key>
        <time><beats>2</beats><beat-type>4</beat-type></time>
        <staves>2</staves>
        <clef number="1"><sign>G</sign><line>2</line></clef>
        <clef number="2"><sign>F</sign><line>4</line></clef>
      </attributes>
      <note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration><voice>1</voice><staff>1</staff></note>
    </measure>
    <measure number="2">
      <note><pitch><step>D</step><octave>4</octave></pitch><duration>1</duration><voice>1</voice><staff>1</staff></note>
      <attributes>
        <divisions>2</divisions>
        <key><fifths>2</fifths></key>
        <clef number="2"><sign>C</sign><line>3</line></clef>
      </attributes>
      <note><pitch><step>E</step><octave>4</octave></pitch><duration>2</duration><voice>1</voice><staff>1</staff></note>
      <attributes><clef number="2"><sign>C</sign><line>4</line></clef></attributes>
    </measure>
    <measure number="3">
      <print new-page="yes"/>
      <note><pitch><step>F</step><octave>4</octave></pitch><duration>2</duration><voice>1</voice><staff>1</staff>
        <lyric><text>la</text></lyric></note>
      <note><rest/><duration>2</duration><voice>1</voice><staff>1</staff></note>
    </measure>
  </part>
</score-partwise>
)";

// Each test reads a score of its own from the text above, so nothing a test does to its nodes can
// reach another test.
musicxml::ImportedScore Read() {
  musicxml::ScoreFile file;
  file.path = "excerpt.musicxml";
  file.xml = kScore;
  file.bytes = kScore;
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScore(std::move(file));
  EXPECT_TRUE(score.ok()) << score.error;
  return std::move(*score.value);
}

// EXPECT is used because the ASSERT macros work only in functions that return void. When there is
// no text, the document returned is empty; pugixml then answers each lookup with a null node, so
// the caller's checks fail without a crash.
pugi::xml_document Parse(const std::optional<std::string>& text) {
  pugi::xml_document document;
  EXPECT_TRUE(text.has_value());
  if (text) {
    EXPECT_TRUE(document.load_string(text->c_str())) << *text;
  }
  return document;
}

// The names of an element's children, and their number attributes where they have one.
std::vector<std::string> Children(pugi::xml_node element) {
  // A clef with number 2 is listed as "clef#2" and a key without a number as "key". A missing
  // attribute converts to false, so the suffix is left off.
  std::vector<std::string> names;
  for (pugi::xml_node child : element.children()) {
    std::string name = child.name();
    if (child.attribute("number")) name += std::string("#") + child.attribute("number").value();
    names.push_back(name);
  }
  return names;
}

TEST(Excerpt, HoldsOnlyTheSelectedPartsAndMeasures) {
  const musicxml::ImportedScore score = Read();
  // Parts are counted from 0 and measures from 1: part 1 is P2, the piano, and measures 2 to 3 are
  // its last two.
  const pugi::xml_document excerpt =
      Parse(app::ExcerptXml(score, {.parts = {1}, .firstMeasure = 2, .lastMeasure = 3, .marked = {}}));
  const pugi::xml_node root = excerpt.child("score-partwise");
  EXPECT_STREQ(root.attribute("version").value(), "3.1");
  EXPECT_EQ(Children(root.child("part-list")), (std::vector<std::string>{"score-part"}));
  EXPECT_STREQ(root.child("part-list").child("score-part").child_value("part-name"), "Piano");
  EXPECT_EQ(Children(root), (std::vector<std::string>{"part-list", "part"}));
  EXPECT_STREQ(root.child("part").attribute("id").value(), "P2");
  // The measures keep the numbers they have in the score; the excerpt does not start again at 1.
  EXPECT_EQ(Children(root.child("part")), (std::vector<std::string>{"measure#2", "measure#3"}));
  // The search goes through the whole tree and gives a null node when nothing matches. Measure 3
  // has a print element in the score, so this shows that it was dropped.
  EXPECT_FALSE(root.find_node([](pugi::xml_node node) { return std::string(node.name()) == "print"; }));
  // Nothing was asked to be marked, so no note may carry the fingering that serves as the mark.
  EXPECT_FALSE(root.find_node([](pugi::xml_node node) { return std::string(node.name()) == "fingering"; }));

  // Even with both parts chosen, the part-group elements around them in the part list are left
  // out.
  const pugi::xml_document both =
      Parse(app::ExcerptXml(score, {.parts = {0, 1}, .firstMeasure = 1, .lastMeasure = 1, .marked = {}}));
  EXPECT_EQ(Children(both.child("score-partwise").child("part-list")),
            (std::vector<std::string>{"score-part", "score-part"}));
}

TEST(Excerpt, BeginsWithTheAttributesInForceAtItsFirstMeasure) {
  const musicxml::ImportedScore score = Read();
  // Each excerpt runs from the row's first measure to measure 3. In the score, measure 2 begins
  // with a note and changes its attributes later. Its excerpt therefore has three attributes
  // elements: the one put in front, with what was in force before the first note, and the two of
  // its own, still in their places.
  const struct {
    int first;
    std::vector<std::string> measure;  // the children of the excerpt's first measure
    std::vector<std::string> attributes;
  } rows[] = {
      // The first measure of the score holds its own attributes: nothing is added.
      {1, {"attributes", "note"}, {"divisions", "key", "time", "staves", "clef#1", "clef#2"}},
      {2,
       {"attributes", "note", "attributes", "note", "attributes"},
       {"divisions", "key", "time", "staves", "clef#1", "clef#2"}},
      // The latest of each, in the schema's order; the measure's own layout left out.
      {3, {"attributes", "note", "note"}, {"divisions", "key", "time", "staves", "clef#1", "clef#2"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    const pugi::xml_document excerpt = Parse(
        app::ExcerptXml(score, {.parts = {1}, .firstMeasure = row.first, .lastMeasure = 3, .marked = {}}));
    // child() gives the first element of that name, so this is the excerpt's first measure, and
    // below it the first attributes element.
    const pugi::xml_node measure = excerpt.child("score-partwise").child("part").child("measure");
    EXPECT_EQ(Children(measure), row.measure);
    EXPECT_EQ(Children(measure.child("attributes")), row.attributes);
  }
  const pugi::xml_document thirdOnly =
      Parse(app::ExcerptXml(score, {.parts = {1}, .firstMeasure = 3, .lastMeasure = 3, .marked = {}}));
  const pugi::xml_node third = thirdOnly.child("score-partwise").child("part").child("measure");
  const pugi::xml_node attributes = third.child("attributes");
  EXPECT_STREQ(attributes.child_value("divisions"), "2");
  EXPECT_STREQ(attributes.child("key").child_value("fifths"), "2");
  EXPECT_STREQ(attributes.child("time").child_value("beats"), "2");
  EXPECT_STREQ(attributes.find_child_by_attribute("clef", "number", "1").child_value("sign"), "G");
  EXPECT_STREQ(attributes.find_child_by_attribute("clef", "number", "2").child_value("line"), "4");
}

TEST(Excerpt, MarksTheChosenNotesBeforeTheirLyrics) {
  const musicxml::ImportedScore score = Read();
  // These indexes both count from 0, so measures[2] is measure 3, while the request below counts
  // measures from 1. The marked notes are named by their nodes in the score, not by a position in
  // the excerpt.
  const pugi::xml_node measure = score.parts[1].measures[2];
  const pugi::xml_node note = measure.child("note");
  const pugi::xml_node rest = note.next_sibling("note");
  const pugi::xml_document excerpt = Parse(
      app::ExcerptXml(score, {.parts = {1}, .firstMeasure = 2, .lastMeasure = 3, .marked = {note, rest}}));
  // The excerpt holds measures 2 and 3, so the last child of its part is the copy of measure 3
  // with the two marked notes.
  const pugi::xml_node copied = excerpt.child("score-partwise").child("part").last_child();
  const pugi::xml_node first = copied.child("note");
  const pugi::xml_node second = first.next_sibling("note");
  // MusicXML fixes the order of a note's children: notations come after staff and before lyric.
  // The first note has a lyric, so the mark must go in front of it; the rest has none, so there
  // the mark comes last.
  EXPECT_EQ(Children(first),
            (std::vector<std::string>{"pitch", "duration", "voice", "staff", "notations", "lyric"}));
  EXPECT_EQ(Children(second), (std::vector<std::string>{"rest", "duration", "voice", "staff", "notations"}));
  for (pugi::xml_node marked : {first, second}) {
    EXPECT_EQ(std::string(marked.child("notations").child("technical").child_value("fingering")),
              std::to_string(app::kMarkFingering));
  }
  // The score itself is not touched.
  EXPECT_FALSE(note.child("notations"));
  // The first child is measure 2, whose note was not chosen: it is copied without notations.
  EXPECT_EQ(Children(excerpt.child("score-partwise").child("part").first_child().child("note")),
            (std::vector<std::string>{"pitch", "duration", "voice", "staff"}));
}

// Indented, 30,000 levels made an excerpt of 1.8 GB; kept elements nest a few levels at most.
TEST(Excerpt, GrowsWithTheScoreAndNotWithItsNesting) {
  // The nesting is built from text, with as many closing tags as opening ones, so the score is
  // still well-formed XML.
  std::string deep;
  for (int i = 0; i < 30000; ++i) deep += "<words>";
  for (int i = 0; i < 30000; ++i) deep += "</words>";
  std::string xml = kScore;
  // The first match is the rest in the flute's measure 1, so the deep direction lands in part 0,
  // the part requested below.
  xml.insert(xml.find("<note><rest/>"),
             "<direction><direction-type>" + deep + "</direction-type></direction>");
  musicxml::ScoreFile file;
  file.path = "deep.musicxml";
  file.xml = xml;
  file.bytes = xml;
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScore(std::move(file));
  ASSERT_TRUE(score.ok()) << score.error;
  const std::optional<std::string> excerpt =
      app::ExcerptXml(*score.value, {.parts = {0}, .firstMeasure = 1, .lastMeasure = 3, .marked = {}});
  ASSERT_TRUE(excerpt.has_value());
  // The 30,000 pairs of tags alone take 450,000 bytes (7 + 8 for each level), so a size under 1000
  // is possible only if the nested words are left out.
  EXPECT_LT(excerpt->size(), 1000u) << *excerpt;
  EXPECT_EQ(excerpt->find("words"), std::string::npos);
}

TEST(Excerpt, RefusesPartsAndMeasuresOutsideTheScore) {
  const musicxml::ImportedScore score = Read();
  // The score has parts 0 and 1 and measures 1 to 3, so part 2 and measure 4 are the first values
  // past the end, and part -1 and measure 0 the first before the beginning. The range 2 to 4
  // begins inside the score, which shows that its end is checked too.
  const struct {
    const char* label;
    app::ExcerptRequest request;
  } rows[] = {
      {"no such part", {{2}, 1, 1, {}}},
      {"negative part", {{-1}, 1, 1, {}}},
      {"past the last measure", {{0}, 2, 4, {}}},
      {"measure 0", {{0}, 0, 1, {}}},
      {"backwards", {{0}, 3, 2, {}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // A refusal is an empty optional; a range that is partly valid is not cut down to what exists.
    EXPECT_FALSE(app::ExcerptXml(score, row.request).has_value());
  }
}

}  // namespace
