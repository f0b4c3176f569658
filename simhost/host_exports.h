// The ten FX_ functions as a host program exports them: extern "C", each of the exact type
// host::HostEntryPoint<signature>::Function of its row in host/host_functions.h, forwarding to
// simhost::SimulatedHost::Current() (defaults when none).
#pragma once

#include "host/host_functions.h"
#include "host/platform.h"

namespace simhost {

// The address of the exported function, as the module table and GetProcAddress give it out.
platform::ProcAddress ExportedFunction(host::HostFunctionId function);

// The exports themselves, declared from the list, for code that calls the host directly as a program
// linked against it would (the benchmark's floors): simhost::exports::FX_LoadTGF(..., version). They live
// in a namespace of their own, so that their plain names never meet the binding's host::FX_ names; the
// definitions (simhost/host_exports.cpp) are the same C functions.
namespace exports {
using host::EntryFrame;
using host::RegionRecord;
extern "C" {
#define BRENVAR_DECLARE_EXPORT(name, signature, fallback) host::HostEntryPoint<signature>::Function name;
BRENVAR_HOST_FUNCTIONS(BRENVAR_DECLARE_EXPORT)
#undef BRENVAR_DECLARE_EXPORT
}  // extern "C"
}  // namespace exports

}  // namespace simhost
