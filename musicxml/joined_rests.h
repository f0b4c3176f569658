// Rests that follow one another in a voice joined into one before a command runs, and split again after it
// into the rests as written, so that a note followed by a 16th rest and a 64th rest is lengthened as if one
// rest followed it. Used by musicxml/score_run.h (RunCommand over a joined document), the brenvar program's
// jobs (--join-rests) and the study.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "musicxml/imported_score.h"
#include "simhost/document.h"

namespace musicxml {

// Whether record `index` of layer `key` may be part of a run: nullopt when it may not (a note, a forward,
// a rest that holds something that could not move); otherwise its class, and only rests of one class join
// ("" for plain values, "3:2" inside a triplet, ...).
using RestJoining = std::function<std::optional<std::string>(const simhost::LayerKey& key, size_t index)>;

// The rests of score.sources that may join (aligned with score.document): a <rest> with no notations, no
// lyric and nothing but a note, backup or forward just before it (RemovedHoldsNothing), of the class of its
// <time-modification>. A fermata, a lyric or a direction ends a run.
RestJoining ScoreRestJoining(const ImportedScore& score);

// One run as written: two or more rests, each beginning where the one before it ends.
struct RestRun {
  simhost::LayerKey key;
  std::vector<host::EntryRecord> rests;  // copies of the document's records, in order
};

struct JoinedRests {
  // The document with each run's first record lengthened to the run's end (its host bytes kept, so that it
  // still names the first rest) and the run's other records removed. The document's own host bytes are kept
  // in every record.
  simhost::Document document;
  std::vector<RestRun> runs;  // in layer order, then in order within the layer
};

// Every run of `document`: consecutive records of one layer, each a rest that `joining` admits, all of one
// class, each beginning where the one before ends, the run lasting at most 32767 units.
JoinedRests JoinRests(const simhost::Document& document, const RestJoining& joining);

// Maps each joined rest of `after` (JoinedRests::document after a command) back onto the rests it was made
// of. Of the joined rest's place after the command, [start, end of the run): the rests as written that lie
// inside it are given back as they were (all of them when the command did not touch the joined rest), the
// one that it begins inside is shortened from its front to that start, and those before it are gone (all
// of them when the command deleted the joined rest). A joined rest whose end moved is left as it is.
void SplitJoinedRests(const std::vector<RestRun>& runs, simhost::Document& after);

}  // namespace musicxml
