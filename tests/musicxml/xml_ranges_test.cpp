// Tests of musicxml/xml_ranges: element, content and indentation ranges over small documents and a real
// score.
#include "musicxml/xml_ranges.h"

#include <gtest/gtest.h>

#include <functional>
#include <pugixml.hpp>
#include <string>

#include "simhost/document_text.h"

namespace musicxml {
namespace {

// The range is half-open: end is the offset of the first byte behind it, so equal ends give an
// empty view. The view points into text and must not outlive those bytes; a begin past the end of
// text makes substr throw std::out_of_range.
std::string_view Slice(std::string_view text, ByteRange range) {
  return text.substr(range.begin, range.end - range.begin);
}

// One document and what the three lookups must give for one element in it. The expectations are
// text rather than offsets, so an empty string does not say where an empty range lies; the test of
// the self-closing slash checks that offset.
struct RangeCase {
  const char* label;
  const char* document;
  const char* xpath;    // selects the element under test
  const char* element;  // its exact text
  const char* content;  // its content's exact text
  // The whitespace between the line break and the element, if nothing else stands there: two tabs
  // in the tab row, but empty in "not first on its line", where c precedes b.
  const char* indent;
};

TEST(XmlRanges, RangesAreTheElementsExactText) {
  const RangeCase cases[] = {
      {"simple", "<a><b>x</b></a>", "/a/b", "<b>x</b>", "x", ""},
      {"root", "<a><b>x</b></a>", "/a", "<a><b>x</b></a>", "<b>x</b>", ""},
      {"self-closing", "<a><b/><c /></a>", "/a/c", "<c />", "", ""},
      {"self-closing child", "<a><b><c/></b><b>2</b></a>", "/a/b[1]", "<b><c/></b>", "<c/>", ""},
      {"empty with end tag", "<a><b></b></a>", "/a/b", "<b></b>", "", ""},
      {"end tag with space", "<a><b>1</b ></a>", "/a/b", "<b>1</b >", "1", ""},
      {"'>' and '/' in quoted attributes", "<a><b x=\"1>2\" y='/>'><c z=\"/\"/>t</b><b/></a>", "/a/b[1]",
       "<b x=\"1>2\" y='/>'><c z=\"/\"/>t</b>", "<c z=\"/\"/>t", ""},
      {"quote of the other kind inside a value", "<a><b x=\"it's\" y='say \"hi\"'>v</b></a>", "/a/b",
       "<b x=\"it's\" y='say \"hi\"'>v</b>", "v", ""},
      {"self-closing with quoted '>'", "<a><b x=\"a>b\"/><c/></a>", "/a/b", "<b x=\"a>b\"/>", "", ""},
      {"comment holding tags", "<a><b><!-- </b> <b> --></b><c/></a>", "/a/b", "<b><!-- </b> <b> --></b>",
       "<!-- </b> <b> -->", ""},
      {"CDATA holding tags", "<a><b><![CDATA[</b><b>]]>x</b></a>", "/a/b", "<b><![CDATA[</b><b>]]>x</b>",
       "<![CDATA[</b><b>]]>x", ""},
      {"processing instruction", "<a><b><?pi </b> ?></b></a>", "/a/b", "<b><?pi </b> ?></b>", "<?pi </b> ?>",
       ""},
      {"nested same name", "<a><b><b><b/></b><b>1</b></b><b/></a>", "/a/b[1]", "<b><b><b/></b><b>1</b></b>",
       "<b><b/></b><b>1</b>", ""},
      {"inner of nested same name", "<a><b><b><b/></b><b>1</b></b></a>", "/a/b/b[2]", "<b>1</b>", "1", ""},
      {"entity references in text", "<a><b>&lt;b&gt; &amp; &#60;/b&#62;</b></a>", "/a/b",
       "<b>&lt;b&gt; &amp; &#60;/b&#62;</b>", "&lt;b&gt; &amp; &#60;/b&#62;", ""},
      {"'>' in text", "<a><b>1 > 0</b></a>", "/a/b", "<b>1 > 0</b>", "1 > 0", ""},
      {"CRLF line ends", "<a>\r\n  <b>\r\n    <c/>\r\n  </b>\r\n</a>", "/a/b", "<b>\r\n    <c/>\r\n  </b>",
       "\r\n    <c/>\r\n  ", "  "},
      {"tab indentation", "<a>\n\t\t<b/></a>", "/a/b", "<b/>", "", "\t\t"},
      {"not first on its line", "<a>\n  <c/> <b/></a>", "/a/b", "<b/>", "", ""},
      {"first on the first line after a declaration",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ELEMENT a ANY>]>\n<a><b/></a>", "/a", "<a><b/></a>", "<b/>",
       ""},
      {"namespace prefix", "<a xmlns:x=\"u\"><x:b>1</x:b></a>", "/a/x:b", "<x:b>1</x:b>", "1", ""},
      // The end found back from the next sibling, or past what lies between.
      {"next sibling after spaces", "<a>\n  <b>1</b >\n  <c/></a>", "/a/b", "<b>1</b >", "1", "  "},
      {"self-closing before a sibling", "<a><b x=\"/>\" /><c/></a>", "/a/b", "<b x=\"/>\" />", "", ""},
      {"last child of the same name before a sibling", "<a><b><b>1</b></b><c/></a>", "/a/b",
       "<b><b>1</b></b>", "<b>1</b>", ""},
      {"comment ending in an end tag before a sibling", "<a><b><c/></b><!--</b>--><d/></a>", "/a/b",
       "<b><c/></b>", "<c/>", ""},
      {"processing instruction before a sibling", "<a><b/><?p </b>?><c/></a>", "/a/b", "<b/>", "", ""},
      {"text before a sibling", "<a><b>1</b> b> <c/></a>", "/a/b", "<b>1</b>", "1", ""},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string_view text = c.document;
    pugi::xml_document document;
    // parse_default makes no nodes for comments and processing instructions. In the row with a
    // comment before a sibling, the next sibling of b is therefore d, and what lies between them
    // shows up in the text alone. load_buffer parses a copy, so text keeps the bytes the ranges
    // refer to.
    ASSERT_TRUE(document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype));
    const pugi::xml_node element = document.select_node(c.xpath).node();
    // A null node has an empty range, so a path that matches nothing would look like a wrong range
    // further down. ASSERT leaves the whole test, and the rows after this one do not run.
    ASSERT_TRUE(element);
    EXPECT_EQ(Slice(text, ElementRange(text, element)), c.element);
    const ByteRange content = ContentRange(text, element);
    EXPECT_EQ(Slice(text, content), c.content);
    EXPECT_EQ(IndentOf(text, element), c.indent);
  }
}

