// FCNote: one note of a note entry, pointing at its slot in the host's entry record.
#pragma once

#include <cstdint>

#include "framework/fc_base.h"
#include "host/records.h"

class FCNoteEntry;

class FCNote : public __FCBase {
 public:
  FCNote(int32_t noteIndex, host::NoteRecord* record, FCNoteEntry* entry)
      : noteIndex(noteIndex), record(record), entry(entry) {}

  const char* ClassName() const override;

  bool markedForDeletion = false;  // set to have the next CommitNoteDeletions remove the note
  int32_t noteIndex;               // slot of record within its entry's notes when the note was made
  host::NoteRecord* record;        // in host memory; not owned
  FCNoteEntry* entry;              // the entry that owns this note; not owned
};
