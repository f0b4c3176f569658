// The host-byte check; see simhost/carried_bytes.h.
#include "simhost/carried_bytes.h"

#include <cstdio>
#include <cstring>

#include "simhost/host_bytes.h"

namespace simhost {
namespace {

// Compares an entry record as handed out with the same record as returned, and words a fault for
// each host-owned part that did not survive. The checks go from fixed byte ranges to flags, note
// count and notes. Notes come last and are matched by content, because deleting one moves others
// to lower slots.
std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

std::string Byte(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value));
  return text;
}

bool IsValidCount(int16_t count) { return count >= 0 && count <= host::kNotesPerEntry; }

}  // namespace

std::vector<std::string> CheckCarriedEntry(const host::EntryRecord& handedOut,
                                           const host::EntryRecord& returned) {
  std::vector<std::string> faults;
  // Most records come back as handed out; such a record carries everything.
  if (std::memcmp(&handedOut, &returned, sizeof returned) == 0) return faults;
  const auto* before = reinterpret_cast<const uint8_t*>(&handedOut);
  const auto* after = reinterpret_cast<const uint8_t*>(&returned);
  for (const ByteRange& range : kEntryHostRanges) {
    for (int i = range.offset; i < range.offset + range.size; ++i) {
      if (before[i] != after[i]) {
        faults.push_back("host byte " + std::to_string(i) + " changed from " + Byte(before[i]) + " to " +
                         Byte(after[i]));
      }
    }
  }
  // XOR leaves the bits that differ, and the mask drops those the plug-in may change. Flags 0x5
  // returned as 0x1 leave 0x4, a fault unless kEntryFlagsPluginBits contains that bit.
  const uint32_t flagsChanged = (handedOut.flags ^ returned.flags) & ~kEntryFlagsPluginBits;
  if (flagsChanged != 0) {
    faults.push_back("host bits " + Hex32(flagsChanged) + " of flags changed (" + Hex32(handedOut.flags) +
                     " to " + Hex32(returned.flags) + ")");
  }

  // Such a count does not tell which slots are used, so the count and all the slots must come back
  // unchanged.
  if (!IsValidCount(handedOut.noteCount)) {
    if (returned.noteCount != handedOut.noteCount ||
        std::memcmp(handedOut.notes, returned.notes, sizeof handedOut.notes) != 0) {
      faults.push_back("noteCount " + std::to_string(handedOut.noteCount) +
                       " is outside 0..12, yet the count or the note slots were changed");
    }
    return faults;
  }
  if (!IsValidCount(returned.noteCount)) {
    faults.push_back("noteCount " + std::to_string(returned.noteCount) + " stored (outside 0..12)");
    return faults;
  }

  // Most notes stay in their slots: then each used note is matched by its own slot and each vacant slot
  // holds its own host part or none, and the search below would find no fault.
  bool inPlace = returned.noteCount == handedOut.noteCount;
  for (int s = 0; s < host::kNotesPerEntry && inPlace; ++s) {
    const NoteHostPart part = HostPartOf(returned.notes[s]);
    // A vacant slot may also come back zeroed, as normalising clears it.
    inPlace = part == HostPartOf(handedOut.notes[s]) || (s >= returned.noteCount && part.IsZero());
  }
  if (inPlace) return faults;

  // Each handed-out note can be claimed once. If A, B, C differ in their host parts, returning A,
  // C passes, but A, A leaves the second A unmatched. Notes left unclaimed are no fault: they
  // count as deleted.
  bool available[host::kNotesPerEntry] = {};
  for (int s = 0; s < handedOut.noteCount; ++s) available[s] = true;
  for (int s = 0; s < host::kNotesPerEntry; ++s) {
    const host::NoteRecord& note = returned.notes[s];
    const NoteHostPart part = HostPartOf(note);
    if (s < returned.noteCount) {
      bool matched = false;
      for (int k = 0; k < handedOut.noteCount && !matched; ++k) {
        if (available[k] && HostPartOf(handedOut.notes[k]) == part) {
          available[k] = false;
          matched = true;
        }
      }
      // A placeholder stands for no handed-out note, so its host part may be zero.
      if (!matched && !(part.IsZero() && (note.noteFlags & host::kPlaceholderNote) != 0)) {
        faults.push_back("note slot " + std::to_string(s) + ": host word " + Hex32(part.hostWord) +
                         " and host bits " + Hex32(part.flagBits) + " of noteFlags match no note handed out" +
                         (part.IsZero() ? " (zeroed in a used note that is not a placeholder)" : ""));
      }
    } else if (!part.IsZero()) {
      bool known = false;
      // Searches all slots and claims none, since packing can leave a moved note's old bytes
      // behind: deleting the first of two notes leaves the second in slots 0 and 1.
      for (int k = 0; k < host::kNotesPerEntry && !known; ++k) known = HostPartOf(handedOut.notes[k]) == part;
      if (!known) {
        faults.push_back("vacant note slot " + std::to_string(s) + " holds host word " +
                         Hex32(part.hostWord) + " that no note slot held");
      }
    }
  }
  return faults;
}

}  // namespace simhost
