// Loads the real brenvar64.fxt with LoadLibrary, as the host does, and checks its seven exports and its
// version resource; ctest runs it under Wine. With --list it prints the plug-in's commands (scripts/demo).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "simhost/plugin_library.h"
#include "tests/plugin/expected_records.h"

namespace {

// Both counters are changed only in Check. main prints them and exits with 0 only while failed is
// still 0.
int passed = 0;
int failed = 0;
std::string context;  // names the case being checked, printed with each failure

// Hands ok back so that a caller can stop where later steps need this one, as CheckVersionResource
// does with its early returns.
bool Check(bool ok, const char* what, int line) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAILED line %d%s%s: %s\n", line, context.empty() ? "" : ", ", context.c_str(), what);
  }
  return ok;
}

// Builds the text with both values only on a mismatch. std::to_string limits it to numbers, so
// string comparisons go through CHECK instead.
template <typename A, typename B>
bool CheckEqual(const A& actual, const B& wanted, const char* what, int line) {
  if (actual == wanted) return Check(true, what, line);
  const std::string text =
      std::string(what) + " (got " + std::to_string(actual) + ", want " + std::to_string(wanted) + ")";
  return Check(false, text.c_str(), line);
}

// These are macros so that __LINE__ and the printed expression come from the place of the check.
// Each argument is evaluated once, so a plug-in call inside one runs once.
#define CHECK(condition) Check((condition), #condition, __LINE__)
#define CHECK_EQ(actual, wanted) CheckEqual((actual), (wanted), #actual " == " #wanted, __LINE__)

// The host may pass arguments to the menu status query; the plug-in ignores them.
using MenuStatusWithArguments = int32_t (*)(void*, int16_t, void*);

// The order matters at the end: terminate comes last, followed by one more enumerate, which must
// still describe command 1.
void CheckEntryPoints(const simhost::PluginLibrary& plugin) {
  for (const expected::IndexCase& row : expected::kIndexCases) {
    context = "index " + std::to_string(row.index);
    // Every byte starts as 0xFF and kGuard extra bytes follow the record, so the comparison covers
    // fields left unwritten as well as writes past the end. A row with a null command expects a
    // return of 0.
    std::vector<uint8_t> info(expected::kInfoSize + expected::kGuard, 0xFF);
    CHECK_EQ(plugin.enumerate(nullptr, row.index, reinterpret_cast<ExtensionInfo*>(info.data())),
             row.command != nullptr ? 1 : 0);
    CHECK_EQ(expected::FirstDifference(info, expected::Info(row.command)), -1);

    std::vector<uint8_t> utf16(expected::kInfoUtf16Size + expected::kGuard, 0xFF);
    CHECK_EQ(plugin.enumerateUtf16(nullptr, row.index, reinterpret_cast<ExtensionInfoUtf16*>(utf16.data())),
             row.command != nullptr ? 1 : 0);
    CHECK_EQ(expected::FirstDifference(utf16, expected::InfoUtf16(row.command)), -1);
  }

  // The plug-in must set bit 0 and keep the others: 6 (binary 110) becomes 7, 1 stays 1, and 0
  // becomes 1.
  const struct {
    uint32_t before, after;
  } flags[] = {{.before = 6, .after = 7}, {.before = 1, .after = 1}, {.before = 0, .after = 1}};
  for (const auto& row : flags) {
    context = "flags " + std::to_string(row.before);
    uint32_t word = row.before;
    CHECK_EQ(plugin.init(nullptr, &word), 1);
    CHECK_EQ(word, row.after);
  }

  context = "version";
  // The version given must come back unchanged, from zero up to the largest 32-bit value.
  for (uint32_t version : {0u, 0x19000000u, 0xFFFFFFFFu}) CHECK_EQ(plugin.version(version), version);

  context = "menu status";
  CHECK_EQ(plugin.getMenuStatus(), 1);
  // The cast goes by way of void (*)(), which GCC exempts from its warning about mismatched
  // function types. The extra arguments do no harm in the x64 Windows convention: the first four
  // travel in registers and the caller cleans up the stack.
  const auto withArguments =
      reinterpret_cast<MenuStatusWithArguments>(reinterpret_cast<void (*)()>(plugin.getMenuStatus));
  CHECK_EQ(withArguments(nullptr, 0, nullptr), 1);
  CHECK_EQ(
      withArguments(reinterpret_cast<void*>(uintptr_t{0x1234}), 1, reinterpret_cast<void*>(~uintptr_t{0})),
      1);

  context = "invoke";
  CHECK_EQ(plugin.invoke(nullptr, 0, nullptr), 1);

  context = "terminate";
  plugin.terminate();
  std::vector<uint8_t> info(expected::kInfoSize + expected::kGuard, 0xFF);
  CHECK_EQ(plugin.enumerate(nullptr, 1, reinterpret_cast<ExtensionInfo*>(info.data())), 1);
  CHECK_EQ(expected::FirstDifference(info, expected::Info(&expected::kQuarters)), -1);
}

