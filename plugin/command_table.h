// The plug-in's two commands and their texts, as the enumerations describe them to the host.
#pragma once

#include <cstdint>

struct CommandTexts {
  const char* name;
  const char* description;
  const char* menuText;
};

inline constexpr int16_t kQuartersCommandIndex = 1;

// The command at a host command index: below 1 the 8ths command, 1 the quarters command, null from 2 on.
const CommandTexts* FindCommand(int16_t index);
