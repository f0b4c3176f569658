// Tests of musicxml/score_file: reading plain and .mxl scores in every encoding, refusing bad and hostile
// files, writing them back in their own form, atomic writes and default output names.
#include "musicxml/score_file.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/brenvar_run.h"
#include "tests/app/score_reading.h"

namespace {

using musicxml::DefaultOutputPath;
using musicxml::EncodeScoreFile;
using musicxml::ReadScoreFile;
using musicxml::TextEncoding;
using musicxml::WriteFileAtomically;
namespace fs = std::filesystem;

const std::string kSuiteMxl = BRENVAR_SOURCE_DIR "/tests/musicxml/data/suite/90a-Compressed-MusicXML.mxl";

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  // mkdtemp fills in the six X's in place and creates the folder, so it needs a writable buffer
  // and the finished name is then read from pattern itself.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "score_file_test.XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() {
    // The overload that takes an error code reports a failed removal there instead of throwing,
    // which matters in a destructor: an exception leaving it would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // This is plain joining with a slash, with no check of what follows, so the tests also use it to
  // build expected error messages that begin with a path in the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Lists every direct entry, hidden ones included, so a temporary file left by a write shows up
  // in the comparison. A directory iterator gives no fixed order, hence the sort. What lies inside
  // subfolders is not listed.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// The stream is a temporary, so it is flushed and closed at the end of the statement and the bytes
// are in the file before the next call reads it. An existing file is truncated, and binary mode
// keeps line ends as given.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using testdata::ReadBytes;

// UTF-8 text in another encoding, by the C library's converter rather than ours.
std::string Iconv(const std::string& utf8, const char* encoding) {
  // iconv_open takes the target encoding first. With the names UTF-16LE and UTF-16BE the converter
  // writes no byte order mark, so callers put one in front themselves.
  iconv_t converter = ::iconv_open(encoding, "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  std::string in = utf8;
  // Four bytes for each UTF-8 byte is more than UTF-16 can need: an ASCII byte becomes two, and a
  // four-byte sequence becomes a surrogate pair of four.
  std::string out(utf8.size() * 4, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size();
  size_t room = out.size();
  EXPECT_NE(::iconv(converter, &from, &left, &to, &room), static_cast<size_t>(-1));
  ::iconv_close(converter);
  // iconv lowers room by what it writes, so the difference is the length of the converted text and
  // the unused zeros are cut off.
  out.resize(out.size() - room);
  return out;
}

// Where entry `name`'s data begins: past its local header, name and extra field.
size_t DataOffset(const std::string& zip, const std::string& name) {
  // Zip fields are little-endian. The step through unsigned char is needed where char is signed: a
  // byte of 0x80 or more would otherwise extend its sign into the upper bits and spoil the sum.
  const auto get16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(zip[at])) |
           static_cast<size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  // A local header has 30 fixed bytes, with the name's length at 26 and the extra field's at 28.
  // The comparison covers the whole stored name, so a name that only starts the same does not
  // match. For a first entry "mimetype" without an extra field the result is 0 + 30 + 8 + 0 = 38.
  for (size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) {
    if (zip.compare(at + 30, get16(at + 26), name) == 0) return at + 30 + get16(at + 26) + get16(at + 28);
  }
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and the test goes on with offset 0.
  ADD_FAILURE() << name;
  return 0;
}

// An entry to put into a test archive. Name and content alone give a deflated entry at the default
// level; the other members are set where a test is about them.
struct ZipEntry {
  std::string name;
  std::string content;
  zip_int32_t method = ZIP_CM_DEFLATE;
  zip_uint32_t level = 0;  // libzip's: 0 its default (the maximum), 1 to 9
  time_t mtime = 0;        // 0: when the archive is made
};

// An archive built in memory with libzip, entries in the given order.
std::string MakeZip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // With no initial data this is an empty buffer in memory that grows as libzip writes the archive
  // into it.
  zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(sink, ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  // The archive owns the source and releases it when closed. The extra reference keeps the buffer
  // alive so that the finished bytes can be read after zip_close; zip_source_free below gives it
  // back.
  zip_source_keep(sink);
  for (const ZipEntry& entry : entries) {
    // The last argument, 0, leaves the memory with the caller, and libzip reads it only when the
    // archive is closed. The entries must therefore stay unchanged until then, which the const
    // reference to the caller's vector allows.
    zip_source_t* data = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << entry.name;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.method, entry.level);
    if (entry.mtime != 0) zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), entry.mtime, 0);
  }
  // Compression and writing happen here, not when entries are added, so this is where a bad entry
  // or setting would show. The size below is known only after it.
  EXPECT_EQ(zip_close(archive), 0);
  zip_stat_t info;
  zip_source_open(sink);
  zip_source_stat(sink, &info);
  std::string bytes(info.size, '\0');
  zip_source_read(sink, bytes.data(), bytes.size());
  zip_source_close(sink);
  zip_source_free(sink);
  zip_error_fini(&error);
  return bytes;
}

