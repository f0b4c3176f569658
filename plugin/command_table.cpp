// The command table; see plugin/command_table.h.
#include "plugin/command_table.h"

namespace {

// Maps a host command index to one of two constant text records, whose order here must match the
// positions FindCommand returns.
constexpr CommandTexts kCommands[] = {
    {"Brenvar - 8ths", "Aligns the note ends on 8th note boundaries, extending the note if necessary.",
     "Brenvar/8ths"},
    {"Brenvar - Quarters",
     "Aligns the note ends on quarter note boundaries, extending the note if necessary.", "Brenvar/Quarters"},
};

}  // namespace

const CommandTexts* FindCommand(int16_t index) {
  // Zero and negative indexes share the first entry.
  if (index < 1) return &kCommands[0];
  if (index == kQuartersCommandIndex) return &kCommands[1];
  return nullptr;
}
