// Shared test support: host records built from one line of the document text format, and byte comparisons
// for "must not touch" checks (a frame a test owns without any host: tests/support/records_builder.h). Used
// by the tests of score/ and browse/ and by the simulated host's own tests.
//
//   host::EntryRecord chord = EntryOf("0 note 1024 [3 0 7]");   // host bytes derived as in a document
//   EXPECT_THAT(ChangedOffsets(before, frame[0]), ElementsAre(20, 21));
//
// The records are 2-byte packed, so a 4- or 8-byte field may sit at an address not divisible by its size,
// and a reference bound to it is undefined (the sanitizers stop there). GoogleTest's EXPECT_EQ takes its
// arguments by reference: compare such fields as values, with a unary plus, EXPECT_EQ(+record.position, 512),
// EXPECT_EQ(+frame->entries, records) (flags, noteFlags, hostWord, position, entries, the region's
// positions).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "simhost/document.h"

// The record that the line gives as record `index` of layer `key` (see simhost/document_text.h); a line
// that does not parse fails the test and gives an all-zero record.
host::EntryRecord EntryOf(std::string_view line, const simhost::LayerKey& key = {}, int index = 0);
// The records of several lines, as records 0, 1, ... of one layer.
std::vector<host::EntryRecord> EntriesOf(std::initializer_list<std::string_view> lines,
                                         const simhost::LayerKey& key = {});

// A note record with exactly these fields.
host::NoteRecord NoteOf(int16_t noteId, uint32_t hostWord = 0, uint32_t noteFlags = 0);

// Any record type with every byte set to `byte`: the sentinel a "writes nothing" test fills in first.
template <typename Record>
Record Filled(uint8_t byte) {
  Record record;
  std::memset(static_cast<void*>(&record), byte, sizeof record);
  return record;
}

// The byte offsets at which two records of one type differ, ascending.
std::vector<int> ChangedBytes(const void* before, const void* after, size_t size);
template <typename Record>
std::vector<int> ChangedOffsets(const Record& before, const Record& after) {
  return ChangedBytes(&before, &after, sizeof(Record));
}
