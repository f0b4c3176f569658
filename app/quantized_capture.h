// The quantized capture: a seeded performance (app/performance.h) notated as real-time entry notates it,
// onsets and releases rounded to a grid of a 16th, as a MusicXML score that the study reads with the
// program's own reader. Used by the study's figures (app/study_figures.h) and its tests.
#pragma once

#include <string>
#include <vector>

#include "app/performance.h"
#include "app/written_music.h"
#include "musicxml/imported_score.h"

namespace app {

// The grid of the quantized capture in host units: a 16th.
inline constexpr int64_t kQuantizeGrid = 256;

// The score of the performance as real-time entry writes it, partwise MusicXML in UTF-8 with 1024 divisions
// to a quarter: the written score's parts (ids and names), staves and measures (numbers, pickups, time
// signatures); in each voice of each measure, each played note's onset and release rounded to the nearest
// 16th from the start of its measure (an onset at most a 16th before the measure's end, a release at most
// the measure's end and at most the next onset of its voice; notes whose onsets meet are one chord, held
// as long as the longest), at least a 16th long; the silence between notes as rests split at the beat, each
// piece the fewest standard values (RestValues). Pitches are spelled with sharps; no ties, beams or
// notations are written.
std::string QuantizedScoreText(const musicxml::ImportedScore& score, const WrittenMusic& music,
                               const std::vector<PlayedNote>& performance);

}  // namespace app
