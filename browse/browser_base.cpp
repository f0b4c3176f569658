// __FCBrowserBase and __FCBrowserRegionBase; see browse/browser_base.h.
#include "browse/browser_base.h"

#include "framework/storage_pool.h"
#include "host/host_binding.h"

namespace {
constexpr char kClassName[] = "__FCBrowserBase";
}

const char* __FCBrowserBase::ClassName() const { return kClassName; }

__FCBase* __FCBrowserBase::FindFirst(FCIteratorHandler*) { return nullptr; }

int32_t __FCBrowserRegionBase::ForEach(FCIteratorHandler* handler) {
  FCMusicRegion selection;
  selection.SetCurrentSelection();
  return ForEachCell(handler, &selection);
}

int32_t __FCBrowserRegionBase::ForEachCell(FCIteratorHandler* handler, const FCMusicRegion* region) {
  const int32_t firstMeasure = region->GetStartMeasure();
  const int32_t lastMeasure = region->GetEndMeasure();
  if (firstMeasure > lastMeasure) return 0;
  // The cells' entries, notes and arrays reuse each other's blocks; all go back to the heap when the walk
  // ends, on every way out.
  framework::StoragePool pool;
  // 32-bit counters, so that a range ending at 32767 ends.
  const int32_t firstSlot = region->record.startSlot;
  const int32_t lastSlot = region->record.endSlot;
  int32_t handled = 0;
  for (int32_t measure = firstMeasure; measure <= lastMeasure; ++measure) {
    for (int32_t slot = firstSlot; slot <= lastSlot; ++slot) {
      const int16_t staff = host::FX_SlotToInst(static_cast<uint16_t>(slot), region->record.startListId);
      FCCell cell(measure, staff);
      if (!ProcessCell(&cell, handler, region)) return handled;
      ++handled;
    }
  }
  return handled;
}