// What a test can compare of one entry. Equal content shows only that the text survived; equal raw
// bytes show that the compressed data is unchanged too.
struct ArchivedEntry {
  std::string name;
  zip_uint16_t method;
  uint64_t compressedSize;
  std::string content;
  std::string raw;  // the compressed bytes
  time_t mtime;
  std::string extraFields;  // the central directory's, as id and data
};

// Every entry of an archive, in order, as libzip reads it.
std::vector<ArchivedEntry> ListZip(const std::string& bytes) {
  std::vector<ArchivedEntry> entries;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  // ZIP_CHECKCONS asks for stricter checks, such as whether local headers agree with the central
  // directory, so an archive written with contradictory headers fails here even if a lenient
  // reader would open it.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (!archive) {
    // A failed open does not take over the source, so it has to be released by hand. After a
    // successful open zip_discard does that.
    zip_source_free(source);
    ADD_FAILURE() << "not a zip";
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t info;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info);
    // Both strings get their final size now, from the sizes in the directory, because the reads
    // below fill them in place and take their length as the number of bytes to expect.
    ArchivedEntry entry{info.name,
                        info.comp_method,
                        info.comp_size,
                        std::string(info.size, '\0'),
                        std::string(info.comp_size, '\0'),
                        info.mtime,
                        ""};
    const zip_int16_t fields =
        zip_file_extra_fields_count(archive, static_cast<zip_uint64_t>(i), ZIP_FL_CENTRAL);
    for (zip_int16_t f = 0; f < fields; ++f) {
      zip_uint16_t id, length;
      const zip_uint8_t* data = zip_file_extra_field_get(
          archive, static_cast<zip_uint64_t>(i), static_cast<zip_uint16_t>(f), &id, &length, ZIP_FL_CENTRAL);
      // Id and length-delimited data are joined into one text, so two entries compare equal only
      // with the same fields in the same order, and an entry without any gives an empty string.
      entry.extraFields +=
          std::to_string(id) + ":" + std::string(reinterpret_cast<const char*>(data), length) + ";";
    }
    // Each entry is opened twice: flags of 0 give the unpacked content, ZIP_FL_COMPRESSED the
    // bytes as they lie in the archive.
    for (const auto& [flags, out] : {std::pair<zip_flags_t, std::string*>{0, &entry.content},
                                     std::pair<zip_flags_t, std::string*>{ZIP_FL_COMPRESSED, &entry.raw}}) {
      zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), flags);
      EXPECT_EQ(zip_fread(file, out->data(), out->size()), static_cast<zip_int64_t>(out->size()))
          << info.name;
      zip_fclose(file);
    }
    entries.push_back(std::move(entry));
  }
  // Discarding closes the archive without writing anything, which suits one opened only for
  // reading.
  zip_discard(archive);
  return entries;
}

// The compression option bits (1 and 2) of entry `name`'s general purpose flags in the central directory:
// 0 normal, 1 maximum, 2 fast, 3 super fast.
unsigned CompressionOption(const std::string& zip, const std::string& name) {
  const auto get16 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(zip[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  // A central directory header has 46 fixed bytes before the name, the flags at 8 and the name's
  // length at 28. Shifting by one drops the encryption bit and the mask keeps the next two: flags
  // of 0x0802 (UTF-8 name, maximum) give 0x401 & 3 = 1.
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    if (zip.compare(at + 46, get16(at + 28), name) == 0) return (get16(at + 8) >> 1) & 3;
  }
  ADD_FAILURE() << name;
  return 0;
}

// Sets a 32-bit field of the central and local headers of entry `name`, at the given offsets in each.
void PatchHeaders(std::string* zip, const std::string& name, size_t central, size_t local, uint32_t value) {
  // Writes the lowest byte first, as zip fields are stored: 0x12345678 becomes 78 56 34 12. The
  // string keeps its length, so no offset in the archive moves.
  const auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*zip)[at + i] = static_cast<char>(value >> (8 * i));
  };
  const auto get16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>((*zip)[at])) |
           static_cast<size_t>(static_cast<unsigned char>((*zip)[at + 1])) << 8;
  };
  const auto get32 = [&](size_t at) { return get16(at) | get16(at + 2) << 16; };
  bool found = false;
  for (size_t at = zip->find("PK\x01\x02"); at != std::string::npos; at = zip->find("PK\x01\x02", at + 4)) {
    if (zip->compare(at + 46, get16(at + 28), name) != 0) continue;
    put32(at + central, value);
    // Offset 42 of the central header holds where the entry's local header starts. Both copies get
    // the same value, so the headers still agree with each other and only the data can contradict
    // them.
    put32(get32(at + 42) + local, value);
    found = true;
  }
  ASSERT_TRUE(found) << name;
}

// The unpacked size lies at 24 in the central header and at 22 in the local one. The compressed
// size and the data stay as they were.
void DeclareSize(std::string* zip, const std::string& name, uint32_t size) {
  PatchHeaders(zip, name, 24, 22, size);
}

