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

using MaxLayersRun = host::HostFunctionRun<host::HostFunctionId::FX_GetMaxLayers>;
using SlotToInstRun = host::HostFunctionRun<host::HostFunctionId::FX_SlotToInst>;

// The host's layer count is asked before every step of every layer loop, through a run made right before
// the loop's first test; the cell has room for 20 layers, so a loop also ends there whatever the host
// reports.
bool LayerInRange(int16_t layer, const MaxLayersRun& maxLayers) {
  return layer < maxLayers() && layer < FCNoteEntryCell::kMaxLayers;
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
  const MaxLayersRun maxLayers;
  for (int16_t i = 0; LayerInRange(i, maxLayers); ++i) {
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

void FCNoteEntryCell::BuildEntries() {
  ClearAll();
  askedEntries_ = 0;
  const MaxLayersRun maxLayers;
  int16_t i = 0;
  for (; LayerInRange(i, maxLayers); ++i) {
    host::EntryFrame* frame = frames[i];
    if (frame == nullptr || frame->entryCount <= 0) continue;
    const SlotToInstRun slotToInst;
    FCNoteEntry* previous = nullptr;
    for (int j = 0; j < frame->entryCount; ++j) {
      const int16_t entryStaff = slotToInst(frame->slot, frame->listId);
      auto entry = std::make_unique<FCNoteEntry>(frame->Entry(j), frame, frame->layer, entryStaff, previous);
      entry->BuildNotes();
      Add(entry.get());  // not lost if Add cannot grow
      if (previous != nullptr) previous->next = entry.get();
      previous = entry.release();
    }
  }
  builtLayers_ = i;
}

int16_t FCNoteEntryCell::AskAsBuildEntries() const {
  const MaxLayersRun maxLayers;
  int16_t i = 0;
  for (; LayerInRange(i, maxLayers); ++i) {
    const host::EntryFrame* frame = frames[i];
    if (frame == nullptr || frame->entryCount <= 0) continue;
    const SlotToInstRun slotToInst;
    for (int j = 0; j < frame->entryCount; ++j) slotToInst(frame->slot, frame->listId);
  }
  return i;
}

// Until the first deletion the scan reads the entries held, which the handler may have changed. A deletion
// leaves every entry at a lower position standing for the same record as before (a lower layer, or an
// earlier record of the same frame), so from then on the scan reads those records from the frames, at
// the positions the rebuilt entries would have. Every rebuild but the last is only its host calls: no
// entry it would make is read before the next deletion deletes it. The last rebuild is BuildEntries itself,
// unless the caller reads no entry afterwards.
// Each frame is normalised in full at its first deletion, and from then on only in what that left
// unsettled.
bool FCNoteEntryCell::RemoveZeroDurationEntries() {
  Unsettled whole;
  return RemoveZeroDurations(whole, true);
}

bool FCNoteEntryCell::RemoveZeroDurationEntries(Unsettled& unsettled) {
  return RemoveZeroDurations(unsettled, false);
}

bool FCNoteEntryCell::RemoveZeroDurations(Unsettled& kept, bool buildLast) {
  score::UnsettledRecords(&unsettled)[kMaxLayers] = kept.ofLayer;
  int32_t position = GetCount() - 1;
  for (; position >= 0; --position) {
    const FCNoteEntry* entry = GetEntryAt(position);
    if (entry == nullptr || entry->record->duration != 0) continue;
    host::EntryFrame* frame = entry->frame;
    int j = 0;
    while (j < frame->entryCount && frame->Entry(j) != entry->record) ++j;
    if (j >= frame->entryCount) return false;
    if (frame->noWriteBack != 0) continue;
    score::UnsettledRecords notTheCells;
    const int k = FrameIndex(frame);
    score::UnsettledRecords& ofFrame = k >= 0 ? unsettled[k] : notTheCells;
    score::DeleteFrameEntry(frame, static_cast<uint16_t>(j), ofFrame);
    score::SaveFrame(frame, ofFrame);
    break;
  }
  if (position < 0) return true;
  ClearAll();

  // The layer and record index of position - 1 among the entries a rebuild makes.
  int layer = 0;
  int index = position - 1;
  for (; layer < builtLayers_; ++layer) {
    const host::EntryFrame* frame = frames[layer];
    if (frame == nullptr || frame->entryCount <= 0) continue;
    if (index < frame->entryCount) break;
    index -= frame->entryCount;
  }
  for (; layer >= 0; --layer) {
    host::EntryFrame* frame = layer < builtLayers_ ? frames[layer] : nullptr;
    if (frame != nullptr && frame->noWriteBack == 0) {
      for (; index >= 0; --index) {
        if (frame->Entry(index)->duration != 0) continue;
        AskAsBuildEntries();
        score::DeleteFrameEntry(frame, static_cast<uint16_t>(index), unsettled[layer]);
        score::SaveFrame(frame, unsettled[layer]);
      }
    }
    const host::EntryFrame* below = layer > 0 ? frames[layer - 1] : nullptr;
    index = below == nullptr ? -1 : below->entryCount - 1;
  }
  if (buildLast) {
    BuildEntries();
    return true;
  }
  builtLayers_ = AskAsBuildEntries();
  for (int k = 0; k < builtLayers_; ++k) {
    if (frames[k] != nullptr && frames[k]->entryCount > 0) askedEntries_ += frames[k]->entryCount;
  }
  return true;
}

int FCNoteEntryCell::FrameIndex(const host::EntryFrame* frame) const {
  for (int i = 0; i < kMaxLayers; ++i) {
    if (frames[i] == frame) return i;
  }
  return -1;
}

bool FCNoteEntryCell::Save() {
  Unsettled whole;
  return Save(whole);
}

bool FCNoteEntryCell::Save(Unsettled& unsettled) {
  bool saved = true;
  const MaxLayersRun maxLayers;
  for (int16_t i = 0; LayerInRange(i, maxLayers); ++i) {
    host::EntryFrame* frame = frames[i];
    if (frame == nullptr || frame->noWriteBack != 0) continue;
    if (score::SaveFrame(frame, unsettled.ofLayer[i]) == 0) saved = false;
  }
  return saved;
}

// The host is asked for its count as in every layer loop; the frames above a count that dropped since the
// load are freed after those, without asking again.
void FCNoteEntryCell::ReleaseFrames() {
  ClearAll();
  askedEntries_ = 0;
  const MaxLayersRun maxLayers;
  int16_t i = 0;
  for (; LayerInRange(i, maxLayers); ++i) {
    if (frames[i] != nullptr) score::FreeFrame(frames[i]);
    frames[i] = nullptr;
  }
  for (; i < kMaxLayers; ++i) {
    if (frames[i] != nullptr) score::FreeFrame(frames[i]);
    frames[i] = nullptr;
  }
}
