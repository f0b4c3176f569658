// The same-conversation floor; see bench/conversation_floor.h.
#include "bench/conversation_floor.h"

#include "bench/raw_records.h"
#include "simhost/host_exports.h"

namespace bench {
namespace {

namespace exports = simhost::exports;  // called directly, as a program linked against the host would
constexpr uint32_t kVersion = host::kHostCallVersion;
constexpr int16_t kMaxLayers = 20;

// The frames of one cell by layer, and how far each has been normalised since its load.
enum class Normalised : uint8_t { No, OnceWithPlaceholders, Fully };
struct Cell {
  host::EntryFrame* frames[kMaxLayers] = {};
  Normalised normalised[kMaxLayers] = {};
};

// Every layer loop asks the host for the layer count at every test, and stops at 20 whatever it says.
bool LayerInRange(int16_t layer) { return layer < exports::FX_GetMaxLayers(kVersion) && layer < kMaxLayers; }

void ReleaseFrames(Cell& cell) {
  int16_t i = 0;
  for (; LayerInRange(i); ++i) {
    if (cell.frames[i] != nullptr) exports::FX_FreeTGF(cell.frames[i], kVersion);
    cell.frames[i] = nullptr;
  }
  for (; i < kMaxLayers; ++i) {
    if (cell.frames[i] != nullptr) exports::FX_FreeTGF(cell.frames[i], kVersion);
    cell.frames[i] = nullptr;
  }
}

// The staff of each record, asked as the plug-in asks it for every entry it makes; the answer is not needed.
void AskEachRecordsStaff(const Cell& cell) {
  for (int16_t i = 0; LayerInRange(i); ++i) {
    const host::EntryFrame* frame = cell.frames[i];
    if (frame == nullptr) continue;
    for (int j = 0; j < frame->entryCount; ++j) exports::FX_SlotToInst(frame->slot, frame->listId, kVersion);
  }
}

bool Load(Cell& cell, int32_t measure, int16_t staff) {
  ReleaseFrames(cell);
  for (int16_t i = 0; LayerInRange(i); ++i) {
    if (exports::FX_GetShowLayer(static_cast<uint16_t>(i), kVersion) == 0) continue;
    const int16_t slot = exports::FX_InstToSlot(static_cast<uint16_t>(staff), 0, kVersion);
    cell.frames[i] = exports::FX_LoadTGF(nullptr, static_cast<uint16_t>(slot), static_cast<uint16_t>(measure),
                                         static_cast<uint16_t>(i), 1, kVersion);
    cell.normalised[i] = Normalised::No;
    if (cell.frames[i] == nullptr) {
      ReleaseFrames(cell);
      return false;
    }
  }
  AskEachRecordsStaff(cell);
  return true;
}

// The records are not changed between normalisations (the rule runs before the first), so a frame needs
// one pass, and a second only where the first gave a placeholder note.
void Normalise(Cell& cell, int16_t layer) {
  Normalised& state = cell.normalised[layer];
  if (state == Normalised::Fully) return;
  const bool placeholders = NormaliseFrame(*cell.frames[layer]);
  state = state == Normalised::No && placeholders ? Normalised::OnceWithPlaceholders : Normalised::Fully;
}

bool IsNote(const host::EntryRecord& r) { return (r.flags & host::kIsNote) != 0; }

// The rule on each note of the region (by its own position) that a rest of its layer follows.
void AlignCell(const Cell& cell, int32_t measure, const host::RegionRecord& region, int16_t firstMeasure,
               int16_t lastMeasure, int32_t grid) {
  for (int16_t i = 0; i < kMaxLayers; ++i) {
    host::EntryFrame* frame = cell.frames[i];
    if (frame == nullptr) continue;
    host::EntryRecord* records = frame->entries;
    for (int j = 0; j + 1 < frame->entryCount; ++j) {
      host::EntryRecord& note = records[j];
      if (!IsNote(note) || IsNote(records[j + 1])) continue;
      if (measure == firstMeasure && note.position < region.startPosition) continue;
      if (measure == lastMeasure && note.position > region.endPosition) continue;
      AlignNoteEnd(note, records[j + 1], grid);
    }
  }
}

// From the last record of the last layer back: each zero-duration record of a frame that may be written
// is deleted, the frame saved and every record's staff asked again.
void DeleteZeroDurations(Cell& cell) {
  for (int16_t i = kMaxLayers - 1; i >= 0; --i) {
    host::EntryFrame* frame = cell.frames[i];
    if (frame == nullptr || frame->noWriteBack != 0) continue;
    for (int j = frame->entryCount - 1; j >= 0; --j) {
      if (frame->entries[j].duration != 0) continue;
      Normalise(cell, i);
      exports::FX_DeleteEXENTRY(frame, static_cast<uint16_t>(j), 1, kVersion);
      Normalise(cell, i);
      exports::FX_SaveTGF(frame, kVersion);
      AskEachRecordsStaff(cell);
    }
  }
}

void Save(Cell& cell) {
  for (int16_t i = 0; LayerInRange(i); ++i) {
    host::EntryFrame* frame = cell.frames[i];
    if (frame == nullptr || frame->noWriteBack != 0) continue;
    Normalise(cell, i);
    exports::FX_SaveTGF(frame, kVersion);
  }
}

}  // namespace

void RunSameConversationFloor(const host::RegionRecord* given, bool quarterGrid) {
  host::RegionRecord region{};
  if (given != nullptr) {
    region = *given;
    exports::FX_GetCurrentEnigmaDocument(kVersion);
  }
  // A region whose measures are both 0 is empty, whatever its other fields hold.
  const bool empty = region.startMeasure == 0 && region.endMeasure == 0;
  const int16_t firstMeasure = empty ? 0 : region.startMeasure;
  const int16_t lastMeasure = empty ? 0 : region.endMeasure;
  const int32_t grid = quarterGrid ? 1024 : 512;
  for (int32_t measure = firstMeasure; measure <= lastMeasure; ++measure) {
    for (int32_t slot = region.startSlot; slot <= region.endSlot; ++slot) {
      const int16_t staff = exports::FX_SlotToInst(static_cast<uint16_t>(slot), region.startListId, kVersion);
      Cell cell;
      if (Load(cell, measure, staff)) AlignCell(cell, measure, region, firstMeasure, lastMeasure, grid);
      DeleteZeroDurations(cell);
      Save(cell);
      ReleaseFrames(cell);
    }
  }
}

}  // namespace bench
