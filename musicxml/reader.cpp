// Reading a partwise MusicXML score into the simulated host's document; see musicxml/reader.h.
#include "musicxml/reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "host/records.h"
#include "musicxml/reasons.h"
#include "simhost/host_bytes.h"
#include "simhost/simulated_host.h"

namespace musicxml {
namespace {

inline constexpr int kMaxHostNumber = std::numeric_limits<int16_t>::max();  // staves and measures
inline constexpr int kMaxFractionDigits = 6;                                // of a decimal duration
// Where exact arithmetic on the score's times overflows (divisions near the limit, several of them mixed).
inline constexpr const char* kTooFine = "a time that exact fractions of 64 bits cannot hold";
// pugixml's defaults, and an element's leading text kept as its value rather than as a text node of its own
// (imported_score.h): a third of the nodes of a score.
inline constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_embed_pcdata;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trimmed(std::string_view view) {
  while (!view.empty() && IsSpace(view.front())) view.remove_prefix(1);
  while (!view.empty() && IsSpace(view.back())) view.remove_suffix(1);
  return view;
}

// `name` equals `literal`: compared in line, stopping at the first difference or at name's terminator.
template <size_t N>
bool Named(const char* name, const char (&literal)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (name[i] != literal[i]) return false;
  }
  return true;
}

template <size_t N>
bool Is(const pugi::xml_node& node, const char (&literal)[N]) {
  return Named(node.name(), literal);
}

// A decimal number of MusicXML's divisions types: num / scale exactly, scale a power of ten.
struct Decimal {
  enum class Status { Ok, NotANumber, Negative, TooLarge, TooFine };
  Status status = Status::NotANumber;
  int64_t num = 0;
  int64_t scale = 1;
};

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every limit below is at most this, so that a value of at most limit with kMaxFractionDigits more digits
// fits in 64 bits.
inline constexpr int64_t kMaxDecimalLimit = int64_t{1} << 40;
static_assert(kMaxFractionDigits == 6 &&
              kMaxDecimalLimit < std::numeric_limits<int64_t>::max() / 1'000'000 - 1);
static_assert(kMaxDurationDivisions <= kMaxDecimalLimit && kMaxDivisions <= kMaxDecimalLimit);

// Digits with an optional sign and decimal fraction, at most `limit` (at most kMaxDecimalLimit).
Decimal ParseDecimal(std::string_view text, int64_t limit) {
  Decimal result;
  // Plain digits, as nearly every duration is: at most 12 cannot overflow before the limit is passed.
  if (!text.empty() && text.size() <= 12 && AllDigits(text)) {
    int64_t value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    result.status = value > limit ? Decimal::Status::TooLarge : Decimal::Status::Ok;
    result.num = value > limit ? 0 : value;
    return result;
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const size_t point = std::min(text.find('.'), text.size());
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction = text.substr(std::min(point + 1, text.size()));
  if ((whole.empty() && fraction.empty()) || !AllDigits(whole) || !AllDigits(fraction)) return result;
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  int64_t value = 0;
  for (const char c : whole) {
    value = value * 10 + (c - '0');
    if (value > limit) {
      result.status = negative ? Decimal::Status::Negative : Decimal::Status::TooLarge;
      return result;
    }
  }
  if (fraction.size() > static_cast<size_t>(kMaxFractionDigits)) {
    result.status = negative && value != 0 ? Decimal::Status::Negative : Decimal::Status::TooFine;
    return result;
  }
  for (const char c : fraction) {
    value = value * 10 + (c - '0');
    result.scale *= 10;
  }
  if (negative && value != 0) {
    result.status = Decimal::Status::Negative;
  } else if (value > limit * result.scale) {
    result.status = Decimal::Status::TooLarge;
  } else {
    result.status = Decimal::Status::Ok;
    result.num = value;
  }
  return result;
}

// A whole number 1..limit, or 0.
int64_t ParsePositive(std::string_view text, int64_t limit) {
  const Decimal decimal = ParseDecimal(text, limit);
  return decimal.status == Decimal::Status::Ok && decimal.scale == 1 ? decimal.num : 0;
}

// The trimmed text of an element that should hold a number; "<...>" (no number) when it holds elements.
std::string_view NumberText(const pugi::xml_node& element) {
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) return "<...>";
  }
  return Trimmed(element.child_value());
}

// A value as a message quotes it: its first line, at most 24 characters.
std::string Quoted(std::string_view text) {
  const size_t end = std::min({text.find_first_of("\r\n"), text.size(), size_t{24}});
  return std::string(text.substr(0, end)) + (end < text.size() ? "..." : "");
}

