// The floor; see bench/floor.h.
#include "bench/floor.h"

#include <cstring>

#include "host/host_functions.h"

// The simulated host's exports, called directly, as a program linked against the host would.
extern "C" {
host::EntryFrame* FX_LoadTGF(void*, uint16_t, uint16_t, uint16_t, uint16_t, uint32_t);
int16_t FX_SaveTGF(host::EntryFrame*, uint32_t);
int16_t FX_DeleteEXENTRY(host::EntryFrame*, uint16_t, uint16_t, uint32_t);
void FX_FreeTGF(host::EntryFrame*, uint32_t);
int16_t FX_GetShowLayer(uint16_t, uint32_t);
int16_t FX_GetMaxLayers(uint32_t);
}

namespace bench {
namespace {

constexpr uint32_t kVersion = host::kHostCallVersion;
constexpr int kMaxLayers = 20;

bool IsNote(const host::EntryRecord& r) { return (r.flags & host::kIsNote) != 0; }

// Unique nonzero note ids mirrored into bits 16..20 of the flags, vacant slots zeroed, a placeholder note
// for a record without notes.
void Normalise(host::EntryRecord& r) {
  const int n = r.noteCount;
  if (n < 0 || n > host::kNotesPerEntry) return;
  int32_t maxId = 0;
  for (int j = 0; j < n; ++j) maxId = r.notes[j].noteId > maxId ? r.notes[j].noteId : maxId;
  for (int j = 0; j < n; ++j) {
    bool clash = r.notes[j].noteId == 0;
    for (int k = 0; k < n && !clash; ++k) clash = k != j && r.notes[k].noteId == r.notes[j].noteId;
    if (!clash) continue;
    int16_t id;
    do {
      id = static_cast<int16_t>(++maxId);
      clash = id == 0;
      for (int k = 0; k < n && !clash; ++k) clash = k != j && r.notes[k].noteId == id;
    } while (clash);
    r.notes[j].noteId = id;
  }
  for (int j = 0; j < n; ++j) {
    host::NoteRecord& note = r.notes[j];
    note.noteFlags = (note.noteFlags & 0xFFE0FFFFu) | ((static_cast<uint32_t>(note.noteId) & 0x1Fu) << 16);
  }
  if (n < host::kNotesPerEntry)
    std::memset(&r.notes[n], 0, sizeof(host::NoteRecord) * (host::kNotesPerEntry - n));
  if (n == 0) {
    r.noteCount = 1;
    r.notes[0].noteFlags = host::kPlaceholderNote;
    r.flags |= host::kNoNotesMark;
  }
}

void NormaliseFrame(host::EntryFrame* frame) {
  host::EntryRecord* records = frame->entries;
  for (int j = 0; j < frame->entryCount; ++j) Normalise(records[j]);
}

// The note at j and the rest after it: the note's end moves to the next grid line when the rest reaches it.
// Pairs that would leave a negative rest or a note past 32767 units stay as they are.
void Align(host::EntryRecord& note, host::EntryRecord& rest, int32_t grid) {
  const int32_t end = note.duration + note.position;
  if (end % grid == 0) return;
  const int32_t boundary = (end / grid + 1) * grid;
  if (rest.duration + rest.position < boundary) return;
  const int32_t delta = boundary - end;
  if (note.duration + delta > 32767 || rest.duration - delta < 0) return;
  note.duration = static_cast<int16_t>(note.duration + delta);
  rest.duration = static_cast<int16_t>(rest.duration - delta);
  rest.position += delta;
}

}  // namespace

void RunFloor(const host::RegionRecord& region, bool quarterGrid) {
  const int32_t grid = quarterGrid ? 1024 : 512;
  int layers = FX_GetMaxLayers(kVersion);
  if (layers > kMaxLayers) layers = kMaxLayers;
  bool shown[kMaxLayers] = {};
  for (int l = 0; l < layers; ++l) shown[l] = FX_GetShowLayer(static_cast<uint16_t>(l), kVersion) != 0;

  const int firstMeasure = region.startMeasure, lastMeasure = region.endMeasure;
  for (int m = firstMeasure; m <= lastMeasure; ++m) {
    // Only the first and the last measure cut entries off by position.
    const int32_t from = m == firstMeasure ? region.startPosition : INT32_MIN;
    const int32_t to = m == lastMeasure ? region.endPosition : INT32_MAX;
    for (int s = region.startSlot; s <= region.endSlot; ++s) {
      for (int l = 0; l < layers; ++l) {
        if (!shown[l]) continue;
        host::EntryFrame* frame = FX_LoadTGF(nullptr, static_cast<uint16_t>(s), static_cast<uint16_t>(m),
                                             static_cast<uint16_t>(l), 1, kVersion);
        if (frame == nullptr) continue;
        host::EntryRecord* records = frame->entries;
        const int count = frame->entryCount;
        for (int j = 0; j + 1 < count; ++j) {
          host::EntryRecord& note = records[j];
          if (IsNote(note) && !IsNote(records[j + 1]) && note.position >= from && note.position <= to)
            Align(note, records[j + 1], grid);
        }
        if (frame->noWriteBack == 0) {
          bool deleted = false;
          for (int j = count - 1; j >= 0; --j) {
            if (frame->entries[j].duration != 0) continue;
            FX_DeleteEXENTRY(frame, static_cast<uint16_t>(j), 1, kVersion);
            deleted = true;
          }
          // The host saw the frame normalised before each deletion and again at the save: a record normalised
          // twice has its placeholder's id set as well.
          NormaliseFrame(frame);
          if (deleted) NormaliseFrame(frame);
          FX_SaveTGF(frame, kVersion);
        }
        FX_FreeTGF(frame, kVersion);
      }
    }
  }
}

}  // namespace bench
