// Tools of other programs run by posix_spawnp; see app/external_program.h.
#include "app/external_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace app {
namespace {

// The last `count` lines of the log, indented, for a message.
std::string LogTail(const std::string& logPath, size_t count) {
  std::ifstream in(logPath, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    lines.push_back(line);
    if (lines.size() > count) lines.erase(lines.begin());
  }
  std::string tail;
  for (const std::string& line : lines) tail += "\n  " + line;
  return tail;
}

// The file to run for `name`: name itself when it holds a '/', else the first executable of that name in a
// folder of PATH; empty when there is none. Looked up here rather than left to posix_spawnp, which under
// some process launchers reports a missing program only as the child's exit status 127.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t begin = 0; begin <= folders.size();) {
    size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
    const std::string candidate = folder + "/" + name;
    struct stat info;
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    begin = end + 1;
  }
  return {};
}

}  // namespace

bool RunProgram(const std::vector<std::string>& argv, const std::string& logPath, std::string* error) {
  return RunProgramIn("", argv, logPath, error);
}

bool RunProgramIn(const std::string& folder, const std::vector<std::string>& argv, const std::string& logPath,
                  std::string* error) {
  if (argv.empty()) {
    *error = "no program to run";
    return false;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const std::string program = FindProgram(argv[0]);
  if (program.empty()) {
    posix_spawn_file_actions_destroy(&actions);
    *error = argv[0] + " is not installed (not found on PATH)";
    return false;
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    *error = spawned == ENOENT ? argv[0] + " is not installed (not found on PATH)"
                               : "cannot run " + argv[0] + ": " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = "lost " + argv[0] + ": " + std::strerror(errno);
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::ostringstream message;
  if (WIFSIGNALED(status)) {
    message << argv[0] << " was killed by signal " << WTERMSIG(status);
  } else {
    message << argv[0] << " failed (exit status " << WEXITSTATUS(status) << ")";
  }
  message << LogTail(logPath, 8);
  *error = message.str();
  return false;
}

}  // namespace app