// The CRC-32 lies at 16 in the central header and at 14 in the local one; the data it should
// describe is left alone.
void DeclareChecksum(std::string* zip, const std::string& name, uint32_t crc) {
  PatchHeaders(zip, name, 16, 14, crc);
}

// The full-path here must stay equal to the name of the score's entry in MinimalMxl, since it is
// how the reader finds the score.
const std::string kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container>\n  <rootfiles>\n"
    "    <rootfile full-path=\"score.musicxml\" media-type=\"application/vnd.recordare.musicxml+xml\"/>\n"
    "  </rootfiles>\n</container>\n";
const std::string kScore =
    "<?xml version=\"1.0\"?>\n<score-partwise version=\"4.0\"><part-list/></score-partwise>\n";

// A minimal .mxl: mimetype stored first, the container, the score, and a picture the root file does not name.
std::vector<ZipEntry> MinimalMxl() {
  // Tests change entries by position, 1 being the container and 2 the score, so the order matters
  // beyond mimetype coming first. The picture is there to see that entries other than the score
  // survive a rewrite.
  return {{"mimetype", "application/vnd.recordare.musicxml", ZIP_CM_STORE},
          {"META-INF/container.xml", kContainer},
          {"score.musicxml", kScore},
          {"cover.png", std::string(3000, '\x89'), ZIP_CM_STORE}};
}

TEST(ReadScoreFile, EveryEncodingReadsAndWritesBackInItsOwnForm) {
  // The text has a letter that takes one UTF-16 unit, a sign that takes a surrogate pair, and a CR
  // LF that would show up if line ends were normalised on the way.
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<a t=\"\xC3\xA9\">\xF0\x9D\x84\x9E\r\n</a>\n";  // é, G clef
  const std::string utf16le = Iconv(xml, "UTF-16LE");
  const std::string utf16be = Iconv(xml, "UTF-16BE");
  const struct {
    const char* label;
    std::string bytes;
    TextEncoding encoding;
  } cases[] = {
      {"UTF-8", xml, TextEncoding::Utf8},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + xml, TextEncoding::Utf8Bom},
      {"UTF-16 little-endian", "\xFF\xFE" + utf16le, TextEncoding::Utf16Le},
      {"UTF-16 big-endian", "\xFE\xFF" + utf16be, TextEncoding::Utf16Be},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(folder / "score.musicxml", c.bytes);
    const auto read = ReadScoreFile(folder / "score.musicxml");
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_FALSE(read.value->compressed);
    EXPECT_EQ(read.value->encoding, c.encoding);
    EXPECT_EQ(read.value->xml, xml);
    EXPECT_EQ(read.value->Bytes(), c.bytes);

    // Encoding the text just read must give back the very bytes of the file, byte order mark
    // included.
    const auto same = EncodeScoreFile(*read.value, xml);
    ASSERT_TRUE(same.ok()) << same.error;
    EXPECT_EQ(*same.value, c.bytes);

    // A changed text cannot be answered with the old bytes, so this goes through the conversion.
    // The added comment again holds a two-byte and a four-byte character.
    const std::string changed = xml + "<!-- \xC3\xBC \xF0\x9F\x8E\xB5 -->\n";
    const auto encoded = EncodeScoreFile(*read.value, changed);
    ASSERT_TRUE(encoded.ok()) << encoded.error;
    WriteBytes(folder / "changed.musicxml", *encoded.value);
    const auto again = ReadScoreFile(folder / "changed.musicxml");
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(again.value->encoding, c.encoding);
    EXPECT_EQ(again.value->xml, changed);
  }
}

TEST(ReadScoreFile, BadTextIsRefusedNamingWhereItGoesWrong) {
  using std::string_literals::operator""s;
  // Offsets count bytes of the file from 0 and point at the start of the bad sequence, not at the
  // byte where it breaks: "<a/>" and a cut E2 82 give 4. A byte order mark counts: in UTF-16 its 2
  // bytes and the 2 of "<" put a lone surrogate at 4. Texts with zero bytes need the s suffix, or
  // the string would end at the first zero.
  const struct {
    const char* label;
    std::string bytes;
    const char* message;  // the error after "PATH: "
  } cases[] = {
      {"a stray continuation byte", "<a>ok\x80</a>", "not valid UTF-8 at byte 5"},
      {"a Latin-1 letter", "<a>caf\xE9</a>", "not valid UTF-8 at byte 6"},
      {"an overlong form", "<a>\xC0\xAF</a>", "not valid UTF-8 at byte 3"},
      {"a surrogate in UTF-8", "<a>\xED\xA0\x80</a>", "not valid UTF-8 at byte 3"},
      {"past U+10FFFF", "<a>\xF4\x90\x80\x80</a>", "not valid UTF-8 at byte 3"},
      {"a sequence cut short by the end", "<a/>\xE2\x82", "not valid UTF-8 at byte 4"},
      {"offset counts the byte order mark", "\xEF\xBB\xBF<a>\xFF</a>", "not valid UTF-8 at byte 6"},
      {"a lone high surrogate", "\xFF\xFE<\0\x00\xD8<\0"s, "not valid UTF-16: unpaired surrogate at byte 4"},
      {"a high surrogate at the end", "\xFF\xFE<\0\x00\xD8"s,
       "not valid UTF-16: unpaired surrogate at byte 4"},
      {"a lone low surrogate", "\xFE\xFF\0<\xDC\x00"s, "not valid UTF-16: unpaired surrogate at byte 4"},
      {"an odd number of bytes", "\xFF\xFE<\0a"s, "UTF-16 text of an odd number of bytes (5)"},
      {"UTF-16 without a byte order mark", "<\0?\0x\0m\0l\0"s, "UTF-16 text without a byte order mark"},
      {"big-endian UTF-16 without one", "\0<\0a\0>"s, "UTF-16 text without a byte order mark"},
      {"UTF-32", "\xFF\xFE\0\0<\0\0\0"s, "UTF-32 text"},
  };
  TempFolder folder;
  const std::string path = folder / "bad.xml";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(path, c.bytes);
    const auto read = ReadScoreFile(path);
    ASSERT_FALSE(read.ok());
    // rfind with position 0 can match only at the start, so this tests for a prefix and the error
    // may say more after it.
    EXPECT_EQ(read.error.rfind(path + ": " + c.message, 0), 0u) << read.error;
  }
}

