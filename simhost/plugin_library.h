// The plug-in's seven entry points as a host program holds them: on Windows loaded from the .fxt with
// LoadLibrary and GetProcAddress, natively the functions linked into the program.
#pragma once

#include <string>

#include "plugin/entry_points.h"

namespace simhost {

// The seven exports; all null while nothing is loaded.
struct PluginEntryPoints {
  decltype(&FinaleExtensionVersion) version = nullptr;
  decltype(&FinaleExtensionInit) init = nullptr;
  decltype(&FinaleExtensionEnumerate) enumerate = nullptr;
  decltype(&FinaleExtensionEnumerate_UTF16) enumerateUtf16 = nullptr;
  decltype(&FinaleExtensionInvoke) invoke = nullptr;
  decltype(&FinaleExtensionGetMenuStatus) getMenuStatus = nullptr;
  decltype(&FinaleExtensionTerminate) terminate = nullptr;
};

class PluginLibrary : public PluginEntryPoints {
 public:
  PluginLibrary() = default;
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
  ~PluginLibrary();

  // Loads the library at path (ignored natively) and finds all seven exports. False, with a message in
  // *error, when the library or any export is missing; then nothing stays loaded.
  bool Load(const std::string& path, std::string* error);
  // Frees the library; the entry points are null afterwards. Safe to call when nothing is loaded.
  void Unload();
  bool IsLoaded() const { return invoke != nullptr; }
  // The loaded library's HMODULE on Windows; null natively.
  void* module() const { return module_; }

 private:
  [[maybe_unused]] void* module_ = nullptr;  // the loaded library on Windows; unused natively
};

}  // namespace simhost
