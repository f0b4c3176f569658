// Another program run in a folder of its own; see app/program_in_folder.h.
#include "app/program_in_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace app {
namespace {

// The executable of that name in the first folder of PATH that has one; "" when none has.
std::string FindOnPath(const std::string& name) {
  // A name with a slash is taken as a path and returned without a check; if nothing is there, it
  // shows only as the child's exit status 127.
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  // The <= lets an empty last entry count: "/bin:" gives /bin and then "", which is tried as the
  // current folder. Past the last entry begin is size + 1, which ends the loop.
  for (size_t begin = 0; begin <= folders.size();) {
    size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = (end > begin ? folders.substr(begin, end - begin) : ".") + "/" + name;
    struct stat info;
    // Folders can pass the X_OK test too, so only regular files are accepted.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    begin = end + 1;
  }
  return {};
}

// The last eight lines that are not empty, each put on an indented line of its own to follow an
// error message; "" when the log is missing or empty.
std::string LogTail(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    lines.push_back(line);
    if (lines.size() > 8) lines.erase(lines.begin());
  }
  std::string tail;
  for (const std::string& line : lines) tail += "\n  " + line;
  return tail;
}

}  // namespace

bool ProgramOnPath(const std::string& program) { return !FindOnPath(program).empty(); }

bool RunProgramInFolder(const std::string& folder, const std::vector<std::string>& argv,
                        const std::vector<std::pair<std::string, std::string>>& environment,
                        const std::string& logName, std::string* error) {
  if (argv.empty()) {
    *error = "no program to run";
    return false;
  }
  const std::string program = FindOnPath(argv[0]);
  if (program.empty()) {
    *error = argv[0] + " is not installed (not found on PATH)";
    return false;
  }
  // The pointers borrow argv's strings, and execve needs the null at the end.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The environment is made before the fork: the child only opens, duplicates, changes folder and execs.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    bool replaced = false;
    // The "=" makes the whole name match: TMPDIR replaces "TMPDIR=/tmp" but not "TMPDIR2=/tmp".
    // Dropping the inherited value leaves the child just one.
    for (const auto& entry : environment) replaced = replaced || text.rfind(entry.first + "=", 0) == 0;
    if (!replaced) variables.push_back(text);
  }
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  // These point into the strings of variables, which must not grow or change from here until the
  // exec.
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const std::string log = folder + "/" + logName;
  const pid_t pid = ::fork();
  if (pid < 0) {
    *error = "cannot run " + argv[0] + ": " + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    // Opened before the chdir, so a relative folder still resolves from this process's working
    // folder. Output and error share this one descriptor, so their lines land in the order
    // written.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // _exit skips the exit handlers and stdio buffers copied from the parent. Status 126 means
    // that this preparation failed, 127 that the exec did.
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 ||
        ::chdir(folder.c_str()) != 0)
      ::_exit(126);
    ::execve(program.c_str(), args.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal handled in this process can interrupt the wait while the child still runs, so EINTR
  // waits again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = "lost " + argv[0] + ": " + std::strerror(errno);
      return false;
    }
  }
  // Without WUNTRACED the wait ends only for an exit or a signal, so whatever is not a signal
  // below has an exit status.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = WIFSIGNALED(status)
               ? argv[0] + " was killed by signal " + std::to_string(WTERMSIG(status))
               : argv[0] + " failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  *error += LogTail(log);
  return false;
}

}  // namespace app
