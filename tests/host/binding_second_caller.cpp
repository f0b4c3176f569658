// A second caller of the bindings, compiled apart from host_binding_test.cpp; see binding_second_caller.h.
#include "tests/host/binding_second_caller.h"

#include "host/host_binding.h"

int16_t SlotToInstFromSecondCaller(uint16_t slot, uint16_t listId) {
  return host::FX_SlotToInst(slot, listId);
}

int16_t MaxLayersFromSecondCaller() { return host::FX_GetMaxLayers(); }