TEST(ReadScoreFile, FilesThatCannotBeReadAreRefusedByName) {
  TempFolder folder;
  WriteBytes(folder / "plain", "<a/>");
  // A sparse file: one byte past the limit, without writing 512 MB.
  const std::string huge = folder / "huge.musicxml";
  WriteBytes(huge, "<a/>");
  // The file is extended with a hole, so its size is past the limit while almost no disk space is
  // used.
  fs::resize_file(huge, musicxml::kMaxFileBytes + 1);
  const struct {
    const char* label;
    std::string path;
    std::string message;
  } cases[] = {
      {"a directory", folder.path(), folder.path() + ": is a directory"},
      {"a missing file", folder / "missing.mxl",
       folder / "missing.mxl: cannot be read: No such file or directory"},
      {"a path through a file", folder / "plain/x", folder / "plain/x: cannot be read: Not a directory"},
      {"a file above the limit", huge, huge + ": larger than 512 MB; refused"},
  };
  // Here the whole message is compared, so the system's own wording for a missing file or a bad
  // path component is part of what is checked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = ReadScoreFile(c.path);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error, c.message);
  }
}

TEST(ReadScoreFile, TheContentNotTheNameTellsAnMxl) {
  TempFolder folder;
  WriteBytes(folder / "zipped.musicxml", MakeZip(MinimalMxl()));
  const auto zipped = ReadScoreFile(folder / "zipped.musicxml");
  ASSERT_TRUE(zipped.ok()) << zipped.error;
  EXPECT_TRUE(zipped.value->compressed);
  EXPECT_EQ(zipped.value->rootPath, "score.musicxml");
  EXPECT_EQ(zipped.value->xml, kScore);

  // The other way round: plain XML under an .mxl name must not be opened as an archive.
  WriteBytes(folder / "plain.mxl", kScore);
  const auto plain = ReadScoreFile(folder / "plain.mxl");
  ASSERT_TRUE(plain.ok()) << plain.error;
  EXPECT_FALSE(plain.value->compressed);
  EXPECT_EQ(plain.value->xml, kScore);
}

TEST(ReadScoreFile, TheSuiteArchiveReadsAndWritesBack) {
  const auto read = ReadScoreFile(kSuiteMxl);
  ASSERT_TRUE(read.ok()) << read.error;
  const musicxml::ScoreFile& file = *read.value;
  EXPECT_TRUE(file.compressed);
  EXPECT_EQ(file.rootPath, "20a-Compressed-MusicXML.xml");
  EXPECT_EQ(file.encoding, TextEncoding::Utf8);
  EXPECT_NE(file.xml.find("<score-partwise"), std::string::npos);
  EXPECT_EQ(file.bytes, ReadBytes(kSuiteMxl));

  // With the text unchanged the archive must come back byte for byte, which repacking its entries
  // would not guarantee.
  const auto same = EncodeScoreFile(file, file.xml);
  ASSERT_TRUE(same.ok()) << same.error;
  EXPECT_EQ(*same.value, file.bytes);

  const std::string changed = file.xml + "<!-- changed -->\n";
  const auto encoded = EncodeScoreFile(file, changed);
  ASSERT_TRUE(encoded.ok()) << encoded.error;
  TempFolder folder;
  WriteBytes(folder / "out.mxl", *encoded.value);
  const auto again = ReadScoreFile(folder / "out.mxl");
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_EQ(again.value->rootPath, file.rootPath);
  EXPECT_EQ(again.value->xml, changed);

  // Every entry keeps its name, place, method, compression, time and extra fields; the others their
  // compressed bytes too.
  const std::vector<ArchivedEntry> before = ListZip(file.bytes);
  const std::vector<ArchivedEntry> after = ListZip(*encoded.value);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(before[i].name);
    EXPECT_EQ(after[i].name, before[i].name);
    EXPECT_EQ(after[i].method, before[i].method);
    EXPECT_EQ(after[i].mtime, before[i].mtime);
    EXPECT_EQ(after[i].extraFields, before[i].extraFields);
    // The level itself is not stored in a zip; these two flag bits are the trace it leaves, so
    // they are what can be compared.
    EXPECT_EQ(CompressionOption(*encoded.value, before[i].name),
              CompressionOption(file.bytes, before[i].name));
    if (before[i].name == file.rootPath) {
      EXPECT_EQ(after[i].content, changed);
    } else {
      EXPECT_EQ(after[i].raw, before[i].raw);
      EXPECT_EQ(after[i].mtime, before[i].mtime);
      EXPECT_EQ(after[i].extraFields, before[i].extraFields);
      // The equality above would also hold if neither archive had extra fields. This makes sure
      // there was something to keep.
      EXPECT_NE(after[i].extraFields, "");
    }
  }
}

