// Decoding fuzz input into a DocumentCase; see fuzz/document_case.h. The byte layout is the one that
// fuzz/make_corpus.py writes.
#include "fuzz/document_case.h"

#include <algorithm>

#include "fuzz/byte_reader.h"
#include "simhost/host_bytes.h"

namespace fuzzing {
namespace {

using simhost::LayerKey;

// Layer counts worth meeting often: the usual ones, none, and those past the cell's 20 slots.
constexpr int16_t kLayerCounts[] = {4, 1, 2, 3, 0, -1, 20, 21, 30, 32767, -32768, 5};
// Durations near the grids, so that notes and rests meet them.
constexpr int16_t kDurations[] = {0,   128,  256,  341,  512,   640, 768, 1024,
                                  683, 1408, 1536, 2048, 32767, -1,  1,   511};

constexpr int kMaxStaves = 3;
constexpr int kMaxLayers = 12;
constexpr int kMaxEntries = 8;
constexpr int kMaxMeasureSpan = 3;  // a region covers at most 4 measures
constexpr int kMaxSlotSpan = 7;     // and 8 slots

// Caps a range that runs forward; a backward one is kept, since it visits nothing.
int16_t CapEnd(int16_t start, int16_t end, int span) {
  // The subtraction is done in int, so it cannot overflow 16 bits; the sum lies below end, so the
  // cast loses nothing. Start 5, end 100 and span 3 give 8.
  if (start <= end && end - start > span) return static_cast<int16_t>(start + span);
  return end;
}

// Byte kinds of an entry.
constexpr uint8_t kKindNote = 0x01;
constexpr uint8_t kKindMark = 0x02;
// The raw kinds take a field straight from the input, over its full range, where the decoder
// otherwise picks from a table, a small range or the cursor.
constexpr uint8_t kKindRawDuration = 0x04;
constexpr uint8_t kKindRawPosition = 0x08;
constexpr uint8_t kKindRawNoteCount = 0x10;
constexpr uint8_t kKindFilledVacant = 0x20;
constexpr uint8_t kKindRawIds = 0x40;
constexpr uint8_t kKindPlaceholderBit = 0x80;

void DecodeNote(ByteReader& in, host::NoteRecord& note, const LayerKey& key, int index, int slot, bool rawId,
                bool placeholderBit) {
  // The short form gives -1 to 7 from one byte; the raw form takes two bytes.
  note.noteId = rawId ? in.I16() : static_cast<int16_t>(in.U8() % 9 - 1);
  // These five bits come from a byte of their own, not from noteId, so the id and its mirror may
  // disagree.
  note.noteFlags = (static_cast<uint32_t>(in.U8() & 0x1F) << host::kNoteIdMirrorShift) |
                   (placeholderBit ? host::kPlaceholderNote : 0);
  simhost::SetHostPart(note, simhost::DerivedNoteHostPart(key, index, slot));
}

host::EntryRecord DecodeEntry(ByteReader& in, const LayerKey& key, int index, int32_t& cursor) {
  host::EntryRecord record{};
  // Called before the fields are decoded, and the flags below are ORed in, so any flag bits it
  // sets survive.
  simhost::FillEntryHostBytes(record, key, index);
  const uint8_t kind = in.U8();
  record.flags |= ((kind & kKindNote) ? host::kIsNote : 0) | ((kind & kKindMark) ? host::kNoNotesMark : 0);
  record.duration = (kind & kKindRawDuration) ? in.I16() : kDurations[in.U8() % std::size(kDurations)];
  record.position = (kind & kKindRawPosition) ? in.I32() : cursor;
  // Position 512 with duration 256 puts the next entry at 768. The sum is made in 64 bits because
  // a raw position near the limit would overflow int32_t.
  cursor = static_cast<int32_t>(static_cast<int64_t>(record.position) + record.duration);
  record.noteCount = (kind & kKindRawNoteCount) ? in.I16() : static_cast<int16_t>(in.U8() % 13);
  // Outside 0..12 every slot holds a note the plug-in must carry; inside, the used ones and, on request,
  // leftovers in the vacant ones.
  const int used = record.HasValidNoteCount() ? record.noteCount : host::kNotesPerEntry;
  // A note count of 3 decodes slots 0 to 2 only, unless the filled-vacant bit asks for all of
  // them.
  const int filled = (kind & kKindFilledVacant) ? host::kNotesPerEntry : used;
  for (int slot = 0; slot < filled; ++slot) {
    DecodeNote(in, record.notes[slot], key, index, slot, (kind & kKindRawIds) != 0,
               (kind & kKindPlaceholderBit) != 0 && slot == 0);
  }
  return record;
}

}  // namespace

// The order of the reads is the format: moving, adding or dropping one shifts the meaning of every
// later byte, and fuzz/make_corpus.py has to match. Input of any length decodes, as missing bytes
// read as zero.
DocumentCase DecodeDocumentCase(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  DocumentCase c;
  simhost::Document& d = c.document;

  const uint8_t flags = in.U8();
  // The bit is inverted, so a zero byte, which exhausted input also gives, means that there is a
  // region.
  c.hasRegion = (flags & 0x01) == 0;
  c.config.failAllSaves = (flags & 0x02) != 0;
  c.commandIndex = in.I16();
  const uint8_t layerChoice = in.U8();
  // Choices below 192 index the table, so 13 takes entry 1, a count of 1; the others read two more
  // bytes as any 16-bit count.
  d.layerCount = layerChoice < 192 ? kLayerCounts[layerChoice % std::size(kLayerCounts)] : in.I16();
  const uint8_t shown = in.U8();
  // Cleared so that the byte alone decides: 0x05 shows layers 0 and 2.
  d.shownLayers.clear();
  for (int layer = 0; layer < 8; ++layer) {
    if (shown & (1 << layer)) d.shownLayers.insert(layer);
  }
  c.config.missingFunctions = in.U16() & simhost::kAllHostFunctions;
  d.documentId = static_cast<int16_t>(in.U8());

  const int staffCount = in.U8() % kMaxStaves + 1;
  for (int i = 0; i < staffCount; ++i) {
    // Through int8_t, so that a byte can give negative numbers: 0xFF becomes -1.
    const auto number = static_cast<int16_t>(static_cast<int8_t>(in.U8()));
    const auto slot = static_cast<int16_t>(static_cast<int8_t>(in.U8()));
    const uint8_t list = in.U8();
    // All three bytes are read before a repeated staff number or slot is dropped, so the next
    // staff still starts at its own bytes.
    if (d.FindStaff(number) != nullptr || d.FindSlot(slot) != nullptr) continue;
    // Bytes 224 to 255 give list ids 0 to 31; lower ones give 0.
    d.AddStaff(number, slot, list >= 224 ? static_cast<uint16_t>(list - 224) : 0);
  }

  host::RegionRecord& r = c.region;
  r.startMeasure = in.I16();
  r.endMeasure = CapEnd(r.startMeasure, in.I16(), kMaxMeasureSpan);
  r.startSlot = in.I16();
  r.endSlot = CapEnd(r.startSlot, in.I16(), kMaxSlotSpan);
  r.startPosition = in.I32();
  r.endPosition = in.I32();
  r.startListId = in.U16();
  r.endListId = in.U16();
  // Taken after both ends are capped, so a walk over the selection is bounded like one over the
  // region.
  d.selection = r;

  const int layerCount = in.U8() % (kMaxLayers + 1);
  // The emptiness test also guards the modulo by the number of staves below.
  for (int i = 0; i < layerCount && !d.staves.empty(); ++i) {
    const simhost::Staff& staff = d.staves[in.U8() % d.staves.size()];
    const uint8_t measureChoice = in.U8();
    // Half of the choices fall in the start measure or the three after it, the longest span of a
    // capped region; the rest may name any measure.
    const int16_t measure =
        measureChoice < 128 ? static_cast<int16_t>(r.startMeasure + measureChoice % 4) : in.I16();
    const auto layer = static_cast<int16_t>(in.U8() % 24);
    const uint8_t layerFlags = in.U8();
    const int entryCount = in.U8() % (kMaxEntries + 1);
    const LayerKey key{staff.number, measure, layer};
    // A repeated key keeps its first contents. The cursor and entries of the repeat are not read,
    // so the next layer is decoded from the bytes that follow here.
    if (d.FindLayer(key) != nullptr) continue;
    simhost::LayerContents& contents = d.Layer(key);
    // Bit 0x02 counts only together with 0x01, where it selects INT16_MIN instead of 1.
    if (layerFlags & 0x01) contents.noWriteBack = (layerFlags & 0x02) ? INT16_MIN : 1;
    if (layerFlags & 0x04) c.config.failingLoads.insert(key);
    if (layerFlags & 0x08) c.config.failingSaves.insert(key);
    // Shared by the layer's entries: each one without a raw position begins where the one before
    // it ended.
    int32_t cursor = (layerFlags & 0x10) ? in.I32() : 0;
    for (int j = 0; j < entryCount; ++j) contents.entries.push_back(DecodeEntry(in, key, j, cursor));
  }
  return c;
}

}  // namespace fuzzing
