// The invariants of an invocation; see fuzz/document_invariants.h.
#include "fuzz/document_invariants.h"

#include <algorithm>
#include <cstring>

#include "simhost/host_bytes.h"

namespace fuzzing {
namespace {

using host::EntryRecord;
using host::HostFunctionId;
using simhost::LayerKey;

const std::vector<EntryRecord>& EntriesOf(const simhost::LayerContents* contents) {
  static const std::vector<EntryRecord> kNone;
  return contents == nullptr ? kNone : contents->entries;
}

bool SameBytes(const EntryRecord& a, const EntryRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameHostBytes(const EntryRecord& a, const EntryRecord& b) {
  const auto* x = reinterpret_cast<const uint8_t*>(&a);
  const auto* y = reinterpret_cast<const uint8_t*>(&b);
  for (const simhost::ByteRange& range : simhost::kEntryHostRanges) {
    if (std::memcmp(x + range.offset, y + range.offset, range.size) != 0) return false;
  }
  return (a.flags & ~simhost::kEntryFlagsPluginBits) == (b.flags & ~simhost::kEntryFlagsPluginBits);
}

bool IsFreshPlaceholder(const EntryRecord& r) {
  return r.noteCount == 1 && r.notes[0].noteId == 0 && r.notes[0].hostWord == 0 &&
         r.notes[0].noteFlags == host::kPlaceholderNote && (r.flags & host::kNoNotesMark) != 0;
}

// A layer key as one number in the keys' order (measure, staff, layer), for sorting and searching.
uint64_t Packed(const LayerKey& key) {
  const auto field = [](int16_t v) { return uint64_t{static_cast<uint16_t>(v ^ INT16_MIN)}; };
  return field(key.measure) << 32 | field(key.staff) << 16 | field(key.layer);
}

LayerKey Unpacked(uint64_t packed) {
  const auto field = [&](int shift) {
    return static_cast<int16_t>(static_cast<uint16_t>(packed >> shift) ^ 0x8000u);
  };
  return {field(16), field(32), field(0)};
}

bool Contains(const std::vector<uint64_t>& sorted, const LayerKey& key) {
  return std::binary_search(sorted.begin(), sorted.end(), Packed(key));
}

void SortUnique(std::vector<uint64_t>& keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// The layers that frames were handed out for, and those a save stored, from the call log. Frame serials
// count from 1 in load order, so the per-frame facts are vectors indexed by serial.
struct Traffic {
  std::vector<uint64_t> loaded;  // Packed(), sorted, unique
  std::vector<uint64_t> saved;   // Packed(), sorted, unique
  std::vector<LayerKey> frames;  // serial -> layer
  std::vector<bool> handedOut;   // serial -> a frame handed out under it
  std::vector<int> frees;        // serial -> FX_FreeTGF calls

  void Grow(int serial) {
    if (serial < 0 || static_cast<size_t>(serial) < frames.size()) return;
    frames.resize(static_cast<size_t>(serial) + 1);
    handedOut.resize(frames.size());
    frees.resize(frames.size());
  }
  bool IsFrame(int serial) const {
    return serial >= 0 && static_cast<size_t>(serial) < handedOut.size() && handedOut[serial];
  }
};

Traffic ReadCalls(const simhost::SimulatedHost& host) {
  Traffic t;
  const simhost::Document& d = host.document();
  // Every serial is that of a frame call, so the calls bound them.
  const size_t room = host.calls().size() + 1;
  t.loaded.reserve(room);
  t.saved.reserve(room);
  t.frames.reserve(room);
  t.handedOut.reserve(room);
  t.frees.reserve(room);
  for (const simhost::HostCall& call : host.calls()) {
    switch (call.function) {
      case HostFunctionId::FX_LoadTGF:
        if (call.result != 0) {
          const simhost::Staff* staff = d.FindSlot(static_cast<int16_t>(call.args[1]));
          if (staff == nullptr) break;
          const LayerKey key{staff->number, static_cast<int16_t>(call.args[2]),
                             static_cast<int16_t>(call.args[3])};
          t.loaded.push_back(Packed(key));
          t.Grow(call.frame);
          t.frames[call.frame] = key;
          t.handedOut[call.frame] = true;
        }
        break;
      case HostFunctionId::FX_SaveTGF:
        if (call.result == 1 && t.IsFrame(call.frame)) t.saved.push_back(Packed(t.frames[call.frame]));
        break;
      case HostFunctionId::FX_FreeTGF:
        t.Grow(call.frame);
        ++t.frees[call.frame];
        break;
      default:
        break;
    }
  }
  SortUnique(t.loaded);
  SortUnique(t.saved);
  return t;
}

class Checker {
 public:
  explicit Checker(int grid) : grid_(grid) {}

  // The duration a note gets when lengthened to the next grid line after its end (the quotient truncated
  // toward zero, so past a negative end the line is the one after zero's).
  int64_t LengthenedDuration(const EntryRecord& note) const {
    const int64_t end = int64_t{note.position} + note.duration;
    return (end / grid_ + 1) * grid_ - note.position;
  }
  std::vector<std::string> failures;

  void Fail(const LayerKey& key, const std::string& what) {
    failures.push_back(simhost::ToString(key) + ": " + what);
  }

  // A saved layer: every record is an original one in the original order, changed only as the commands may.
  void CheckSaved(const LayerKey& key, const std::vector<EntryRecord>& before,
                  const std::vector<EntryRecord>& after) {
    int64_t sumBefore = 0;
    int64_t sumAfter = 0;
    for (const EntryRecord& r : before) sumBefore += r.duration;
    for (const EntryRecord& r : after) sumAfter += r.duration;
    if (sumBefore != sumAfter) {
      Fail(key, "sum of durations " + std::to_string(sumBefore) + " became " + std::to_string(sumAfter));
    }
    int previous = -1;
    kept_.assign(before.size(), false);
    for (size_t i = 0; i < after.size(); ++i) {
      const EntryRecord& a = after[i];
      const int index = simhost::FindEntryHostIndex(a, key);
      if (index < 0 || index >= static_cast<int>(before.size())) {
        Fail(key, "record " + std::to_string(i) + " is no record of this layer (host bytes changed)");
        continue;
      }
      if (index <= previous) Fail(key, "record " + std::to_string(i) + " is out of order or repeated");
      previous = index;
      kept_[index] = true;
      CheckRecord({key, i, index}, before[index], a);
    }
    for (size_t j = 0; j < before.size(); ++j) {
      // A deleted record had duration 0 by then; the plug-in never brings a note to 0, so a deleted note
      // had 0 already.
      if (!kept_[j] && before[j].IsNote() && before[j].duration != 0) {
        Fail(key, "note record " + std::to_string(j) + " of duration " + std::to_string(before[j].duration) +
                      " was deleted");
      }
    }
  }

 private:
  // Where a saved record is: its layer, its place after and before the invocation. Its text is made only
  // for a failure.
  struct Place {
    const LayerKey& key;
    size_t now;
    int was;
  };
  void Fail(const Place& p, const std::string& what) {
    Fail(p.key, "record " + std::to_string(p.now) + " (was " + std::to_string(p.was) + ")" + what);
  }

  void CheckRecord(const Place& at, const EntryRecord& b, const EntryRecord& a) {
    if (!SameHostBytes(b, a)) Fail(at, ": host bytes changed");
    if (a.IsNote() != b.IsNote()) Fail(at, ": isNote changed");
    if ((b.flags & host::kNoNotesMark) && !(a.flags & host::kNoNotesMark)) Fail(at, ": mark cleared");
    CheckTiming(at, b, a);
    if (b.HasValidNoteCount()) {
      CheckNotes(at, a);
    } else if (a.noteCount != b.noteCount || std::memcmp(a.notes, b.notes, sizeof a.notes) != 0) {
      Fail(at, ": noteCount " + std::to_string(b.noteCount) + " or its notes changed");
    }
  }

  // A note may only be lengthened to the next grid line; a rest only shortened from its front, its end kept,
  // never below zero.
  void CheckTiming(const Place& at, const EntryRecord& b, const EntryRecord& a) {
    if (a.duration == b.duration && a.position == b.position) return;
    const int64_t endBefore = int64_t{b.position} + b.duration;
    const int64_t endAfter = int64_t{a.position} + a.duration;
    const auto change = [&] {
      return ": position " + std::to_string(b.position) + " duration " + std::to_string(b.duration) +
             " became " + std::to_string(a.position) + " " + std::to_string(a.duration);
    };
    if (b.IsNote()) {
      if (a.position != b.position || a.duration <= b.duration || endBefore % grid_ == 0 ||
          a.duration != LengthenedDuration(b)) {
        Fail(at, ": note" + change());
      }
    } else if (a.duration < 0 || a.duration >= b.duration || endAfter != endBefore) {
      Fail(at, ": rest" + change());
    }
  }

  // After a save: at least one note, ids nonzero and unique but on a fresh placeholder, flags mirroring the
  // ids, vacant slots cleared.
  void CheckNotes(const Place& at, const EntryRecord& a) {
    if (a.noteCount < 1 || a.noteCount > host::kNotesPerEntry) {
      Fail(at, ": saved with noteCount " + std::to_string(a.noteCount));
      return;
    }
    if (!IsFreshPlaceholder(a)) {
      for (int j = 0; j < a.noteCount; ++j) {
        const host::NoteRecord& n = a.notes[j];
        bool repeated = false;
        for (int k = 0; k < j && !repeated; ++k) repeated = a.notes[k].noteId == n.noteId;
        if (n.noteId == 0 || repeated) {
          Fail(at, ": note " + std::to_string(j) + " saved with id " + std::to_string(n.noteId) +
                       " (zero or repeated)");
        }
        const uint32_t mirror = (n.noteFlags & host::kNoteIdMirrorMask) >> host::kNoteIdMirrorShift;
        if (mirror != (static_cast<uint16_t>(n.noteId) & 0x1Fu)) {
          Fail(at, ": note " + std::to_string(j) + " flags do not mirror its id");
        }
      }
    }
    const host::NoteRecord zero{};
    for (int j = a.noteCount; j < host::kNotesPerEntry; ++j) {
      if (std::memcmp(&a.notes[j], &zero, sizeof zero) != 0) {
        Fail(at, ": vacant note slot " + std::to_string(j) + " not cleared");
      }
    }
  }

  int grid_;
  std::vector<bool> kept_;  // CheckSaved's: which records of the layer were kept
};

}  // namespace

std::vector<std::string> CheckInvocation(const simhost::Document& before, simhost::SimulatedHost& host,
                                         int16_t commandIndex) {
  const simhost::Document& after = host.document();
  // A host serving `before` in place holds only the layers saved; every other one is before's own.
  const bool served = host.base() == &before;
  const Traffic traffic = ReadCalls(host);
  Checker checker(commandIndex == 1 ? 1024 : 512);

  // Both maps are in key order: one walk over the keys of either.
  auto b = before.layers.begin();
  auto a = after.layers.begin();
  while (b != before.layers.end() || a != after.layers.end()) {
    const bool inBefore = b != before.layers.end() && (a == after.layers.end() || !(a->first < b->first));
    const bool inAfter = a != after.layers.end() && (b == before.layers.end() || !(b->first < a->first));
    const LayerKey& key = inBefore ? b->first : a->first;
    const simhost::LayerContents* was = inBefore ? &b->second : nullptr;
    const simhost::LayerContents* now = inAfter ? &a->second : served ? was : nullptr;
    if (inBefore) ++b;
    if (inAfter) ++a;
    const std::vector<EntryRecord>& entriesBefore = EntriesOf(was);
    const std::vector<EntryRecord>& entriesAfter = EntriesOf(now);
    if (Contains(traffic.saved, key)) {
      checker.CheckSaved(key, entriesBefore, entriesAfter);
      continue;
    }
    bool same = entriesAfter.size() == entriesBefore.size();
    for (size_t i = 0; same && i < entriesAfter.size(); ++i)
      same = SameBytes(entriesAfter[i], entriesBefore[i]);
    if (!same) checker.Fail(key, "changed although never saved");
  }
  for (const uint64_t key : traffic.saved) {
    if (!std::binary_search(traffic.loaded.begin(), traffic.loaded.end(), key))
      checker.Fail(Unpacked(key), "saved although never loaded");
  }

  const bool canFree =
      (host.config().missingFunctions & simhost::FunctionBit(HostFunctionId::FX_FreeTGF)) == 0;
  for (size_t serial = 0; serial < traffic.frames.size(); ++serial) {
    const int frees = traffic.frees[serial];
    if (traffic.handedOut[serial] && frees != (canFree ? 1 : 0)) {
      checker.Fail(traffic.frames[serial],
                   "frame#" + std::to_string(serial) + " freed " + std::to_string(frees) + " times");
    }
    if (!traffic.handedOut[serial] && frees != 0) {
      checker.failures.push_back("FX_FreeTGF given frame#" + std::to_string(serial) + ", not handed out");
    }
  }
  return checker.failures;
}

std::vector<std::string> UnexpectedViolations(simhost::SimulatedHost& host) {
  const bool canFree =
      (host.config().missingFunctions & simhost::FunctionBit(HostFunctionId::FX_FreeTGF)) == 0;
  std::vector<std::string> unexpected;
  for (const std::string& violation : host.Violations()) {
    if (!canFree && violation.find("still loaded when the invocation returned") != std::string::npos)
      continue;
    unexpected.push_back(violation);
  }
  return unexpected;
}

}  // namespace fuzzing
