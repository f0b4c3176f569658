// The text edits of one planned measure: changed notes and rests re-notated (tied pieces and rests added),
// removed rests and forwards taken out, backups and forwards retimed or inserted, beams and tuplet brackets
// of the changed voices mended. Used by musicxml/writer.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "musicxml/result.h"
#include "musicxml/score_note.h"
#include "musicxml/writer_beams.h"
#include "musicxml/writer_retime.h"
#include "musicxml/writer_text.h"

namespace musicxml {

// Writes planned measures of `source` one after another, keeping its buffers from one to the next. Does not
// own the source or the layout.
class MeasureWriter {
 public:
  MeasureWriter(const SourceText& source, const Layout& layout);
  ~MeasureWriter();

  // Appends the measure's edits of the source's original text, in Splice's order; values are written in
  // the divisions in effect times `scale` (the part's raise); and what was done beyond re-notation to
  // `notes`, each at its voice and element (a removed rest's belongings moved). Errors: a
  // value that is not a whole number of the raised divisions; a removed rest that would take something with
  // it (RemovedCannotMove).
  // `cut` names the voices' beam groups that cross this measure's barlines and that the neighbouring
  // measure cut: they begin or end here (the voice is mended even when nothing in it changed); `made` gets
  // those this measure cut, for its neighbours.
  Status Write(const MeasurePlan& plan, int64_t scale, std::vector<TextEdit>& edits,
               std::vector<ScoreNote>& notes, const BeamCuts& cut, BeamCuts& made);

  struct Buffers;  // what one measure's writing needs, kept with its capacity

 private:
  const SourceText& source_;
  const Layout& layout_;
  std::unique_ptr<Buffers> buffers_;
};

}  // namespace musicxml
