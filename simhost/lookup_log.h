// The plug-in's own lookups of its host, as a Windows host program sees them: the plug-in's import table
// entries for GetModuleHandleA and GetProcAddress are pointed at functions that record each call and pass
// it on to the kernel. Used by the host program's --lookup-log; the native platform keeps its own call log
// (host/simulated_modules.h).
#pragma once

#include <string>
#include <vector>

namespace simhost {

// Redirects the two imports of the loaded library `module` (an HMODULE). False, with the reason in *error,
// when the library does not import both from KERNEL32.dll, and always natively.
bool RecordLookups(void* module, std::string* error);

// Every lookup recorded so far, in call order, one line each:
//   GetModuleHandleA("FINALE.EXE") = FINALE.EXE        (the module's file name, or null)
//   GetProcAddress(FINALE.EXE, "FX_SlotToInst") = found  (or null; the module as above)
const std::vector<std::string>& RecordedLookups();

}  // namespace simhost
