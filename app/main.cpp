// The brenvar program's entry point; everything else is app/app_main.h.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_main.h"

int main(int argc, char** argv) {
  // A report past the file size limit (standard output to a file) fails as a full disk does, with a message.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = app::RunBrenvar(args, std::cout, std::cerr);
  // A report that did not reach standard output (a full disk, a closed pipe) is a failure.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "brenvar: standard output cannot be written\n";
    return status == app::kExitOk ? app::kExitError : status;
  }
  return status;
}
