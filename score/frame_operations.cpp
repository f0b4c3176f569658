// The frame operations; see score/frame_operations.h.
#include "score/frame_operations.h"

#include <algorithm>
#include <cstring>

#include "host/host_binding.h"

namespace score {
namespace {

bool IdUsedByOtherNote(const host::EntryRecord& record, int note, int16_t id) {
  for (int k = 0; k < record.noteCount; ++k) {
    if (k != note && record.notes[k].noteId == id) return true;
  }
  return false;
}

uint32_t Mirrored(uint32_t noteFlags, int16_t noteId) {
  const uint32_t mirror = (static_cast<uint32_t>(static_cast<uint16_t>(noteId)) << host::kNoteIdMirrorShift) &
                          host::kNoteIdMirrorMask;
  return (noteFlags & ~host::kNoteIdMirrorMask) | mirror;
}

// A single note: its id needs repair only when it is 0, and then becomes 1 (the highest id present being 0).
void NormalizeSingleNote(host::EntryRecord& record) {
  host::NoteRecord& note = record.notes[0];
  if (note.noteId == 0) note.noteId = 1;
  note.noteFlags = Mirrored(note.noteFlags, note.noteId);
  std::memset(static_cast<void*>(&record.notes[1]), 0, sizeof(host::NoteRecord) * (host::kNotesPerEntry - 1));
}

// True when some used note has id 0 or shares its id with another: only then are ids handed out.
bool IdsNeedRepair(const host::EntryRecord& record, int count) {
  for (int j = 0; j < count; ++j) {
    const int16_t id = record.notes[j].noteId;
    if (id == 0) return true;
    for (int k = 0; k < j; ++k) {
      if (record.notes[k].noteId == id) return true;
    }
  }
  return false;
}

void RepairIds(host::EntryRecord& record, int count) {
  int32_t maxId = 0;
  for (int j = 0; j < count; ++j) maxId = std::max<int32_t>(maxId, record.notes[j].noteId);

  // Ids are handed out counting up from the highest id present. Past 32767 the 16-bit id wraps, and a
  // wrapped value may already be in use; such values are passed over so that the ids stay unique.
  for (int j = 0; j < count; ++j) {
    host::NoteRecord& note = record.notes[j];
    if (note.noteId != 0 && !IdUsedByOtherNote(record, j, note.noteId)) continue;
    int16_t id;
    do {
      ++maxId;
      id = static_cast<int16_t>(maxId);
    } while (id == 0 || IdUsedByOtherNote(record, j, id));
    note.noteId = id;
  }
}

// True when the record was given its placeholder, which the next normalisation numbers; after any other
// record, normalising it again changes nothing.
bool NormalizeRecord(host::EntryRecord& record) {
  if (!record.HasValidNoteCount()) return false;
  const int count = record.noteCount;
  if (count == 1) {
    NormalizeSingleNote(record);
    return false;
  }

  if (IdsNeedRepair(record, count)) RepairIds(record, count);

  for (int j = 0; j < count; ++j)
    record.notes[j].noteFlags = Mirrored(record.notes[j].noteFlags, record.notes[j].noteId);

  if (count < host::kNotesPerEntry)
    std::memset(static_cast<void*>(&record.notes[count]), 0,
                sizeof(host::NoteRecord) * (host::kNotesPerEntry - count));

  if (count == 0) {
    record.noteCount = 1;
    record.notes[0].noteFlags = host::kPlaceholderNote;
    record.flags |= host::kNoNotesMark;
    return true;
  }
  return false;
}

void NormalizeUnsettled(host::EntryFrame* frame, UnsettledRecords& unsettled) {
  const int end = std::min<int>(unsettled.end, frame->entryCount);
  UnsettledRecords left{0, 0};
  for (int j = std::max(unsettled.first, 0); j < end; ++j) {
    if (!NormalizeRecord(*frame->Entry(j))) continue;
    if (left.end == 0) left.first = j;
    left.end = j + 1;
  }
  unsettled = left;
}

}  // namespace

host::EntryFrame* LoadFrame(uint16_t slot, uint16_t measure, uint16_t layer, uint16_t loadFlag) {
  return host::FX_LoadTGF(nullptr, slot, measure, layer, loadFlag);
}

void FreeFrame(host::EntryFrame* frame) { host::FX_FreeTGF(frame); }

int32_t SaveFrame(host::EntryFrame* frame) {
  UnsettledRecords whole;
  return SaveFrame(frame, whole);
}

int32_t DeleteFrameEntry(host::EntryFrame* frame, uint16_t index) {
  UnsettledRecords whole;
  return DeleteFrameEntry(frame, index, whole);
}

void NormalizeFrame(host::EntryFrame* frame) {
  UnsettledRecords whole;
  NormalizeUnsettled(frame, whole);
}

int32_t SaveFrame(host::EntryFrame* frame, UnsettledRecords& unsettled) {
  NormalizeUnsettled(frame, unsettled);
  return host::FX_SaveTGF(frame);
}

int32_t DeleteFrameEntry(host::EntryFrame* frame, uint16_t index, UnsettledRecords& unsettled) {
  NormalizeUnsettled(frame, unsettled);
  const int countBefore = frame->entryCount;
  const int32_t result = host::FX_DeleteEXENTRY(frame, index, 1);
  if (frame->entryCount == countBefore - 1) {
    // The records behind index moved down one place.
    if (index < unsettled.first) {
      --unsettled.first;
      --unsettled.end;
    } else if (index < unsettled.end) {
      --unsettled.end;
    }
  } else if (frame->entryCount != countBefore) {
    unsettled = UnsettledRecords{};
  }
  return result;
}

}  // namespace score
