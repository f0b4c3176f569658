// See host/host_binding_testing.h; compiled into the native build only, never into the plug-in binary.
#include "host/host_binding_testing.h"

#include "host/host_binding.h"

namespace host {
namespace detail {
extern HostModuleCache hostModuleCache;
}

void ResetHostBindingForTesting() {
  for (HostFunctionCache& cache : detail::hostFunctionCaches) cache = {};
  detail::hostModuleCache = {};
}

}  // namespace host
