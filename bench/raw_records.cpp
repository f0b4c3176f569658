// The floors' work on raw records; see bench/raw_records.h.
#include "bench/raw_records.h"

#include <cstring>

namespace bench {
namespace {

// Works directly on the fields of host records. NormaliseFrame passes each record to Normalise,
// which repairs ids through RepairIds and this search, then mirrors them into the flags, clears
// unused slots and fills an empty record. AlignNoteEnd is independent of that and changes only a
// note and the rest given with it.
bool IdUsedByOther(const host::EntryRecord& r, int note, int16_t id) {
  for (int k = 0; k < r.noteCount; ++k) {
    if (k != note && r.notes[k].noteId == id) return true;
  }
  return false;
}

// Ids are handed out upwards from the highest one present, passing over 0 and ids in use when they wrap.
void RepairIds(host::EntryRecord& r, int n) {
  int32_t maxId = 0;
  for (int j = 0; j < n; ++j) maxId = r.notes[j].noteId > maxId ? r.notes[j].noteId : maxId;
  for (int j = 0; j < n; ++j) {
    // Of two equal ids the earlier note is renumbered, as the search also looks ahead: 1, 2, 1
    // becomes 3, 2, 1.
    if (r.notes[j].noteId != 0 && !IdUsedByOther(r, j, r.notes[j].noteId)) continue;
    int16_t id;
    do {
      id = static_cast<int16_t>(++maxId);
    } while (id == 0 || IdUsedByOther(r, j, id));
    r.notes[j].noteId = id;
  }
}

bool Normalise(host::EntryRecord& r) {
  const int n = r.noteCount;
  if (n < 0 || n > host::kNotesPerEntry) return false;
  if (n == 1) {
    if (r.notes[0].noteId == 0) r.notes[0].noteId = 1;  // the highest id present being 0
  } else {
    RepairIds(r, n);
  }
  for (int j = 0; j < n; ++j) {
    host::NoteRecord& note = r.notes[j];
    note.noteFlags =
        (note.noteFlags & ~host::kNoteIdMirrorMask) |
        ((static_cast<uint32_t>(static_cast<uint16_t>(note.noteId)) << host::kNoteIdMirrorShift) &
         host::kNoteIdMirrorMask);
  }
  // Has to come before the placeholder is written, since with no notes it clears slot 0 as well.
  if (n < host::kNotesPerEntry)
    std::memset(static_cast<void*>(&r.notes[n]), 0, sizeof(host::NoteRecord) * (host::kNotesPerEntry - n));
  if (n != 0) return false;
  r.noteCount = 1;
  r.notes[0].noteFlags = host::kPlaceholderNote;
  r.flags |= host::kNoNotesMark;
  return true;
}

bool FitsDuration(int64_t value) { return value >= 0 && value <= INT16_MAX; }
bool FitsPosition(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

}  // namespace

void AlignNoteEnd(host::EntryRecord& note, host::EntryRecord& rest, int32_t grid) {
  const int64_t end = int64_t{note.duration} + note.position;
  if (!FitsPosition(end) || end % grid == 0) return;
  // With grid 512, a note of 384 at 0 and a rest of 128 at 384, the end 384 moves to 512: the note
  // becomes 512 long and the rest 0 long at 512. The rest's own end stays put.
  const int64_t boundary = (end / grid + 1) * grid;
  const int64_t restEnd = int64_t{rest.duration} + rest.position;
  if (!FitsPosition(restEnd) || restEnd < boundary) return;
  const int64_t delta = boundary - end;
  const int64_t noteDuration = note.duration + delta;
  const int64_t restDuration = rest.duration - delta;
  const int64_t restPosition = rest.position + delta;
  // Every check precedes the first write, so the pair changes together or not at all.
  if (noteDuration == 0 || !FitsDuration(noteDuration) || !FitsDuration(restDuration) ||
      !FitsPosition(restPosition)) {
    return;
  }
  note.duration = static_cast<int16_t>(noteDuration);
  rest.duration = static_cast<int16_t>(restDuration);
  rest.position = static_cast<int32_t>(restPosition);
}

bool NormaliseFrame(host::EntryFrame& frame) {
  bool placeholders = false;
  // The |= evaluates its right side even when the flag is already set, so no record is skipped.
  for (int j = 0; j < frame.entryCount; ++j) placeholders |= Normalise(frame.entries[j]);
  return placeholders;
}

}  // namespace bench
