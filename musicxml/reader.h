// Reading a MusicXML score into the simulated host's document (musicxml/imported_score.h says what goes
// where). Used by the brenvar program, its tests, the fuzzer and the benchmark.
#pragma once

#include "musicxml/imported_score.h"
#include "musicxml/measure_walker.h"
#include "musicxml/score_file.h"

namespace musicxml {

// The score in `file`. Errors (a message naming file.path and the line): malformed XML; a document that is
// not partwise MusicXML (timewise is named as such); divisions of 0, negative or above kMaxDivisions; a
// duration that is negative or above kMaxDurationDivisions; a time that exact 64-bit fractions cannot hold.
// A backup past the start of its measure goes back to the start, as notation programs read it, and every
// voice of that measure of the part is carried.
// Whatever the host's records cannot hold (a duration above 32767 units or below one unit, more than 20
// voices on a staff, more than 32767 entries in one voice of a measure: a frame's most) leaves that voice of
// that measure out of the document, carried unchanged and named in ImportedScore::carried.
Result<ImportedScore> ReadScore(ScoreFile file);

// The score in the file at `path`: ReadScoreFile, then ReadScore; their errors as they give them.
Result<ImportedScore> ReadScoreAt(const std::string& path);

}  // namespace musicxml
