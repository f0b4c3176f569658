// Writing the command's result back into the score's own text: the original bytes, with only the elements
// that changed rewritten. Used by the brenvar program, its tests and the fuzzer.
#pragma once

#include <string>
#include <vector>

#include "musicxml/imported_score.h"
#include "simhost/document.h"

namespace musicxml {

struct WriteBackResult {
  std::string xml;                 // UTF-8 root file text; == score.file.xml when nothing changed
  std::vector<std::string> notes;  // what was done beyond re-notation ("divisions of part P1 raised to 6")
};

// `after` is score.document after the command. Each record of each layer of `after` names its source
// through its host bytes (simhost::FindEntryHostIndex). A changed note or rest gets its new <duration> and a
// notation that says the same value (type, dots, time-modification; tied notes or several rests where no
// single value does); beams and tuplet brackets that no longer fit are mended; a removed rest or forward
// disappears; backups and forwards around changed entries are retimed so that every element keeps its
// time; divisions are raised (and every duration of the part rescaled) only where a new value cannot be
// written in the current ones. Everything else is copied byte for byte. Errors: an `after` that is not the
// command's result on this score (a record without a source, an entry moved past its neighbours).
Result<WriteBackResult> WriteBack(const ImportedScore& score, const simhost::Document& after);

}  // namespace musicxml
