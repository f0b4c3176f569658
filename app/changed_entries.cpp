// Which notes and rests a job's command changed, for the engravings that colour them; see
// app/changed_entries.h.
#include "app/changed_entries.h"

#include <algorithm>
#include <vector>

namespace app {
namespace {

bool InSelection(const ScoreJob& job, const simhost::LayerKey& key) {
  return std::any_of(job.regions.begin(), job.regions.end(), [&key](const host::RegionRecord& region) {
    return key.staff >= region.startSlot && key.staff <= region.endSlot &&
           key.measure >= region.startMeasure && key.measure <= region.endMeasure;
  });
}

bool Same(const host::EntryRecord& a, const host::EntryRecord& b) {
  return a.IsNote() == b.IsNote() && a.position == b.position && a.duration == b.duration;
}

const std::vector<host::EntryRecord>& EntriesOf(const simhost::Document& document,
                                                const simhost::LayerKey& key) {
  static const std::vector<host::EntryRecord> kNone;
  const simhost::LayerContents* contents = document.FindLayer(key);
  return contents == nullptr ? kNone : contents->entries;
}

// The element an entry is drawn by, when it has one (a forward or a gap draws nothing).
void MarkSource(const musicxml::EntrySource& source, std::set<pugi::xml_node>& marked) {
  if ((source.kind == musicxml::EntrySource::Kind::Note ||
       source.kind == musicxml::EntrySource::Kind::Rest) &&
      !source.elements.empty()) {
    marked.insert(source.elements.front());
  }
}

}  // namespace

// Before: every entry of the selection that the command changed or removed.
std::set<pugi::xml_node> MarkedBefore(const ScoreJob& job) {
  std::set<pugi::xml_node> marked;
  for (const auto& [key, sources] : job.score.sources) {
    if (!InSelection(job, key)) continue;
    const std::vector<host::EntryRecord>& before = EntriesOf(job.score.document, key);
    const std::vector<host::EntryRecord>& after = EntriesOf(job.run.after, key);
    for (size_t i = 0; i < before.size() && i < sources.size(); ++i) {
      const bool kept = std::any_of(after.begin(), after.end(),
                                    [&](const host::EntryRecord& entry) { return Same(entry, before[i]); });
      if (!kept) MarkSource(sources[i], marked);
    }
  }
  return marked;
}

// After: every entry of the score read back that begins inside a changed entry of the command's result and
// is of its kind: one value, or each piece of a tied note or of a rest said by several.
std::set<pugi::xml_node> MarkedAfter(const ScoreJob& job, const musicxml::ImportedScore& written) {
  std::set<pugi::xml_node> marked;
  for (const auto& [key, sources] : written.sources) {
    if (!InSelection(job, key)) continue;
    // The same voice in the command's result: layers are matched by the voice they hold.
    const std::string& voice =
        written.staves[static_cast<size_t>(key.staff - 1)].voices[static_cast<size_t>(key.layer)];
    const std::vector<std::string>& voices = job.score.staves[static_cast<size_t>(key.staff - 1)].voices;
    const auto found = std::find(voices.begin(), voices.end(), voice);
    if (found == voices.end()) continue;
    const simhost::LayerKey original{key.staff, key.measure, static_cast<int16_t>(found - voices.begin())};
    const std::vector<host::EntryRecord>& before = EntriesOf(job.score.document, original);
    std::vector<host::EntryRecord> changed;
    for (const host::EntryRecord& entry : EntriesOf(job.run.after, original)) {
      const bool kept = std::any_of(before.begin(), before.end(),
                                    [&](const host::EntryRecord& was) { return Same(was, entry); });
      if (!kept) changed.push_back(entry);
    }
    const std::vector<host::EntryRecord>& now = EntriesOf(written.document, key);
    for (size_t i = 0; i < now.size() && i < sources.size(); ++i) {
      const bool inside = std::any_of(changed.begin(), changed.end(), [&](const host::EntryRecord& entry) {
        return entry.IsNote() == now[i].IsNote() && now[i].position >= entry.position &&
               int64_t{now[i].position} < int64_t{entry.position} + entry.duration;
      });
      if (inside) MarkSource(sources[i], marked);
    }
  }
  return marked;
}

}  // namespace app
