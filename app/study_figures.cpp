// The study's figures for one score; see app/study_figures.h.
#include "app/study_figures.h"

#include <limits>
#include <map>
#include <utility>

#include "musicxml/score_run.h"
#include "simhost/host_bytes.h"

namespace app {
namespace {

void Add(simhost::ChangeCounts& sum, const simhost::ChangeCounts& more) {
  sum.notesLengthened += more.notesLengthened;
  sum.restsShortened += more.restsShortened;
  sum.restsDeleted += more.restsDeleted;
  sum.otherChanges += more.otherChanges;
}

// The document without the layers the study leaves out.
simhost::Document Counted(simhost::Document document, const std::set<simhost::LayerKey>& carried) {
  // The parameter is a copy, so erasing here leaves the caller's document whole.
  for (const simhost::LayerKey& key : carried) document.layers.erase(key);
  return document;
}

// Every measure of the part's staves.
host::RegionRecord PartRegion(const musicxml::ImportedScore& score, const musicxml::PartSource& part) {
  // Slots count from 1 and include both ends, while firstStaff counts from 0: firstStaff 2 with
  // staffCount 2 gives slots 3 to 4.
  host::RegionRecord region{};
  region.startSlot = static_cast<int16_t>(part.firstStaff + 1);
  region.endSlot = static_cast<int16_t>(part.firstStaff + part.staffCount);
  region.startMeasure = 1;
  region.endMeasure = static_cast<int16_t>(score.measures.size());
  region.startPosition = 0;
  region.endPosition = std::numeric_limits<int32_t>::max();
  return region;
}

// Swaps a document into the score for as long as it lives.
class DocumentSwap {
 public:
  // Both objects are held by reference and must outlive this one. The destructor swaps them back
  // even when an exception leaves the scope.
  DocumentSwap(musicxml::ImportedScore& score, simhost::Document& document)
      : score_(score), document_(document) {
    std::swap(score_.document, document_);
  }
  ~DocumentSwap() { std::swap(score_.document, document_); }
  // A copy would swap a second time when destroyed and so undo the restoring, hence no copying.
  DocumentSwap(const DocumentSwap&) = delete;
  DocumentSwap& operator=(const DocumentSwap&) = delete;

