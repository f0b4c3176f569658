// FCNoteEntry; see score/note_entry.h.
#include "score/note_entry.h"

#include <memory>

const char* FCNoteEntry::ClassName() const { return kFCNoteEntryClassName; }

void FCNoteEntry::BuildNotes() {
  host::EntryRecord* const target = record;
  const int32_t noteCount = target->HasValidNoteCount() ? target->noteCount : 0;
  const int32_t held = GetCount();
  for (int32_t i = 0; i < noteCount; ++i) {
    host::NoteRecord* const slot = &target->notes[i];
    __FCBase* const item = i < held ? GetItemAt(i) : nullptr;
    if (item != nullptr && item->ClassName() == kFCNoteClassName) {
      static_cast<FCNote*>(item)->Reset(i, slot, this);
    } else if (i < held) {
      PutItemAt(i, new FCNote(i, slot, this));
    } else {
      auto note = std::make_unique<FCNote>(i, slot, this);  // not lost if Add cannot grow
      Add(note.get());
      note.release();
    }
  }
  TruncateTo(noteCount);
}

void FCNoteEntry::CommitNoteDeletions() {
  if (!record->HasValidNoteCount()) return;
  const int32_t held = GetCount();
  int32_t marked = 0;
  for (int32_t i = 0; i < held && i < host::kNotesPerEntry; ++i) {
    const FCNote* note = GetNoteAt(i);
    if (note == nullptr || note->markedForDeletion) ++marked;
  }
  if (marked == 0 && held <= host::kNotesPerEntry) return;  // the usual case: the notes stay as they are

  host::NoteRecord kept[host::kNotesPerEntry] = {};
  int32_t keptCount = 0;
  const int32_t noteCount = GetCount();
  for (int32_t i = 0; i < noteCount && i < host::kNotesPerEntry; ++i) {
    const FCNote* note = GetNoteAt(i);
    if (note != nullptr && !note->markedForDeletion) kept[keptCount++] = record->notes[i];
  }
  if (keptCount == noteCount) return;

  if (keptCount == 0) {
    record->flags &= ~host::kIsNote;
    record->noteCount = 0;
  } else {
    for (int32_t i = 0; i < keptCount; ++i) record->notes[i] = kept[i];
    record->noteCount = static_cast<int16_t>(keptCount);
  }
  BuildNotes();
}
