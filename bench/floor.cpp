// The floor; see bench/floor.h.
#include "bench/floor.h"

#include <climits>

#include "bench/raw_records.h"
#include "simhost/host_exports.h"

namespace bench {
namespace {

namespace exports = simhost::exports;  // called directly, as a program linked against the host would
constexpr uint32_t kVersion = host::kHostCallVersion;
constexpr int kMaxLayers = 20;

bool IsNote(const host::EntryRecord& r) { return (r.flags & host::kIsNote) != 0; }

}  // namespace

void RunFloor(const host::RegionRecord& region, bool quarterGrid) {
  const int32_t grid = quarterGrid ? 1024 : 512;
  int layers = exports::FX_GetMaxLayers(kVersion);
  if (layers > kMaxLayers) layers = kMaxLayers;
  bool shown[kMaxLayers] = {};
  for (int l = 0; l < layers; ++l)
    shown[l] = exports::FX_GetShowLayer(static_cast<uint16_t>(l), kVersion) != 0;

  const int firstMeasure = region.startMeasure, lastMeasure = region.endMeasure;
  for (int m = firstMeasure; m <= lastMeasure; ++m) {
    // Only the first and the last measure cut entries off by position.
    const int32_t from = m == firstMeasure ? region.startPosition : INT32_MIN;
    const int32_t to = m == lastMeasure ? region.endPosition : INT32_MAX;
    for (int s = region.startSlot; s <= region.endSlot; ++s) {
      for (int l = 0; l < layers; ++l) {
        if (!shown[l]) continue;
        host::EntryFrame* frame =
            exports::FX_LoadTGF(nullptr, static_cast<uint16_t>(s), static_cast<uint16_t>(m),
                                static_cast<uint16_t>(l), 1, kVersion);
        if (frame == nullptr) continue;
        host::EntryRecord* records = frame->entries;
        const int count = frame->entryCount;
        for (int j = 0; j + 1 < count; ++j) {
          host::EntryRecord& note = records[j];
          if (IsNote(note) && !IsNote(records[j + 1]) && note.position >= from && note.position <= to)
            AlignNoteEnd(note, records[j + 1], grid);
        }
        if (frame->noWriteBack == 0) {
          bool deleted = false;
          for (int j = count - 1; j >= 0; --j) {
            if (frame->entries[j].duration != 0) continue;
            exports::FX_DeleteEXENTRY(frame, static_cast<uint16_t>(j), 1, kVersion);
            deleted = true;
          }
          // The host saw the frame normalised before each deletion and again at the save: a record normalised
          // twice has its placeholder's id set as well.
          if (NormaliseFrame(*frame) && deleted) NormaliseFrame(*frame);
          exports::FX_SaveTGF(frame, kVersion);
        }
        exports::FX_FreeTGF(frame, kVersion);
      }
    }
  }
}

}  // namespace bench