// A rewritten root file keeps its entry's time, extra fields and compression: the same score gives the same
// bytes whenever it is written, deflated as fast as it was.
TEST(EncodeScoreFile, AnMxlsRootFileKeepsItsTimeAndCompression) {
  const time_t written = 1'200'000'000;  // January 2008
  // A fast, a middle and a high level, so that a rewrite at one fixed level could not keep the
  // option bits in all three rounds.
  for (const zip_uint32_t level : {2u, 6u, 9u}) {
    SCOPED_TRACE(level);
    std::vector<ZipEntry> entries = MinimalMxl();
    entries[2].level = level;
    entries[2].mtime = written;
    TempFolder folder;
    WriteBytes(folder / "in.mxl", MakeZip(entries));
    const auto read = ReadScoreFile(folder / "in.mxl");
    ASSERT_TRUE(read.ok()) << read.error;
    const std::string changed = read.value->xml + "<!-- changed -->\n";
    const auto encoded = EncodeScoreFile(*read.value, changed);
    ASSERT_TRUE(encoded.ok()) << encoded.error;
    const std::vector<ArchivedEntry> before = ListZip(read.value->bytes);
    const std::vector<ArchivedEntry> after = ListZip(*encoded.value);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[2].content, changed);
    // The time lies years back, so an entry stamped with the moment of writing would fail here.
    EXPECT_EQ(after[2].mtime, written);
    EXPECT_EQ(after[2].extraFields, before[2].extraFields);
    EXPECT_EQ(CompressionOption(*encoded.value, "score.musicxml"),
              CompressionOption(read.value->bytes, "score.musicxml"));
  }
}

TEST(EncodeScoreFile, AnMxlKeepsMimetypeFirstAndStored) {
  // mimetype second and deflated, as a careless writer might leave it.
  std::vector<ZipEntry> entries = MinimalMxl();
  // After the swap mimetype is entry 1, so the next line changes its method and not the
  // container's.
  std::swap(entries[0], entries[1]);
  entries[1].method = ZIP_CM_DEFLATE;
  TempFolder folder;
  WriteBytes(folder / "in.mxl", MakeZip(entries));
  const auto read = ReadScoreFile(folder / "in.mxl");
  ASSERT_TRUE(read.ok()) << read.error;
  const auto encoded = EncodeScoreFile(*read.value, "<score-partwise/>");
  ASSERT_TRUE(encoded.ok()) << encoded.error;
  const std::vector<ArchivedEntry> after = ListZip(*encoded.value);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0].name, "mimetype");
  EXPECT_EQ(after[0].method, ZIP_CM_STORE);
  EXPECT_EQ(after[0].content, "application/vnd.recordare.musicxml");
  // .mxl readers look for the media type at a fixed offset: the first local header's data.
  EXPECT_EQ(encoded.value->substr(38, 34), "application/vnd.recordare.musicxml");
  EXPECT_EQ(after[1].name, "META-INF/container.xml");
  EXPECT_EQ(after[2].content, "<score-partwise/>");
  EXPECT_EQ(after[2].method, ZIP_CM_DEFLATE);
  EXPECT_EQ(after[3].name, "cover.png");
  EXPECT_EQ(after[3].method, ZIP_CM_STORE);
}

TEST(EncodeScoreFile, TextThatIsNotUtf8IsRefused) {
  musicxml::ScoreFile file;
  file.path = "in.musicxml";
  file.xml = "<a/>";
  file.bytes = "<a/>";
  // UTF-16 output means the new text must be converted, and the offset in the error still counts
  // bytes of the UTF-8 text given: 3, just after "<a>".
  file.encoding = TextEncoding::Utf16Le;
  const auto encoded = EncodeScoreFile(file, "<a>\xFF</a>");
  ASSERT_FALSE(encoded.ok());
  EXPECT_EQ(encoded.error, "in.musicxml: cannot write the score: its text is not valid UTF-8 at byte 3");
}

