// Notation rules that any MusicXML score the writer makes must keep, checked on the text itself: tuplet
// brackets, ties and beams well formed in each voice, and no fermata or lyric lost. Used by
// tests/musicxml/notation_checks_test.cpp over the corpus and its captures.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace musicxml {

// What `score` (partwise) breaks, one line each, "P1, measure 3, voice 1: ..." naming where the fault
// shows. Walked per part and voice in document order, across barlines:
// - a <tuplet type="start"> closed by a stop of its number (1 when absent) before another start of it, no
//   stop without a start, every note under an open bracket with a <time-modification>, of the ratio
//   (reduced) of the bracket's own <time-modification> (its start note's) or, nested, of the innermost;
// - each <tie type="start"> and <tied type="start"> (continue: stop and start) met by a stop of the same
//   kind on a note of the same pitch of the voice's next note or chord, no stop without a start;
// - per beam number, begin then continue* then end, no continue or end without a begin (grace notes' beams
//   apart from the others'; hooks ignored; a chord's beams read from its first note).
// Lines are the same for the same fault wherever the voice's notes move, so that the faults of an input
// and of what was written from it can be compared.
std::vector<std::string> NotationFaults(const pugi::xml_document& score);

// Fermatas (on notes) and lyrics counted per part and voice in `before` and `after`, one line for each
// count that differs: "P1, voice 1: 2 fermatas, was 3".
std::vector<std::string> MarkCountChanges(const pugi::xml_document& before, const pugi::xml_document& after);

// What `output`, written from `input`, breaks that `input` did not: the NotationFaults lines it has more of
// (a fault the input has already is the input's), then MarkCountChanges.
std::vector<std::string> FaultsBroughtIn(const pugi::xml_document& input, const pugi::xml_document& output);

}  // namespace musicxml
