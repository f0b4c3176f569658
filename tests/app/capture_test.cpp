// Tests of the seeded capture: every layer's total and positions exact, host bytes that name each record's
// new index, gaps within their bounds, the same document for the same seed, tied notes held, carried layers
// untouched, on the real scores and small fixtures.
#include "app/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/host_bytes.h"
#include "tests/app/score_reading.h"

namespace {

using testdata::kAppFixtures;
using testdata::kScores;
using testdata::ReadTestScore;

int64_t Ceil(int64_t a, int64_t percent) { return (a * percent + 99) / 100; }

TEST(CaptureScore, KeepsEveryLayerExactAndOnlyShortensNotesByGapsInTheirBounds) {
  const struct {
    const char* path;
    app::CaptureOptions options;
  } cases[] = {
      {"Fugue_1.musicxml", {.generatorStart = 1, .minPercent = 10, .maxPercent = 45}},
      {"Reunion.musicxml", {.generatorStart = 2, .minPercent = 10, .maxPercent = 45}},
      {"Unclaimed_Gift.musicxml", {.generatorStart = 3, .minPercent = 1, .maxPercent = 99}},
      {"Reunion.musicxml", {.generatorStart = 4, .minPercent = 50, .maxPercent = 50}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.path) + " from generator start " +
                 std::to_string(row.options.generatorStart));
    const musicxml::ImportedScore score = ReadTestScore(kScores + row.path);
    const app::Capture capture = app::CaptureScore(score, row.options);
    ASSERT_FALSE(capture.notes.empty());
    ASSERT_EQ(capture.document.layers.size(), score.document.layers.size());

    size_t next = 0;  // into capture.notes, which follow the layers' order
    for (const auto& [key, contents] : score.document.layers) {
      SCOPED_TRACE(simhost::ToString(key));
      const std::vector<host::EntryRecord>& written = contents.entries;
      const std::vector<host::EntryRecord>& captured = capture.document.layers.at(key).entries;
      ASSERT_FALSE(captured.empty());
      EXPECT_EQ(int32_t{captured.front().position}, int32_t{written.front().position});  // packed fields
      EXPECT_EQ(captured.back().position + captured.back().duration,
                written.back().position + written.back().duration);
      int notes = 0, writtenNotes = 0;
      for (size_t i = 0; i < captured.size(); ++i) {
        EXPECT_GE(int16_t{captured[i].duration}, 1);
        if (i + 1 < captured.size()) {
          EXPECT_EQ(captured[i].position + captured[i].duration, int32_t{captured[i + 1].position});
        }
        EXPECT_TRUE(simhost::HasEntryHostBytes(captured[i], key, static_cast<int>(i)));
        notes += captured[i].IsNote();
      }
      for (const host::EntryRecord& entry : written) writtenNotes += entry.IsNote();
      EXPECT_EQ(notes, writtenNotes);
      size_t rests = 0;  // the gaps' rests of this layer
      for (const app::CapturedNote& note : capture.notes)
        rests += note.key == key ? static_cast<size_t>(note.rests) : 0;
      EXPECT_EQ(captured.size(), written.size() + rests);

      for (; next < capture.notes.size() && capture.notes[next].key == key; ++next) {
        const app::CapturedNote& note = capture.notes[next];
        const host::EntryRecord& was = written.at(static_cast<size_t>(note.writtenIndex));
        const host::EntryRecord& now = captured.at(static_cast<size_t>(note.capturedIndex));
        EXPECT_EQ(note.written, int16_t{was.duration});
        EXPECT_EQ(note.captured, int16_t{now.duration});
        EXPECT_TRUE(now.IsNote());
        EXPECT_EQ(int32_t{now.position}, int32_t{was.position});
        EXPECT_EQ(int{now.noteCount}, int{was.noteCount});
        // The gap: standard rest values, longest first, each once at most.
        ASSERT_GE(note.rests, 1);
        int64_t gap = 0;
        for (int r = 1; r <= note.rests; ++r) {
          const host::EntryRecord& rest = captured.at(static_cast<size_t>(note.capturedIndex + r));
          EXPECT_FALSE(rest.IsNote());
          EXPECT_EQ(int{rest.noteCount}, 0);
          const int value = rest.duration;
          EXPECT_TRUE(value >= 32 && value <= 4096 && (value & (value - 1)) == 0) << value;
          if (r > 1) {
            EXPECT_LT(value, int{captured.at(static_cast<size_t>(note.capturedIndex + r - 1)).duration});
          }
          gap += value;
        }
        EXPECT_EQ(now.duration + gap, int64_t{was.duration});
        EXPECT_EQ(gap % 32, 0);
        EXPECT_GE(gap, std::min<int64_t>(std::max<int64_t>(32, Ceil(was.duration, row.options.minPercent)),
                                         (was.duration - 1) / 32 * 32));
        EXPECT_LE(gap * 100,
                  std::max<int64_t>(int64_t{was.duration} * row.options.maxPercent,
                                    (Ceil(was.duration, row.options.minPercent) + 31) / 32 * 32 * 100));
      }
    }
    EXPECT_EQ(next, capture.notes.size());
  }
}

