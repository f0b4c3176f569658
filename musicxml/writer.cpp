// Writing the command's result back into the score's text; see musicxml/writer.h. Finds what changed,
// plans each changed measure, raises a part's divisions where a new value needs it, and splices the
// measures' edits into the original bytes.
#include "musicxml/writer.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <span>
#include <tuple>

#include "musicxml/reader.h"
#include "musicxml/reasons.h"
#include "musicxml/result.h"
#include "musicxml/writer_measure.h"
#include "musicxml/writer_note.h"
#include "musicxml/writer_retime.h"
#include "musicxml/writer_text.h"
#include "musicxml/xml_ranges.h"
#include "simhost/host_bytes.h"

namespace musicxml {
namespace {

Result<WriteBackResult> Error(const ImportedScore& score, const std::string& message) {
  return Fail<WriteBackResult>(score.file.path + ": " + message);
}

std::string LayerLabel(const ImportedScore& score, const simhost::LayerKey& key) {
  return PlaceText(score, LayerPlace(score, key));
}

// Exact values of one layer's boundaries by their host units: a changed entry whose new start or end falls
// on an old boundary takes that boundary's exact value.
class Boundaries {
 public:
  Boundaries(const std::vector<EntrySource>& sources, const std::vector<host::EntryRecord>& records) {
    // As if each were added in turn where none with the same units is yet: the first one counts. An end
    // that is the next start is found with it.
    exact_.reserve(3 * sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
      const EntrySource& source = sources[i];
      const bool next = i + 1 < sources.size() && EndsAt(source, sources[i + 1].start);
      const Fraction end =
          next ? sources[i + 1].start : source.start.Plus(source.duration).value_or(source.start);
      exact_.push_back({source.start.FloorUnits(), source.start});
      if (!next) exact_.push_back({end.FloorUnits(), end});
      if (i < records.size()) exact_.push_back({int64_t{records[i].position} + records[i].duration, end});
    }
    sorted_ = exact_.size() > kLinear;
    if (sorted_) {
      std::stable_sort(exact_.begin(), exact_.end(),
                       [](const Boundary& a, const Boundary& b) { return a.units < b.units; });
    }
  }
  Fraction Exact(int64_t units) const {
    const auto found =
        sorted_
            ? std::lower_bound(exact_.begin(), exact_.end(), units,
                               [](const Boundary& boundary, int64_t u) { return boundary.units < u; })
            : std::find_if(exact_.begin(), exact_.end(), [&](const Boundary& b) { return b.units == units; });
    return found == exact_.end() || found->units != units ? FromUnits(units) : found->value;
  }

 private:
  static constexpr size_t kLinear = 48;  // boundaries a layer of a measure seldom passes: searched in turn

  // start + duration == at, for terms below 2^40 (nearly all): (a/b + c/d == e/f) == ((ad + cb)f == ebd).
  static bool EndsAt(const EntrySource& source, const Fraction& at) {
    constexpr int64_t kSmall = int64_t{1} << 40;
    const Fraction& s = source.start;
    const Fraction& d = source.duration;
    for (const int64_t term : {s.num(), s.den(), d.num(), d.den(), at.num(), at.den()}) {
      if (term <= -kSmall || term >= kSmall) return source.start.Plus(source.duration) == at;
    }
    const __int128 sum = static_cast<__int128>(s.num()) * d.den() + static_cast<__int128>(d.num()) * s.den();
    return sum * at.den() == static_cast<__int128>(at.num()) * s.den() * d.den();
  }

  struct Boundary {
    int64_t units;
    Fraction value;
  };
  std::vector<Boundary> exact_;  // in the order they were added, or by units (stably) when sorted_
  bool sorted_ = false;
};

// The last check's message: a voice whose durations would not add up to what they did, some of its entries
// lasting `now` in all where they lasted `was` (none: past what 64-bit fractions hold).
std::string TotalChanged(const ImportedScore& score, const simhost::LayerKey& key,
                         const std::optional<Fraction>& was, const std::optional<Fraction>& now) {
  std::optional<Fraction> before = Fraction();
  for (const EntrySource& source : score.sources.at(key)) {
    if (before) before = before->Plus(source.duration);
  }
  const std::optional<Fraction> rest = before && was ? before->Minus(*was) : std::nullopt;
  const std::optional<Fraction> after = rest && now ? rest->Plus(*now) : std::nullopt;
  return LayerLabel(score, key) + ": its durations would add up to " + (after ? after->ToString() : "?") +
         " quarters, not " + (before ? before->ToString() : "?") + " as in the score";
}

// Sums of exact quarters compared, kept over a common denominator: adding a value whose denominator divides
// it is a division and a multiplication, without the reduction a Fraction sum makes at every step. Gives up
// (Same is false) past terms a 128-bit product of two sums holds.
class QuarterSums {
 public:
  void Add(const Fraction& was, const Fraction& now) {
    AddTo(was_, was);
    AddTo(now_, now);
  }
  bool Same() const {
    return ok_ && was_.num * static_cast<__int128>(now_.den) == now_.num * static_cast<__int128>(was_.den);
  }