// Only the bytes between those shared with the text read are validated, widened to whole sequences: an edit
// of one byte of a sequence is judged with the rest of it.
TEST(EncodeScoreFile, AnEditIsValidatedWithTheSequencesItTouches) {
  musicxml::ScoreFile file;
  file.path = "in.musicxml";
  file.xml = "<a>" + std::string(20, 'x') + "caf\xC3\xA9 \xF0\x9F\x8E\xB5" + std::string(20, 'y') + "</a>";
  // Three bytes of "<a>", twenty x's and "caf" put the two-byte letter at 26; with the space after
  // it the four-byte sign starts at 29. The runs of ASCII give each edit a long shared text on
  // both sides.
  const size_t e = file.xml.find('\xC3'), clef = file.xml.find('\xF0');
  // Overwrites bytes in place, so the text keeps its length and differs from the one read only at
  // the given bytes.
  const auto edited = [&](size_t at, std::string_view bytes) {
    std::string xml = file.xml;
    for (size_t i = 0; i < bytes.size(); ++i) xml[at + i] = bytes[i];
    return xml;
  };
  // An edit inside a sequence is reported at the sequence's first byte: changing byte 27 gives 26,
  // changing byte 31 gives 29. In the first row only the lead byte differs; judged alone it would
  // look cut short, yet with the unchanged A9 after it the letter is valid. The last row only adds
  // bytes, so its offset is the old length, 57.
  const struct {
    const char* label;
    std::string xml;
    std::string error;  // "" when it is written
  } rows[] = {
      {"a lead byte changed: C3 A9 to CE A9", edited(e, "\xCE"), ""},
      {"a continuation byte changed: C3 A9 to C3 28", edited(e + 1, "("), "at byte " + std::to_string(e)},
      {"a lead byte that no longer fits: C3 A9 to E2 A9", edited(e, "\xE2"), "at byte " + std::to_string(e)},
      {"the third byte of four changed to ASCII", edited(clef + 2, "z"), "at byte " + std::to_string(clef)},
      {"a bad byte in ASCII", edited(10, "\xFF"), "at byte 10"},
      {"a sequence cut by the end", file.xml + "\xE2\x82", "at byte " + std::to_string(file.xml.size())},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const auto encoded = EncodeScoreFile(file, row.xml);
    if (row.error.empty()) {
      ASSERT_TRUE(encoded.ok()) << encoded.error;
      EXPECT_EQ(*encoded.value, row.xml);
    } else {
      ASSERT_FALSE(encoded.ok());
      EXPECT_EQ(encoded.error,
                "in.musicxml: cannot write the score: its text is not valid UTF-8 " + row.error);
    }
  }
}

TEST(ReadScoreFile, BrokenAndHostileArchivesAreRefused) {
  const auto without = [](const std::string& name) {
    std::vector<ZipEntry> entries = MinimalMxl();
    std::erase_if(entries, [&](const ZipEntry& entry) { return entry.name == name; });
    return MakeZip(entries);
  };
  const auto withContainer = [](const std::string& container) {
    std::vector<ZipEntry> entries = MinimalMxl();
    entries[1].content = container;
    return MakeZip(entries);
  };
  const std::string good = MakeZip(MinimalMxl());

  std::string declaredBomb = good;
  // Only the headers claim this size; cover.png still holds 3000 bytes. It is not the score
  // either, so the refusal must come from adding up what all entries declare.
  DeclareSize(&declaredBomb, "cover.png", 0x20000001);  // past 512 MB with the other entries

  // 8 MB of spaces that declare 100 bytes: a header that lies is stopped at what it declares.
  std::vector<ZipEntry> lyingEntries = MinimalMxl();
  lyingEntries[2].content = kScore + std::string(8 << 20, ' ');
  std::string lying = MakeZip(lyingEntries);
  DeclareSize(&lying, "score.musicxml", 100);

  std::string corrupted = good;
  // The exclusive or is sure to change the byte, and the headers stay intact, so the damage
  // appears only on unpacking. The error is matched just up to the entry's name, since either the
  // decompressor or the checksum may notice it.
  corrupted[DataOffset(good, "score.musicxml") + 10] ^= 0x55;
  std::string wrongChecksum = good;
  // The opposite case: the data unpacks without trouble and only the comparison with the declared
  // checksum can fail.
  DeclareChecksum(&wrongChecksum, "score.musicxml", 0x12345678);

  // Messages that end in a colon and a space leave the library's own detail open. The cut of 30
  // bytes takes the whole 22-byte end record and part of the directory before it, so the archive
  // keeps its signature but has no list of entries.
  const struct {
    const char* label;
    std::string bytes;
    const char* message;  // the error after "PATH: "
  } cases[] = {
      {"a zip signature and nothing else", std::string("PK\x03\x04 garbage"),
       "not a readable .mxl archive: "},
      {"a cut archive", good.substr(0, good.size() - 30), "not a readable .mxl archive: "},
      {"no container", without("META-INF/container.xml"),
       "not a readable .mxl archive: no META-INF/container.xml"},
      {"a container that is not XML", withContainer("<container><rootfiles>"),
       "META-INF/container.xml: not well-formed XML at byte "},
      {"a container without a root file", withContainer("<container><rootfiles/></container>"),
       "META-INF/container.xml names no root file"},
      {"a root file with an empty path",
       withContainer("<container><rootfiles><rootfile full-path=''/></rootfiles></container>"),
       "META-INF/container.xml names no root file"},
      {"a missing root file", without("score.musicxml"),
       "the root file score.musicxml named by META-INF/container.xml is not in the archive"},
      {"declared sizes past the limit", declaredBomb, "unpacks to more than 512 MB; refused"},
      {"a size that lies", lying,
       "not a readable .mxl archive: score.musicxml unpacks to more than the 100 bytes it declares"},
      {"damaged compressed data", corrupted, "not a readable .mxl archive: score.musicxml"},
      {"a wrong checksum", wrongChecksum, "not a readable .mxl archive: score.musicxml: CRC error"},
  };
  TempFolder folder;
  const std::string path = folder / "bad.mxl";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(path, c.bytes);
    const auto read = ReadScoreFile(path);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error.rfind(path + ": " + c.message, 0), 0u) << read.error;
  }
}

