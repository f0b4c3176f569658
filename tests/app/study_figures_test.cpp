// Tests of the study's figures: a small score worked out by hand (tests/app/fixtures/study.musicxml, gaps of
// exactly 25 %), a score whose only voices are carried, and the score left as it was read.
#include "app/study_figures.h"

#include <gtest/gtest.h>

#include <string>

#include "musicxml/score_run.h"
#include "tests/app/score_reading.h"

namespace {

using testdata::kAppFixtures;
using testdata::kScores;
using testdata::ReadTestScore;

// The fixture by hand, 1024 units to a quarter, gaps a quarter of each captured note.
// Flute m.1: C 768 + rest 256, D 256 + rest 768, E 2048. As written, 8ths: C to 1024 (rest gone), D to 512
// (rest to 512); quarters: C to 1024, D to 1024 (both rests gone). Captured: C 576 + gap 192, D 192 + gap
// 64: neither gap reaches a grid line, so both stay short whatever is done; E, the last, 1536 + gap 512 at
// the end of the measure: on the 8th grid already (8ths leave it short), quarters restore it.
// Flute m.2: chord 1024, G 1024 tied into G 1024, rest 1024. Captured: chord 768 + gap 256 and the second G
// 768 + gap 256, the first G held; each gap ends on a quarter, so both commands restore both.
// Flute m.3: A 2048 + rest 2048. Captured: A 1536 + gap 512: already on the 8th grid (8ths leave it short),
// quarters restore it.
// Cello m.1: F 512 + rest 1536 + rest 2048. As written, quarters: F to 1024, rest to 1024. Captured: F 384 +
// gap 128: 8ths restore it, quarters stop at the gap (the next quarter line lies past it).
// Cello m.2, m.3: whole rests.
// The figures without their breakdowns, for comparing the counts whole.
app::Figures Counts(app::Figures figures) {
  figures.byValue.clear();
  figures.byPlace.clear();
  return figures;
}

app::ScoreFigures Simple(musicxml::ImportedScore& score, const app::CaptureOptions& gaps) {
  app::StudySettings settings;
  settings.gaps = gaps;
  musicxml::Result<app::ScoreFigures> figures = app::StudyScore(score, settings);
  EXPECT_TRUE(figures.ok()) << figures.error;
  return figures.ok() ? *figures.value : app::ScoreFigures{};
}

TEST(StudyScore, GivesTheFiguresWorkedOutByHand) {
  musicxml::ImportedScore score = ReadTestScore(kAppFixtures + "study.musicxml");
  for (const uint64_t start : {1u, 99u}) {
    SCOPED_TRACE("generator start " + std::to_string(start));
    const app::ScoreFigures study =
        Simple(score, {.generatorStart = start, .minPercent = 25, .maxPercent = 25});
    ASSERT_EQ(study.parts.size(), 2u);
    EXPECT_EQ(study.parts[0].label, "Flute (P1)");
    // Fields left out are 0; written and restored by 8ths, then by quarters.
    EXPECT_EQ(
        Counts(study.parts[0].figures),
        (app::Figures{.notes = 7,
                      .rests = 4,
                      .written = {{{.notesLengthened = 2, .restsShortened = 1, .restsDeleted = 1},
                                   {.notesLengthened = 2, .restsDeleted = 2}}},
                      .captured = 6,
                      .held = 1,
                      .restored = {{{.short_ = 6}, {.exact = 2, .short_ = 4}, {.exact = 4, .short_ = 2}}}}));
    EXPECT_EQ(Counts(study.parts[1].figures),
              (app::Figures{.notes = 1,
                            .rests = 4,
                            .written = {{{}, {.notesLengthened = 1, .restsShortened = 1}}},
                            .captured = 1,
                            .restored = {{{.short_ = 1}, {.exact = 1}, {.short_ = 1}}}}));
    EXPECT_EQ(
        Counts(study.total),
        (app::Figures{.notes = 8,
                      .rests = 8,
                      .written = {{{.notesLengthened = 2, .restsShortened = 1, .restsDeleted = 1},
                                   {.notesLengthened = 3, .restsShortened = 1, .restsDeleted = 2}}},
                      .captured = 7,
                      .held = 1,
                      .restored = {{{.short_ = 7}, {.exact = 3, .short_ = 4}, {.exact = 4, .short_ = 3}}}}));
    EXPECT_EQ(study.carriedVoices, 0);
    // By written value: the halves (E, A) stay short under 8ths, quarters restore them; the quarters (the
    // chord, the second G) come back both ways; the Cello's 8th only under 8ths.
    const app::WayFigures halves = {{{.short_ = 2}, {.short_ = 2}, {.exact = 2}}};
    const app::WayFigures quarters = {{{.short_ = 2}, {.exact = 2}, {.exact = 2}}};
    const app::WayFigures eighths = {{{.short_ = 1}, {.exact = 1}, {.short_ = 1}}};
    EXPECT_EQ(study.total.byValue.at("half"), halves);
    EXPECT_EQ(study.total.byValue.at("quarter"), quarters);
    EXPECT_EQ(study.total.byValue.at("8th"), eighths);
    EXPECT_EQ(study.total.byPlace.at("on the beat")[2].exact, 4);  // C, D and the rest: off the beat
  }
}

TEST(StudyScore, LeavesCarriedVoicesOutOfEveryFigure) {
  // Quarters would lengthen the carried chord of m.1; m.2's voice is not in the document at all.
  musicxml::ImportedScore score = ReadTestScore(kAppFixtures + "carried.musicxml");
  const app::ScoreFigures study = Simple(score, {.generatorStart = 1, .minPercent = 10, .maxPercent = 45});
  EXPECT_EQ(study.carriedVoices, 2);
  EXPECT_EQ(Counts(study.total), app::Figures{});
}

TEST(StudyScore, PutsTheScoresDocumentBackAndRestoresNoNotePastItsWrittenValue) {
  musicxml::ImportedScore score = ReadTestScore(kScores + "Reunion.musicxml");
  const simhost::Document before = score.document;
  const app::ScoreFigures study = Simple(score, {.generatorStart = 1, .minPercent = 10, .maxPercent = 45});
  EXPECT_TRUE(score.document == before);
  const app::Figures& total = study.total;
  EXPECT_GT(total.captured, 0);
  for (const app::Restored& restored : total.restored) EXPECT_EQ(restored.Total(), total.captured);
  EXPECT_EQ(total.restored[app::kNothing].short_ + total.restored[app::kNothing].exact, total.captured);
  EXPECT_EQ(total.restored[app::kNothing].exact, 0);  // every note is captured: none a 128th or less
  // A gap's rest ends where the written note did, and a command lengthens a note only into the rest after it.
  EXPECT_EQ(total.restored[1 + musicxml::kEighthsCommand].past, 0);
  EXPECT_EQ(total.restored[1 + musicxml::kQuartersCommand].past, 0);
  EXPECT_GT(total.restored[1 + musicxml::kEighthsCommand].exact,
            total.restored[1 + musicxml::kQuartersCommand].exact);
}

}  // namespace
