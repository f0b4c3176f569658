// The committed host documents of the real scores (tests/musicxml/data/scores) and of one file of the test
// suite, in tests/musicxml/host_documents: NAME.txt is the reader's document of NAME.musicxml selected whole,
// NAME.8ths.txt and NAME.quarters.txt what each command makes of it. The Windows build runs every NAME.txt
// there through brenvar64.fxt in FINALE.EXE and compares with the same files. BRENVAR_UPDATE_HOST_DOCUMENTS=1
// rewrites the files instead of checking them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "musicxml/reader.h"
#include "musicxml/score_run.h"
#include "simhost/document_text.h"
#include "simhost/simulated_host.h"

namespace {

const std::string kData = std::string(BRENVAR_SOURCE_DIR) + "/tests/musicxml/data/";
const std::string kHostDocuments = std::string(BRENVAR_SOURCE_DIR) + "/tests/musicxml/host_documents/";

bool Updating() {
  const char* update = std::getenv("BRENVAR_UPDATE_HOST_DOCUMENTS");
  return update != nullptr && std::string(update) == "1";
}

// Every real score, so that one without its host documents fails here too, and the suite's file on which
// the quarters command lengthens a chord and deletes a rest: of the real scores, only Dynamic_Strings has a
// duration that a command changes (quarters lengthens four 8ths over the 8th rest after them).
std::vector<std::filesystem::path> Scores() {
  std::vector<std::filesystem::path> scores;
  for (const auto& entry : std::filesystem::directory_iterator(kData + "scores")) {
    if (entry.path().extension() == ".musicxml") scores.push_back(entry.path());
  }
  std::sort(scores.begin(), scores.end());
  scores.push_back(kData + "suite/21g-Chords-Tremolos.musicxml");
  return scores;
}

// Each layer's entries as (position, duration), to tell a command that changed the music from one that
// only wrote its layers back.
std::map<simhost::LayerKey, std::vector<std::pair<int32_t, int32_t>>> Timings(
    const simhost::Document& document) {
  std::map<simhost::LayerKey, std::vector<std::pair<int32_t, int32_t>>> timings;
  for (const auto& [key, contents] : document.layers) {
    for (const host::EntryRecord& entry : contents.entries)
      timings[key].emplace_back(int32_t{entry.position}, int32_t{entry.duration});  // copies: packed fields
  }
  return timings;
}

// The first line where the texts differ, or "" when they are the same.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  std::istringstream a(expected), b(actual);
  std::string lineA, lineB;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) return "the texts differ in their last line end";
    if (!moreA || !moreB || lineA != lineB) {
      return "line " + std::to_string(line) + ": committed '" + (moreA ? lineA : "(end)") + "', made '" +
             (moreB ? lineB : "(end)") + "'";
    }
  }
}

// Checks `made` against the committed file, or writes it there when updating.
void ExpectCommitted(const std::string& file, const std::string& made) {
  const std::string path = kHostDocuments + file;
  std::string error;
  if (Updating()) {
    EXPECT_TRUE(simhost::WriteTextFile(path, made, &error)) << error;
    return;
  }
  std::string committed;
  ASSERT_TRUE(simhost::ReadTextFile(path, &committed, &error)) << error;
  EXPECT_EQ(FirstDifference(committed, made), "") << path << " is not what the native run gives";
}

// The score read, with its document's selection set to the whole score; the one region of that selection.
struct WholeScore {
  musicxml::ImportedScore score;
  std::vector<host::RegionRecord> regions;
};

bool ReadWhole(const std::filesystem::path& path, WholeScore& whole) {
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScoreAt(path.string());
  EXPECT_TRUE(score.ok()) << score.error;
  if (!score.ok()) return false;
  whole.score = std::move(*score.value);
  musicxml::Result<std::vector<host::RegionRecord>> regions = musicxml::ResolveSelection(whole.score, {});
  EXPECT_TRUE(regions.ok()) << regions.error;
  // FINALE.EXE runs a command on the document's one selection.
  EXPECT_EQ(regions.ok() ? regions.value->size() : 0u, 1u);
  if (!regions.ok() || regions.value->size() != 1) return false;
  whole.regions = std::move(*regions.value);
  whole.score.document.selection = whole.regions.front();
  return true;
}

TEST(HostDocuments, ReaderGivesTheCommittedDocumentOfEachScore) {
  for (const std::filesystem::path& path : Scores()) {
    SCOPED_TRACE(path.string());
    WholeScore whole;
    if (!ReadWhole(path, whole)) continue;
    ExpectCommitted(path.stem().string() + ".txt", simhost::FormatDocument(whole.score.document));
  }
}

// The document as a host leaves it after the plug-in's command on the whole score, as the Wine run gives it:
// unlike RunCommand, no layer is put back.
simhost::Document HostRun(const WholeScore& whole, int16_t index, std::vector<std::string>& violations) {
  simhost::HostConfig config;
  config.recordCalls = false;
  simhost::SimulatedHost host(whole.score.document, config);
  host.Install();
  EXPECT_EQ(host.Invoke(index, &whole.regions.front()), 1);
  violations = host.Violations();
  host.Uninstall();
  return host.document();
}

TEST(HostDocuments, CommandsGiveTheCommittedDocumentsOfEachScore) {
  const std::pair<int16_t, const char*> commands[] = {{musicxml::kEighthsCommand, ".8ths.txt"},
                                                      {musicxml::kQuartersCommand, ".quarters.txt"}};
  int changedMusic = 0;
  for (const std::filesystem::path& path : Scores()) {
    WholeScore whole;
    if (!ReadWhole(path, whole)) continue;
    const std::string before = simhost::FormatDocument(whole.score.document);
    for (const auto& [index, suffix] : commands) {
      SCOPED_TRACE(path.stem().string() + suffix);
      std::vector<std::string> violations;
      const simhost::Document hosted = HostRun(whole, index, violations);
      EXPECT_TRUE(violations.empty()) << violations.front();
      const std::string after = simhost::FormatDocument(hosted);
      // A run that saved nothing would prove nothing under Wine.
      EXPECT_NE(after, before);
      if (Timings(hosted) != Timings(whole.score.document)) ++changedMusic;
      ExpectCommitted(path.stem().string() + suffix, after);
      // The brenvar program's run gives the host's document but for the layers it puts back (Dynamic_Strings:
      // a rest after a direction that quarters removes).
      const musicxml::RunResult run = musicxml::RunCommand(whole.score, index, whole.regions, /*check=*/true);
      EXPECT_EQ(simhost::FormatDocument(run.after) == after, run.reverted.empty());
    }
  }
  EXPECT_GT(changedMusic, 0) << "no command changed a duration: FINALE.EXE would only write layers back";
}

}  // namespace
