// Tests of the quantized capture: the hand-worked fixture's performance rounded to 16ths and notated (gaps as
// rests split at the beat, a chord one entry, the pickup kept), read back by the program's own reader, and
// the study's figures on it.
#include "app/quantized_capture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/study_figures.h"
#include "musicxml/reader.h"
#include "tests/app/score_reading.h"

namespace {

using testdata::kAppFixtures;
using testdata::ReadTestScore;

app::PerformanceOptions Fixed() {
  return {.generatorStart = 1, .jitterMs = 0, .minGapMs = 100, .maxGapMs = 100, .heldPercent = 0};
}

// Duration and note count of each entry of a layer.
std::vector<std::pair<int, int>> Entries(const musicxml::ImportedScore& score, simhost::LayerKey key) {
  std::vector<std::pair<int, int>> entries;
  for (const host::EntryRecord& entry : score.document.layers.at(key).entries)
    entries.emplace_back(entry.duration, entry.noteCount);
  return entries;
}

TEST(QuantizedScoreText, RoundsToSixteenthsAndWritesGapsAsRestsSplitAtTheBeat) {
  const musicxml::ImportedScore score = ReadTestScore(kAppFixtures + "performance.musicxml");
  const app::WrittenMusic music = app::ReadWrittenMusic(score);
  musicxml::ScoreFile file;
  file.path = "quantized";
  file.xml = app::QuantizedScoreText(score, music, app::Perform(music, Fixed()));
  file.bytes = file.xml;
  musicxml::Result<musicxml::ImportedScore> read = musicxml::ReadScore(std::move(file));
  ASSERT_TRUE(read.ok()) << read.error;
  const musicxml::ImportedScore& captured = *read.value;
  ASSERT_EQ(captured.measures.size(), 3u);
  EXPECT_TRUE(captured.measures[0].implicit);
  EXPECT_EQ(captured.parts[0].name, "Flute");
  // A 16th is 125 ms. G released at 400 ms: 3.2 16ths, so a dotted 8th and a 16th rest.
  EXPECT_EQ(Entries(captured, {1, 1, 0}), (std::vector<std::pair<int, int>>{{768, 1}, {256, 0}}));
  // C the same; D held through its tie to 1500 ms, a quarter; the second D released at 1900 ms (11.2 16ths
  // from the bar), then the gap and the written rest: a 16th rest to the beat, a quarter rest.
  EXPECT_EQ(Entries(captured, {1, 2, 0}),
            (std::vector<std::pair<int, int>>{{768, 1}, {256, 0}, {1024, 1}, {768, 1}, {256, 0}, {1024, 0}}));
  // The chord, one entry of two notes, and F: each 1843 units of a half, 7 16ths.
  EXPECT_EQ(Entries(captured, {1, 3, 0}),
            (std::vector<std::pair<int, int>>{{1792, 2}, {256, 0}, {1792, 1}, {256, 0}}));
}

TEST(StudyScore, OnTheQuantizedCaptureEachCommandGivesBackWhatTheGridTookAway) {
  musicxml::ImportedScore score = ReadTestScore(kAppFixtures + "performance.musicxml");
  app::StudySettings settings;
  settings.kind = app::CaptureKind::Quantized;
  settings.performance = Fixed();
  const musicxml::Result<app::ScoreFigures> study = app::StudyScore(score, settings);
  ASSERT_TRUE(study.ok()) << study.error;
  const app::Figures& total = study.value->total;
  EXPECT_EQ(total.captured, 5);  // the D tied on is held
  EXPECT_EQ(total.held, 1);
  // Each gap is one 16th rest ending on an 8th and on a quarter line.
  EXPECT_EQ(total.restored[app::kNothing], (app::Restored{.short_ = 5}));
  EXPECT_EQ(total.restored[1], (app::Restored{.exact = 5}));
  EXPECT_EQ(total.restored[2], (app::Restored{.exact = 5}));
  EXPECT_EQ(total.filled, (std::array<int, app::kWays>{0, 0, 0}));
}

}  // namespace
