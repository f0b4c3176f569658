// Runs of rests joined before a command and split after it; see musicxml/joined_rests.h.
#include "musicxml/joined_rests.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "musicxml/writer_note.h"

namespace musicxml {
namespace {

// The record carries the host bytes of `original`: the host moves them with the entry.
bool SameEntry(const host::EntryRecord& record, const host::EntryRecord& original) {
  // Position and duration are not compared: JoinRests lengthens the first rest and a command may
  // move it, yet it must still match the first rest of its run.
  return std::memcmp(record.hostBytes0, original.hostBytes0, sizeof record.hostBytes0) == 0 &&
         std::memcmp(record.hostBytes6, original.hostBytes6, sizeof record.hostBytes6) == 0 &&
         std::memcmp(record.hostBytes12, original.hostBytes12, sizeof record.hostBytes12) == 0 &&
         std::memcmp(record.hostBytes140, original.hostBytes140, sizeof record.hostBytes140) == 0;
}

// A cheap lookup key for SplitJoinedRests. Different records may share it, so a hit must be
// confirmed with SameEntry.
uint32_t FirstBytes(const host::EntryRecord& record) {
  uint32_t bytes = 0;
  std::memcpy(&bytes, record.hostBytes0, sizeof bytes);
  return bytes;
}

int64_t EndOf(const host::EntryRecord& record) { return int64_t{record.position} + record.duration; }

// The rests as written that the joined rest, now at [start, end of the run), stands for.
void AppendSplit(const RestRun& run, const host::EntryRecord& joined, std::vector<host::EntryRecord>& out) {
  const int64_t start = joined.position;
  // Splitting holds only while the joined rest still ends where the run ended and starts no
  // earlier than it did; otherwise the record is passed on whole.
  if (EndOf(joined) != EndOf(run.rests.back()) || start < run.rests.front().position) {
    out.push_back(joined);
    return;
  }
  for (const host::EntryRecord& rest : run.rests) {
    // For rests [0, 256) and [256, 320) with the joined rest now starting at 100, the first
    // becomes [100, 256), 156 units long, and the second is unchanged. Starting at 256, the first
    // is dropped, since its end is not after the start.
    if (EndOf(rest) <= start) continue;
    host::EntryRecord kept = rest;
    if (rest.position < start) {
      kept.duration = static_cast<int16_t>(EndOf(rest) - start);
      kept.position = static_cast<int32_t>(start);
    }
    out.push_back(kept);
  }
}

}  // namespace

RestJoining ScoreRestJoining(const ImportedScore& score) {
  // The score is captured by reference and must outlive the returned function.
  return [&score](const simhost::LayerKey& key, size_t index) -> std::optional<std::string> {
    const auto sources = score.sources.find(key);
    if (sources == score.sources.end() || index >= sources->second.size()) return std::nullopt;
    const EntrySource& source = sources->second[index];
    if (source.kind != EntrySource::Kind::Rest || source.carried || source.elements.size() != 1)
      return std::nullopt;
    const pugi::xml_node rest = source.elements.front();
    if (!RemovedHoldsNothing(rest)) return std::nullopt;
    const pugi::xml_node ratio = rest.child("time-modification");
    if (!ratio) return std::string();
    // Only the two counts make the class, so a 3:2 rest joins other 3:2 rests but not a plain one,
    // whose class is the empty string.
    return std::string(ratio.child_value("actual-notes")) + ":" + ratio.child_value("normal-notes");
  };
}

JoinedRests JoinRests(const simhost::Document& document, const RestJoining& joining) {
  JoinedRests joined;
  joined.document = document;
  for (auto& [key, contents] : joined.document.layers) {
    std::vector<host::EntryRecord>& entries = contents.entries;
    std::vector<host::EntryRecord> kept;
    bool changed = false;
    for (size_t i = 0; i < entries.size();) {
      // A note, or a rest that may not join, gives no kind; the loop below then does not run and
      // the record is kept as it is.
      const std::optional<std::string> kind = entries[i].IsNote() ? std::nullopt : joining(key, i);
      size_t end = i + 1;
      // The bound on end comes first because the later tests read entries[end]. The length limit
      // keeps the joined duration within int16_t: of touching 4096-unit rests, seven join to
      // 28672, and the eighth, which would reach 32768, starts a new run.
      while (kind && end < entries.size() && !entries[end].IsNote() &&
             entries[end].position == EndOf(entries[end - 1]) &&
             EndOf(entries[end]) - entries[i].position <= INT16_MAX && joining(key, end) == kind) {
        ++end;
      }
      if (end - i < 2) {
        kept.push_back(entries[i++]);
        continue;
      }
      // The rests are copied before the first is lengthened, so the run keeps the durations as
      // written.
      RestRun run{
          key, {entries.begin() + static_cast<ptrdiff_t>(i), entries.begin() + static_cast<ptrdiff_t>(end)}};
      host::EntryRecord first = entries[i];
      first.duration = static_cast<int16_t>(EndOf(entries[end - 1]) - first.position);
      kept.push_back(first);
      joined.runs.push_back(std::move(run));
      changed = true;
      i = end;
    }
    // Replaced only once the whole layer is read: until then, indexes passed to joining must match
    // the document's original records.
    if (changed) entries = std::move(kept);
  }
  return joined;
}

void SplitJoinedRests(const std::vector<RestRun>& runs, simhost::Document& after) {
  // The runs of each layer by the first host bytes of their joined record.
  std::map<simhost::LayerKey, std::multimap<uint32_t, const RestRun*>> byLayer;
  // The map holds pointers into runs, which stay valid because runs is not changed here.
  for (const RestRun& run : runs) byLayer[run.key].emplace(FirstBytes(run.rests.front()), &run);
  for (const auto& [key, layerRuns] : byLayer) {
    const auto layer = after.layers.find(key);
    if (layer == after.layers.end()) continue;
    std::vector<host::EntryRecord>& entries = layer->second.entries;
    std::vector<host::EntryRecord> split;
    split.reserve(entries.size());
    for (const host::EntryRecord& record : entries) {
      const RestRun* run = nullptr;
      const auto [from, to] = layerRuns.equal_range(FirstBytes(record));
      for (auto it = from; it != to && run == nullptr; ++it) {
        // A record that matches no run is copied through. If the command deleted a joined rest, no
        // record leads to its run, and none of its rests come back.
        if (SameEntry(record, it->second->rests.front())) run = it->second;
      }
      if (run == nullptr) {
        split.push_back(record);
      } else {
        AppendSplit(*run, record, split);
      }
    }
    entries = std::move(split);
  }
}

}  // namespace musicxml
