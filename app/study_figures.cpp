// The study's figures for one score; see app/study_figures.h.
#include "app/study_figures.h"

#include <limits>
#include <utility>

#include "app/midi_file.h"
#include "app/note_matching.h"
#include "app/played_capture.h"
#include "app/quantized_capture.h"
#include "app/written_music.h"
#include "musicxml/joined_rests.h"
#include "musicxml/reader.h"
#include "musicxml/score_run.h"

namespace app {
namespace {

void Add(simhost::ChangeCounts& sum, const simhost::ChangeCounts& more) {
  sum.notesLengthened += more.notesLengthened;
  sum.restsShortened += more.restsShortened;
  sum.restsDeleted += more.restsDeleted;
  sum.otherChanges += more.otherChanges;
}

// sum[name] creates a zeroed entry for a name not met before, so the result holds the names of
// both maps and a name found on one side keeps its figures.
void Add(std::map<std::string, WayFigures>& sum, const std::map<std::string, WayFigures>& more) {
  for (const auto& [name, ways] : more) {
    WayFigures& into = sum[name];
    for (size_t w = 0; w < ways.size(); ++w) into[w] += ways[w];
  }
}

// The document without the layers the study leaves out.
simhost::Document Counted(simhost::Document document, const std::set<simhost::LayerKey>& carried) {
  // The document is taken by value, so the caller's copy keeps its layers. Erasing a key that is
  // not there does nothing.
  for (const simhost::LayerKey& key : carried) document.layers.erase(key);
  return document;
}

// Every measure of the part's staves.
host::RegionRecord PartRegion(const musicxml::ImportedScore& score, const musicxml::PartSource& part) {
  host::RegionRecord region{};
  // firstStaff counts from 0 and slots from 1, with the end slot included: firstStaff 2 with 2
  // staves gives slots 3 to 4.
  region.startSlot = static_cast<int16_t>(part.firstStaff + 1);
  region.endSlot = static_cast<int16_t>(part.firstStaff + part.staffCount);
  region.startMeasure = 1;
  region.endMeasure = static_cast<int16_t>(score.measures.size());
  region.startPosition = 0;
  // The largest position stands for the end of the last measure, whatever that measure's length.
  region.endPosition = std::numeric_limits<int32_t>::max();
  return region;
}

// An empty request asks for the whole score. If it cannot be resolved the list is empty, and the
// commands then run on no region instead of the study failing.
std::vector<host::RegionRecord> Whole(const musicxml::ImportedScore& score) {
  musicxml::Result<std::vector<host::RegionRecord>> regions = musicxml::ResolveSelection(score, {});
  return regions.ok() ? *regions.value : std::vector<host::RegionRecord>{};
}

void Count(Restored& restored, Outcome outcome) {
  switch (outcome) {
    case Outcome::Exact:
      ++restored.exact;
      break;
    case Outcome::Short:
      ++restored.short_;
      break;
    case Outcome::Past:
      ++restored.past;
      break;
    case Outcome::Moved:
      ++restored.moved;
      break;
    case Outcome::Lost:
      ++restored.lost;
      break;
    // Held adds to no counter; notes tied on from an earlier one are counted separately, in
    // Figures::held.
    case Outcome::Held:
      break;
  }
}

// The result notes of each way: the capture with nothing done, then after each command.
struct WayResults {
  // Indexed by way: kNothing for the untouched capture, then the ways of RunWays moved up by one.
  std::array<std::vector<ResultNote>, kWays> notes;
  bool acrossParts = false;
};

constexpr std::array<int16_t, 2> kCommands = {musicxml::kEighthsCommand, musicxml::kQuartersCommand};

// The document after each way but nothing, [WayOf(command, joined) - 1]: on score.document, or on
// `capture` (a capture of the score in its layout) when given; the rests joined as `joining` admits them.
std::array<simhost::Document, kWays - 1> RunWays(const musicxml::ImportedScore& score,
                                                 const musicxml::RestJoining& joining,
                                                 const simhost::Document* capture = nullptr) {
  const std::vector<host::RegionRecord> whole = Whole(score);
  // The joining depends only on the starting document, so it is worked out once and used for both
  // commands.
  const musicxml::JoinedRests joined =
      musicxml::JoinRests(capture != nullptr ? *capture : score.document, joining);
  std::array<simhost::Document, kWays - 1> after;
  // Each run starts from the same document, never from the result of another, so the four results
  // can be compared with one another and with the untouched capture.
  for (const int16_t command : kCommands) {
    musicxml::RunResult alone = capture != nullptr ? musicxml::RunCommandOn(score, *capture, command, whole)
                                                   : musicxml::RunCommand(score, command, whole);
    musicxml::RunResult together = capture != nullptr
                                       ? musicxml::RunCommandOn(score, *capture, command, whole, &joined)
                                       : musicxml::RunCommand(score, command, whole, false, joined);
    // WayOf numbers the ways with "nothing" included, while this array leaves it out; hence the 1
    // taken off here and added back where the results are stored in WayResults.
    after[static_cast<size_t>(WayOf(command, false) - 1)] = std::move(alone.after);
    after[static_cast<size_t>(WayOf(command, true) - 1)] = std::move(together.after);
  }
  return after;
}

// For a capture that was read back as a score of its own: the commands run on its own document and
// layout, and its rests join by its own rules, with no link to the written score until the notes
// are matched.
WayResults OfImported(const musicxml::ImportedScore& captured) {
  WayResults results;
  results.notes[kNothing] = ResultNotes(captured, captured.document);
  const std::array<simhost::Document, kWays - 1> after =
      RunWays(captured, musicxml::ScoreRestJoining(captured));
  for (size_t w = 0; w < after.size(); ++w) results.notes[1 + w] = ResultNotes(captured, after[w]);
  return results;
}

// Which rests of the simple capture join: a gap's rest always, a written rest as the written score says.
musicxml::RestJoining CaptureRestJoining(const musicxml::ImportedScore& score, const Capture& capture) {
  // The returned function keeps a reference to the capture, so the capture must outlive it. Its
  // answer is nullopt for a rest that must not join and a string for one that may.
  return [written = musicxml::ScoreRestJoining(score), &capture](const simhost::LayerKey& key,
                                                                 size_t index) -> std::optional<std::string> {
    const auto origin = capture.origin.find(key);
    // A layer without recorded origins is looked up in the written score under the same index.
    if (origin == capture.origin.end()) return written(key, index);
    if (index >= origin->second.size()) return std::nullopt;
    // An origin is the index of the written element, or negative for a rest the capture put in.
    // With origins {0, -1, 1}, element 1 is a gap's rest and joins, while element 2 is judged as
    // written element 1.
    const int source = origin->second[index];
    if (source < 0) return std::string();
    return written(key, static_cast<size_t>(source));
  };
}

}  // namespace

std::string CaptureName(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::Simple:
      return "simple";
    case CaptureKind::Quantized:
      return "quantized";
    case CaptureKind::Played:
      return "played";
  }
  // Reached only for a value outside the enumeration.
  return "simple";
}