 private:
  static constexpr int64_t kMaxDen = int64_t{1} << 40;
  static constexpr __int128 kMaxNum = static_cast<__int128>(1) << 80;
  struct Sum {
    __int128 num = 0;
    int64_t den = 1;
  };
  void AddTo(Sum& sum, const Fraction& value) {
    if (!ok_) return;
    if (sum.den % value.den() != 0) {
      const int64_t g = std::gcd(sum.den, value.den());
      const int64_t times = value.den() / g;
      if (sum.den > kMaxDen / times) {
        ok_ = false;
        return;
      }
      sum.num *= times;
      sum.den *= times;
    }
    sum.num += static_cast<__int128>(value.num()) * (sum.den / value.den());
    ok_ = sum.num < kMaxNum && sum.num > -kMaxNum;
  }
  Sum was_, now_;
  bool ok_ = true;
};

constexpr char kMismatch[] = "the command's result does not match the score: ";

// Every layer of `after` that has entries is one of the score's.
Status CheckLayers(const ImportedScore& score, const simhost::Document& after) {
  auto sourcesAt = score.sources.begin();
  for (const auto& [key, contents] : after.layers) {
    if (contents.entries.empty()) continue;
    while (sourcesAt != score.sources.end() && sourcesAt->first < key) ++sourcesAt;
    if (sourcesAt == score.sources.end() || sourcesAt->first != key)
      return Fail(kMismatch + LayerLabel(score, key) + " has entries the score does not");
  }
  return Ok();
}

// The score's layers in key order, each with its records before and after the command: the three maps are
// walked once side by side.
class Layers {
 public:
  struct Layer {
    const simhost::LayerKey& key;
    const std::vector<EntrySource>& sources;
    const simhost::LayerContents* before;  // null when the score's document has no such layer
    const simhost::LayerContents* now;     // null when the command left none
  };
  Layers(const ImportedScore& score, const simhost::Document& after)
      : score_(score),
        after_(after),
        sources_(score.sources.begin()),
        before_(score.document.layers.begin()),
        now_(after.layers.begin()) {}

  bool done() const { return sources_ == score_.sources.end(); }
  const simhost::LayerKey& key() const { return sources_->first; }
  Layer Next() {
    const simhost::LayerKey& key = sources_->first;
    while (before_ != score_.document.layers.end() && before_->first < key) ++before_;
    while (now_ != after_.layers.end() && now_->first < key) ++now_;
    Layer layer{key, sources_->second,
                before_ != score_.document.layers.end() && before_->first == key ? &before_->second : nullptr,
                now_ != after_.layers.end() && now_->first == key ? &now_->second : nullptr};
    ++sources_;
    return layer;
  }

 private:
  const ImportedScore& score_;
  const simhost::Document& after_;
  std::map<simhost::LayerKey, std::vector<EntrySource>>::const_iterator sources_;
  std::map<simhost::LayerKey, simhost::LayerContents>::const_iterator before_, now_;
};

// A changed entry with the part it lies in.
struct PartChange {
  int part = 0;
  EntryChange change;
};

// Finds the changed entries of a layer, keeping its scratch from one layer to the next.
class LayerComparer {
 public:
  explicit LayerComparer(const ImportedScore& score) : score_(score) {}