// An empty slice looks the same wherever it lies, so this test pins the offset. The tag starts at
// 3, its attribute ends before 11, two spaces follow, and the slash is at 13: begin and end are
// both 13, behind the spaces.
TEST(XmlRanges, EmptyContentSitsJustBeforeTheSelfClosingSlash) {
  const std::string_view text = "<a><b x='1'  /></a>";
  pugi::xml_document document;
  ASSERT_TRUE(document.load_buffer(text.data(), text.size()));
  const ByteRange content = ContentRange(text, document.child("a").child("b"));
  EXPECT_EQ(content.begin, content.end);
  EXPECT_EQ(text.substr(content.begin), "/></a>");
}

TEST(XmlRanges, NodesWithoutASourcePositionGiveAnEmptyRange) {
  const std::string_view text = "<a><b/></a>";
  pugi::xml_document document;
  ASSERT_TRUE(document.load_buffer(text.data(), text.size()));
  // A node added after parsing has no bytes in text, so there is no position to report. The same
  // answer, an empty range, is wanted for the null node below.
  const pugi::xml_node added = document.child("a").append_child("c");
  const ByteRange range = ElementRange(text, added);
  EXPECT_EQ(range.begin, range.end);
  const ByteRange ofNull = ElementRange(text, pugi::xml_node());
  EXPECT_EQ(ofNull.begin, ofNull.end);
  EXPECT_EQ(IndentOf(text, added), "");
}

// Counts elements at every depth below node, not node itself; text and other node types are
// skipped. For a root holding b with text and an empty c, each child adds 1 + 0, which gives 2. A
// null node gives 0.
size_t CountDescendants(pugi::xml_node node) {
  size_t count = 0;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) count += 1 + CountDescendants(child);
  }
  return count;
}

TEST(XmlRanges, EveryElementOfARealScoreReparsesAlone) {
  std::string text;
  std::string error;
  ASSERT_TRUE(
      simhost::ReadTextFile(BRENVAR_SOURCE_DIR "/tests/musicxml/data/scores/Reunion.musicxml", &text, &error))
      << error;
  pugi::xml_document document;
  // Naming the encoding keeps pugixml from guessing it, here and for each slice below, so both
  // parses read the same bytes the same way.
  ASSERT_TRUE(document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype,
                                   pugi::encoding_utf8));
  size_t checked = 0;
  // A std::function, because the lambda has to call itself by name. A failing ASSERT returns from
  // the current call only: that element's children are skipped, while the caller goes on with its
  // siblings.
  std::function<void(pugi::xml_node)> check = [&](pugi::xml_node element) {
    const ByteRange range = ElementRange(text, element);
    const std::string_view slice = Slice(text, range);
    pugi::xml_document alone;
    ASSERT_TRUE(alone.load_buffer(slice.data(), slice.size(), pugi::parse_default, pugi::encoding_utf8))
        << "element at " << range.begin;
    const pugi::xml_node root = alone.document_element();
    ASSERT_STREQ(root.name(), element.name()) << "element at " << range.begin;
    // A slice that parses and has the right root name could still belong to another element of
    // that name; comparing the number of elements inside tells many such mix-ups apart.
    ASSERT_EQ(CountDescendants(root), CountDescendants(element)) << "element at " << range.begin;
    const ByteRange content = ContentRange(text, element);
    ASSERT_LE(range.begin, content.begin);
    ASSERT_LE(content.begin, content.end);
    ASSERT_LE(content.end, range.end);
    // Reached only when every assertion on this element held, so a failure also shows up as a
    // missing count at the end.
    ++checked;
    for (pugi::xml_node child : element.children()) {
      if (child.type() == pugi::node_element) check(child);
    }
  };
  check(document.document_element());
  // The 1 stands for the root, which CountDescendants leaves out of its own result.
  EXPECT_EQ(checked, 1 + CountDescendants(document.document_element()));
  // Guards against a score so small that the walk would pass while proving little.
  EXPECT_GT(checked, 1000u);
}

}  // namespace
}  // namespace musicxml
