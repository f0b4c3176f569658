// __FCNoteEntryCollection: the base of collections whose items are FCNoteEntry objects.
#pragma once

#include "framework/collection.h"
#include "score/note_entry.h"

class __FCNoteEntryCollection : public __FCCollection {
 public:
  __FCNoteEntryCollection() = default;

  FCNoteEntry* GetEntryAt(int32_t index) const { return static_cast<FCNoteEntry*>(GetItemAt(index)); }

 protected:
  // A collection of entries whose array, up to inlineCapacity positions, is the derived object's own.
  __FCNoteEntryCollection(__FCBase** inlineItems, int32_t inlineCapacity)
      : __FCCollection(inlineItems, inlineCapacity) {}
};
