// Tests of the document model: lookups through the staff table, equality, music equality and the diff.
#include "simhost/document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/sim_host_fixture.h"

namespace {

using ::testing::HasSubstr;

// Staff numbers and slots are crossed so that a lookup mixing them up finds the wrong staff. Two
// rests share position 768, one of them without length.
constexpr const char* kScore = R"(
  staff 1 slot 2
  staff 2 slot 1
  measure 3 staff 1 layer 0
    0 note 768 [1 2]
    768 rest 0
    768 rest 256
  measure 4 staff 2 layer 1
    0 rest 1024
)";

TEST(Document, FindsStavesBySlotAndByNumber) {
  const simhost::Document doc = ParseOrFail(kScore);
  ASSERT_NE(doc.FindSlot(1), nullptr);
  EXPECT_EQ(doc.FindSlot(1)->number, 2);
  EXPECT_EQ(doc.FindStaff(1)->slot, 2);
  EXPECT_EQ(doc.FindSlot(3), nullptr);
  EXPECT_EQ(doc.FindStaff(3), nullptr);
  // Staff 1 has measure 3 only in layer 0. FindLayer answers a missing layer with null, whereas
  // Layer and Entries below create it.
  EXPECT_EQ(doc.FindLayer({1, 3, 1}), nullptr);
  EXPECT_NE(doc.FindLayer({2, 4, 1}), nullptr);
}

TEST(Document, EqualityTakesEveryByteButNotEmptyLayers) {
  const simhost::Document doc = ParseOrFail(kScore);
  simhost::Document same = doc;
  // Both lines add a layer that the score does not have and leave it empty.
  same.Layer({2, 9, 0});
  same.Entries(1, 7, 3).clear();
  EXPECT_TRUE(same == doc) << "an empty layer loads as an absent one";

  simhost::Document other = doc;
  other.Entries(1, 3, 0)[2].hostBytes6[1] ^= 1;
  EXPECT_FALSE(other == doc);
  // Each case starts again from the untouched score, so each inequality rests on one change alone.
  other = doc;
  other.Layer({2, 4, 1}).noWriteBack = 1;
  EXPECT_FALSE(other == doc);
  other = doc;
  other.selection.endPosition = 5;
  EXPECT_FALSE(other == doc);
  other = doc;
  // The score has no 'shown' line, so this takes a layer out of the default set.
  other.shownLayers.erase(3);
  EXPECT_FALSE(other == doc);
}

// After a deletion the records behind it carry the host bytes of their old places: the same music, yet not
// the document the hand-written text gives.
TEST(Document, SameMusicIgnoresHostBytes) {
  simhost::Document doc = ParseOrFail(kScore);
  auto& entries = doc.Entries(1, 3, 0);
  // Removes the rest of no length. The rest of 256 moves from place 2 to place 1 with its host
  // bytes, while the parsed text below gives it those of place 1.
  entries.erase(entries.begin() + 1);
  const simhost::Document expected = ParseOrFail(R"(
    staff 1 slot 2
    staff 2 slot 1
    measure 3 staff 1 layer 0
      0 note 768 [1 2]
      768 rest 256
    measure 4 staff 2 layer 1
      0 rest 1024
  )");

  EXPECT_FALSE(doc == expected);
  EXPECT_TRUE(simhost::SameMusic(doc, expected));
  // One unit of duration is music, so this has to be noticed although host bytes are ignored.
  entries[1].duration = 255;
  EXPECT_FALSE(simhost::SameMusic(doc, expected));
}

TEST(Document, DiffShowsChangedLinesUnderTheirLayer) {
  const simhost::Document expected = ParseOrFail(kScore);
  simhost::Document actual = expected;
  actual.Entries(1, 3, 0)[2].duration = 128;
  actual.Entries(2, 4, 1).clear();

  // Unchanged entries are left out. The layer heading is plain context when the layer is in both
  // documents and gets a minus when emptying it made the layer disappear.
  EXPECT_EQ(simhost::DiffDocuments(expected, actual),
            "  measure 3 staff 1 layer 0\n"
            "-   768 rest 256\n"
            "+   768 rest 128\n"
            "- measure 4 staff 2 layer 1\n"
            "-   0 rest 1024\n");
  EXPECT_EQ(simhost::DiffDocuments(expected, expected), "");
  EXPECT_THAT(DocumentIs(actual, kScore).message(), HasSubstr("+   768 rest 128"));
}

}  // namespace
