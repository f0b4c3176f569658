// The seven functions that the host's plug-in loader calls, exported by plain name (plugin/brenvar64.def).
// None depends on the order of the calls, and no exception leaves any of them.
#pragma once

#include <cstdint>

#include "host/records.h"
#include "plugin/extension_info.h"

extern "C" {

// Called by the host to agree on an interface version; returns its argument unchanged.
uint32_t FinaleExtensionVersion(uint32_t version);

// Called once after loading: sets bit 0 of the host's flags word, keeping its other bits; returns 1.
int32_t FinaleExtensionInit(void* ignored, uint32_t* flags);

// Describes the command at index into the host's record (not null). Returns 1 when a command was described,
// 0 when the index names none (2 and above), and then the record is left as it was.
int16_t FinaleExtensionEnumerate(void* ignored, int16_t index, ExtensionInfo* info);

// As FinaleExtensionEnumerate, in the UTF-16 record. Also 0 if memory runs out, when part of the record
// may have been written.
int16_t FinaleExtensionEnumerate_UTF16(void* ignored, int16_t index, ExtensionInfoUtf16* info);

// Called when the user chooses a command: index 1 aligns note ends on quarters, every other index on 8ths,
// over the selected region (the host's record, only read; null gives an empty region). Returns 1 always.
int32_t FinaleExtensionInvoke(void* ignored, int16_t index, const host::RegionRecord* region);

// Asked before a menu is shown; every argument the host passes is ignored. Returns 1 always.
int32_t FinaleExtensionGetMenuStatus();

// Called before unloading; releases nothing (the host-function cache lives as long as the library).
void FinaleExtensionTerminate();

}  // extern "C"
