// The program run in-process; see tests/app/brenvar_run.h.
#include "tests/app/brenvar_run.h"

#include <sstream>

#include "app/app_main.h"

namespace testdata {

Outcome Brenvar(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Outcome run;
  run.status = app::RunBrenvar(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace testdata