  // Appends the layer's changes to `out`; fails when the layer is not the command's result on the score.
  // A layer whose durations no longer add up to what they did is said in `total` when it says nothing yet.
  Status Compare(const Layers::Layer& layer, std::vector<PartChange>& out, std::string& total) {
    const simhost::LayerKey& key = layer.key;
    const std::vector<EntrySource>& sources = layer.sources;
    const simhost::LayerContents* before = layer.before;
    const simhost::LayerContents* now = layer.now;
    if (before == nullptr || before->entries.size() != sources.size())
      return Fail("the imported score's " + LayerLabel(score_, key) + " has no records for its sources");
    record_.assign(sources.size(), -1);
    int previous = -1;
    const size_t count = now == nullptr ? 0 : now->entries.size();
    for (size_t j = 0; j < count; ++j) {
      const int index = simhost::FindEntryHostIndex(now->entries[j], key);
      if (index < 0 || static_cast<size_t>(index) >= sources.size())
        return Fail(kMismatch + LayerLabel(score_, key) + ": record " + std::to_string(j + 1) +
                    " has no source");
      if (index <= previous)
        return Fail(kMismatch + LayerLabel(score_, key) + ": record " + std::to_string(j + 1) +
                    " is out of order");
      record_[static_cast<size_t>(index)] = static_cast<int>(j);
      previous = index;
    }
    // Made at the layer's first changed entry (on the heap: GCC 12 misreads an optional of it as used
    // after free).
    std::unique_ptr<Boundaries> boundaries;
    QuarterSums sums;  // of the changed entries, as they lasted and as they last now
    const size_t firstOut = out.size();
    for (size_t i = 0; i < sources.size(); ++i) {
      const host::EntryRecord& old = before->entries[i];
      EntryChange change;
      change.source = &sources[i];
      change.layer = &key;
      if (!sources[i].elements.empty()) change.element = ElementKey(sources[i].elements.front());
      if (record_[i] < 0) {
        change.removed = true;
        if (i > 0) change.absorbedBy = &sources[i - 1];
      } else {
        const host::EntryRecord& rec = now->entries[static_cast<size_t>(record_[i])];
        if (rec.position == old.position && rec.duration == old.duration) continue;
        if (!boundaries) boundaries = std::make_unique<Boundaries>(sources, before->entries);
        change.start = boundaries->Exact(rec.position);
        const std::optional<Fraction> duration =
            boundaries->Exact(int64_t{rec.position} + rec.duration).Minus(change.start);
        if (!duration || *duration <= Fraction())
          return Fail(kMismatch + LayerLabel(score_, key) + ": an entry of no duration is left");
        change.duration = *duration;
      }
      const EntrySource& source = sources[i];
      if (source.carried) return Fail(kMismatch + LayerLabel(score_, key) + ": a carried entry changed");
      if (change.removed && source.kind == EntrySource::Kind::Note)
        return Fail(kMismatch + LayerLabel(score_, key) + ": a note was removed");
      if (source.kind != EntrySource::Kind::Gap && source.elements.empty())
        return Fail("the imported score's " + LayerLabel(score_, key) + " has an entry without its element");
      if (key.staff < 1 || static_cast<size_t>(key.staff) > score_.staves.size())
        return Fail(kMismatch + LayerLabel(score_, key) + " is on no staff of the score");
      out.push_back({score_.staves[static_cast<size_t>(key.staff - 1)].partIndex, change});
      sums.Add(source.duration, change.duration);
    }
    if (total.empty() && !sums.Same()) {
      std::optional<Fraction> lasted = Fraction(), last = Fraction();
      for (size_t k = firstOut; k < out.size(); ++k) {
        if (lasted) lasted = lasted->Plus(out[k].change.source->duration);
        if (last) last = last->Plus(out[k].change.duration);
      }
      if (lasted != last) total = TotalChanged(score_, key, lasted, last);
    }
    return Ok();
  }

