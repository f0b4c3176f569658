// MusicXML files as bytes: a partwise .musicxml/.xml in UTF-8 or UTF-16, or a compressed .mxl whose
// META-INF/container.xml names the root file; read whole, and written back in the form they were read,
// through a temporary file beside the target that is renamed over it only when complete. Used by the
// reader, the brenvar program and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "musicxml/result.h"

namespace musicxml {

// The most bytes an .mxl may unpack to, all its entries together: a larger archive is refused as a zip bomb.
inline constexpr uint64_t kMaxUnpackedBytes = 512ull << 20;
// The most bytes a score file may hold.
inline constexpr uint64_t kMaxFileBytes = 512ull << 20;

enum class TextEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };  // UTF-16 always with its byte order mark

struct ScoreFile {
  std::string path;         // as given, for messages
  bool compressed = false;  // an .mxl container
  // The file exactly as read (the whole archive for an .mxl); empty when the file is `xml` itself (UTF-8
  // without a byte order mark, not compressed), so that its text is held once. Bytes() gives it either way.
  std::string bytes;
  std::string rootPath;  // .mxl: the root file's name inside the archive
  TextEncoding encoding = TextEncoding::Utf8;
  std::string xml;  // the root file's text in UTF-8 (no byte order mark)

  std::string_view Bytes() const {
    return bytes.empty() && !compressed && encoding == TextEncoding::Utf8 ? std::string_view(xml) : bytes;
  }
};

// Reads a score: the form from the content (a zip signature means .mxl, whatever the name). Errors: missing
// or unreadable file, a directory, a file above kMaxFileBytes, an .mxl that is not a zip, lacks its
// container or root file, or unpacks past kMaxUnpackedBytes, text that is not valid UTF-8 or UTF-16.
Result<ScoreFile> ReadScoreFile(const std::string& path);

// The bytes of the file that holds `xml` (UTF-8) as the root file of `original`, in original's form and
// encoding: the same bytes as original.Bytes() when xml == original.xml. For an .mxl, every other entry of
// the archive is copied as it was. original.xml is taken to be valid UTF-8, as ReadScoreFile makes it: of
// `xml`, only the bytes between those it shares with original.xml at its start and at its end are validated.
// Moved in, `xml` becomes the result of a plain UTF-8 file without a copy.
Result<std::string> EncodeScoreFile(const ScoreFile& original, std::string xml);

// Writes bytes to path as the host program writes its files (simhost::WriteTextFile): through a temporary
// file beside it, flushed and renamed over path only when complete, so that on any failure path is left as it
// was and nothing is left behind; a device or a pipe is written in place, a symbolic link through.
Status WriteFileAtomically(const std::string& path, const std::string& bytes);

// Where `brenvar apply` writes without -o: beside the input, NAME.brenvar.musicxml (.mxl for an .mxl),
// NAME being the file name without its extension.
std::string DefaultOutputPath(const std::string& input, bool compressed);

}  // namespace musicxml
