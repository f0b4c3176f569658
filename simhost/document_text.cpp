// The document text format; see simhost/document_text.h.
#include "simhost/document_text.h"

#ifdef _WIN32
#ifndef NOMINMAX  // mingw-w64's C++ headers define it already
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "simhost/host_bytes.h"
#include "simhost/temporary_file.h"

namespace simhost {
namespace {

// Stands for "to the end of the measure". ReadSelection starts from it when no positions are given
// and FormatSelection leaves the positions out when it finds it, so both have to use the same
// value.
constexpr int32_t kWholeMeasureEnd = INT32_MAX;
// A signed int, so that patch offsets and loop indexes compare with it without mixing signs. The
// message in ReadEntry spells the size out as 146 bytes, so that text has to follow if the
// record's size changes.
constexpr int kRecordSize = static_cast<int>(sizeof(host::EntryRecord));

// --- Reading ---------------------------------------------------------------------------------------------

std::vector<std::string_view> Split(std::string_view text) {
  // The words are views into text, not copies, so the buffer behind text has to outlive them.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Trailing blanks leave start at the end of the text; the test keeps an empty word out of the
    // list, so callers may read words[0][0] of a list that is not empty.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The whole word has to be used up: "12x" stops at the x and fails. from_chars takes a minus sign
// but no plus sign and no leading blanks, and a number too large for long long fails as well.
bool ToInteger(std::string_view word, long long& value) {
  if (word.empty()) return false;
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Gives 0 to 15, or -1 for a character that is no hex digit, which ToBytes tests for.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads pairs with the high digit first: "a4" gives 10 * 16 + 4 = 164. An empty text or an odd
// number of digits fails. After a bad digit the bytes read so far stay in the vector, so its
// contents count only when the result is true.
bool ToBytes(std::string_view hex, std::vector<uint8_t>& bytes) {
  if (hex.empty() || hex.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

// Collects the first error of one line; every reader returns false once it has failed.
class LineReader {
 public:
  explicit LineReader(int line) : line_(line) {}

  // Returns false in each case, so a check can report and leave in one statement. A later message
  // is dropped, which keeps the cause rather than its consequences.
  bool Fail(const std::string& message) {
    if (error_.empty())
      error_ = (line_ > 0 ? "line " + std::to_string(line_) + ": " : std::string()) + message;
    return false;
  }
  const std::string& error() const { return error_; }

  // The number is read as a long long and cast only after the range check, so a narrow T cannot
  // wrap: 40000 for an int16_t is reported as out of range instead of becoming -25536. On failure
  // out keeps its old value.
  template <typename T>
  bool Integer(std::string_view word, const char* what, long long low, long long high, T& out) {
    long long value = 0;
    if (!ToInteger(word, value))
      return Fail(std::string(what) + " '" + std::string(word) + "' is not a number");
    if (value < low || value > high) {
      return Fail(std::string(what) + " " + std::string(word) + " is out of range (" + std::to_string(low) +
                  ".." + std::to_string(high) + ")");
    }
    out = static_cast<T>(value);
    return true;
  }
  template <typename T>
  bool Int16(std::string_view word, const char* what, T& out) {
    return Integer(word, what, INT16_MIN, INT16_MAX, out);
  }

  // "A-B" or "A"; either bound may be negative.
  template <typename T>
  bool Range(std::string_view word, const char* what, long long low, long long high, T& first, T& last) {
    size_t dash = std::string_view::npos;
    // Starting at 1 leaves a leading minus to the first number, and the first dash that does not
    // follow another dash is the separator. "-3--1" splits at index 2 into -3 and -1. "--5" has no
    // separator and then fails as a single number.
    for (size_t i = 1; i < word.size(); ++i) {
      if (word[i] == '-' && word[i - 1] != '-') {
        dash = i;
        break;
      }
    }
    // A single number sets both bounds. The comma expression yields true, and last is copied only
    // after first has been read.
    if (dash == std::string_view::npos) return Integer(word, what, low, high, first) && (last = first, true);
    // The order of the bounds is not checked here: "5-2" is accepted, and a caller that needs
    // rising bounds, such as ReadShown, tests that itself.
    return Integer(word.substr(0, dash), what, low, high, first) &&
           Integer(word.substr(dash + 1), what, low, high, last);
  }

 private:
  int line_;
  std::string error_;
};

// One note as the text states it. The -1 defaults stand for values that BuildRecord works out, so
// Describe sets those two fields only where the record departs from them, and EntryLine prints
// them only when set.
struct NoteText {
  int16_t id = 0;
  bool placeholder = false;
  int mirror = -1;    // -1: the low five bits of the id
  int hostSlot = -1;  // -1: this slot's own host part (zero for a placeholder)
};

// Raw bytes laid over a finished record. Offset plus length must stay within the record, because
// BuildRecord copies without a check; ReadEntry and Describe both keep to this.
struct Patch {
  int offset;
  std::vector<uint8_t> bytes;
};

// The middle form between a line of text and a record. ReadEntry and EntryLine convert it from and
// to text, BuildRecord and Describe to and from a record, so a new word in the format needs a
// change in all four.
struct EntryText {
  int32_t position = 0;
  int16_t duration = 0;
  bool isNote = false;
  std::vector<NoteText> notes;
  bool mark = false;
  // Set when the record's count is stated apart from the listed notes, which allows counts that do
  // not match the list, such as -1 or 14.
  std::optional<int16_t> count;
  int hostIndex = -1;  // -1: the record's own index
  std::vector<Patch> patches;
};

// Builds in layers, later ones over earlier ones: zeros, derived host bytes, the stated fields,
// then patches. The text may hold at most kNotesPerEntry notes, since each one is written to the
// slot of the same index without a check.
host::EntryRecord BuildRecord(const EntryText& text, const LayerKey& key, int index) {
  host::EntryRecord record;
  // Describe compares records byte by byte, so each byte needs a defined value, including those
  // that no later step sets.
  std::memset(&record, 0, sizeof record);
  // A 'host' word replaces the entry's own index in all derived bytes, those of the notes too:
  // entry 3 with "host 5" gets the bytes derived for place 5.
  const int hostIndex = text.hostIndex >= 0 ? text.hostIndex : index;
  FillEntryHostBytes(record, key, hostIndex);
  if (text.isNote) record.flags |= host::kIsNote;
  if (text.mark) record.flags |= host::kNoNotesMark;
  record.duration = text.duration;
  record.position = text.position;
  for (size_t s = 0; s < text.notes.size(); ++s) {
    const NoteText& note = text.notes[s];
    host::NoteRecord& slot = record.notes[s];
    slot.noteId = note.id;
    // Without a stated mirror the low five bits of the id are used: id 35 gives 35 & 31 = 3, and
    // id -1 gives 31.
    const uint32_t mirror = note.mirror >= 0 ? static_cast<uint32_t>(note.mirror) : (note.id & 0x1F);
    // A plain assignment, so it has to come before the placeholder bit is or-ed in.
    slot.noteFlags = mirror << host::kNoteIdMirrorShift;
    if (note.placeholder) slot.noteFlags |= host::kPlaceholderNote;
    // A stated slot wins, for a placeholder too. Otherwise a plain note takes the part derived for
    // its own slot, and a placeholder keeps the zeros from the memset.
    if (note.hostSlot >= 0) {
      SetHostPart(slot, DerivedNoteHostPart(key, hostIndex, note.hostSlot));
    } else if (!note.placeholder) {
      SetHostPart(slot, DerivedNoteHostPart(key, hostIndex, static_cast<int>(s)));
    }
  }
  record.noteCount = text.count ? *text.count : static_cast<int16_t>(text.notes.size());
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  // Patches come last so that they override the words, and they apply in the order given: where
  // two overlap, the later one holds.
  for (const Patch& patch : text.patches)
    std::memcpy(bytes + patch.offset, patch.bytes.data(), patch.bytes.size());
  return record;
}

bool ReadNote(LineReader& reader, std::string_view word, NoteText& note) {
  size_t i = (word.size() > 0 && word[0] == '-') ? 1 : 0;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
  // A word that starts with neither a digit nor a minus leaves an empty id here, which Int16
  // rejects as no number.
  if (!reader.Int16(word.substr(0, i), "note id", note.id)) return false;
  while (i < word.size()) {
    const char mark = word[i++];
    size_t end = i;
    while (end < word.size() && word[end] >= '0' && word[end] <= '9') ++end;
    // May be empty, as in "5/", and then fails as no number. After '*' the digits are not skipped,
    // so in "5*7" the 7 is taken as the next suffix and fails.
    const std::string_view number = word.substr(i, end - i);
    if (mark == '*' && !note.placeholder) {
      note.placeholder = true;
    } else if (mark == '/' && note.mirror < 0) {
      if (!reader.Integer(number, "note id mirror", 0, 31, note.mirror)) return false;
      i = end;
    } else if (mark == '~' && note.hostSlot < 0) {
      if (!reader.Integer(number, "note host slot", 0, host::kNotesPerEntry - 1, note.hostSlot)) return false;
      i = end;
    } else {
      return reader.Fail("malformed note '" + std::string(word) + "' (expected ID, then * /M ~K)");
    }
  }
  return true;
}

// The position, 'note' or 'rest', and the duration have fixed places, and a note list may follow
// them directly; the remaining options are free in order. An example is "0 note 1024 [5 7*] mark".
// On failure entry may be half filled, so it is of use only when the result is true.
bool ReadEntry(LineReader& reader, std::string_view line, EntryText& entry) {
  // Blanks are put around brackets so that "[5" and "7*]" fall apart into words of their own. The
  // words are views into this string, so it has to stay alive and unchanged to the end of the
  // method.
  std::string spaced;
  for (char c : line) {
    if (c == '[' || c == ']') {
      spaced += ' ';
      spaced += c;
      spaced += ' ';
    } else {
      spaced += c;
    }
  }
  const std::vector<std::string_view> words = Split(spaced);
  if (words.size() < 3) return reader.Fail("an entry needs a position, 'note' or 'rest', and a duration");
  if (!reader.Integer(words[0], "position", INT32_MIN, INT32_MAX, entry.position)) return false;
  if (words[1] == "note") {
    entry.isNote = true;
  } else if (words[1] != "rest") {
    return reader.Fail("expected 'note' or 'rest', found '" + std::string(words[1]) + "'");
  }
  if (!reader.Int16(words[2], "duration", entry.duration)) return false;
  size_t i = 3;
  if (i < words.size() && words[i] == "[") {
    for (++i; i < words.size() && words[i] != "]"; ++i) {
      // Tested before the next note is read, so a thirteenth note fails and BuildRecord cannot run
      // past the note slots.
      if (entry.notes.size() == host::kNotesPerEntry) {
        return reader.Fail("more than 12 notes; an entry has room for 12");
      }
      NoteText note;
      if (!ReadNote(reader, words[i], note)) return false;
      entry.notes.push_back(note);
    }
    // The loop ends either at "]" or with the words used up; only the second case is an error.
    // "[]" is an accepted empty list.
    if (i == words.size()) return reader.Fail("note list without ']'");
    ++i;
  }
  // A repeated count or host is no error, the last value holds, while patches add up. A 'count' or
  // 'host' at the end of the line has no value to read and falls through to the unknown option
  // message.
  for (; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "mark") {
      entry.mark = true;
    } else if (word == "count" && i + 1 < words.size()) {
      int16_t count = 0;
      if (!reader.Int16(words[++i], "count", count)) return false;
      entry.count = count;
    } else if (word == "host" && i + 1 < words.size()) {
      if (!reader.Integer(words[++i], "host index", 0, kMaxHostIndex, entry.hostIndex)) return false;
    } else if (word.size() > 1 && word[0] == '@') {
      const size_t equals = word.find('=');
      Patch patch{};
      if (equals == std::string_view::npos) return reader.Fail("a patch is @OFFSET=HEX");
      // The offset is what lies between '@' and '='. "@=ff" leaves it empty and fails as no
      // number.
      if (!reader.Integer(word.substr(1, equals - 1), "patch offset", 0, kRecordSize - 1, patch.offset)) {
        return false;
      }
      if (!ToBytes(word.substr(equals + 1), patch.bytes)) {
        return reader.Fail("patch bytes '" + std::string(word.substr(equals + 1)) + "' are not hex pairs");
      }
      // The last byte may be patched but not passed: "@144=0a0b" ends at 146 and fits, "@145=0a0b"
      // ends at 147 and fails.
      if (patch.offset + static_cast<int>(patch.bytes.size()) > kRecordSize) {
        return reader.Fail("patch runs past the 146 bytes of the record");
      }
      entry.patches.push_back(std::move(patch));
    } else if (word == "[" || word == "]") {
      return reader.Fail("the note list comes right after the duration");
    } else {
      return reader.Fail("unknown entry option '" + std::string(word) + "'");
    }
  }
  return true;
}

struct RegionFields {
  uint16_t startListId = 0;
  int16_t startSlot = 0;
  int16_t startMeasure = 0;
  int32_t startPosition = 0;
  uint16_t endListId = 0;
  int16_t endSlot = 0;
  int16_t endMeasure = 0;
  int32_t endPosition = 0;

  // The braces fill the record by position, so this order has to match the order of the fields in
  // host::RegionRecord.
  host::RegionRecord Record() const {
    return {startListId, startSlot, startMeasure, startPosition, endListId, endSlot, endMeasure, endPosition};
  }
};

// Reads either 'raw' with eight fields, or pairs of a word and its value in any order. out is
// written only on success. With a null document 'staves' fails; DocumentReader passes null, so a
// selection line inside a document has to use slots.
bool ReadSelection(LineReader& reader, const std::vector<std::string_view>& words, const Document* document,
                   host::RegionRecord& out) {
  // Read into naturally aligned fields: no reference may bind to a packed member.
  RegionFields region;
  if (!words.empty() && words[0] == "raw") {
    // Nine words: 'raw' itself and the eight fields.
    if (words.size() != 9) return reader.Fail("'raw' takes the eight region fields");
    const bool ok = reader.Integer(words[1], "startListId", 0, UINT16_MAX, region.startListId) &&
                    reader.Int16(words[2], "startSlot", region.startSlot) &&
                    reader.Int16(words[3], "startMeasure", region.startMeasure) &&
                    reader.Integer(words[4], "startPosition", INT32_MIN, INT32_MAX, region.startPosition) &&
                    reader.Integer(words[5], "endListId", 0, UINT16_MAX, region.endListId) &&
                    reader.Int16(words[6], "endSlot", region.endSlot) &&
                    reader.Int16(words[7], "endMeasure", region.endMeasure) &&
                    reader.Integer(words[8], "endPosition", INT32_MIN, INT32_MAX, region.endPosition);
    if (ok) out = region.Record();
    return ok;
  }
  bool haveSlots = false, haveMeasures = false, havePositions = false, haveList = false;
  // Positions are optional: without them the start stays 0 and the end is the whole measure.
  region.endPosition = kWholeMeasureEnd;
  uint16_t listId = 0;
  for (size_t i = 0; i < words.size(); i += 2) {
    const std::string_view word = words[i];
    if (i + 1 == words.size()) return reader.Fail("'" + std::string(word) + "' needs a value");
    const std::string_view value = words[i + 1];
    // 'slots' and 'staves' share one flag because both set the slots, so giving both is reported
    // as given twice. An unknown word lands on haveList too, but is rejected before the flag is
    // read or set.
    bool& seen = word == "slots" || word == "staves" ? haveSlots
                 : word == "measures"                ? haveMeasures
                 : word == "positions"               ? havePositions
                                                     : haveList;
    if (word != "slots" && word != "staves" && word != "measures" && word != "positions" && word != "list") {
      return reader.Fail("unknown selection word '" + std::string(word) +
                         "' (expected slots, staves, measures, positions, list or raw)");
    }
    if (seen) return reader.Fail("'" + std::string(word) + "' given twice");
    seen = true;
    if (word == "slots") {
      if (!reader.Range(value, "slot", INT16_MIN, INT16_MAX, region.startSlot, region.endSlot)) return false;
    } else if (word == "staves") {
      int16_t first = 0, last = 0;
      if (!reader.Range(value, "staff", INT16_MIN, INT16_MAX, first, last)) return false;
      if (document == nullptr) return reader.Fail("'staves' needs the document's staves; use 'slots'");
      const Staff* a = document->FindStaff(first);
      const Staff* b = document->FindStaff(last);
      if (a == nullptr || b == nullptr) {
        return reader.Fail("staff " + std::to_string(a == nullptr ? first : last) +
                           " is not in the document");
      }
      region.startSlot = a->slot;
      region.endSlot = b->slot;
      // An explicit list id wins in either order: given earlier, it is kept here; given later, the
      // last branch overwrites this one. The first staff's list id serves both ends.
      if (!haveList) listId = a->listId;
    } else if (word == "measures") {
      if (!reader.Range(value, "measure", INT16_MIN, INT16_MAX, region.startMeasure, region.endMeasure))
        return false;
    } else if (word == "positions") {
      if (!reader.Range(value, "position", INT32_MIN, INT32_MAX, region.startPosition, region.endPosition)) {
        return false;
      }
    } else if (!reader.Integer(value, "list id", 0, UINT16_MAX, listId)) {
      return false;
    }
  }
  if (!haveSlots) return reader.Fail("a selection needs 'slots A-B' (or 'staves A-B', or 'raw')");
  if (!haveMeasures) return reader.Fail("a selection needs 'measures M-N'");
  // This form gives both ends the same list id. A region with two different ids can be stated only
  // as 'raw', which is what FormatSelection then writes.
  region.startListId = listId;
  region.endListId = listId;
  out = region.Record();
  return true;
}

// words[0] is 'shown' itself, so the layers start at index 1. "shown 1-3 5" gives 1, 2, 3 and 5;
// overlapping ranges merge in the set. 'none' leaves the set empty.
bool ReadShown(LineReader& reader, const std::vector<std::string_view>& words, std::set<int>& shown) {
  shown.clear();
  if (words.size() == 2 && words[1] == "none") return true;
  if (words.size() < 2) return reader.Fail("'shown' needs layers, or 'none'");
  for (size_t i = 1; i < words.size(); ++i) {
    int first = 0, last = 0;
    // The bounds also limit the loop below to 65536 layers for one range.
    if (!reader.Range(words[i], "layer", 0, UINT16_MAX, first, last)) return false;
    if (first > last) return reader.Fail("layer range " + std::string(words[i]) + " runs backwards");
    for (int layer = first; layer <= last; ++layer) shown.insert(layer);
  }
  return true;
}

// Reads line by line and keeps what one line has to know of earlier ones: the lines already seen
// and the layer block that entries go into. Read does not reset this state, so an object serves
// for a single text; ParseDocument makes a new one for each call.
class DocumentReader {
 public:
  Parsed<Document> Read(std::string_view text) {
    Parsed<Document> result;
    Document document;
    int number = 0;
    size_t start = 0;
    // The <= lets an empty text, or the empty rest after a final newline, pass as one blank line;
    // the break at the bottom ends the loop.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      start = end + 1;
      ++number;
      // A '#' starts a comment wherever it stands, as the format has no quoting. A carriage return
      // behind it goes with it; otherwise the next line removes it, since Split would leave it
      // stuck to the last word.
      if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      LineReader reader(number);
      // The first bad line ends the reading, and the result then holds an error and no document.
      if (!ReadLine(reader, line, number, document)) {
        result.error = reader.error();
        return result;
      }
      if (end == text.size()) break;
    }
    LineReader reader(0);
    if (!Finish(reader, document)) {
      result.error = reader.error();
      return result;
    }
    result.value = std::move(document);
    return result;
  }

 private:
  bool Once(LineReader& reader, std::string_view word, int number) {
    // emplace leaves an existing entry alone, so the map keeps the first line for the message.
    // Finish also looks here to learn whether a 'shown' line was given.
    auto [it, fresh] = firstLines_.emplace(std::string(word), number);
    if (!fresh) {
      return reader.Fail("second '" + std::string(word) + "' line (the first is line " +
                         std::to_string(it->second) + ")");
    }
    return true;
  }

  bool ReadLine(LineReader& reader, std::string_view line, int number, Document& document) {
    const std::vector<std::string_view> words = Split(line);
    if (words.empty()) return true;
    const std::string_view head = words[0];
    // Entry lines have no keyword: a leading digit or minus marks them, and other lines go by
    // their first word. Split yields no empty words, so head[0] exists.
    if (head[0] == '-' || (head[0] >= '0' && head[0] <= '9')) {
      // Only a new 'measure' line changes the current block. Blank lines, or a staff line in
      // between, do not end it, and entries after them still belong to it.
      if (current_ == nullptr)
        return reader.Fail("an entry outside a 'measure ... staff ... layer ...' block");
      if (current_->entries.size() == static_cast<size_t>(INT16_MAX)) {
        return reader.Fail("more than 32767 entries in one layer");
      }
      EntryText entry;
      if (!ReadEntry(reader, line, entry)) return false;
      // The size before the entry is added is its index, counted from 0. The derived host bytes
      // depend on it, so the same line placed elsewhere in the layer builds a different record.
      current_->entries.push_back(
          BuildRecord(entry, currentKey_, static_cast<int>(current_->entries.size())));
      return true;
    }
    if (head == "document" || head == "layers") {
      if (words.size() != 2) return reader.Fail("'" + std::string(head) + "' takes one number");
      if (!Once(reader, head, number)) return false;
      // The conditional gives a reference to one of the two fields, which works because both have
      // the same type; Int16 writes straight into the document.
      return reader.Int16(words[1], head == "document" ? "document id" : "layer count",
                          head == "document" ? document.documentId : document.layerCount);
    }
    if (head == "shown") return Once(reader, head, number) && ReadShown(reader, words, document.shownLayers);
    if (head == "selection") {
      const std::vector<std::string_view> fields(words.begin() + 1, words.end());
      return Once(reader, head, number) && ReadSelection(reader, fields, nullptr, document.selection);
    }
    if (head == "staff") return ReadStaff(reader, words, document);
    if (head == "measure") return ReadBlock(reader, words, number, document);
    return reader.Fail("unknown line '" + std::string(head) +
                       "' (expected document, layers, shown, selection, staff, measure or an entry)");
  }

  bool ReadStaff(LineReader& reader, const std::vector<std::string_view>& words, Document& document) {
    // The number of words is tested first, so words[2] and words[4] exist when they are looked at.
    if ((words.size() != 4 && words.size() != 6) || words[2] != "slot" ||
        (words.size() == 6 && words[4] != "list")) {
      return reader.Fail("a staff line is 'staff N slot S [list L]'");
    }
    Staff staff;
    if (!reader.Int16(words[1], "staff", staff.number) || !reader.Int16(words[3], "slot", staff.slot))
      return false;
    if (words.size() == 6 && !reader.Integer(words[5], "list id", 0, UINT16_MAX, staff.listId)) return false;
    // Numbers and slots each have to be unique, since layer blocks name a staff by its number and
    // Finish looks it up that way. Several staves may share a list id.
    for (const Staff& other : document.staves) {
      if (other.number == staff.number)
        return reader.Fail("staff " + std::to_string(staff.number) + " listed twice");
      if (other.slot == staff.slot) {
        return reader.Fail("slot " + std::to_string(staff.slot) + " already belongs to staff " +
                           std::to_string(other.number));
      }
    }
    document.staves.push_back(staff);
    return true;
  }

  // Opens a layer and makes it the target of the entry lines that follow. The staff need not be
  // known yet, because staff lines may come later in the text; Finish checks it.
  bool ReadBlock(LineReader& reader, const std::vector<std::string_view>& words, int number,
                 Document& document) {
    if (words.size() < 6 || words[2] != "staff" || words[4] != "layer") {
      return reader.Fail("a layer block starts 'measure M staff S layer L'");
    }
    LayerKey key;
    if (!reader.Int16(words[1], "measure", key.measure) || !reader.Int16(words[3], "staff", key.staff) ||
        !reader.Int16(words[5], "layer", key.layer)) {
      return false;
    }
    LayerContents contents;
    // The default is derived from the key; a 'header' option below overwrites it.
    contents.headerHostBytes = DerivedHeaderHostBytes(key);
    for (size_t i = 6; i < words.size(); ++i) {
      if (words[i] == "nowriteback") {
        contents.noWriteBack = 1;
        long long value = 0;
        // The number after 'nowriteback' is optional, so this only looks ahead. A number is used
        // up and range checked by Int16, anything else is left as the next option: "nowriteback"
        // alone means 1, "nowriteback 2" means 2.
        if (i + 1 < words.size() && ToInteger(words[i + 1], value)) {
          if (!reader.Int16(words[++i], "noWriteBack", contents.noWriteBack)) return false;
        }
      } else if (words[i] == "header" && i + 1 < words.size()) {
        std::vector<uint8_t> bytes;
        if (!ToBytes(words[++i], bytes) || bytes.size() != 6) {
          return reader.Fail("'header' takes the six host bytes of the frame header as 12 hex digits");
        }
        std::copy(bytes.begin(), bytes.end(), contents.headerHostBytes.begin());
      } else {
        return reader.Fail("unknown layer option '" + std::string(words[i]) +
                           "' (expected nowriteback or header)");
      }
    }
    auto [it, fresh] = document.layers.emplace(key, std::move(contents));
    if (!fresh) {
      // blockLines_ is set only after this test, so it still holds the line of the first block
      // with this key.
      return reader.Fail(ToString(key) + " already listed on line " + std::to_string(blockLines_[key]));
    }
    blockLines_[key] = number;
    // Points into the document that Read is filling. It is replaced at each new block, and Read
    // moves the document away only after the last line, so it holds for as long as entries are
    // added through it.
    current_ = &it->second;
    currentKey_ = key;
    return true;
  }

  // Makes the checks that need the whole text. Blocks are visited in the order of their keys, so
  // with several unknown staves the one reported is not necessarily the first in the text.
  bool Finish(LineReader& reader, Document& document) {
    for (const auto& [key, line] : blockLines_) {
      if (document.FindStaff(key.staff) == nullptr) {
        LineReader at(line);
        at.Fail("staff " + std::to_string(key.staff) + " has no 'staff' line");
        return reader.Fail(at.error());
      }
    }
    // 'shown none' counts as told, so its empty set stays. Without a 'shown' line, two layers give
    // 0 and 1, six give 0 to 3, and a count of zero or less gives none.
    if (firstLines_.count("shown") == 0) {
      // Unless told otherwise the host shows every layer it has, up to the four that Finale shows.
      document.shownLayers.clear();
      for (int layer = 0; layer < std::min<int>(document.layerCount, 4); ++layer)
        document.shownLayers.insert(layer);
    }
    return true;
  }

  std::map<std::string, int> firstLines_;
  std::map<LayerKey, int> blockLines_;
  LayerContents* current_ = nullptr;
  LayerKey currentKey_;
};

// --- Writing ---------------------------------------------------------------------------------------------

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    // High digit first, as ToBytes reads it: 164 becomes "a4".
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xF];
  }
  return text;
}

// Writes what LineReader::Range reads back: 3 and 3 give "3", -3 and -1 give "-3--1".
std::string RangeText(long long first, long long last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// Host-owned bytes set to those derived for the record's place, vacant note slots zeroed.
host::EntryRecord WithoutHostBytes(const host::EntryRecord& record, const LayerKey& key, int index) {
  host::EntryRecord copy = record;
  FillEntryHostBytes(copy, key, index);
  // The stored count may lie outside the slots there are; a negative one counts as no notes, so
  // all slots are cleared.
  const int used = std::clamp<int>(record.noteCount, 0, host::kNotesPerEntry);
  for (int s = 0; s < host::kNotesPerEntry; ++s) {
    host::NoteRecord& note = copy.notes[s];
    if (s >= used) {
      std::memset(&note, 0, sizeof note);
    } else {
      // The same defaults as in BuildRecord: nothing for a placeholder, the slot's own derived
      // part for a plain note. Describe then finds no departure and writes no ~K.
      SetHostPart(note, (note.noteFlags & host::kPlaceholderNote) ? NoteHostPart{}
                                                                  : DerivedNoteHostPart(key, index, s));
    }
  }
  return copy;
}

// The reverse of BuildRecord. It sets words for what they can express, builds a record from them,
// and adds patches for the bytes that still differ. BuildRecord with the same key and index
// therefore gives back the record byte for byte.
EntryText Describe(const host::EntryRecord& record, const LayerKey& key, int index) {
  EntryText text;
  text.position = record.position;
  text.duration = record.duration;
  text.isNote = record.IsNote();
  text.mark = (record.flags & host::kNoNotesMark) != 0;
  // The record's host bytes are those of another place when most of them say so (records moved up by a
  // deletion); any that differ even then are given byte for byte below.
  const int named = NamedEntryHostIndex(record, key);
  // The other place has to match at least 8 derived bytes and more than the entry's own place
  // does. With 9 against 3 the named index is taken; with 9 against 9 the entry keeps its own.
  const int hostIndex =
      named != index && CountDerivedHostBytes(record, key, named) >= 8 &&
              CountDerivedHostBytes(record, key, named) > CountDerivedHostBytes(record, key, index)
          ? named
          : index;
  if (hostIndex != index) text.hostIndex = hostIndex;
  const int listed = std::clamp<int>(record.noteCount, 0, host::kNotesPerEntry);
  // A count of 14 lists the twelve slots and adds "count 14"; a count of -1 lists none and adds
  // "count -1".
  if (record.noteCount != listed) text.count = record.noteCount;
  for (int s = 0; s < listed; ++s) {
    const host::NoteRecord& slot = record.notes[s];
    NoteText note;
    note.id = slot.noteId;
    note.placeholder = (slot.noteFlags & host::kPlaceholderNote) != 0;
    const int mirror =
        static_cast<int>((slot.noteFlags & host::kNoteIdMirrorMask) >> host::kNoteIdMirrorShift);
    if (mirror != (note.id & 0x1F)) note.mirror = mirror;
    const NoteHostPart part = HostPartOf(slot);
    const NoteHostPart own = note.placeholder ? NoteHostPart{} : DerivedNoteHostPart(key, hostIndex, s);
    if (part != own) {
      // Looks for a slot whose derived part the note carries, as when notes have moved within the
      // entry. The first match is taken; with none, hostSlot stays -1 and the bytes end up in a
      // patch.
      for (int k = 0; k < host::kNotesPerEntry; ++k) {
        if (part == DerivedNoteHostPart(key, hostIndex, k)) {
          note.hostSlot = k;
          break;
        }
      }
    }
    text.notes.push_back(note);
  }
  // Whatever the words above do not say is given byte for byte.
  const host::EntryRecord built = BuildRecord(text, key, index);
  const auto* want = reinterpret_cast<const uint8_t*>(&record);
  const auto* have = reinterpret_cast<const uint8_t*>(&built);
  for (int i = 0; i < kRecordSize;) {
    if (want[i] == have[i]) {
      ++i;
      continue;
    }
    // The run goes on over a single equal byte when the one after it differs, which saves starting
    // a new patch. With differences at 10, 12 and 15 the first patch covers 10 to 12 and a second
    // one starts at 15.
    int end = i;
    while (end < kRecordSize &&
           (want[end] != have[end] || (end + 1 < kRecordSize && want[end + 1] != have[end + 1]))) {
      ++end;
    }
    text.patches.push_back({i, std::vector<uint8_t>(want + i, want + end)});
    i = end;
  }
  return text;
}

// Keeps the order that ReadEntry needs: position, kind, duration, note list, then the options.
// Whatever has its default is left out, so a plain entry stays short.
std::string EntryLine(const EntryText& text) {
  std::string line =
      std::to_string(text.position) + (text.isNote ? " note " : " rest ") + std::to_string(text.duration);
  if (!text.notes.empty()) {
    line += " [";
    for (size_t s = 0; s < text.notes.size(); ++s) {
      const NoteText& note = text.notes[s];
      if (s > 0) line += ' ';
      line += std::to_string(note.id);
      if (note.placeholder) line += '*';
      if (note.mirror >= 0) line += "/" + std::to_string(note.mirror);
      if (note.hostSlot >= 0) line += "~" + std::to_string(note.hostSlot);
    }
    line += ']';
  }
  if (text.mark) line += " mark";
  if (text.count) line += " count " + std::to_string(*text.count);
  if (text.hostIndex >= 0) line += " host " + std::to_string(text.hostIndex);
  for (const Patch& patch : text.patches) {
    line += " @" + std::to_string(patch.offset) + "=" + Hex(patch.bytes.data(), patch.bytes.size());
  }
  return line;
}

std::string ShownText(const std::set<int>& shown) {
  if (shown.empty()) return "none";
  std::string text;
  // The inner loop moves the iterator past each run of neighbouring layers, so the outer one has
  // no step of its own. Layers 0, 1, 2 and 5 give "0-2 5".
  for (auto it = shown.begin(); it != shown.end();) {
    const int first = *it;
    int last = first;
    for (++it; it != shown.end() && *it == last + 1; ++it) last = *it;
    if (!text.empty()) text += ' ';
    text += RangeText(first, last);
  }
  return text;
}

}  // namespace

Parsed<Document> ParseDocument(std::string_view text) { return DocumentReader().Read(text); }

// With music set, host-owned bytes are replaced by the derived ones before formatting and the
// header bytes are left out, so documents that differ only in those give the same text. Otherwise
// each departure from the derived bytes is written out. The 'shown' line is written in both cases,
// so reading the text back does not fall back on the default layers.
std::string FormatDocument(const Document& document, bool music) {
  std::ostringstream out;
  out << "document " << document.documentId << "\n";
  out << "layers " << document.layerCount << "\n";
  out << "shown " << ShownText(document.shownLayers) << "\n";
  const host::RegionRecord none{};
  // Compared as bytes: a selection that is all zeros counts as none and gets no line.
  if (std::memcmp(&document.selection, &none, sizeof none) != 0) {
    out << "selection " << FormatSelection(document.selection) << "\n";
  }
  for (const Staff& staff : document.staves) {
    out << "staff " << staff.number << " slot " << staff.slot << " list " << staff.listId << "\n";
  }
  for (const auto& [key, contents] : document.layers) {
    // Such a layer gets no block, so it is absent from the document that is read back from the
    // text.
    if (IsTrivial(key, contents)) continue;
    out << "\nmeasure " << key.measure << " staff " << key.staff << " layer " << key.layer;
    // The bare word reads back as 1, so only other values need their number; 0 writes nothing.
    if (contents.noWriteBack == 1) out << " nowriteback";
    if (contents.noWriteBack != 0 && contents.noWriteBack != 1)
      out << " nowriteback " << contents.noWriteBack;
    if (!music && contents.headerHostBytes != DerivedHeaderHostBytes(key)) {
      out << " header " << Hex(contents.headerHostBytes.data(), contents.headerHostBytes.size());
    }
    out << "\n";
    for (size_t j = 0; j < contents.entries.size(); ++j) {
      const int index = static_cast<int>(j);
      out << "  "
          << (music ? FormatEntry(WithoutHostBytes(contents.entries[j], key, index), key, index)
                    : FormatEntry(contents.entries[j], key, index))
          << "\n";
    }
  }
  return out.str();
}

// Key and index have to be those of the place the entry is meant for, as the derived host bytes
// come from them. Comments are cut off in DocumentReader, not here, so a '#' in the line is an
// error.
Parsed<host::EntryRecord> ParseEntry(std::string_view line, const LayerKey& key, int index) {
  Parsed<host::EntryRecord> result;
  LineReader reader(0);
  EntryText text;
  if (ReadEntry(reader, line, text)) {
    result.value = BuildRecord(text, key, index);
  } else {
    result.error = reader.error();
  }
  return result;
}

// The text is relative to key and index: ParseEntry gives the same record back only when it is
// called with the same two.
std::string FormatEntry(const host::EntryRecord& record, const LayerKey& key, int index) {
  return EntryLine(Describe(record, key, index));
}

Parsed<host::RegionRecord> ParseSelection(std::string_view text, const Document* document) {
  Parsed<host::RegionRecord> result;
  LineReader reader(0);
  host::RegionRecord region;
  // region has no initial value; ReadSelection sets it only when it succeeds, and only then is it
  // read.
  if (ReadSelection(reader, Split(text), document, region)) {
    result.value = region;
  } else {
    result.error = reader.error();
  }
  return result;
}

std::string FormatSelection(const host::RegionRecord& r) {
  // The short form has room for one list id, so a region whose ends differ in it is written field
  // by field.
  if (r.startListId != r.endListId) {
    std::ostringstream out;
    out << "raw " << r.startListId << ' ' << r.startSlot << ' ' << r.startMeasure << ' ' << r.startPosition
        << ' ' << r.endListId << ' ' << r.endSlot << ' ' << r.endMeasure << ' ' << r.endPosition;
    return out.str();
  }
  std::string text =
      "slots " + RangeText(r.startSlot, r.endSlot) + " measures " + RangeText(r.startMeasure, r.endMeasure);
  // Positions are left out only when they are exactly the defaults of ReadSelection, 0 and the
  // whole measure. Otherwise both ends are written, even when they are equal.
  if (r.startPosition != 0 || r.endPosition != kWholeMeasureEnd) {
    text += " positions " + std::to_string(r.startPosition) + "-" + std::to_string(r.endPosition);
  }
  if (r.startListId != 0) text += " list " + std::to_string(r.startListId);
  return text;
}

// --- Files -----------------------------------------------------------------------------------------------
//
// Each platform gives three operations; each returns false with the system's reason in *why.

namespace {

// The shift by 20 turns bytes into MiB and drops a remainder.
std::string TooLarge() { return "larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MiB; refused"; }

#ifdef _WIN32

// Paths are in the program's narrow code page, as its command line and the C runtime's file calls take them.
std::wstring Wide(const std::string& path) {
  // The first call has no buffer and returns the size needed, the second fills it. The length is
  // passed in, so no terminating zero is counted. An empty path gives size 0 and an empty string.
  const int size = ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), size);
  return wide;
}

