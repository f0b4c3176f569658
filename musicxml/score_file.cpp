// Score files as bytes: plain or .mxl, UTF-8 or UTF-16, read whole and written back in their own form
// through a temporary file; used by the reader, the brenvar program and its tests.
#include "musicxml/score_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <string_view>

#include "simhost/document_text.h"
#include "simhost/utf8.h"

namespace musicxml {
namespace {

// The first four bytes of a zip archive that holds at least one entry. ReadScoreFile picks the
// archive path by these bytes, not by the file's extension.
constexpr std::string_view kZipSignature = "PK\x03\x04";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr const char* kContainerName = "META-INF/container.xml";

// Copies strerror's text into a string of its own. Callers must pass errno before another call can
// change it.
std::string ErrnoText(int error) { return std::strerror(error); }

// ---- Text encodings
// ----------------------------------------------------------------------------------------

// SIZE_MAX when text is valid UTF-8, else the offset of the first byte of the first invalid sequence.
size_t FirstInvalidUtf8(std::string_view text) {
  const size_t invalid = simhost::FirstInvalidUtf8(text);
  return invalid == std::string_view::npos ? SIZE_MAX : invalid;
}

// The length of the longest common prefix of a and b, compared a block at a time.
size_t CommonPrefix(std::string_view a, std::string_view b) {
  constexpr size_t kBlock = 4096;
  const size_t size = std::min(a.size(), b.size());
  size_t at = 0;
  while (size - at >= kBlock && std::memcmp(a.data() + at, b.data() + at, kBlock) == 0) at += kBlock;
  while (at < size && a[at] == b[at]) ++at;
  return at;
}

// The length of the longest common suffix of a and b that leaves their first `prefix` bytes out.
size_t CommonSuffix(std::string_view a, std::string_view b, size_t prefix) {
  constexpr size_t kBlock = 4096;
  const size_t size = std::min(a.size(), b.size()) - prefix;
  const char* const aEnd = a.data() + a.size();
  const char* const bEnd = b.data() + b.size();
  size_t length = 0;
  while (size - length >= kBlock && std::memcmp(aEnd - length - kBlock, bEnd - length - kBlock, kBlock) == 0)
    length += kBlock;
  while (length < size &&
         aEnd[-1 - static_cast<ptrdiff_t>(length)] == bEnd[-1 - static_cast<ptrdiff_t>(length)])
    ++length;
  return length;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// SIZE_MAX when `text` is valid UTF-8, else the offset of its first invalid sequence, given that the bytes it
// shares with `valid` (valid UTF-8) at its start and at its end are valid: only the bytes between, widened to
// whole sequences, are looked at.
size_t FirstInvalidUtf8Beside(std::string_view text, std::string_view valid) {
  const size_t prefix = CommonPrefix(text, valid);
  if (prefix == text.size()) return SIZE_MAX;
  // From the start of the sequence that the first changed byte began or continued in `valid`.
  size_t begin = prefix;
  while (begin > 0 && begin < valid.size() && IsContinuation(valid[begin])) --begin;
  size_t end = text.size() - CommonSuffix(text, valid, prefix);
  while (end < text.size() && IsContinuation(text[end])) ++end;
  const size_t invalid = FirstInvalidUtf8(text.substr(begin, end - begin));
  return invalid == SIZE_MAX ? SIZE_MAX : begin + invalid;
}

// The reverse of Utf8Sequence: U+20AC takes the third branch and becomes E2 82 AC. Nothing here
// rejects surrogates or values past U+10FFFF, so callers must pass only valid code points;
// DecodeUtf16 has paired or refused surrogates before it calls.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The byte order is chosen here alone: 0xFEFF is appended as FF FE when little-endian and as FE FF
// when big-endian.
void AppendUtf16Unit(char16_t unit, bool bigEndian, std::string* out) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  out->push_back(bigEndian ? high : low);
  out->push_back(bigEndian ? low : high);
}

// UTF-16 code units (after the byte order mark, which sits at file offset `base`) to UTF-8. An error names
// the file offset of the offending unit.
Status DecodeUtf16(std::string_view units, bool bigEndian, size_t base, std::string* out) {
  if (units.size() % 2 != 0)
    return Fail("UTF-16 text of an odd number of bytes (" + std::to_string(base + units.size()) + ")");
  const auto unitAt = [&](size_t i) {
    const auto first = static_cast<unsigned char>(units[i]);
    const auto second = static_cast<unsigned char>(units[i + 1]);
    return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  out->clear();
  out->reserve(units.size() / 2);
  for (size_t i = 0; i < units.size(); i += 2) {
    const char16_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const char16_t trail = i + 2 < units.size() ? unitAt(i + 2) : 0;
      if (trail < 0xDC00 || trail > 0xDFFF)
        return Fail("not valid UTF-16: unpaired surrogate at byte " + std::to_string(base + i));
      AppendUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (trail - 0xDC00), out);
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return Fail("not valid UTF-16: unpaired surrogate at byte " + std::to_string(base + i));
    } else {
      AppendUtf8(unit, out);
    }
  }
  return Ok();
}

// Valid UTF-8 to UTF-16 code units, no byte order mark.
void EncodeUtf16(std::string_view utf8, bool bigEndian, std::string* out) {
  out->reserve(out->size() + utf8.size() * 2);
  size_t at = 0;
  while (at < utf8.size()) {
    char32_t c;
    at += simhost::Utf8Sequence(utf8, at, &c);
    if (c >= 0x10000) {
      AppendUtf16Unit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), bigEndian, out);
      AppendUtf16Unit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), bigEndian, out);
    } else {
      AppendUtf16Unit(static_cast<char16_t>(c), bigEndian, out);
    }
  }
}