// The length in quarters of a <time>: the sum of its beats/beat-type pairs, a beats value possibly a sum
// ("3+2"); 0 for senza misura or what cannot be read.
Fraction TimeLength(const pugi::xml_node& time) {
  Fraction total;
  int64_t beats = -1;
  for (const pugi::xml_node& child : time.children()) {
    if (Is(child, "senza-misura")) return Fraction();
    if (Is(child, "beats")) {
      beats = 0;
      std::string_view text = Trimmed(child.child_value());
      while (true) {
        const size_t plus = text.find('+');
        const int64_t term = ParsePositive(Trimmed(text.substr(0, plus)), 1'000'000);
        if (term == 0) return Fraction();
        beats += term;
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
      }
    } else if (Is(child, "beat-type")) {
      const int64_t type = ParsePositive(Trimmed(child.child_value()), 1'000'000);
      if (beats <= 0 || type == 0) return Fraction();
      const std::optional<Fraction> sum = total.Plus(Fraction(beats * 4, type));
      if (!sum) return Fraction();
      total = *sum;
      beats = -1;
    }
  }
  return total;
}

bool EndsSection(const pugi::xml_node& measure) {
  for (const pugi::xml_node& barline : measure.children("barline")) {
    const std::string_view location = barline.attribute("location").as_string("right");
    if (location != "right") continue;
    const std::string_view style = Trimmed(barline.child_value("bar-style"));
    if (style == "light-light" || style == "light-heavy" || style == "heavy-light" || style == "heavy-heavy")
      return true;
    if (std::string_view(barline.child("repeat").attribute("direction").as_string()) == "backward")
      return true;
  }
  return false;
}

bool StartsSection(const pugi::xml_node& measure) {
  for (const pugi::xml_node& barline : measure.children("barline")) {
    if (std::string_view(barline.attribute("location").as_string()) == "left" &&
        std::string_view(barline.child("repeat").attribute("direction").as_string()) == "forward") {
      return true;
    }
  }
  return false;
}

// How a measure stands to the endings (volta brackets) of its <barline>s, given whether one is open before
// it: inside one that is open before it or starts in it; one open after it when the last started is not
// stopped or discontinued.
struct EndingState {
  bool inside = false;
  bool openAfter = false;
};
EndingState Endings(const pugi::xml_node& measure, bool open) {
  EndingState state{open, open};
  for (const pugi::xml_node& barline : measure.children("barline")) {
    const pugi::xml_node ending = barline.child("ending");
    if (!ending) continue;
    const std::string_view type = ending.attribute("type").as_string();
    if (type == "start") {
      state.inside = state.openAfter = true;
    } else if (type == "stop" || type == "discontinue") {
      state.openAfter = false;
    }
  }
  return state;
}

// A <note> or a voiced <forward> of one measure, before the measure's offset is known.
struct Pending {
  pugi::xml_node element;  // the <note> (the first of a chord) or the <forward>
  Fraction start;          // from the start of the measure's content
  Fraction duration;
  int64_t divisions = 0;
  int voice = 0;             // into PartWalk::voices
  uint32_t firstMember = 0;  // the chord's later <note>s: PartWalk::members[firstMember, + memberCount)
  uint32_t memberCount = 0;
  const char* twice = nullptr;  // a field that a member gives twice
  bool forward = false;
  bool hasRest = false;  // members with <rest>, members without
  bool hasPitch = false;
  bool durationsDiffer = false;
  bool voicesDiffer = false;  // a member names another voice: the writer could not place it
  bool strayChord = false;    // its first <note> says <chord/> but follows no note it could join
};

struct MeasureWalk {
  pugi::xml_node element;
  Fraction length;        // the furthest the cursor reached
  Fraction nominal;       // of the time signature in effect where its music begins
  size_t firstEntry = 0;  // its entries: PartWalk::entries[firstEntry, endEntry)
  size_t endEntry = 0;
  bool barline = false;            // it has a <barline> child
  bool backupBeforeStart = false;  // a <backup> past its start, read as one to it
  pugi::xml_node backupPastStart;  // the first such <backup>
};

struct Voice {
  std::string_view name;  // into the parsed document, or a literal
  int staffInPart = 1;
  int layer = 0;  // on its staff; -1 for a voice beyond kMaxLayers
};

struct PartWalk {
  std::vector<MeasureWalk> measures;
  std::vector<Pending> entries;         // of all measures, in document order
  std::vector<pugi::xml_node> members;  // chord members after the first, see Pending::firstMember
  std::vector<Voice> voices;            // in order of first appearance
  std::unordered_map<std::string_view, int> voiceIndex;
  std::vector<int> layersOfStaff;  // voices seen per staff of the part, index staff - 1
  int staffCount = 1;
  std::string_view lastVoiceName;  // the voice found last and its index, tried before voiceIndex
  int lastVoice = -1;
};

// One layer made, before it goes into the document's and the sources' maps in key order.
struct MadeLayer {
  simhost::LayerKey key;
  std::vector<host::EntryRecord> records;
  std::vector<EntrySource> sources;
};

