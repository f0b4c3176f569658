// Tests of the host program's command line, run in this process with the plug-in linked in (a child of it
// where a run needs a file size limit or another standard output).
#include "simhost/host_program.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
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

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = ::testing::TempDir() + "host_program_test.XXXXXX";
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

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

// Each length of UTF-8 sequence, a character outside the basic plane from its surrogate pair, and each way
// a surrogate can stand without its partner (replaced by U+FFFD, the text around it kept).
TEST(HostProgram, ConvertsUtf16TextToUtf8) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  };
  const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      {.utf16 = u"", .utf8 = ""},
      {.utf16 = u"8ths \u00E9\u266A", .utf8 = "8ths \xC3\xA9\xE2\x99\xAA"},
      // The pairs D834 DD5E and DBFF DFFF.
      {.utf16 = u"\U0001D15E.", .utf8 = "\xF0\x9D\x85\x9E."},
      {.utf16 = u"\U0010FFFF", .utf8 = "\xF4\x8F\xBF\xBF"},
      // A high surrogate with no low one after it, inside the text and at its end.
      {.utf16 = {u'a', 0xD834, u'b'}, .utf8 = "a" + kReplacement + "b"},
      {.utf16 = {u'a', 0xD834}, .utf8 = "a" + kReplacement},
      // A low surrogate with no high one before it; a high one and then a pair; a low one before a high one.
      {.utf16 = {0xDD5E, u'b'}, .utf8 = kReplacement + "b"},
      {.utf16 = {0xD834, 0xD834, 0xDD5E}, .utf8 = kReplacement + "\xF0\x9D\x85\x9E"},
      {.utf16 = {0xDD5E, 0xD834}, .utf8 = kReplacement + kReplacement},
  };
  for (const Case& c : cases) {
    std::string units;
    for (char16_t unit : c.utf16) units += std::to_string(unit) + " ";
    EXPECT_EQ(simhost::Utf8FromUtf16(c.utf16), c.utf8) << "units " << units;
  }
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
  // A folder of this run's own: other runs of the suite may share the temporary folder.
  const TempFolder folder;
  const std::string out = folder / "refused.txt";
  const std::string good = kDocuments + "round_trip.txt";
  // A file just past the limit, with no blocks of its own.
  const std::string huge = folder / "huge.txt";
  std::ofstream(huge).close();
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(simhost::kMaxTextFileBytes) + 1), 0);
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
      {{"--document", kDocuments, "--output", out}, "documents/: cannot be read: is a directory"},
      {{"--document", kDocuments + "malformed.txt", "--output", out},
       "malformed.txt: line 5: duration 40000"},
      {{"--document", kDocuments + "cut_off.txt", "--output", out},
       "cut_off.txt: line 5: the file ends inside this line (cut off?); a document file ends with a newline"},
      {{"--document", "/dev/zero", "--output", out},
       "/dev/zero: cannot be read: larger than 512 MiB; refused"},
      {{"--document", huge, "--output", out}, "huge.txt: cannot be read: larger than 512 MiB; refused"},
      {{"--document", good, "--output", ::testing::TempDir() + "no/such/dir/out.txt"}, "cannot be written"},
      {{"--document", good, "--output", ""}, "--output: an empty file name"},
      {{"--document", good, "--command", "1", "--lookup-log", ""}, "--lookup-log: an empty file name"},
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
  std::remove(huge.c_str());
  EXPECT_THAT(RunHost({"--frobnicate"}).err, HasSubstr("usage: HOST --plugin PATH --list-commands"));
  EXPECT_THAT(RunHost({"--frobnicate"}).err,
              HasSubstr("at most 512 MiB, its last line ending with a newline"));
}

