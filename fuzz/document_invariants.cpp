// The invariants of an invocation; see fuzz/document_invariants.h.
#include "fuzz/document_invariants.h"

#include <cstring>
#include <map>
#include <set>

#include "simhost/host_bytes.h"

namespace fuzzing {
namespace {

using host::EntryRecord;
using host::HostFunctionId;
using simhost::LayerKey;

const std::vector<EntryRecord>& EntriesOf(const simhost::Document& document, const LayerKey& key) {
  static const std::vector<EntryRecord> kNone;
  const simhost::LayerContents* contents = document.FindLayer(key);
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

// The layers that frames were handed out for, and those a save stored, from the call log.
struct Traffic {
  std::set<LayerKey> loaded;
  std::set<LayerKey> saved;
  std::map<int, LayerKey> frames;  // serial -> layer, for every frame handed out
  std::map<int, int> frees;        // serial -> FX_FreeTGF calls
};

Traffic ReadCalls(const simhost::SimulatedHost& host) {
  Traffic t;
  const simhost::Document& d = host.document();
  for (const simhost::HostCall& call : host.calls()) {
    switch (call.function) {
      case HostFunctionId::FX_LoadTGF:
        if (call.result != 0) {
          const simhost::Staff* staff = d.FindSlot(static_cast<int16_t>(call.args[1]));
          if (staff == nullptr) break;
          const LayerKey key{staff->number, static_cast<int16_t>(call.args[2]),
                             static_cast<int16_t>(call.args[3])};
          t.loaded.insert(key);
          t.frames[call.frame] = key;
        }
        break;
      case HostFunctionId::FX_SaveTGF:
        if (call.result == 1 && t.frames.count(call.frame) != 0) t.saved.insert(t.frames[call.frame]);
        break;
      case HostFunctionId::FX_FreeTGF:
        ++t.frees[call.frame];
        break;
      default:
        break;
    }
  }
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
    std::vector<bool> kept(before.size(), false);
    for (size_t i = 0; i < after.size(); ++i) {
      const EntryRecord& a = after[i];
      const int index = simhost::FindEntryHostIndex(a, key);
      const std::string at = "record " + std::to_string(i);
      if (index < 0 || index >= static_cast<int>(before.size())) {
        Fail(key, at + " is no record of this layer (host bytes changed)");
        continue;
      }
      if (index <= previous) Fail(key, at + " is out of order or repeated");
      previous = index;
      kept[index] = true;
      CheckRecord(key, at + " (was " + std::to_string(index) + ")", before[index], a);
    }
    for (size_t j = 0; j < before.size(); ++j) {
      // A deleted record had duration 0 by then; the plug-in never brings a note to 0, so a deleted note
      // had 0 already.
      if (!kept[j] && before[j].IsNote() && before[j].duration != 0) {
        Fail(key, "note record " + std::to_string(j) + " of duration " + std::to_string(before[j].duration) +
                      " was deleted");
      }
    }
  }

 private:
  void CheckRecord(const LayerKey& key, const std::string& at, const EntryRecord& b, const EntryRecord& a) {
    if (!SameHostBytes(b, a)) Fail(key, at + ": host bytes changed");
    if (a.IsNote() != b.IsNote()) Fail(key, at + ": isNote changed");
    if ((b.flags & host::kNoNotesMark) && !(a.flags & host::kNoNotesMark)) Fail(key, at + ": mark cleared");
    CheckTiming(key, at, b, a);
    if (b.HasValidNoteCount()) {
      CheckNotes(key, at, a);
    } else if (a.noteCount != b.noteCount || std::memcmp(a.notes, b.notes, sizeof a.notes) != 0) {
      Fail(key, at + ": noteCount " + std::to_string(b.noteCount) + " or its notes changed");
    }
  }

  // A note may only be lengthened to the next grid line; a rest only shortened from its front, its end kept,
  // never below zero.
  void CheckTiming(const LayerKey& key, const std::string& at, const EntryRecord& b, const EntryRecord& a) {
    if (a.duration == b.duration && a.position == b.position) return;
    const int64_t endBefore = int64_t{b.position} + b.duration;
    const int64_t endAfter = int64_t{a.position} + a.duration;
    const std::string change = ": position " + std::to_string(b.position) + " duration " +
                               std::to_string(b.duration) + " became " + std::to_string(a.position) + " " +
                               std::to_string(a.duration);
    if (b.IsNote()) {
      if (a.position != b.position || a.duration <= b.duration || endBefore % grid_ == 0 ||
          a.duration != LengthenedDuration(b)) {
        Fail(key, at + ": note" + change);
      }
    } else if (a.duration < 0 || a.duration >= b.duration || endAfter != endBefore) {
      Fail(key, at + ": rest" + change);
    }
  }

  // After a save: at least one note, ids nonzero and unique but on a fresh placeholder, flags mirroring the
  // ids, vacant slots cleared.
  void CheckNotes(const LayerKey& key, const std::string& at, const EntryRecord& a) {
    if (a.noteCount < 1 || a.noteCount > host::kNotesPerEntry) {
      Fail(key, at + ": saved with noteCount " + std::to_string(a.noteCount));
      return;
    }
    if (!IsFreshPlaceholder(a)) {
      std::set<int16_t> ids;
      for (int j = 0; j < a.noteCount; ++j) {
        const host::NoteRecord& n = a.notes[j];
        if (n.noteId == 0 || !ids.insert(n.noteId).second) {
          Fail(key, at + ": note " + std::to_string(j) + " saved with id " + std::to_string(n.noteId) +
                        " (zero or repeated)");
        }
        const uint32_t mirror = (n.noteFlags & host::kNoteIdMirrorMask) >> host::kNoteIdMirrorShift;
        if (mirror != (static_cast<uint16_t>(n.noteId) & 0x1Fu)) {
          Fail(key, at + ": note " + std::to_string(j) + " flags do not mirror its id");
        }
      }
    }
    const host::NoteRecord zero{};
    for (int j = a.noteCount; j < host::kNotesPerEntry; ++j) {
      if (std::memcmp(&a.notes[j], &zero, sizeof zero) != 0) {
        Fail(key, at + ": vacant note slot " + std::to_string(j) + " not cleared");
      }
    }
  }

  int grid_;
};

}  // namespace

std::vector<std::string> CheckInvocation(const simhost::Document& before, simhost::SimulatedHost& host,
                                         int16_t commandIndex) {
  const simhost::Document& after = host.document();
  const Traffic traffic = ReadCalls(host);
  Checker checker(commandIndex == 1 ? 1024 : 512);

  std::set<LayerKey> keys;
  for (const auto& [key, contents] : before.layers) keys.insert(key);
  for (const auto& [key, contents] : after.layers) keys.insert(key);
  for (const LayerKey& key : keys) {
    const std::vector<EntryRecord>& b = EntriesOf(before, key);
    const std::vector<EntryRecord>& a = EntriesOf(after, key);
    if (traffic.saved.count(key) != 0) {
      checker.CheckSaved(key, b, a);
      continue;
    }
    bool same = a.size() == b.size();
    for (size_t i = 0; same && i < a.size(); ++i) same = SameBytes(a[i], b[i]);
    if (!same) checker.Fail(key, "changed although never saved");
  }
  for (const LayerKey& key : traffic.saved) {
    if (traffic.loaded.count(key) == 0) checker.Fail(key, "saved although never loaded");
  }

  const bool canFree =
      (host.config().missingFunctions & simhost::FunctionBit(HostFunctionId::FX_FreeTGF)) == 0;
  for (const auto& [serial, key] : traffic.frames) {
    const auto it = traffic.frees.find(serial);
    const int frees = it == traffic.frees.end() ? 0 : it->second;
    if (frees != (canFree ? 1 : 0)) {
      checker.Fail(key, "frame#" + std::to_string(serial) + " freed " + std::to_string(frees) + " times");
    }
  }
  for (const auto& [serial, count] : traffic.frees) {
    if (traffic.frames.count(serial) == 0) {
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
