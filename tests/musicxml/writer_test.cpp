// Tests of musicxml/writer: small scores in tests/musicxml/fixtures/writer/ (NAME.musicxml and the
// NAME.expected.musicxml worked out by hand) run through the real command and written back, the output
// read again; then the errors, and the real scores.
#include "musicxml/writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "musicxml/reader.h"
#include "musicxml/score_run.h"
#include "simhost/document_text.h"
#include "simhost/host_bytes.h"

namespace musicxml {
namespace {

const std::string kSource = BRENVAR_SOURCE_DIR;
const std::string kFixtures = kSource + "/tests/musicxml/fixtures/writer/";

std::string ReadText(const std::string& path) {
  std::string text, error;
  EXPECT_TRUE(simhost::ReadTextFile(path, &text, &error)) << error;
  return text;
}

ImportedScore Read(const std::string& text, const std::string& path = "score.musicxml") {
  ScoreFile file;
  file.path = path;
  file.xml = text;
  file.bytes = text;
  Result<ImportedScore> score = ReadScore(std::move(file));
  EXPECT_TRUE(score.ok()) << score.error;
  return score.ok() ? std::move(*score.value) : ImportedScore{};
}

// The document after the command on the whole score.
simhost::Document RunOn(const ImportedScore& score, int16_t command) {
  const Result<std::vector<host::RegionRecord>> regions = ResolveSelection(score, {});
  EXPECT_TRUE(regions.ok()) << regions.error;
  RunResult run = RunCommand(score, command, regions.value.value_or(std::vector<host::RegionRecord>{}), true);
  EXPECT_TRUE(run.violations.empty()) << run.violations.front();
  return std::move(run.after);
}

// Where each voice of each measure ends: what a writer must keep whatever it re-notates.
std::map<simhost::LayerKey, Fraction> VoiceEnds(const ImportedScore& score) {
  std::map<simhost::LayerKey, Fraction> ends;
  for (const auto& [key, sources] : score.sources) {
    if (!sources.empty()) ends[key] = *sources.back().start.Plus(sources.back().duration);
  }
  return ends;
}

// Position and duration of every record: for a written score without ties, reading it again gives the
// command's result itself.
std::map<simhost::LayerKey, std::vector<std::pair<int32_t, int16_t>>> Timing(
    const simhost::Document& document) {
  std::map<simhost::LayerKey, std::vector<std::pair<int32_t, int16_t>>> timing;
  for (const auto& [key, contents] : document.layers) {
    for (const host::EntryRecord& record : contents.entries)
      timing[key].push_back({record.position, record.duration});
  }
  return timing;
}

bool SchemaValid(const std::string& xml, std::string* log) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("writer_test_" + std::to_string(::getpid()) + ".musicxml");
  std::string error;
  if (!simhost::WriteTextFile(path.string(), xml, &error)) return false;
  const std::string schema = kSource + "/tests/musicxml/data/schema/";
  const std::string command = "XML_CATALOG_FILES=" + schema +
                              "catalog.xml xmllint --nonet --noout --schema " + schema + "musicxml.xsd " +
                              path.string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) *log += buffer;
  const int status = pipe == nullptr ? -1 : ::pclose(pipe);
  std::filesystem::remove(path);
  return status == 0;
}

struct FixtureCase {
  const char* name;
  int16_t command;
  bool tied;          // pieces tied over: the output reads back as more entries than the command left
  const char* notes;  // the writer's notes, joined by "; "
};

TEST(WriteBack, FixturesComeOutAsWorkedOutByHand) {
  const FixtureCase cases[] = {
      {"dotted_eighth", kEighthsCommand, false, ""},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportedScore score = Read(ReadText(kFixtures + c.name + ".musicxml"), c.name);
    const simhost::Document after = RunOn(score, c.command);
    const Result<WriteBackResult> written = WriteBack(score, after);
    ASSERT_TRUE(written.ok()) << written.error;
    EXPECT_EQ(written.value->xml, ReadText(kFixtures + c.name + ".expected.musicxml"));
    std::string notes;
    for (const std::string& note : written.value->notes) notes += (notes.empty() ? "" : "; ") + note;
    EXPECT_EQ(notes, c.notes);

    const ImportedScore again = Read(written.value->xml, c.name);
    EXPECT_EQ(VoiceEnds(again), VoiceEnds(score));
    if (!c.tied) {
      EXPECT_EQ(Timing(again.document), Timing(after));
    }
    std::string log;
    EXPECT_TRUE(SchemaValid(written.value->xml, &log)) << log;
  }
}

}  // namespace
}  // namespace musicxml
