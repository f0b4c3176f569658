// The exported FX_ functions of the simulated host; see simhost/host_exports.h. On Windows the host
// program's .def exports them by these plain names. The checks below hold each definition to its row of
// the list, as the header's declarations are.
#include "simhost/host_exports.h"

#include <type_traits>

#include "simhost/simulated_host.h"

using simhost::SimulatedHost;

extern "C" {

host::EntryFrame* FX_LoadTGF(void* unused, uint16_t slot, uint16_t measure, uint16_t layer, uint16_t loadFlag,
                             uint32_t version) {
  SimulatedHost* host = SimulatedHost::Current();
  return host != nullptr ? host->LoadTGF(unused, slot, measure, layer, loadFlag, version) : nullptr;
}

int16_t FX_SaveTGF(host::EntryFrame* frame, uint32_t version) {
  SimulatedHost* host = SimulatedHost::Current();
  return host != nullptr ? host->SaveTGF(frame, version) : 0;
}

int16_t FX_DeleteEXENTRY(host::EntryFrame* frame, uint16_t index, uint16_t one, uint32_t version) {
  SimulatedHost* host = SimulatedHost::Current();
  return host != nullptr ? host->DeleteEXENTRY(frame, index, one, version) : 0;
}

void FX_FreeTGF(host::EntryFrame* frame, uint32_t version) {
  SimulatedHost* host = SimulatedHost::Current();
  if (host != nullptr) host->FreeTGF(frame, version);
}

int16_t FX_SlotToInst(uint16_t slot, uint16_t listId, uint32_t version) {
  SimulatedHost* host = SimulatedHost::Current();
  return host != nullptr ? host->SlotToInst(slot, listId, version) : 0;
}

int16_t FX_InstToSlot(uint16_t staff, uint16_t zero, uint32_t version) {
  SimulatedHost* host = SimulatedHost::Current();
  return host != nullptr ? host->InstToSlot(staff, zero, version) : 0;
}

int16_t FX_GetShowLayer(uint16_t layer, uint32_t version) {
  SimulatedHost* host = SimulatedHost::Current();
  return host != nullptr ? host->GetShowLayer(layer, version) : 0;
}

int16_t FX_GetCurrentEnigmaDocument(uint32_t version) {
  SimulatedHost* host = SimulatedHost::Current();
  return host != nullptr ? host->GetCurrentEnigmaDocument(version) : 0;
}

int16_t FX_GetMaxLayers(uint32_t version) {
  SimulatedHost* host = SimulatedHost::Current();
  return host != nullptr ? host->GetMaxLayers(version) : 0;
}

int16_t FX_GetCurERegions(void* scratch8, void* scratch24, host::RegionRecord* region, uint32_t version) {
  SimulatedHost* host = SimulatedHost::Current();
  return host != nullptr ? host->GetCurERegions(scratch8, scratch24, region, version) : 0;
}

}  // extern "C"

namespace host {
// Each export has exactly the type that the binding calls it through.
#define BRENVAR_CHECK_EXPORT(name, signature, fallback) \
  static_assert(std::is_same_v<decltype(&::name), HostEntryPoint<signature>::Type>, #name);
BRENVAR_HOST_FUNCTIONS(BRENVAR_CHECK_EXPORT)
#undef BRENVAR_CHECK_EXPORT
}  // namespace host

namespace simhost {

platform::ProcAddress ExportedFunction(host::HostFunctionId function) {
  switch (function) {
#define BRENVAR_EXPORT_ADDRESS(name, signature, fallback) \
  case host::HostFunctionId::name:                        \
    return reinterpret_cast<platform::ProcAddress>(&::name);
    BRENVAR_HOST_FUNCTIONS(BRENVAR_EXPORT_ADDRESS)
#undef BRENVAR_EXPORT_ADDRESS
  }
  return nullptr;
}

}  // namespace simhost