std::string SystemText(DWORD code) {
  char text[256] = {};
  const DWORD size = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      code, 0, text, sizeof text, nullptr);
  std::string reason(text, size);
  // System messages end in a full stop and a line break, which would break up the sentence the
  // text is put into. A code without a text becomes "error N".
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + std::to_string(code) : reason;
}

// The default argument is evaluated at the call, before SystemText can change the last error.
// Where a handle is closed first, the caller saves the code and passes it.
bool Failed(std::string* why, DWORD code = ::GetLastError()) { return *why = SystemText(code), false; }

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // The value for a failed query has all bits set, the directory bit too, so it has to be ruled
  // out first. A path that does not exist is therefore no directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteAll(HANDLE file, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    DWORD put = 0;
    // WriteFile takes a 32-bit size, so a long text goes out in pieces of at most 1 GiB. A call
    // may also write less than asked, hence the running offset.
    const DWORD size = static_cast<DWORD>(std::min<size_t>(text.size() - written, 1u << 30));
    if (!::WriteFile(file, text.data() + written, size, &put, nullptr)) return false;
    written += put;
  }
  return true;
}

bool ReadWhole(const std::string& path, std::string* text, std::string* why) {
  const std::wstring wide = Wide(path);
  if (IsDirectory(wide)) return *why = "is a directory", false;
  HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(why);
  std::string contents;
  char buffer[1 << 16];
  DWORD got = 0;
  bool read = true;
  while ((read = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) {
    // Tested before the piece is added, so the contents never pass the limit, even for a pipe
    // whose length is not known beforehand.
    if (contents.size() + got > kMaxTextFileBytes) {
      ::CloseHandle(file);
      return *why = TooLarge(), false;
    }
    contents.append(buffer, got);
  }
  // Saved before CloseHandle, which may change it. *text is set only once the reading has
  // succeeded.
  const DWORD code = ::GetLastError();
  ::CloseHandle(file);
  if (!read && code != ERROR_BROKEN_PIPE) return Failed(why, code);  // a pipe's end is no failure
  *text = std::move(contents);
  return true;
}

// A target that is no disk file (NUL, CON, a pipe) is written where it is: it cannot be replaced.
bool WriteInPlace(const std::wstring& target, const std::string& text, std::string* why) {
  HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(why);
  const bool written = WriteAll(file, text);
  const DWORD code = ::GetLastError();
  ::CloseHandle(file);
  return written || Failed(why, code);
}

// Writes a new file beside the target, flushes it and moves it over the target. Until the move the
// old file is untouched, and a failure on the way deletes the temporary file and keeps the first
// error.
bool WriteReplacing(const std::string& path, const std::string& text, std::string* why) {
  const std::wstring target = Wide(path);
  if (IsDirectory(target)) return *why = "is a directory", false;
  // Opened with no access rights, only to ask for the type, and with full sharing so that other
  // users of the file are not in the way. A target that cannot be opened, such as a new file, goes
  // on to the replacing path.
  HANDLE existing = ::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing != INVALID_HANDLE_VALUE) {
    const DWORD type = ::GetFileType(existing);
    ::CloseHandle(existing);
    if (type != FILE_TYPE_DISK) return WriteInPlace(target, text, why);
  }
  // ".NAME.brenvar-tmp.PID-N" beside the target.
  const size_t slash = target.find_last_of(L"/\\:");
  const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
  // Kept across calls, so that names differ within the process; the process id sets them apart
  // from those of other running processes.
  static unsigned counter = 0;
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = folder + L"." + name + L".brenvar-tmp." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter++);
    file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    // CREATE_NEW refuses a name that is taken instead of opening that file. Only this case tries
    // the next number; another error would come back each time.
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return Failed(why);
  }
  if (file == INVALID_HANDLE_VALUE) return Failed(why);
  bool done = WriteAll(file, text) && ::FlushFileBuffers(file);
  DWORD code = done ? 0 : ::GetLastError();
  // The file was opened without sharing, so it has to be closed before it can be moved. A failed
  // close counts only when all went well before, so that the earlier code is not lost.
  if (!::CloseHandle(file) && done) done = false, code = ::GetLastError();
  // Without leave to copy, the move stays a rename within one volume, which a temporary file in
  // the target's own folder fits.
  const DWORD replace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (done && !::MoveFileExW(temporary.c_str(), target.c_str(), replace))
    done = false, code = ::GetLastError();
  if (done) return true;
  ::DeleteFileW(temporary.c_str());
  return Failed(why, code);
}