class Reader {
 public:
  explicit Reader(ImportedScore& score) : score_(score) {}

  bool Read() {
    const pugi::xml_node root = score_.xml->document_element();
    if (Is(root, "score-timewise")) {
      return Fail(
          "timewise MusicXML is not supported; convert it to partwise first (the schema's timepart.xsl "
          "does)");
    }
    if (!Is(root, "score-partwise"))
      return Fail(std::string("not a MusicXML score (root element <") + root.name() + ">)");
    ListParts(root);
    walks_.resize(score_.parts.size());
    for (size_t p = 0; p < score_.parts.size(); ++p) {
      if (!WalkPart(score_.parts[p], walks_[p])) return false;
    }
    return MakeStaves() && MakeMeasures() && MakeLayers();
  }

  std::string& error() { return error_; }

 private:
  bool Fail(const std::string& message) {
    error_ = score_.file.path + ": " + message;
    return false;
  }
  bool Fail(const pugi::xml_node& at, const std::string& message) {
    return Fail("line " + std::to_string(score_.LineOf(at.offset_debug())) + ": " + message);
  }

  // Parts in part-list order, then the <part>s that no score-part names, in document order.
  void ListParts(const pugi::xml_node& root) {
    std::vector<pugi::xml_node> all;
    std::unordered_map<std::string_view, std::vector<size_t>> byId;  // indices into all, first last
    for (const pugi::xml_node& part : root.children("part")) {
      if (part.attribute("id")) byId[part.attribute("id").value()].push_back(all.size());
      all.push_back(part);
    }
    for (auto& [id, indices] : byId) std::reverse(indices.begin(), indices.end());
    std::vector<bool> taken(all.size());
    for (const pugi::xml_node& listed : root.child("part-list").children("score-part")) {
      const auto found = listed.attribute("id") ? byId.find(listed.attribute("id").value()) : byId.end();
      if (found == byId.end() || found->second.empty()) continue;
      const size_t index = found->second.back();
      found->second.pop_back();
      taken[index] = true;
      AddPart(all[index], std::string(Trimmed(listed.child_value("part-name"))));
    }
    for (size_t i = 0; i < all.size(); ++i) {
      if (!taken[i]) AddPart(all[i], "");
    }
  }

  void AddPart(const pugi::xml_node& part, std::string name) {
    PartSource& source = score_.parts.emplace_back();
    source.id = part.attribute("id").value();
    source.name = std::move(name);
    source.element = part;
    for (const pugi::xml_node& measure : part.children("measure")) source.measures.push_back(measure);
  }

  // `text` in quarters at `divisions`, or a message.
  bool ReadDuration(const pugi::xml_node& element, int64_t divisions, Fraction& value) {
    if (!element) {
      value = Fraction();
      return true;
    }
    const std::string_view text = NumberText(element);
    const Decimal decimal = ParseDecimal(text, kMaxDurationDivisions);
    switch (decimal.status) {
      case Decimal::Status::NotANumber:
        return Fail(element, "duration '" + Quoted(text) + "' is not a number");
      case Decimal::Status::Negative:
        return Fail(element, "duration " + Quoted(text) + " is negative");
      case Decimal::Status::TooLarge:
        return Fail(element, "duration " + Quoted(text) + " is above " +
                                 std::to_string(kMaxDurationDivisions) + " divisions");
      case Decimal::Status::TooFine:
        return Fail(element, "duration " + Quoted(text) + " is finer than a millionth of a division");
      case Decimal::Status::Ok:
        break;
    }
    // scale <= 10^6 and divisions <= kMaxDivisions: the denominator fits in 64 bits.
    const std::optional<Fraction> made = Fraction::Make(decimal.num, decimal.scale * divisions);
    if (!made) return Fail(element, kTooFine);
    value = *made;
    return true;
  }

  bool ReadDivisions(const pugi::xml_node& element, int64_t& divisions) {
    const std::string_view text = NumberText(element);
    const Decimal decimal = ParseDecimal(text, kMaxDivisions);
    const std::string shown = Quoted(text);
    if (decimal.status == Decimal::Status::NotANumber)
      return Fail(element, "divisions '" + shown + "' is not a number");
    if (decimal.status == Decimal::Status::TooLarge)
      return Fail(element, "divisions " + shown + " is above " + std::to_string(kMaxDivisions));
    if (decimal.status == Decimal::Status::Negative || decimal.num == 0)
      return Fail(element, "divisions " + shown + " is not positive");
    if (decimal.status == Decimal::Status::TooFine || decimal.num % decimal.scale != 0)
      return Fail(element, "divisions " + shown + " is not a whole number");
    divisions = decimal.num / decimal.scale;
    return true;
  }

