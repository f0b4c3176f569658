// The brenvar program run in-process for its tests (app::RunBrenvar), with what it wrote kept.
#pragma once

#include <string>
#include <vector>

namespace testdata {

struct Outcome {
  int status = -1;  // the exit status
  std::string out;  // standard output
  std::string err;  // standard error
};

// `args` as the words after "brenvar" on a command line.
Outcome Brenvar(const std::vector<std::string>& args);

}  // namespace testdata
