// Tests of `brenvar study` through app::RunBrenvar: the table, the JSON and the plot written to --out, a
// folder of scores, the same figures for the same seed, gnuplot missing, and bad input refused.
#include "app/study_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/display_width.h"
#include "app/work_folder.h"
#include "tests/app/brenvar_run.h"
#include "tests/app/score_reading.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;
using testdata::Brenvar;
using testdata::kAppFixtures;
using testdata::kScores;
using testdata::Outcome;
using testdata::ReadBytes;

// Runs the study command as a user would and checks its exit status, its two output streams and
// the files it leaves. Each test gets its own work folder, and the outputs and scratch inputs go
// below it, so tests share no files. Two tests also change an environment variable of the process
// for the length of one run and put it back straight after, before checking anything, so that a
// failed check cannot leave it changed for later tests.
class StudyCommand : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test builds its paths on an
  // empty folder name, where "/out" would land at the root of the file system.
  void SetUp() override { ASSERT_NE(folder_, ""); }

  // Must stay declared before folder_, which is bound to this object's path: members are
  // initialized in the order of their declaration.
  const app::WorkFolder work_{"study_command_test."};
  const std::string& folder_ = work_.path();
};

TEST_F(StudyCommand, PrintsTheTableAndWritesJsonAndPlot) {
  const std::string out = folder_ + "/out";
  // With both ends of the range at 25, each gap is exactly a quarter of its note, so the figures
  // below are fixed numbers that do not hang on the generator.
  const Outcome run = Brenvar({"study", kAppFixtures + "study.musicxml", "--gap", "25-25", "--out", out});
  ASSERT_EQ(run.status, app::kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  // The fixture's figures are worked out in tests/app/study_figures_test.cpp.
  EXPECT_THAT(run.out, HasSubstr("As written"));
  // The Cello has 1 note and 4 rests, and this first row of its figures is the one for 8ths.
  EXPECT_THAT(run.out, HasSubstr("  Cello (P2)                         1     4   8ths"));
  EXPECT_THAT(
      run.out,
      HasSubstr(
          "study.musicxml                       7    1   nothing              0   0.0 % 100.0 %   0.0 %"));
  EXPECT_THAT(run.out, HasSubstr("release gaps of 25-25 %"));

  // The JSON is parsed again rather than compared as text, so its layout and key order may change
  // without breaking the test.
  const nlohmann::json json = nlohmann::json::parse(ReadBytes(out + "/study.json"));
  EXPECT_EQ(json["seed"], 1);
  EXPECT_EQ(json["gap"]["minPercent"], 25);
  ASSERT_EQ(json["scores"].size(), 1u);
  const nlohmann::json& score = json["scores"][0];
  EXPECT_EQ(score["score"], kAppFixtures + "study.musicxml");
  // The 8 notes and 8 rests of both parts together.
  EXPECT_EQ(score["figures"]["entries"], 16);
  EXPECT_EQ(score["figures"]["written"]["quarters"]["restsRemoved"], 2);
  // Changed counts the removed rests too: the 2 removed in the Flute and the 1 shortened in the
  // Cello.
  EXPECT_EQ(score["figures"]["written"]["quarters"]["restsChanged"], 3);
  EXPECT_EQ(score["figures"]["written"]["quarters"]["share"]["notesLengthened"], 0.375);  // of 8 notes
  EXPECT_EQ(score["figures"]["written"]["quarters"]["share"]["restsChanged"], 0.375);     // of 8 rests
  EXPECT_EQ(score["figures"]["captured"]["notes"], 7);
  EXPECT_EQ(score["figures"]["captured"]["8ths"]["exact"], 3);
  // 3 of the 7 captured notes, 0.42857..., so shares are rounded to four decimals.
  EXPECT_EQ(score["figures"]["captured"]["quarters"]["share"]["short"], 0.4286);
  EXPECT_EQ(score["parts"][1]["part"], "P2");
  // The Cello's F, written 512 units long, is captured as 384 and a gap of 128. The next quarter
  // line, at 1024, lies past that gap, so F stays short; with the gap and the written rest joined
  // it is lengthened to 1024, past its value.
  EXPECT_EQ(score["parts"][1]["figures"]["captured"]["quarters"]["short"], 1);
  EXPECT_EQ(score["parts"][1]["figures"]["captured"]["quarters joined"]["past"], 1);
  EXPECT_EQ(score["figures"]["written"]["8ths joined"]["notesLengthened"], 2);
  // With a single score, the total has to equal that score's figures, key for key.
  EXPECT_EQ(json["total"], score["figures"]);

  // The eight bytes that open each PNG file, which show that gnuplot wrote an image and not just
  // an empty file.
  EXPECT_EQ(ReadBytes(out + "/study.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"study.json", "study.png"}));  // no temporary folder left
}

// A folder or score name holding gnuplot's command substitution is data: gnuplot runs nothing from it.
TEST_F(StudyCommand, RunsNothingFromTheNamesOfTheOutputFolderOrTheScores) {
  // The file that a `touch` in one of the names would create if it were run; its absence is what
  // the test looks for.
  const std::string sentinel = folder_ + "/sentinel";
  const std::string scores = folder_ + "/scores";
  fs::create_directory(scores);
  // No '/' may stand in a file name, so the score's command climbs out of gnuplot's folder to out/.
  const std::string hostileScore = scores + "/a`cd ..; touch sentinel`\"`touch sentinel`.musicxml";
  fs::copy_file(kAppFixtures + "study.musicxml", hostileScore);
  // The sentinel's path holds slashes, so the --out names that contain it stand for several nested
  // folders, which the command has to create itself.
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"--out", {"study", kAppFixtures + "study.musicxml"}, folder_ + "/o`touch " + sentinel + "`/x"},
      {"--out with quotes",
       {"study", kAppFixtures + "study.musicxml"},
       folder_ + "/o\\\"`touch " + sentinel + "`\""},
      {"score name", {"study", hostileScore, kAppFixtures + "study.musicxml"}, folder_ + "/out"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--out", row.out});
    const Outcome run = Brenvar(args);
    EXPECT_FALSE(fs::exists(sentinel));
    // The --out rows name the sentinel by its full path, but the score's command can only reach it
    // by a relative one, which ends up in the output folder. Hence the two places to look.
    EXPECT_FALSE(fs::exists(row.out + "/sentinel"));
    EXPECT_EQ(run.status, app::kExitOk) << run.err;
    // Shows that gnuplot did run with these names; without a plot, a missing sentinel would prove
    // nothing.
    EXPECT_EQ(ReadBytes(row.out + "/study.png").substr(0, 4), "\x89PNG");
  }
}

TEST_F(StudyCommand, TakesEveryScoreOfAFolderAndGivesTheSameFiguresForTheSameSeed) {
  const Outcome first = Brenvar({"study", kScores, "--seed", "12"});
  ASSERT_EQ(first.status, app::kExitOk) << first.err;
  for (const char* name : {"Brassed_Up.musicxml", "Dynamic_Strings.musicxml", "Fugue_1.musicxml",
                           "Reunion.musicxml", "Unclaimed_Gift.musicxml", "All (5 scores)"})
    EXPECT_THAT(first.out, HasSubstr(name));
  EXPECT_THAT(first.out, Not(HasSubstr("README")));
  // The whole text is compared, so nothing that varies between runs, such as a time or a temporary
  // path, may be printed.
  EXPECT_EQ(Brenvar({"study", kScores, "--seed", "12"}).out, first.out);
  EXPECT_NE(Brenvar({"study", kScores, "--seed", "13"}).out, first.out);
  // A score's figures do not depend on the other scores studied with it.
  const Outcome alone = Brenvar({"study", kScores + "Reunion.musicxml", "--seed", "12"});
  // The line break before the name and the spaces after it pick the first table row that starts
  // with the score's name. From there the text is cut at the next blank line, which takes in the
  // rows of all its ways. The padding is compared too, so both runs must give the first column the
  // same width.
  const size_t row = alone.out.find("\nReunion.musicxml   ");
  ASSERT_NE(row, std::string::npos);
  const std::string rows = alone.out.substr(row, alone.out.find("\n\n", row) - row);
  EXPECT_THAT(first.out, HasSubstr(rows));
}

// The columns of every row of a table line up in a terminal, whatever the names' bytes: a flat sign is one
// column, and the first column grows to the widest name.
TEST_F(StudyCommand, AlignsTheTableByDisplayWidth) {
  const Outcome run = Brenvar({"study", kAppFixtures + "names.musicxml"});
  ASSERT_EQ(run.status, app::kExitOk) << run.err;
  // Where the first way's name begins on each row that names one: the score's and the two parts' rows of
  // each table.
  std::vector<size_t> columns;
  size_t begin = 0;
  // Takes the output line by line; end is set in the condition, and begin then steps over the line
  // break.
  for (size_t end; (end = run.out.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = run.out.substr(begin, end - begin);
    // The table of the score as written starts its rows with 8ths, that of the captured one with
    // nothing. Rows for the other ways carry no name, so the test for a part or a file name leaves
    // them out.
    for (const char* way : {"   8ths ", "   nothing "}) {
      const size_t at = line.find(way);
      const bool named = line.find("(P") != std::string::npos || line.find(".musicxml") != std::string::npos;
      if (at != std::string::npos && named) columns.push_back(app::DisplayWidth(line.substr(0, at)));
    }
  }
  // Two tables with three named rows each. The count also guards the loop below, which would pass
  // without comparing anything if no row had been found.
  ASSERT_EQ(columns.size(), 6u);
  // Rows are compared within their own table only; the two tables may place the column
  // differently.
  for (size_t table = 0; table + 3 <= columns.size(); table += 3) {
    EXPECT_EQ(columns[table + 1], columns[table]);
    EXPECT_EQ(columns[table + 2], columns[table]);
  }
  // The name takes 21 columns and 39 spaces bring it to 60. The flat sign is three bytes in UTF-8,
  // so padding by bytes would give only 37 spaces.
  EXPECT_THAT(run.out, HasSubstr("  Clarinet in B\u266D (P1)" + std::string(39, ' ') + "2     1   8ths"));
}

// The whole road through a real import: the performance as a MIDI file, MuseScore 3 headless, its MusicXML
// read back and matched. What MuseScore makes of it is its own; each written note has one outcome.
TEST_F(StudyCommand, StudiesAPerformanceImportedByMuseScore) {
  const std::string out = folder_ + "/played", temporary = folder_ + "/tmp";
  fs::create_directory(temporary);
  const char* was = getenv("TMPDIR");
  // Copied because setenv may overwrite the string getenv returned; afterwards the pointer only
  // tells whether the variable was set, so that an unset TMPDIR is unset again rather than left
  // empty.
  const std::string previous = was != nullptr ? was : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  const Outcome run = Brenvar(
      {"study", kAppFixtures + "performance.musicxml", "--capture", "played", "--seeds", "2", "--out", out});
  if (was != nullptr) {
    setenv("TMPDIR", previous.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_EQ(run.status, app::kExitOk) << run.err;
  EXPECT_THAT(run.out, HasSubstr("imported by MuseScore"));
  const nlohmann::json json = nlohmann::json::parse(ReadBytes(out + "/study.json"));
  EXPECT_EQ(json["capture"], "played");
  EXPECT_EQ(json["seeds"], 2);
  EXPECT_EQ(json["scores"][0]["tempo"], 120.0);
  EXPECT_EQ(json["scores"][0]["acrossParts"], false);
  const nlohmann::json& captured = json["total"]["captured"];
  // Still the score's 5 counted notes, not 10, although two seeds were studied.
  EXPECT_EQ(captured["notes"], 5);
  for (const char* way : {"nothing", "8ths", "quarters"}) {
    SCOPED_TRACE(way);
    const nlohmann::json& outcome = captured[way];
    // The outcomes exclude each other, so whatever MuseScore makes of the performance they add up
    // to the 5 notes. Their single values are left unchecked, as they depend on the importer.
    EXPECT_EQ(outcome["exact"].get<int>() + outcome["short"].get<int>() + outcome["past"].get<int>() +
                  outcome["moved"].get<int>() + outcome["lost"].get<int>(),
              5);
    EXPECT_LE(json["spread"][way]["min"].get<double>(), json["spread"][way]["max"].get<double>());
  }
  EXPECT_TRUE(fs::exists(out + "/study.png"));
  EXPECT_TRUE(fs::is_empty(temporary));  // each import's folder is removed
}

TEST_F(StudyCommand, WithoutGnuplotSaysSoAndStillWritesTableAndJson) {
  const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", folder_.c_str(), 1);  // a folder without gnuplot
  const Outcome run = Brenvar({"study", kAppFixtures + "study.musicxml", "--out", folder_ + "/out"});
  setenv("PATH", path.c_str(), 1);
  // A missing plot is no error: the status stays 0, the notice goes to the error stream and the
  // table is printed as usual.
  EXPECT_EQ(run.status, app::kExitOk);
  EXPECT_THAT(run.out, HasSubstr("As captured"));
  EXPECT_THAT(run.err, HasSubstr("gnuplot is not installed"));
  EXPECT_TRUE(fs::exists(folder_ + "/out/study.json"));
  EXPECT_FALSE(fs::exists(folder_ + "/out/study.png"));
}

TEST_F(StudyCommand, RefusesBadInputByNameAndWritesNothing) {
  const char* const kSeedRange = "--seed takes a whole number from 0 to 18446744073709551615";
  const std::string empty = folder_ + "/empty";
  fs::create_directory(empty);
  const std::string out = folder_ + "/out";
  // The seed rows sit at the edges of an unsigned 64-bit number: the last is one more than the
  // largest. Signs are refused outright, where std::stoull would take "+3" as 3 and turn "-1" into
  // the largest value.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"study"}, "SCORES"},
      {{"study", kAppFixtures + "study.musicxml", "--gap", "45-10"}, "--gap '45-10'"},
      {{"study", kAppFixtures + "study.musicxml", "--gap", "0-40"}, "--gap '0-40'"},
      {{"study", kAppFixtures + "study.musicxml", "--gap", "10"}, "--gap '10'"},
      {{"study", kAppFixtures + "study.musicxml", "--seed", "x"}, kSeedRange},
      {{"study", kAppFixtures + "study.musicxml", "--seed", "-1"}, kSeedRange},
      {{"study", kAppFixtures + "study.musicxml", "--seed", "+3"}, kSeedRange},
      {{"study", kAppFixtures + "study.musicxml", "--seed", "18446744073709551616"}, kSeedRange},
      {{"study", kAppFixtures + "study.musicxml", "--seed", "1.5"}, kSeedRange},
      {{"study", kAppFixtures + "study.musicxml", "--seeds", "0"},
       "--seeds takes a whole number from 1 to 100"},
      {{"study", kAppFixtures + "study.musicxml", "--seeds", "101"},
       "--seeds takes a whole number from 1 to 100"},
      {{"study", kAppFixtures + "study.musicxml", "--capture", "live"},
       "--capture takes simple, quantized or played"},
      {{"study", kAppFixtures + "study.musicxml", "--release", "50-20"}, "--release '50-20'"},
      {{"study", empty, "--out", out}, "no MusicXML scores"},
      {{"study", folder_ + "/missing.musicxml", "--out", out}, "missing.musicxml: no such file"},
      {{"study", kAppFixtures + "study.musicxml", kAppFixtures + "malformed.musicxml", "--out", out},
       "malformed.musicxml"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.message);
    const Outcome run = Brenvar(row.args);
    EXPECT_EQ(run.status, app::kExitError);
    EXPECT_THAT(run.err, HasSubstr(row.message));
    // In the last row the first score is good and only the second is malformed, so a bad score has
    // to be found before the output folder is made.
    EXPECT_FALSE(fs::exists(out));
  }
  const Outcome help = Brenvar({"study", "--help"});
  EXPECT_EQ(help.status, app::kExitOk);
  for (const char* word : {"--seed", "--gap", "--out", "study.json", "gnuplot", "Exit status"})
    EXPECT_THAT(help.out, HasSubstr(word));
}

}  // namespace
