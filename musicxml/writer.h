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
// Everything else is copied byte for byte. Errors: an `after` that is not the command's result on this
// score (a record without a source, an entry moved past its neighbours); a new value that no note values
// say, a removed rest that would take something with it (RunCommand puts such layers back first, through
// UnsaidLayers); last, a voice of a measure whose durations would add up to other than they did. Of
// several faults the one reported is the first in the order of the checks: every layer compared, then each
// part's measures planned and its divisions raised, part by part, then the measures written, then the
// voices' totals.
Result<WriteBackResult> WriteBack(const ImportedScore& score, const simhost::Document& after);

// A layer of the command's result that the writer cannot write without losing something.
struct UnsaidLayer {
  simhost::LayerKey key;
  std::string reason;      // "no note values say a duration of 1173/1778 quarters" (musicxml/reasons.h)
  pugi::xml_node element;  // the note or rest concerned
};

// The layers of `after` (as for WriteBack) in which a changed note or rest has a new duration that no note
// values say (pieces below a 1024th, from absurd divisions), or a removed rest holds what cannot go to the
// note before it (a direction just before it, a fermata where that note has one: RemovedCannotMove), in key
// order: WriteBack would refuse the score over them. A layer that is not the command's result on the score is
// not among them (WriteBack says what is wrong with it).
std::vector<UnsaidLayer> UnsaidLayers(const ImportedScore& score, const simhost::Document& after);

}  // namespace musicxml
