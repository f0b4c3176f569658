// Writing the command's result back into the score's own text: the original bytes, with only the elements
// that changed rewritten. Used by the brenvar program, its tests and the fuzzer.
#pragma once

#include <string>
#include <vector>

#include "musicxml/imported_score.h"
#include "simhost/document.h"

namespace musicxml {

struct WriteBackResult {
  std::string xml;  // UTF-8 root file text; == score.file.xml when nothing changed
  // What was done beyond re-notation (Kind::Done), at its place: "divisions raised from 3 to 6" at the part's
  // first <divisions>, a removed rest's belongings moved at the rest.
  std::vector<ScoreNote> notes;
};

// `after` is score.document after the command. Each record of each layer of `after` names its source
// through its host bytes (simhost::FindEntryHostIndex). A changed note or rest gets its new <duration> and a
// notation that says the same value (type, dots, time-modification; tied notes or several rests where no
// single value does); beams and tuplet brackets that no longer fit are mended (a beam that crosses a barline
// on both sides of it, a measure that did not change rewritten for that alone); a removed rest or forward
// disappears, its notations and lyrics going to the note that took its time (a note says so); backups and
// forwards around changed entries are retimed so that every element keeps its time; divisions are raised
// (and every duration of the part rescaled) only where a new value cannot be written in the current ones.
// Everything else is copied byte for byte. What the writer's plan cannot write is left as it was, the whole
// voice of that measure, with a note ("Oboe (P1), m.3, voice 1, line 93: carried unchanged (...)"): a new
// value that no note values say, a removed rest that would take something with it, a measure whose changes
// would push an element before its start, and new values that need the part's divisions raised past the
// reader's limits (kMaxDivisions, kMaxDurationDivisions). RunCommand puts those voices back in the
// result it keeps, with the writing (WriteBackLeaving), so that its result is what is written. Errors: an
// `after` that is not the command's result on this score (a record without a source, an entry moved past its
// neighbours), the first such layer in key order; else a voice of a measure whose durations would add up to
// other than they did; and what the writer finds wrong with its own plan when it writes it (edits that
// overlap, a value that is no whole number of the divisions): faults of the writer, which the fuzzer looks
// for.
Result<WriteBackResult> WriteBack(const ImportedScore& score, const simhost::Document& after);

// A layer of the command's result that the writer leaves as it was.
struct UnsaidLayer {
  simhost::LayerKey key;
  std::string reason;      // "no note values say a duration of 1173/1778 quarters" (musicxml/reasons.h)
  pugi::xml_node element;  // the note or rest concerned
};

// The layers of `after` (as for WriteBack) that WriteBack would leave as they were, decided by its own
// plan (nothing is written), in key order. None when `after` is not the command's result on the score
// (WriteBack says what is wrong with it).
std::vector<UnsaidLayer> UnsaidLayers(const ImportedScore& score, const simhost::Document& after);

// WriteBack planned and written once, with the layers it left apart: `written` holds no note for them, and
// is what WriteBack gives for `after` with those layers put back as they were. `left` is UnsaidLayers'
// (none when `after` is not the command's result). For RunCommand, which puts them back and keeps the write.
struct PlannedWriteBack {
  Result<WriteBackResult> written;
  std::vector<UnsaidLayer> left;
};
PlannedWriteBack WriteBackLeaving(const ImportedScore& score, const simhost::Document& after);

}  // namespace musicxml