// Fills file->encoding and file->xml from the root file's bytes. `label` prefixes errors ("PATH: " or
// "PATH: NAME: "). `whole`, when given, is the string that `bytes` views, moved into file->xml when it is
// that text exactly (UTF-8 without a byte order mark).
Status DecodeText(std::string_view bytes, const std::string& label, ScoreFile* file,
                  std::string* whole = nullptr) {
  const auto starts = [&](std::string_view prefix) { return bytes.starts_with(prefix); };
  if (starts(std::string_view("\xFF\xFE\0\0", 4)) || starts(std::string_view("\0\0\xFE\xFF", 4)))
    return Fail(label + "UTF-32 text; only UTF-8 and UTF-16 text is read");
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
    const bool bigEndian = bytes[0] == '\xFE';
    file->encoding = bigEndian ? TextEncoding::Utf16Be : TextEncoding::Utf16Le;
    Status decoded = DecodeUtf16(bytes.substr(2), bigEndian, 2, &file->xml);
    if (!decoded.ok()) return Fail(label + decoded.error);
    return decoded;
  }
  // A zero byte among the first two is UTF-16 (or UTF-32) without its byte order mark, which XML requires
  // of UTF-16 and without which the file could not be written back in its own form.
  if (bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0'))
    return Fail(label + "UTF-16 text without a byte order mark; save it with one, or as UTF-8");
  size_t skipped = 0;
  file->encoding = TextEncoding::Utf8;
  if (starts(kUtf8Bom)) {
    file->encoding = TextEncoding::Utf8Bom;
    skipped = kUtf8Bom.size();
  }
  const std::string_view text = bytes.substr(skipped);
  const size_t invalid = FirstInvalidUtf8(text);
  if (invalid != SIZE_MAX) {
    return Fail(label + "not valid UTF-8 at byte " + std::to_string(skipped + invalid) +
                " (only UTF-8 and UTF-16 text is read)");
  }
  if (whole != nullptr && skipped == 0) {
    file->xml = std::move(*whole);
    whole->clear();
  } else {
    file->xml.assign(text);
  }
  return Ok();
}

// ---- Files
// -------------------------------------------------------------------------------------------------

