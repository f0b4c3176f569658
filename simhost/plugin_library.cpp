// PluginLibrary; see simhost/plugin_library.h.
#include "simhost/plugin_library.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace simhost {

// Fills and clears the entry points inherited from PluginEntryPoints. On Windows Load holds a
// module handle and Find looks up each export in it; the destructor, a repeated Load and a failed
// one all release through Unload. Elsewhere the pointers are those of linked functions and there
// is no handle to free.
PluginLibrary::~PluginLibrary() { Unload(); }

#ifdef _WIN32

namespace {
template <typename Function>
bool Find(HMODULE module, const char* name, Function* function, std::string* error) {
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  // Only the first missing export is named; this relies on Load having cleared the message.
  if (*function == nullptr && error != nullptr && error->empty())
    *error = std::string("missing export ") + name;
  return *function != nullptr;
}
}  // namespace

bool PluginLibrary::Load(const std::string& path, std::string* error) {
  Unload();
  if (error != nullptr) error->clear();
  HMODULE module = ::LoadLibraryA(path.c_str());
  if (module == nullptr) {
    if (error != nullptr)
      *error = "cannot load " + path + " (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  // Stored before the look-ups, so that Unload can free the library if one fails.
  module_ = module;
  bool ok = Find(module, "FinaleExtensionVersion", &version, error);
  // Find stands before && so that it runs even after an earlier miss.
  ok = Find(module, "FinaleExtensionInit", &init, error) && ok;
  ok = Find(module, "FinaleExtensionEnumerate", &enumerate, error) && ok;
  ok = Find(module, "FinaleExtensionEnumerate_UTF16", &enumerateUtf16, error) && ok;
  ok = Find(module, "FinaleExtensionInvoke", &invoke, error) && ok;
  ok = Find(module, "FinaleExtensionGetMenuStatus", &getMenuStatus, error) && ok;
  ok = Find(module, "FinaleExtensionTerminate", &terminate, error) && ok;
  if (!ok) Unload();
  return ok;
}

void PluginLibrary::Unload() {
  if (module_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(module_));
  module_ = nullptr;
  // The cast limits the assignment to the entry points; module_ is reset separately.
  static_cast<PluginEntryPoints&>(*this) = {};
}

#else

bool PluginLibrary::Load(const std::string&, std::string* error) {
  if (error != nullptr) error->clear();
  // The order must match the members of PluginEntryPoints, as the values are assigned by position.
  static_cast<PluginEntryPoints&>(*this) = {&FinaleExtensionVersion,   &FinaleExtensionInit,
                                            &FinaleExtensionEnumerate, &FinaleExtensionEnumerate_UTF16,
                                            &FinaleExtensionInvoke,    &FinaleExtensionGetMenuStatus,
                                            &FinaleExtensionTerminate};
  return true;
}

void PluginLibrary::Unload() { static_cast<PluginEntryPoints&>(*this) = {}; }

#endif

}  // namespace simhost