TEST(ReadScoreFile, TheFirstRootFileIsTheScore) {
  std::vector<ZipEntry> entries = MinimalMxl();
  // The first rootfile has no full-path and is passed over; the second is the score. The third
  // names a real entry that is no score, so taking the last one instead would fail.
  entries[1].content =
      "<container><rootfiles><rootfile media-type='x'/><rootfile full-path='score.musicxml'/>"
      "<rootfile full-path='cover.png'/></rootfiles></container>";
  TempFolder folder;
  WriteBytes(folder / "in.mxl", MakeZip(entries));
  const auto read = ReadScoreFile(folder / "in.mxl");
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.value->rootPath, "score.musicxml");
}

mode_t CurrentUmask() {
  // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs to
  // the whole process: a file created between the two calls would get its full mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

TEST(WriteFileAtomically, WritesNewFilesAndReplacesOldOnesKeepingTheirMode) {
  TempFolder folder;
  const std::string path = folder / "new.musicxml";
  musicxml::Status written = WriteFileAtomically(path, "first");
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(ReadBytes(path), "first");
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // A new file gets the mode an ordinary program would give it: 0644 with a umask of 022, 0600
  // with 077. A temporary file made by mkstemp starts at 0600, so the mode has to be set for this
  // to hold.
  EXPECT_EQ(info.st_mode & 0777, 0644 & ~CurrentUmask());

  // With a umask of 022 a new file would get 0644, so finding 0640 after the second write shows
  // that the mode was taken from the file replaced.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  written = WriteFileAtomically(path, std::string(1 << 20, 'x'));
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(ReadBytes(path), std::string(1 << 20, 'x'));
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  written = WriteFileAtomically(path, "");
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(ReadBytes(path), "");
  // Three writes leave one name, so no temporary file stays beside the target.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"new.musicxml"});
}

TEST(WriteFileAtomically, WritesThroughASymbolicLink) {
  TempFolder folder;
  WriteBytes(folder / "real.musicxml", "old");
  // The link is relative and so is resolved from its own folder. Renaming a new file onto the
  // link's path would replace the link and leave the real file old, so the writer has to find the
  // target first.
  ASSERT_EQ(::symlink("real.musicxml", (folder / "link.musicxml").c_str()), 0);
  const musicxml::Status written = WriteFileAtomically(folder / "link.musicxml", "new");
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_TRUE(fs::is_symlink(folder / "link.musicxml"));
  EXPECT_EQ(ReadBytes(folder / "real.musicxml"), "new");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"link.musicxml", "real.musicxml"}));
}