Status ReadWholeFile(const std::string& path, std::string* bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(path + ": cannot be read: " + ErrnoText(errno));
  const auto fail = [&](const std::string& message) {
    ::close(fd);
    return Fail(path + ": " + message);
  };
  struct stat info;
  if (::fstat(fd, &info) != 0) return fail("cannot be read: " + ErrnoText(errno));
  if (S_ISDIR(info.st_mode)) return fail("is a directory");
  const std::string tooLarge = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MB; refused";
  if (S_ISREG(info.st_mode)) {
    if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) return fail(tooLarge);
    bytes->reserve(static_cast<size_t>(info.st_size));
  }
  // Read to the end rather than to st_size: the file may be a pipe, or grow while it is read.
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("cannot be read: " + ErrnoText(errno));
    }
    if (got == 0) break;
    if (bytes->size() + static_cast<size_t>(got) > kMaxFileBytes) return fail(tooLarge);
    bytes->append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return Ok();
}

// ---- Archives
// ----------------------------------------------------------------------------------------------

struct ArchiveCloser {
  // Discarding drops pending changes without writing, so every early return of RebuildArchive
  // abandons the half-built archive.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// An entry must be closed before its archive. ReadEntry keeps the entry local while its caller
// holds the archive, which gives that order.
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// Opens bytes (which must outlive the archive) read-only; the error is libzip's message.
Result<Archive> OpenArchive(const std::string& bytes) {
  zip_error_t zipError;
  zip_error_init(&zipError);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &zipError) : nullptr;
  Result<Archive> opened = archive ? Ok(Archive(archive)) : Fail<Archive>(zip_error_strerror(&zipError));
  if (!archive && source) zip_source_free(source);
  zip_error_fini(&zipError);
  return opened;
}

// Reads entry `index` whole. Its output may not pass its declared size (a lying header is the cheap form of
// a zip bomb) nor `budget`: past the budget, the error is `tooLarge`; otherwise `damaged` and why.
Status ReadEntry(zip_t* archive, zip_uint64_t index, uint64_t budget, std::string* out,
                 const std::string& damaged, const std::string& tooLarge) {
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat_index(archive, index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE))
    return Fail(damaged + zip_strerror(archive));
  const std::string name = info.valid & ZIP_STAT_NAME ? info.name : "entry " + std::to_string(index);
  if (info.size > budget) return Fail(tooLarge);
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return Fail(damaged + name + ": " + zip_strerror(archive));
  out->clear();
  out->reserve(static_cast<size_t>(std::min<uint64_t>(info.size, 16u << 20)));
  char buffer[1 << 16];
  while (true) {
    const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
    if (got < 0) return Fail(damaged + name + ": " + zip_file_strerror(entry.get()));
    if (got == 0) break;
    if (out->size() + static_cast<uint64_t>(got) > info.size) {
      return Fail(damaged + name + " unpacks to more than the " + std::to_string(info.size) +
                  " bytes it declares");
    }
    out->append(buffer, static_cast<size_t>(got));
  }
  return Ok();
}

// Fills file->rootPath, encoding and xml from the archive in file->bytes.
Status ReadArchive(ScoreFile* file) {
  const std::string& path = file->path;
  const std::string unreadable = path + ": not a readable .mxl archive: ";
  const std::string bomb =
      path + ": unpacks to more than " + std::to_string(kMaxUnpackedBytes >> 20) + " MB; refused";
  Result<Archive> opened = OpenArchive(file->bytes);
  if (!opened.ok()) return Fail(unreadable + opened.error);
  const Archive& archive = *opened.value;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  uint64_t declared = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &info) != 0)
      return Fail(unreadable + zip_strerror(archive.get()));
    if (info.valid & ZIP_STAT_SIZE) {
      if (info.size > kMaxUnpackedBytes - declared) return Fail(bomb);
      declared += info.size;
    }
  }

  uint64_t budget = kMaxUnpackedBytes;
  const auto read = [&](zip_int64_t index, std::string* out) {
    Status got = ReadEntry(archive.get(), static_cast<zip_uint64_t>(index), budget, out, unreadable, bomb);
    if (got.ok()) budget -= out->size();
    return got;
  };

  const zip_int64_t containerIndex = zip_name_locate(archive.get(), kContainerName, 0);
  if (containerIndex < 0) return Fail(unreadable + "no " + kContainerName);
  std::string container;
  if (Status got = read(containerIndex, &container); !got.ok()) return got;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(container.data(), container.size());
  if (!parsed) {
    return Fail(path + ": " + kContainerName + ": not well-formed XML at byte " +
                std::to_string(parsed.offset) + ": " + parsed.description());
  }
  for (pugi::xml_node rootfile : document.child("container").child("rootfiles").children("rootfile")) {
    if (pugi::xml_attribute fullPath = rootfile.attribute("full-path"); fullPath && *fullPath.value()) {
      file->rootPath = fullPath.value();
      break;
    }
  }
  if (file->rootPath.empty())
    return Fail(path + ": " + kContainerName +
                " names no root file (container/rootfiles/rootfile/@full-path)");
  const zip_int64_t rootIndex = zip_name_locate(archive.get(), file->rootPath.c_str(), 0);
  if (rootIndex < 0) {
    return Fail(path + ": the root file " + file->rootPath + " named by " + kContainerName +
                " is not in the archive");
  }
  std::string root;
  if (Status got = read(rootIndex, &root); !got.ok()) return got;
  return DecodeText(root, path + ": " + file->rootPath + ": ", file);
}

