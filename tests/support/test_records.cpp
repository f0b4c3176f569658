// Records and frames in memory for tests; see tests/support/test_records.h.
#include "tests/support/test_records.h"

#include <cstdio>
#include <string>
#include <utility>

#include "simhost/document_text.h"

namespace test_records {

// The key and index go to the parser together with the line.
host::EntryRecord EntryOf(std::string_view line, const simhost::LayerKey& key, int index) {
  const simhost::Parsed<host::EntryRecord> parsed = simhost::ParseEntry(line, key, index);
  if (!parsed.ok()) {
    ADD_FAILURE() << "entry '" << line << "' does not parse: " << parsed.error;
    // The failure is already recorded and the test runs on, so the caller gets a record with
    // defined bytes instead of an uninitialised one.
    return Filled<host::EntryRecord>(0);
  }
  return *parsed.value;
}

// Byte i becomes fill + i, cut to 8 bits: fill 0x51 gives 0x51, 0x52, 0x53 and so on. The record
// builders below overwrite only some fields, so a test must not expect zeros in the others.
host::EntryRecord PatternedRecord(uint8_t fill) {
  host::EntryRecord record;
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(fill + i);
  return record;
}

// The ids must fit in the record's notes array. Only noteId is set in each used note; its other
// fields stay patterned. An empty list gives a note entry with noteCount 0.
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
  // Depending on fill, the pattern may have set this bit, so a rest has to clear it.
  record.flags &= ~host::kIsNote;
  record.noteCount = 0;
  record.position = position;
  record.duration = duration;
  return record;
}

FrameInMemory::FrameInMemory(std::vector<host::EntryRecord> records, uint16_t layer)
    : records(std::move(records)) {
  // The pattern covers the whole header, so it must be written before the real fields.
  auto* bytes = reinterpret_cast<uint8_t*>(&header);
  for (size_t i = 0; i < sizeof header; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  header.layer = layer;
  header.noWriteBack = 0;
  // this-> is needed: the plain name means the parameter, which has been moved from. The pointer
  // holds only while the vector keeps its storage, so tests should not grow records.
  header.entries = this->records.data();
  header.entryCount = static_cast<int16_t>(this->records.size());
}

// Walks upward from offset 0, which gives the ascending order. Equal blocks and size 0 give an
// empty list.
std::vector<int> ChangedBytes(const void* before, const void* after, size_t size) {
  std::vector<int> offsets;
  const auto* a = static_cast<const uint8_t*>(before);
  const auto* b = static_cast<const uint8_t*>(after);
  for (size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) offsets.push_back(static_cast<int>(i));
  }
  return offsets;
}

// Uses ChangedBytes to find the offsets, then reads both blocks again just for the values in the
// message.
testing::AssertionResult SameBytes(const void* expected, const void* actual, size_t size) {
  const std::vector<int> changed = ChangedBytes(expected, actual, size);
  if (changed.empty()) return testing::AssertionSuccess();
  const auto* a = static_cast<const uint8_t*>(expected);
  const auto* b = static_cast<const uint8_t*>(actual);
  std::string differences;
  for (int i : changed) {
    char line[64];
    std::snprintf(line, sizeof line, "\n  byte %d: expected 0x%02X, actual 0x%02X", i, a[i], b[i]);
    differences += line;
  }
  return testing::AssertionFailure() << "bytes differ:" << differences;
}

testing::AssertionResult SameBytes(const host::EntryRecord& expected, const host::EntryRecord& actual) {
  return SameBytes(&expected, &actual, sizeof(host::EntryRecord));
}

testing::AssertionResult SameBytes(const host::NoteRecord& expected, const host::NoteRecord& actual) {
  return SameBytes(&expected, &actual, sizeof(host::NoteRecord));
}

}  // namespace test_records
