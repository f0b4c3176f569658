// Tests of the document text format: what a text gives, that every document survives format and parse,
// and that a malformed text is refused with its line named.
#include "simhost/document_text.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "simhost/host_bytes.h"
#include "tests/support/sim_host_fixture.h"
#include "tests/support/test_records.h"

namespace {

using simhost::Document;
using simhost::LayerKey;
using test_records::ChangedOffsets;
using test_records::Filled;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The source directory is a string set by the build. The closing slash lets file names be appended
// directly, and one test below reads the directory itself through this path.
const std::string kDocuments = std::string(BRENVAR_SOURCE_DIR) + "/tests/simhost/documents/";

// The file's text; empty when it cannot be read.
std::string ReadFile(const std::string& path) {
  std::string text;
  // The null pointer drops the error text, so a caller sees a failure only as an empty string.
  simhost::ReadTextFile(path, &text, nullptr);
  return text;
}

// Many tests below index into this text: in measure 3 of staff 1, entry 0 is a chord, 1 a rest
// without notes and 2 a rest with a placeholder. The other layer has a nowriteback mark, a
// negative position and duration, an id above 31 and a mirror given by hand.
constexpr const char* kScore = R"(
  # two staves whose slots are swapped
  document 3
  layers 6
  shown 0 2-3
  selection slots 1-2 measures 3-4 positions 512-2048 list 7
  staff 1 slot 2 list 7
  staff 2 slot 1 list 7

  measure 3 staff 1 layer 0
    0 note 768 [1 2]
    768 rest 256
    1024 rest 1024 [0*] mark
  measure 3 staff 2 layer 1 nowriteback
    -5 note -1 [40 -1/3]
)";

TEST(DocumentText, ReadsStavesAnswersAndEntries) {
  const Document doc = ParseOrFail(kScore);

  EXPECT_EQ(doc.documentId, 3);
  EXPECT_EQ(doc.layerCount, 6);
  EXPECT_EQ(doc.shownLayers, (std::set<int>{0, 2, 3}));
  EXPECT_EQ(doc.selection.startListId, 7);
  EXPECT_EQ(doc.selection.startSlot, 1);
  EXPECT_EQ(doc.selection.endSlot, 2);
  EXPECT_EQ(doc.selection.startMeasure, 3);
  EXPECT_EQ(doc.selection.endMeasure, 4);
  // EXPECT_EQ takes its arguments by reference. The plus makes a temporary value, so no reference
  // to the field inside the record is formed.
  EXPECT_EQ(+doc.selection.startPosition, 512);
  EXPECT_EQ(+doc.selection.endPosition, 2048);
  EXPECT_EQ(doc.selection.endListId, 7);
  EXPECT_THAT(doc.staves, ElementsAre(simhost::Staff{1, 2, 7}, simhost::Staff{2, 1, 7}));

  const simhost::LayerContents* first = doc.FindLayer({1, 3, 0});
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->entries.size(), 3u);
  const host::EntryRecord& chord = first->entries[0];
  EXPECT_EQ(+chord.position, 0);
  EXPECT_EQ(chord.duration, 768);
  EXPECT_TRUE(chord.IsNote());
  EXPECT_EQ(chord.noteCount, 2);
  EXPECT_EQ(chord.notes[0].noteId, 1);
  EXPECT_EQ(chord.notes[1].noteId, 2);
  EXPECT_EQ(chord.notes[1].noteFlags & host::kNoteIdMirrorMask, 2u << 16)
      << "ids are mirrored as after a save";
  EXPECT_EQ(chord.flags & host::kNoNotesMark, 0u);
  // A rest written without a list has no note at all, unlike the placeholder rest after it, which
  // has a count of 1.
  EXPECT_EQ(first->entries[1].noteCount, 0);
  EXPECT_FALSE(first->entries[1].IsNote());
  const host::EntryRecord& placeholder = first->entries[2];
  EXPECT_EQ(placeholder.noteCount, 1);
  EXPECT_EQ(+placeholder.notes[0].noteFlags, host::kPlaceholderNote) << "a placeholder's host part is zero";
  EXPECT_EQ(+placeholder.notes[0].hostWord, 0u);
  EXPECT_NE(placeholder.flags & host::kNoNotesMark, 0u);
  EXPECT_EQ(first->noWriteBack, 0);

  const simhost::LayerContents* second = doc.FindLayer({2, 3, 1});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->noWriteBack, 1);
  const host::EntryRecord& odd = second->entries[0];
  EXPECT_EQ(+odd.position, -5);
  EXPECT_EQ(odd.duration, -1);
  EXPECT_EQ(odd.notes[0].noteFlags & host::kNoteIdMirrorMask, 8u << 16) << "40 AND 0x1F";
  EXPECT_EQ(odd.notes[1].noteId, -1);
  // The number after the slash overrides the derived mirror. Without it, -1 AND 0x1F would give
  // 31.
  EXPECT_EQ(odd.notes[1].noteFlags & host::kNoteIdMirrorMask, 3u << 16);
}

