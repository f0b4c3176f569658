// The benchmark's documents; see bench/workload.h.
#include "bench/workload.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "simhost/host_bytes.h"

namespace bench {
namespace {

// Builds in-memory documents for the benchmark from a seeded generator. EmptyScore lays out
// staves, measures, layers and a selection; the three Make functions then fill layers with records
// through MakeRecord, which adds notes or a rest's placeholder. MakeWorkload takes its material
// from MeasureEvents, while the other two build a single cell by a fixed scheme. All random
// choices of a document come from one Random in sequence, so adding, dropping or reordering a draw
// changes everything generated after it. RestoreDocument copies the records back into a used
// document between runs.
constexpr int32_t kMeasureLength = 4096;  // 4/4
constexpr int32_t kGrid = 512;
constexpr int kLayers = 4;

// splitmix64: the same start value gives the same score on every machine.
class Random {
 public:
  explicit Random(uint64_t state) : state_(state) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Uses up one draw whatever the outcome, so a call that is skipped shifts the later draws.
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

struct Event {
  bool note;
  int32_t duration;
};

// Up to 6 notes, mostly one; ids 1..n, now and then one duplicated or 0 for the normalisation to repair.
void AddNotes(host::EntryRecord& record, Random& random, const simhost::LayerKey& key, int index) {
  // Twelve of the twenty sizes are 1, so about 60 percent of the notes stand alone and chords
  // average out at just under two notes per entry.
  static constexpr int kChordSizes[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 6};
  const int count = kChordSizes[random.Below(static_cast<int>(std::size(kChordSizes)))];
  record.noteCount = static_cast<int16_t>(count);
  for (int i = 0; i < count; ++i) {
    host::NoteRecord& note = record.notes[i];
    note.noteId = static_cast<int16_t>(i + 1);
    simhost::SetHostPart(note, simhost::DerivedNoteHostPart(key, index, i));
  }
  // Gives the last note the id of the first. Should the next line then set the first to 0, the two
  // differ again and only the zero is left to repair.
  if (count > 1 && random.Chance(10)) record.notes[count - 1].noteId = record.notes[0].noteId;
  if (random.Chance(3)) record.notes[0].noteId = 0;
  for (int i = 0; i < count; ++i) {
    host::NoteRecord& note = record.notes[i];
    // Runs after the ids have been altered, so the mirrored bits agree even with a duplicate or
    // zero id; the other flag bits set above are kept.
    note.noteFlags = (note.noteFlags & ~host::kNoteIdMirrorMask) |
                     ((static_cast<uint32_t>(static_cast<uint16_t>(note.noteId)) & 0x1F) << 16);
  }
}

// A rest as a saved score has it (its placeholder note with id 1) or, now and then, without any note record.
void AddRestNotes(host::EntryRecord& record, Random& random) {
  if (random.Chance(30)) return;
  record.noteCount = 1;
  record.notes[0].noteId = 1;
  record.notes[0].noteFlags = host::kPlaceholderNote | (1u << 16);
  record.flags |= host::kNoNotesMark;
}

// The events of one measure of one layer, filling it exactly.
std::vector<Event> MeasureEvents(Random& random) {
  std::vector<Event> events;
  int32_t at = 0;
  auto add = [&](bool note, int32_t duration) {
    events.push_back({note, duration});
    at += duration;
  };
  // Each choice below adds 512 or 1024 in total, so the position stays on the grid between choices
  // and the measure ends at exactly 4096. When only 512 are left, the choices that need 1024 fall
  // through to a plain 8th.
  while (at < kMeasureLength) {
    const int32_t left = kMeasureLength - at;
    const int kind = random.Below(100);
    if (left >= kGrid && kind < 35) {
      // A note ending off the grid, then a rest: to the grid line exactly (shortened to zero), or beyond it.
      static constexpr int32_t kShort[] = {128, 192, 256, 320, 384};
      const int32_t note = kShort[random.Below(static_cast<int>(std::size(kShort)))];
      const int32_t toGrid = kGrid - note;
      const bool beyond = left >= 2 * kGrid && random.Chance(30);
      add(true, note);
      // After a note of 384 the rest is 128 and shrinks to nothing when the note is moved to 512;
      // the longer form is 640 and keeps 512.
      add(false, beyond ? toGrid + kGrid : toGrid);
    } else if (left >= 1024 && kind < 50) {
      // Triplet 8ths: the group ends on a quarter, the notes inside it do not.
      add(true, 341);
      add(true, 341);
      add(true, 342);
    } else if (left >= 1024 && kind < 60) {
      // A note off the grid before a rest that does not reach the next grid line: nothing changes.
      add(true, 384);
      // The rest ends at 384 + 64 = 448, short of 512, and the last note fills up to 1024.
      add(false, 64);
      add(true, 576);
    } else if (left >= 1024 && kind < 80) {
      add(true, 1024);
    } else if (kind < 92) {
      add(true, kGrid);
    } else {
      add(false, std::min(left, kGrid));
    }
  }
  return events;
}

// Staff numbers start at 101 while slots start at 1, so the two cannot be confused unnoticed.
// Asking for each layer here makes it exist even if no record is ever put into it. The selection
// starts at 512 in the first measure and ends at 3072 in the last; callers adjust it where they
// need other limits.
simhost::Document EmptyScore(int staves, int measures) {
  simhost::Document document;
  document.layerCount = kLayers;
  document.shownLayers = {0, 1, 2, 3};
  for (int s = 1; s <= staves; ++s) document.AddStaff(static_cast<int16_t>(100 + s), static_cast<int16_t>(s));
  for (int m = 1; m <= measures; ++m) {
    for (int s = 1; s <= staves; ++s) {
      for (int l = 0; l < kLayers; ++l)
        document.Layer({static_cast<int16_t>(100 + s), static_cast<int16_t>(m), static_cast<int16_t>(l)});
    }
  }
  host::RegionRecord& region = document.selection;
  region.startListId = 0;
  region.startSlot = 1;
  region.startMeasure = 1;
  region.startPosition = 512;
  region.endListId = 0;
  region.endSlot = static_cast<int16_t>(staves);
  region.endMeasure = static_cast<int16_t>(measures);
  region.endPosition = 3072;
  return document;
}

host::EntryRecord MakeRecord(const Event& event, int32_t position, Random& random,
                             const simhost::LayerKey& key, int index) {
  host::EntryRecord record{};
  // Host bytes are filled in before the fields below, and flags are then added with |= so that
  // bits already set survive.
  simhost::FillEntryHostBytes(record, key, index);
  record.duration = static_cast<int16_t>(event.duration);
  record.position = position;
  if (event.note) {
    record.flags |= host::kIsNote;
    AddNotes(record, random, key, index);
  } else {
    AddRestNotes(record, random);
  }
  return record;
}

}  // namespace

Workload MakeWorkload(int64_t entries) {
  // About 24 entries a cell; the staves grow with the square root of the cells, to 32.
  const double cells = static_cast<double>(entries) / 24.0;
  // For 10000 entries there are about 417 cells, which gives 14 staves and 46 measures. The factor
  // 1.5 and the extra measure leave room for cells that turn out thinner than 24 entries; what is
  // not used is removed at the end.
  const int staves = std::clamp(static_cast<int>(std::sqrt(cells / 2.0)), 4, 32);
  const int measures = static_cast<int>(std::ceil(cells / staves * 1.5)) + 1;
  // Measure numbers are stored in 16 bits, whose largest value is 32767.
  if (measures > 32000) throw std::invalid_argument("workload too large for 16-bit measure numbers");

  Workload workload;
  workload.name = std::to_string(entries);
  workload.document = EmptyScore(staves, measures);
  Random random(0xB5E7A + static_cast<uint64_t>(entries));
  int64_t made = 0;
  int lastMeasure = 1;
  for (int m = 1; m <= measures && made < entries; ++m) {
    for (int s = 1; s <= staves && made < entries; ++s) {
      lastMeasure = m;
      // Layers 0 and 1 always, 2 and 3 sometimes.
      const int layers = 2 + (random.Chance(50) ? 1 : 0) + (random.Chance(25) ? 1 : 0);
      const int64_t cellStart = made;
      for (int l = 0; l < layers && made < entries; ++l) {
        const simhost::LayerKey key{static_cast<int16_t>(100 + s), static_cast<int16_t>(m),
                                    static_cast<int16_t>(l)};
        std::vector<host::EntryRecord>& records = workload.document.Layer(key).entries;
        int32_t position = 0;
        for (const Event& event : MeasureEvents(random)) {
          // Stops in the middle of a measure once the count is reached, so the last layer filled
          // may be incomplete.
          if (made == entries) break;
          // The index is the record's place in its layer, read before the record is added.
          records.push_back(MakeRecord(event, position, random, key, static_cast<int>(records.size())));
          position += event.duration;
          ++made;
        }
      }
      workload.largestCell = std::max(workload.largestCell, static_cast<int>(made - cellStart));
    }
  }
  // The selection ends with the last measure that holds entries; the empty layers after it stay unvisited.
  workload.document.selection.endMeasure = static_cast<int16_t>(lastMeasure);
  // erase returns the iterator after the removed layer, so the loop must not advance again in that
  // case. Empty layers in the last measure itself stay.
  for (auto it = workload.document.layers.begin(); it != workload.document.layers.end();) {
    it = it->first.measure > lastMeasure ? workload.document.layers.erase(it) : std::next(it);
  }
  workload.entries = made;
  workload.staves = staves;
  workload.measures = lastMeasure;
  return workload;
}

Workload MakeWorstCaseCell() {
  Workload workload;
  workload.name = "worst-case cell";
  workload.document = EmptyScore(1, 1);
  workload.document.selection.startPosition = 0;
  // The 32 pairs stretch over 32 * 512 = 16384 units, far past an ordinary measure, so the end of
  // the selection is moved well beyond them.
  workload.document.selection.endPosition = 1 << 20;
  const simhost::LayerKey key{101, 1, 0};
  std::vector<host::EntryRecord>& records = workload.document.Layer(key).entries;
  Random random(0x64);
  int32_t position = 0;
  for (int pair = 0; pair < 32; ++pair) {
    const Event note{true, 256};
    // Pairs 7, 15, 23 and 31 get the short rest, which ends at 384 and so does not reach the grid
    // line at 512.
    const Event rest{false, pair % 8 == 7 ? 128 : 256};  // 28 of 32 reach the grid line exactly
    records.push_back(MakeRecord(note, position, random, key, static_cast<int>(records.size())));
    records.push_back(MakeRecord(rest, position + 256, random, key, static_cast<int>(records.size())));
    // Advances by a full grid step after a short rest too, leaving a gap, so that every note
    // starts on a grid line.
    position += kGrid;
  }
  workload.entries = static_cast<int64_t>(records.size());
  workload.largestCell = static_cast<int>(workload.entries);
  workload.staves = 1;
  workload.measures = 1;
  return workload;
}

Workload MakeZeroRestsCell(int rests) {
  Workload workload;
  workload.name = "zero rests " + std::to_string(rests);
  workload.document = EmptyScore(1, 1);
  workload.document.selection.startPosition = 0;
  const simhost::LayerKey key{101, 1, 0};
  std::vector<host::EntryRecord>& records = workload.document.Layer(key).entries;
  Random random(0x2E50 + static_cast<uint64_t>(rests));
  // All rests share position 0, which lies inside the selection because its start was moved to 0.
  for (int i = 0; i < rests; ++i)
    records.push_back(MakeRecord(Event{false, 0}, 0, random, key, static_cast<int>(records.size())));
  workload.entries = rests;
  workload.largestCell = rests;
  workload.staves = 1;
  workload.measures = 1;
  workload.timedOnce = rests > 4000;
  workload.timedIterations = 3;
  return workload;
}

// Walks both ordered layer maps in step, which pairs the layers without a lookup. Assigning into
// the existing vectors reuses their capacity where it suffices. Only layer contents are copied,
// not the selection or the staves. A mismatch throws when it is met, so layers before it have
// already been restored.
void RestoreDocument(const simhost::Document& pristine, simhost::Document& working) {
  auto to = working.layers.begin();
  for (const auto& [key, contents] : pristine.layers) {
    if (to == working.layers.end() || !(to->first == key))
      throw std::logic_error("RestoreDocument: the documents hold different layers");
    to->second.entries.assign(contents.entries.begin(), contents.entries.end());
    to->second.headerHostBytes = contents.headerHostBytes;
    to->second.noWriteBack = contents.noWriteBack;
    ++to;
  }
  if (to != working.layers.end())
    throw std::logic_error("RestoreDocument: the documents hold different layers");
}

}  // namespace bench