 private:
  const ImportedScore& score_;
  std::vector<int> record_;  // source index -> index of its record in the layer after, or -1
};

// Sorts one measure's changes for MeasureChanges.
void SortByElement(std::span<EntryChange> changes) {
  std::sort(changes.begin(), changes.end(), [](const EntryChange& a, const EntryChange& b) {
    return std::less<const void*>()(a.element, b.element);
  });
}

// The smallest factor that makes every value whole; 0 when it does not fit.
int64_t RaiseFactor(const std::vector<Fraction>& values) {
  int64_t factor = 1;
  for (const Fraction& value : values) {
    const int64_t den = value.den();
    const int64_t g = std::gcd(factor, den);
    if (factor / g > kMaxDivisions / den) return 0;
    factor = factor / g * den;
  }
  return factor;
}

// Every value of the part in divisions, times `factor`, as leaf edits. Values before the part's first
// <divisions> are in divisions 1: `implied` then gets <divisions>factor</divisions> inserted at the start of
// the measure of the first of them (an insert, for the final edits: not in the overlay) and raised gets "1".
Status ScaleEdits(const ImportedScore& score, const PartSource& part, int64_t factor,
                  std::vector<TextEdit>& edits, std::set<std::string>& raised,
                  std::vector<TextEdit>& implied) {
  const std::string_view text = score.file.xml;
  std::string error;
  bool divisionsSeen = false;
  pugi::xml_node impliedIn;  // the measure of the first value before any <divisions>
  const auto scaledAt = [&](pugi::xml_node node) {
    if (divisionsSeen || impliedIn) return;
    while (node && node.parent() != part.element) node = node.parent();
    impliedIn = node;
  };
  // A value that is no number (of a grace note, say, whose duration nothing reads) is left as it is.
  auto scaled = [&](std::string_view value, int64_t limit) -> std::optional<std::string> {
    const std::optional<Fraction> parsed = ParseDecimal(value);
    if (!parsed) return std::nullopt;
    const std::optional<Fraction> times = parsed->Times(Fraction(factor));
    std::optional<std::string> out = times ? FormatDecimal(*times) : std::nullopt;
    if (!out || (times->num() > limit * times->den()))
      error = "divisions of part " + part.id + " cannot be raised " + std::to_string(factor) + " times";
    return out;
  };
  auto content = [&](pugi::xml_node element, int64_t limit) {
    const ByteRange range = ContentRange(text, element);
    if (std::optional<std::string> value = scaled(text.substr(range.begin, range.end - range.begin), limit)) {
      edits.push_back({range.begin, range.end, *value});
      scaledAt(element);
    }
  };
  auto attribute = [&](pugi::xml_node element, const char* name) {
    if (!element.attribute(name)) return;
    const std::optional<ByteRange> range = AttributeValueRange(text, ElementRange(text, element).begin, name);
    if (!range) return;
    if (std::optional<std::string> value =
            scaled(text.substr(range->begin, range->end - range->begin), kMaxDurationDivisions)) {
      edits.push_back({range->begin, range->end, *value});
      scaledAt(element);
    }
  };
  std::vector<pugi::xml_node> stack{part.element};
  while (!stack.empty() && error.empty()) {
    const pugi::xml_node node = stack.back();
    stack.pop_back();
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
      if (child.type() == pugi::node_element) stack.push_back(child);
    }
    const pugi::xml_node parent = node.parent();
    if (Named(node, "divisions") && Named(parent, "attributes")) {
      if (const std::optional<Fraction> value = ParseDecimal(node.child_value()))
        raised.insert(FormatDecimal(*value).value_or(node.child_value()));
      divisionsSeen = true;
      content(node, kMaxDivisions);
    } else if (Named(node, "duration") && (Named(parent, "note") || Named(parent, "backup") ||
                                           Named(parent, "forward") || Named(parent, "figured-bass"))) {
      content(node, kMaxDurationDivisions);
    } else if (Named(node, "offset")) {
      content(node, kMaxDurationDivisions);
    }
    for (const char* name : {"attack", "release", "make-time", "bezier-offset", "bezier-offset2"})
      attribute(node, name);
    if (Named(node, "release")) attribute(node, "offset");
    if (Named(node, "sound") || Named(node, "barline")) attribute(node, "divisions");
  }
  if (error.empty() && impliedIn) {
    // A measure holding a value has content: its start tag is no "<measure/>".
    const size_t at = ContentRange(text, impliedIn).begin;
    const std::string_view indent =
        IndentOf(text, impliedIn.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }));
    implied.push_back({at, at,
                       (indent.empty() ? "" : DetectLayout(text).newline + std::string(indent)) +
                           "<attributes><divisions>" + std::to_string(factor) + "</divisions></attributes>"});
    raised.insert("1");
  }
  return error.empty() ? Ok() : Fail(std::move(error));
}

// Why each layer of the command's result that the writer's plan cannot write is left as it was, and the
// element concerned (the changed note or rest, or the layer's first changed one), by key.
struct LeftLayer {
  std::string reason;
  pugi::xml_node element;
};
using LeftLayers = std::map<simhost::LayerKey, LeftLayer>;

// The first element of a change's source; none for a gap.
pugi::xml_node ElementOf(const EntryChange& change) {
  return change.source == nullptr || change.source->elements.empty() ? pugi::xml_node()
                                                                     : change.source->elements.front();
}

