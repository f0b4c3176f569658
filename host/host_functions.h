// The ten functions that the host program exports, listed once: the binding and the simulated host are both
// made from this list, so a name, a signature and a default cannot drift apart.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace host {

// The last argument of every host call.
inline constexpr uint32_t kHostCallVersion = 0x19000000;

// X(name, signature without the version word, result when the host lacks the function).
// Slots, staves, measures, layers, indexes and the load flag are 16-bit; a signed 16-bit result is widened
// with its sign by the caller's conversion.
//
// FX_LoadTGF(null, slot, measure, layer, loadFlag): the frame of that layer, measure and staff, readable and
//   writable in place until FX_FreeTGF; null when none can be given. The host owns the frame.
// FX_SaveTGF(frame): stores the frame's records into the document; 0 means failure. The frame stays loaded.
// FX_DeleteEXENTRY(frame, index, 1): removes that record; entryCount drops by one, the others keep their
// order. FX_FreeTGF(frame): takes the frame back; the caller never touches it again. FX_SlotToInst(slot,
// listId): the staff number at that slot. FX_InstToSlot(staff, 0): the slot of that staff, as FX_LoadTGF
// takes it. FX_GetShowLayer(layer): nonzero when the layer (from 0) is shown. FX_GetCurrentEnigmaDocument():
// identifier of the current document. FX_GetMaxLayers(): number of layers; the same answer throughout an
// invocation. FX_GetCurERegions(scratch of 8 bytes, scratch of 24 bytes, region): fills region with the
// current selection;
//   neither scratch output nor the result is read. When the host lacks it no call is made at all.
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
struct NoResult {};

// The host's own entry point type for a signature: its arguments followed by the version word.
template <typename Signature>
struct HostEntryPoint;
template <typename Result, typename... Args>
struct HostEntryPoint<Result(Args...)> {
  using Type = Result (*)(Args..., uint32_t version);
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

}  // namespace host
