// FinaleExtensionInvoke: runs one command over the selected region.
#include "plugin/entry_points.h"

extern "C" int32_t FinaleExtensionInvoke(void*, int16_t, const host::RegionRecord*) { return 1; }