Restored& Restored::operator+=(const Restored& other) {
  exact += other.exact;
  short_ += other.short_;
  past += other.past;
  moved += other.moved;
  lost += other.lost;
  spoiled += other.spoiled;
  return *this;
}

// The arrays are added slot by slot, so both sides must use the same order of ways. The figures by
// value and by place are merged by name.
Figures& Figures::operator+=(const Figures& other) {
  notes += other.notes;
  rests += other.rests;
  for (size_t c = 0; c < written.size(); ++c) Add(written[c], other.written[c]);
  captured += other.captured;
  held += other.held;
  for (size_t w = 0; w < restored.size(); ++w) {
    restored[w] += other.restored[w];
    filled[w] += other.filled[w];
  }
  Add(byValue, other.byValue);
  Add(byPlace, other.byPlace);
  return *this;
}

// First come the counts of the written score and the effect of the commands on it, then one
// capture is made and the commands run on that, and last each written note is matched to the
// results of every way. Figures gather in the parts and are summed into the total at the end.
musicxml::Result<ScoreFigures> StudyScore(const musicxml::ImportedScore& score,
                                          const StudySettings& settings) {
  ScoreFigures result;
  result.path = score.file.path;
  const std::set<simhost::LayerKey> carried = CarriedLayers(score);
  // Adds the layers left out of the comparison to the items the reader itself could not hold.
  result.carriedVoices = static_cast<int>(carried.size() + score.carried.size());
  for (size_t p = 0; p < score.parts.size(); ++p) {
    PartFigures part;
    part.id = score.parts[p].id;
    part.name = score.parts[p].name;
    part.label = score.PartLabel(static_cast<int>(p));
    result.parts.push_back(std::move(part));
  }
  // Gives a reference into result.parts, so the list of parts must be complete before the first
  // use and must not grow afterwards.
  const auto part = [&](int index) -> Figures& {
    return result.parts.at(static_cast<size_t>(index)).figures;
  };

  // Every written note adds one to notes and one to either held or captured, so notes is the sum
  // of the two. A half note tied to a quarter counts as 2 notes: 1 captured and 1 held.
  const WrittenMusic written = ReadWrittenMusic(score);
  result.tempo = written.tempo;
  for (const WrittenNote& note : written.notes)
    ++(note.tiedOn ? part(note.part).held : part(note.part).captured);
  for (const WrittenNote& note : written.notes) ++part(note.part).notes;
  for (const WrittenRest& rest : written.rests) ++part(rest.part).rests;

  // The carried layers are taken out of both sides of the comparison; removing them from one only
  // would make them show up as changes.
  const simhost::Document before = Counted(score.document, carried);
  const std::array<simhost::Document, kWays - 1> asWritten =
      RunWays(score, musicxml::ScoreRestJoining(score));
  for (size_t w = 0; w < asWritten.size(); ++w) {
    const simhost::Document after = Counted(asWritten[w], carried);
    for (size_t p = 0; p < score.parts.size(); ++p) {
      simhost::ChangeCounts counts;
      // Only the counts are wanted here; the list of changed measures is dropped.
      simhost::CompareMeasures(before, after, PartRegion(score, score.parts[p]), &counts);
      result.parts[p].figures.written[w] = counts;
    }
  }

  WayResults results;
  if (settings.kind == CaptureKind::Simple) {
    // The capture must stay alive through this whole branch, as the joining function and the
    // origins passed to ResultNotes refer to it.
    Capture capture = CaptureScore(score, settings.gaps);
    // The joining reads the written score's elements through the capture's origins.
    const std::array<simhost::Document, kWays - 1> runs =
        RunWays(score, CaptureRestJoining(score, capture), &capture.document);
    results.notes[kNothing] = ResultNotes(score, capture.document, &capture.origin);
    for (size_t w = 0; w < runs.size(); ++w)
      results.notes[1 + w] = ResultNotes(score, runs[w], &capture.origin);
  } else {
    // Both remaining captures start from the same kind of seeded performance and differ in how it
    // becomes a score: written as quantized MusicXML here, or imported from a song.
    const std::vector<PlayedNote> performance = Perform(written, settings.performance);
    musicxml::Result<musicxml::ImportedScore> captured;
    if (settings.kind == CaptureKind::Quantized) {
      musicxml::ScoreFile file;
      // The added words make a reader's error name the capture and not the user's own file.
      file.path = score.file.path + " (quantized capture)";
      file.xml = QuantizedScoreText(score, written, performance);
      file.bytes = file.xml;
      captured = musicxml::ReadScore(std::move(file));
    } else {
      captured = ImportPerformance(PerformanceSong(score, written, performance), score.file.path);
    }
    // The error goes back to the caller, which decides whether this seed may be left out or the
    // study has to stop.
    if (!captured.ok()) return {std::nullopt, captured.error};
    results = OfImported(*captured.value);
    // A different number of parts means that part indexes no longer correspond, so the matching
    // below is told to look across all parts.
    results.acrossParts = captured.value->parts.size() != score.parts.size();
  }
  result.acrossParts = results.acrossParts;

  std::array<Matching, kWays> matchings;
  for (size_t w = 0; w < kWays; ++w) {
    // Each way is matched to the written music on its own, so a note may be exact in one way and
    // lost in another.
    matchings[w] = MatchNotes(written, results.notes[w], results.acrossParts);
    const std::vector<bool> filled = FilledRests(written, matchings[w], results.notes[w]);
    for (size_t r = 0; r < written.rests.size(); ++r)
      part(written.rests[r].part).filled[w] += filled[r] ? 1 : 0;
  }
  for (size_t n = 0; n < written.notes.size(); ++n) {
    const WrittenNote& note = written.notes[n];
    Figures& figures = part(note.part);
    for (size_t w = 0; w < kWays; ++w) {
      const Outcome outcome = matchings[w].outcomes[n];
      if (outcome == Outcome::Held) continue;
      Restored one;
      Count(one, outcome);
      // A note is spoiled when the untouched capture had it exact and the command did not leave it
      // so. This is counted on top of its outcome: a note going from Exact to Past adds 1 to past
      // and 1 to spoiled.
      if (w != kNothing && matchings[kNothing].outcomes[n] == Outcome::Exact && outcome != Outcome::Exact)
        one.spoiled = 1;
      // The same record goes into all three tallies, so the sums over byValue and over byPlace
      // each equal restored for that way.
      figures.restored[w] += one;
      figures.byValue[note.value][w] += one;
      figures.byPlace[note.place][w] += one;
    }
  }
  // The total is formed last, once the loops above have finished with the parts; added earlier it
  // would miss the restored figures.
  for (PartFigures& figures : result.parts) result.total += figures.figures;
  return {result, {}};
}

}  // namespace app