// brenvar apply writes its output through a new file renamed over the old one: a hard link to the file it
// replaces keeps the old bytes, where writing the file in place would change both names.
TEST(WriteFileAtomically, BrenvarApplyReplacesTheOutputsDirectoryEntry) {
  const std::string score =
      ReadBytes(std::string(BRENVAR_SOURCE_DIR) + "/tests/musicxml/fixtures/writer/dotted_eighth.musicxml");
  const struct {
    const char* label;
    const char* target;              // the file written, "in.musicxml" being the score
    std::string option;              // -o (with the target) or --in-place
    std::vector<std::string> names;  // in the folder after
  } cases[] = {
      {"-o over an existing file", "out.musicxml", "-o", {"in.musicxml", "link", "out.musicxml"}},
      {"--in-place", "in.musicxml", "--in-place", {"in.musicxml", "link"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    WriteBytes(folder / "in.musicxml", score);
    // For --in-place the target is the score itself, which must not be overwritten with "old"
    // before the run.
    if (std::string(c.target) != "in.musicxml") WriteBytes(folder / c.target, "old");
    const std::string before = ReadBytes(folder / c.target);
    // The second name keeps the old inode in existence after the replacement. That preserves its
    // bytes for the check and also keeps its number from being reused, so comparing inode numbers
    // below is reliable.
    ASSERT_EQ(::link((folder / c.target).c_str(), (folder / "link").c_str()), 0);
    struct stat linked {};
    ASSERT_EQ(::stat((folder / "link").c_str(), &linked), 0);

    const testdata::Outcome run =
        testdata::Brenvar({"apply", folder / "in.musicxml", "-c", "8ths",
                           c.option == "-o" ? "--output=" + folder / c.target : c.option});
    ASSERT_EQ(run.status, 0) << run.err;

    // Without this a run that wrote nothing at all would pass the check of the linked bytes.
    EXPECT_NE(ReadBytes(folder / c.target), before);
    EXPECT_EQ(ReadBytes(folder / "link"), before);
    struct stat written {};
    ASSERT_EQ(::stat((folder / c.target).c_str(), &written), 0);
    EXPECT_NE(written.st_ino, linked.st_ino);
    EXPECT_EQ(folder.Names(), c.names);  // no temporary file left behind
  }
}

TEST(WriteFileAtomically, FailuresLeaveNothingBehind) {
  TempFolder folder;
  fs::create_directory(folder / "sub");
  const struct {
    const char* label;
    std::string path;
    std::string message;
  } cases[] = {
      {"a missing folder", folder / "missing/out.musicxml",
       folder / "missing/out.musicxml: cannot be written: No such file or directory"},
      {"a directory as the target", folder / "sub", folder / "sub: cannot be written: is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const musicxml::Status written = WriteFileAtomically(c.path, "bytes");
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(written.error, c.message);
    // Checked after each case, so neither the missing folder nor a temporary file may have been
    // created; the next line looks inside the directory that was the target.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::is_empty(folder / "sub"));
  }
}

TEST(WriteFileAtomically, AFullDiskLeavesTheTargetAsItWas) {
  TempFolder folder;
  const std::string path = folder / "score.musicxml";
  WriteBytes(path, "the old score");
  // The child cannot write past 64 KB; SIGXFSZ keeps its default action, so the write itself must turn
  // the limit into EFBIG, as on a full disk.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The file size limit is set in the child so that the test program itself can go on writing. The
  // child must leave through _exit: returning would run the folder's destructor and delete the
  // files the parent still has to check.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    // Soft and hard limit are both 65,536 bytes, and the write below is 1,048,576, so it must fail
    // part of the way through.
    const rlimit limit{64 << 10, 64 << 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const musicxml::Status written = WriteFileAtomically(path, std::string(1 << 20, 'n'));
    // The child cannot report through the test framework, so its exit status carries the result: 0
    // for the expected error, 1 for another outcome, 2 if the limit could not be set.
    const bool expected = written.error == path + ": cannot be written: " + std::strerror(EFBIG);
    ::_exit(!written.ok() && expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by SIGXFSZ did not exit normally and fails here, before its status is read as
  // an exit code.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(path), "the old score");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"score.musicxml"});
}

TEST(WriteFileAtomically, DevicesAreWrittenInPlaceAndTheirFailuresReported) {
  const musicxml::Status toNull = WriteFileAtomically("/dev/null", "bytes");
  EXPECT_TRUE(toNull.ok()) << toNull.error;
  // On Linux every write to /dev/full fails with ENOSPC, which gives a real "no space" error
  // without filling a disk.
  const musicxml::Status toFull = WriteFileAtomically("/dev/full", "bytes");
  EXPECT_FALSE(toFull.ok());
  EXPECT_EQ(toFull.error, std::string("/dev/full: cannot be written: ") + std::strerror(ENOSPC));
  struct stat full;
  ASSERT_EQ(::stat("/dev/full", &full), 0);
  // The path must still be a character device: renaming a new file over it would have left a
  // regular file in its place.
  EXPECT_TRUE(S_ISCHR(full.st_mode));
}

TEST(DefaultOutputPath, ReplacesTheExtensionBesideTheInput) {
  // The flag alone picks the new extension, so Song.xml also becomes .musicxml. Only the last
  // extension goes: Song.v2.musicxml keeps its .v2. A dot in a folder's name or at the start of a
  // file name begins no extension, so my.scores/Song and .hidden stay whole.
  const struct {
    const char* input;
    bool compressed;
    const char* output;
  } cases[] = {
      {"dir/Song.musicxml", false, "dir/Song.brenvar.musicxml"},
      {"dir/Song.xml", false, "dir/Song.brenvar.musicxml"},
      {"Song.mxl", true, "Song.brenvar.mxl"},
      {"/a/b/Song", false, "/a/b/Song.brenvar.musicxml"},
      {"my.scores/Song", true, "my.scores/Song.brenvar.mxl"},
      {"dir/.hidden", false, "dir/.hidden.brenvar.musicxml"},
      {"Song.v2.musicxml", false, "Song.v2.brenvar.musicxml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(DefaultOutputPath(c.input, c.compressed), c.output);
  }
}

}  // namespace