  // A <staff> or <staves> value: a staff number within the part.
  bool ReadStaff(const pugi::xml_node& element, int& staff) {
    const std::string_view text = NumberText(element);
    staff = static_cast<int>(ParsePositive(text, kMaxHostNumber));
    if (staff == 0) {
      return Fail(element, std::string(element.name()) + " '" + Quoted(text) +
                               "' is not a whole number from 1 to " + std::to_string(kMaxHostNumber));
    }
    return true;
  }

  bool Advance(Fraction& cursor, const Fraction& by, const pugi::xml_node& at) {
    const std::optional<Fraction> moved = cursor.Plus(by);
    if (!moved) return Fail(at, kTooFine);
    cursor = *moved;
    return true;
  }

  int VoiceOf(PartWalk& walk, std::string_view name, int staff) {
    if (walk.lastVoice >= 0 && name == walk.lastVoiceName) return walk.lastVoice;
    const auto [found, added] = walk.voiceIndex.try_emplace(name, static_cast<int>(walk.voices.size()));
    walk.lastVoiceName = name;
    walk.lastVoice = found->second;
    if (!added) return found->second;
    if (walk.layersOfStaff.size() < static_cast<size_t>(staff)) walk.layersOfStaff.resize(staff);
    const int layer = walk.layersOfStaff[staff - 1]++;
    walk.voices.push_back({name, staff, layer < kMaxLayers ? layer : -1});
    return found->second;
  }

  // One <note> of `measure` at `cursor`: a new entry, a member of the entry `lastNote` (an index into
  // walk.entries, -1 for none) or nothing (a grace note).
  bool WalkNote(const pugi::xml_node& note, int64_t divisions, PartWalk& walk, Fraction& cursor,
                ptrdiff_t& lastNote) {
    pugi::xml_node duration, voice, staff;
    bool grace = false, chord = false, rest = false;
    // A field the note gives twice: which one counts is anyone's guess, so the note is carried.
    const char* twice = nullptr;
    for (pugi::xml_node field = note.first_child(); field; field = field.next_sibling()) {
      const char* name = field.name();  // "" for text
      pugi::xml_node* single = nullptr;
      const char* singleName = nullptr;
      switch (name[0]) {
        case 'd':
          if (Named(name, "duration")) single = &duration, singleName = "duration";
          break;
        case 'v':
          if (Named(name, "voice")) single = &voice, singleName = "voice";
          break;
        case 's':
          if (Named(name, "staff")) single = &staff, singleName = "staff";
          break;
        case 'g':
          grace = grace || Named(name, "grace");
          break;
        case 'c':
          chord = chord || Named(name, "chord");
          break;
        case 'r':
          rest = rest || Named(name, "rest");
          break;
        default:
          break;
      }
      if (single != nullptr) {
        if (*single) {
          twice = singleName;
        } else {
          *single = field;  // the first, as the writer and every other reader of the element take it
        }
      }
    }
    int staffNumber = 1;
    if (staff && !ReadStaff(staff, staffNumber)) return false;
    walk.staffCount = std::max(walk.staffCount, staffNumber);
    if (grace) return true;
    Fraction length;
    if (!ReadDuration(duration, divisions, length)) return false;
    if (chord && lastNote >= 0) {
      Pending& base = walk.entries[static_cast<size_t>(lastNote)];
      walk.members.push_back(note);
      ++base.memberCount;
      if (twice != nullptr) base.twice = twice;
      (rest ? base.hasRest : base.hasPitch) = true;
      if (length != base.duration) base.durationsDiffer = true;
      // A member without a voice of its own is in its chord's.
      const std::string_view memberVoice = voice ? Trimmed(voice.child_value()) : std::string_view();
      if (!memberVoice.empty() && memberVoice != walk.voices[static_cast<size_t>(base.voice)].name)
        base.voicesDiffer = true;
      return true;
    }
    std::string_view voiceName = voice ? Trimmed(voice.child_value()) : std::string_view();
    if (voiceName.empty()) voiceName = "1";
    lastNote = static_cast<ptrdiff_t>(walk.entries.size());
    Pending& entry = walk.entries.emplace_back();
    entry.voice = VoiceOf(walk, voiceName, staffNumber);
    entry.element = note;
    entry.firstMember = static_cast<uint32_t>(walk.members.size());
    entry.start = cursor;
    entry.duration = length;
    entry.divisions = divisions;
    entry.twice = twice;
    entry.strayChord = chord;
    (rest ? entry.hasRest : entry.hasPitch) = true;
    return Advance(cursor, length, note);
  }