TEST(DocumentText, FillsHostBytesWithDerivedValuesAndVacantSlotsWithZero) {
  const Document doc = ParseOrFail(kScore);
  const LayerKey key{1, 3, 0};
  const auto& entries = doc.FindLayer(key)->entries;
  // The derived bytes depend on staff, measure and layer and also on the record's place, so each
  // record is checked against its own index.
  for (int j = 0; j < 3; ++j) EXPECT_TRUE(simhost::HasEntryHostBytes(entries[j], key, j)) << "record " << j;
  EXPECT_EQ(simhost::HostPartOf(entries[0].notes[1]), simhost::DerivedNoteHostPart(key, 0, 1));
  // The chord uses slots 0 and 1, so the vacant ones start at 2. An empty list of offsets means
  // that no byte differs from a note of zeros.
  for (int s = 2; s < host::kNotesPerEntry; ++s) {
    EXPECT_EQ(ChangedOffsets(entries[0].notes[s], Filled<host::NoteRecord>(0)), std::vector<int>{})
        << "slot " << s;
  }
  // The header of the layer depends on the key alone.
  EXPECT_EQ(doc.FindLayer(key)->headerHostBytes, simhost::DerivedHeaderHostBytes(key));
}

TEST(DocumentText, TheCanonicalFixtureFormatsToItself) {
  const std::string text = ReadFile(kDocuments + "round_trip.txt");
  const simhost::Parsed<Document> doc = simhost::ParseDocument(text);
  ASSERT_TRUE(doc.ok()) << doc.error;
  // Compared character for character, so the fixture has to be kept in the exact form that
  // FormatDocument writes, spacing and order of lines included.
  EXPECT_EQ(simhost::FormatDocument(*doc.value), text);
}

