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
// With the rests joined: as written nothing more changes (the Cello's two rests after F are one, and
// quarters take from it what they took from the first). Captured, a gap's rests and the written rest after
// them are one: C's gap (a 32nd and a 64th rest) with its written 16th rest reaches 1024, D's 64th gap with
// its dotted 8th rest reaches 1536 and 2048, the Cello's 32nd gap with its rests reaches 1024, so that C and
// D go past their value under both commands and F under quarters, each sounding into its written rest; the
// other notes fare as without.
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
    // Fields left out are 0; written and restored by 8ths, then by quarters, then both with rests joined.
    const simhost::ChangeCounts flute8 = {.notesLengthened = 2, .restsShortened = 1, .restsDeleted = 1};
    const simhost::ChangeCounts fluteQ = {.notesLengthened = 2, .restsDeleted = 2};
    EXPECT_EQ(Counts(study.parts[0].figures),
              (app::Figures{.notes = 7,
                            .rests = 4,
                            .written = {{flute8, fluteQ, flute8, fluteQ}},
                            .captured = 6,
                            .held = 1,
                            .restored = {{{.short_ = 6},
                                          {.exact = 2, .short_ = 4},
                                          {.exact = 4, .short_ = 2},
                                          {.exact = 2, .short_ = 2, .past = 2},
                                          {.exact = 4, .past = 2}}},
                            .filled = {0, 0, 0, 2, 2}}));
    const simhost::ChangeCounts celloQ = {.notesLengthened = 1, .restsShortened = 1};
    EXPECT_EQ(
        Counts(study.parts[1].figures),
        (app::Figures{.notes = 1,
                      .rests = 4,
                      .written = {{{}, celloQ, {}, celloQ}},
                      .captured = 1,
                      .restored = {{{.short_ = 1}, {.exact = 1}, {.short_ = 1}, {.exact = 1}, {.past = 1}}},
                      .filled = {0, 0, 0, 0, 1}}));
    const simhost::ChangeCounts totalQ = {.notesLengthened = 3, .restsShortened = 1, .restsDeleted = 2};
    EXPECT_EQ(Counts(study.total), (app::Figures{.notes = 8,
                                                 .rests = 8,
                                                 .written = {{flute8, totalQ, flute8, totalQ}},
                                                 .captured = 7,
                                                 .held = 1,
                                                 .restored = {{{.short_ = 7},
                                                               {.exact = 3, .short_ = 4},
                                                               {.exact = 4, .short_ = 3},
                                                               {.exact = 3, .short_ = 2, .past = 2},
                                                               {.exact = 4, .past = 3}}},
                                                 .filled = {0, 0, 0, 2, 3}}));
    EXPECT_EQ(study.carriedVoices, 0);
    // By written value: the halves (E, A) stay short under 8ths, quarters restore them; the quarters (the
    // chord, the second G) come back both ways; the Cello's 8th only under 8ths.
    const app::WayFigures halves = {
        {{.short_ = 2}, {.short_ = 2}, {.exact = 2}, {.short_ = 2}, {.exact = 2}}};
    const app::WayFigures quarters = {
        {{.short_ = 2}, {.exact = 2}, {.exact = 2}, {.exact = 2}, {.exact = 2}}};
    const app::WayFigures eighths = {{{.short_ = 1}, {.exact = 1}, {.short_ = 1}, {.exact = 1}, {.past = 1}}};
    EXPECT_EQ(study.total.byValue.at("half"), halves);
    EXPECT_EQ(study.total.byValue.at("quarter"), quarters);
    EXPECT_EQ(study.total.byValue.at("8th"), eighths);
    EXPECT_EQ(study.total.byPlace.at("on the beat")[2].exact, 4);  // C, D and the rest: off the beat
  }
}

TEST(StudyScore, CountsAsMadeWrongEachNoteTheCaptureGaveBackThatTheCommandLengthens) {
  // Played with no gaps and no jitter, the quantized capture is the score as written, but for the rest after
  // D, written as real-time entry writes it: an 8th rest and a 16th rest. Every counted note is exact with
  // nothing done, and each note a command lengthens is made wrong (past its value): C and D under 8ths, C and
  // the Cello's F under quarters, and D too once its two rests are joined.
  musicxml::ImportedScore score = ReadTestScore(kAppFixtures + "study.musicxml");
  app::StudySettings settings;
  settings.kind = app::CaptureKind::Quantized;
  settings.performance = {.generatorStart = 1, .jitterMs = 0, .minGapMs = 0, .maxGapMs = 0, .heldPercent = 0};
  const musicxml::Result<app::ScoreFigures> study = app::StudyScore(score, settings);
  ASSERT_TRUE(study.ok()) << study.error;
  const app::Figures& total = study.value->total;
  EXPECT_EQ(total.restored[app::kNothing], (app::Restored{.exact = 7}));
  const app::Restored eighths = {.exact = 5, .past = 2, .spoiled = 2};
  EXPECT_EQ(total.restored[app::WayOf(musicxml::kEighthsCommand, false)], eighths);
  EXPECT_EQ(total.restored[app::WayOf(musicxml::kEighthsCommand, true)], eighths);
  EXPECT_EQ(total.restored[app::WayOf(musicxml::kQuartersCommand, false)],
            (app::Restored{.exact = 5, .past = 2, .spoiled = 2}));
  EXPECT_EQ(total.restored[app::WayOf(musicxml::kQuartersCommand, true)],
            (app::Restored{.exact = 4, .past = 3, .spoiled = 3}));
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
  EXPECT_EQ(total.restored[app::WayOf(musicxml::kEighthsCommand, false)].past, 0);
  EXPECT_EQ(total.restored[app::WayOf(musicxml::kQuartersCommand, false)].past, 0);
  EXPECT_GT(total.restored[app::WayOf(musicxml::kEighthsCommand, false)].exact,
            total.restored[app::WayOf(musicxml::kQuartersCommand, false)].exact);
}

}  // namespace
