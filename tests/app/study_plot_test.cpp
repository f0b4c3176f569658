// Tests of the study's plot script and data: labels as plain data, rows that grow with the scores, and no
// series for a way that gives back nothing anywhere.
#include "app/study_plot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The exact counts of each way: nothing, 8ths, quarters, then both with the rests joined.
app::ScoreFigures Score(const std::string& path, int captured, const std::array<int, app::kWays>& exact) {
  app::ScoreFigures score;
  score.path = path;
  score.total.captured = captured;
  for (size_t way = 0; way < exact.size(); ++way) score.total.restored[way].exact = exact[way];
  return score;
}

TEST(PlotData, GivesEachScoreARowWithALabelThatCannotBeReadAsCode) {
  const std::vector<app::ScoreFigures> scores = {
      Score("dir/Sonata in B\u266D \"quoted\" `x` a\\b.musicxml", 10, {0, 5, 2, 7, 3}),
      Score("An extremely long score title that goes on and on, No. 17.musicxml", 4, {0, 4, 0, 4, 1})};
  EXPECT_EQ(
      app::PlotData(scores),
      "# row from the bottom, score, then % of captured notes given back exactly: nothing, 8ths, quarters,\n"
      "# 8ths and quarters with the rests joined\n"
      "3 \"Sonata in B? ?quoted? ?x? a?b\" 0.0 50.0 20.0 70.0 30.0\n"
      "2 \"An extremely long ...s on and on, No. 17\" 0.0 100.0 0.0 100.0 25.0\n"
      "1 \"All\" 0.0 64.3 14.3 78.6 28.6\n");
}

TEST(PlotScript, GrowsWithTheRowsAndNamesNoPath) {
  const app::StudyRun run;
  const std::string three = app::PlotScript(3, false, run);
  const std::string fifty = app::PlotScript(51, true, run);
  EXPECT_THAT(three, HasSubstr("size 900,402 "));   // 150 + 3 rows of 12 + 18 for each of 4 bars
  EXPECT_THAT(fifty, HasSubstr("size 900,5352 "));  // 150 + 51 rows of 12 + 18 for each of 5 bars
  EXPECT_THAT(three, Not(HasSubstr("\"nothing\"")));
  EXPECT_THAT(fifty, HasSubstr("title \"nothing\""));
  EXPECT_THAT(three, HasSubstr("set output \"study.png\""));  // a fixed name in gnuplot's own folder
}

}  // namespace