 private:
  musicxml::ImportedScore& score_;
  simhost::Document& document_;
};

// Sets exactly one of the three counters to 1, so the sums over a layer add up to its captured
// notes. With 1024 written, 1024 is exact, 768 short and 1536 past. An entry that is gone or has
// become a rest counts as short.
Restored Compare(const CapturedNote& note, const host::EntryRecord* after) {
  Restored restored;
  if (after == nullptr || !after->IsNote() || after->duration < note.written) {
    restored.short_ = 1;
  } else if (after->duration == note.written) {
    restored.exact = 1;
  } else {
    restored.past = 1;
  }
  return restored;
}

}  // namespace

Restored& Restored::operator+=(const Restored& other) {
  exact += other.exact;
  short_ += other.short_;
  past += other.past;
  return *this;
}

Figures& Figures::operator+=(const Figures& other) {
  notes += other.notes;
  rests += other.rests;
  for (size_t c = 0; c < written.size(); ++c) Add(written[c], other.written[c]);
  captured += other.captured;
  held += other.held;
  for (size_t w = 0; w < restored.size(); ++w) restored[w] += other.restored[w];
  return *this;
}

// Works in two passes over the same score: the commands on the document as written, compared
// measure by measure, then the commands on a capture of it, compared note by note. Figures are
// gathered per part and summed into the total at the end.
ScoreFigures StudyScore(musicxml::ImportedScore& score, const CaptureOptions& options) {
  ScoreFigures result;
  result.path = score.file.path;
  const std::set<simhost::LayerKey> carried = CarriedLayers(score);
  result.carriedVoices = static_cast<int>(carried.size() + score.carried.size());
  // Parts are added in the score's order, so one index serves both score.parts and result.parts
  // below.
  for (size_t p = 0; p < score.parts.size(); ++p) {
    PartFigures part;
    part.id = score.parts[p].id;
    part.name = score.parts[p].name;
    part.label = score.PartLabel(static_cast<int>(p));
    result.parts.push_back(std::move(part));
  }
  // Finds the figures of the part that owns a layer's staff. Staff numbers count from 1 and
  // score.staves from 0, hence the subtraction; at() throws on a staff outside the table.
  const auto part = [&](const simhost::LayerKey& key) -> Figures& {
    const size_t index = static_cast<size_t>(score.staves.at(static_cast<size_t>(key.staff - 1)).partIndex);
    return result.parts.at(index).figures;
  };

  for (const auto& [key, contents] : score.document.layers) {
    if (carried.count(key) != 0) continue;
    for (const host::EntryRecord& entry : contents.entries)
      ++(entry.IsNote() ? part(key).notes : part(key).rests);
  }

  musicxml::Result<std::vector<host::RegionRecord>> regions = musicxml::ResolveSelection(score, {});
  const std::vector<host::RegionRecord> whole =
      regions.ok() ? *regions.value : std::vector<host::RegionRecord>{};
  const simhost::Document before = Counted(score.document, carried);
  for (const int16_t command : {musicxml::kEighthsCommand, musicxml::kQuartersCommand}) {
    // The command runs on the full score, and carried layers are dropped only from its result.
    // They are dropped from both sides of the comparison, so they cannot show up as changes.
    const simhost::Document after = Counted(musicxml::RunCommand(score, command, whole).after, carried);
    for (size_t p = 0; p < score.parts.size(); ++p) {
      simhost::ChangeCounts counts;
      simhost::CompareMeasures(before, after, PartRegion(score, score.parts[p]), &counts);
      result.parts[p].figures.written[static_cast<size_t>(command)] = counts;
    }
  }

  Capture capture = CaptureScore(score, options);
  std::array<simhost::Document, 2> runs;
  {
    // Inside this block score.document is the capture and capture.document holds the original. The
    // block must end before capture.document is read below as the "nothing" way, or that way would
    // be measured on the score as written.
    const DocumentSwap swap(score, capture.document);
    for (const int16_t command : {musicxml::kEighthsCommand, musicxml::kQuartersCommand})
      runs[static_cast<size_t>(command)] = musicxml::RunCommand(score, command, whole).after;
  }
  for (const auto& [key, index] : capture.held) {
    (void)index;
    ++part(key).held;
  }
  for (const CapturedNote& note : capture.notes) ++part(note.key).captured;
  // Nothing done is the capture itself.
  const std::array<const simhost::Document*, kWays> ways{&capture.document, &runs[0], &runs[1]};
  for (size_t w = 0; w < ways.size(); ++w) {
    // For each way, maps a layer's host indexes to its entries. A layer's map is built when its
    // first captured note comes up and reused for the rest. The pointers lead into the way's
    // document, which must not change meanwhile.
    std::map<simhost::LayerKey, std::map<int, const host::EntryRecord*>> byIndex;
    for (const CapturedNote& note : capture.notes) {
      auto [found, added] = byIndex.try_emplace(note.key);
      if (added) {
        if (const simhost::LayerContents* layer = ways[w]->FindLayer(note.key)) {
          for (const host::EntryRecord& entry : layer->entries)
            found->second[simhost::FindEntryHostIndex(entry, note.key)] = &entry;
        }
      }
      // Notes are matched by host index, not by place in the layer, since a command can delete
      // rests and shift the places. A layer or index that is not found gives null, which Compare
      // counts as short.
      const auto record = found->second.find(note.capturedIndex);
      part(note.key).restored[w] += Compare(note, record == found->second.end() ? nullptr : record->second);
    }
  }
  for (PartFigures& figures : result.parts) result.total += figures.figures;
  return result;
}

}  // namespace app
