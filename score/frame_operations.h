// The five operations on the host's entry frames; the note entry cell is their only caller.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace score {

// The frame of one layer of one measure at a slot, from FX_LoadTGF; null when the host gives none. The caller
// holds it until FreeFrame, exactly once.
host::EntryFrame* LoadFrame(uint16_t slot, uint16_t measure, uint16_t layer, uint16_t loadFlag);
// Gives the frame back to the host; nothing of it is touched afterwards.
void FreeFrame(host::EntryFrame* frame);
// Normalises the frame, then stores it through FX_SaveTGF. 0 means the save failed; the frame stays loaded.
int32_t SaveFrame(host::EntryFrame* frame);
// Normalises the frame, then removes record index through FX_DeleteEXENTRY. Every pointer into the frame is
// stale afterwards: entries and entryCount must be read again.
int32_t DeleteFrameEntry(host::EntryFrame* frame, uint16_t index);
// Puts every record into the form the host expects: unique nonzero note ids mirrored into the note flags,
// vacant note slots cleared, a placeholder note for an entry without notes. Records whose noteCount lies
// outside 0..12 are carried untouched. Calls no host function.
void NormalizeFrame(host::EntryFrame* frame);

}  // namespace score
