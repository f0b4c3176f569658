// Tests of the study's spread over seeds: the least, the most and the mean of the exact share, a seed whose
// import failed left out of its score and of the total.
#include "app/study_report.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

app::ScoreFigures Score(int captured, int exact, bool failed = false) {
  app::ScoreFigures score;
  score.total.captured = captured;
  score.total.restored[1].exact = exact;
  score.failed = failed;
  return score;
}

TEST(SpreadOf, TakesEverySeedButThoseWhoseImportFailed) {
  const std::vector<app::ScoreFigures> first = {Score(10, 5), Score(10, 10)};
  app::StudyRun run;
  run.seeds = 3;
  run.others = {{Score(10, 7), Score(10, 9)}, {Score(10, 1), Score(0, 0, true)}};
  const app::Spread one = app::SpreadOf(first, run, 0, 1);
  EXPECT_DOUBLE_EQ(one.min, 0.1);
  EXPECT_DOUBLE_EQ(one.max, 0.7);
  EXPECT_DOUBLE_EQ(one.mean, 13.0 / 30.0);
  const app::Spread two = app::SpreadOf(first, run, 1, 1);  // its third seed failed
  EXPECT_DOUBLE_EQ(two.min, 0.9);
  EXPECT_DOUBLE_EQ(two.max, 1.0);
  const app::Spread all = app::SpreadOf(first, run, 2, 1);  // every score summed: the third seed is left out
  EXPECT_DOUBLE_EQ(all.min, 0.75);
  EXPECT_DOUBLE_EQ(all.max, 0.8);
}

}  // namespace
