// Tests of app/engraving: two excerpts engraved side by side, each program in its own folder, the page
// asking for a bar number on every system from the excerpt's first, and a failure named by its job. Runs
// musicxml2ly and lilypond (seconds).
#include "app/engraving.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/work_folder.h"
#include "tests/app/score_reading.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// The one measure is numbered 13, and its half note (2 divisions, 1 to a quarter) fills the 2/4.
// The bar number wanted is passed beside this text, so the job that asks for 1 shows that the page
// takes the number from the job and not from the measure.
constexpr const char* kExcerpt =
    R"(<?xml version="1.0" encoding="UTF-8"?><score-partwise version="4.0"><part-list>)"
    R"(<score-part id="P1"><part-name>Flute</part-name></score-part></part-list><part id="P1">)"
    R"(<measure number="13"><attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type>)"
    R"(</time><clef><sign>G</sign><line>2</line></clef></attributes><note><pitch><step>C</step>)"
    R"(<octave>5</octave></pitch><duration>2</duration><voice>1</voice><type>half</type></note></measure>)"
    R"(</part></score-partwise>)";

class Engraving : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test builds paths from an
  // empty folder name, which would start at the root.
  void SetUp() override { ASSERT_NE(work_.path(), ""); }
  const app::WorkFolder work_{"engraving_test."};
  // This refers into work_, so work_ has to stay declared before it: members are initialized in
  // the order of their declaration.
  const std::string& folder_ = work_.path();
};

TEST_F(Engraving, DrawsEachExcerptInItsOwnFoldersWithBarNumbersOnEverySystem) {
  const musicxml::Result<std::vector<std::string>> engraved =
      app::EngraveExcerpts({{"before", kExcerpt, 13}, {"after", kExcerpt, 1}}, folder_);
  ASSERT_TRUE(engraved.ok()) << engraved.error;
  const std::vector<std::string>& pngs = *engraved.value;
  ASSERT_EQ(pngs.size(), 2u);
  const struct {
    std::string name;
    int number;
  } rows[] = {{"before", 13}, {"after", 1}};
  // Rows and pictures share the index, so this also checks that pictures come back in the order of
  // the jobs.
  for (size_t i = 0; i < 2; ++i) {
    const auto& [name, number] = rows[i];
    SCOPED_TRACE(name);
    const std::string drawing = folder_ + "/" + name + "/lilypond/";
    EXPECT_EQ(pngs[i], drawing + "page.cropped.png");
    EXPECT_GT(fs::file_size(drawing + "page.cropped.png"), 0u);
    const std::string page = testdata::ReadBytes(drawing + "page.ly");
    // The newline closes the number: without it, a page that says 13 would also match the search
    // for 1.
    EXPECT_THAT(page, HasSubstr("currentBarNumber = #" + std::to_string(number) + "\n"));
    EXPECT_THAT(page, HasSubstr("barNumberVisibility = #all-bar-numbers-visible"));
    // The three flags stand for the end, the middle and the beginning of a line, so a number is
    // shown only where a system begins.
    EXPECT_THAT(page, HasSubstr("\\override BarNumber.break-visibility = ##(#f #f #t)"));
    EXPECT_THAT(page, Not(HasSubstr("Bar_number_engraver")));
    // musicxml2ly's folder holds only what it was given.
    EXPECT_TRUE(fs::exists(folder_ + "/" + name + "/musicxml2ly/excerpt.musicxml"));
  }
}

TEST_F(Engraving, NamesTheExcerptThatFailsAndStillDrawsTheOther) {
  const musicxml::Result<std::vector<std::string>> engraved =
      app::EngraveExcerpts({{"before", kExcerpt, 1}, {"after", "<not-musicxml/>", 1}}, folder_);
  EXPECT_FALSE(engraved.ok());
  EXPECT_THAT(engraved.error, HasSubstr("after: musicxml2ly failed"));
  EXPECT_THAT(engraved.error, Not(HasSubstr("before:")));
  // The overall result is an error, yet the picture of the job that worked is on disk.
  EXPECT_GT(fs::file_size(folder_ + "/before/lilypond/page.cropped.png"), 0u);
}

}  // namespace
