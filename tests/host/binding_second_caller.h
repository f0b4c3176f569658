// Calls of two bindings from a translation unit of their own, for host_binding_test's one-cache check.
#pragma once

#include <cstdint>

int16_t SlotToInstFromSecondCaller(uint16_t slot, uint16_t listId);
int16_t MaxLayersFromSecondCaller();
