// Tests of matching written notes to a result: a hand-worked import (exact, short, past, moved, lost, a
// rest filled), parts that the import did not keep, and held notes left out.
#include "app/note_matching.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/app/score_reading.h"

namespace {

using app::Outcome;
using testdata::kAppFixtures;
using testdata::ReadTestScore;

TEST(MatchNotes, GivesEachWrittenNoteItsOutcomeByPartPitchAndOnset) {
  const musicxml::ImportedScore written = ReadTestScore(kAppFixtures + "matching_written.musicxml");
  const musicxml::ImportedScore imported = ReadTestScore(kAppFixtures + "matching_imported.musicxml");
  const app::WrittenMusic music = app::ReadWrittenMusic(written);
  const std::vector<app::ResultNote> results = app::ResultNotes(imported, imported.document);
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[3].part, 1);      // F, in P2
  EXPECT_EQ(results[3].onset, 4352);  // m.2 begins at 4096; a 16th late
  EXPECT_EQ(results[3].duration, 768);
  EXPECT_EQ(results[3].pitches, std::vector<int>{77});

  // The import put everything in its second part: matched by part, nothing is found.
  const app::Matching byPart = app::MatchNotes(music, results, false);
  EXPECT_EQ(byPart.outcomes, std::vector<Outcome>(6, Outcome::Lost));

  const app::Matching across = app::MatchNotes(music, results, true);
  EXPECT_EQ(across.outcomes, (std::vector<Outcome>{Outcome::Exact, Outcome::Short, Outcome::Past,
                                                   Outcome::Moved, Outcome::Exact, Outcome::Lost}));
  EXPECT_EQ(across.found, (std::vector<int>{0, 1, 2, 3, 4, -1}));
  // The quarter rest of m.1 is where E sounds on.
  ASSERT_EQ(music.rests.size(), 1u);
  EXPECT_EQ(app::FilledRests(music, across, results), std::vector<bool>{true});
  EXPECT_EQ(app::FilledRests(music, byPart, results), std::vector<bool>{false});
}

TEST(MatchNotes, FindsEachResultNoteOnceAndLeavesHeldNotesOut) {
  app::WrittenMusic music;
  const auto note = [](int64_t onset, int64_t duration, bool tiedOn) {
    app::WrittenNote written;
    written.onset = onset;
    written.duration = duration;
    written.pitches = {60};
    written.tiedOn = tiedOn;
    return written;
  };
  // Two written Cs a 16th apart and a held one; the result has one C, at the second's onset.
  music.notes = {note(0, 256, false), note(256, 256, false), note(512, 512, true)};
  const std::vector<app::ResultNote> results = {{0, 256, 512, {60}}};
  const app::Matching matching = app::MatchNotes(music, results, false);
  // The one at its own onset is found first; the other would be moved onto a note already found.
  EXPECT_EQ(matching.outcomes, (std::vector<Outcome>{Outcome::Lost, Outcome::Past, Outcome::Held}));
}

}  // namespace
