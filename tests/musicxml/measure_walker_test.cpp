// Tests of musicxml/measure_walker: what each child of a small measure is, when it is, in which voice and
// divisions, and the walk's errors.
#include "musicxml/measure_walker.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace musicxml {
namespace {

// Gives the name that the expected strings below use for a kind. The switch has no default, so a
// kind without a case here prints "?" and matches none of them.
const char* KindName(MeasureItem::Kind kind) {
  switch (kind) {
    case MeasureItem::Kind::Note:
      return "note";
    case MeasureItem::Kind::ChordMember:
      return "member";
    case MeasureItem::Kind::Grace:
      return "grace";
    case MeasureItem::Kind::VoicedForward:
      return "forward";
    case MeasureItem::Kind::UnvoicedForward:
      return "move";
    case MeasureItem::Kind::ZeroForward:
      return "zero";
    case MeasureItem::Kind::Backup:
      return "backup";
    case MeasureItem::Kind::Attributes:
      return "attributes";
    case MeasureItem::Kind::Other:
      return "other";
  }
  return "?";
}

// "kind time+duration /divisions voice", then " twice:NAME", " past-start", " staff:N" where they apply.
std::string Describe(const MeasureItem& item) {
  // Time and duration print as fractions of the walker's own unit, which is a duration divided by
  // the divisions: a duration of 1 at 2 divisions prints as 1/2.
  std::string text = std::string(KindName(item.kind)) + " " + item.time.ToString() + "+" +
                     item.duration.ToString() + " /" + std::to_string(item.divisions);
  // An item in no voice prints no " v" part, so a case also checks that moves, backups and
  // forwards of no length carry no voice.
  if (!item.voice.empty()) text += " v" + std::string(item.voice);
  if (item.fields.twice != nullptr) text += std::string(" twice:") + item.fields.twice;
  if (item.pastStart) text += " past-start";
  if (item.staff != 1) text += " staff:" + std::to_string(item.staff);
  return text;
}

// Holds only strings of its own, so it outlives the XML that Walk parses.
struct Walked {
  std::vector<std::string> items;
  std::string end;  // "cursor /divisions" after the last item, or the error
};

// Walks the given children as one measure. `divisions` is the value in force when the measure
// begins, which an <attributes> among the children can replace.
Walked Walk(const std::string& children, int64_t divisions) {
  pugi::xml_document document;
  const std::string xml = "<measure>" + children + "</measure>";
  // parse_embed_pcdata keeps an element's text in the element itself instead of in a child node. A
  // failed parse is only recorded here, since a gtest ASSERT cannot leave a function that returns
  // a value.
  EXPECT_TRUE(document.load_string(xml.c_str(), pugi::parse_default | pugi::parse_embed_pcdata));
  MeasureWalker walker(document.child("measure"), divisions);
  Walked walked;
  // The same item is filled by each call of Next, so it is described before the following call.
  // Anything left over from an earlier child, such as a repeated field or a staff, would show in
  // the next string.
  MeasureItem item;
  while (walker.Next(item)) walked.items.push_back(Describe(item));
  // Next returns false both at the end of the measure and on an error. Only the error text tells
  // the two apart.
  walked.end = walker.error().empty() ? walker.cursor().ToString() + " /" + std::to_string(walker.divisions())
                                      : std::string("<") + walker.errorAt().name() + "> " + walker.error();
  return walked;
}

TEST(MeasureWalker, ItemsSayWhatAndWhenEachChildIs) {
  struct Case {
    const char* name;
    int64_t divisions;
    std::string children;
    std::vector<std::string> items;
    std::string end;
  };
  // In the attributes case, 2 at 4 divisions and 1.5 at 3 divisions both last 1/2, so the walk
  // ends at 1 + 1/2 + 1/2 = 2. The attributes item itself still prints the divisions in force
  // before it.
  const Case cases[] = {
      {"a chord member without a voice is in its chord's, one with its own voice keeps it",
       2,
       "<note><duration>2</duration><voice> 2 </voice></note><note><chord/><duration>2</duration></note>"
       "<note><chord/><duration>1</duration><voice>3</voice></note><note><duration>2</duration></note>",
       {"note 0+1 /2 v2", "member 0+1 /2 v2", "member 0+1/2 /2 v3", "note 1+1 /2 v1"},
       "2 /2"},
      {"grace notes take no time and join no chord; a chord note after only grace notes begins one",
       1,
       "<note><grace/><voice>2</voice></note><note><grace/><chord/></note>"
       "<note><chord/><duration>1</duration></note><note><grace/><chord/></note>"
       "<note><chord/><duration>1</duration></note>",
       {"grace 0+0 /1 v2", "grace 0+0 /1 v1", "note 0+1 /1 v1", "grace 1+0 /1 v1", "member 0+1 /1 v1"},
       "1 /1"},
      {"a forward of no length is nothing, in no voice, voiced or not",
       1,
       "<forward><duration>0</duration><voice>2</voice></forward><forward><duration>0</duration></forward>"
       "<forward><duration>1</duration><voice>2</voice><staff>2</staff></forward>"
       "<forward><duration>1</duration></forward><forward/>",
       {"zero 0+0 /1", "zero 0+0 /1", "forward 0+1 /1 v2 staff:2", "move 1+1 /1", "zero 2+0 /1"},
       "2 /1"},
      {"a backup past the start goes back to the start",
       1,
       "<note><duration>2</duration></note><backup><duration>3</duration></backup>"
       "<note><duration>1</duration><voice>2</voice></note><backup><duration>1</duration></backup>",
       {"note 0+2 /1 v1", "backup 2+3 /1 past-start", "note 0+1 /1 v2", "backup 1+1 /1"},
       "0 /1"},
      {"the first of a field given twice counts",
       2,
       "<note><duration>1</duration><voice>1</voice><duration>4</duration></note>"
       "<note><duration>1</duration><staff>2</staff><staff>1</staff><voice>2</voice><voice>1</voice></note>",
       {"note 0+1/2 /2 v1 twice:duration", "note 1/2+1/2 /2 v2 twice:voice staff:2"},
       "1 /2"},
      {"the first divisions of an attributes count from there on; its staves are its largest",
       1,
       "<note><duration>1</duration></note>"
       "<attributes><divisions>4</divisions><staves>2</staves><divisions>8</divisions></attributes>"
       "<note><duration>2</duration></note><direction/>"
       "<attributes><divisions>3</divisions></attributes><note><duration>1.5</duration></note>",
       {"note 0+1 /1 v1", "attributes 1+0 /1 staff:2", "note 1+1/2 /4 v1", "other 3/2+0 /4",
        "attributes 3/2+0 /4", "note 3/2+1/2 /3 v1"},
       "2 /3"},
      {"a duration that is not a number",
       1,
       "<note><duration>1</duration></note><note><duration>x</duration></note><note/>",
       {"note 0+1 /1 v1"},
       "<duration> duration 'x' is not a number"},
      {"later divisions must read too",
       1,
       "<attributes><divisions>2</divisions><divisions>0</divisions></attributes>",
       {},
       "<divisions> divisions 0 is not positive"},
      {"a grace note's staff must read, its duration is never read",
       1,
       "<note><grace/><duration>x</duration></note><note><grace/><staff>0</staff></note>",
       {"grace 0+0 /1 v1"},
       "<staff> staff '0' is not a whole number from 1 to 32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Walked walked = Walk(c.children, c.divisions);
    // The items of a case that ends in an error are those read before the faulty child.
    EXPECT_EQ(walked.items, c.items);
    // The end shows what no item can: a last backup moves the cursor with nothing after it, as in
    // the case that ends at 0.
    EXPECT_EQ(walked.end, c.end);
  }
}

}  // namespace
}  // namespace musicxml