  bool WalkPart(const PartSource& part, PartWalk& walk) {
    int64_t divisions = 1;
    Fraction time;
    walk.measures.reserve(part.measures.size());
    for (const pugi::xml_node& measure : part.measures) {
      MeasureWalk& current = walk.measures.emplace_back();
      current.element = measure;
      current.nominal = time;
      current.firstEntry = walk.entries.size();
      Fraction cursor;
      bool music = false;
      ptrdiff_t lastNote = -1;  // into walk.entries: the entry of this measure that a <chord/> note joins
      for (pugi::xml_node child = measure.first_child(); child; child = child.next_sibling()) {
        const char* name = child.name();  // "" for text, the only other kind of node below a measure
        if (Named(name, "note")) {
          music = true;
          if (!WalkNote(child, divisions, walk, cursor, lastNote)) return false;
        } else if (Named(name, "backup") || Named(name, "forward")) {
          music = true;
          const bool forward = name[0] == 'f';
          Fraction length;
          if (!ReadDuration(child.child("duration"), divisions, length)) return false;
          if (forward && length.IsZero()) continue;  // moves nothing: no entry, in no voice
          if (!forward) {
            if (length > cursor) {
              // Taken back to the measure's start, as notation programs read it; its voices are carried.
              if (!current.backupBeforeStart) current.backupPastStart = child;
              current.backupBeforeStart = true;
              cursor = Fraction();
              continue;
            }
            const std::optional<Fraction> back = cursor.Minus(length);
            if (!back) return Fail(child, kTooFine);
            cursor = *back;
            continue;
          }
          const pugi::xml_node voice = child.child("voice");
          if (voice) {
            int staffNumber = 1;
            if (child.child("staff") && !ReadStaff(child.child("staff"), staffNumber)) return false;
            walk.staffCount = std::max(walk.staffCount, staffNumber);
            std::string_view voiceName = Trimmed(voice.child_value());
            if (voiceName.empty()) voiceName = "1";
            Pending& entry = walk.entries.emplace_back();
            entry.voice = VoiceOf(walk, voiceName, staffNumber);
            entry.forward = true;
            entry.element = child;
            entry.firstMember = static_cast<uint32_t>(walk.members.size());
            entry.start = cursor;
            entry.duration = length;
            entry.divisions = divisions;
          }
          if (!Advance(cursor, length, child)) return false;
        } else if (Named(name, "attributes")) {
          bool timeSeen = false;
          bool divisionsSeen = false;
          for (pugi::xml_node field = child.first_child(); field; field = field.next_sibling()) {
            if (Is(field, "divisions")) {
              // The first counts, as for the writer, which rescales them all; the others must still read.
              int64_t value = divisions;
              if (!ReadDivisions(field, value)) return false;
              if (!divisionsSeen) divisions = value;
              divisionsSeen = true;
            } else if (Is(field, "staves")) {
              int staves = 1;
              if (!ReadStaff(field, staves)) return false;
              walk.staffCount = std::max(walk.staffCount, staves);
            } else if (Is(field, "time") && !timeSeen) {
              timeSeen = true;  // the first <time> holds for the part; others are for single staves
              time = TimeLength(field);
              if (!music) current.nominal = time;
            }
          }
        } else if (Named(name, "barline")) {
          current.barline = true;
        }
        current.length = std::max(current.length, cursor);
      }
      current.endEntry = walk.entries.size();
    }
    return true;
  }

  bool MakeStaves() {
    for (size_t p = 0; p < score_.parts.size(); ++p) {
      PartSource& part = score_.parts[p];
      PartWalk& walk = walks_[p];
      part.staffCount = walk.staffCount;
      part.firstStaff = static_cast<int>(score_.staves.size());
      if (score_.staves.size() + static_cast<size_t>(walk.staffCount) > static_cast<size_t>(kMaxHostNumber))
        return Fail("more than " + std::to_string(kMaxHostNumber) + " staves");
      for (int s = 1; s <= walk.staffCount; ++s) {
        StaffSource& staff = score_.staves.emplace_back();
        staff.number = static_cast<int16_t>(score_.staves.size());
        staff.partIndex = static_cast<int>(p);
        staff.staffInPart = s;
        score_.document.AddStaff(staff.number, staff.number);
      }
      for (const Voice& voice : walk.voices) {
        if (voice.layer >= 0)
          score_.staves[static_cast<size_t>(part.firstStaff + voice.staffInPart - 1)].voices.emplace_back(
              voice.name);
      }
    }
    size_t layers = 1;
    for (const StaffSource& staff : score_.staves) layers = std::max(layers, staff.voices.size());
    score_.document.layerCount = static_cast<int16_t>(layers);
    score_.document.shownLayers.clear();
    for (size_t layer = 0; layer < layers; ++layer)
      score_.document.shownLayers.insert(static_cast<int>(layer));
    return true;
  }

