// The ten FX_ functions as a host program exports them: extern "C", each with the exact type of
// host::HostEntryPoint<...>::Type, forwarding to simhost::SimulatedHost::Current() (defaults when none).
// The functions themselves are declared only in simhost/host_exports.cpp, so that their plain names never
// meet the binding's host::FX_ names in a caller's scope.
#pragma once

#include "host/host_functions.h"
#include "host/platform.h"

namespace simhost {

// The address of the exported function, as the module table and GetProcAddress give it out.
platform::ProcAddress ExportedFunction(host::HostFunctionId function);

}  // namespace simhost
