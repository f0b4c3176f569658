// The exported entry points other than the invocation (plugin/invoke.cpp).
#include "plugin/entry_points.h"

#include <cstring>
#include <new>

#include "framework/fc_string.h"
#include "plugin/command_table.h"

namespace {

// Answers the host's load-time questions and describes a command by copying its three table texts
// into the host's record, as zero-padded 8-bit text or through FCString as UTF-16.
constexpr size_t kTextField = 64;

// At most the first 63 characters, then zero bytes to the end of the 64-byte field.
void CopyTextField(char (&field)[kTextField], const char* text) {
  // The bound of 63 keeps room for a closing zero: a text of 70 characters gives n = 63, and the
  // memset below still writes one byte.
  const size_t n = strnlen(text, kTextField - 1);
  std::memcpy(field, text, n);
  std::memset(field + n, 0, kTextField - n);
}

}  // namespace

extern "C" {

uint32_t FinaleExtensionVersion(uint32_t version) { return version; }

int32_t FinaleExtensionInit(void*, uint32_t* flags) {
  *flags |= 1u;
  return 1;
}

int16_t FinaleExtensionEnumerate(void*, int16_t index, ExtensionInfo* info) {
  const CommandTexts* command = FindCommand(index);
  if (command == nullptr) return 0;
  CopyTextField(info->name, command->name);
  CopyTextField(info->description, command->description);
  CopyTextField(info->menuText, command->menuText);
  info->itemFlags = 1;
  return 1;
}

int16_t FinaleExtensionEnumerate_UTF16(void*, int16_t index, ExtensionInfoUtf16* info) {
  const CommandTexts* command = FindCommand(index);
  if (command == nullptr) return 0;
  // Memory can run out in any of the three conversions. That becomes 0, the answer for an unknown
  // index too, and itemFlags is then still unwritten.
  try {
    FCString text;
    text.SetFromAscii(command->name);
    text.CopyToUtf16Buffer(info->name);
    text.SetFromAscii(command->description);
    text.CopyToUtf16Buffer(info->description);
    text.SetFromAscii(command->menuText);
    text.CopyToUtf16Buffer(info->menuText);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  info->itemFlags = 1;
  return 1;
}

int32_t FinaleExtensionGetMenuStatus() { return 1; }

void FinaleExtensionTerminate() {}

}  // extern "C"
