// Tests of simhost::TemporaryFile through the safe write that uses it (simhost::WriteTextFile): a SIGINT or
// SIGTERM in the middle of a long write leaves no temporary and the target as it was, a SIGKILL leaves one
// under the name that says whose it is, and the signal actions in force before come back.
#include "simhost/temporary_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "simhost/document_text.h"

namespace {

namespace fs = std::filesystem;

class TemporaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "temporary_file_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }
  std::string folder_;
};

std::string ReadFile(const std::string& path) {
  std::string text;
  simhost::ReadTextFile(path, &text, nullptr);
  return text;
}

TEST_F(TemporaryFileTest, ASignalInTheMiddleOfALongWriteLeavesTheTargetAndNoTemporary) {
  const std::string target = folder_ + "/score.txt";
  const std::string prefix = ".score.txt.brenvar-tmp.";
  for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    std::ofstream(target) << "the old score\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      const std::string text(256 << 20, 'n');  // long enough to be caught in the middle
      std::string error;
      simhost::WriteTextFile(target, text, &error);
      ::_exit(0);
    }
    // Wait for the temporary to appear, then signal the writer while it writes.
    std::string temporary;
    while (temporary.empty()) {
      for (const std::string& name : Names()) {
        if (name.rfind(prefix, 0) == 0) temporary = name;
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the writer ended before it was signalled";
    }
    EXPECT_EQ(temporary.size(), prefix.size() + 6) << temporary;
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(ReadFile(target), "the old score\n");
    if (signal == SIGKILL) {
      // Nothing can be done on a SIGKILL: the temporary stays, recognisably the program's.
      EXPECT_EQ(Names(), (std::set<std::string>{"score.txt", temporary}));
      fs::remove(folder_ + "/" + temporary);
    } else {
      EXPECT_EQ(Names(), std::set<std::string>{"score.txt"});
    }
  }
}

TEST_F(TemporaryFileTest, TheActionsInForceBeforeComeBack) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous[3];
  const int signals[] = {SIGINT, SIGTERM, SIGXFSZ};
  ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previous[1]), 0);  // an ignored signal stays ignored
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &previous[0]), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &previous[2]), 0);
  {
    const simhost::TemporaryFile temporary;
    struct sigaction during[3];
    for (int k = 0; k < 3; ++k) ::sigaction(signals[k], nullptr, &during[k]);
    EXPECT_NE(during[0].sa_handler, previous[0].sa_handler);
    EXPECT_EQ(during[1].sa_handler, SIG_IGN);
    EXPECT_EQ(during[2].sa_handler, SIG_IGN);
  }
  std::string error;
  EXPECT_TRUE(simhost::WriteTextFile(folder_ + "/out.txt", "text\n", &error)) << error;
  for (int k = 0; k < 3; ++k) {
    struct sigaction after;
    ::sigaction(signals[k], nullptr, &after);
    EXPECT_EQ(after.sa_handler, k == 1 ? SIG_IGN : previous[k].sa_handler) << strsignal(signals[k]);
  }
  ::sigaction(SIGTERM, &previous[1], nullptr);
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
}

TEST(TemporaryPrefix, SaysWhoseItIsAndFitsAName) {
  EXPECT_EQ(simhost::TemporaryPrefix("score.musicxml"), ".score.musicxml.brenvar-tmp.");
  const std::string longest = simhost::TemporaryPrefix(std::string(255, 'x'));
  EXPECT_EQ(longest.size() + 6, 255u);
  EXPECT_EQ(longest.substr(longest.size() - 13), ".brenvar-tmp.");
}

}  // namespace
