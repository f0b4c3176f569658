// FCBrowserNoteEntries; see browse/browser_note_entries.h.
#include "browse/browser_note_entries.h"

namespace {

// Only the entry's own position counts; measures between the first and the last are taken whole, and an
// entry that begins exactly at the end position is inside.
bool IsInRegion(const FCNoteEntry& entry, int32_t measure, const FCMusicRegion& region) {
  const int32_t position = entry.record->position;
  if (measure == region.GetStartMeasure() && position < region.record.startPosition) return false;
  if (measure == region.GetEndMeasure() && position > region.record.endPosition) return false;
  return true;
}

}  // namespace

bool FCBrowserNoteEntries::RunPass(Pass pass, FCNoteEntryCell& entries, FCIteratorHandler* handler,
                                   const FCMusicRegion* region) {
  for (int32_t i = 0; i < entries.GetCount(); ++i) {
    FCNoteEntry* entry = entries.GetEntryAt(i);
    if (entry == nullptr || !IsInRegion(*entry, entries.measure, *region)) continue;
    const bool goOn = pass == Pass::First ? handler->Iterate(entry) : handler->IterateSecondPass(entry);
    entry->CommitNoteDeletions();
    if (!goOn) return false;
  }
  return true;
}

bool FCBrowserNoteEntries::ProcessCell(FCCell* cell, FCIteratorHandler* handler,
                                       const FCMusicRegion* region) {
  if (!handler->PrepareCell(cell)) return false;

  // Destroyed on every way out, unwinding included, which gives its frames back to the host.
  FCNoteEntryCell entries(cell->measure, cell->staff);
  entries.layerMode = layerMode;
  entries.Load();
  if (entries.GetCount() > 0 && !handler->PrepareCellEntries()) return false;

  const bool result = RunPass(Pass::First, entries, handler, region);
  RunPass(Pass::Second, entries, handler, region);

  if (handler->saveAfterCell) {
    // Nothing runs between the deletions and the save, and no entry is read after them: neither
    // EndCellEntries nor EndCell is handed one, and the handler cannot reach the cell.
    FCNoteEntryCell::Unsettled unsettled;
    if (removeZeroDurationEntries) entries.RemoveZeroDurationEntries(unsettled);
    entries.Save(unsettled);
  }
  if (entries.HeldEntryCount() > 0) handler->EndCellEntries();
  handler->EndCell();
  return result;
}