// One changed measure of a part planned with `changes` (in MeasureChanges' order), less the layers whose
// changes cannot be written: those leave `changes` for `left`, with why. A change that no note values say,
// or a removal that cannot go, leaves its own layer; a fault of the measure as a whole (an element before
// its start, a time past 64-bit fractions) every layer that changes in it, and with `whole` so do values
// that are no whole number of the divisions in effect (when leaving the layers of such entries is not
// enough). Nothing when no change is left; the plan's values are appended to `values`.
std::optional<MeasurePlan> PlanKeeping(const ImportedScore& score, MeasurePlanner& planner, int partIndex,
                                       int measure, bool whole, std::vector<EntryChange>& changes,
                                       std::vector<Fraction>& values, LeftLayers& left) {
  const PartSource& part = score.parts[static_cast<size_t>(partIndex)];
  const pugi::xml_node element = part.measures[static_cast<size_t>(measure - 1)];
  const int64_t divisions = part.divisions[static_cast<size_t>(measure - 1)];
  const size_t known = values.size();
  const auto fractional = [](const Fraction& value) { return value.den() != 1; };
  // The layers that leave, each with the element concerned; every layer when none is named. Copies: the
  // changes move as the leaving ones are erased.
  std::vector<std::pair<simhost::LayerKey, pugi::xml_node>> faulty;
  for (;;) {
    values.resize(known);
    faulty.clear();
    Result<MeasurePlan> plan = planner.Plan(element, divisions, MeasureChanges(changes));
    std::string reason;
    if (!plan.ok()) {
      reason = std::move(plan.error);
      if (const EntryChange* failed = planner.FailedChange())
        faulty.push_back({*failed->layer, ElementOf(*failed)});
    } else if (Status counted = AppendDivisionValues(*plan.value, values); !counted.ok()) {
      reason = std::move(counted.error);
    } else if (whole &&
               std::any_of(values.begin() + static_cast<ptrdiff_t>(known), values.end(), fractional)) {
      reason = reasons::kCannotRaise;
      for (const MeasurePlan::Entry& entry : plan.value->entries) {
        if (std::any_of(entry.pieces.begin(), entry.pieces.end(),
                        [&](const MeasurePlan::Entry::Piece& piece) { return fractional(piece.written); }))
          faulty.push_back({*entry.change->layer, ElementOf(*entry.change)});
      }
    } else {
      plan.value->part = partIndex;
      plan.value->measure = measure;
      return std::move(*plan.value);
    }
    // Whether the layer of `change` leaves: all do when the whole measure leaves.
    const auto leaves = [&](const EntryChange& change) {
      return faulty.empty() || std::any_of(faulty.begin(), faulty.end(),
                                           [&](const auto& each) { return each.first == *change.layer; });
    };
    if (std::none_of(changes.begin(), changes.end(), leaves)) faulty.clear();  // named none of them
    for (const EntryChange& change : changes) {
      if (!leaves(change)) continue;
      // The element named for its layer, or the change's own when the whole measure leaves.
      const auto named = std::find_if(faulty.begin(), faulty.end(),
                                      [&](const auto& each) { return each.first == *change.layer; });
      left.emplace(*change.layer,
                   LeftLayer{reason, named == faulty.end() ? ElementOf(change) : named->second});
    }
    std::erase_if(changes, leaves);
    if (changes.empty()) {
      values.resize(known);
      return std::nullopt;
    }
  }
}

// Where a part's divisions first change: the measure that gets a <divisions> inserted at `inserted` (an
// offset of file.xml; none when npos), else the part's first <divisions>.
ScorePlace DivisionsPlace(const ImportedScore& score, const PartSource& part, size_t inserted) {
  ScorePlace place;
  place.partIndex = static_cast<int>(&part - score.parts.data());
  for (size_t m = 0; m < part.measures.size(); ++m) {
    const pugi::xml_node measure = part.measures[m];
    if (inserted != std::string::npos) {
      if (static_cast<size_t>(measure.offset_debug()) > inserted) break;
      place.measure = static_cast<int>(m) + 1;
      place.offset = measure.offset_debug();
      continue;
    }
    for (const pugi::xml_node attributes : measure.children("attributes")) {
      if (const pugi::xml_node divisions = attributes.child("divisions")) {
        place.measure = static_cast<int>(m) + 1;
        place.offset = divisions.offset_debug();
        return place;
      }
    }
  }
  return place;
}

// The part's values raised `factor` times as leaf edits, the divisions they imply inserted (ScaleEdits), and
// the note that says so.
Status Raise(const ImportedScore& score, const PartSource& part, int64_t factor,
             std::vector<TextEdit>& overlay, std::vector<TextEdit>& implied, std::vector<ScoreNote>& notes) {
  std::set<std::string> raised;
  const size_t known = implied.size();
  if (Status scaled = ScaleEdits(score, part, factor, overlay, raised, implied); !scaled.ok()) return scaled;
  std::string from, to;
  for (const std::string& value : raised) {
    const std::optional<Fraction> parsed = ParseDecimal(value);
    const std::optional<Fraction> times = parsed ? parsed->Times(Fraction(factor)) : std::nullopt;
    from += (from.empty() ? "" : ", ") + value;
    to += (to.empty() ? "" : ", ") + (times ? FormatDecimal(*times).value_or("?") : "?");
  }
  notes.push_back(
      {ScoreNote::Kind::Done,
       DivisionsPlace(score, part, implied.size() > known ? implied.back().begin : std::string::npos),
       reasons::DivisionsRaised(from, to)});
  return Ok();
}

