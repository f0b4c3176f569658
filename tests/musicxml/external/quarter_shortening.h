// Scores made for the commands to work on: plain quarter notes shortened by a 16th rest that both commands
// must give back. Used by tests/musicxml/corpus_test.cpp and the shorten-quarters program of the external
// checks (scripts/check-musicxml --derive).
#pragma once

#include <cstdint>
#include <pugixml.hpp>

#include "musicxml/imported_score.h"

namespace musicxml {

// Multiplies every value given in divisions below `node` (divisions, durations, offsets) by `factor`: the
// same music in finer divisions.
void ScaleDivisions(pugi::xml_node node, int64_t factor);

// Edits score.xml (not the document or the sources, which then no longer match it): each plain quarter note
// (one note, no dot, tuplet, grace or tie) that starts on a beat, in a layer with nothing carried, becomes a
// dotted 8th followed by a 16th rest of its voice and staff, in divisions made four times finer so that a
// 16th always fits. Both commands must give every one its quarter back: it ends off the 8th grid and the
// rest reaches the beat. Returns how many notes were shortened.
int ShortenQuarterNotes(ImportedScore& score);

}  // namespace musicxml
