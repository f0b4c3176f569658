// The walk of a changed measure with its old and new time; see musicxml/writer_retime.h.
#include "musicxml/writer_retime.h"

#include <algorithm>

#include "musicxml/measure_walker.h"
#include "musicxml/reasons.h"
#include "musicxml/result.h"
#include "musicxml/writer_note.h"
#include "musicxml/writer_text.h"

namespace musicxml {
namespace {

// An overflow clears `ok` for good and yields zero, so the walk can go on and Run reports it once
// at the end.
Fraction Add(const Fraction& a, const Fraction& b, bool& ok) {
  const std::optional<Fraction> sum = a.Plus(b);
  ok = ok && sum.has_value();
  return sum.value_or(Fraction());
}

Fraction Sub(const Fraction& a, const Fraction& b, bool& ok) {
  if (a == b) return Fraction();
  const std::optional<Fraction> difference = a.Minus(b);
  ok = ok && difference.has_value();
  return difference.value_or(Fraction());
}

class Walk {
 public:
  Walk(MeasurePlan& plan, MeasureWalker& walker, const MeasureChanges& changes, MeasurePlanner& planner,
       std::vector<MeasurePlan::Note>& notes)
      : plan_(plan), walker_(walker), changes_(changes), planner_(planner), notes_(notes) {}

  // The layer of the change the walk failed over; null for a fault of the measure as a whole.
  const EntryChange* failed() const { return failed_; }

  Status Run() {
    using Kind = MeasureItem::Kind;
    while (walker_.Next(item_)) {
      const pugi::xml_node child = item_.element;
      const NoteChildren& fields = item_.fields;
      switch (item_.kind) {
        case Kind::Note:
        case Kind::ChordMember:
        case Kind::Grace:
          notes_.push_back({child, item_.voice, fields.timeModification, fields.beam, item_.chord,
                            item_.kind == Kind::Grace, item_.rest, fields.tuplets});
          if (item_.kind == Kind::Grace) {
            Lead(child);
          } else if (item_.kind == Kind::ChordMember) {
            insertAt_ = {};
          } else {
            Timed(child, fields.timeModification);
          }
          break;
        case Kind::VoicedForward:
          Timed(child, {});
          break;
        case Kind::ZeroForward:
          // A voiced one is no entry, and never the move that retimes: given a length, it would be silence in
          // its voice where that voice has music. It leads as a direction does.
          if (fields.voice) {
            Lead(child);
            break;
          }
          [[fallthrough]];
        case Kind::UnvoicedForward:
        case Kind::Backup: {
          // The reader took a backup past the start back to it and carried the measure's voices: its
          // elements' old times are not the file's.
          if (item_.pastStart) return musicxml::Fail(std::string(reasons::kBeginsBeforeMeasure));
          const Fraction move =
              item_.kind == Kind::Backup ? Sub(Fraction(), item_.duration, ok_) : item_.duration;
          pending_.push_back({child, {}, {}, move, move, Divisions()});
          const bool together = oldTime_ == newTime_;
          oldTime_ = walker_.cursor();
          newTime_ = together ? oldTime_ : Add(newTime_, move, ok_);
          insertAt_ = {};
          break;
        }
        case Kind::Attributes:
        case Kind::Other:
          Lead(child);
          break;
      }
      if (!error_.empty()) return musicxml::Fail(error_);
    }
    if (!walker_.error().empty()) return musicxml::Fail(walker_.error());
    // The measure ends where it ended: a move after the last timed element keeps the old end.
    if (!pending_.empty()) Reach(oldTime_, {});
    Flush();
    if (!ok_) return musicxml::Fail(std::string(reasons::kTimePast64Bits));
    return error_.empty() ? Ok() : musicxml::Fail(error_);
  }

 private:
  // The item's divisions per quarter.
  const Fraction& Divisions() {
    if (divisionsKnown_ != item_.divisions) {
      divisionsKnown_ = item_.divisions;
      divisions_ = Fraction(item_.divisions);
    }
    return divisions_;
  }

  // Directions, attributes and the like stay with the timed element they lead to.
  void Lead(pugi::xml_node element) {
    if (insertAt_) return;
    insertAt_ = element;
    insertDivisions_ = Divisions();
  }

