// Entry records and frames built in ordinary memory, for the tests of the score and tools layers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/records.h"

namespace test_records {

// A record whose byte i holds fill + i, so that every byte is distinct and a stray write shows.
host::EntryRecord PatternedRecord(uint8_t fill = 0x21);

// A patterned record with ids.size() used notes whose noteId are ids, in order; isNote set.
host::EntryRecord RecordWithNoteIds(const std::vector<int16_t>& ids, uint8_t fill = 0x21);

// A patterned note entry (isNote set, noteCount notes) or rest (isNote clear, no notes).
host::EntryRecord MakeNote(int32_t position, int16_t duration, int16_t noteCount = 1, uint8_t fill = 0x21);
host::EntryRecord MakeRest(int32_t position, int16_t duration, uint8_t fill = 0x51);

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

// Success when both blocks hold the same bytes; otherwise lists every differing offset with both values.
testing::AssertionResult SameBytes(const void* expected, const void* actual, size_t size);
testing::AssertionResult SameBytes(const host::EntryRecord& expected, const host::EntryRecord& actual);
testing::AssertionResult SameBytes(const host::NoteRecord& expected, const host::NoteRecord& actual);

}  // namespace test_records
