// The text edits of one planned measure; see musicxml/writer_measure.h.
#include "musicxml/writer_measure.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <span>

#include "musicxml/reasons.h"
#include "musicxml/writer_beams.h"
#include "musicxml/writer_element.h"
#include "musicxml/writer_note.h"
#include "musicxml/xml_ranges.h"

namespace musicxml {
namespace {

bool AtLineStart(std::string_view text, size_t at) {
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  return at == 0 || text[at - 1] == '\n';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::strchr(" \t\r\n", text.front()) != nullptr) text.remove_prefix(1);
  while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.remove_suffix(1);
  return text;
}

// The error of a value that the raised divisions cannot say.
std::string NoWholeNumber(const Fraction& quarters) {
  return "a value of " + quarters.ToString() + " quarters is no whole number of the divisions";
}

std::map<int, std::string> OriginalBeams(pugi::xml_node firstBeam) {
  std::map<int, std::string> beams;
  for (pugi::xml_node beam = firstBeam; beam; beam = beam.next_sibling("beam")) {
    int level = 1;
    if (const pugi::xml_attribute number = beam.attribute("number")) level = number.as_int(1);
    beams[level] = Trimmed(beam.child_value());
  }
  return beams;
}

// An element's text with its name changed in its start and end tags.
std::string Renamed(std::string text, std::string_view from, std::string_view to) {
  // Only the leading tag and the last end tag are changed, so a child of the same name keeps its
  // own. A self-closing element without children has no end tag to find, and just its start
  // changes.
  const std::string open = Concat({"<", from}), close = Concat({"</", from});
  if (text.starts_with(open)) text.replace(0, open.size(), Concat({"<", to}));
  const size_t end = text.rfind(close);
  if (end != std::string::npos) text.replace(end, close.size(), Concat({"</", to}));
  return text;
}

// A note of the measure.
struct Item {
  const MeasurePlan::Note* note = nullptr;
  pugi::xml_node node;
  std::string_view voice;
  LazyElement* model = nullptr;     // &own for a note of a changed voice
  LazyElement own;                  // made only through `model`
  std::vector<LazyElement*> after;  // later pieces, written after this element
  bool removed = false;
  // An index rather than a pointer, because Buffers::pieces may move as more changed notes are
  // added. Later members of a changed chord keep -1; the first one speaks for them.
  int pieces = -1;     // into Buffers::pieces, when a changed entry begins with this note
  int mendedWith = 0;  // the voice being mended when the changed entry of this note was met there
};

// A changed note's pieces, each the note then its chord members: `count` runs of `width` in
// Buffers::pieceNotes from `first`.
struct Pieces {
  // A three-note chord written in two pieces has width 3 and count 2: with `first` 10, the notes
  // of the second piece are at 13 to 15.
  const MeasurePlan::Entry* entry = nullptr;
  size_t first = 0, width = 0, count = 0;
};

}  // namespace

// What one measure's writing needs, kept from one measure to the next with its capacity.
struct MeasureWriter::Buffers {
  std::vector<Item> items;                             // the measure's notes in order
  std::vector<std::pair<const void*, size_t>> itemOf;  // sorted: element -> index into items
  std::vector<Pieces> pieces;
  std::vector<LazyElement*> pieceNotes;
  std::vector<Item*> members;                   // of the changed note being written
  std::vector<std::string_view> changedVoices;  // sorted, each once
  std::deque<LazyElement> pieceModels;          // of later pieces; stable addresses for the slots
  std::shared_ptr<KeptBytes> kept = std::make_shared<KeptBytes>();  // for every model written

  // Leaves `kept` alone, so kept bytes add up over the measures until the writer goes. Emptying
  // `items` makes the next resize build fresh ones, with no model, no pieces and `mendedWith` 0.
  void Clear() {
    items.clear();
    itemOf.clear();
    pieces.clear();
    pieceNotes.clear();
    members.clear();
    changedVoices.clear();
    pieceModels.clear();
  }
};