  // The Note or VoicedForward item `element`; `timeModification` is a note's own.
  void Timed(pugi::xml_node element, pugi::xml_node timeModification) {
    const Fraction divisions = Divisions();
    const EntryChange* change = changes_.Find(element);
    if (change != nullptr && change->removed) {
      if (std::string reason = RemovedEntryCannotGo(element, *change); !reason.empty()) {
        Refuse(std::move(reason), change);
        return;
      }
      plan_.entries.push_back({element, change, {}, divisions});
      oldTime_ = walker_.cursor();
      insertAt_ = {};
      return;
    }
    if (change == nullptr) {
      // Everything else keeps its time.
      Reach(item_.time, element);
      oldTime_ = walker_.cursor();
      newTime_ = oldTime_;
      insertAt_ = {};
      return;
    }
    // A changed entry moves by what the command moved it.
    const Fraction start = Add(item_.time, Sub(change->start, change->source->start, ok_), ok_);
    if (start < Fraction()) {
      Refuse(std::string(reasons::kBeginsBeforeMeasure), change);
      return;
    }
    Reach(start, element);
    newTime_ = Add(start, change->duration, ok_);
    oldTime_ = walker_.cursor();
    insertAt_ = {};
    AddEntry(element, change, timeModification, divisions);
  }

  void AddEntry(pugi::xml_node element, const EntryChange* change, pugi::xml_node timeModification,
                const Fraction& divisions) {
    MeasurePlan::Entry entry{element, change, {}, divisions};
    if (Named(element, "note")) {
      planner_.AppendPieces(*change, RatioIn(timeModification), entry.pieces);
      if (entry.pieces.empty()) {
        Refuse(reasons::NoValuesSay(change->duration), change);
        return;
      }
    } else {
      entry.pieces.push_back({{}, change->duration, {}});
    }
    plan_.entries.push_back(std::move(entry));
  }

  void Refuse(std::string error, const EntryChange* change) {
    error_ = std::move(error);
    failed_ = change;
  }

  // The new time reaches `start` before `anchor`: through the last move since the previous timed element,
  // or a new one.
  void Reach(const Fraction& start, pugi::xml_node anchor) {
    const Fraction need = Sub(start, newTime_, ok_);
    if (!need.IsZero()) {
      if (!pending_.empty()) {
        pending_.back().value = Add(pending_.back().value, need, ok_);
      } else if (anchor) {
        const pugi::xml_node before = insertAt_ ? insertAt_ : anchor;
        pending_.push_back({{}, before, anchor, need, {}, insertAt_ ? insertDivisions_ : Divisions()});
      }
    }
    newTime_ = start;
    Flush();
  }

  void Flush() {
    for (MeasurePlan::Move& move : pending_) {
      // A move that kept its value needs no edit and is left out of the plan.
      if (move.value != move.original) plan_.moves.push_back(std::move(move));
    }
    pending_.clear();
  }