  bool MakeMeasures() {
    size_t count = 0;
    for (const PartWalk& walk : walks_) count = std::max(count, walk.measures.size());
    if (count > static_cast<size_t>(kMaxHostNumber))
      return Fail("more than " + std::to_string(kMaxHostNumber) + " measures");
    score_.measures.resize(count);
    const MeasureWalk* previous = nullptr;
    bool endingOpen = false;
    for (size_t m = 0; m < count; ++m) {
      MeasureSource& measure = score_.measures[m];
      const MeasureWalk* first = nullptr;
      for (const PartWalk& walk : walks_) {
        if (m >= walk.measures.size()) continue;
        if (first == nullptr) first = &walk.measures[m];
        measure.length = std::max(measure.length, walk.measures[m].length);
      }
      measure.number = first->element.attribute("number").value();
      measure.implicit = std::string_view(first->element.attribute("implicit").value()) == "yes";
      measure.nominal = first->nominal;
      const EndingState endings =
          first->barline ? Endings(first->element, endingOpen) : EndingState{endingOpen, endingOpen};
      endingOpen = endings.openAfter;
      // A short measure is counted from its start unless it is an upbeat; one inside an ending never is.
      const bool upbeat = !endings.inside && (m == 0 || measure.implicit ||
                                              (previous->barline && EndsSection(previous->element)) ||
                                              (first->barline && StartsSection(first->element)));
      if (upbeat && measure.length > Fraction() && measure.length < measure.nominal) {
        const std::optional<Fraction> offset = measure.nominal.Minus(measure.length);
        if (!offset) return Fail(first->element, kTooFine);
        measure.offset = *offset;
      }
      previous = first;
    }
    return true;
  }

  // The voice of the measure carried unchanged, at the element (`at`) that the host cannot hold.
  void Carry(int part, int measure, const Voice& voice, std::string_view reason, pugi::xml_node at) {
    ScoreNote& note = score_.carried.emplace_back();
    note.place.partIndex = part;
    note.place.staff =
        static_cast<int16_t>(score_.parts[static_cast<size_t>(part)].firstStaff + voice.staffInPart);
    note.place.measure = measure;
    note.place.voice = voice.name;
    note.place.offset = at.type() == pugi::node_element ? at.offset_debug() : -1;
    note.text = reason;
  }

