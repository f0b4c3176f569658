// Derived host bytes; see simhost/host_bytes.h.
#include "simhost/host_bytes.h"

#include <cstring>
#include <iterator>

namespace simhost {
namespace {

// The steps are those of SplitMix64. Each one (adding a constant, xoring with a right shift,
// multiplying by an odd number) can be undone, so two different inputs never give the same result.
constexpr uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Mix(tag) is a constant for each tag below, folded where it is used.
constexpr uint64_t KeyHash(const LayerKey& key, uint64_t tag) {
  // Narrowing each field to 16 bits first keeps a negative one from sign-extending over its
  // neighbours. Staff 1, measure 3, layer 0 packs to 0x100030000.
  const uint64_t packed = (static_cast<uint64_t>(static_cast<uint16_t>(key.staff)) << 32) |
                          (static_cast<uint64_t>(static_cast<uint16_t>(key.measure)) << 16) |
                          static_cast<uint16_t>(key.layer);
  return Mix(packed ^ Mix(tag));
}

// A byte that is never zero.
uint8_t NonZero(uint64_t bits) {
  const uint8_t b = static_cast<uint8_t>(bits);
  // A zero byte becomes 0xA5, so zeroing a derived byte always changes it.
  return b == 0 ? 0xA5 : b;
}

// The tags must differ from each other, or one layer's entry, note and header values would come
// from the same hash.
constexpr uint64_t kEntryTag = 0xE17;
constexpr uint64_t kNoteTag = 0x40E;
constexpr uint64_t kHeaderTag = 0x4EAD;

// Bytes 0 to 2 carry the index, seven bits each under a set high bit; byte 3 on are hashed.
uint32_t IndexMask(uint64_t keyHash) { return static_cast<uint32_t>(keyHash) & kMaxHostIndex; }

// The ranges lie back to back here but apart in the record. The flag bits are kept separately
// because they share a word with the plug-in's bits.
struct EntryHostValues {
  uint8_t bytes[14];  // the host ranges in order: 0..3, 6..7, 12..13, 140..145
  uint32_t flagBits;
};

// Where each of kEntryHostRanges begins in EntryHostValues::bytes.
constexpr int kValuesAt[] = {0, kEntryHostRanges[0].size, kEntryHostRanges[0].size + kEntryHostRanges[1].size,
                             kEntryHostRanges[0].size + kEntryHostRanges[1].size + kEntryHostRanges[2].size};
// DeriveEntry fills the bytes by fixed positions, so a changed range must stop the build here.
static_assert(std::size(kEntryHostRanges) == 4 &&
              kValuesAt[3] + kEntryHostRanges[3].size == sizeof(EntryHostValues::bytes));

// The record's bytes of range R and the values' bytes of it, copied one way or the other: a copy of a size
// known here.
template <size_t R>
void ToRecord(uint8_t* record, const uint8_t* values) {
  std::memcpy(record + kEntryHostRanges[R].offset, values + kValuesAt[R], kEntryHostRanges[R].size);
}
template <size_t R>
void FromRecord(const uint8_t* record, uint8_t* values) {
  std::memcpy(values + kValuesAt[R], record + kEntryHostRanges[R].offset, kEntryHostRanges[R].size);
}

EntryHostValues DeriveEntry(const LayerKey& key, int index) {
  EntryHostValues v{};
  const uint64_t keyHash = KeyHash(key, kEntryTag);
  // The xor makes the coded index depend on the layer, and a second xor with the same mask undoes
  // it. With a mask of 0, index 300 (2 * 128 + 44) would give the bytes AC 82 80.
  const uint32_t coded = static_cast<uint32_t>(index) ^ IndexMask(keyHash);
  v.bytes[0] = static_cast<uint8_t>(0x80 | (coded & 0x7F));
  v.bytes[1] = static_cast<uint8_t>(0x80 | ((coded >> 7) & 0x7F));
  v.bytes[2] = static_cast<uint8_t>(0x80 | ((coded >> 14) & 0x7F));
  uint64_t h = Mix(keyHash ^ static_cast<uint64_t>(index));
  for (int i = 3; i < 14; ++i) {
    // One hash has eight bytes: i = 3..7 take bytes 3..7 and i = 8..10 take bytes 0..2. Mixing
    // again at 11 avoids using byte 3 twice.
    if (i == 11) h = Mix(h);
    v.bytes[i] = NonZero(h >> ((i % 8) * 8));
  }
  // The forced bit keeps the host's flag bits from being all zero.
  v.flagBits = (static_cast<uint32_t>(Mix(h) >> 16) & ~kEntryFlagsPluginBits) | 0x2u;
  return v;
}

void ReadEntryHostValues(const host::EntryRecord& record, EntryHostValues& v) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  FromRecord<0>(bytes, v.bytes);
  FromRecord<1>(bytes, v.bytes);
  FromRecord<2>(bytes, v.bytes);
  FromRecord<3>(bytes, v.bytes);
  v.flagBits = record.flags & ~kEntryFlagsPluginBits;
}

}  // namespace

