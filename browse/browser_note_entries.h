// FCBrowserNoteEntries: hands every note entry of a region to a handler, cell by cell, and writes each cell
// back after the handler has seen it. At most one cell's frames are held at a time.
#pragma once

#include <cstdint>

#include "browse/browser_base.h"
#include "score/note_entry_cell.h"

class FCBrowserNoteEntries : public __FCBrowserRegionBase {
 public:
  // PrepareCell, load, PrepareCellEntries, pass 1 (Iterate) and pass 2 (IterateSecondPass) over the entries
  // inside region, each call followed by the entry's CommitNoteDeletions, the save step, EndCellEntries,
  // EndCell. Returns pass 1's result; false when the handler refused the cell.
  bool ProcessCell(FCCell* cell, FCIteratorHandler* handler, const FCMusicRegion* region) override;

  bool removeZeroDurationEntries = false;  // each saved cell deletes its zero-duration entries first
  int32_t layerMode = 0;                   // handed to every note entry cell (0: the layers the host shows)

 private:
  enum class Pass { First, Second };
  static bool RunPass(Pass pass, FCNoteEntryCell& entries, FCIteratorHandler* handler,
                      const FCMusicRegion* region);
};
