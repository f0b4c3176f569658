// The host program's main: FINALE.EXE and its variants on Windows, brenvar-host natively.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "simhost/host_program.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // Documents have "\n" line ends on every system.
  _setmode(_fileno(stdout), _O_BINARY);
#else
  // A document past the file size limit on standard output fails as a full disk does, with a message.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  return simhost::RunHostProgram(args, std::cout, std::cerr);
}
