// FCNoteEndChanger: the handler of both commands. Where a note ends off the grid and the next entry of its
// layer is a rest reaching the next grid line, the note is lengthened to that line and the rest shortened
// from its front, in place in the host's records.
#pragma once

#include <cstdint>

#include "framework/iterator_handler.h"

class FCNoteEndChanger : public FCIteratorHandler {
 public:
  static constexpr int32_t kEighthGrid = 512;    // duration units
  static constexpr int32_t kQuarterGrid = 1024;  // duration units

  explicit FCNoteEndChanger(bool useQuarterGrid = false) : useQuarterGrid(useQuarterGrid) {}

  // Takes an FCNoteEntry and aligns its end as above; true in every case. A pair whose change would make the
  // rest's duration negative, the note's duration 0, or a duration or position out of its field's range is
  // left unchanged.
  bool Iterate(__FCBase* object) override;

  const bool useQuarterGrid;  // false: 512-unit grid; true: 1024-unit grid
};
