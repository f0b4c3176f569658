// FCNote: one note of a note entry, pointing at its slot in the host's entry record.
#pragma once

#include <cstdint>

#include "framework/fc_base.h"
#include "framework/storage_pool.h"
#include "host/records.h"

class FCNoteEntry;

class FCNote : public __FCBase {
 public:
  FCNote(int32_t noteIndex, host::NoteRecord* record, FCNoteEntry* entry)
      : noteIndex(noteIndex), record(record), entry(entry) {}

  const char* ClassName() const override;

  // Notes are made and deleted at every rebuild of their entry: their blocks come from the current pool.
  static void* operator new(size_t size) { return framework::StoragePool::Allocate(size); }
  static void operator delete(void* block, size_t size) { framework::StoragePool::Release(block, size); }

  bool markedForDeletion = false;  // set to have the next CommitNoteDeletions remove the note
  int32_t noteIndex;               // slot of record within its entry's notes when the note was made
  host::NoteRecord* record;        // in host memory; not owned
  FCNoteEntry* entry;              // the entry that owns this note; not owned
};
