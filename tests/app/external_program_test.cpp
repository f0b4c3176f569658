// Tests of app/external_program: arguments passed as they are (no shell), output collected in the log, and
// a missing program, a failure and a signal told apart in the message, and a folder of its own with a
// minimal environment.
#include "app/external_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/work_folder.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

class ExternalProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(folder_, "");
    log_ = folder_ + "/run.log";
  }
  std::string Log() const {
    std::ifstream in(log_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  const app::WorkFolder work_{"external_program_test."};
  const std::string& folder_ = work_.path();
  std::string log_;
};

TEST_F(ExternalProgram, PassesEveryArgumentAsItIsWithNoShell) {
  musicxml::Status ran = app::RunProgram({"printf", "%s|", "a b", "$HOME", ";", "*", "'q'"}, log_);
  ASSERT_TRUE(ran.ok()) << ran.error;
  EXPECT_EQ(Log(), "a b|$HOME|;|*|'q'|");
  // The log is appended to, and standard input is empty: cat ends at once.
  ran = app::RunProgram({"cat"}, log_);
  ASSERT_TRUE(ran.ok()) << ran.error;
  ran = app::RunProgram({"printf", "\\n2"}, log_);
  ASSERT_TRUE(ran.ok()) << ran.error;
  EXPECT_EQ(Log(), "a b|$HOME|;|*|'q'|\n2");
}

TEST_F(ExternalProgram, RunsInItsFolderWithOnlyPathHomeAndLang) {
  const std::string work = folder_ + "/work";
  fs::create_directories(work);
  setenv("BRENVAR_TEST_SECRET", "kept out", 1);
  const char* lang = getenv("LANG");
  musicxml::Status ran = app::RunProgram({"env"}, work, log_);
  ASSERT_TRUE(ran.ok()) << ran.error;
  ran = app::RunProgram({"pwd"}, work, log_);
  ASSERT_TRUE(ran.ok()) << ran.error;
  unsetenv("BRENVAR_TEST_SECRET");
  EXPECT_EQ(Log(), "PATH=" + std::string(getenv("PATH")) + "\nHOME=" + work +
                       "\nLANG=" + (lang != nullptr && *lang != '\0' ? lang : "C.UTF-8") + "\n" +
                       fs::canonical(work).string() + "\n");
  EXPECT_FALSE(app::RunProgram({"env"}, folder_ + "/absent", log_).ok());
}

TEST_F(ExternalProgram, TellsAMissingProgramAFailureAndASignalApart) {
  const struct {
    const char* label;
    std::vector<std::string> argv;
    std::string message;
  } rows[] = {
      {"missing", {"brenvar-no-such-tool", "x"}, "brenvar-no-such-tool is not installed (not found on PATH)"},
      {"failing, with the end of its output",
       {"ls", folder_ + "/absent"},
       "ls failed (exit status 2)\n  ls: "},
      {"killed by a signal", {"sh", "-c", "kill -9 $$"}, "sh was killed by signal 9"},
      {"nothing to run", {}, "no program to run"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const musicxml::Status ran = app::RunProgram(row.argv, log_);
    EXPECT_FALSE(ran.ok());
    EXPECT_THAT(ran.error, HasSubstr(row.message));
  }
}

}  // namespace