namespace {

// The writing of one measure.
class MeasureEdit {
 public:
  MeasureEdit(const MeasurePlan& plan, int64_t scale, const SourceText& source, const Layout& layout,
              MeasureWriter::Buffers& buffers, std::vector<TextEdit>& edits, std::vector<ScoreNote>& notes,
              const BeamCuts& cut, BeamCuts& made)
      : plan_(plan),
        cut_(cut),
        made_(made),
        scale_(scale),
        source_(source),
        text_(source.text()),
        layout_(layout),
        edits_(edits),
        notes_(notes),
        kept_(buffers.kept),
        items_(buffers.items),
        itemOf_(buffers.itemOf),
        pieces_(buffers.pieces),
        pieceNotes_(buffers.pieceNotes),
        members_(buffers.members),
        changedVoices_(buffers.changedVoices),
        pieceModels_(buffers.pieceModels) {}

  // Entries come first because they set the new values and the marks for removal and pieces that
  // MendVoice reads. Mending edits the same models, so the notes' text is made only at the end,
  // while deletions, forwards and moves add their edits at once. An error returns early with the
  // edits made so far still in the caller's list.
  Status Run() {
    IndexNotes();
    for (const MeasurePlan::Entry& entry : plan_.entries) {
      Status written = Named(entry.element, "note") ? Note(entry) : Forward(entry);
      if (!written.ok()) return written;
    }
    for (const MeasurePlan::Move& move : plan_.moves) {
      if (Status moved = Move(move); !moved.ok()) return moved;
    }
    for (const std::string_view voice : changedVoices_) MendVoice(voice);
    Render();
    return Ok();
  }

 private:
  void IndexNotes() {
    // Sized once, before any address is taken: `model` points at `own` inside the same item, and
    // pieces and slots hold such pointers, so items_ must not grow later.
    items_.resize(plan_.notes.size());
    for (size_t i = 0; i < plan_.notes.size(); ++i) {
      Item& item = items_[i];
      item.note = &plan_.notes[i];
      item.node = item.note->element;
      item.voice = item.note->voice;
      itemOf_.push_back({ElementKey(item.node), i});
    }
    std::sort(itemOf_.begin(), itemOf_.end(), std::less<>());
    for (const MeasurePlan::Entry& entry : plan_.entries) {
      if (const Item* item = Named(entry.element, "note") ? ItemOf(entry.element) : nullptr)
        changedVoices_.push_back(item->voice);
    }
    // A voice with no changed note still has to be mended when the neighbouring measure cut one of
    // its beam groups.
    for (const auto& [voice, edges] : cut_) {
      for (const Item& item : items_) {
        if (item.voice == voice) {
          changedVoices_.push_back(item.voice);  // a view of the document's text, as the others
          break;
        }
      }
    }
    // In order, as they are mended.
    std::sort(changedVoices_.begin(), changedVoices_.end());
    changedVoices_.erase(std::unique(changedVoices_.begin(), changedVoices_.end()), changedVoices_.end());
    // Notes of the other voices get no model, so Render passes over them and their bytes stay.
    // Note and Carry treat a missing model as an error.
    for (Item& item : items_) {
      if (!std::binary_search(changedVoices_.begin(), changedVoices_.end(), item.voice)) continue;
      item.own = LazyElement(source_, item.node, kept_);
      item.model = &item.own;
    }
  }

  Item* ItemOf(pugi::xml_node node) {
    const void* key = ElementKey(node);
    const auto found = std::lower_bound(itemOf_.begin(), itemOf_.end(),
                                        std::pair<const void*, size_t>(key, 0), std::less<>());
    return found == itemOf_.end() || found->first != key ? nullptr : &items_[found->second];
  }

