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

// The records of one frame, by index, that normalising may still change: first to end - 1. Every other
// record is in normal form, and normalising it again gives the same bytes; only a placeholder just made
// changes once more, when it is numbered. Code that may have edited the frame leaves it unsettled as a whole.
struct UnsettledRecords {
  static constexpr int kWhole = 1 << 16;  // above every entryCount
  int first = 0;
  int end = kWhole;
};

// SaveFrame and DeleteFrameEntry for a caller that keeps the frame's unsettled records between its calls,
// and changes no record in between: only those records are normalised, which gives the same bytes as
// normalising them all, and unsettled is left as what the next normalisation may change. The host's save
// and deletion carry the other records' bytes as they are.
int32_t SaveFrame(host::EntryFrame* frame, UnsettledRecords& unsettled);
int32_t DeleteFrameEntry(host::EntryFrame* frame, uint16_t index, UnsettledRecords& unsettled);

}  // namespace score
