// Instruction counts under callgrind; see bench/instruction_counts.h.
#include "bench/instruction_counts.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// The first number after `key` at the start of a line of the file; negative when there is none.
double NumberAfter(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // The key must open the line. Text after it that is not a number reads as 0, and a file that
    // cannot be opened has no lines and ends at -1.
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + key.size(), nullptr);
  }
  return -1;
}

}  // namespace

bool HaveValgrind() { return std::system("valgrind --version >/dev/null 2>&1") == 0; }

double InstructionsPerEntry(const std::string& program, const std::string& runner, const std::string& size) {
  // mkdtemp replaces the X's in place, so this has to be a writable array.
  char folder[] = "/tmp/brenvar-callgrind-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    return -1;
  }
  const std::string out = std::string(folder) + "/callgrind.out";
  const std::string log = std::string(folder) + "/run.log";
  std::ostringstream command;
  // Counting is off at the start, so the program must switch it on itself. Its output, including
  // the entries line read below, shares the log with valgrind's messages.
  command << "valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file='" << out << "' '" << program
          << "' --only " << runner << " --size " << size << " >'" << log << "' 2>&1";
  const bool ran = std::system(command.str().c_str()) == 0;
  const double instructions = NumberAfter(out, "totals:");
  const double entries = NumberAfter(log, "entries ");
  // Zero entries count as a failure too, which keeps the division below from dividing by zero.
  if (!ran || instructions < 0 || entries <= 0) {
    std::fprintf(stderr, "callgrind of %s over %s failed; its log:\n", runner.c_str(), size.c_str());
    [[maybe_unused]] const int shown = std::system(("cat '" + log + "' >&2").c_str());
  }
  // rmdir removes only an empty folder, so both files go first, once the log has been shown.
  std::remove(out.c_str());
  std::remove(log.c_str());
  rmdir(folder);
  return ran && instructions >= 0 && entries > 0 ? instructions / entries : -1;
}

}  // namespace bench
