// The text edits of one planned measure; see musicxml/writer_measure.h.
#include "musicxml/writer_measure.h"

#include <cstring>
#include <deque>
#include <set>
#include <unordered_map>

#include "musicxml/writer_beams.h"
#include "musicxml/writer_element.h"
#include "musicxml/writer_note.h"
#include "musicxml/xml_ranges.h"

namespace musicxml {
namespace {

std::string Trimmed(std::string_view text) {
  while (!text.empty() && std::strchr(" \t\r\n", text.front()) != nullptr) text.remove_prefix(1);
  while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.remove_suffix(1);
  return std::string(text);
}

// Notes without <voice> are in voice 1, as readers take them.
std::string VoiceOf(pugi::xml_node note) {
  std::string voice = Trimmed(note.child_value("voice"));
  return voice.empty() ? "1" : voice;
}

bool AtLineStart(std::string_view text, size_t at) {
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  return at == 0 || text[at - 1] == '\n';
}

std::map<int, std::string> OriginalBeams(pugi::xml_node note) {
  std::map<int, std::string> beams;
  for (pugi::xml_node beam = note.child("beam"); beam; beam = beam.next_sibling("beam")) {
    int level = 1;
    if (const pugi::xml_attribute number = beam.attribute("number")) level = number.as_int(1);
    beams[level] = Trimmed(beam.child_value());
  }
  return beams;
}

// An element's text with its name changed in its start and end tags.
std::string Renamed(std::string text, std::string_view from, std::string_view to) {
  const std::string open = Concat({"<", from}), close = Concat({"</", from});
  if (text.starts_with(open)) text.replace(0, open.size(), Concat({"<", to}));
  const size_t end = text.rfind(close);
  if (end != std::string::npos) text.replace(end, close.size(), Concat({"</", to}));
  return text;
}

class MeasureWriter {
 public:
  MeasureWriter(const MeasurePlan& plan, int64_t scale, const SourceText& source, const Layout& layout,
                std::vector<TextEdit>& edits)
      : plan_(plan), scale_(scale), source_(source), text_(source.text()), layout_(layout), edits_(edits) {}

  std::string Run() {
    IndexNotes();
    for (const MeasurePlan::Entry& entry : plan_.entries) {
      if (std::strcmp(entry.element.name(), "note") == 0) {
        Note(entry);
      } else {
        Forward(entry);
      }
      if (!error_.empty()) return error_;
    }
    for (const MeasurePlan::Move& move : plan_.moves) {
      Move(move);
      if (!error_.empty()) return error_;
    }
    for (const std::string& voice : changedVoices_) MendVoice(voice);
    Render();
    return error_;
  }

 private:
  struct Item {
    pugi::xml_node node;
    std::string voice;
    ElementText* model = nullptr;
    std::vector<ElementText*> after;  // later pieces, written after this element
    bool removed = false;
  };
  struct Pieces {
    const MeasurePlan::Entry* entry = nullptr;
    std::vector<std::vector<ElementText*>> pieces;  // piece -> the note, then its chord members
  };

  void IndexNotes() {
    for (const MeasurePlan::Entry& entry : plan_.entries) {
      if (std::strcmp(entry.element.name(), "note") == 0) changedVoices_.insert(VoiceOf(entry.element));
    }
    for (pugi::xml_node child = plan_.element.child("note"); child; child = child.next_sibling("note")) {
      Item item;
      item.node = child;
      item.voice = VoiceOf(child);
      if (changedVoices_.contains(item.voice))
        item.model = &models_.emplace_back(ElementText::Parse(source_, child));
      itemOf_[ElementKey(child)] = items_.size();
      items_.push_back(std::move(item));
    }
  }

  Item* ItemOf(pugi::xml_node node) {
    const auto found = itemOf_.find(ElementKey(node));
    return found == itemOf_.end() ? nullptr : &items_[found->second];
  }