void SetHostPart(host::NoteRecord& note, NoteHostPart part) {
  note.hostWord = part.hostWord;
  // Both sides are masked, so the note keeps its plug-in bits and any such bits in the part are
  // dropped.
  note.noteFlags = (note.noteFlags & kNoteFlagsPluginBits) | (part.flagBits & ~kNoteFlagsPluginBits);
}

void FillEntryHostBytes(host::EntryRecord& record, const LayerKey& key, int index) {
  const EntryHostValues v = DeriveEntry(key, index);
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  ToRecord<0>(bytes, v.bytes);
  ToRecord<1>(bytes, v.bytes);
  ToRecord<2>(bytes, v.bytes);
  ToRecord<3>(bytes, v.bytes);
  record.flags = (record.flags & kEntryFlagsPluginBits) | v.flagBits;
}

bool HasEntryHostBytes(const host::EntryRecord& record, const LayerKey& key, int index) {
  // Bytes 0 to 2 hold 21 bits, so an index outside that range could not be told from a smaller one
  // by them.
  if (index < 0 || index > kMaxHostIndex) return false;
  EntryHostValues actual;
  ReadEntryHostValues(record, actual);
  const EntryHostValues expected = DeriveEntry(key, index);
  return std::memcmp(actual.bytes, expected.bytes, sizeof actual.bytes) == 0 &&
         actual.flagBits == expected.flagBits;
}

int NamedEntryHostIndex(const host::EntryRecord& record, const LayerKey& key) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  const uint32_t coded = (bytes[0] & 0x7Fu) | ((bytes[1] & 0x7Fu) << 7) | ((bytes[2] & 0x7Fu) << 14);
  // Any three bytes decode to some index in 0..kMaxHostIndex, so the result proves nothing until
  // the other host bytes are compared.
  return static_cast<int>(coded ^ IndexMask(KeyHash(key, kEntryTag)));
}

int FindEntryHostIndex(const host::EntryRecord& record, const LayerKey& key) {
  const int index = NamedEntryHostIndex(record, key);
  // Decoding first means that only one index has to be derived and compared, not every possible
  // one.
  return HasEntryHostBytes(record, key, index) ? index : -1;
}

int CountDerivedHostBytes(const host::EntryRecord& record, const LayerKey& key, int index) {
  if (index < 0 || index > kMaxHostIndex) return 0;
  EntryHostValues actual;
  ReadEntryHostValues(record, actual);
  const EntryHostValues expected = DeriveEntry(key, index);
  int count = 0;
  // Host flag bits are not counted, so 14 does not imply that HasEntryHostBytes is true.
  for (size_t i = 0; i < sizeof actual.bytes; ++i) count += actual.bytes[i] == expected.bytes[i] ? 1 : 0;
  return count;
}

NoteHostPart DerivedNoteHostPart(const LayerKey& key, int index, int slot) {
  const uint64_t h =
      Mix(KeyHash(key, kNoteTag) ^ (static_cast<uint64_t>(index) << 4) ^ static_cast<uint64_t>(slot));
  NoteHostPart part;
  part.hostWord = static_cast<uint32_t>(NonZero(h)) | static_cast<uint32_t>(NonZero(h >> 8)) << 8 |
                  static_cast<uint32_t>(NonZero(h >> 16)) << 16 |
                  static_cast<uint32_t>(NonZero(h >> 24)) << 24;
  part.flagBits = (static_cast<uint32_t>(h >> 32) & ~kNoteFlagsPluginBits) | 0x00000100u;
  return part;
}

std::array<uint8_t, 6> DerivedHeaderHostBytes(const LayerKey& key) {
  const uint64_t h = KeyHash(key, kHeaderTag);
  std::array<uint8_t, 6> bytes;
  // Six bytes need only the low 48 bits, so one hash is enough.
  for (int i = 0; i < 6; ++i) bytes[i] = NonZero(h >> (i * 8));
  return bytes;
}

}  // namespace simhost