// Documents as a save, a deletion or a careless caller can leave them all come back from their text.
TEST(DocumentText, EveryDocumentSurvivesFormatAndParse) {
  const LayerKey key{1, 3, 0};
  struct Row {
    const char* name;
    std::function<void(Document&)> change;
  };
  // The rows reach states the plain text form cannot say by itself, so the formatter has to add
  // options such as count, host or a byte patch for them. Rows that index records rely on the
  // order of entries in the score above.
  const Row rows[] = {
      {"as parsed", [](Document&) {}},
      {"after a deletion moved the records up",
       [&](Document& d) { d.Entries(1, 3, 0).erase(d.Entries(1, 3, 0).begin()); }},
      {"a host byte changed", [&](Document& d) { d.Entries(1, 3, 0)[1].hostBytes140[5] ^= 0x40; }},
      {"host bytes of flags changed", [&](Document& d) { d.Entries(1, 3, 0)[1].flags ^= 0x00100000; }},
      {"notes moved between slots",
       [&](Document& d) {
         host::EntryRecord& r = d.Entries(1, 3, 0)[0];
         // Swaps the host parts along with the ids. Each note then holds the host bytes derived
         // for the other slot, and the text has to say so.
         std::swap(r.notes[0], r.notes[1]);
       }},
      {"a vacant slot left dirty",
       [&](Document& d) { d.Entries(1, 3, 0)[0].notes[7].hostWord = 0x12345678; }},
      {"noteCount beyond 12", [&](Document& d) { d.Entries(1, 3, 0)[0].noteCount = 13; }},
      {"noteCount below 0", [&](Document& d) { d.Entries(1, 3, 0)[0].noteCount = -2; }},
      {"noteCount above the listed notes", [&](Document& d) { d.Entries(1, 3, 0)[1].noteCount = 3; }},
      {"a mirror that disagrees",
       [&](Document& d) { d.Entries(1, 3, 0)[0].notes[0].noteFlags ^= 0x00050000; }},
      {"a placeholder given its id",
       [&](Document& d) {
         host::NoteRecord& n = d.Entries(1, 3, 0)[2].notes[0];
         n.noteId = 1;
         // The id is set together with its mirror, as a save would do it.
         n.noteFlags |= 1u << 16;
       }},
      {"a record of all 0xFF", [&](Document& d) { d.Entries(1, 3, 0)[1] = Filled<host::EntryRecord>(0xFF); }},
      {"a record of all zero", [&](Document& d) { d.Entries(1, 3, 0)[1] = Filled<host::EntryRecord>(0); }},
      {"header bytes and noWriteBack changed",
       [&](Document& d) {
         d.Layer(key).headerHostBytes[3] = 0;
         d.Layer(key).noWriteBack = -7;
       }},
      {"an emptied layer", [&](Document& d) { d.Entries(1, 3, 0).clear(); }},
      {"a layer of its own header only",
       [&](Document& d) {
         // This layer has no entries; what it has of its own is one header byte.
         d.Layer({2, 9, 2}).headerHostBytes[0] = 1;
       }},
      {"extreme answers",
       [](Document& d) {
         // The two ends of int16_t, together with an empty set of shown layers, for which a
         // 'shown' line without numbers would be refused.
         d.layerCount = -32768;
         d.documentId = 32767;
         d.shownLayers = {};
       }},
      {"many layers shown",
       [](Document& d) {
         d.layerCount = 30;
         // Adds the even layers 0 to 28 to the 0, 2 and 3 already shown. The result mixes the run
         // 2 to 4 with many single layers.
         for (int layer = 0; layer < 30; layer += 2) d.shownLayers.insert(layer);
       }},
      {"a selection whose list ids differ",
       [](Document& d) {
         // The word 'list' sets one id for both ends, so differing ids need the raw form with all
         // eight fields. The end measure also lies before the start.
         d.selection = {.startListId = 1,
                        .startSlot = -2,
                        .startMeasure = 3,
                        .startPosition = INT32_MIN,
                        .endListId = 2,
                        .endSlot = 5,
                        .endMeasure = -6,
                        .endPosition = INT32_MAX};
       }},
      {"a selection of one slot and measure",
       [](Document& d) {
         // Equal ends can be written as a single number, and 0 to INT32_MAX is what a selection
         // without positions means.
         d.selection = {.startListId = 0,
                        .startSlot = 4,
                        .startMeasure = 4,
                        .startPosition = 0,
                        .endListId = 0,
                        .endSlot = 4,
                        .endMeasure = 4,
                        .endPosition = INT32_MAX};
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Parsed anew for each row, so no change carries over to the next.
    Document doc = ParseOrFail(kScore);
    row.change(doc);
    const std::string text = simhost::FormatDocument(doc);
    const simhost::Parsed<Document> again = simhost::ParseDocument(text);
    // The assertion stops the test before an absent value is used below, and it prints the text
    // that could not be read.
    ASSERT_TRUE(again.ok()) << again.error << "\n" << text;
    EXPECT_TRUE(*again.value == doc) << text << simhost::DiffDocuments(doc, *again.value);
    // Formatting the document a second time must give the same text, so saving it again and again
    // does not alter the file.
    EXPECT_EQ(simhost::FormatDocument(*again.value), text);
  }
}

TEST(DocumentText, NamesHostBytesOnlyWhenTheyAreNotTheirPlaces) {
  Document doc = ParseOrFail(kScore);
  auto& entries = doc.Entries(1, 3, 0);
  // The two rests move from places 1 and 2 to 0 and 1 and keep their host bytes.
  entries.erase(entries.begin());

  EXPECT_THAT(simhost::FormatDocument(doc), HasSubstr("  768 rest 256 host 1\n"));
  // The last argument is the record's present place. The bytes belong to place 2 and not to place
  // 1, hence the option at the end.
  EXPECT_EQ(simhost::FormatEntry(entries[1], {1, 3, 0}, 1), "1024 rest 1024 [0*] mark host 2");
}

TEST(DocumentText, ReadsAndFormatsOneEntry) {
  const LayerKey key{4, 5, 1};
  const simhost::Parsed<host::EntryRecord> entry =
      simhost::ParseEntry("96 note 32 [3 1*/9~11] count 2", key, 6);
  ASSERT_TRUE(entry.ok()) << entry.error;
  EXPECT_EQ(+entry.value->position, 96);
  // Masking out the plug-in's bits leaves those of the host, which must be the ones of slot 11.
  EXPECT_EQ(entry.value->notes[1].noteFlags & ~simhost::kNoteFlagsPluginBits,
            simhost::DerivedNoteHostPart(key, 6, 11).flagBits);
  // The count is dropped on the way back, since it equals the number of notes listed.
  EXPECT_EQ(simhost::FormatEntry(*entry.value, key, 6), "96 note 32 [3 1*/9~11]");
  // The shorter call leaves key and place to their defaults, which do not matter for a text that
  // is refused.
  EXPECT_THAT(simhost::ParseEntry("96 nte 32").error, HasSubstr("expected 'note' or 'rest'"));
}

TEST(DocumentText, RefusesMalformedTextNamingTheLine) {
  struct Row {
    const char* text;
    // The start or a part of the message, matched as a substring, with the line number in most
    // rows' wording as the reader would see it.
    const char* error;
  };
  const Row rows[] = {
      {"staff 1 slot 1\nfrog 3\n", "line 2: unknown line 'frog'"},
      {"layers x\n", "line 1: layer count 'x' is not a number"},
      {"layers 4\nlayers 5\n", "line 2: second 'layers' line (the first is line 1)"},
      {"document 40000\n", "line 1: document id 40000 is out of range"},
      {"0 note 1024\n", "line 1: an entry outside a 'measure ... staff ... layer ...' block"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0\n  0 note 99999 [1]\n",
       "line 3: duration 99999 is out of range"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0\n  0 note 1 [1 2 3 4 5 6 7 8 9 10 11 12 13]\n",
       "line 3: more than 12 notes"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0\n  0 note 1 [1 2\n", "line 3: note list without ']'"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0\n  0 note 1 [1x]\n", "line 3: malformed note '1x'"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0\n  0 note 1 [1/32]\n",
       "line 3: note id mirror 32 is out of range"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0\n  0 note 1 @145=0102\n", "line 3: patch runs past"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0\n  0 note 1 @4=xyz\n", "line 3: patch bytes 'xyz'"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0\n  0 note 1 [1] sharp\n",
       "line 3: unknown entry option 'sharp'"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0\n  0 note\n", "line 3: an entry needs a position"},
      {"staff 1 slot 1\nstaff 1 slot 2\n", "line 2: staff 1 listed twice"},
      {"staff 1 slot 1\nstaff 2 slot 1\n", "line 2: slot 1 already belongs to staff 1"},
      {"staff 1 slot\n", "line 1: a staff line is 'staff N slot S [list L]'"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0\nmeasure 1 staff 1 layer 0\n",
       "line 3: staff 1, measure 1, layer 0 already listed on line 2"},
      {"staff 1 slot 1\n\nmeasure 1 staff 9 layer 0\n  0 rest 4\n", "line 3: staff 9 has no 'staff' line"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0 header 0102\n",
       "line 2: 'header' takes the six host bytes"},
      {"staff 1 slot 1\nmeasure 1 staff 1 layer 0 loud\n", "line 2: unknown layer option 'loud'"},
      {"selection slots 1-2\n", "line 1: a selection needs 'measures M-N'"},
      {"selection measures 1-2\n", "line 1: a selection needs 'slots A-B'"},
      {"selection staves 1-2 measures 1\n", "line 1: 'staves' needs the document's staves"},
      {"selection raw 1 2 3\n", "line 1: 'raw' takes the eight region fields"},
      {"selection slots 1-2 measures 1 colour 3\n", "line 1: unknown selection word 'colour'"},
      {"shown 3-1\n", "line 1: layer range 3-1 runs backwards"},
      {"shown\n", "line 1: 'shown' needs layers"},
      {"document 1\r\nlayers four\r\n", "line 2: layer count 'four' is not a number"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const simhost::Parsed<Document> doc = simhost::ParseDocument(row.text);
    EXPECT_FALSE(doc.ok()) << "no document, not half of one";
    EXPECT_THAT(doc.error, HasSubstr(row.error));
  }
}

TEST(DocumentText, ReadsSelectionsInEveryForm) {
  // The staves are not neighbours: 2 and 3 do not exist. Slots and staff numbers differ, so a
  // result that copied the staff numbers would be noticed.
  const Document doc = ParseOrFail("staff 1 slot 3 list 2\nstaff 4 slot 7 list 2\n");
  struct Row {
    const char* text;
    host::RegionRecord region;
  };
  // The words may come in any order. The first dash after a number separates, so -1--2 means -1 to
  // -2 and -4-8 means -4 to 8. A single measure serves as both ends, and missing positions give 0
  // to INT32_MAX. The 'staves' form looks up the slots of the two end staves and takes their list
  // id, 2 here, unless a list is named.
  const Row rows[] = {
      {"slots 1-2 measures 3-4",
       {.startListId = 0,
        .startSlot = 1,
        .startMeasure = 3,
        .startPosition = 0,
        .endListId = 0,
        .endSlot = 2,
        .endMeasure = 4,
        .endPosition = INT32_MAX}},
      {"measures 5 slots -1--2 list 9 positions -4-8",
       {.startListId = 9,
        .startSlot = -1,
        .startMeasure = 5,
        .startPosition = -4,
        .endListId = 9,
        .endSlot = -2,
        .endMeasure = 5,
        .endPosition = 8}},
      {"staves 1-4 measures 1-2",
       {.startListId = 2,
        .startSlot = 3,
        .startMeasure = 1,
        .startPosition = 0,
        .endListId = 2,
        .endSlot = 7,
        .endMeasure = 2,
        .endPosition = INT32_MAX}},
      {"staves 1-4 measures 1-2 list 0",
       {.startListId = 0,
        .startSlot = 3,
        .startMeasure = 1,
        .startPosition = 0,
        .endListId = 0,
        .endSlot = 7,
        .endMeasure = 2,
        .endPosition = INT32_MAX}},
      {"raw 1 2 3 4 5 6 7 8",
       {.startListId = 1,
        .startSlot = 2,
        .startMeasure = 3,
        .startPosition = 4,
        .endListId = 5,
        .endSlot = 6,
        .endMeasure = 7,
        .endPosition = 8}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const simhost::Parsed<host::RegionRecord> region = simhost::ParseSelection(row.text, &doc);
    ASSERT_TRUE(region.ok()) << region.error;
    // Compares all eight fields at once. memcmp would also read padding, so this holds only while
    // the record has none.
    EXPECT_EQ(std::memcmp(&*region.value, &row.region, sizeof row.region), 0)
        << simhost::FormatSelection(*region.value);
    // No document is passed this time. FormatSelection therefore has to write slots or raw fields,
    // as 'staves' could not be read back here.
    const simhost::Parsed<host::RegionRecord> again =
        simhost::ParseSelection(simhost::FormatSelection(row.region));
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(std::memcmp(&*again.value, &row.region, sizeof row.region), 0);
  }
  // An end staff has to exist. Staff 2 fails as an end, although the range 1-4 above was accepted
  // with staff 2 missing inside it.
  EXPECT_THAT(simhost::ParseSelection("staves 1-2 measures 1", &doc).error,
              HasSubstr("staff 2 is not in the document"));
}

TEST(DocumentText, WritesAndReadsFiles) {
  const Document doc = ParseOrFail(kScore);
  // TempDir ends with a slash, so the name can be appended as it is.
  const std::string path = ::testing::TempDir() + "document_text_test.txt";
  std::string error;
  ASSERT_TRUE(simhost::WriteDocumentFile(path, doc, &error)) << error;
  const simhost::Parsed<Document> read = simhost::ReadDocumentFile(path);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_TRUE(*read.value == doc);
  // The text is read back as written, with bare newlines and no carriage returns.
  EXPECT_EQ(ReadFile(path).find('\r'), std::string::npos);

  EXPECT_THAT(simhost::ReadDocumentFile(path + ".missing").error,
              HasSubstr(path + ".missing: cannot be read"));
  // The message must name the directory as the cause and not pass it off as an empty or malformed
  // document.
  EXPECT_EQ(simhost::ReadDocumentFile(kDocuments).error, kDocuments + ": cannot be read: is a directory");
  EXPECT_THAT(simhost::ReadDocumentFile(kDocuments + "malformed.txt").error,
              HasSubstr("malformed.txt: line 5: "));
  // Missing directories are not created on the way; the write fails and fills in the error.
  EXPECT_FALSE(simhost::WriteDocumentFile(::testing::TempDir() + "no/such/dir/x.txt", doc, &error));
  EXPECT_THAT(error, HasSubstr("cannot be written"));
}

// A link is written through and stays a link; a file reached through /dev/fd is someone's open stream and is
// written in place (appended to), never replaced.
TEST(DocumentText, WritesThroughLinksAndIntoOpenStreams) {
  const std::string target = ::testing::TempDir() + "document_text_target.txt";
  const std::string link = ::testing::TempDir() + "document_text_link.txt";
  // A link left by an earlier run would make symlink fail. When there is none, the failed removal
  // does no harm.
  std::remove(link.c_str());
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is used through the link.
  std::ofstream(target) << "old\n";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  std::string error;
  ASSERT_TRUE(simhost::WriteTextFile(link, "new\n", &error)) << error;
  // Read through the target's own path, which shows that the text arrived behind the link.
  EXPECT_EQ(ReadFile(target), "new\n");
  struct stat info;
  // lstat looks at the link itself. stat would follow it and report the target, so a link replaced
  // by a plain file would go unnoticed.
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));

  // The stream is opened for appending, so the text written to it has to land behind the line
  // already there.
  const int stream = ::open(target.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(stream, 0);
  struct stat before, after;
  ASSERT_EQ(::fstat(stream, &before), 0);
  EXPECT_TRUE(simhost::WriteTextFile("/dev/fd/" + std::to_string(stream), "more\n", &error)) << error;
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  ::close(stream);
  // The same inode number means the file was written in place. Writing a new file and renaming it
  // over the path would give another inode, and the open stream would be left on the old one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(target), "new\nmore\n");
  // A device can only be written to and not replaced, so this has to succeed without a file being
  // put in its place.
  EXPECT_TRUE(simhost::WriteTextFile("/dev/null", "gone\n", &error)) << error;
}

}  // namespace