  std::optional<std::string> Divisions(const Fraction& quarters, const Fraction& divisions) {
    const std::optional<Fraction> value = quarters.Times(divisions);
    const std::optional<Fraction> scaled = value ? value->Times(Fraction(scale_)) : std::nullopt;
    if (!scaled || scaled->den() != 1) {
      error_ = "a value of " + quarters.ToString() + " quarters is no whole number of the divisions";
      return std::nullopt;
    }
    return std::to_string(scaled->num());
  }

  void Note(const MeasurePlan::Entry& entry) {
    const std::vector<pugi::xml_node>& elements = entry.change->source->elements;
    std::vector<Item*> members;
    for (const pugi::xml_node element : elements) {
      Item* item = ItemOf(element);
      if (item == nullptr || item->model == nullptr) {
        error_ = "a changed note outside its measure";
        return;
      }
      members.push_back(item);
    }
    if (entry.change->removed) {
      for (Item* item : members) {
        item->removed = true;
        edits_.push_back({WithLeadingLineSpace(text_, ElementRange(text_, item->node)).begin,
                          ElementRange(text_, item->node).end, ""});
      }
      return;
    }
    const bool rest = !entry.element.child("rest").empty();
    const TupletRatio own = RatioOf(entry.element);
    const size_t count = entry.values.size();
    Pieces pieces{&entry, {}};
    for (size_t p = 0; p < count; ++p) {
      std::vector<ElementText*> piece;
      for (Item* item : members) {
        // Later pieces are copies of the note as the file has it.
        piece.push_back(p == 0 ? item->model
                               : &models_.emplace_back(ElementText::Parse(source_, item->node)));
      }
      pieces.pieces.push_back(std::move(piece));
    }
    for (size_t p = 0; p < count; ++p) {
      const NoteValue& value = entry.values[p];
      const std::optional<std::string> duration = Divisions(value.Duration(), entry.divisions);
      if (!duration) return;
      const PiecePlace place = p == 0           ? PiecePlace::First
                               : p + 1 == count ? PiecePlace::Last
                                                : PiecePlace::Middle;
      for (ElementText* note : pieces.pieces[p]) {
        WriteDuration(*note, *duration);
        WriteValue(*note, value, own, count > 1, layout_);
        if (count > 1) WritePiece(*note, place, rest, layout_);
        KeepBeamLevels(*note, BeamLevelsOf(value.type));
      }
      if (p > 0) {
        std::vector<ElementText*>& after = members.back()->after;
        after.insert(after.end(), pieces.pieces[p].begin(), pieces.pieces[p].end());
      }
    }
    piecesOf_[ElementKey(entry.element)] = std::move(pieces);
  }

  void Forward(const MeasurePlan::Entry& entry) {
    const ByteRange range = ElementRange(text_, entry.element);
    if (entry.change->removed) {
      edits_.push_back({WithLeadingLineSpace(text_, range).begin, range.end, ""});
      return;
    }
    const std::optional<std::string> duration = Divisions(entry.change->duration, entry.divisions);
    if (!duration) return;
    ElementText forward = ElementText::Parse(source_, entry.element);
    WriteDuration(forward, *duration);
    edits_.push_back({range.begin, range.end, forward.Render()});
  }

  void Move(const MeasurePlan::Move& move) {
    const bool backup = move.value < Fraction();
    const Fraction length = backup ? Fraction().Minus(move.value).value_or(Fraction()) : move.value;
    const char* name = backup ? "backup" : "forward";
    if (!move.element) {
      const std::optional<std::string> duration = Divisions(length, move.divisions);
      if (!duration) return;
      const Item* item = ItemOf(move.anchor);
      const ElementText anchor =
          item != nullptr && item->model != nullptr ? *item->model : ElementText::Parse(source_, move.anchor);
      std::string text = ElementText::Make(name, {"<duration>" + *duration + "</duration>"},
                                           anchor.separator(), anchor.OwnBeforeEnd());
      const size_t at = ElementRange(text_, move.before).begin;
      if (AtLineStart(text_, at)) text += layout_.newline + std::string(IndentOf(text_, move.before));
      edits_.push_back({at, at, std::move(text)});
      return;
    }
    const ByteRange range = ElementRange(text_, move.element);
    if (move.value.IsZero()) {
      edits_.push_back({WithLeadingLineSpace(text_, range).begin, range.end, ""});
      return;
    }
    const std::optional<std::string> duration = Divisions(length, move.divisions);
    if (!duration) return;
    ElementText element = ElementText::Parse(source_, move.element);
    const std::string was = element.name();
    if (element.name() != name && backup) {
      // A backup has only a duration and editorial children.
      for (int i = element.size() - 1; i >= 0; --i) {
        const std::string& child = element.child(i).name;
        if (child != "duration" && child != "footnote" && child != "level") element.Remove(i);
      }
    }
    WriteDuration(element, *duration);
    std::string text = element.Render();
    if (element.name() != name) text = Renamed(std::move(text), was, name);
    edits_.push_back({range.begin, range.end, std::move(text)});
  }

