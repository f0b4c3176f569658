// The two platform operations through which the binding finds the host: the Windows kernel's on Windows,
// a table of simulated modules elsewhere (host/simulated_modules.h).
#pragma once

namespace platform {

using ModuleHandle = void*;
using ProcAddress = void*;

// The handle of a module already loaded in the process under that file name, or null; never loads anything.
ModuleHandle GetModuleHandleA(const char* name);

// The entry point that the module exports under that name, or null. A null module is passed on unchanged.
ProcAddress GetProcAddress(ModuleHandle module, const char* name);

}  // namespace platform
