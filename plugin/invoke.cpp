// FinaleExtensionInvoke: runs one command over the selected region.
#include <new>

#include "browse/browser_note_entries.h"
#include "browse/music_region.h"
#include "plugin/command_table.h"
#include "plugin/entry_points.h"
#include "tools/note_end_changer.h"

extern "C" int32_t FinaleExtensionInvoke(void*, int16_t index, const host::RegionRecord* region) {
  // An exception must not unwind into the host. If memory runs out, the walk stops, the cell being handled
  // gives its frames back on the way out, and the command ends like any other.
  try {
    const FCMusicRegion selection(region);
    FCNoteEndChanger changer(index == kQuartersCommandIndex);
    FCBrowserNoteEntries browser;
    browser.removeZeroDurationEntries = true;
    browser.layerMode = 0;
    browser.ForEachCell(&changer, &selection);
  } catch (...) {
  }
  return 1;
}