// Text of a document, a file name or an argument that a message quotes is shown escaped.
TEST(HostProgram, ControlCharactersInMessagesAreShownEscaped) {
  const TempFolder folder;
  const std::string hostile = folder / "bad\x1b]0;owned\x07.txt";
  WriteFile(hostile, "staff 1 slot 1\nmeasure 1 staff 1 layer 0\n  0 note \x1b\xc2\x9b\xff [1]\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } rows[] = {
      {{"--document", hostile},
       "bad\\x1b]0;owned\\x07.txt: line 3: duration '\\x1b\\u009b\\xff' is not a number"},
      {{"--document", folder / "gone\x1b[2J"}, "gone\\x1b[2J: cannot be read"},
      {{"--document", kDocuments + "round_trip.txt", "--selection", "\x1b[2J"}, "'\\x1b[2J'"},
      {{"--document", kDocuments + "round_trip.txt", "--command", "1\x9b"},
       "'1\\x9b' is not a command index"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    const HostRun run = RunHost(row.args);
    EXPECT_EQ(run.status, simhost::kHostExitError);
    EXPECT_THAT(run.err, HasSubstr(row.message));
    EXPECT_EQ(run.err.find_first_of("\x1b\x07\x9b\xff"), std::string::npos) << run.err;
  }
}

// Runs the host program in a child process, after `prepare`; the child's exit status is the program's, or
// 100 when standard error lacks `message`.
int RunHostInChild(const std::vector<std::string>& args, void (*prepare)(), const std::string& message) {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    prepare();
    std::ostringstream err;
    const int status = simhost::RunHostProgram(args, std::cout, err);
    ::_exit(err.str().find(message) == std::string::npos ? 100 : status);
  }
  int status = -1;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// No file can grow past 64 KiB, and SIGXFSZ keeps its default action (the end of the program): the program
// itself must make a write past the limit fail with EFBIG, as on a full disk.
void LimitFileSize() {
  std::signal(SIGXFSZ, SIG_DFL);
  const rlimit limit{64 << 10, 64 << 10};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(101);
}

// A document of about 200 KB, in its canonical text.
std::string LargeDocument() {
  std::string text = "staff 1 slot 1\n";
  for (int measure = 1; measure <= 2000; ++measure) {
    text += "\nmeasure " + std::to_string(measure) +
            " staff 1 layer 0\n  0 note 768 [1 2]\n  768 rest 256\n  1024 note 3072 [3]\n";
  }
  return simhost::FormatDocument(*simhost::ParseDocument(text).value);
}

// A write that fails part way leaves the file it was to replace as it was, the score itself when it is its
// own output, and no other file behind.
TEST(HostProgram, AFailedWriteLeavesTheOutputAsItWas) {
  const TempFolder folder;
  const std::string score = folder / "score.txt", old = folder / "old.txt", fresh = folder / "new.txt";
  const std::string text = LargeDocument();
  WriteFile(score, text);
  WriteFile(old, "the old output\n");
  for (const std::string& output : {score, old, fresh}) {
    SCOPED_TRACE(output);
    const std::vector<std::string> args = {"--document", score, "--command", "1", "--output", output};
    EXPECT_EQ(RunHostInChild(args, LimitFileSize, output + ": cannot be written: " + std::strerror(EFBIG)),
              simhost::kHostExitError);
    EXPECT_EQ(ReadFile(score), text);
    EXPECT_EQ(ReadFile(old), "the old output\n");
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"score.txt", "old.txt"}));
  }

  const HostRun full = RunHost({"--document", score, "--output", "/dev/full"});
  EXPECT_EQ(full.status, simhost::kHostExitError);
  EXPECT_EQ(full.err, std::string("/dev/full: cannot be written: ") + std::strerror(ENOSPC) + "\n");
  struct stat device;
  ASSERT_EQ(::stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// The score given as its own output is replaced whole by the result, keeping its permissions.
TEST(HostProgram, WritesOverTheScoreItself) {
  const TempFolder folder;
  const std::string score = folder / "score.txt";
  WriteFile(score, ReadFile(kDocuments + "round_trip.txt"));
  ASSERT_EQ(::chmod(score.c_str(), 0640), 0);
  const HostRun expected = RunHost({"--document", score, "--command", "1"});
  ASSERT_NE(expected.out, ReadFile(score));

  const HostRun run = RunHost({"--document", score, "--command", "1", "--output", score});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(score), expected.out);
  struct stat info;
  ASSERT_EQ(::stat(score.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.Names(), std::set<std::string>{"score.txt"});
}

void StandardOutputToAFullDisk() {
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) ::_exit(101);
}

TEST(HostProgram, AFailedWriteToStandardOutputIsAnError) {
  const std::string good = kDocuments + "round_trip.txt";
  const std::vector<std::string> rows[] = {
      {"--document", good},
      {"--document", good, "--command", "1", "--show-changes"},
      {"--list-commands"},
      {"--entry-points"},
  };
  for (const std::vector<std::string>& args : rows) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(RunHostInChild(args, StandardOutputToAFullDisk, "standard output: cannot be written\n"),
              simhost::kHostExitError);
  }
}

}  // namespace
