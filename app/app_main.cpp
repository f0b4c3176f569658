// Stub: replaced by its implementation.
#include "app/app_main.h"

namespace app {
int RunBrenvar(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
  err << "brenvar: not built yet\n";
  return kExitError;
}
}  // namespace app
