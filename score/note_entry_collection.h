// __FCNoteEntryCollection: the base of collections whose items are FCNoteEntry objects.
#pragma once

#include "framework/collection.h"
#include "score/note_entry.h"

class __FCNoteEntryCollection : public __FCCollection {
 public:
  FCNoteEntry* GetEntryAt(int32_t index) const { return static_cast<FCNoteEntry*>(GetItemAt(index)); }
};
