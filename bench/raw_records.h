// The command's work on the host's raw records, shared by the benchmark's two floors: the rule that moves
// a note's end onto the grid, and the normalisation that the host expects of a frame before every save and
// deletion. Plain functions over host/records.h, sharing nothing with the plug-in.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace bench {

// Moves the note's end to the next grid line (grid in duration units) when the rest after it reaches that
// line, shortening the rest from its front. A pair whose change would make the rest negative, the note 0,
// or a duration or position leave its field stays as it is.
void AlignNoteEnd(host::EntryRecord& note, host::EntryRecord& rest, int32_t grid);

// One normalisation pass over every record of the frame: unique nonzero note ids mirrored into bits 16..20
// of their flags, vacant note slots zeroed, a placeholder note given to a record without notes; records
// whose note count is outside 0..12 are left alone. True when it gave a placeholder: only such a record
// changes in a second pass (its placeholder's id becomes 1); a third changes nothing.
bool NormaliseFrame(host::EntryFrame& frame);

}  // namespace bench
