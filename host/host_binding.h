// The lazy binding to the host's functions: host::FX_SlotToInst(slot, listId) and the others of
// host/host_functions.h. Each finds its function by name at its first call, keeps the answer for the life of
// the process, gives its default when the host lacks it and appends kHostCallVersion to every call.
#pragma once

#include <type_traits>

#include "host/host_functions.h"
#include "host/platform.h"

namespace host {

// One per host function and one for the module: plain process-wide values, zero at load, never cleared.
struct HostFunctionCache {
  bool resolved;
  platform::ProcAddress entry;  // null when the lookup found nothing
};
struct HostModuleCache {
  bool resolved;
  platform::ModuleHandle handle;  // null when neither host name was found
};

namespace detail {
extern HostFunctionCache hostFunctionCaches[kHostFunctionCount];
platform::ProcAddress LookUpHostFunction(HostFunctionId id);
}  // namespace detail

// The cached entry point of one host function, looked up at its first use; null when the host lacks it.
inline platform::ProcAddress ResolveHostFunction(HostFunctionId id) {
  const HostFunctionCache& cache = detail::hostFunctionCaches[static_cast<int>(id)];
  return cache.resolved ? cache.entry : detail::LookUpHostFunction(id);
}

// A callable binding of one host function: the host's own arguments, without the version word.
template <typename Signature>
class HostFunction;

template <typename Result, typename... Args>
class HostFunction<Result(Args...)> {
 public:
  using Fallback = std::conditional_t<std::is_void_v<Result>, NoResult, Result>;

  constexpr HostFunction(HostFunctionId id, Fallback fallback) : id_(id), fallback_(fallback) {}

  Result operator()(Args... args) const {
    using EntryPoint = typename HostEntryPoint<Result(Args...)>::Type;
    const auto entry = reinterpret_cast<EntryPoint>(ResolveHostFunction(id_));
    if (entry == nullptr) {
      if constexpr (std::is_void_v<Result>) {
        return;
      } else {
        return fallback_;
      }
    }
    return entry(args..., kHostCallVersion);
  }

 private:
  HostFunctionId id_;
  [[no_unique_address]] Fallback fallback_;
};

#define BRENVAR_HOST_BINDING(name, signature, fallback) \
  inline constexpr HostFunction<signature> name{HostFunctionId::name, fallback};
BRENVAR_HOST_FUNCTIONS(BRENVAR_HOST_BINDING)
#undef BRENVAR_HOST_BINDING

}  // namespace host