#else

// errno is read at the call, before strerror runs. After a close or another call in between, the
// saved code has to be passed instead.
bool Failed(std::string* why, int code = errno) { return *why = std::strerror(code), false; }

std::string FolderOf(const std::string& path) {
  // "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
    // A write cut short by a signal is tried again with nothing added; a partial write moves the
    // offset and the rest follows. On failure errno is left for the caller.
    if (put < 0 && errno != EINTR) return false;
    if (put > 0) written += static_cast<size_t>(put);
  }
  return true;
}

bool ReadWhole(const std::string& path, std::string* text, std::string* why) {
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY keeps a
  // terminal opened by its path from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failed(why);
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return *why = "is a directory", false;
  }
  if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > kMaxTextFileBytes) {
    ::close(fd);
    return *why = TooLarge(), false;
  }
  std::string contents;
  char buffer[1 << 16];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved before close, which may change errno.
      const int code = errno;
      ::close(fd);
      return Failed(why, code);
    }
    // Checked as it reads: a pipe or a device (/dev/zero) may never end.
    if (contents.size() + static_cast<size_t>(got) > kMaxTextFileBytes) {
      ::close(fd);
      return *why = TooLarge(), false;
    }
    contents.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  *text = std::move(contents);
  return true;
}

// True when the path reaches its file through /proc's links to open descriptors, as /dev/stdout and
// /dev/fd/N do: that file is someone's open stream, never to be replaced.
bool NamesAnOpenStream(std::string path) {
  // Follows the links one at a time, because resolving the whole path at once would hide that it
  // passed through /proc. The limit of 40 ends a circle of links.
  for (int link = 0; link < 40; ++link) {
    // Only the folder is resolved, not the last part. Where /dev/stdout links to /proc/self/fd/1,
    // the first pass sees /dev, and the second sees a folder under /proc and returns true.
    char* folder = ::realpath(FolderOf(path).c_str(), nullptr);
    const bool proc = folder != nullptr && std::strncmp(folder, "/proc/", 6) == 0;
    std::free(folder);
    if (proc) return true;
    char next[PATH_MAX];
    const ssize_t size = ::readlink(path.c_str(), next, sizeof next);
    // A path that is no link gives -1 and ends the search. readlink cuts off silently, so a result
    // that fills the buffer counts as incomplete.
    if (size <= 0 || size == static_cast<ssize_t>(sizeof next)) return false;
    // readlink adds no terminating zero, hence the explicit size. A relative link counts from the
    // folder that holds it: /a/b linking to c leads to /a/c.
    path = next[0] == '/' ? std::string(next, size) : FolderOf(path) + "/" + std::string(next, size);
  }
  return false;
}

