// Host records and frames for tests, built in ordinary memory without any host, and comparisons of their
// bytes. Used by the tests of score/, browse/, tools/ and of the simulated host itself.
//
//   host::EntryRecord chord = EntryOf("0 note 1024 [3 0 7]");   // host bytes derived as in a document
//   FrameInMemory frame({MakeNote(0, 512), MakeRest(512, 512)});
//   EXPECT_TRUE(SameBytes(before, frame[0]));
//   EXPECT_THAT(ChangedOffsets(before, frame[0]), ElementsAre(20, 21));
//
// The records are 2-byte packed, so a 4- or 8-byte field may sit at an address not divisible by its size,
// and a reference bound to it is undefined (the sanitizers stop there). GoogleTest's EXPECT_EQ takes its
// arguments by reference: compare such fields as values, with a unary plus, EXPECT_EQ(+record.position, 512),
// EXPECT_EQ(+frame->entries, records) (flags, noteFlags, hostWord, position, entries, the region's
// positions).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "simhost/document.h"

namespace test_records {

// The record that the line gives as record `index` of layer `key` (see simhost/document_text.h); a line
// that does not parse fails the test and gives an all-zero record.
host::EntryRecord EntryOf(std::string_view line, const simhost::LayerKey& key = {}, int index = 0);

// A record whose byte i holds fill + i, so that every byte is distinct and a stray write shows.
host::EntryRecord PatternedRecord(uint8_t fill = 0x21);

// A patterned record with ids.size() used notes whose noteId are ids, in order; isNote set.
host::EntryRecord RecordWithNoteIds(const std::vector<int16_t>& ids, uint8_t fill = 0x21);

// A patterned note entry (isNote set, noteCount notes) or rest (isNote clear, no notes).
host::EntryRecord MakeNote(int32_t position, int16_t duration, int16_t noteCount = 1, uint8_t fill = 0x21);
host::EntryRecord MakeRest(int32_t position, int16_t duration, uint8_t fill = 0x51);

// Any record type with every byte set to `byte`: the sentinel a "writes nothing" test fills in first.
template <typename Record>
Record Filled(uint8_t byte) {
  Record record;
  std::memset(static_cast<void*>(&record), byte, sizeof record);
  return record;
}

// A frame header over records owned by this object: entries points at records' storage and entryCount is
// their number. Patterned header bytes; not copyable, since the header points into the object itself.
class FrameInMemory {
 public:
  explicit FrameInMemory(std::vector<host::EntryRecord> records, uint16_t layer = 0);
  FrameInMemory(const FrameInMemory&) = delete;
  FrameInMemory& operator=(const FrameInMemory&) = delete;

  host::EntryFrame* get() { return &header; }
  host::EntryRecord& operator[](int j) { return records[j]; }

  host::EntryFrame header;
  std::vector<host::EntryRecord> records;
};

// The byte offsets at which two blocks of `size` bytes differ, ascending.
std::vector<int> ChangedBytes(const void* before, const void* after, size_t size);
template <typename Record>
std::vector<int> ChangedOffsets(const Record& before, const Record& after) {
  return ChangedBytes(&before, &after, sizeof(Record));
}

// Success when both blocks hold the same bytes; otherwise lists every differing offset with both values.
testing::AssertionResult SameBytes(const void* expected, const void* actual, size_t size);
testing::AssertionResult SameBytes(const host::EntryRecord& expected, const host::EntryRecord& actual);
testing::AssertionResult SameBytes(const host::NoteRecord& expected, const host::NoteRecord& actual);

}  // namespace test_records
