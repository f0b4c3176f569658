// Matching written notes to a result; see app/note_matching.h.
#include "app/note_matching.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "app/capture.h"
#include "simhost/host_bytes.h"

namespace app {

// Lists the document's notes with their place in the score. Position and duration come from the
// document's entry, while the pitches come from the score's elements that the entry goes back to,
// found by its host index within the layer. A layer with no source or outside the score's measures
// is passed over, as is an entry whose index leads nowhere.
std::vector<ResultNote> ResultNotes(const musicxml::ImportedScore& score, const simhost::Document& document,
                                    const RecordOrigin* origin) {
  const std::vector<WrittenMeasure> measures = ReadWrittenMusic(score).measures;
  const std::set<simhost::LayerKey> carried = CarriedLayers(score);
  std::vector<ResultNote> notes;
  for (const auto& [key, contents] : document.layers) {
    const auto sources = score.sources.find(key);
    if (carried.count(key) != 0 || sources == score.sources.end() || key.measure < 1 ||
        static_cast<size_t>(key.measure) > measures.size())
      continue;
    const std::vector<int>* map = nullptr;
    if (origin != nullptr) {
      const auto found = origin->find(key);
      if (found != origin->end()) map = &found->second;
    }
    for (const host::EntryRecord& entry : contents.entries) {
      if (!entry.IsNote()) continue;
      int index = simhost::FindEntryHostIndex(entry, key);
      // The map turns an index in the document into one in the source: with a map of 0, 1, 5,
      // index 2 leads to source 5. An index outside the map becomes -1 and is dropped below. A
      // layer without a map keeps its own index.
      if (map != nullptr)
        index =
            index >= 0 && static_cast<size_t>(index) < map->size() ? (*map)[static_cast<size_t>(index)] : -1;
      if (index < 0 || static_cast<size_t>(index) >= sources->second.size()) continue;
      ResultNote note;
      note.part = score.staves.at(static_cast<size_t>(key.staff - 1)).partIndex;
      note.onset = ScoreTime(measures, key.measure, entry.position);
      note.duration = entry.duration;
      for (const pugi::xml_node element : sources->second[static_cast<size_t>(index)].elements) {
        const int midi = MidiKey(element);
        // An element without a key adds no pitch; a note left with none stays in the list, but
        // MatchNotes cannot find it.
        if (midi >= 0) note.pitches.push_back(midi);
      }
      std::sort(note.pitches.begin(), note.pitches.end());
      notes.push_back(note);
    }
  }
  return notes;
}

// Pairs written notes with results greedily, in the written order, looking each up by the last of
// its pitches. Whatever no pass finds keeps the outcome Lost and the index -1.
Matching MatchNotes(const WrittenMusic& written, const std::vector<ResultNote>& results, bool acrossParts) {
  // Each (part, key) of the results: the notes that sound it, and whether it has been found.
  std::map<std::pair<int, int>, std::vector<int>> byKey;
  for (size_t r = 0; r < results.size(); ++r) {
    // A chord is listed under each of its pitches, and use is tracked for each pitch, so two
    // written notes with different last pitches can both be found in one result chord.
    for (const int pitch : results[r].pitches)
      byKey[{acrossParts ? 0 : results[r].part, pitch}].push_back(static_cast<int>(r));
  }
  std::map<std::pair<int, int>, std::vector<bool>> taken;
  Matching matching;
  matching.outcomes.assign(written.notes.size(), Outcome::Lost);
  matching.found.assign(written.notes.size(), -1);
  // Pass 0: at the written onset; pass 1: the nearest other onset within a quarter.
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass runs over all the notes before the second begins, so a displaced note cannot
    // take a result that a later written note matches at its own onset.
    for (size_t w = 0; w < written.notes.size(); ++w) {
      const WrittenNote& note = written.notes[w];
      // A tied-on note is not searched for and takes no result, so its found index stays -1.
      if (note.tiedOn) {
        matching.outcomes[w] = Outcome::Held;
        continue;
      }
      if (matching.found[w] >= 0 || note.pitches.empty()) continue;
      const std::pair<int, int> where{acrossParts ? 0 : note.part, note.pitches.back()};
      const auto candidates = byKey.find(where);
      if (candidates == byKey.end()) continue;
      std::vector<bool>& used = taken[where];
      // The first visit to a key makes the flags, all false; later visits ask for the same size
      // and leave them as they are.
      used.resize(candidates->second.size());
      int best = -1;
      int64_t bestDistance = std::numeric_limits<int64_t>::max();
      for (size_t c = 0; c < candidates->second.size(); ++c) {
        if (used[c]) continue;
        const int64_t distance =
            std::llabs(results[static_cast<size_t>(candidates->second[c])].onset - note.onset);
        // The second pass stops short of a full quarter: a distance of 1023 fits and 1024 does
        // not.
        const bool fits = pass == 0 ? distance <= kMatchTolerance : distance < 1024;
        // Being strict, the comparison keeps the earlier candidate when two are equally far away.
        if (fits && distance < bestDistance) {
          best = static_cast<int>(c);
          bestDistance = distance;
        }
      }
      if (best < 0) continue;
      used[static_cast<size_t>(best)] = true;
      const int r = candidates->second[static_cast<size_t>(best)];
      matching.found[w] = r;
      const int64_t difference = results[static_cast<size_t>(r)].duration - note.duration;
      // A note found in the second pass is Moved whatever its duration. For the others the sign
      // decides once the difference exceeds the tolerance: negative is Short, positive is Past.
      matching.outcomes[w] = pass == 1                                   ? Outcome::Moved
                             : std::llabs(difference) <= kMatchTolerance ? Outcome::Exact
                             : difference < 0                            ? Outcome::Short
                                                                         : Outcome::Past;
    }
  }
  return matching;
}

// Tells for each written rest whether a found note sounds into it. Only notes written in the
// rest's own layer are compared, and with the time they have in the result, not the written one.
std::vector<bool> FilledRests(const WrittenMusic& written, const Matching& matching,
                              const std::vector<ResultNote>& results) {
  std::map<simhost::LayerKey, std::vector<size_t>> notesOf;
  for (size_t w = 0; w < written.notes.size(); ++w)
    if (matching.found[w] >= 0) notesOf[written.notes[w].key].push_back(w);
  std::vector<bool> filled(written.rests.size(), false);
  for (size_t r = 0; r < written.rests.size(); ++r) {
    const WrittenRest& rest = written.rests[r];
    const auto notes = notesOf.find(rest.key);
    if (notes == notesOf.end()) continue;
    for (const size_t w : notes->second) {
      const ResultNote& note = results[static_cast<size_t>(matching.found[w])];
      // The earlier end less the later start: a note from 0 to 1536 and a rest from 1024 to 2048
      // share 512 units. Spans that do not meet give zero or less, which never passes the test.
      const int64_t overlap =
          std::min(note.onset + note.duration, rest.onset + rest.duration) - std::max(note.onset, rest.onset);
      if (overlap > kMatchTolerance) filled[r] = true;
    }
  }
  return filled;
}

}  // namespace app
