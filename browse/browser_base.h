// __FCBrowserBase and __FCBrowserRegionBase: browsers drive a handler over the score cell by cell; the region
// base walks a region measure by measure, slot by slot, and leaves each cell to ProcessCell.
#pragma once

#include <cstdint>

#include "browse/cell.h"
#include "browse/music_region.h"
#include "framework/iterator_base.h"
#include "framework/iterator_handler.h"

class __FCBrowserBase : public __FCIteratorBase {
 public:
  const char* ClassName() const override;
  // Browsers never search: null in every case.
  __FCBase* FindFirst(FCIteratorHandler* handler) override;
};

class __FCBrowserRegionBase : public __FCBrowserBase {
 public:
  // Walks the host's current selection with handler; returns ForEachCell's count.
  int32_t ForEach(FCIteratorHandler* handler) override;
  // Handles one cell; false ends the whole walk.
  virtual bool ProcessCell(FCCell* cell, FCIteratorHandler* handler, const FCMusicRegion* region) = 0;

  // Visits every cell of region, measure-major, the staff of each slot looked up anew with the region's
  // startListId. Returns the number of cells for which ProcessCell returned true before the walk ended; 0
  // without any host call when the first measure lies after the last.
  int32_t ForEachCell(FCIteratorHandler* handler, const FCMusicRegion* region);
};
