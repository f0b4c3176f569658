// The floor: the least direct work that does the command's job over the same host, for the benchmark to
// measure the plug-in against. Plain code over the raw records, sharing nothing with the plug-in.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace bench {

// Runs the command over the region through the host's FX_ functions (those the simulated host exports):
// for each cell and shown layer, load the frame, move note ends onto the grid (1024 units when quarterGrid,
// else 512) where the following rest reaches the next grid line, delete the zero-duration records,
// normalise, save, free. Leaves the document as the plug-in does.
void RunFloor(const host::RegionRecord& region, bool quarterGrid);

}  // namespace bench
