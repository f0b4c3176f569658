// The two records in which the plug-in describes a command to the host, filled in the host's memory.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 2)

// The 8-bit form: the plug-in writes its first 196 bytes and nothing behind them.
struct ExtensionInfo {
  char name[64];  // each text: at most 63 characters, zero bytes to the end of the field
  char description[64];
  char menuText[64];
  uint32_t itemFlags;  // always 1
};

// The UTF-16 form: each text receives at most 63 units and one zero unit; nothing behind that is written.
struct ExtensionInfoUtf16 {
  char16_t name[128];
  char16_t description[128];
  char16_t menuText[128];
  uint32_t itemFlags;  // always 1
};

#pragma pack(pop)

static_assert(offsetof(ExtensionInfo, name) == 0);
static_assert(offsetof(ExtensionInfo, description) == 64);
static_assert(offsetof(ExtensionInfo, menuText) == 128);
static_assert(offsetof(ExtensionInfo, itemFlags) == 192);
static_assert(sizeof(ExtensionInfo) == 196);

static_assert(offsetof(ExtensionInfoUtf16, name) == 0);
static_assert(offsetof(ExtensionInfoUtf16, description) == 256);
static_assert(offsetof(ExtensionInfoUtf16, menuText) == 512);
static_assert(offsetof(ExtensionInfoUtf16, itemFlags) == 768);
static_assert(sizeof(ExtensionInfoUtf16) == 772);
