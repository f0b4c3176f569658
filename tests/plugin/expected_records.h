// The command records that the enumerations must leave in the host's memory, byte for byte, built from the
// record layouts independently of the plug-in's code; shared by the native entry-point tests and the
// Windows load test (tests/windows/), so it needs nothing but the standard library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace expected {

// A command's texts as the host receives them: descriptions cut after their 63rd character.
struct Command {
  const char* name;
  const char* description;
  const char* menuText;
};

inline constexpr Command k8ths{
    .name = "Brenvar - 8ths",
    .description = "Aligns the note ends on 8th note boundaries, extending the note",
    .menuText = "Brenvar/8ths"};
inline constexpr Command kQuarters{
    .name = "Brenvar - Quarters",
    .description = "Aligns the note ends on quarter note boundaries, extending the ",
    .menuText = "Brenvar/Quarters"};
static_assert(std::char_traits<char>::length(k8ths.description) == 63);
static_assert(std::char_traits<char>::length(kQuarters.description) == 63);

// Host command indexes and the command each names (null: none, the record stays as it was).
struct IndexCase {
  int16_t index;
  const Command* command;
};
inline constexpr IndexCase kIndexCases[] = {
    {.index = -32768, .command = &k8ths}, {.index = -1, .command = &k8ths},
    {.index = 0, .command = &k8ths},      {.index = 1, .command = &kQuarters},
    {.index = 2, .command = nullptr},     {.index = 100, .command = nullptr},
    {.index = 32767, .command = nullptr},
};

inline constexpr size_t kInfoSize = 196;       // ExtensionInfo: three 64-byte texts, then itemFlags
inline constexpr size_t kInfoUtf16Size = 772;  // ExtensionInfoUtf16: three 128-unit texts, then itemFlags
inline constexpr size_t kGuard = 32;           // bytes behind a record that no enumeration may touch

// The 8-bit record area (record and guard), pre-filled with 0xFF, after describing command (null: untouched):
// each text then zero bytes to the end of its 64-byte field, itemFlags 1 (little-endian).
inline std::vector<uint8_t> Info(const Command* command) {
  std::vector<uint8_t> bytes(kInfoSize + kGuard, 0xFF);
  if (command == nullptr) return bytes;
  const char* texts[] = {command->name, command->description, command->menuText};
  for (size_t field = 0; field < 3; ++field) {
    std::memset(&bytes[64 * field], 0, 64);
    std::memcpy(&bytes[64 * field], texts[field], std::strlen(texts[field]));
  }
  const uint8_t flags[] = {1, 0, 0, 0};
  std::memcpy(&bytes[192], flags, 4);
  return bytes;
}

// The UTF-16 record area, pre-filled with 0xFF, after describing command (null: untouched): each text's
// units and one zero unit; every unit behind that keeps 0xFFFF.
inline std::vector<uint8_t> InfoUtf16(const Command* command) {
  std::vector<uint8_t> bytes(kInfoUtf16Size + kGuard, 0xFF);
  if (command == nullptr) return bytes;
  const char* texts[] = {command->name, command->description, command->menuText};
  for (size_t field = 0; field < 3; ++field) {
    const size_t n = std::strlen(texts[field]);
    for (size_t i = 0; i <= n; ++i) {
      bytes[256 * field + 2 * i] = i < n ? static_cast<uint8_t>(texts[field][i]) : 0;
      bytes[256 * field + 2 * i + 1] = 0;
    }
  }
  const uint8_t flags[] = {1, 0, 0, 0};
  std::memcpy(&bytes[768], flags, 4);
  return bytes;
}

// The offset of the first byte where actual and wanted differ, or -1 when they are equal.
inline long FirstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& wanted) {
  // (std::min): windows.h may define a min macro.
  if (actual.size() != wanted.size()) return static_cast<long>((std::min)(actual.size(), wanted.size()));
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != wanted[i]) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace expected
