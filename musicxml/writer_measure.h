// The text edits of one planned measure: changed notes and rests re-notated (tied pieces and rests added),
// removed rests and forwards taken out, backups and forwards retimed or inserted, beams and tuplet brackets
// of the changed voices mended. Used by musicxml/writer.cpp.
#pragma once

#include <string>
#include <vector>

#include "musicxml/writer_retime.h"
#include "musicxml/writer_text.h"

namespace musicxml {

// Appends the measure's edits of `source`'s original text; values are written in the divisions in effect
// times `scale` (the part's raise). Error: a value that is not a whole number of the raised divisions.
std::string WriteMeasure(const MeasurePlan& plan, int64_t scale, const SourceText& source,
                         const Layout& layout, std::vector<TextEdit>& edits);

}  // namespace musicxml