// The block name 040904e4 is US English (0409) with code page 1252 (04E4). The value found points
// into data, so it is copied, up to its terminator or length. A missing key gives "<missing>",
// which equals no wanted value.
std::string QueryString(const std::vector<char>& data, const char* key) {
  const std::string path = std::string("\\StringFileInfo\\040904e4\\") + key;
  char* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
      value == nullptr) {
    return "<missing>";
  }
  return std::string(value, strnlen(value, length));
}

// Reads the resource from the file by its path, not from a loaded module, so main can call it
// after Unload and even when Load failed.
void CheckVersionResource(const std::string& path) {
  context = "version resource";
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (!CHECK(size != 0)) return;
  std::vector<char> data(size);
  if (!CHECK(::GetFileVersionInfoA(path.c_str(), 0, size, data.data()))) return;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!CHECK(::VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) &&
             length >= sizeof(VS_FIXEDFILEINFO))) {
    return;
  }
  CHECK_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each DWORD holds two 16-bit parts, the high one first.
  CHECK_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
  CHECK_EQ(fixed->dwFileVersionLS, 0x00020000u);  // .2.0
  CHECK_EQ(fixed->dwProductVersionMS, 0x00010000u);
  CHECK_EQ(fixed->dwProductVersionLS, 0x00020000u);
  CHECK_EQ(fixed->dwFileFlags, 0u);
  CHECK_EQ(fixed->dwFileOS, 0u);
  CHECK_EQ(fixed->dwFileType, 0u);

  const struct {
    const char* key;
    const char* value;
  } strings[] = {{"FileDescription", "Brenvar plug-in for Finale(R)"},
                 {"FileVersion", "1,0,2,0"},
                 {"ProductVersion", "1,0,2,0"},
                 {"ProductName", "Brenvar"}};
  for (const auto& row : strings) {
    // CHECK prints only the expression, so the value found goes into the context to appear with a
    // failure.
    context = std::string("version string ") + row.key + " = \"" + QueryString(data, row.key) + "\"";
    CHECK(QueryString(data, row.key) == row.value);
  }
}

// Prints every command that the plug-in describes, as the host would list them in its menu.
int ListCommands(const simhost::PluginLibrary& plugin) {
  // Stops at the first index that enumerateUtf16 answers with 0, so commands must be numbered from
  // 0 without gaps.
  for (int16_t index = 0;; ++index) {
    ExtensionInfoUtf16 info{};
    if (plugin.enumerateUtf16(nullptr, index, &info) == 0) break;
    // The texts are ASCII, so each unit narrows to one character.
    auto narrow = [](const char16_t* units) {
      std::string text;
      for (; *units != 0; ++units) text += static_cast<char>(*units);
      return text;
    };
    // The strings from narrow are temporaries that live until the end of this statement, long
    // enough for printf to read them.
    std::printf("%d  %-18s %s\n   %s\n", index, narrow(info.menuText).c_str(), narrow(info.name).c_str(),
                narrow(info.description).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool list = argc == 3 && std::strcmp(argv[1], "--list") == 0;
  if (argc != 2 && !list) {
    std::printf("usage: plugin_load_test [--list] PATH-TO-brenvar64.fxt\n");
    return 2;
  }
  // The path is the last argument in both accepted forms.
  const std::string path = argv[argc - 1];

  std::string error;
  simhost::PluginLibrary plugin;
  if (list) {
    if (!plugin.Load(path, &error)) {
      std::printf("%s\n", error.c_str());
      return 1;
    }
    return ListCommands(plugin);
  }

  context = "load";
  if (CHECK(plugin.Load(path, &error))) {
    CheckEntryPoints(plugin);
    plugin.Unload();
    context = "unload";
    // GetModuleHandleA returns null only when no module of that name is loaded, so this shows that
    // Unload released the last reference.
    CHECK(::GetModuleHandleA("brenvar64.fxt") == nullptr);
  } else {
    std::printf("%s\n", error.c_str());
  }
  CheckVersionResource(path);

  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}
