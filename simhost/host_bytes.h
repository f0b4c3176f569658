// The bytes of the host records that belong to the host, and the distinctive values the simulated host gives
// them. Used by the document text format (which fills and recognises them) and by the contract checker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/records.h"
#include "simhost/document.h"

namespace simhost {

// Bits of EntryRecord::flags and NoteRecord::noteFlags that the plug-in may change; all others are the
// host's.
inline constexpr uint32_t kEntryFlagsPluginBits = host::kIsNote | host::kNoNotesMark;
inline constexpr uint32_t kNoteFlagsPluginBits = host::kNoteIdMirrorMask | host::kPlaceholderNote;

struct ByteRange {
  int offset;
  int size;
};
// Byte ranges of an EntryRecord that are the host's (its flags' host bits come on top).
inline constexpr ByteRange kEntryHostRanges[] = {
    {.offset = offsetof(host::EntryRecord, hostBytes0), .size = sizeof(host::EntryRecord::hostBytes0)},
    {.offset = offsetof(host::EntryRecord, hostBytes6), .size = sizeof(host::EntryRecord::hostBytes6)},
    {.offset = offsetof(host::EntryRecord, hostBytes12), .size = sizeof(host::EntryRecord::hostBytes12)},
    {.offset = offsetof(host::EntryRecord, hostBytes140), .size = sizeof(host::EntryRecord::hostBytes140)},
};
// Byte ranges of an EntryFrame header that are the host's; LayerContents::headerHostBytes holds them in
// order.
inline constexpr ByteRange kHeaderHostRanges[] = {
    {.offset = offsetof(host::EntryFrame, hostBytes4), .size = sizeof(host::EntryFrame::hostBytes4)},
    {.offset = offsetof(host::EntryFrame, hostBytes8), .size = sizeof(host::EntryFrame::hostBytes8)},
    {.offset = offsetof(host::EntryFrame, hostBytes12), .size = sizeof(host::EntryFrame::hostBytes12)},
};

// The largest entry index that the host bytes can name.
inline constexpr int kMaxHostIndex = (1 << 21) - 1;

// The host's part of a note record: its word and its host bits of noteFlags. Moves with the note; zero in a
// slot that the plug-in cleared.
struct NoteHostPart {
  uint32_t hostWord = 0;
  uint32_t flagBits = 0;

  bool IsZero() const { return hostWord == 0 && flagBits == 0; }
  friend bool operator==(const NoteHostPart&, const NoteHostPart&) = default;
};
inline NoteHostPart HostPartOf(const host::NoteRecord& note) {
  return {note.hostWord, note.noteFlags & ~kNoteFlagsPluginBits};
}
void SetHostPart(host::NoteRecord& note, NoteHostPart part);

// Gives the record's host bytes and the host bits of its flags the values derived for record `index` of the
// layer. Every derived byte is nonzero, so that zeroing one is seen; the index can be read back.
void FillEntryHostBytes(host::EntryRecord& record, const LayerKey& key, int index);
// True when the record's host bytes and host flag bits are exactly those derived for `index`.
bool HasEntryHostBytes(const host::EntryRecord& record, const LayerKey& key, int index);
// The index whose derived host bytes the record carries, or -1 when they are not derived ones.
int FindEntryHostIndex(const host::EntryRecord& record, const LayerKey& key);
// The index that bytes 0 to 2 name, whatever the other host bytes hold, and how many of the 14 host bytes
// (0..3, 6, 7, 12, 13, 140..145) hold the values derived for an index.
int NamedEntryHostIndex(const host::EntryRecord& record, const LayerKey& key);
int CountDerivedHostBytes(const host::EntryRecord& record, const LayerKey& key, int index);

// The derived host part of note slot `slot` (0..11) of record `index`; never zero.
NoteHostPart DerivedNoteHostPart(const LayerKey& key, int index, int slot);

// The derived host bytes of the layer's frame header (all nonzero).
std::array<uint8_t, 6> DerivedHeaderHostBytes(const LayerKey& key);

}  // namespace simhost
