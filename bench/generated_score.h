// A generated MusicXML score of a given size, for the MusicXML benchmark: a string quartet in 4/4 whose
// measures cycle through note ends that the commands move (dotted 8ths before 16th rests, 8ths before 8th
// rests, triplets with rests, chords), so that a large share of its entries change.
#pragma once

#include <string>

namespace bench {

// Partwise MusicXML 4.0 text with at least `notes` <note> elements (rests included), ending on a whole
// measure of every part.
std::string GenerateScore(int notes);

}  // namespace bench