// Copies entry `index`'s extra fields (local and central) to entry `at` of `archive`, but the zip64 sizes,
// which libzip writes itself.
bool CopyExtraFields(zip_t* source, zip_uint64_t index, zip_t* archive, zip_uint64_t at) {
  constexpr zip_uint16_t kZip64 = 0x0001;
  for (const zip_flags_t where : {ZIP_FL_LOCAL, ZIP_FL_CENTRAL}) {
    const zip_int16_t count = zip_file_extra_fields_count(source, index, where);
    for (zip_int16_t i = 0; i < count; ++i) {
      zip_uint16_t id = 0;
      zip_uint16_t length = 0;
      const zip_uint8_t* data =
          zip_file_extra_field_get(source, index, static_cast<zip_uint16_t>(i), &id, &length, where);
      if (!data || id == kZip64) continue;
      if (zip_file_extra_field_set(archive, at, id, ZIP_EXTRA_FIELD_NEW, data, length, where) != 0)
        return false;
    }
  }
  return true;
}

// The deflate level an entry was written at, as the compression option bits (1 and 2) of its general purpose
// flags in the central directory say it: normal 6 (zlib's default), maximum 9, fast 2, super fast 1; 6 where
// the archive does not say (no such entry, a zip64 directory).
int DeflateLevel(std::string_view bytes, std::string_view name) {
  constexpr int kNormal = 6;
  const auto u16 = [&](size_t at) {
    return at + 2 > bytes.size() ? 0u
                                 : static_cast<unsigned>(static_cast<uint8_t>(bytes[at])) |
                                       static_cast<unsigned>(static_cast<uint8_t>(bytes[at + 1])) << 8;
  };
  const auto u32 = [&](size_t at) {
    return static_cast<uint64_t>(u16(at)) | static_cast<uint64_t>(u16(at + 2)) << 16;
  };
  // The end of central directory record: 22 bytes and a comment of at most 65535.
  const size_t from = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
  const size_t end =
      bytes.size() >= 22 ? bytes.rfind("PK\x05\x06", bytes.size() - 22) : std::string_view::npos;
  if (end == std::string_view::npos || end < from) return kNormal;
  const uint64_t entries = u16(end + 10);
  size_t at = static_cast<size_t>(u32(end + 16));
  for (uint64_t i = 0; i < entries && at + 46 <= bytes.size(); ++i) {
    if (bytes.substr(at, 4) != "PK\x01\x02") return kNormal;
    const unsigned flags = u16(at + 8);
    const size_t nameLength = u16(at + 28), extraLength = u16(at + 30), commentLength = u16(at + 32);
    if (bytes.substr(at + 46, nameLength) == name) {
      static constexpr int kLevels[] = {6, 9, 2, 1};
      return kLevels[(flags >> 1) & 3];
    }
    at += 46 + nameLength + extraLength + commentLength;
  }
  return kNormal;
}

