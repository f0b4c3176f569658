// FCNoteEntry: one entry record of a loaded frame, as a collection of its FCNote objects. It points into the
// frame and never frees host memory; the note entry cell creates, links and owns the entries.
#pragma once

#include <cstdint>

#include "framework/collection.h"
#include "host/records.h"
#include "score/note.h"

class FCNoteEntry : public __FCCollection {
 public:
  FCNoteEntry(host::EntryRecord* record, host::EntryFrame* frame, uint16_t layer, int16_t staff,
              FCNoteEntry* previous)
      : record(record), frame(frame), layer(layer), staff(staff), previous(previous) {}

  const char* ClassName() const override;

  // Remakes the notes from the record: one FCNote per used note slot, in slot order.
  void BuildNotes();
  // Removes the marked notes from the record, packing the kept ones into the first slots, and remakes the
  // notes. With nothing marked, the record and the FCNote objects stay exactly as they were.
  void CommitNoteDeletions();

  FCNote* GetNoteAt(int32_t index) const { return static_cast<FCNote*>(GetItemAt(index)); }

  host::EntryRecord* record;    // inside frame; not owned
  host::EntryFrame* frame;      // not owned (the cell owns it)
  uint16_t layer;               // the frame's layer at creation
  int16_t staff;                // FX_SlotToInst of the frame's slot and list id at creation
  FCNoteEntry* previous;        // the entry of the preceding record in the same frame, or null
  FCNoteEntry* next = nullptr;  // the entry of the following record in the same frame, or null
};
