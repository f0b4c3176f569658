// The platform operations on Windows: the kernel's own, with nothing added.
#include <windows.h>

#include "host/platform.h"

namespace platform {

ModuleHandle GetModuleHandleA(const char* name) { return ::GetModuleHandleA(name); }

ProcAddress GetProcAddress(ModuleHandle module, const char* name) {
  return reinterpret_cast<ProcAddress>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace platform
