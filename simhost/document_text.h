// The document text format: small, readable and diffable; tests write their fixtures in it, the host program
// reads and writes it and the demo prints scores in it. Used by the simulated host and its users.
//
//   # comments run from '#' to the end of the line; blank lines are ignored; every line, the last too,
//   # ends with a newline ("\n" or "\r\n")
//   document 1                       FX_GetCurrentEnigmaDocument (default 1)
//   layers 4                         FX_GetMaxLayers, any 16-bit value (default 4)
//   shown 0-1 3                      layers FX_GetShowLayer calls shown, or "none" (default 0-3)
//   selection slots 1-2 measures 3-4 positions 0-2048 list 0     FX_GetCurERegions (default all zero)
//   staff 1 slot 2 list 0            staff number, its slot and list id (list defaults to 0)
//   measure 3 staff 1 layer 0        one layer's records follow, one per line, in frame order;
//                                    then optionally "nowriteback [N]" and "header HEX" (6 host bytes)
//     0 note 768 [1 2]               position, note|rest, duration, note ids in slot order
//     768 rest 256 [0*] mark         rest with a placeholder note, noNotesMark set
//
// Selections: "slots A-B measures M-N [positions P-Q] [list L]" (positions default to 0 and 2147483647,
// both list ids to L), or "raw" and the eight RegionRecord fields in record order. A range "A" means A-A.
//
// Entry options after the notes: "mark" (noNotesMark), "count N" (noteCount when it is not the number of
// listed notes), "host K" (the host bytes are those of record K, as after deletions before it),
// "@OFFSET=HEX" (raw bytes of the 146, written last). Note tokens: ID, then "*" for the placeholder bit of
// noteFlags, "/M" when bits 16..20 of noteFlags are M rather than the low bits of the id, "~K" when the
// host word and host bits are those of slot K.
//
// Host-owned bytes are never written out when they hold the values derived for their place (simhost/
// host_bytes.h): record index, note slot, and zero for a placeholder note. Vacant note slots are zero.
// FormatDocument writes every difference from that, so ParseDocument(FormatDocument(d)) == d for every d.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/records.h"
#include "simhost/document.h"

namespace simhost {

// A value, or the reason there is none ("line 7: ..."); never a part of a value.
template <typename T>
struct Parsed {
  std::optional<T> value;
  std::string error;

  bool ok() const { return value.has_value(); }
};

Parsed<Document> ParseDocument(std::string_view text);
// The canonical text. With music set, host-owned bytes and vacant note slots are left out (see SameMusic).
std::string FormatDocument(const Document& document, bool music = false);

// One record as the text gives it: record `index` of the layer `key`, whose host bytes it derives.
Parsed<host::EntryRecord> ParseEntry(std::string_view line, const LayerKey& key = {}, int index = 0);
std::string FormatEntry(const host::EntryRecord& record, const LayerKey& key = {}, int index = 0);

// A selection as the document's "selection" line gives it. With a document, "staves A-B" may name the
// staves in place of the slots: their slots and list ids are taken from the document.
Parsed<host::RegionRecord> ParseSelection(std::string_view text, const Document* document = nullptr);
std::string FormatSelection(const host::RegionRecord& region);

// The most that ReadTextFile reads: 512 MiB, as the brenvar program reads of a score.
inline constexpr size_t kMaxTextFileBytes = size_t{512} << 20;

// The whole file as text; false, with a message naming the file and the reason in *error, when it cannot
// be read (a directory among them) or holds more than kMaxTextFileBytes: reading stops there, so an endless
// input (/dev/zero, a pipe) is refused too.
bool ReadTextFile(const std::string& path, std::string* text, std::string* error);
// The file as a document; errors name the file and the line. A document file ends with a newline: one
// whose last line has none is refused, since it may be cut off in the middle of a number (ParseDocument
// takes text without one).
Parsed<Document> ReadDocumentFile(const std::string& path);
// Writes the whole text at once (binary, "\n" line ends). False, with a message in *error, on failure.
bool WriteDocumentFile(const std::string& path, const Document& document, std::string* error);
// As WriteDocumentFile for any text; used by the host program for its output. The text goes to a new file
// beside the target, flushed to the disk and then renamed over it, so that a failure leaves the target as it
// was and no new file behind. The new file is ".NAME.brenvar-tmp.XXXXXX" (simhost/temporary_file.h): a file
// size limit fails the write with EFBIG ("File too large") and SIGINT and SIGTERM remove it before the
// program ends; only a SIGKILL leaves it. An existing target that is no regular file (a device, a pipe,
// /dev/stdout) is written in place. A symbolic link is written through, to its target.
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace simhost
