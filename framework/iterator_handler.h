// FCIteratorHandler: the base of handlers, whose operations are called for each object visited and whose
// answers decide whether a walk goes on. Handlers are borrowed by whatever walks them.
#pragma once

#include <cstdint>

#include "framework/fc_base.h"

class FCIteratorHandler : public __FCBase {
 public:
  const char* ClassName() const override;

  // Called by a collection's ForEach and by the browser's first pass (with an FCNoteEntry); true to go on.
  virtual bool Iterate(__FCBase* object) = 0;
  // The browser's second pass over a cell's entries. Default: false.
  virtual bool IterateSecondPass(__FCBase* object);
  // A collection's ForEachIndex, with the item's position. Default: true.
  virtual bool IterateIndex(__FCBase* object, int32_t index);
  // A collection's FindFirst: true for the object sought. Default: false.
  virtual bool IsMatch(__FCBase* object);
  // Returns 0; nothing calls it.
  virtual int ReservedHandlerQuery();
  // Before the browser loads a cell, which it passes (an FCCell); false stops the browsing. Default: true.
  virtual bool PrepareCell(__FCBase* cell);
  // After the browser loaded a cell that holds entries; false stops the browsing. Default: true.
  virtual bool PrepareCellEntries();
  // At the end of every cell the handler did not refuse. Default: nothing.
  virtual void EndCell();
  // At the end of a cell that still holds entries after its save, before EndCell. Default: nothing.
  virtual void EndCellEntries();

  // When true, the browser writes each cell back after the handler has seen it.
  bool saveAfterCell = true;
};