// One planned measure's edits appended; its error names the part and the measure.
Status WriteMeasure(const ImportedScore& score, MeasureWriter& writer, const MeasurePlan& plan,
                    int64_t factor, std::vector<TextEdit>& edits, std::vector<ScoreNote>& notes,
                    const BeamCuts& cut, BeamCuts& made) {
  Status written = writer.Write(plan, factor, edits, notes, cut, made);
  if (written.ok()) return written;
  return Fail(score.PartLabel(plan.part) + ", " + score.MeasureLabel(plan.measure) + ": " + written.error);
}

// The first entry of the plan whose pieces do not add up to its new duration, as TotalChanged says it; "".
std::string PiecesFault(const ImportedScore& score, const MeasurePlan& plan) {
  for (const MeasurePlan::Entry& entry : plan.entries) {
    if (entry.change->removed) continue;
    if (entry.pieces.size() == 1 && entry.pieces.front().length == entry.change->duration) continue;
    std::optional<Fraction> length = Fraction();
    for (const MeasurePlan::Entry::Piece& piece : entry.pieces) {
      if (length) length = length->Plus(piece.length);
    }
    if (!length || *length != entry.change->duration)
      return TotalChanged(score, *entry.change->layer, entry.change->duration, length);
  }
  return {};
}

// The beam groups that `measure` (of `count`) cut at its barlines, as cuts of its neighbours' sides.
void AddCuts(std::map<int, BeamCuts>& cuts, int measure, int count, const BeamCuts& made) {
  for (const auto& [voice, edges] : made) {
    if (!edges.before.empty() && measure > 1)
      cuts[measure - 1][voice].after.insert(edges.before.begin(), edges.before.end());
    if (!edges.after.empty() && measure < count)
      cuts[measure + 1][voice].before.insert(edges.after.begin(), edges.after.end());
  }
}

// One measure of a part as planned, for writing it again: its plan's entries point into `changes`, whose
// buffer stays where it is when the measure is moved.
struct PlannedMeasure {
  int measure = 0;
  std::vector<EntryChange> changes;  // those kept, in MeasureChanges' order; none for one written for beams
  // None when the measure is to be planned (again) when it is written, cannot be planned, or the part has no
  // such measure.
  std::optional<MeasurePlan> plan;
};

