// Records and frames in memory for the score and tools tests; see tests/support/records_builder.h.
#include "tests/support/records_builder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace test_records {

// Byte i becomes fill + i, cut to 8 bits: fill 0x21 gives 0x21, 0x22, 0x23 and so on. The builders
// below start from this pattern and overwrite just the fields they name, so the other fields hold
// pattern values, not zeros.
host::EntryRecord PatternedRecord(uint8_t fill) {
  host::EntryRecord record;
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(fill + i);
  return record;
}

// The ids must fit in the record's notes array. An empty list gives a note entry with noteCount 0;
// position and duration keep the pattern.
host::EntryRecord RecordWithNoteIds(const std::vector<int16_t>& ids, uint8_t fill) {
  host::EntryRecord record = PatternedRecord(fill);
  record.flags |= host::kIsNote;
  record.noteCount = static_cast<int16_t>(ids.size());
  int j = 0;
  for (int16_t id : ids) record.notes[j++].noteId = id;
  return record;
}

host::EntryRecord MakeNote(int32_t position, int16_t duration, int16_t noteCount, uint8_t fill) {
  host::EntryRecord record = PatternedRecord(fill);
  record.flags |= host::kIsNote;
  record.noteCount = noteCount;
  record.position = position;
  record.duration = duration;
  return record;
}

host::EntryRecord MakeRest(int32_t position, int16_t duration, uint8_t fill) {
  host::EntryRecord record = PatternedRecord(fill);
  // The patterned flags may already contain this bit, depending on fill, so it is cleared
  // explicitly.
  record.flags &= ~host::kIsNote;
  record.noteCount = 0;
  record.position = position;
  record.duration = duration;
  return record;
}

FrameInMemory::FrameInMemory(std::vector<host::EntryRecord> records, uint16_t layer)
    : records(std::move(records)) {
  // The pattern goes in first, since it covers the whole header; the real fields are then written
  // over it.
  auto* bytes = reinterpret_cast<uint8_t*>(&header);
  for (size_t i = 0; i < sizeof header; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  header.layer = layer;
  header.noWriteBack = 0;
  // The parameter of the same name has been moved from, hence this->records. Resizing the vector
  // later could leave entries and entryCount stale.
  header.entries = this->records.data();
  header.entryCount = static_cast<int16_t>(this->records.size());
}

// Collects all differences before failing, so one run shows the full extent of a stray write. A
// size of 0 succeeds.
testing::AssertionResult SameBytes(const void* expected, const void* actual, size_t size) {
  const auto* a = static_cast<const uint8_t*>(expected);
  const auto* b = static_cast<const uint8_t*>(actual);
  std::string differences;
  for (size_t i = 0; i < size; ++i) {
    if (a[i] == b[i]) continue;
    char line[64];
    std::snprintf(line, sizeof line, "\n  byte %zu: expected 0x%02X, actual 0x%02X", i, a[i], b[i]);
    differences += line;
  }
  if (differences.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "bytes differ:" << differences;
}

testing::AssertionResult SameBytes(const host::EntryRecord& expected, const host::EntryRecord& actual) {
  return SameBytes(&expected, &actual, sizeof(host::EntryRecord));
}

testing::AssertionResult SameBytes(const host::NoteRecord& expected, const host::NoteRecord& actual) {
  return SameBytes(&expected, &actual, sizeof(host::NoteRecord));
}

}  // namespace test_records