  MeasurePlan& plan_;
  MeasureWalker& walker_;       // started at the measure
  MeasureItem item_;            // the element being planned
  int64_t divisionsKnown_ = 0;  // the item's divisions that divisions_ holds
  Fraction divisions_;
  const MeasureChanges& changes_;
  MeasurePlanner& planner_;
  std::vector<MeasurePlan::Note>& notes_;
  Fraction oldTime_, newTime_;  // quarters from the start of the XML measure
  std::vector<MeasurePlan::Move> pending_;
  pugi::xml_node insertAt_;  // the first element after the last timed element or move
  Fraction insertDivisions_;
  std::string error_;
  const EntryChange* failed_ = nullptr;
  bool ok_ = true;
};

}  // namespace

const EntryChange* MeasureChanges::Find(pugi::xml_node element) const {
  const void* key = ElementKey(element);
  // std::less gives a total order even for pointers to unrelated objects, which plain < does not
  // promise. The span must have been sorted the same way.
  const auto found = std::lower_bound(
      changes_.begin(), changes_.end(), key,
      [](const EntryChange& change, const void* k) { return std::less<const void*>()(change.element, k); });
  return found != changes_.end() && found->element == key ? &*found : nullptr;
}

size_t MeasurePlanner::ValueHash::operator()(const ValueKey& key) const {
  uint64_t h = static_cast<uint64_t>(key.num) * 0x9E3779B97F4A7C15ull;
  // Multiplying after each term makes the order of the terms count, so swapped numbers do not
  // simply cancel or add up alike.
  for (const int64_t term : {key.den, key.actual, key.normal})
    h = (h ^ static_cast<uint64_t>(term)) * 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

const std::optional<std::pair<NoteValue, Fraction>>& MeasurePlanner::NoteValueOf(const Fraction& duration,
                                                                                 TupletRatio own) {
  const ValueKey key{duration.num(), duration.den(), own.actual, own.normal};
  // A duration with no single note value is remembered too, as an empty optional, so the search is
  // not repeated. The returned reference stays valid as the map grows, since rehashing does not
  // move its elements.
  auto [found, added] = values_.try_emplace(key);
  if (added) {
    if (std::optional<NoteValue> value = FindNoteValue(duration, own)) {
      const Fraction length = value->Duration();
      found->second.emplace(std::move(*value), length);
    }
  }
  return found->second;
}

void MeasurePlanner::AppendPieces(const EntryChange& change, TupletRatio own,
                                  std::vector<MeasurePlan::Entry::Piece>& pieces) {
  // A note that the file rounded to its divisions (a 9:8 8th as 213 of 480) was in values of its ratio, and
  // its new duration is read with the same rounding: in that ratio, the first piece keeping the rounding.
  const EntrySource& source = *change.source;
  if (!own.IsNone() && !source.elements.empty()) {
    const std::optional<NoteValue> written = WrittenValueOf(source.elements.front());
    if (written && written->ratio == own && RoundedFrom(*written, source.duration, source.divisions)) {
      for (RoundedValue& piece : RoundedValues(change.duration, own, source.divisions))
        pieces.push_back({std::move(piece.value), piece.length, {}});
      if (!pieces.empty()) return;
    }
  }
  if (const auto& value = NoteValueOf(change.duration, own)) {
    pieces.push_back({value->first, value->second, {}});
    return;
  }
  for (NoteValue& piece : TiedValues(change.start, change.duration, own)) {
    const Fraction length = piece.Duration();
    pieces.push_back({std::move(piece), length, {}});
  }
}

std::string RemovedEntryCannotGo(pugi::xml_node removed, const EntryChange& change) {
  if (!Named(removed, "note")) return RemovedCannotMove(removed, {});
  if (RemovedHoldsNothing(removed)) return {};
  const EntrySource* taker = change.absorbedBy;
  return RemovedCannotMove(removed, taker != nullptr && taker->kind == EntrySource::Kind::Note
                                        ? taker->elements.front()
                                        : pugi::xml_node());
}

Result<MeasurePlan> MeasurePlanner::Plan(pugi::xml_node measure, int64_t divisions,
                                         const MeasureChanges& changes) {
  MeasurePlan plan;
  plan.element = measure;
  plan.entries.reserve(changes.size());
  notes_.clear();
  walker_.Start(measure, divisions);
  Walk walk(plan, walker_, changes, *this, notes_);
  Status walked = walk.Run();
  failed_ = walked.ok() ? nullptr : walk.failed();
  if (!walked.ok()) return Fail<MeasurePlan>(std::move(walked.error));
  plan.notes.assign(notes_.begin(), notes_.end());
  return Ok(std::move(plan));
}

Status AppendDivisionValues(MeasurePlan& plan, std::vector<Fraction>& values) {
  bool ok = true;
  auto add = [&](const Fraction& quarters, const Fraction& divisions) {
    const std::optional<Fraction> value = quarters.Times(divisions);
    if (value) values.push_back(*value);
    ok = ok && value.has_value();
    return value.value_or(Fraction());
  };
  for (const MeasurePlan::Move& move : plan.moves) add(move.value, move.divisions);
  for (MeasurePlan::Entry& entry : plan.entries) {
    for (MeasurePlan::Entry::Piece& piece : entry.pieces) piece.written = add(piece.length, entry.divisions);
  }
  return ok ? Ok() : Fail(std::string(reasons::kPast64Bits));
}

}  // namespace musicxml
