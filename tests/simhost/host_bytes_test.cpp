// Tests of the derived host bytes: nonzero, different for every place, and readable back.
#include "simhost/host_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using simhost::LayerKey;

TEST(HostBytes, DerivedBytesAreNonzeroAndDifferFromPlaceToPlace) {
  // The second, third and fourth keys each change one field of the first, so a derivation that
  // ignored layer, measure or staff would repeat bytes. The last key is negative in all three
  // fields.
  const LayerKey keys[] = {{.staff = 1, .measure = 1, .layer = 0},
                           {.staff = 1, .measure = 1, .layer = 1},
                           {.staff = 1, .measure = 2, .layer = 0},
                           {.staff = 2, .measure = 1, .layer = 0},
                           {.staff = -1, .measure = -1, .layer = -1}};
  std::set<std::string> seen;
  for (const LayerKey& key : keys) {
    for (int index = 0; index < 4; ++index) {
      SCOPED_TRACE(simhost::ToString(key) + ", record " + std::to_string(index));
      host::EntryRecord record;
      // With the record zeroed first, a nonzero byte found later can only have come from
      // FillEntryHostBytes.
      std::memset(&record, 0, sizeof record);
      simhost::FillEntryHostBytes(record, key, index);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
      std::string hostBytes;
      for (const simhost::ByteRange& range : simhost::kEntryHostRanges) {
        for (int i = range.offset; i < range.offset + range.size; ++i) {
          EXPECT_NE(bytes[i], 0) << "byte " << i;
          hostBytes += static_cast<char>(bytes[i]);
        }
      }
      EXPECT_NE(+record.flags, 0u);
      EXPECT_EQ(record.flags & simhost::kEntryFlagsPluginBits, 0u);
      // The set is shared by all keys and indexes, so the 5 × 4 = 20 strings must all differ, not
      // just neighbours.
      EXPECT_TRUE(seen.insert(hostBytes).second) << "the same bytes as another place";
      for (int slot = 0; slot < host::kNotesPerEntry; ++slot) {
        const simhost::NoteHostPart part = simhost::DerivedNoteHostPart(key, index, slot);
        // Each byte is tested separately, because a word such as 0x12003456 is nonzero yet holds a
        // zero byte.
        for (int b = 0; b < 4; ++b) EXPECT_NE((part.hostWord >> (8 * b)) & 0xFF, 0u) << "slot " << slot;
        EXPECT_EQ(part.flagBits & simhost::kNoteFlagsPluginBits, 0u);
        if (slot > 0) {
          EXPECT_NE(part, simhost::DerivedNoteHostPart(key, index, slot - 1));
        }
      }
    }
    for (uint8_t byte : simhost::DerivedHeaderHostBytes(key)) EXPECT_NE(byte, 0);
  }
}

TEST(HostBytes, TheIndexCanBeReadBackUntilABytesChanges) {
  const LayerKey key{3, 7, 2};
  for (const int index : {0, 1, 127, 128, 16383, 32767, simhost::kMaxHostIndex}) {
    SCOPED_TRACE(index);
    host::EntryRecord record;
    std::memset(&record, 0, sizeof record);
    simhost::FillEntryHostBytes(record, key, index);
    EXPECT_EQ(simhost::FindEntryHostIndex(record, key), index);
    EXPECT_TRUE(simhost::HasEntryHostBytes(record, key, index));
    EXPECT_FALSE(simhost::HasEntryHostBytes(record, {3, 7, 1}, index));
    // Flipping one bit with XOR changes the byte whatever its value was. The exact lookup must
    // then fail with -1, while NamedEntryHostIndex still finds the index and 13 bytes still count
    // as derived.
    record.hostBytes140[2] ^= 0x10;
    EXPECT_EQ(simhost::FindEntryHostIndex(record, key), -1);
    EXPECT_EQ(simhost::NamedEntryHostIndex(record, key), index);
    EXPECT_EQ(simhost::CountDerivedHostBytes(record, key, index), 13);
  }
}

}  // namespace