  // `written` (a value in the divisions in effect) in the raised divisions, as a number's text.
  Result<std::string> Divisions(const Fraction& quarters, const Fraction& written) const {
    // A written 3/2 becomes 3 with a scale of 2, but 9/2 with a scale of 3, which is an error. A
    // product that Times cannot give is reported the same way.
    const std::optional<Fraction> scaled = scale_ == 1 ? written : written.Times(Fraction(scale_));
    if (!scaled || scaled->den() != 1) return Fail<std::string>(NoWholeNumber(quarters));
    return Ok(std::to_string(scaled->num()));
  }

  // The run of notes of one piece.
  std::span<LazyElement* const> PieceNotes(const Pieces& pieces, size_t p) const {
    return std::span<LazyElement* const>(pieceNotes_).subspan(pieces.first + p * pieces.width, pieces.width);
  }

  // Writes one changed note or rest with its chord members. A removed one becomes deletions.
  // Otherwise each piece gets the whole chord, and the first piece uses the items' own models, so
  // that Render puts it in place of the original elements.
  Status Note(const MeasurePlan::Entry& entry) {
    std::vector<Item*>& members = members_;
    members.clear();
    for (const pugi::xml_node element : entry.change->source->elements) {
      Item* item = ItemOf(element);
      if (item == nullptr || item->model == nullptr) return Fail("a changed note outside its measure");
      members.push_back(item);
    }
    if (entry.change->removed) {
      // Goes first because what the rest holds has to be in the other note's model, or the removal
      // refused, before the deletion is added.
      if (Status carried = Carry(entry, *members.front()); !carried.ok()) return carried;
      for (Item* item : members) {
        // Keeps Render from adding a second edit over the deleted range, and tells MendVoice that
        // the slot is gone.
        item->removed = true;
        const ByteRange range = item->model->range();
        edits_.push_back({WithLeadingLineSpace(text_, range).begin, range.end, ""});
      }
      return Ok();
    }
    const bool rest = members.front()->note->rest;
    const TupletRatio own = RatioIn(members.front()->note->timeModification);
    const size_t count = entry.pieces.size();
    const Pieces pieces{&entry, pieceNotes_.size(), members.size(), count};
    for (size_t p = 0; p < count; ++p) {
      for (Item* item : members) {
        // Later pieces are copies of the note as the file has it.
        pieceNotes_.push_back(p == 0 ? item->model : &pieceModels_.emplace_back(source_, item->node, kept_));
      }
    }
    // A separate loop, since PieceNotes gives spans into pieceNotes_, and pushing more notes while
    // one is in use could move the storage.
    for (size_t p = 0; p < count; ++p) {
      const NoteValue& value = entry.pieces[p].value;
      const Result<std::string> duration = Divisions(entry.pieces[p].length, entry.pieces[p].written);
      if (!duration.ok()) return Fail(duration.error);
      const PiecePlace place = p == 0           ? PiecePlace::First
                               : p + 1 == count ? PiecePlace::Last
                                                : PiecePlace::Middle;
      for (LazyElement* lazy : PieceNotes(pieces, p)) {
        ElementText& note = lazy->get();
        WriteDuration(note, *duration.value);
        WriteValue(note, value, own, count > 1, layout_);
        if (count > 1) WritePiece(note, place, rest, layout_);
        KeepBeamLevels(note, BeamLevelsOf(value.type));
      }
      // Later pieces hang on the last chord member, so that the whole first chord is written
      // before them. Put after the first note, they would part it from its own chord members.
      if (p > 0) {
        const std::span<LazyElement* const> piece = PieceNotes(pieces, p);
        std::vector<LazyElement*>& after = members.back()->after;
        after.insert(after.end(), piece.begin(), piece.end());
      }
    }
    members.front()->pieces = static_cast<int>(pieces_.size());
    pieces_.push_back(pieces);
    return Ok();
  }