TEST(RestValues, WritesAGapAsTheFewestStandardRestsLongestFirst) {
  const struct {
    int32_t units;
    std::vector<int16_t> rests;
  } cases[] = {
      {320, {256, 64}},     // a 16th rest, then a 64th rest
      {1024, {1024}},       // a quarter rest
      {1536, {1024, 512}},  // a quarter and an 8th, not a dotted quarter
      {4096 + 2048, {4096, 2048}},
      {32, {32}},            // a 128th, the shortest
      {8192, {4096, 4096}},  // longer than a whole rest
      {0, {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.units);
    EXPECT_EQ(app::RestValues(row.units), row.rests);
  }
}

TEST(CaptureScore, TheSameSeedGivesTheSameDocumentAndAnotherSeedAnother) {
  const musicxml::ImportedScore score = ReadTestScore(kScores + "Fugue_1.musicxml");
  const app::Capture first =
      app::CaptureScore(score, {.generatorStart = 5, .minPercent = 10, .maxPercent = 45});
  const app::Capture again =
      app::CaptureScore(score, {.generatorStart = 5, .minPercent = 10, .maxPercent = 45});
  const app::Capture other =
      app::CaptureScore(score, {.generatorStart = 6, .minPercent = 10, .maxPercent = 45});
  EXPECT_TRUE(first.document == again.document);
  EXPECT_FALSE(first.document == other.document);
  EXPECT_EQ(first.notes.size(), other.notes.size());  // the same notes captured, by other gaps
}

TEST(CaptureScore, DrawsTheSameValuesWithEveryStandardLibrary) {
  // std::mt19937_64's output is fixed by the standard (its 10000th value from the default seed), and the
  // mapping to a range is the program's own (the values below also computed by an independent Python
  // implementation of the generator).
  std::mt19937_64 standard;
  standard.discard(9999);
  EXPECT_EQ(standard(), 9981545732273789042ull);

  std::mt19937_64 generator(1);
  std::vector<uint64_t> draws;
  for (int i = 0; i < 6; ++i) draws.push_back(app::DrawBelow(generator, 10));
  EXPECT_EQ(draws, (std::vector<uint64_t>{8, 2, 0, 6, 4, 9}));
  for (int i = 0; i < 1000; ++i) EXPECT_LT(app::DrawBelow(generator, 7), 7u);
  EXPECT_EQ(app::DrawBelow(generator, 1), 0u);
}

TEST(CaptureScore, HoldsTiedNotesAndCapturesChordsAsOneEntry) {
  const musicxml::ImportedScore score = ReadTestScore(kAppFixtures + "study.musicxml");
  const app::Capture capture =
      app::CaptureScore(score, {.generatorStart = 1, .minPercent = 25, .maxPercent = 25});
  // Flute m.2: chord, G tied into G, G, rest; the grace note is no entry.
  const simhost::LayerKey measure2{1, 2, 0};
  ASSERT_EQ(capture.held.size(), 1u);
  EXPECT_EQ(capture.held[0].first, measure2);
  EXPECT_EQ(capture.held[0].second, 1);

  std::vector<std::pair<int, int>> durations;  // duration and note count of each captured entry
  for (const host::EntryRecord& entry : capture.document.layers.at(measure2).entries)
    durations.emplace_back(entry.duration, entry.noteCount);
  EXPECT_EQ(durations,
            (std::vector<std::pair<int, int>>{{768, 2}, {256, 0}, {1024, 1}, {768, 1}, {256, 0}, {1024, 0}}));
  // The last note of a layer is released too, its gap a rest at the end of the measure: m.1's half note.
  const std::vector<host::EntryRecord>& measure1 = capture.document.layers.at({1, 1, 0}).entries;
  // C and its gap of 192 units (a 32nd and a 64th rest), the written 16th rest, D and a 64th rest, the
  // written dotted-8th rest, E and an 8th rest.
  ASSERT_EQ(measure1.size(), 9u);
  EXPECT_EQ(int16_t{measure1[7].duration}, 1536);
  EXPECT_EQ(int16_t{measure1[8].duration}, 512);
  EXPECT_FALSE(measure1[8].IsNote());
}

TEST(CaptureScore, LeavesCarriedLayersAsTheyWere) {
  // m.1 holds a chord of 13 notes (carried entry), m.2 a voice the reader could not hold at all.
  const musicxml::ImportedScore score = ReadTestScore(kAppFixtures + "carried.musicxml");
  ASSERT_EQ(app::CarriedLayers(score).size(), 1u);
  ASSERT_EQ(score.carried.size(), 1u);
  const app::Capture capture =
      app::CaptureScore(score, {.generatorStart = 1, .minPercent = 10, .maxPercent = 45});
  EXPECT_TRUE(capture.document == score.document);
  EXPECT_TRUE(capture.notes.empty());
  EXPECT_TRUE(capture.held.empty());
}

}  // namespace