// Measure by measure: each measure's layers compared, then the measure planned and, with `write`, written
// for each part that changes in it, while its elements and text are at hand. What the plan cannot write is
// left as it was and goes to `left`. A part whose divisions must be raised is written again once all its
// values are known (its first writing, in its divisions as they were, is dropped), as is one whose beams a
// measure cut at a barline: from the plans of the measures met once that was known, the others planned
// again. When the divisions cannot be raised that far, the part is planned again in its divisions as they
// are, and what needs them raised is left as it was.
// Without `write` the result says nothing but whether the command's result is one.
Result<WriteBackResult> PlanAndWrite(const ImportedScore& score, const simhost::Document& after, bool write,
                                     LeftLayers& left) {
  if (Status layers = CheckLayers(score, after); !layers.ok()) return Error(score, layers.error);
  struct Part {
    std::vector<Fraction> values;
    bool raised = false;  // a value that its divisions cannot say whole: written again later
    bool whole = false;   // divisions that cannot be raised far enough: every value whole in them
    std::vector<PlannedMeasure> measures;  // in order
    std::vector<TextEdit> edits;
    std::vector<ScoreNote> notes;  // of its measures as written
    // Measure -> the beam groups crossing its barlines that a neighbour cut: when there are any, the part
    // is written again, those measures with it.
    std::map<int, BeamCuts> cuts;
    Status written = Ok();  // of its first measure that cannot be written; nothing of it is written after
  };
  std::vector<Part> parts(score.parts.size());
  SourceText source(score.file.xml);
  const Layout layout = DetectLayout(score.file.xml);
  MeasurePlanner planner;
  MeasureWriter writer(source, layout);
  LayerComparer comparer(score);
  std::vector<PartChange> found;
  // The last check, of the first voice (in the order measures are met) whose durations would add up to
  // other than they did: the command's new durations against the old, then the pieces written against the
  // new durations. It reads only what the writer has.
  std::string totalFault;
  BeamCuts made;

  // Plans the measure of the part and, while its values fit its divisions, writes it.
  auto planAndWrite = [&](int partIndex, int measure, std::vector<EntryChange>&& changes) {
    Part& part = parts[static_cast<size_t>(partIndex)];
    const PartSource& partSource = score.parts[static_cast<size_t>(partIndex)];
    if (static_cast<size_t>(measure) > partSource.measures.size()) {  // no such <measure>: nothing to write
      part.measures.push_back({measure, std::move(changes), std::nullopt});
      return;
    }
    if (part.measures.empty()) part.measures.reserve(partSource.measures.size());
    const size_t known = part.values.size();
    std::optional<MeasurePlan> plan =
        PlanKeeping(score, planner, partIndex, measure, false, changes, part.values, left);
    if (!plan) return;
    if (totalFault.empty()) totalFault = PiecesFault(score, *plan);
    part.raised =
        part.raised || std::any_of(part.values.begin() + static_cast<ptrdiff_t>(known), part.values.end(),
                                   [](const Fraction& v) { return v.den() != 1; });
    if (write && !part.raised && part.written.ok()) {
      made.clear();
      part.written = WriteMeasure(score, writer, *plan, 1, part.edits, part.notes, {}, made);
      AddCuts(part.cuts, measure, static_cast<int>(partSource.measures.size()), made);
    }
    // Its plan is kept when the part is known to be written again: kept for every measure, the plans would
    // add a tenth to the peak memory of a score that needs none of them.
    const bool again = part.raised || !part.cuts.empty();
    part.measures.push_back({measure, std::move(changes), again ? std::move(plan) : std::nullopt});
  };

  for (Layers layers(score, after); !layers.done();) {
    const int measure = layers.key().measure;
    found.clear();
    while (!layers.done() && layers.key().measure == measure) {
      if (Status compared = comparer.Compare(layers.Next(), found, totalFault); !compared.ok())
        return Error(score, compared.error);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const PartChange& a, const PartChange& b) { return a.part < b.part; });
    for (size_t first = 0; first < found.size();) {
      size_t last = first;
      // A changed gap has no element to find (MeasureChanges never finds it), but its measure is planned
      // all the same, and left with its layer.
      while (last < found.size() && found[last].part == found[first].part) ++last;
      std::vector<EntryChange> measureChanges;
      measureChanges.reserve(last - first);
      for (size_t k = first; k < last; ++k) measureChanges.push_back(found[k].change);
      SortByElement(measureChanges);
      planAndWrite(found[first].part, measure, std::move(measureChanges));
      first = last;
    }
  }

  WriteBackResult result;
  std::vector<TextEdit> overlay;
  std::vector<TextEdit> implied;  // first in the edits: at one offset, before what the measure writer inserts
  std::vector<int64_t> factors(parts.size(), 1);
  bool changed = false;
  for (size_t p = 0; p < parts.size(); ++p) {
    if (parts[p].measures.empty()) continue;
    changed = true;
    factors[p] = RaiseFactor(parts[p].values);
    if (factors[p] > 1) {
      std::vector<TextEdit> scaled, imply;
      std::vector<ScoreNote> notes;
      if (Raise(score, score.parts[p], factors[p], scaled, imply, notes).ok()) {
        std::move(scaled.begin(), scaled.end(), std::back_inserter(overlay));
        std::move(imply.begin(), imply.end(), std::back_inserter(implied));
        std::move(notes.begin(), notes.end(), std::back_inserter(result.notes));
      } else {
        factors[p] = 0;  // a raised value past the reader's limits
      }
    }
    if (factors[p] == 0) {
      parts[p].whole = true;
      factors[p] = 1;
    }
  }
  if (!changed) {
    if (write) result.xml = score.file.xml;
    return {std::move(result), {}};
  }
  // Written once more: the raised parts from their plans, in their raised divisions (their models read the
  // raised values), those that cannot be raised planned again in the divisions they have, and those whose
  // beams cross a barline that a measure cut, with the measures on the other side of it.
  source.SetOverlay(std::move(overlay));
  for (size_t p = 0; p < parts.size(); ++p) {
    Part& part = parts[p];
    if (write ? factors[p] == 1 && part.cuts.empty() && !part.whole : !part.whole) continue;
    // Written again while a writing finds cuts not known before it (a raised part's first writing, or a
    // cut that the side of a barline written for it makes in turn).
    const int partIndex = static_cast<int>(p);
    const size_t count = score.parts[p].measures.size();
    bool replan = part.whole;  // planned again in the first round, keeping every value whole
    for (bool again = true; again;) {
      again = false;
      const std::map<int, BeamCuts> known = part.cuts;
      part.edits.clear();
      part.notes.clear();
      part.values.clear();
      part.written = Ok();
      // A measure written only to mend the beams a neighbour cut joins the part's measures, in order.
      for (const auto& cut : part.cuts) {
        const int measure = cut.first;
        const auto at = std::lower_bound(part.measures.begin(), part.measures.end(), measure,
                                         [](const PlannedMeasure& m, int n) { return m.measure < n; });
        if (at == part.measures.end() || at->measure != measure)
          part.measures.insert(at, PlannedMeasure{measure, {}, std::nullopt});
      }
      for (PlannedMeasure& planned : part.measures) {
        if (!part.written.ok()) break;
        const int measureNumber = planned.measure;
        if (static_cast<size_t>(measureNumber) > count) continue;
        // A measure without a plan is planned as before, in the same divisions and with the changes it kept;
        // one written only for its beams is left as it is when it cannot be planned (one whose <backup> goes
        // past its start, say, which the reader took back to the start and carried unchanged).
        if (replan || !planned.plan) {
          planned.plan = PlanKeeping(score, planner, partIndex, measureNumber, part.whole, planned.changes,
                                     part.values, left);
          // One whose changes all left is still written for the beams a neighbour cut.
          if (!planned.plan && planned.changes.empty() && known.count(measureNumber) != 0) {
            planned.plan = PlanKeeping(score, planner, partIndex, measureNumber, part.whole, planned.changes,
                                       part.values, left);
          }
        }
        if (planned.plan && write) {
          const auto cut = known.find(measureNumber);
          made.clear();
          part.written = WriteMeasure(score, writer, *planned.plan, factors[p], part.edits, part.notes,
                                      cut == known.end() ? BeamCuts{} : cut->second, made);
          AddCuts(part.cuts, measureNumber, static_cast<int>(count), made);
        }
      }
      replan = false;
      again = part.written.ok() && part.cuts != known;
    }
  }
  if (!write) return {std::move(result), {}};
  std::vector<TextEdit> edits = std::move(implied);
  size_t editCount = edits.size();
  for (const Part& part : parts) editCount += part.edits.size();
  edits.reserve(editCount);
  for (Part& part : parts) {
    if (!part.written.ok()) return Error(score, part.written.error);
    std::move(part.edits.begin(), part.edits.end(), std::back_inserter(edits));
    part.edits = {};  // given back before the output is made beside the edits
    std::move(part.notes.begin(), part.notes.end(), std::back_inserter(result.notes));
  }
  if (!totalFault.empty()) return Error(score, totalFault);
  std::optional<std::string> xml = Splice(source, std::move(edits));
  if (!xml) return Error(score, "the writer's edits overlap");
  result.xml = std::move(*xml);
  return {std::move(result), {}};
}

}  // namespace

