// The ten functions that the host program exports, listed once: the binding (host/host_binding.h), the
// simulated host's exports and the tests' fakes are all tied to this list, so a name, a signature and a
// default cannot drift apart. Each function's contract is beside its binding in host/host_binding.h.
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/records.h"

namespace host {

// The last argument of every host call.
inline constexpr uint32_t kHostCallVersion = 0x19000000;

// X(name, signature without the version word, result when the host lacks the function).
// Slots, staves, measures, layers, indexes and the load flag are 16-bit; a signed 16-bit result is widened
// with its sign by the caller's conversion.
#define BRENVAR_HOST_FUNCTIONS(X)                                                    \
  X(FX_LoadTGF, EntryFrame*(void*, uint16_t, uint16_t, uint16_t, uint16_t), nullptr) \
  X(FX_SaveTGF, int16_t(EntryFrame*), 0)                                             \
  X(FX_DeleteEXENTRY, int16_t(EntryFrame*, uint16_t, uint16_t), 0)                   \
  X(FX_FreeTGF, void(EntryFrame*), NoResult{})                                       \
  X(FX_SlotToInst, int16_t(uint16_t, uint16_t), 0)                                   \
  X(FX_InstToSlot, int16_t(uint16_t, uint16_t), 0)                                   \
  X(FX_GetShowLayer, int16_t(uint16_t), 0)                                           \
  X(FX_GetCurrentEnigmaDocument, int16_t(), 0)                                       \
  X(FX_GetMaxLayers, int16_t(), 4)                                                   \
  X(FX_GetCurERegions, int16_t(void*, void*, RegionRecord*), 0)

// The default of a host function without a result.
struct NoResult {
  constexpr bool operator==(const NoResult&) const = default;
};

// The host's own function type for a signature (its arguments followed by the version word), and the
// entry point, a pointer to it, that the binding calls.
template <typename Signature>
struct HostEntryPoint;
template <typename Result, typename... Args>
struct HostEntryPoint<Result(Args...)> {
  using Function = Result(Args..., uint32_t version);
  using Type = Function*;
  using Fallback = std::conditional_t<std::is_void_v<Result>, NoResult, Result>;
};

// Index of each host function in the list above.
enum class HostFunctionId {
#define BRENVAR_HOST_FUNCTION_ID(name, signature, fallback) name,
  BRENVAR_HOST_FUNCTIONS(BRENVAR_HOST_FUNCTION_ID)
#undef BRENVAR_HOST_FUNCTION_ID
};

inline constexpr int kHostFunctionCount = 0
#define BRENVAR_HOST_FUNCTION_COUNT(name, signature, fallback) +1
    BRENVAR_HOST_FUNCTIONS(BRENVAR_HOST_FUNCTION_COUNT)
#undef BRENVAR_HOST_FUNCTION_COUNT
    ;

// The exported name of each host function, in list order.
inline constexpr const char* kHostFunctionNames[kHostFunctionCount] = {
#define BRENVAR_HOST_FUNCTION_NAME(name, signature, fallback) #name,
    BRENVAR_HOST_FUNCTIONS(BRENVAR_HOST_FUNCTION_NAME)
#undef BRENVAR_HOST_FUNCTION_NAME
};

// One function's row of the list: its signature without the version word and its default.
template <HostFunctionId Id>
struct HostFunctionTraits;
#define BRENVAR_HOST_FUNCTION_TRAITS(name, signature, fallback)                \
  template <>                                                                  \
  struct HostFunctionTraits<HostFunctionId::name> {                            \
    using Signature = signature;                                               \
    static constexpr HostEntryPoint<signature>::Fallback kFallback = fallback; \
  };
BRENVAR_HOST_FUNCTIONS(BRENVAR_HOST_FUNCTION_TRAITS)
#undef BRENVAR_HOST_FUNCTION_TRAITS

// The signature, the host's entry point type and the default of one function, by its id.
template <HostFunctionId Id>
using HostSignatureOf = typename HostFunctionTraits<Id>::Signature;
template <HostFunctionId Id>
using HostEntryPointOf = typename HostEntryPoint<HostSignatureOf<Id>>::Type;
template <HostFunctionId Id>
inline constexpr auto kHostFallbackOf = HostFunctionTraits<Id>::kFallback;

}  // namespace host
