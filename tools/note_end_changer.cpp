// FCNoteEndChanger; see tools/note_end_changer.h.
#include "tools/note_end_changer.h"

#include <limits>

#include "score/note_entry.h"

namespace {

// The arithmetic runs in 64 bits, so that records at the limits of their fields cannot overflow it.
bool FitsDuration(int64_t value) { return value >= 0 && value <= std::numeric_limits<int16_t>::max(); }
bool FitsPosition(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

bool FCNoteEndChanger::Iterate(__FCBase* object) {
  auto* note = static_cast<FCNoteEntry*>(object);
  if (note == nullptr || !note->record->IsNote()) return true;
  const FCNoteEntry* rest = note->next;
  if (rest == nullptr || rest->record->IsNote() || rest->layer != note->layer) return true;

  const int64_t grid = useQuarterGrid ? kQuarterGrid : kEighthGrid;
  host::EntryRecord& noteRecord = *note->record;
  host::EntryRecord& restRecord = *rest->record;
  const int64_t end = int64_t{noteRecord.duration} + noteRecord.position;
  if (!FitsPosition(end) || end % grid == 0) return true;
  const int64_t boundary = (end / grid + 1) * grid;
  const int64_t restEnd = int64_t{restRecord.duration} + restRecord.position;
  if (!FitsPosition(restEnd) || restEnd < boundary) return true;

  const int64_t delta = boundary - end;
  const int64_t noteDuration = noteRecord.duration + delta;
  const int64_t restDuration = restRecord.duration - delta;
  const int64_t restPosition = restRecord.position + delta;
  // A rest that began after the note's end would go below zero, a note past 32767 units would wrap, and a
  // note of negative duration could be brought to 0 and then deleted with the empty rests: each would
  // corrupt the score, so such a pair stays as it is.
  if (noteDuration == 0 || !FitsDuration(noteDuration) || !FitsDuration(restDuration) ||
      !FitsPosition(restPosition)) {
    return true;
  }

  noteRecord.duration = static_cast<int16_t>(noteDuration);
  restRecord.duration = static_cast<int16_t>(restDuration);
  restRecord.position = static_cast<int32_t>(restPosition);
  return true;
}
