// The lazy binding to the host's functions: host::FX_SlotToInst(slot, listId) and the others below, one
// per row of host/host_functions.h. Each finds its function by name at its first call, keeps the answer for
// the life of the process, gives the list's default when the host lacks it (calling nothing) and appends
// kHostCallVersion to every call.
#pragma once

#include <type_traits>

#include "host/host_functions.h"
#include "host/platform.h"

namespace host {

// One per host function and one for the module: plain process-wide values, zero at load, never cleared.
struct HostFunctionCache {
  bool resolved;                // set before the lookup
  platform::ProcAddress entry;  // the host's entry point; null when the lookup found nothing
  // What a call goes to once resolved, so that every later call is one load and one indirect call: entry,
  // or the binding's own function giving the default when the host lacks one. Null until then.
  platform::ProcAddress call;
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

namespace detail {

// One call of host function Id with the list's argument types: its default when the host lacks it.
template <HostFunctionId Id, typename Signature = HostSignatureOf<Id>>
struct BoundCall;
template <HostFunctionId Id, typename Result, typename... Args>
struct BoundCall<Id, Result(Args...)> {
  using Entry = HostEntryPointOf<Id>;

  static Result Call(Args... args) { return Resolved()(args..., kHostCallVersion); }

  // What a call goes to, resolving the function on its first use.
  static Entry Resolved() {
    const auto call = reinterpret_cast<Entry>(hostFunctionCaches[static_cast<int>(Id)].call);
    return call != nullptr ? call : Resolve();
  }

  // The first call's resolution: the host's entry point, or Default when it has none; never repeated.
  static Entry Resolve() {
    const auto entry = reinterpret_cast<Entry>(ResolveHostFunction(Id));
    const Entry call = entry != nullptr ? entry : &Default;
    hostFunctionCaches[static_cast<int>(Id)].call = reinterpret_cast<platform::ProcAddress>(call);
    return call;
  }

  // Stands for a function the host lacks: gives the list's default and calls nothing.
  static Result Default(Args..., uint32_t) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      return kHostFallbackOf<Id>;
    }
  }
};

}  // namespace detail

// One host function for a run of calls, such as one per record of a frame. Make it right before the run's
// first call: making it resolves the function as that call would (the lookup on the function's first use in
// the process), and each call then goes straight to the host's entry point, or to the default, with the
// version word added. The same results and defaults as the bindings below.
template <HostFunctionId Id, typename Signature = HostSignatureOf<Id>>
class HostFunctionRun;
template <HostFunctionId Id, typename Result, typename... Args>
class HostFunctionRun<Id, Result(Args...)> {
 public:
  HostFunctionRun() : call_(detail::BoundCall<Id>::Resolved()) {}
  Result operator()(Args... args) const { return call_(args..., kHostCallVersion); }

 private:
  HostEntryPointOf<Id> call_;
};

// The frame of that layer (from 0) of the measure at the slot, its records readable and writable in place
// until FX_FreeTGF; null when none can be given. `first` is null, loadFlag 0 or 1. The host owns the frame.
inline EntryFrame* FX_LoadTGF(void* first, uint16_t slot, uint16_t measure, uint16_t layer,
                              uint16_t loadFlag) {
  return detail::BoundCall<HostFunctionId::FX_LoadTGF>::Call(first, slot, measure, layer, loadFlag);
}
static_assert(kHostFallbackOf<HostFunctionId::FX_LoadTGF> == nullptr);

// Stores the loaded frame's records into the document; 0 means the save failed. The frame stays loaded.
inline int16_t FX_SaveTGF(EntryFrame* frame) {
  return detail::BoundCall<HostFunctionId::FX_SaveTGF>::Call(frame);
}
static_assert(kHostFallbackOf<HostFunctionId::FX_SaveTGF> == 0);

// Removes record `index` of the loaded frame: entryCount drops by one and the others keep their order, not
// always at their old address (read entries again). `one` is 1; the result is not used.
inline int16_t FX_DeleteEXENTRY(EntryFrame* frame, uint16_t index, uint16_t one) {
  return detail::BoundCall<HostFunctionId::FX_DeleteEXENTRY>::Call(frame, index, one);
}
static_assert(kHostFallbackOf<HostFunctionId::FX_DeleteEXENTRY> == 0);

// Takes the frame back: neither it nor any of its record addresses may be touched again. Without the
// function nothing is done.
inline void FX_FreeTGF(EntryFrame* frame) { detail::BoundCall<HostFunctionId::FX_FreeTGF>::Call(frame); }
static_assert(kHostFallbackOf<HostFunctionId::FX_FreeTGF> == NoResult{});

// The staff number at that slot of the region's list `listId`; 0 when the host lacks the function.
inline int16_t FX_SlotToInst(uint16_t slot, uint16_t listId) {
  return detail::BoundCall<HostFunctionId::FX_SlotToInst>::Call(slot, listId);
}
static_assert(kHostFallbackOf<HostFunctionId::FX_SlotToInst> == 0);

// The slot of that staff, as FX_LoadTGF takes it; `zero` is 0. 0 when the host lacks the function.
inline int16_t FX_InstToSlot(uint16_t staff, uint16_t zero) {
  return detail::BoundCall<HostFunctionId::FX_InstToSlot>::Call(staff, zero);
}
static_assert(kHostFallbackOf<HostFunctionId::FX_InstToSlot> == 0);

// Nonzero when the layer (from 0) is shown; 0 (not shown) when the host lacks the function.
inline int16_t FX_GetShowLayer(uint16_t layer) {
  return detail::BoundCall<HostFunctionId::FX_GetShowLayer>::Call(layer);
}
static_assert(kHostFallbackOf<HostFunctionId::FX_GetShowLayer> == 0);

// Identifier of the current document, kept in a region; nothing is decided on it. 0 without the function.
inline int16_t FX_GetCurrentEnigmaDocument() {
  return detail::BoundCall<HostFunctionId::FX_GetCurrentEnigmaDocument>::Call();
}
static_assert(kHostFallbackOf<HostFunctionId::FX_GetCurrentEnigmaDocument> == 0);

// Number of layers, the same answer throughout an invocation (layer loops ask it at every test and stop at
// 20 whatever it says); 4 when the host lacks the function.
inline int16_t FX_GetMaxLayers() { return detail::BoundCall<HostFunctionId::FX_GetMaxLayers>::Call(); }
static_assert(kHostFallbackOf<HostFunctionId::FX_GetMaxLayers> == 4);

// Fills *region with the current selection; the caller owns all three outputs, gives the scratch ones 8 and
// 24 bytes and reads neither them nor the result. Without the function no call is made: *region keeps what
// it held, and the result is 0.
inline int16_t FX_GetCurERegions(void* scratch8, void* scratch24, RegionRecord* region) {
  return detail::BoundCall<HostFunctionId::FX_GetCurERegions>::Call(scratch8, scratch24, region);
}
static_assert(kHostFallbackOf<HostFunctionId::FX_GetCurERegions> == 0);

// Every row of the list has its binding above, declared with the list's signature.
#define BRENVAR_CHECK_BINDING(name, signature, fallback)                                 \
  static_assert(std::is_same_v<decltype(&name), HostSignatureOf<HostFunctionId::name>*>, \
                #name " is declared as host/host_functions.h lists it");
BRENVAR_HOST_FUNCTIONS(BRENVAR_CHECK_BINDING)
#undef BRENVAR_CHECK_BINDING

}  // namespace host
