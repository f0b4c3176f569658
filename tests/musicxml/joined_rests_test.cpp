// Tests of musicxml/joined_rests: runs found in small documents, the joined rest split after the command, and
// the real command on a score whose measures show each kind of run (tests/musicxml/fixtures/joined_rests/).
#include "musicxml/joined_rests.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "musicxml/reader.h"
#include "musicxml/score_run.h"
#include "musicxml/writer.h"
#include "simhost/host_bytes.h"
#include "tests/app/score_reading.h"

namespace musicxml {
namespace {

const simhost::LayerKey kLayer{1, 1, 0};

// One entry of a layer: a note, or a rest of a class ("" plain, "3:2" a triplet's; "x" holds something).
struct Entry {
  char kind;  // 'n' or 'r'
  int32_t position;
  int16_t duration;
  std::string joins = "";
};

// The layer's records, each with the host bytes of its index, and which rests join.
struct Layer {
  simhost::Document document;
  std::map<std::pair<simhost::LayerKey, size_t>, std::string> classes;

  void Add(const simhost::LayerKey& key, const std::vector<Entry>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
      host::EntryRecord record{};
      record.position = entries[i].position;
      record.duration = entries[i].duration;
      record.flags = entries[i].kind == 'n' ? host::kIsNote : 0;
      simhost::FillEntryHostBytes(record, key, static_cast<int>(i));
      document.Layer(key).entries.push_back(record);
      if (entries[i].kind == 'r' && entries[i].joins != "x") classes[{key, i}] = entries[i].joins;
    }
  }
  RestJoining Joining() const {
    return [this](const simhost::LayerKey& key, size_t index) -> std::optional<std::string> {
      const auto found = classes.find({key, index});
      if (found == classes.end()) return std::nullopt;
      return found->second;
    };
  }
};

// Each run as the host indexes of its rests.
std::vector<std::vector<int>> RunIndexes(const JoinedRests& joined) {
  std::vector<std::vector<int>> runs;
  for (const RestRun& run : joined.runs) {
    std::vector<int> indexes;
    for (const host::EntryRecord& rest : run.rests)
      indexes.push_back(simhost::FindEntryHostIndex(rest, run.key));
    runs.push_back(indexes);
  }
  return runs;
}

// Host index, position and duration of each record of the layer.
std::vector<std::vector<int>> Records(const simhost::Document& document, const simhost::LayerKey& key) {
  std::vector<std::vector<int>> records;
  for (const host::EntryRecord& record : document.FindLayer(key)->entries)
    records.push_back({simhost::FindEntryHostIndex(record, key), record.position, record.duration});
  return records;
}

TEST(JoinRests, FindsRunsOfTouchingRestsOfOneClassInOneLayer) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::vector<std::vector<int>> runs;
  };
  const std::vector<Case> cases = {
      {"a note, a 16th rest and a 64th rest", {{'n', 0, 192}, {'r', 192, 256}, {'r', 448, 64}}, {{1, 2}}},
      {"a rest then a note", {{'n', 0, 192}, {'r', 192, 256}, {'n', 448, 64}, {'r', 512, 512}}, {}},
      {"two runs, the second at the layer's end",
       {{'r', 0, 256},
        {'r', 256, 256},
        {'n', 512, 512},
        {'r', 1024, 512},
        {'r', 1536, 256},
        {'r', 1792, 256}},
       {{0, 1}, {3, 4, 5}}},
      {"rests with a hole between them", {{'n', 0, 192}, {'r', 192, 256}, {'r', 512, 512}}, {}},
      {"a triplet rest beside a plain one",
       {{'r', 0, 341, "3:2"}, {'r', 341, 683, "3:2"}, {'r', 1024, 512}},
       {{0, 1}}},
      {"a rest that holds something ends the run",
       {{'n', 0, 192}, {'r', 192, 256}, {'r', 448, 64}, {'r', 512, 64, "x"}, {'r', 576, 448}},
       {{1, 2}}},
      {"a run no longer than 32767 units",
       {{'r', 0, 16384}, {'r', 16384, 16383}, {'r', 32767, 1024}},
       {{0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer;
    layer.Add(kLayer, c.entries);
    const JoinedRests joined = JoinRests(layer.document, layer.Joining());
    EXPECT_EQ(RunIndexes(joined), c.runs);
    // Each run's first record lasts to the run's end, the others are gone; every other record is untouched.
    size_t records = c.entries.size();
    for (const RestRun& run : joined.runs) records -= run.rests.size() - 1;
    const std::vector<host::EntryRecord>& entries = joined.document.FindLayer(kLayer)->entries;
    ASSERT_EQ(entries.size(), records);
    for (const RestRun& run : joined.runs) {
      for (const host::EntryRecord& record : entries) {
        if (simhost::FindEntryHostIndex(record, kLayer) != simhost::FindEntryHostIndex(run.rests[0], kLayer))
          continue;
        EXPECT_EQ(int32_t{record.position}, int32_t{run.rests.front().position});  // copies: packed fields
        EXPECT_EQ(record.position + record.duration, run.rests.back().position + run.rests.back().duration);
      }
    }
  }
}

TEST(JoinRests, RestsInDifferentVoicesNeverJoin) {
  // Voice 1's rest ends where voice 2's begins; each voice's own rest stands alone.
  Layer layer;
  layer.Add({1, 1, 0}, {{'n', 0, 192}, {'r', 192, 256}, {'n', 448, 3648}});
  layer.Add({1, 1, 1}, {{'n', 0, 448}, {'r', 448, 64}, {'n', 512, 3584}});
  layer.Add({2, 1, 0}, {{'r', 0, 448}, {'n', 448, 3648}});
  EXPECT_TRUE(JoinRests(layer.document, layer.Joining()).runs.empty());
}

TEST(SplitJoinedRests, GivesBackTheRestsAsWrittenThatTheJoinedRestStillCovers) {
  // A 16th, a 64th and an 8th rest after a note, joined into a rest from 192 to 1024.
  struct Case {
    const char* name;
    int32_t position;  // of the joined rest after the command; -1 when the command deleted it
    std::vector<std::vector<int>> records;
  };
  const std::vector<Case> cases = {
      {"untouched", 192, {{0, 0, 192}, {1, 192, 256}, {2, 448, 64}, {3, 512, 512}, {4, 1024, 3072}}},
      {"begun inside the 16th rest",
       256,
       {{0, 0, 256}, {1, 256, 192}, {2, 448, 64}, {3, 512, 512}, {4, 1024, 3072}}},
      {"begun where the 8th rest begins", 512, {{0, 0, 512}, {3, 512, 512}, {4, 1024, 3072}}},
      {"begun inside the 8th rest", 768, {{0, 0, 768}, {3, 768, 256}, {4, 1024, 3072}}},
      {"deleted", -1, {{0, 0, 1024}, {4, 1024, 3072}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer layer;
    layer.Add(kLayer, {{'n', 0, 192}, {'r', 192, 256}, {'r', 448, 64}, {'r', 512, 512}, {'n', 1024, 3072}});
    const JoinedRests joined = JoinRests(layer.document, layer.Joining());
    ASSERT_EQ(joined.runs.size(), 1u);
    // What the command makes of it: the note lengthened to the joined rest's new start.
    simhost::Document after = joined.document;
    std::vector<host::EntryRecord>& entries = after.Layer(kLayer).entries;
    ASSERT_EQ(entries.size(), 3u);
    const int32_t start = c.position < 0 ? 1024 : c.position;
    entries[0].duration = static_cast<int16_t>(start);
    if (c.position < 0) {
      entries.erase(entries.begin() + 1);
    } else {
      entries[1].duration = static_cast<int16_t>(1024 - start);
      entries[1].position = start;
    }
    SplitJoinedRests(joined.runs, after);
    EXPECT_EQ(Records(after, kLayer), c.records);
  }
}

TEST(SplitJoinedRests, LeavesAJoinedRestWhoseEndMovedAsItIs) {
  Layer layer;
  layer.Add(kLayer, {{'r', 0, 256}, {'r', 256, 256}, {'n', 512, 3584}});
  const JoinedRests joined = JoinRests(layer.document, layer.Joining());
  simhost::Document after = joined.document;
  after.Layer(kLayer).entries[0].duration = 256;
  SplitJoinedRests(joined.runs, after);
  EXPECT_EQ(Records(after, kLayer), (std::vector<std::vector<int>>{{0, 0, 256}, {2, 512, 3584}}));
}

// The fixture's measures: a note then a 16th and a 64th rest (m.1, lengthened only with the rests joined);
// the 64th rest with a fermata (m.2) and a rest then a note (m.3), which stay; a run no note takes time from
// (m.4); a rest of voice 1 ending where a run of voice 2 does (m.5); a joined rest that the 8th line falls
// inside (m.6: the 32nd rest gone, the 8th rest shortened from its front, written as a 16th and a 64th rest).
TEST(JoinedRests, TheCommandOnJoinedRestsIsWrittenAsWorkedOutByHand) {
  const std::string folder = BRENVAR_SOURCE_DIR "/tests/musicxml/fixtures/joined_rests/";
  const ImportedScore score = testdata::ReadTestScore(folder + "runs.musicxml");
  const Result<std::vector<host::RegionRecord>> regions = ResolveSelection(score, {});
  ASSERT_TRUE(regions.ok()) << regions.error;
  const JoinedRests joined = JoinRests(score.document, ScoreRestJoining(score));
  EXPECT_EQ(joined.runs.size(), 4u);  // m.1, m.4, voice 2 of m.5, m.6

  struct Case {
    int16_t command;
    bool join;
    std::string expected;
  };
  const std::string input = testdata::ReadBytes(folder + "runs.musicxml");
  const std::vector<Case> cases = {
      {kEighthsCommand, true, testdata::ReadBytes(folder + "runs.8ths.expected.musicxml")},
      {kEighthsCommand, false, input},
      {kQuartersCommand, true, input},  // no note ends off the quarters before rests reaching the next one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + (c.join ? " joined" : ""));
    const RunResult run = c.join ? RunCommand(score, c.command, *regions.value, true, joined)
                                 : RunCommand(score, c.command, *regions.value, true);
    EXPECT_TRUE(run.violations.empty());
    EXPECT_TRUE(run.reverted.empty());
    const Result<WriteBackResult> written = WriteBack(score, run.after);
    ASSERT_TRUE(written.ok()) << written.error;
    EXPECT_EQ(written.value->xml, c.expected);
  }
}

}  // namespace
}  // namespace musicxml
