// Tests of the host program's options for failing hosts, the readable report and the checks of the entry
// points (--fail-load, --fail-save, --show-changes, --entry-points, --lookup-log), run in this process with
// the plug-in linked in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "simhost/document_text.h"
#include "simhost/host_program.h"
#include "tests/support/sim_host_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The durations fill the layer without gaps: 768 + 256 = 1024, where the second note starts, and
// 1024 + 3072 = 4096. Command 1 is expected to stretch the first note over the rest, to 1024, so
// that the second note keeps its position.
constexpr const char* kScore = R"(selection slots 1 measures 1
staff 1 slot 1
measure 1 staff 1 layer 0
  0 note 768 [1]
  768 rest 256
  1024 note 3072 [2]
)";

// The file's text; empty when it cannot be read.
std::string ReadFile(const std::string& path) {
  std::string text;
  simhost::ReadTextFile(path, &text, nullptr);
  return text;
}

std::string WriteScore(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  // The temporary stream is closed at the end of this statement, so the text is on disk before a
  // caller passes the path to the host program. Binary mode keeps the line ends as given.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

struct HostRun {
  int status;
  std::string out;
  std::string err;
};

// String streams take the place of standard output and standard error, so a test can check the two
// texts separately along with the exit status.
HostRun RunHost(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = simhost::RunHostProgram(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(HostProgramOptions, ShowChangesPrintsTheReportAndWritesOnlyTheOutputFile) {
  const std::string in = WriteScore("options_show_changes.txt", kScore);
  const std::string out = ::testing::TempDir() + "options_show_changes.out";
  const HostRun run = RunHost({"--document", in, "--command", "1", "--show-changes", "--output", out});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, StartsWith("\"Brenvar/Quarters\" on measure 1 of staff 1\n"));
  // The 768 note reads as a dotted eighth (e.) and the 256 rest as a sixteenth (rs). Afterwards
  // the note is a quarter marked as changed (q*), and dashes stand where the rest was deleted.
  EXPECT_THAT(run.out, HasSubstr("  before  | e.  rs  h. |\n  after   | q*  --  h. |\n"));
  EXPECT_THAT(run.out, HasSubstr("Summary: 1 note lengthened, 0 rests shortened, 1 rest deleted.\n"));
  // The rest is gone, so the second note moves from index 2 to index 1, yet it is expected with
  // host 2.
  EXPECT_TRUE(DocumentIs(ParseOrFail(ReadFile(out)), R"(
    selection slots 1 measures 1
    staff 1 slot 1
    measure 1 staff 1 layer 0
      0 note 1024 [1]
      1024 note 3072 [2] host 2
  )"));

  // With positions in the selection, the heading repeats the slots, measures and positions instead
  // of naming a measure and staff. No --output is given here, and only the heading is checked.
  const HostRun positions = RunHost({"--document", in, "--command", "0", "--show-changes", "--selection",
                                     "slots 1 measures 1 positions 0-512"});
  EXPECT_THAT(positions.out, StartsWith("\"Brenvar/8ths\" on slots 1 measures 1 positions 0-512\n"));
}

TEST(HostProgramOptions, FailingSavesEverywhereLeaveTheDocumentAsItWas) {
  const std::string in = WriteScore("options_fail_all.txt", kScore);
  // Failing saves are simulated host behaviour, not an error of the program, so the status stays
  // 0. Without --output the document goes to the out stream, where it must still equal kScore.
  const HostRun run = RunHost({"--document", in, "--command", "1", "--fail-save", "all"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(DocumentIs(ParseOrFail(run.out), kScore));
}

TEST(HostProgramOptions, RefusesBadOptionsWithAMessageAndNoOutput) {
  const std::string good = WriteScore("options_good.txt", kScore);
  const std::string malformed =
      WriteScore("options_malformed.txt", "staff 1 slot 1\nmeasure 1 staff 1 layer 0\n  0 note\n");
  const std::string out = ::testing::TempDir() + "options_refused.out";
  const std::vector<std::string> run = {"--document", good, "--command", "1", "--output", out};
  // Copies the valid arguments before adding to them, so each row built this way differs from a
  // working run only by its extra options, and no row affects the next.
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = run;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  const Row rows[] = {
      {with({"--fail-load", "staff 1 measure 3"}), "--fail-load: 'staff 1 measure 3' is not a layer"},
      {with({"--fail-load", "staff 1 measure 3 layer 0 now"}), "is not a layer"},
      {with({"--fail-save", "staff 1 measure 40000 layer 0"}), "40000 is not a 16-bit number"},
      {with({"--fail-save", "staff 9 measure 1 layer 0"}), "--fail-save: staff 9 is not in the document"},
      {with({"--fail-save"}), "--fail-save: 1 required TEXT missing"},
      {with({"--show-changes", "--show-changes"}), "--show-changes: At Most 1 required but received 2"},
      {{"--document", good, "--show-changes", "--output", out}, "--show-changes requires --command"},
      {with({"--lookup-log", out + ".log"}),
       "--lookup-log: the plug-in's lookups are recorded only by the Windows"},
      {{"--entry-points", "--document", good}, "--entry-points excludes --document"},
      {{"--entry-points", "--list-commands"}, "--list-commands excludes --entry-points"},
      {{"--list-commands", "--show-changes"}, "--show-changes requires --command"},
      {{"--list-commands", "--output", out}, "--output requires --document"},
      {{"--document", malformed, "--command", "1", "--show-changes", "--output", out},
       "options_malformed.txt: line 3:"},
      {{"--document", good, "--command", "1", "--show-changes", "--output",
        ::testing::TempDir() + "no/such/dir/out.txt"},
       "cannot be written"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    // An output file left by an earlier row or test run would make the last check of this loop
    // fail, so it is removed before each run.
    std::remove(out.c_str());
    const HostRun result = RunHost(row.args);
    EXPECT_EQ(result.status, simhost::kHostExitError);
    EXPECT_THAT(result.err, HasSubstr(row.message));
    EXPECT_THAT(result.out, IsEmpty());
    // The stream opens only if the file exists, so this shows that the refused run did not create
    // even an empty output.
    EXPECT_FALSE(std::ifstream(out).good());
  }
}

}  // namespace
