// The same-conversation floor: the least work that holds exactly the plug-in's conversation with the host
// (the same calls, in the same order, with the same arguments, frames normalised before every save and
// deletion) on the raw records, without objects, and leaves the same document. Where the plain floor
// (bench/floor.h) shows what the job costs, this one shows what the plug-in's host contract costs, so that
// plug-in / this floor is the plug-in's own work.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace bench {

// Does what FinaleExtensionInvoke(null, index, region) does (index 1 when quarterGrid) through the host's
// FX_ functions, called directly: the document region (null: none), each cell of each measure with
// FX_SlotToInst; per cell, the layer loops asking FX_GetMaxLayers at every test, FX_GetShowLayer,
// FX_InstToSlot and FX_LoadTGF per shown layer, FX_SlotToInst for each record of the cell after the load
// and after each deletion, the deletions from the last record back, each followed by a save, then a save
// per layer and the frees. Frames are normalised before every save and deletion, but only as far as that
// can change their bytes.
void RunSameConversationFloor(const host::RegionRecord* region, bool quarterGrid);

}  // namespace bench
