// The walk of a changed measure with its old and new time; see musicxml/writer_retime.h.
#include "musicxml/writer_retime.h"

#include <cstring>

#include "musicxml/writer_note.h"
#include "musicxml/writer_text.h"

namespace musicxml {
namespace {

bool Is(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

Fraction Add(const Fraction& a, const Fraction& b, bool& ok) {
  const std::optional<Fraction> sum = a.Plus(b);
  ok = ok && sum.has_value();
  return sum.value_or(Fraction());
}

Fraction Sub(const Fraction& a, const Fraction& b, bool& ok) {
  const std::optional<Fraction> difference = a.Minus(b);
  ok = ok && difference.has_value();
  return difference.value_or(Fraction());
}

class Walk {
 public:
  Walk(MeasurePlan& plan, Fraction divisions, const ChangesByElement& changes)
      : plan_(plan), divisions_(divisions), changes_(changes) {}

  std::string Run() {
    for (pugi::xml_node child = plan_.element.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      if (Is(child, "note")) {
        if (!child.child("grace").empty()) {
          Lead(child);
        } else if (!child.child("chord").empty() && sawNote_) {
          insertAt_ = {};
        } else {
          // A chord note with no note before it in the measure starts a chord of its own, as readers take it.
          Timed(child);
          sawNote_ = true;
        }
      } else if (Is(child, "forward") && child.child("voice")) {
        Timed(child);
      } else if (Is(child, "forward") || Is(child, "backup")) {
        const Fraction value = DurationOf(child, divisions_);
        const Fraction move = Is(child, "backup") ? Sub(Fraction(), value, ok_) : value;
        pending_.push_back({child, {}, {}, move, move, divisions_});
        oldTime_ = Add(oldTime_, move, ok_);
        newTime_ = Add(newTime_, move, ok_);
        insertAt_ = {};
      } else {
        Lead(child);
        if (Is(child, "attributes") && child.child("divisions")) {
          const std::optional<Fraction> divisions = ParseDecimal(child.child_value("divisions"));
          if (!divisions || *divisions <= Fraction()) return "divisions that are not a positive number";
          divisions_ = *divisions;
        }
      }
      if (!error_.empty()) return error_;
    }
    // The measure ends where it ended: a move after the last timed element keeps the old end.
    if (!pending_.empty()) Reach(oldTime_, {});
    Flush();
    if (!ok_) return "a time past what 64-bit fractions hold";
    return error_;
  }

 private:
  // Directions, attributes and the like stay with the timed element they lead to.
  void Lead(pugi::xml_node element) {
    if (insertAt_) return;
    insertAt_ = element;
    insertDivisions_ = divisions_;
  }

  void Timed(pugi::xml_node element) {
    const Fraction duration = DurationOf(element, divisions_);
    const auto found = changes_.find(ElementKey(element));
    const EntryChange* change = found == changes_.end() ? nullptr : found->second;
    if (change != nullptr && change->removed) {
      plan_.entries.push_back({element, change, {}, divisions_});
      oldTime_ = Add(oldTime_, duration, ok_);
      insertAt_ = {};
      return;
    }
    // A changed entry moves by what the command moved it; everything else keeps its time.
    Fraction start = oldTime_;
    if (change != nullptr) start = Add(oldTime_, Sub(change->start, change->source->start, ok_), ok_);
    if (start < Fraction()) {
      error_ = "an element would begin before the measure";
      return;
    }
    Reach(start, element);
    newTime_ = Add(start, change != nullptr ? change->duration : duration, ok_);
    oldTime_ = Add(oldTime_, duration, ok_);
    insertAt_ = {};
    if (change != nullptr) AddEntry(element, change);
  }

  void AddEntry(pugi::xml_node element, const EntryChange* change) {
    MeasurePlan::Entry entry{element, change, {}, divisions_};
    if (Is(element, "note")) {
      const TupletRatio own = RatioOf(element);
      if (std::optional<NoteValue> value = FindNoteValue(change->duration, own)) {
        entry.values.push_back(*value);
      } else {
        entry.values = TiedValues(change->start, change->duration, own);
      }
      if (entry.values.empty()) {
        error_ = "no note values say a duration of " + change->duration.ToString() + " quarters";
        return;
      }
    }
    plan_.entries.push_back(std::move(entry));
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
        pending_.push_back({{}, before, anchor, need, {}, insertAt_ ? insertDivisions_ : divisions_});
      }
    }
    newTime_ = start;
    Flush();
  }

  void Flush() {
    for (MeasurePlan::Move& move : pending_) {
      if (move.value != move.original) plan_.moves.push_back(std::move(move));
    }
    pending_.clear();
  }

  MeasurePlan& plan_;
  Fraction divisions_;
  const ChangesByElement& changes_;
  Fraction oldTime_, newTime_;  // quarters from the start of the XML measure
  std::vector<MeasurePlan::Move> pending_;
  pugi::xml_node insertAt_;  // the first element after the last timed element or move
  Fraction insertDivisions_;
  bool sawNote_ = false;
  std::string error_;
  bool ok_ = true;
};

}  // namespace

Fraction DurationOf(pugi::xml_node element, const Fraction& divisions) {
  const std::optional<Fraction> value = ParseDecimal(element.child_value("duration"));
  if (!value || divisions.IsZero()) return {};
  return value->DividedBy(divisions).value_or(Fraction());
}

Result<MeasurePlan> PlanMeasure(pugi::xml_node measure, Fraction divisions, const ChangesByElement& changes) {
  MeasurePlan plan;
  plan.element = measure;
  Walk walk(plan, divisions, changes);
  std::string error = walk.Run();
  if (!error.empty()) return {std::nullopt, std::move(error)};
  return {std::move(plan), {}};
}

bool AppendDivisionValues(const MeasurePlan& plan, std::vector<Fraction>& values) {
  bool ok = true;
  auto add = [&](const Fraction& quarters, const Fraction& divisions) {
    const std::optional<Fraction> value = quarters.Times(divisions);
    if (value) values.push_back(*value);
    ok = ok && value.has_value();
  };
  for (const MeasurePlan::Move& move : plan.moves) add(move.value, move.divisions);
  for (const MeasurePlan::Entry& entry : plan.entries) {
    if (entry.change->removed) continue;
    if (entry.values.empty()) add(entry.change->duration, entry.divisions);
    for (const NoteValue& value : entry.values) add(value.Duration(), entry.divisions);
  }
  return ok;
}

}  // namespace musicxml
