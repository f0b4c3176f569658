// The brenvar program's entry point; everything else is app/app_main.h.
#include <iostream>
#include <string>
#include <vector>

#include "app/app_main.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return app::RunBrenvar(args, std::cout, std::cerr);
}
