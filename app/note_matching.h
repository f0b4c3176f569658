// What became of each written note in a captured score after a command, or after nothing: the notes of a
// result found by part, pitch and onset, and each written note's outcome. Used by the study's figures
// (app/study_figures.h) and its tests.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "app/written_music.h"
#include "musicxml/imported_score.h"
#include "simhost/document.h"

namespace app {

// One note entry of a result (a chord is one).
struct ResultNote {
  int part = 0;              // into the result score's parts
  int64_t onset = 0;         // host units from the start of the score
  int64_t duration = 0;      // host units
  std::vector<int> pitches;  // MIDI key numbers, lowest first
};

// Each layer's record index -> the index of the source in score.sources that the record came from; a layer
// missing from it names its sources by their own index. -1 for a record with no source of its own (a
// gap's rest).
using RecordOrigin = std::map<simhost::LayerKey, std::vector<int>>;

// The note entries of `document` (score.document, or what a command made of it), their pitches from the
// sources that the records name (simhost::FindEntryHostIndex, through `origin` when given), their places
// from score's measures. Carried layers are left out.
std::vector<ResultNote> ResultNotes(const musicxml::ImportedScore& score, const simhost::Document& document,
                                    const RecordOrigin* origin = nullptr);

enum class Outcome {
  Exact,  // found at its written onset with its written duration
  Short,  // found at its onset, shorter than written
  Past,   // found at its onset, longer than written
  Moved,  // found only at another onset, less than a quarter away
  Lost,   // not found
  Held,   // tied into the next: not counted
};

// Units by which two onsets or durations may differ and be the same: a triplet's place is a fraction of a
// unit, and two readers may floor it differently.
inline constexpr int64_t kMatchTolerance = 8;

// The outcome of each written note (held notes Held), in written.notes' order, and the result note it was
// found as (-1 when Lost or Held). A note is looked for by its highest pitch among the result notes of its
// part (of every part when acrossParts: an import that merged the parts), first at its own onset for every
// note, then, for those not found, at the nearest other onset less than a quarter away; each result note's
// pitch is found once at most.
struct Matching {
  std::vector<Outcome> outcomes;
  std::vector<int> found;
};
Matching MatchNotes(const WrittenMusic& written, const std::vector<ResultNote>& results, bool acrossParts);

// For each written rest, whether a note found in the result (not Lost or Held) of the same voice of the same
// measure sounds into it by more than kMatchTolerance units.
std::vector<bool> FilledRests(const WrittenMusic& written, const Matching& matching,
                              const std::vector<ResultNote>& results);

}  // namespace app