std::vector<UnsaidLayer> UnsaidLayers(const ImportedScore& score, const simhost::Document& after) {
  LeftLayers left;
  if (!PlanAndWrite(score, after, false, left).ok()) return {};
  std::vector<UnsaidLayer> unsaid;
  for (auto& [key, layer] : left) unsaid.push_back({key, std::move(layer.reason), layer.element});
  return unsaid;
}

PlannedWriteBack WriteBackLeaving(const ImportedScore& score, const simhost::Document& after) {
  LeftLayers left;
  PlannedWriteBack planned{PlanAndWrite(score, after, true, left), {}};
  // A failed writing may have stopped at a result that is not the command's, before or after its plans.
  if (!planned.written.ok()) {
    planned.left = UnsaidLayers(score, after);
    return planned;
  }
  for (auto& [key, layer] : left) planned.left.push_back({key, std::move(layer.reason), layer.element});
  return planned;
}

Result<WriteBackResult> WriteBack(const ImportedScore& score, const simhost::Document& after) {
  PlannedWriteBack planned = WriteBackLeaving(score, after);
  Result<WriteBackResult>& written = planned.written;
  if (!written.ok() || planned.left.empty()) return std::move(written);
  std::vector<ScoreNote> notes;
  for (const UnsaidLayer& layer : planned.left)
    notes.push_back(LayerCarried(score, layer.key, layer.reason, layer.element));
  std::move(written.value->notes.begin(), written.value->notes.end(), std::back_inserter(notes));
  written.value->notes = std::move(notes);
  return std::move(written);
}

}  // namespace musicxml
