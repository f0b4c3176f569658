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
#include "musicxml/decimal_text.h"
#include "musicxml/reasons.h"
#include "musicxml/result.h"
#include "simhost/host_bytes.h"
#include "simhost/simulated_host.h"

namespace musicxml {
namespace {

// pugixml's defaults, and an element's leading text kept as its value rather than as a text node of its own
// (imported_score.h): a third of the nodes of a score.
inline constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_embed_pcdata;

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
        const int64_t term = ReadPositive(Trimmed(text.substr(0, plus)), 1'000'000);
        if (term == 0) return Fraction();
        beats += term;
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
      }
    } else if (Is(child, "beat-type")) {
      const int64_t type = ReadPositive(Trimmed(child.child_value()), 1'000'000);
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

  Status Read() {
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
      if (Status walked = WalkPart(score_.parts[p], walks_[p]); !walked.ok()) return walked;
    }
    if (Status staves = MakeStaves(); !staves.ok()) return staves;
    if (Status measures = MakeMeasures(); !measures.ok()) return measures;
    return MakeLayers();
  }

 private:
  Status Fail(const std::string& message) const { return musicxml::Fail(score_.file.path + ": " + message); }
  Status Fail(const pugi::xml_node& at, const std::string& message) const {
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

  // A Note or VoicedForward item: a new entry of the part.
  void AddEntry(PartWalk& walk, const MeasureItem& item) {
    Pending& entry = walk.entries.emplace_back();
    entry.voice = VoiceOf(walk, item.voice, item.staff);
    entry.element = item.element;
    entry.firstMember = static_cast<uint32_t>(walk.members.size());
    entry.start = item.time;
    entry.duration = item.duration;
    entry.divisions = item.divisions;
    if (item.kind == MeasureItem::Kind::VoicedForward) {
      entry.forward = true;
      return;
    }
    entry.twice = item.fields.twice;
    entry.strayChord = item.chord;
    (item.rest ? entry.hasRest : entry.hasPitch) = true;
  }

  // A ChordMember item: a member of `base`.
  void AddMember(PartWalk& walk, Pending& base, const MeasureItem& item) {
    walk.members.push_back(item.element);
    ++base.memberCount;
    if (item.fields.twice != nullptr) base.twice = item.fields.twice;
    (item.rest ? base.hasRest : base.hasPitch) = true;
    if (item.duration != base.duration) base.durationsDiffer = true;
    if (item.voice != walk.voices[static_cast<size_t>(base.voice)].name) base.voicesDiffer = true;
  }

  Status WalkPart(PartSource& part, PartWalk& walk) {
    int64_t divisions = 1;
    Fraction time;
    walk.measures.reserve(part.measures.size());
    part.divisions.reserve(part.measures.size());
    MeasureItem item;
    for (const pugi::xml_node& measure : part.measures) {
      part.divisions.push_back(divisions);
      MeasureWalk& current = walk.measures.emplace_back();
      current.element = measure;
      current.nominal = time;
      current.firstEntry = walk.entries.size();
      bool music = false;
      size_t lastNote = 0;  // into walk.entries: the entry of this measure that a chord member joins
      walker_.Start(measure, divisions);
      MeasureWalker& walker = walker_;
      while (walker.Next(item)) {
        walk.staffCount = std::max(walk.staffCount, item.staff);
        switch (item.kind) {
          case MeasureItem::Kind::Note:
            lastNote = walk.entries.size();
            AddEntry(walk, item);
            break;
          case MeasureItem::Kind::VoicedForward:
            AddEntry(walk, item);
            break;
          case MeasureItem::Kind::ChordMember:
            AddMember(walk, walk.entries[lastNote], item);
            break;
          case MeasureItem::Kind::Backup:
            // Its voices are carried.
            if (item.pastStart && !current.backupBeforeStart) {
              current.backupPastStart = item.element;
              current.backupBeforeStart = true;
            }
            break;
          case MeasureItem::Kind::Grace:
          case MeasureItem::Kind::UnvoicedForward:
          case MeasureItem::Kind::ZeroForward:
            break;
          case MeasureItem::Kind::Attributes:
            // The first <time> holds for the part; others are for single staves.
            if (const pugi::xml_node signature = item.element.child("time")) {
              time = TimeLength(signature);
              if (!music) current.nominal = time;
            }
            break;
          case MeasureItem::Kind::Other:
            if (Is(item.element, "barline")) current.barline = true;
            break;
        }
        music =
            music || (item.kind != MeasureItem::Kind::Attributes && item.kind != MeasureItem::Kind::Other);
        current.length = std::max(current.length, walker.cursor());
      }
      if (!walker.error().empty()) return Fail(walker.errorAt(), walker.error());
      divisions = walker.divisions();
      current.endEntry = walk.entries.size();
    }
    return Ok();
  }

  Status MakeStaves() {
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
    return Ok();
  }

  Status MakeMeasures() {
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
    return Ok();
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
  Status MakeLayer(int part, int measure, const Voice& voice, const PartWalk& walk,
                   std::vector<const Pending*>& entries) {
    if (voice.layer < 0) {
      static_assert(kMaxLayers == 20, "reasons::kTooManyVoices names the most");
      Carry(part, measure, voice, reasons::kTooManyVoices, entries.front()->element);
      return Ok();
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
      return Ok();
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
        return Ok();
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
    return Ok();
  }

  Status MakeLayers() {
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
          if (Status made =
                  MakeLayer(static_cast<int>(p), static_cast<int>(m) + 1, walk.voices[static_cast<size_t>(v)],
                            walk, byVoice[static_cast<size_t>(v)]);
              !made.ok())
            return made;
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
    return Ok();
  }

  ImportedScore& score_;
  std::vector<PartWalk> walks_;  // aligned with score_.parts
  MeasureWalker walker_;
  std::vector<MadeLayer> made_;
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

// Refuses the first '<' inside an attribute value, by line.
Status CheckAttributeValues(const ImportedScore& score) {
  // pugixml's own walk, in document order: one virtual call per node, no call into the library per step.
  struct Walker : pugi::xml_tree_walker {
    const ImportedScore& score;
    std::string error;
    explicit Walker(const ImportedScore& s) : score(s) {}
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
      error = score.file.path + ": line " + std::to_string(score.LineOf(static_cast<ptrdiff_t>(lt))) +
              ": not well-formed XML: '<' inside an attribute value of <" + node.name() + ">";
      return false;
    }
  } walker(score);
  return score.xml->traverse(walker) ? Ok() : Fail(std::move(walker.error));
}

}  // namespace

Result<ImportedScore> ReadScore(ScoreFile file) {
  ImportedScore score;
  score.file = std::move(file);
  const pugi::xml_parse_result parsed = score.xml->load_buffer(score.file.xml.data(), score.file.xml.size(),
                                                               kParseOptions, pugi::encoding_utf8);
  if (!parsed) {
    return Fail<ImportedScore>(score.file.path + ": line " + std::to_string(score.LineOf(parsed.offset)) +
                               ": not well-formed XML: " + parsed.description());
  }
  if (Status checked = CheckAttributeValues(score); !checked.ok())
    return Fail<ImportedScore>(std::move(checked.error));
  if (Status read = Reader(score).Read(); !read.ok()) return Fail<ImportedScore>(std::move(read.error));
  return Ok(std::move(score));
}

Result<ImportedScore> ReadScoreAt(const std::string& path) {
  Result<ScoreFile> file = ReadScoreFile(path);
  if (!file.ok()) return Fail<ImportedScore>(std::move(file.error));
  return ReadScore(std::move(*file.value));
}

}  // namespace musicxml
