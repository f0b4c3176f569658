// FCMusicRegion; see browse/music_region.h.
#include "browse/music_region.h"

#include "host/host_binding.h"

namespace {
constexpr char kClassName[] = "FCMusicRegion";
// Room for the two outputs of FX_GetCurERegions that are not read.
constexpr int kFirstScratchBytes = 8;
constexpr int kSecondScratchBytes = 24;
}  // namespace

// From null the member defaults stay: a zeroed record and document 0, so IsEmpty holds.
FCMusicRegion::FCMusicRegion(const host::RegionRecord* hostRecord) {
  if (hostRecord == nullptr) return;
  record = *hostRecord;
  document = host::FX_GetCurrentEnigmaDocument();
}

const char* FCMusicRegion::ClassName() const { return kClassName; }

bool FCMusicRegion::SetCurrentSelection() {
  unsigned char firstScratch[kFirstScratchBytes] = {};
  unsigned char secondScratch[kSecondScratchBytes] = {};
  // Zeroed before the call, so any field the host leaves unwritten reads as 0, and a wholly
  // untouched record makes an empty region.
  host::RegionRecord selection = {};
  host::FX_GetCurERegions(firstScratch, secondScratch, &selection);
  record = selection;
  document = host::FX_GetCurrentEnigmaDocument();
  return true;
}

bool FCMusicRegion::IsEqual(const FCMusicRegion* other) const {
  if (other == nullptr) return false;
  const host::RegionRecord& theirs = other->record;
  // The only test of the raw list ids; when it fails, no host function is called.
  if (theirs.startListId != record.startListId) return false;
  const int16_t theirStartStaff =
      host::FX_SlotToInst(static_cast<uint16_t>(theirs.startSlot), theirs.startListId);
  if (theirStartStaff != host::FX_SlotToInst(static_cast<uint16_t>(record.startSlot), record.startListId)) {
    return false;
  }
  // Each end slot is resolved through its own region's endListId, so differing end lists or slot
  // numbers still match when they lead to the same staff.
  const int16_t theirEndStaff = host::FX_SlotToInst(static_cast<uint16_t>(theirs.endSlot), theirs.endListId);
  if (theirEndStaff != host::FX_SlotToInst(static_cast<uint16_t>(record.endSlot), record.endListId))
    return false;
  // Positions are compared even when both regions are empty, so two empty regions with different
  // positions are unequal.
  return other->GetStartMeasure() == GetStartMeasure() && other->GetEndMeasure() == GetEndMeasure() &&
         theirs.startPosition == record.startPosition && theirs.endPosition == record.endPosition;
}
