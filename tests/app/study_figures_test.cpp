// Tests of the study's figures: a small score worked out by hand (tests/app/fixtures/study.musicxml, gaps of
// exactly 25 %), a score whose only voices are carried, and the score left as it was read.
#include "app/study_figures.h"

#include <gtest/gtest.h>

#include <string>

#include "musicxml/reader.h"
#include "musicxml/score_run.h"

namespace {

const std::string kFixtures = BRENVAR_SOURCE_DIR "/tests/app/fixtures/";
const std::string kScores = BRENVAR_SOURCE_DIR "/tests/musicxml/data/scores/";

musicxml::ImportedScore Read(const std::string& path) {
  musicxml::Result<musicxml::ScoreFile> file = musicxml::ReadScoreFile(path);
  EXPECT_TRUE(file.ok()) << file.error;
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScore(std::move(*file.value));
  EXPECT_TRUE(score.ok()) << score.error;
  return std::move(*score.value);
}

app::Figures Make(int notes, int rests, simhost::ChangeCounts eighths, simhost::ChangeCounts quarters,
                  int captured, int held, app::Restored nothing, app::Restored byEighths,
                  app::Restored byQuarters) {
  app::Figures figures;
  figures.notes = notes;
  figures.rests = rests;
  figures.written = {eighths, quarters};
  figures.captured = captured;
  figures.held = held;
  figures.restored = {nothing, byEighths, byQuarters};
  return figures;
}

// The fixture by hand, 1024 units to a quarter, gaps a quarter of each captured note.
// Flute m.1: C 768 + rest 256, D 256 + rest 768, E 2048. As written, 8ths: C to 1024 (rest gone), D to 512
// (rest to 512); quarters: C to 1024, D to 1024 (both rests gone). Captured: C 576 + gap 192, D 192 + gap
// 64: neither gap reaches a grid line, so both stay short whatever is done.
// Flute m.2: chord 1024, G 1024 tied into G 1024, rest 1024. Captured: chord 768 + gap 256 and the second G
// 768 + gap 256, the first G held; each gap ends on a quarter, so both commands restore both.
// Flute m.3: A 2048 + rest 2048. Captured: A 1536 + gap 512: already on the 8th grid (8ths leave it short),
// quarters restore it.
// Cello m.1: F 512 + rest 1536 + rest 2048. As written, quarters: F to 1024, rest to 1024. Captured: F 384 +
// gap 128: 8ths restore it, quarters stop at the gap (the next quarter line lies past it).
// Cello m.2, m.3: whole rests.
TEST(StudyScore, GivesTheFiguresWorkedOutByHand) {
  musicxml::ImportedScore score = Read(kFixtures + "study.musicxml");
  for (const uint64_t seed : {1u, 99u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const app::ScoreFigures study = app::StudyScore(score, {seed, 25, 25});
    ASSERT_EQ(study.parts.size(), 2u);
    EXPECT_EQ(study.parts[0].label, "Flute (P1)");
    EXPECT_EQ(study.parts[0].figures,
              Make(7, 4, {2, 1, 1, 0}, {2, 0, 2, 0}, 5, 1, {0, 5, 0}, {2, 3, 0}, {3, 2, 0}));
    EXPECT_EQ(study.parts[1].figures,
              Make(1, 4, {0, 0, 0, 0}, {1, 1, 0, 0}, 1, 0, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}));
    EXPECT_EQ(study.total, Make(8, 8, {2, 1, 1, 0}, {3, 1, 2, 0}, 6, 1, {0, 6, 0}, {3, 3, 0}, {3, 3, 0}));
    EXPECT_EQ(study.carriedVoices, 0);
  }
}

TEST(StudyScore, LeavesCarriedVoicesOutOfEveryFigure) {
  // Quarters would lengthen the carried chord of m.1; m.2's voice is not in the document at all.
  musicxml::ImportedScore score = Read(kFixtures + "carried.musicxml");
  const app::ScoreFigures study = app::StudyScore(score, {1, 10, 45});
  EXPECT_EQ(study.carriedVoices, 2);
  EXPECT_EQ(study.total, app::Figures{});
}

TEST(StudyScore, PutsTheScoresDocumentBackAndRestoresNoNotePastItsWrittenValue) {
  musicxml::ImportedScore score = Read(kScores + "Reunion.musicxml");
  const simhost::Document before = score.document;
  const app::ScoreFigures study = app::StudyScore(score, {1, 10, 45});
  EXPECT_TRUE(score.document == before);
  const app::Figures& total = study.total;
  EXPECT_GT(total.captured, 0);
  for (const app::Restored& restored : total.restored) EXPECT_EQ(restored.Total(), total.captured);
  EXPECT_EQ(total.restored[app::kNothing].short_, total.captured);
  // A gap's rest ends where the written note did, and a command lengthens a note only into the rest after it.
  EXPECT_EQ(total.restored[1 + musicxml::kEighthsCommand].past, 0);
  EXPECT_EQ(total.restored[1 + musicxml::kQuartersCommand].past, 0);
  EXPECT_GT(total.restored[1 + musicxml::kEighthsCommand].exact,
            total.restored[1 + musicxml::kQuartersCommand].exact);
}

}  // namespace
