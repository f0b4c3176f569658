// The binding's caches and its one-time lookups.
#include "host/host_binding.h"

namespace host {
namespace detail {

HostFunctionCache hostFunctionCaches[kHostFunctionCount];
HostModuleCache hostModuleCache;

namespace {

constexpr const char* kHostModuleNames[] = {"FINALE.EXE", "FINDEMO.EXE"};

void ResolveHostModule() {
  hostModuleCache.resolved = true;
  for (const char* name : kHostModuleNames) {
    hostModuleCache.handle = platform::GetModuleHandleA(name);
    if (hostModuleCache.handle != nullptr) return;
  }
}

}  // namespace

// Each flag is set before its lookup, so a lookup that found nothing is never repeated.
platform::ProcAddress LookUpHostFunction(HostFunctionId id) {
  HostFunctionCache& cache = hostFunctionCaches[static_cast<int>(id)];
  cache.resolved = true;
  if (!hostModuleCache.resolved) ResolveHostModule();
  cache.entry = platform::GetProcAddress(hostModuleCache.handle, kHostFunctionNames[static_cast<int>(id)]);
  return cache.entry;
}

}  // namespace detail
}  // namespace host
