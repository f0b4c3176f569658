// FCNoteEntryCell; see score/note_entry_cell.h.
#include "score/note_entry_cell.h"

#include <memory>

#include "host/host_binding.h"
#include "score/frame_operations.h"

namespace {

constexpr char kClassName[] = "FCNoteEntryCell";

constexpr int32_t kModeNone = -3;
constexpr int32_t kModeHidden = -2;
constexpr int32_t kModeAll = -1;
constexpr int32_t kModeShown = 0;
constexpr int32_t kModeLastSingleLayer = 4;
constexpr int kMaskFirstBit = 8;  // bit 8 selects layer 0, up to bit 11 for layer 3
constexpr int kMaskLayers = 4;

// The host's layer count is asked before every step of every layer loop; the cell has room for 20 layers,
// so a loop also ends there whatever the host reports.
bool LayerInRange(int16_t layer) {
  return layer < host::FX_GetMaxLayers() && layer < FCNoteEntryCell::kMaxLayers;
}

}  // namespace

FCNoteEntryCell::~FCNoteEntryCell() { ReleaseFrames(); }

const char* FCNoteEntryCell::ClassName() const { return kClassName; }

bool FCNoteEntryCell::IsLayerSelected(int16_t layer) const {
  switch (layerMode) {
    case kModeNone:
      return false;
    case kModeHidden:
      return host::FX_GetShowLayer(static_cast<uint16_t>(layer)) == 0;
    case kModeAll:
      return true;
    case kModeShown:
      return host::FX_GetShowLayer(static_cast<uint16_t>(layer)) != 0;
    default:
      if (layerMode > 0 && layerMode <= kModeLastSingleLayer) return layer == layerMode - 1;
      return layer < kMaskLayers && (layerMode & (1 << (kMaskFirstBit + layer))) != 0;
  }
}

bool FCNoteEntryCell::Load() {
  ReleaseFrames();
  for (int16_t i = 0; LayerInRange(i); ++i) {
    if (!IsLayerSelected(i)) {
      frames[i] = nullptr;
      continue;
    }
    const int16_t slot = host::FX_InstToSlot(static_cast<uint16_t>(staff), 0);
    frames[i] = score::LoadFrame(static_cast<uint16_t>(slot), static_cast<uint16_t>(measure),
                                 static_cast<uint16_t>(i), loadFlag ? 1 : 0);
    if (frames[i] == nullptr) {
      ReleaseFrames();
      return false;
    }
  }
  BuildEntries();
  return true;
}

void FCNoteEntryCell::BuildEntries() { RemakeEntries(true); }

// The entries already held are remade in place, in order, and the surplus deleted: after a deletion from a
// frame this is as if every entry were deleted and made anew, without the heap.
void FCNoteEntryCell::RemakeEntries(bool withNotes) {
  const int32_t held = GetCount();
  int32_t made = 0;
  for (int16_t i = 0; LayerInRange(i); ++i) {
    host::EntryFrame* frame = frames[i];
    if (frame == nullptr) continue;
    FCNoteEntry* previous = nullptr;
    for (int j = 0; j < frame->entryCount; ++j) {
      const int16_t entryStaff = host::FX_SlotToInst(frame->slot, frame->listId);
      __FCBase* item = made < held ? GetItemAt(made) : nullptr;
      FCNoteEntry* entry;
      if (item != nullptr && item->ClassName() == kFCNoteEntryClassName) {
        entry = static_cast<FCNoteEntry*>(item);
        entry->Reset(frame->Entry(j), frame, frame->layer, entryStaff, previous);
      } else {
        auto fresh =
            std::make_unique<FCNoteEntry>(frame->Entry(j), frame, frame->layer, entryStaff, previous);
        entry = fresh.get();
        if (made < GetCount()) {
          PutItemAt(made, fresh.release());
        } else {
          Add(entry);  // not lost if Add cannot grow
          fresh.release();
        }
      }
      if (withNotes) entry->BuildNotes();
      if (previous != nullptr) previous->next = entry;
      previous = entry;
      ++made;
    }
  }
  TruncateTo(made);
}

// Each deletion is followed by a rebuild of every entry, with its host calls, but the notes are remade once,
// after the last rebuild: nothing reads them in between, and the records they are made from are the same.
bool FCNoteEntryCell::RemoveZeroDurationEntries() {
  bool rebuilt = false;
  bool found = true;
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    const FCNoteEntry* entry = GetEntryAt(i);
    if (entry == nullptr || entry->record->duration != 0) continue;
    host::EntryFrame* frame = entry->frame;
    int j = 0;
    while (j < frame->entryCount && frame->Entry(j) != entry->record) ++j;
    if (j >= frame->entryCount) {
      found = false;
      break;
    }
    if (frame->noWriteBack != 0) continue;
    score::DeleteFrameEntry(frame, static_cast<uint16_t>(j));
    score::SaveFrame(frame);
    DeleteItemAt(i);
    RemakeEntries(false);
    rebuilt = true;
  }
  if (rebuilt) {
    for (int32_t i = 0; i < GetCount(); ++i) GetEntryAt(i)->BuildNotes();
  }
  return found;
}

bool FCNoteEntryCell::Save() {
  bool saved = true;
  for (int16_t i = 0; LayerInRange(i); ++i) {
    host::EntryFrame* frame = frames[i];
    if (frame == nullptr || frame->noWriteBack != 0) continue;
    if (score::SaveFrame(frame) == 0) saved = false;
  }
  return saved;
}

// The host is asked for its count as in every layer loop; the frames above a count that dropped since the
// load are freed after those, without asking again.
void FCNoteEntryCell::ReleaseFrames() {
  ClearAll();
  int16_t i = 0;
  for (; LayerInRange(i); ++i) {
    if (frames[i] != nullptr) score::FreeFrame(frames[i]);
    frames[i] = nullptr;
  }
  for (; i < kMaxLayers; ++i) {
    if (frames[i] != nullptr) score::FreeFrame(frames[i]);
    frames[i] = nullptr;
  }
}