// A copy of original's archive with its root file's content replaced by `root`: every entry in its order
// (mimetype first, stored and without extra fields, as .mxl requires), with its name, compression method
// and level, time, attributes, extra fields and comment, the root file's as well; unchanged entries'
// compressed data copied as it is.
Result<std::string> RebuildArchive(const ScoreFile& original, const std::string& root) {
  const std::string failed = original.path + ": cannot rebuild the .mxl archive: ";
  Result<Archive> opened = OpenArchive(original.bytes);
  if (!opened.ok()) return Fail<std::string>(failed + opened.error);
  const Archive& source = *opened.value;
  std::string message;
  const zip_int64_t rootIndex = zip_name_locate(source.get(), original.rootPath.c_str(), 0);
  if (rootIndex < 0) return Fail<std::string>(failed + "no root file " + original.rootPath);

  zip_error_t zipError;
  zip_error_init(&zipError);
  zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &zipError);
  zip_t* raw = sink ? zip_open_from_source(sink, ZIP_TRUNCATE, &zipError) : nullptr;
  if (!raw) {
    if (sink) zip_source_free(sink);
    message = zip_error_strerror(&zipError);
    zip_error_fini(&zipError);
    return Fail<std::string>(failed + message);
  }
  zip_error_fini(&zipError);
  zip_source_keep(sink);  // read after the archive is closed
  Archive archive(raw);
  const auto freeSink = [&] { zip_source_free(sink); };

  const zip_int64_t count = zip_get_num_entries(source.get(), 0);
  std::vector<zip_uint64_t> order;
  const zip_int64_t mimetype = zip_name_locate(source.get(), "mimetype", 0);
  if (mimetype >= 0) order.push_back(static_cast<zip_uint64_t>(mimetype));
  for (zip_int64_t i = 0; i < count; ++i) {
    if (i != mimetype) order.push_back(static_cast<zip_uint64_t>(i));
  }

  for (const zip_uint64_t index : order) {
    const auto fail = [&](zip_t* where) {
      message = zip_strerror(where);
      freeSink();
      return Fail<std::string>(failed + message);
    };
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(source.get(), index, 0, &info) != 0) return fail(source.get());
    const char* name = zip_get_name(source.get(), index, 0);
    if (!name) return fail(source.get());
    const bool isRoot = index == static_cast<zip_uint64_t>(rootIndex);
    zip_source_t* data = isRoot ? zip_source_buffer(archive.get(), root.data(), root.size(), 0)
                                : zip_source_zip(archive.get(), source.get(), index, 0, 0, -1);
    if (!data) return fail(archive.get());
    const zip_int64_t added = zip_file_add(archive.get(), name, data, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
      zip_source_free(data);
      return fail(archive.get());
    }
    const auto at = static_cast<zip_uint64_t>(added);
    zip_int32_t method =
        info.valid & ZIP_STAT_COMP_METHOD ? static_cast<zip_int32_t>(info.comp_method) : ZIP_CM_DEFLATE;
    if (static_cast<zip_int64_t>(index) == mimetype) method = ZIP_CM_STORE;
    // A method libzip cannot write (none that .mxl writers use) becomes deflate.
    if (!zip_compression_method_supported(method, 1)) method = ZIP_CM_DEFLATE;
    // The root file deflated again as it was (libzip's own default is the maximum, slower and other bytes);
    // the other entries' data is copied as it is.
    const zip_uint32_t level = isRoot && method == ZIP_CM_DEFLATE
                                   ? static_cast<zip_uint32_t>(DeflateLevel(original.bytes, name))
                                   : 0;
    if (zip_set_file_compression(archive.get(), at, method, level) != 0) return fail(archive.get());
    // The root file keeps its time too: the same score and options give the same bytes whenever they run.
    if ((info.valid & ZIP_STAT_MTIME) && zip_file_set_mtime(archive.get(), at, info.mtime, 0) != 0) {
      return fail(archive.get());
    }
    if (static_cast<zip_int64_t>(index) != mimetype &&
        !CopyExtraFields(source.get(), index, archive.get(), at)) {
      return fail(archive.get());
    }
    zip_uint8_t system;
    zip_uint32_t attributes;
    if (zip_file_get_external_attributes(source.get(), index, 0, &system, &attributes) == 0 &&
        zip_file_set_external_attributes(archive.get(), at, 0, system, attributes) != 0) {
      return fail(archive.get());
    }
    zip_uint32_t commentLength = 0;
    const char* comment = zip_file_get_comment(source.get(), index, &commentLength, ZIP_FL_ENC_RAW);
    if (comment && commentLength > 0 &&
        zip_file_set_comment(archive.get(), at, comment, static_cast<zip_uint16_t>(commentLength), 0) != 0) {
      return fail(archive.get());
    }
  }
  int archiveCommentLength = 0;
  const char* archiveComment = zip_get_archive_comment(source.get(), &archiveCommentLength, ZIP_FL_ENC_RAW);
  if (archiveComment && archiveCommentLength > 0 &&
      zip_set_archive_comment(archive.get(), archiveComment,
                              static_cast<zip_uint16_t>(archiveCommentLength)) != 0) {
    message = zip_strerror(archive.get());
    freeSink();
    return Fail<std::string>(failed + message);
  }

  if (zip_close(archive.get()) != 0) {
    message = zip_strerror(archive.get());
    freeSink();
    return Fail<std::string>(failed + message);
  }
  archive.release();  // zip_close freed it

  std::string bytes;
  zip_stat_t written;
  zip_stat_init(&written);
  bool ok = zip_source_open(sink) == 0;
  if (ok && zip_source_stat(sink, &written) == 0 && (written.valid & ZIP_STAT_SIZE)) {
    bytes.resize(static_cast<size_t>(written.size));
    ok = zip_source_read(sink, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size());
  } else {
    ok = false;
  }
  if (!ok) message = zip_error_strerror(zip_source_error(sink));
  zip_source_close(sink);
  freeSink();
  if (!ok) return Fail<std::string>(failed + message);
  return Ok(std::move(bytes));
}

}  // namespace

