// Tests of the host program's command line, run in this process with the plug-in linked in.
#include "simhost/host_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "simhost/document_text.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::string kDocuments = std::string(BRENVAR_SOURCE_DIR) + "/tests/simhost/documents/";

// The file's text; empty when it cannot be read.
std::string ReadFile(const std::string& path) {
  std::string text;
  simhost::ReadTextFile(path, &text, nullptr);
  return text;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

struct HostRun {
  int status;
  std::string out;
  std::string err;
};

HostRun RunHost(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = simhost::RunHostProgram(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(HostProgram, ListsEveryCommandThroughBothEnumerations) {
  const HostRun run = RunHost({"--plugin", "ignored.fxt", "--list-commands"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, ReadFile(kDocuments + "list_commands.expected"));
  EXPECT_THAT(run.out, StartsWith("0\tEnumerate\tBrenvar/8ths\tBrenvar - 8ths\tAligns the note ends on 8th"));
}

TEST(HostProgram, WritesTheDocumentBackUnchangedWithoutACommand) {
  const std::string in = kDocuments + "round_trip.txt";
  const HostRun toStdout = RunHost({"--plugin", "x", "--document", in});
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, ReadFile(in));

  const std::string out = ::testing::TempDir() + "host_program_round_trip.txt";
  const HostRun toFile = RunHost({"--document", in, "--output", out});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_THAT(toFile.out, IsEmpty());
  EXPECT_EQ(ReadFile(out), ReadFile(in));
}

// What the command does is the plug-in's; the program hands it the selection and reports no violation.
TEST(HostProgram, InvokesACommandOnTheChosenSelection) {
  for (const char* selection :
       {"staves 1-2 measures 1", "slots 1-2 measures 1-2 positions 0-1024", "raw 0 1 1 0 0 3 2 0"}) {
    SCOPED_TRACE(selection);
    const HostRun run =
        RunHost({"--document", kDocuments + "round_trip.txt", "--command", "1", "--selection", selection});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, StartsWith("document 7\n"));
  }
  const HostRun own = RunHost({"--document", kDocuments + "round_trip.txt", "--command", "-1"});
  EXPECT_EQ(own.status, 0) << own.err;
}

TEST(HostProgram, RefusesBadInputWithAMessageAndNoOutput) {
  const std::string out = ::testing::TempDir() + "host_program_refused.txt";
  const std::string good = kDocuments + "round_trip.txt";
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  const Row rows[] = {
      {{}, "Exactly 1 option from [--list-commands,--entry-points,--document] is required"},
      {{"--frobnicate"}, "unknown argument '--frobnicate'"},
      {{"--document"}, "--document: 1 required TEXT missing"},
      {{"--document", good, "--document", good}, "--document: At Most 1 required but received 2"},
      {{"--list-commands", "--document", good}, "--list-commands excludes --document"},
      {{"--document", good, "--command", "two", "--output", out}, "--command: 'two' is not a command index"},
      {{"--document", good, "--command", "40000", "--output", out}, "'40000' is not a command index"},
      {{"--document", good, "--selection", "slots 1-2", "--output", out},
       "--selection: a selection needs 'measures M-N'"},
      {{"--document", good, "--selection", "staves 1-9 measures 1", "--output", out},
       "staff 9 is not in the document"},
      {{"--document", kDocuments + "missing.txt", "--output", out}, "missing.txt: cannot be read"},
      {{"--document", kDocuments + "malformed.txt", "--output", out},
       "malformed.txt: line 5: duration 40000"},
      {{"--document", good, "--output", ::testing::TempDir() + "no/such/dir/out.txt"}, "cannot be written"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    std::remove(out.c_str());
    const HostRun run = RunHost(row.args);
    EXPECT_EQ(run.status, simhost::kHostExitError);
    EXPECT_THAT(run.err, HasSubstr(row.message));
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_FALSE(Exists(out));
  }
  EXPECT_THAT(RunHost({"--frobnicate"}).err, HasSubstr("usage: HOST --plugin PATH --list-commands"));
}

}  // namespace
