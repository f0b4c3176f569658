// The record of the plug-in's lookups; see simhost/lookup_log.h.
#include "simhost/lookup_log.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#endif

namespace simhost {
namespace {

// Rewrites two import slots of a loaded library so that its lookups pass through wrappers here.
// RecordLookups finds both slots with ImportSlot, then Redirect overwrites them; from then on each
// wrapper makes the real call, appends one line to the list that Lookups holds and returns the
// real answer. RecordedLookups reads that same list, which lives as long as the process. Without
// Windows the list stays empty, since RecordLookups only reports an error.
std::vector<std::string>& Lookups() {
  static std::vector<std::string> lookups;
  return lookups;
}

}  // namespace

// A reference to the live list: a later lookup may move its lines, so do not keep addresses of
// them.
const std::vector<std::string>& RecordedLookups() { return Lookups(); }

#ifdef _WIN32

namespace {

std::string ModuleName(HMODULE module) {
  if (module == nullptr) return "null";
  char path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
  if (length == 0) return "unknown module";
  const std::string text(path, length);
  // Either separator counts: for "C:\a\b.dll" the last one is at 4, and the text from 5 on is
  // "b.dll".
  const size_t slash = text.find_last_of("\\/");
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string Quoted(const char* text) {
  std::string quoted = "\"";
  // A null name is a valid question to GetModuleHandleA (the program itself), but a null pointer
  // must not be appended to a string.
  quoted += text != nullptr ? text : "(null)";
  quoted += '"';
  return quoted;
}

HMODULE WINAPI RecordedGetModuleHandleA(LPCSTR name) {
  const HMODULE module = ::GetModuleHandleA(name);
  Lookups().push_back("GetModuleHandleA(" + Quoted(name) + ") = " + ModuleName(module));
  return module;
}

FARPROC WINAPI RecordedGetProcAddress(HMODULE module, LPCSTR name) {
  const FARPROC function = ::GetProcAddress(module, name);
  // A name whose address fits in 16 bits is an ordinal.
  std::string asked = "#";
  // An ordinal must not be read as text, as its value is no address; ordinal 5 is logged as #5.
  if (reinterpret_cast<uintptr_t>(name) <= 0xFFFF) {
    asked += std::to_string(reinterpret_cast<uintptr_t>(name));
  } else {
    asked = Quoted(name);
  }
  Lookups().push_back("GetProcAddress(" + ModuleName(module) + ", " + asked +
                      ") = " + (function != nullptr ? "found" : "null"));
  return function;
}

// The import address table slot of KERNEL32.dll's `function` in the loaded image, or null.
ULONG_PTR* ImportSlot(uint8_t* base, const char* function) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // Offsets in the image count from its load address, so base is added to each one.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       dll->Name != 0; ++dll) {
    if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), "KERNEL32.dll") != 0) continue;
    // Loading replaces the FirstThunk entries with function addresses, so the names come from
    // OriginalFirstThunk. Both tables run in parallel, hence the joint step in the loop.
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + (dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal holds no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) return &slots->u1.Function;
    }
  }
  return nullptr;
}

bool Redirect(ULONG_PTR* slot, ULONG_PTR to) {
  DWORD was = 0;
  // The import table may lie in read-only pages; the earlier protection, kept in was, is put back
  // after the write.
  if (!::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was)) return false;
  *slot = to;
  ::VirtualProtect(slot, sizeof *slot, was, &was);
  return true;
}

}  // namespace

bool RecordLookups(void* module, std::string* error) {
  auto* base = static_cast<uint8_t*>(module);
  ULONG_PTR* moduleSlot = base != nullptr ? ImportSlot(base, "GetModuleHandleA") : nullptr;
  ULONG_PTR* procSlot = base != nullptr ? ImportSlot(base, "GetProcAddress") : nullptr;
  // Both slots are required before either is changed, so this failure leaves the import table as
  // it was.
  if (moduleSlot == nullptr || procSlot == nullptr) {
    if (error != nullptr)
      *error = "the plug-in does not import GetModuleHandleA and GetProcAddress from KERNEL32.dll";
    return false;
  }
  if (!Redirect(moduleSlot, reinterpret_cast<ULONG_PTR>(&RecordedGetModuleHandleA)) ||
      !Redirect(procSlot, reinterpret_cast<ULONG_PTR>(&RecordedGetProcAddress))) {
    if (error != nullptr) *error = "the plug-in's import table cannot be written";
    return false;
  }
  return true;
}

#else

bool RecordLookups(void*, std::string* error) {
  if (error != nullptr) *error = "the plug-in's lookups are recorded only by the Windows host programs";
  return false;
}

#endif

}  // namespace simhost
