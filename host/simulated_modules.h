// The platform layer on systems other than Windows: a table of simulated modules, each a file name and the
// functions it exports, filled by tests and by the native simulated host. It counts its calls so that the
// binding's lookup rules can be checked.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/platform.h"

namespace platform {

struct SimulatedExport {
  std::string name;
  ProcAddress address;
};

// Makes a module of that name visible to GetModuleHandleA (names compare without regard to case, as on
// Windows), replacing any module of the same name. Returns its handle.
ModuleHandle RegisterSimulatedModule(const std::string& name, std::vector<SimulatedExport> exports);

// Removes every simulated module and clears the call log, giving back their memory. Handles given out
// before are no longer valid.
void ClearSimulatedModules();

// One call of a platform operation, in the order made.
struct PlatformCall {
  enum class Kind { GetModuleHandle, GetProcAddress } kind;
  std::string name;     // the module name or the function name asked for
  ModuleHandle module;  // the module given to GetProcAddress; null for GetModuleHandle
};

const std::vector<PlatformCall>& SimulatedPlatformCalls();
int CountSimulatedCalls(PlatformCall::Kind kind, const std::string& name);

}  // namespace platform
