// Tools of other programs run by posix_spawn; see app/external_program.h.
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

// Runs other programs as child processes and turns the way they end into a status. A program's
// name is resolved to a file, its arguments and environment are laid out for posix_spawn, and its
// output goes to a log. Starting and waiting are separate steps joined by the pid, name and log
// path, so a caller can start several programs before waiting for the first. A started program has
// to be waited for once, as the wait is what reaps the child and reads the log's end for an error.
// An empty folder means the caller's own folder and environment.
extern char** environ;

namespace app {
namespace {

// The last `count` lines of the log, indented, for a message.
std::string LogTail(const std::string& logPath, size_t count) {
  // A log that cannot be opened gives no lines, so the message simply ends without a tail.
  std::ifstream in(logPath, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Drops the carriage return of a CRLF line; a line holding nothing else then counts as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    lines.push_back(line);
    // With a count of 8, the ninth non-empty line pushes out the first, so a long log never sits
    // in memory whole.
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
  // Returned unchecked: posix_spawn reports a missing file when Start runs it.
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  // The end itself is a valid start: for "/bin:" begin reaches 5, the string's size, and the empty
  // last entry still gets its turn.
  for (size_t begin = 0; begin <= folders.size();) {
    size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    // An empty entry in PATH means the current folder, by POSIX convention.
    const std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
    const std::string candidate = folder + "/" + name;
    struct stat info;
    // Folders usually carry the execute permission too, so access alone would accept a folder of
    // that name.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    begin = end + 1;
  }
  return {};
}

// StartProgram; with no folder, in the caller's working folder and environment.
musicxml::Result<RunningProgram> Start(const std::vector<std::string>& argv, const std::string& folder,
                                       const std::string& logPath, const ProgramEnvironment& extra) {
  using musicxml::Fail;
  if (argv.empty()) return Fail<RunningProgram>("no program to run");
  const std::string program = FindProgram(argv[0]);
  if (program.empty()) return Fail<RunningProgram>(argv[0] + " is not installed (not found on PATH)");
  std::vector<char*> args;
  // posix_spawn wants pointers to non-const characters but does not change them; they point into
  // argv, which outlives the call.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const char* path = std::getenv("PATH");
  const char* lang = std::getenv("LANG");
  std::vector<std::string> environment = {
      std::string("PATH=") + (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"), "HOME=" + folder,
      std::string("LANG=") + (lang != nullptr && *lang != '\0' ? lang : "C.UTF-8")};
  for (const auto& [name, value] : extra) environment.push_back(name + "=" + value);
  // Pointers are taken only after the last push_back above, because a growing vector moves its
  // strings and would leave earlier pointers dangling.
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order added. The log is opened before the change of
  // folder, so a relative logPath is resolved from the caller's folder.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Standard error shares the log's open file, so both streams land in it in the order they are
  // written.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(),
                                  folder.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted here.
  if (spawned != 0) {
    return Fail<RunningProgram>(spawned == ENOENT ? argv[0] + " is not installed (not found on PATH)"
                                                  : "cannot run " + argv[0] + ": " + std::strerror(spawned));
  }
  return musicxml::Ok(RunningProgram{pid, argv[0], logPath});
}

}  // namespace

musicxml::Result<RunningProgram> StartProgram(const std::vector<std::string>& argv, const std::string& folder,
                                              const std::string& logPath,
                                              const ProgramEnvironment& environment) {
  // Start reads an empty folder as leave to pass on the caller's whole environment, so it is
  // refused here before it gets that far.
  if (folder.empty()) {
    return musicxml::Fail<RunningProgram>("no folder to run " +
                                          (argv.empty() ? std::string("a program") : argv[0]) + " in");
  }
  return Start(argv, folder, logPath, environment);
}

musicxml::Status FinishProgram(const RunningProgram& running) {
  int status = 0;
  while (waitpid(running.pid, &status, 0) < 0) {
    // A signal that interrupts the wait leaves the child running, so the wait is repeated; another
    // error means its status cannot be had.
    if (errno != EINTR) return musicxml::Fail("lost " + running.name + ": " + std::strerror(errno));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return musicxml::Ok();
  std::ostringstream message;
  // The exit status is meaningful only for a program that exited, so death by a signal is told
  // apart first.
  if (WIFSIGNALED(status)) {
    message << running.name << " was killed by signal " << WTERMSIG(status);
  } else {
    message << running.name << " failed (exit status " << WEXITSTATUS(status) << ")";
  }
  message << LogTail(running.logPath, 8);
  return musicxml::Fail(message.str());
}

musicxml::Status RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                            const std::string& logPath, const ProgramEnvironment& environment) {
  musicxml::Result<RunningProgram> running = StartProgram(argv, folder, logPath, environment);
  if (!running.ok()) return musicxml::Fail(std::move(running.error));
  return FinishProgram(*running.value);
}

musicxml::Status RunProgram(const std::vector<std::string>& argv, const std::string& logPath) {
  musicxml::Result<RunningProgram> running = Start(argv, "", logPath, {});
  if (!running.ok()) return musicxml::Fail(std::move(running.error));
  return FinishProgram(*running.value);
}

bool ProgramOnPath(const std::string& program) { return !FindProgram(program).empty(); }

}  // namespace app