// Appending: a device or a pipe ignores it, and a file behind /dev/stdout keeps what its stream holds.
bool WriteInPlace(const std::string& target, const std::string& text, std::string* why) {
  // There is no O_CREAT: the target is expected to exist, and if it has gone the open fails.
  const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failed(why);
  const bool written = WriteAll(fd, text);
  const int code = errno;
  // A failed close is reported only when the writing went well; otherwise the saved code of the
  // write is the one to give.
  if (::close(fd) != 0 && written) return Failed(why);
  return written || Failed(why, code);
}

bool WriteReplacing(const std::string& path, const std::string& text, std::string* why) {
  // From here on a file size limit is a failed write, not the end of the program, in place too.
  TemporaryFile temporary;
  // Through a symbolic link to its target: renaming over the link would replace the link itself.
  std::string target = path;
  struct stat existing;
  // lstat looks at the link itself, which stat would follow.
  bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (exists && S_ISLNK(existing.st_mode)) {
    if (NamesAnOpenStream(path)) return WriteInPlace(path, text, why);
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
    // Until here existing described the link; the tests and the mode below need the file behind
    // it.
    exists = ::stat(target.c_str(), &existing) == 0;
  }
  if (exists && S_ISDIR(existing.st_mode)) return *why = "is a directory", false;
  if (exists && !S_ISREG(existing.st_mode)) return WriteInPlace(target, text, why);

  // ".NAME.brenvar-tmp.XXXXXX" beside the target, mode 0666 less the umask as for any new file.
  const std::string folder = FolderOf(target);
  const size_t slash = target.rfind('/');
  // The root folder is replaced by an empty string so that the path does not start with two
  // slashes; a bare name gets "./" in front.
  const std::string prefix = (folder == "/" ? "" : folder) + "/" +
                             TemporaryPrefix(slash == std::string::npos ? target : target.substr(slash + 1));
  const int fd = temporary.Create(prefix);
  if (fd < 0) return Failed(why);
  // The code comes in as an argument, so errno is read before close and Remove can change it. open
  // is false once close has been called, since the descriptor must not be closed a second time.
  const auto fail = [&](int code, bool open) {
    if (open) ::close(fd);
    temporary.Remove();
    return Failed(why, code);
  };
  if (exists) {
    // The mask keeps the permission, set-id and sticky bits and drops the file type. An existing
    // file thus hands on its mode, whatever the umask gave the new one.
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return fail(errno, true);
    // Another owner can be kept only with privileges; without them the file becomes the writer's.
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
      [[maybe_unused]] const int kept = ::fchown(fd, existing.st_uid, existing.st_gid);
    }
  }
  // Flushed before the rename, so that after a crash the name does not point at a file whose
  // contents never reached the disk.
  if (!WriteAll(fd, text) || ::fsync(fd) != 0) return fail(errno, true);
  // Some file systems report a failed write only at close, so this has to succeed before the old
  // file is replaced.
  if (::close(fd) != 0) return fail(errno, false);
  if (!temporary.RenameTo(target)) return fail(errno, false);
  // The rename is durable once the folder is flushed; a folder that cannot be opened is no failure.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