  // One voice of one measure: its entries in time order with the gaps between them, into made_, or carried
  // when the host cannot hold it.
  bool MakeLayer(int part, int measure, const Voice& voice, const PartWalk& walk,
                 std::vector<const Pending*>& entries) {
    if (voice.layer < 0) {
      static_assert(kMaxLayers == 20, "reasons::kTooManyVoices names the most");
      Carry(part, measure, voice, reasons::kTooManyVoices, entries.front()->element);
      return true;
    }
    const auto earlier = [](const Pending* a, const Pending* b) { return a->start < b->start; };
    if (!std::is_sorted(entries.begin(), entries.end(), earlier))
      std::stable_sort(entries.begin(), entries.end(), earlier);
    const Fraction offset = score_.measures[static_cast<size_t>(measure - 1)].offset;
    std::vector<EntrySource> sources;
    sources.reserve(entries.size());
    Fraction end;
    std::string_view reason;
    pugi::xml_node cause;  // the element the reason is about
    for (const Pending* pending : entries) {
      const pugi::xml_node at = pending->element;
      const std::optional<Fraction> start = offset.IsZero() ? pending->start : pending->start.Plus(offset);
      if (!start) return Fail(at, kTooFine);
      if (!sources.empty() && *start < end && reason.empty()) {
        reason = reasons::kOverlapping;
        cause = at;
      }
      if (!sources.empty() && *start > end) {
        EntrySource& gap = sources.emplace_back();
        gap.kind = EntrySource::Kind::Gap;
        gap.start = end;
        const std::optional<Fraction> silence = start->Minus(end);
        if (!silence) return Fail(at, kTooFine);
        gap.duration = *silence;
      }
      const std::optional<Fraction> finish = start->Plus(pending->duration);
      if (!finish) return Fail(at, kTooFine);
      end = *finish;
      EntrySource& source = sources.emplace_back();
      source.kind = pending->forward    ? EntrySource::Kind::Forward
                    : pending->hasPitch ? EntrySource::Kind::Note
                                        : EntrySource::Kind::Rest;
      std::vector<pugi::xml_node>& elements = score_.elements;
      assert(elements.capacity() - elements.size() >= 1 + size_t{pending->memberCount});
      const size_t first = elements.size();
      elements.push_back(pending->element);
      elements.insert(elements.end(), walk.members.begin() + pending->firstMember,
                      walk.members.begin() + pending->firstMember + pending->memberCount);
      source.elements = std::span<const pugi::xml_node>(elements.data() + first, elements.size() - first);
      source.start = *start;
      source.duration = pending->duration;
      source.divisions = pending->divisions;
      if (source.elements.size() > static_cast<size_t>(host::kNotesPerEntry)) {
        source.carried = true;
        source.carriedReason = reasons::ChordOf(source.elements.size());
      } else if (pending->durationsDiffer) {
        source.carried = true;
        source.carriedReason = reasons::kChordDurations;
      }
      if (pending->voicesDiffer && !source.carried) {
        source.carried = true;
        source.carriedReason = reasons::kChordVoices;
      }
      if (pending->twice != nullptr && !source.carried) {
        source.carried = true;
        source.carriedReason = reasons::NoteWithTwo(pending->twice);
      }
      if (pending->strayChord && !source.carried) {
        // Read as a note of its own, but every piece written of it would join the one before.
        source.carried = true;
        source.carriedReason = reasons::kStrayChord;
      }
      if (pending->hasRest && pending->hasPitch && !source.carried) {
        source.carried = true;
        source.carriedReason = reasons::kRestsAndNotes;
      }
    }
    static_assert(simhost::kMaxFrameEntries == 32767 &&
                  simhost::kMaxFrameEntries <= simhost::kMaxHostIndex + 1);
    if (sources.size() > static_cast<size_t>(simhost::kMaxFrameEntries) && reason.empty()) {
      reason = reasons::kTooManyEntries;
      const auto past = std::find_if(sources.begin() + simhost::kMaxFrameEntries, sources.end(),
                                     [](const EntrySource& source) { return !source.elements.empty(); });
      if (past != sources.end()) cause = past->elements.front();
    }
    if (!reason.empty()) {
      Carry(part, measure, voice, reason, cause);
      return true;
    }
    // The layer tiles its time: each source begins where the one before it ends (gaps included).
    for (size_t i = 1; i < sources.size(); ++i)
      assert(sources[i - 1].start.Plus(sources[i - 1].duration) == sources[i].start);
    const simhost::LayerKey key{
        static_cast<int16_t>(score_.parts[static_cast<size_t>(part)].firstStaff + voice.staffInPart),
        static_cast<int16_t>(measure), static_cast<int16_t>(voice.layer)};
    // Each entry ends exactly where the next begins, so each floored time is computed once.
    std::vector<host::EntryRecord> records(sources.size());
    int64_t next = sources.front().start.FloorUnits();
    for (size_t i = 0; i < sources.size(); ++i) {
      const EntrySource& source = sources[i];
      const int64_t position = next;
      next = i + 1 < sources.size() ? sources[i + 1].start.FloorUnits() : end.FloorUnits();
      const int64_t duration = next - position;
      if (duration < 1) reason = reasons::kBelowOneUnit;
      if (duration > std::numeric_limits<int16_t>::max()) reason = reasons::kAboveUnits;
      if (position > std::numeric_limits<int32_t>::max() - duration) reason = reasons::kPositionRange;
      if (!reason.empty()) {
        // A gap's element is the one after it, which its silence comes before.
        const EntrySource& at = source.elements.empty() && i + 1 < sources.size() ? sources[i + 1] : source;
        Carry(part, measure, voice, reason, at.elements.empty() ? pugi::xml_node() : at.elements.front());
        return true;
      }
      host::EntryRecord& record = records[i];
      std::memset(&record, 0, sizeof record);
      const int index = static_cast<int>(i);
      simhost::FillEntryHostBytes(record, key, index);
      record.duration = static_cast<int16_t>(duration);
      record.position = static_cast<int32_t>(position);
      if (source.kind != EntrySource::Kind::Note) continue;
      record.flags |= host::kIsNote;
      const int notes = std::min(static_cast<int>(source.elements.size()), host::kNotesPerEntry);
      record.noteCount = static_cast<int16_t>(notes);
      for (int s = 0; s < notes; ++s) {
        host::NoteRecord& note = record.notes[s];
        note.noteId = static_cast<int16_t>(s + 1);
        note.noteFlags = static_cast<uint32_t>((s + 1) & 0x1F) << host::kNoteIdMirrorShift;
        simhost::SetHostPart(note, simhost::DerivedNoteHostPart(key, index, s));
      }
    }
    made_.push_back({key, std::move(records), std::move(sources)});
    return true;
  }

