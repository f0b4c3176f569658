// FCNoteEntry; see score/note_entry.h.
#include "score/note_entry.h"

#include <memory>

namespace {
constexpr char kClassName[] = "FCNoteEntry";
}

const char* FCNoteEntry::ClassName() const { return kClassName; }

void FCNoteEntry::CommitMarkedNotes() {
  host::NoteRecord kept[host::kNotesPerEntry] = {};
  int32_t keptCount = 0;
  const int32_t noteCount = GetCount();
  for (int32_t i = 0; i < noteCount && i < host::kNotesPerEntry; ++i) {
    const FCNote* note = GetNoteAt(i);
    // Position i in the collection stands for record slot i; a null note is dropped like a marked
    // one.
    if (note != nullptr && !note->markedForDeletion) kept[keptCount++] = record->notes[i];
  }
  if (keptCount == noteCount) return;

  if (keptCount == 0) {
    // The next normalisation gives the emptied record its placeholder note.
    record->flags &= ~host::kIsNote;
    record->noteCount = 0;
  } else {
    // With slot 1 of 3 marked, old slot 2 moves to 1; its former bytes stay until normalising
    // clears them.
    for (int32_t i = 0; i < keptCount; ++i) record->notes[i] = kept[i];
    record->noteCount = static_cast<int16_t>(keptCount);
  }
  BuildNotes();
}
