// Record builders for tests; see tests/support/record_builders.h.
#include "tests/support/record_builders.h"

#include <gtest/gtest.h>

#include "simhost/document_text.h"
#include "simhost/host_bytes.h"

// Makes entry and note records for tests and lists the bytes in which two records differ.
// EntriesOf passes its lines one by one to EntryOf. A line that does not parse is recorded as a
// test failure and replaced by a zero-filled record, so the test runs on.
host::EntryRecord EntryOf(std::string_view line, const simhost::LayerKey& key, int index) {
  const simhost::Parsed<host::EntryRecord> parsed = simhost::ParseEntry(line, key, index);
  if (!parsed.ok()) {
    ADD_FAILURE() << "entry '" << line << "' does not parse: " << parsed.error;
    return Filled<host::EntryRecord>(0);
  }
  return *parsed.value;
}

std::vector<host::EntryRecord> EntriesOf(std::initializer_list<std::string_view> lines,
                                         const simhost::LayerKey& key) {
  std::vector<host::EntryRecord> records;
  // The index is the number of records so far: 0 for the first line, 1 for the second. A failed
  // line still takes its place, so later indices do not shift.
  for (std::string_view line : lines) records.push_back(EntryOf(line, key, static_cast<int>(records.size())));
  return records;
}

host::NoteRecord NoteOf(int16_t noteId, uint32_t hostWord, uint32_t noteFlags) {
  host::NoteRecord note;
  note.hostWord = hostWord;
  note.noteId = noteId;
  note.noteFlags = noteFlags;
  return note;
}

std::vector<int> ChangedBytes(const void* before, const void* after, size_t size) {
  std::vector<int> offsets;
  const auto* a = static_cast<const uint8_t*>(before);
  const auto* b = static_cast<const uint8_t*>(after);
  for (size_t i = 0; i < size; ++i) {
    // Offsets count from the start of the block: {1, 2, 3} against {1, 9, 3} gives {1}.
    if (a[i] != b[i]) offsets.push_back(static_cast<int>(i));
  }
  return offsets;
}