  bool MakeLayers() {
    // Every entry's elements go into one array, sized once: the sources view it.
    size_t elements = 0;
    for (const PartWalk& walk : walks_) elements += walk.entries.size() + walk.members.size();
    score_.elements.reserve(elements);
    std::vector<std::vector<const Pending*>> byVoice;
    std::vector<int> used;  // the voices of one measure, in order of first appearance
    for (size_t p = 0; p < walks_.size(); ++p) {
      PartWalk& walk = walks_[p];
      byVoice.resize(walk.voices.size());
      for (size_t m = 0; m < walk.measures.size(); ++m) {
        const MeasureWalk& measure = walk.measures[m];
        used.clear();
        for (size_t e = measure.firstEntry; e < measure.endEntry; ++e) {
          const Pending& pending = walk.entries[e];
          std::vector<const Pending*>& list = byVoice[static_cast<size_t>(pending.voice)];
          if (list.empty()) used.push_back(pending.voice);
          list.push_back(&pending);
        }
        for (const int v : used) {
          if (measure.backupBeforeStart) {
            Carry(static_cast<int>(p), static_cast<int>(m) + 1, walk.voices[static_cast<size_t>(v)],
                  reasons::kBackupPastStart, measure.backupPastStart);
            byVoice[static_cast<size_t>(v)].clear();
            continue;
          }
          if (!MakeLayer(static_cast<int>(p), static_cast<int>(m) + 1, walk.voices[static_cast<size_t>(v)],
                         walk, byVoice[static_cast<size_t>(v)]))
            return false;
          byVoice[static_cast<size_t>(v)].clear();
        }
      }
      walk.measures = {};
      walk.entries = {};
      walk.members = {};
    }
    // In key order, each layer goes in at the end of both maps.
    std::sort(made_.begin(), made_.end(),
              [](const MadeLayer& a, const MadeLayer& b) { return a.key < b.key; });
    for (MadeLayer& layer : made_) {
      assert(layer.records.size() == layer.sources.size() && !layer.records.empty());
      simhost::LayerContents contents;
      contents.entries = std::move(layer.records);
      contents.headerHostBytes = simhost::DerivedHeaderHostBytes(layer.key);
      score_.document.layers.emplace_hint(score_.document.layers.end(), layer.key, std::move(contents));
      score_.sources.emplace_hint(score_.sources.end(), layer.key, std::move(layer.sources));
    }
    made_ = {};
    return true;
  }

  ImportedScore& score_;
  std::vector<PartWalk> walks_;  // aligned with score_.parts
  std::vector<MadeLayer> made_;
  std::string error_;
};

// The offset in `xml` of a '<' inside an attribute value of the start tag whose name begins at `name`, or
// npos. pugixml takes such a '<' as it is, and the bytes written back would not be well-formed; "&lt;" is
// fine. The tag is known to be otherwise well-formed: pugixml parsed it.
size_t LessThanInAttributes(std::string_view xml, size_t name) {
  size_t at = name;
  while (at < xml.size()) {
    const char c = xml[at];
    if (c == '>') return std::string_view::npos;
    if (c == '"' || c == '\'') {
      const size_t close = xml.find(c, at + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      const size_t lt = xml.substr(0, close).find('<', at + 1);
      if (lt != std::string_view::npos) return lt;
      at = close;
    }
    ++at;
  }
  return std::string_view::npos;
}

// Refuses the first '<' inside an attribute value, by line; true when there is none.
bool CheckAttributeValues(const ImportedScore& score, std::string* error) {
  // pugixml's own walk, in document order: one virtual call per node, no call into the library per step.
  struct Walker : pugi::xml_tree_walker {
    const ImportedScore& score;
    std::string* error;
    Walker(const ImportedScore& s, std::string* e) : score(s), error(e) {}
    bool for_each(pugi::xml_node& node) override {
      pugi::xml_attribute attribute = node.first_attribute();
      if (!attribute) return true;
      // A raw '<' in a value is a '<' in the parsed value too: only such an element's text is looked at.
      bool lessThan = false;
      for (; attribute && !lessThan; attribute = attribute.next_attribute())
        lessThan = std::strchr(attribute.value(), '<') != nullptr;
      const ptrdiff_t offset = lessThan && node.type() == pugi::node_element ? node.offset_debug() : -1;
      if (offset <= 0) return true;
      const size_t lt = LessThanInAttributes(score.file.xml, static_cast<size_t>(offset));
      if (lt == std::string_view::npos) return true;
      *error = score.file.path + ": line " + std::to_string(score.LineOf(static_cast<ptrdiff_t>(lt))) +
               ": not well-formed XML: '<' inside an attribute value of <" + node.name() + ">";
      return false;
    }
  } walker(score, error);
  return score.xml->traverse(walker);
}

}  // namespace

Result<ImportedScore> ReadScore(ScoreFile file) {
  Result<ImportedScore> result;
  ImportedScore score;
  score.file = std::move(file);
  const pugi::xml_parse_result parsed = score.xml->load_buffer(score.file.xml.data(), score.file.xml.size(),
                                                               kParseOptions, pugi::encoding_utf8);
  if (!parsed) {
    result.error = score.file.path + ": line " + std::to_string(score.LineOf(parsed.offset)) +
                   ": not well-formed XML: " + parsed.description();
    return result;
  }
  if (!CheckAttributeValues(score, &result.error)) return result;
  Reader reader(score);
  if (!reader.Read()) {
    result.error = std::move(reader.error());
    return result;
  }
  result.value = std::move(score);
  return result;
}

Result<ImportedScore> ReadScoreAt(const std::string& path) {
  Result<ScoreFile> file = ReadScoreFile(path);
  if (!file.ok()) return {std::nullopt, std::move(file.error)};
  return ReadScore(std::move(*file.value));
}

}  // namespace musicxml
