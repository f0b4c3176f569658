// Scratch folders through mkdtemp; see app/work_folder.h.
#include "app/work_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace app {

namespace fs = std::filesystem;

WorkFolder::WorkFolder(const std::string& prefix, const std::string& parent) {
  std::error_code ec;
  const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : fs::path(parent);
  if (ec) return;
  // mkdtemp replaces the six X's in this string in place, so it names the folder only after
  // success; on failure path_ stays empty and the destructor removes nothing.
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

}  // namespace app
