// The seeded capture of a score; see app/capture.h.
#include "app/capture.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/written_music.h"
#include "simhost/host_bytes.h"

namespace app {
namespace {

// The shortest rest the capture writes, a 128th, in host units.
constexpr int64_t kRestUnit = 32;

// ceil(a * b / 100) and floor(a * b / 100) for a, b >= 0.
int64_t PercentFloor(int64_t a, int64_t b) { return a * b / 100; }
// Adding 99 before the division rounds up: 10 percent of 1024 is 102.4, and 10339 / 100 gives 103.
int64_t PercentCeil(int64_t a, int64_t b) { return (a * b + 99) / 100; }

// Gives each record the host bytes derived for its index in the layer, its notes' host parts with it.
void Reindex(std::vector<host::EntryRecord>& records, const simhost::LayerKey& key) {
  // Host bytes depend on the index, and inserted rests shift the records after them, so the whole
  // layer is derived anew.
  for (size_t i = 0; i < records.size(); ++i) {
    host::EntryRecord& record = records[i];
    const int index = static_cast<int>(i);
    simhost::FillEntryHostBytes(record, key, index);
    // noteCount bounds the loop over notes, so a record with an invalid count has its notes left
    // alone.
    if (!record.HasValidNoteCount()) continue;
    for (int s = 0; s < record.noteCount; ++s)
      simhost::SetHostPart(record.notes[s], simhost::DerivedNoteHostPart(key, index, s));
  }
}

}  // namespace

std::set<simhost::LayerKey> CarriedLayers(const musicxml::ImportedScore& score) {
  std::set<simhost::LayerKey> layers;
  for (const auto& [key, sources] : score.sources) {
    for (const musicxml::EntrySource& source : sources) {
      if (source.carried) {
        // One carried entry rules out the whole layer.
        layers.insert(key);
        break;
      }
    }
  }
  return layers;
}

std::vector<int16_t> RestValues(int32_t units) {
  std::vector<int16_t> values;
  for (int32_t value = 4096; value >= kRestUnit && units > 0; value /= 2) {
    // Only the whole can repeat; each smaller value then fits once at most. For example 10240
    // gives 4096, 4096 and 2048, and 224 gives 128, 64 and 32.
    for (; units >= value; units -= value) values.push_back(static_cast<int16_t>(value));
  }
  return values;
}

uint64_t DrawBelow(std::mt19937_64& generator, uint64_t n) {
  constexpr uint64_t kTop = std::numeric_limits<uint64_t>::max();
  const uint64_t limit = kTop - kTop % n;  // a multiple of n: values below it map evenly
  uint64_t value = 0;
  do {
    // Values from the incomplete last run are drawn again, since value % n would otherwise favour
    // small results. For n = 10 those are the last six, from 18446744073709551610 up.
    value = generator();
  } while (value >= limit);
  return value % n;
}

Capture CaptureScore(const musicxml::ImportedScore& score, const CaptureOptions& options) {
  Capture capture;
  capture.document = score.document;
  const std::set<simhost::LayerKey> carried = CarriedLayers(score);
  // One generator serves all layers in turn, so capturing one note more or less alters the gaps of
  // the notes after it.
  std::mt19937_64 generator(options.generatorStart);

  for (auto& [key, contents] : capture.document.layers) {
    if (carried.count(key) != 0) continue;
    const auto sources = score.sources.find(key);
    const std::vector<host::EntryRecord> written = contents.entries;
    // sources->second[i] is read beside written[i] below, so a layer without one source per entry
    // is left as written.
    if (sources == score.sources.end() || sources->second.size() != written.size()) continue;

    std::vector<host::EntryRecord> captured;
    std::vector<int> origin;
    std::vector<CapturedNote> notes;
    std::vector<std::pair<simhost::LayerKey, int>> held;
    captured.reserve(written.size() * 2);
    for (size_t i = 0; i < written.size(); ++i) {
      const host::EntryRecord& entry = written[i];
      const int64_t duration = entry.duration;
      const bool released = entry.IsNote() && duration > kRestUnit;
      if (!released || TiedOn(sources->second[i])) {
        // Only a note that would otherwise have been shortened counts as held; rests and notes too
        // short for a gap are just copied.
        if (released) held.emplace_back(key, static_cast<int>(i));
        captured.push_back(entry);
        origin.push_back(static_cast<int>(i));
        continue;
      }
      // In whole 128ths, so that the gap is a sum of standard rest values: at least one, and short of d.
      const int64_t most = (duration - 1) / kRestUnit;
      // A duration above 32 makes most at least 1, so the clamp's bounds are in order. For 1024
      // units at 10 percent, 103 units round up to 4 steps of 32.
      const int64_t lo = std::clamp<int64_t>(
          (PercentCeil(duration, options.minPercent) + kRestUnit - 1) / kRestUnit, 1, most);
      // For 1024 at 45 percent, 460 units give 14 steps, so with a minimum of 10 percent the gap
      // lies between 128 and 448 units. For 64 the result is 0 steps, raised to lo.
      const int64_t hi =
          std::clamp<int64_t>(PercentFloor(duration, options.maxPercent) / kRestUnit, lo, most);
      const int64_t gap =
          kRestUnit * (lo + static_cast<int64_t>(DrawBelow(generator, static_cast<uint64_t>(hi - lo + 1))));

      host::EntryRecord note = entry;
      note.duration = static_cast<int16_t>(duration - gap);
      CapturedNote record;
      record.key = key;
      record.writtenIndex = static_cast<int>(i);
      record.capturedIndex = static_cast<int>(captured.size());
      record.written = entry.duration;
      record.captured = note.duration;
      captured.push_back(note);
      origin.push_back(static_cast<int>(i));
      // The rests start where the shortened note ends: 1024 units from position 0 with a gap of
      // 320 give rests at 704 and 960, ending at 1024.
      int32_t position = entry.position + static_cast<int32_t>(duration - gap);
      for (const int16_t rest : RestValues(static_cast<int32_t>(gap))) {
        host::EntryRecord silence;
        std::memset(&silence, 0, sizeof silence);
        silence.duration = rest;
        silence.position = position;
        position += rest;
        captured.push_back(silence);
        origin.push_back(-1);
      }
      record.rests = static_cast<int>(captured.size()) - record.capturedIndex - 1;
      notes.push_back(record);
    }
    // The layer's notes, origins and held entries are still local here, so skipping it drops them
    // together; its draws stay spent.
    if (captured.size() > static_cast<size_t>(simhost::kMaxHostIndex) + 1) continue;  // left as written
    Reindex(captured, key);
    contents.entries = std::move(captured);
    capture.origin[key] = std::move(origin);
    capture.notes.insert(capture.notes.end(), notes.begin(), notes.end());
    capture.held.insert(capture.held.end(), held.begin(), held.end());
  }
  return capture;
}

}  // namespace app