  // What a removed rest holds goes to the note that took its time, and is said; an error when it cannot go
  // there.
  Status Carry(const MeasurePlan::Entry& entry, Item& rest) {
    if (RemovedHoldsNothing(entry.element)) return Ok();
    const EntrySource* taker = entry.change->absorbedBy;
    // Only a note can receive what the rest holds. When a forward or nothing took the time, the
    // node stays empty and, unless the removal is refused, nothing is moved.
    const pugi::xml_node takerNote = taker != nullptr && taker->kind == EntrySource::Kind::Note
                                         ? taker->elements.front()
                                         : pugi::xml_node();
    if (std::string reason = RemovedEntryCannotGo(entry.element, *entry.change); !reason.empty())
      return Fail(std::move(reason));
    if (!takerNote) return Ok();
    Item* item = ItemOf(takerNote);
    if (item == nullptr || item->model == nullptr)
      return Fail("a removed rest whose note before it is outside its measure");
    ElementText& first = item->model->get();
    ElementText* last = &first;
    // `pieces` is set once Note has written the taker, so the taker's entry has to come before the
    // rest's in the plan. Then `last` is the first note of its final piece; for a taker that was
    // not split, `first` and `last` are the same model.
    if (item->pieces >= 0) {
      const Pieces& pieces = pieces_[static_cast<size_t>(item->pieces)];
      last = &PieceNotes(pieces, pieces.count - 1).front()->get();
    }
    const std::vector<std::string> moved = MoveRestBelongings(rest.model->get(), first, *last);
    if (moved.empty()) return Ok();
    ScoreNote& note = notes_.emplace_back();
    note.kind = ScoreNote::Kind::Done;
    note.place.partIndex = plan_.part;
    note.place.staff = entry.change->layer->staff;
    note.place.measure = plan_.measure;
    note.place.voice = rest.voice;
    note.place.offset = entry.element.offset_debug();
    note.text = reasons::BelongingsMoved(moved);
    return Ok();
  }

  Status Forward(const MeasurePlan::Entry& entry) {
    const ByteRange range = ElementRange(text_, entry.element);
    if (entry.change->removed) {
      if (std::string reason = RemovedEntryCannotGo(entry.element, *entry.change); !reason.empty())
        return Fail(std::move(reason));
      edits_.push_back({WithLeadingLineSpace(text_, range).begin, range.end, ""});
      return Ok();
    }
    // A forward is rewritten in place as one element, so just the first piece counts and there
    // must be one. It has no item either, which is why its edit is added here and not in Render.
    const Result<std::string> duration = Divisions(entry.pieces.front().length, entry.pieces.front().written);
    if (!duration.ok()) return Fail(duration.error);
    ElementText forward = ElementText::Parse(source_, entry.element, kept_);
    WriteDuration(forward, *duration.value);
    edits_.push_back({range.begin, range.end, forward.Render()});
    return Ok();
  }

