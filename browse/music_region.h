// FCMusicRegion: a stretch of the score (a slot range from a position in a start measure to a position in an
// end measure), held by value from the host's region record.
#pragma once

#include <cstdint>

#include "framework/fc_base.h"
#include "host/records.h"

class FCMusicRegion : public __FCBase {
 public:
  // An empty region; calls no host function.
  FCMusicRegion() = default;
  // A copy of the host's record with the current document; from null, an empty region and no host call.
  explicit FCMusicRegion(const host::RegionRecord* hostRecord);

  const char* ClassName() const override;
  // True when both regions cover the same part of the score: the same start list id, the same staves
  // (through FX_SlotToInst) at both ends, measures and positions. The document is not compared.
  virtual bool IsEqual(const FCMusicRegion* other) const;

  // Empty when both measures are 0, whatever the other fields hold.
  bool IsEmpty() const { return record.startMeasure == 0 && record.endMeasure == 0; }
  int16_t GetStartMeasure() const { return IsEmpty() ? 0 : record.startMeasure; }
  int16_t GetEndMeasure() const { return IsEmpty() ? 0 : record.endMeasure; }
  // Fills the region from the host's current selection; true in every case.
  bool SetCurrentSelection();

  host::RegionRecord record = {};  // a copy, not a pointer into host memory
  int16_t document = 0;            // FX_GetCurrentEnigmaDocument when filled from the host, else 0
};