Result<ScoreFile> ReadScoreFile(const std::string& path) {
  ScoreFile file;
  file.path = path;
  Status read = ReadWholeFile(path, &file.bytes);
  if (read.ok() && std::string_view(file.bytes).starts_with(kZipSignature)) {
    file.compressed = true;
    read = ReadArchive(&file);
  } else if (read.ok()) {
    read = DecodeText(file.bytes, path + ": ", &file, &file.bytes);
  }
  if (!read.ok()) return Fail<ScoreFile>(std::move(read.error));
  return Ok(std::move(file));
}

Result<std::string> EncodeScoreFile(const ScoreFile& original, std::string xml) {
  if (xml == original.xml) return Ok(std::string(original.Bytes()));
  const size_t invalid = FirstInvalidUtf8Beside(xml, original.xml);
  if (invalid != SIZE_MAX) {
    return Fail<std::string>(original.path +
                             ": cannot write the score: its text is not valid UTF-8 at byte " +
                             std::to_string(invalid));
  }
  std::string text;
  switch (original.encoding) {
    case TextEncoding::Utf8:
      text = std::move(xml);
      break;
    case TextEncoding::Utf8Bom:
      text.append(kUtf8Bom).append(xml);
      break;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
      const bool bigEndian = original.encoding == TextEncoding::Utf16Be;
      AppendUtf16Unit(0xFEFF, bigEndian, &text);
      EncodeUtf16(xml, bigEndian, &text);
      break;
    }
  }
  if (!original.compressed) return Ok(std::move(text));
  return RebuildArchive(original, text);
}

Status WriteFileAtomically(const std::string& path, const std::string& bytes) {
  std::string error;
  if (!simhost::WriteTextFile(path, bytes, &error)) return Fail(std::move(error));
  return Ok();
}

std::string DefaultOutputPath(const std::string& input, bool compressed) {
  const size_t slash = input.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = input.rfind('.');
  // A dot that opens the name (".hidden") or lies in a folder's name is no extension.
  const size_t stemEnd = dot != std::string::npos && dot > nameStart ? dot : input.size();
  return input.substr(0, stemEnd) + (compressed ? ".brenvar.mxl" : ".brenvar.musicxml");
}

}  // namespace musicxml