  void MendVoice(const std::string& voice) {
    std::vector<VoiceSlot> slots;
    std::set<const void*> inChangedEntry;
    for (Item& item : items_) {
      if (item.voice != voice) continue;
      const pugi::xml_node node = item.node;
      if (!node.child("chord").empty() && !node.child("grace")) {
        if (!slots.empty() && !inChangedEntry.contains(ElementKey(node)))
          slots.back().notes.push_back(item.model);
        continue;
      }
      VoiceSlot slot;
      slot.grace = !node.child("grace").empty();
      slot.rest = !node.child("rest").empty();
      slot.beams = OriginalBeams(node);
      slot.originalRatio = RatioOf(node);
      const auto found = piecesOf_.find(ElementKey(node));
      if (found != piecesOf_.end()) {
        for (const pugi::xml_node member : found->second.entry->change->source->elements)
          inChangedEntry.insert(ElementKey(member));
        const std::vector<std::vector<ElementText*>>& pieces = found->second.pieces;
        for (size_t p = 0; p < pieces.size(); ++p) {
          VoiceSlot piece = slot;
          piece.notes = pieces[p];
          piece.changed = true;
          piece.piece = p > 0;
          if (p > 0) piece.beams.clear();
          piece.ratio = WrittenRatio(*pieces[p].front());
          piece.tuplets = TupletsOf(*pieces[p].front());
          slots.push_back(std::move(piece));
        }
        continue;
      }
      slot.notes = {item.model};
      slot.removed = slot.changed = item.removed;
      slot.ratio = slot.originalRatio;
      slot.tuplets = TupletsOf(*item.model);
      slots.push_back(std::move(slot));
    }
    MendBeams(slots);
    MendTuplets(slots);
  }

  void Render() {
    for (const Item& item : items_) {
      if (item.model == nullptr || item.removed || (!item.model->dirty() && item.after.empty())) continue;
      const ByteRange range = ElementRange(text_, item.node);
      std::string text = item.model->Render();
      const std::string separator =
          AtLineStart(text_, range.begin) ? layout_.newline + std::string(IndentOf(text_, item.node)) : "";
      for (const ElementText* piece : item.after) text += separator + WithoutIds(piece->Render());
      edits_.push_back({range.begin, range.end, std::move(text)});
    }
  }

  const MeasurePlan& plan_;
  const int64_t scale_;
  const SourceText& source_;
  const std::string_view text_;
  const Layout& layout_;
  std::vector<TextEdit>& edits_;

  std::deque<ElementText> models_;  // stable addresses for the slots
  std::vector<Item> items_;         // the measure's notes in order
  std::unordered_map<const void*, size_t> itemOf_;
  std::unordered_map<const void*, Pieces> piecesOf_;  // by the changed note's first element
  std::set<std::string> changedVoices_;
  std::string error_;
};

}  // namespace

std::string WriteMeasure(const MeasurePlan& plan, int64_t scale, const SourceText& source,
                         const Layout& layout, std::vector<TextEdit>& edits) {
  MeasureWriter writer(plan, scale, source, layout, edits);
  return writer.Run();
}

}  // namespace musicxml