#endif

}  // namespace

// On failure *text is left as it was and the reason goes to error, which may be null.
bool ReadTextFile(const std::string& path, std::string* text, std::string* error) {
  std::string why;
  if (!ReadWhole(path, text, &why)) {
    if (error != nullptr) *error = path + ": cannot be read: " + why;
    return false;
  }
  return true;
}

Parsed<Document> ReadDocumentFile(const std::string& path) {
  Parsed<Document> result;
  std::string text;
  if (!ReadTextFile(path, &text, &result.error)) return result;
  // A last line without its newline may be cut off in the middle of a number ("768" read as "7").
  if (!text.empty() && text.back() != '\n') {
    const size_t last = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    result.error = path + ": line " + std::to_string(last) +
                   ": the file ends inside this line (cut off?); a document file ends with a newline";
    return result;
  }
  result = ParseDocument(text);
  // The parser knows only line numbers, so the path is added here, giving "PATH: line N: ...".
  if (!result.ok()) result.error = path + ": " + result.error;
  return result;
}

// The counterpart of ReadTextFile, with the same form of message and an error pointer that may be
// null.
bool WriteTextFile(const std::string& path, const std::string& text, std::string* error) {
  std::string why;
  if (!WriteReplacing(path, text, &why)) {
    if (error != nullptr) *error = path + ": cannot be written: " + why;
    return false;
  }
  return true;
}

bool WriteDocumentFile(const std::string& path, const Document& document, std::string* error) {
  // FormatDocument ends its last line with a newline, which ReadDocumentFile requires of a
  // complete file.
  return WriteTextFile(path, FormatDocument(document), error);
}

}  // namespace simhost