  Status Move(const MeasurePlan::Move& move) {
    // The sign gives the direction: a value of -3 quarters is a backup whose duration is 3
    // quarters.
    const bool backup = move.value < Fraction();
    const Fraction length = backup ? Fraction().Minus(move.value).value_or(Fraction()) : move.value;
    const char* name = backup ? "backup" : "forward";
    // Quarters times divisions, then the scale: 3/2 quarters at 4 divisions is 6, and 12 with a
    // scale of 2.
    auto duration = [&]() -> Result<std::string> {
      const std::optional<Fraction> written = length.Times(move.divisions);
      return written ? Divisions(length, *written) : Fail<std::string>(NoWholeNumber(length));
    };
    if (!move.element) {
      const Result<std::string> divisions = duration();
      if (!divisions.ok()) return Fail(divisions.error);
      // The new element copies the layout of the anchor note. An anchor without a model is parsed
      // just for this, and `parsed` is declared outside the expression so that the reference stays
      // valid.
      Item* item = ItemOf(move.anchor);
      std::optional<ElementText> parsed;
      const ElementText& anchor = item != nullptr && item->model != nullptr
                                      ? item->model->get()
                                      : parsed.emplace(ElementText::Parse(source_, move.anchor, kept_));
      std::string text = ElementText::Make(name, {"<duration>" + *divisions.value + "</duration>"},
                                           anchor.separator(), anchor.OwnBeforeEnd());
      const size_t at = ElementRange(text_, move.before).begin;
      // `at` lies behind the indentation of its line, which the new element takes over. The line
      // break and indentation added here are for `move.before`, now pushed to a line of its own.
      if (AtLineStart(text_, at)) text += layout_.newline + std::string(IndentOf(text_, move.before));
      edits_.push_back({at, at, std::move(text)});
      return Ok();
    }
    const ByteRange range = ElementRange(text_, move.element);
    if (move.value.IsZero()) {
      edits_.push_back({WithLeadingLineSpace(text_, range).begin, range.end, ""});
      return Ok();
    }
    const Result<std::string> divisions = duration();
    if (!divisions.ok()) return Fail(divisions.error);
    ElementText element = ElementText::Parse(source_, move.element, kept_);
    const std::string_view was = element.name();
    // Applies only to a forward that becomes a backup; the other direction drops nothing. The loop
    // counts down so that a removal does not shift the children still to be looked at.
    if (element.name() != name && backup) {
      // A backup has only a duration and editorial children.
      for (int i = element.size() - 1; i >= 0; --i) {
        const std::string_view child = element.child(i).name;
        if (child != "duration" && child != "footnote" && child != "level") element.Remove(i);
      }
    }
    WriteDuration(element, *divisions.value);
    std::string text = element.Render();
    if (element.name() != name) text = Renamed(std::move(text), was, name);
    edits_.push_back({range.begin, range.end, std::move(text)});
    return Ok();
  }

  // Gathers the voice's notes in measure order into slots, then lets MendBeams and MendTuplets
  // edit the models through the slots' pointers. Each item of the voice has a model here, because
  // the voice comes from changedVoices_ and IndexNotes gave it one.
  void MendVoice(std::string_view voice) {
    // Only beams and tuplet brackets are mended: a voice whose notes have none in the file has none now.
    const bool marked = std::any_of(items_.begin(), items_.end(), [&](const Item& item) {
      return item.voice == voice && (item.note->beam || item.note->tuplets);
    });
    if (!marked) return;
    // The first voice gets 1, so the 0 of a fresh item never matches, and neither do marks left by
    // a voice mended earlier.
    ++mending_;
    std::vector<VoiceSlot> slots;
    for (Item& item : items_) {
      if (item.voice != voice) continue;
      const MeasurePlan::Note& note = *item.note;
      // A chord member joins the slot before it, unless its changed entry has already put it into
      // the piece slots. A grace note gets a slot of its own even inside a grace chord.
      if (note.chord && !note.grace) {
        if (!slots.empty() && item.mendedWith != mending_) slots.back().notes.push_back(item.model);
        continue;
      }
      VoiceSlot slot;
      slot.grace = note.grace;
      slot.rest = note.rest;
      slot.beams = OriginalBeams(note.beam);
      slot.originalRatio = RatioIn(note.timeModification);
      if (item.pieces >= 0) {
        const Pieces& found = pieces_[static_cast<size_t>(item.pieces)];
        // A changed three-note chord in two pieces makes two slots of three notes when its first
        // note is met. The mark keeps the two members that follow from being added to the second
        // slot again.
        for (const pugi::xml_node member : found.entry->change->source->elements)
          ItemOf(member)->mendedWith = mending_;
        for (size_t p = 0; p < found.count; ++p) {
          const std::span<LazyElement* const> notes = PieceNotes(found, p);
          // Each piece starts from the original's beams and ratio, and a later one drops the
          // beams. Its present ratio and brackets are then read back from the model as Note left
          // it.
          VoiceSlot piece = slot;
          piece.notes.assign(notes.begin(), notes.end());
          piece.changed = true;
          piece.piece = p > 0;
          if (p > 0) piece.beams.clear();
          piece.ratio = WrittenRatio(notes.front()->get());
          piece.tuplets = TupletsOf(notes.front()->get());
          slots.push_back(std::move(piece));
        }
        continue;
      }
      slot.notes = {item.model};
      // A removed rest keeps its slot and counts as changed, so the groups and brackets that held
      // it are mended.
      slot.removed = slot.changed = item.removed;
      slot.ratio = slot.originalRatio;
      // A note's text as the file has it holds the brackets its element holds.
      if (item.model->parsed() || note.tuplets) slot.tuplets = TupletsOf(item.model->get());
      slots.push_back(std::move(slot));
    }
    const auto cut = cut_.find(voice);
    const BeamEdges made = MendBeams(slots, cut == cut_.end() ? BeamEdges{} : cut->second);
    // Recorded only when a crossing group was cut, so that `made_` gets just the voices whose
    // neighbouring measure has to follow.
    if (!made.empty()) made_[std::string(voice)] = made;
    MendTuplets(slots, layout_);
  }

