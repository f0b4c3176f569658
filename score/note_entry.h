// FCNoteEntry: one entry record of a loaded frame, as a collection of its FCNote objects. It points into the
// frame and never frees host memory; the note entry cell creates, links and owns the entries.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/collection.h"
#include "framework/storage_pool.h"
#include "host/records.h"
#include "score/note.h"

class FCNoteEntry : public __FCCollection {
 public:
  FCNoteEntry(host::EntryRecord* record, host::EntryFrame* frame, uint16_t layer, int16_t staff,
              FCNoteEntry* previous)
      : __FCCollection(noteSlots_, kInlineNotes),
        record(record),
        frame(frame),
        layer(layer),
        staff(staff),
        previous(previous) {}

  const char* ClassName() const override;

  // Entries are made and deleted at every rebuild of their cell: their blocks come from the current pool.
  static void* operator new(size_t size) { return framework::StoragePool::Allocate(size); }
  static void operator delete(void* block, size_t size) { framework::StoragePool::Release(block, size); }

  // Deletes the notes held, then makes one FCNote per used note slot of the record, in slot order; no
  // earlier FCNote is valid afterwards. Inline, as every build of an entry runs it.
  void BuildNotes() {
    ClearAll();
    const int32_t noteCount = record->HasValidNoteCount() ? record->noteCount : 0;
    if (noteCount > 0) EnsureRoom(noteCount);  // the one growth of the array
    for (int32_t i = 0; i < noteCount; ++i) {
      auto note = std::make_unique<FCNote>(i, &record->notes[i], this);  // not lost if Add cannot grow
      Add(note.get());
      note.release();
    }
  }
  // Removes the marked notes from the record, packing the kept ones into the first slots, and remakes the
  // notes. With nothing marked, the record and the FCNote objects stay exactly as they were.
  void CommitNoteDeletions() {
    if (!NotesStay()) CommitMarkedNotes();
  }

  FCNote* GetNoteAt(int32_t index) const { return static_cast<FCNote*>(GetItemAt(index)); }

  host::EntryRecord* record;    // inside frame; not owned
  host::EntryFrame* frame;      // not owned (the cell owns it)
  uint16_t layer;               // the frame's layer at creation
  int16_t staff;                // FX_SlotToInst of the frame's slot and list id at creation
  FCNoteEntry* previous;        // the entry of the preceding record in the same frame, or null
  FCNoteEntry* next = nullptr;  // the entry of the following record in the same frame, or null

 private:
  // The first step of the collection's growth: the array of up to 9 notes, nearly every entry's, is the
  // entry's own noteSlots_, and only larger chords take one from the pool.
  static constexpr int32_t kInlineNotes = 10;

  // True when CommitNoteDeletions has nothing to do: a record outside the note-count range, or at most
  // kNotesPerEntry notes held, none of them null or marked. Inline, as it is asked after every entry visit.
  bool NotesStay() const {
    if (!record->HasValidNoteCount()) return true;
    const int32_t held = GetCount();
    if (held > host::kNotesPerEntry) return false;
    for (int32_t i = 0; i < held; ++i) {
      const FCNote* note = GetNoteAt(i);
      if (note == nullptr || note->markedForDeletion) return false;
    }
    return true;
  }
  // The rest of CommitNoteDeletions, once NotesStay has answered false.
  void CommitMarkedNotes();

  __FCBase* noteSlots_[kInlineNotes];  // the collection's array while its capacity is at most kInlineNotes
};
