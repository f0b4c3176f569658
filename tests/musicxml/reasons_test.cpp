// The reasons and notes of musicxml/reasons.h: each one the program can give is in the README's list, and
// an element's name takes the article that fits it.
#include "musicxml/reasons.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace musicxml {
namespace {

TEST(Reasons, EveryOneIsInTheReadmesList) {
  std::ifstream file(BRENVAR_SOURCE_DIR "/README.md");
  const std::string readme{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(readme.empty());
  // As the README gives them: those that take a value with the values of its examples.
  const std::string texts[] = {
      std::string(reasons::kTooManyVoices),
      std::string(reasons::kOverlapping),
      std::string(reasons::kTooManyEntries),
      std::string(reasons::kBelowOneUnit),
      std::string(reasons::kAboveUnits),
      std::string(reasons::kPositionRange),
      std::string(reasons::kBackupPastStart),
      reasons::ChordOf(13),
      std::string(reasons::kChordDurations),
      std::string(reasons::kChordVoices),
      reasons::NoteWithTwo("duration"),
      std::string(reasons::kStrayChord),
      std::string(reasons::kRestsAndNotes),
      reasons::NoValuesSay(Fraction(1173, 1778)),
      reasons::BeforeRemovedRest("direction", false),
      reasons::TakerHasOwn("fermata"),
      reasons::NothingToTake("fermata"),
      std::string(reasons::kCannotRaise),
      std::string(reasons::kBeginsBeforeMeasure),
      std::string(reasons::kPast64Bits),
      reasons::DivisionsRaised("3", "6"),
      reasons::BelongingsMoved({"fermata", "lyric"}),
  };
  for (const std::string& text : texts) EXPECT_NE(readme.find("| `" + text + "`"), std::string::npos) << text;
  EXPECT_NE(readme.find("`" + std::string(reasons::kCarried) + " ("), std::string::npos);
}

TEST(Reasons, AnElementBeforeARemovedRestTakesTheArticleThatFits) {
  EXPECT_EQ(reasons::BeforeRemovedRest("attributes", false),
            "an <attributes> before a removed rest would move to its end");
  EXPECT_EQ(reasons::BeforeRemovedRest("harmony", false),
            "a <harmony> before a removed rest would move to its end");
  EXPECT_EQ(reasons::BeforeRemovedRest("note", true),
            "a grace note before a removed rest would move to its end");
}

}  // namespace
}  // namespace musicxml