  void Render() {
    for (Item& item : items_) {
      if (item.model == nullptr || item.removed || !item.model->parsed()) continue;
      const ElementText& model = item.model->get();
      // Parsing alone, for instance to read the brackets, is no reason to write: an unchanged
      // model with no later pieces leaves the file's bytes as they are.
      if (!model.dirty() && item.after.empty()) continue;
      const ByteRange range = item.model->range();
      std::string text = model.Render();
      if (!item.after.empty()) {
        const std::string separator =
            AtLineStart(text_, range.begin) ? layout_.newline + std::string(IndentOf(text_, item.node)) : "";
        // Ids are taken out of the copies because an XML id may stand only once in a document.
        for (LazyElement* piece : item.after) text += separator + WithoutIds(piece->get().Render());
      }
      edits_.push_back({range.begin, range.end, std::move(text)});
    }
  }

  const MeasurePlan& plan_;
  const BeamCuts& cut_;
  BeamCuts& made_;
  const int64_t scale_;
  const SourceText& source_;
  const std::string_view text_;
  const Layout& layout_;
  std::vector<TextEdit>& edits_;
  std::vector<ScoreNote>& notes_;

  // A reference to the buffers' own pointer, since each LazyElement stores its address and lives
  // on in the buffers after this object.
  const std::shared_ptr<KeptBytes>& kept_;
  std::vector<Item>& items_;
  std::vector<std::pair<const void*, size_t>>& itemOf_;
  std::vector<Pieces>& pieces_;
  std::vector<LazyElement*>& pieceNotes_;
  std::vector<Item*>& members_;
  std::vector<std::string_view>& changedVoices_;
  std::deque<LazyElement>& pieceModels_;
  int mending_ = 0;  // how many voices were mended so far
};

}  // namespace

MeasureWriter::MeasureWriter(const SourceText& source, const Layout& layout)
    : source_(source), layout_(layout), buffers_(std::make_unique<Buffers>()) {}

// Defined here, where Buffers is complete, as the unique_ptr needs for deleting it.
MeasureWriter::~MeasureWriter() = default;

Status MeasureWriter::Write(const MeasurePlan& plan, int64_t scale, std::vector<TextEdit>& edits,
                            std::vector<ScoreNote>& notes, const BeamCuts& cut, BeamCuts& made) {
  // `edits` may already hold other measures' edits; only those added from here on are sorted, also
  // when the writing failed.
  const size_t first = edits.size();
  buffers_->Clear();  // the last measure's models go; what they kept stays
  Status written = MeasureEdit(plan, scale, source_, layout_, *buffers_, edits, notes, cut, made).Run();
  // The measure's edits lie inside it: in order here, they are in order for Splice when the measures are.
  SortEdits(edits.begin() + static_cast<ptrdiff_t>(first), edits.end());
  return written;
}

}  // namespace musicxml
