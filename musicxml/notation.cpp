// Written note values for exact durations: types, dots, tuplet ratios and tied values; see
// musicxml/notation.h.
#include "musicxml/notation.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace musicxml {
namespace {

struct TypeEntry {
  std::string_view name;
  int64_t num;  // the type's value is num / den quarters
  int64_t den;
};

constexpr std::array<TypeEntry, 14> kTypes = {{
    {"maxima", 32, 1},
    {"long", 16, 1},
    {"breve", 8, 1},
    {"whole", 4, 1},
    {"half", 2, 1},
    {"quarter", 1, 1},
    {"eighth", 1, 2},
    {"16th", 1, 4},
    {"32nd", 1, 8},
    {"64th", 1, 16},
    {"128th", 1, 32},
    {"256th", 1, 64},
    {"512th", 1, 128},
    {"1024th", 1, 256},
}};

constexpr int kMaxDots = 2;

// A whole note is the coarsest grid that ties are placed on, a 1024th the finest.
constexpr int64_t kCoarsestGridQuarters = 4;
constexpr int64_t kFinestGridDivisor = 256;

// Past this many pieces a value is not a note of any real score; stopping keeps a corrupt duration from
// exhausting memory.
constexpr size_t kMaxTiedValues = 4096;

const TypeEntry* TypeOf(const Fraction& value) {
  for (const TypeEntry& entry : kTypes) {
    if (value.num() == entry.num && value.den() == entry.den) return &entry;
  }
  return nullptr;
}

bool IsUsable(const TupletRatio& ratio) { return ratio.actual > 0 && ratio.normal > 0; }

// The value with `dots` dots in `ratio` whose duration is exactly `duration`, if there is one.
std::optional<NoteValue> ValueIn(const Fraction& duration, const TupletRatio& ratio, int dots) {
  // duration = type * (2^(dots+1) - 1) / 2^dots * normal / actual, solved for type.
  const int64_t dotted_num = (int64_t{1} << (dots + 1)) - 1;
  const int64_t dotted_den = int64_t{1} << dots;
  const std::optional<Fraction> scale = Fraction::Make(static_cast<__int128>(ratio.actual) * dotted_den,
                                                       static_cast<__int128>(ratio.normal) * dotted_num);
  if (!scale) return std::nullopt;
  const std::optional<Fraction> type_value = duration.Times(*scale);
  if (!type_value) return std::nullopt;
  const TypeEntry* type = TypeOf(*type_value);
  if (type == nullptr) return std::nullopt;
  return NoteValue{std::string(type->name), dots, ratio};
}

// floor(value) as a whole number; value's terms are in lowest terms with a positive denominator.
int64_t Floor(const Fraction& value) {
  int64_t q = value.num() / value.den();
  if (value.num() % value.den() != 0 && value.num() < 0) --q;
  return q;
}

// The first line of the coarsest grid strictly inside (start, end), or nothing when no grid has one.
std::optional<Fraction> FirstCoarsestLine(const Fraction& start, const Fraction& end) {
  for (Fraction grid(kCoarsestGridQuarters); grid >= Fraction(1, kFinestGridDivisor);
       grid = Fraction(grid.num(), grid.den() * 2)) {
    const std::optional<Fraction> cells = start.DividedBy(grid);
    if (!cells) return std::nullopt;
    const int64_t cell = Floor(*cells);
    if (cell == INT64_MAX) return std::nullopt;
    const std::optional<Fraction> line = Fraction(cell + 1).Times(grid);
    if (!line) return std::nullopt;
    if (*line < end) return line;  // the first line after start is above it by construction
  }
  return std::nullopt;
}

// Appends the tied values of (start, end) to `out`; false when a piece cannot be said.
bool AppendTiedValues(Fraction start, const Fraction& end, const TupletRatio& preferred,
                      std::vector<NoteValue>& out) {
  // The right side of each cut starts on a line of the grid just used; it is taken by the loop, so that
  // recursion depth stays within the number of grids however long the span is.
  while (true) {
    const std::optional<Fraction> duration = end.Minus(start);
    if (!duration || *duration <= Fraction(0)) return false;
    if (std::optional<NoteValue> value = FindNoteValue(*duration, preferred)) {
      if (out.size() >= kMaxTiedValues) return false;
      out.push_back(std::move(*value));
      return true;
    }
    const std::optional<Fraction> line = FirstCoarsestLine(start, end);
    if (!line) return false;
    if (!AppendTiedValues(start, *line, preferred, out)) return false;
    start = *line;
  }
}

}  // namespace

Fraction NoteValue::Duration() const {
  const std::optional<Fraction> base = TypeDuration(type);
  if (!base || dots < 0 || dots > 60 || !IsUsable(ratio)) return Fraction();
  const __int128 dotted_den = __int128{1} << dots;
  const std::optional<Fraction> factor =
      Fraction::Make((2 * dotted_den - 1) * ratio.normal, dotted_den * ratio.actual);
  if (!factor) return Fraction();
  return base->Times(*factor).value_or(Fraction());
}

std::optional<Fraction> TypeDuration(const std::string& type) {
  for (const TypeEntry& entry : kTypes) {
    if (entry.name == type) return Fraction(entry.num, entry.den);
  }
  return std::nullopt;
}

namespace {

// The tuplet that a duration's denominator asks for when neither none nor 3:2 can say it: its odd part k
// (5, 7, 9, ...) in the time of the largest power of two below k (5:4, 7:4, 9:8); none for k of 1 or 3.
TupletRatio ImpliedRatio(const Fraction& duration) {
  int64_t odd = duration.den();
  while (odd % 2 == 0) odd /= 2;
  if (odd <= 3) return {};
  int64_t normal = 1;
  while (normal * 2 < odd) normal *= 2;
  return {odd, normal};
}

// A duration whose pieces cannot fall on grid lines (7/41 of a quarter): all of it in the ratio its
// denominator implies, as plain values from the longest down, tied; empty when no ratio applies or a piece
// would be shorter than a 1024th.
std::vector<NoteValue> ValuesInImpliedRatio(const Fraction& duration) {
  const TupletRatio ratio = ImpliedRatio(duration);
  if (ratio.IsNone() || duration <= Fraction(0)) return {};
  // In the tuplet's time the duration is a sum of plain values.
  const std::optional<Fraction> scale = Fraction::Make(ratio.actual, ratio.normal);
  std::optional<Fraction> left = scale ? duration.Times(*scale) : std::nullopt;
  std::vector<NoteValue> values;
  for (const TypeEntry& type : kTypes) {
    const Fraction value(type.num, type.den);
    while (left && *left >= value) {
      if (values.size() >= kMaxTiedValues) return {};
      values.push_back({std::string(type.name), 0, ratio});
      left = left->Minus(value);
    }
  }
  if (!left || !left->IsZero()) return {};
  return values;
}

}  // namespace

std::optional<NoteValue> FindNoteValue(const Fraction& duration, TupletRatio preferred) {
  if (duration <= Fraction(0)) return std::nullopt;
  const TupletRatio none;
  const TupletRatio triplet{3, 2};
  const TupletRatio implied = ImpliedRatio(duration);
  std::array<TupletRatio, 4> ratios{};
  size_t count = 0;
  if (!preferred.IsNone() && IsUsable(preferred)) ratios[count++] = preferred;
  ratios[count++] = none;
  if (preferred != triplet) ratios[count++] = triplet;
  if (!implied.IsNone() && implied != preferred) ratios[count++] = implied;
  // Fewer dots first: a plain 8th stays a plain 8th even in a note that was a triplet.
  for (int dots = 0; dots <= kMaxDots; ++dots) {
    for (size_t i = 0; i < count; ++i) {
      if (std::optional<NoteValue> value = ValueIn(duration, ratios[i], dots)) return value;
    }
  }
  return std::nullopt;
}

std::vector<NoteValue> TiedValues(const Fraction& start, const Fraction& duration, TupletRatio preferred) {
  std::vector<NoteValue> values;
  const std::optional<Fraction> end = start.Plus(duration);
  if (end && AppendTiedValues(start, *end, preferred, values)) return values;
  return ValuesInImpliedRatio(duration);
}

namespace {

// The whole number nearest to value (halves up).
std::optional<int64_t> Nearest(const Fraction& value) {
  const std::optional<Fraction> up = value.Plus(Fraction(1, 2));
  if (!up) return std::nullopt;
  return Floor(*up);
}

// |a - b| * divisions, or nothing past 64-bit terms.
std::optional<Fraction> DivisionsApart(const Fraction& a, const Fraction& b, int64_t divisions) {
  const std::optional<Fraction> difference = a.Minus(b);
  const std::optional<Fraction> in = difference ? difference->Times(Fraction(divisions)) : std::nullopt;
  if (!in) return std::nullopt;
  return *in < Fraction() ? Fraction().Minus(*in) : in;
}

}  // namespace

bool RoundedFrom(const NoteValue& written, const Fraction& duration, int64_t divisions) {
  if (divisions <= 0) return false;
  const Fraction exact = written.Duration();
  if (exact.IsZero() || exact.FitsDivisions(divisions)) return false;
  const std::optional<Fraction> apart = DivisionsApart(exact, duration, divisions);
  return apart && *apart < Fraction(1);
}

std::vector<RoundedValue> RoundedValues(const Fraction& duration, TupletRatio ratio, int64_t divisions) {
  if (ratio.IsNone() || !IsUsable(ratio) || divisions <= 0 || duration <= Fraction(0)) return {};
  const std::optional<Fraction> toTuplet = Fraction::Make(ratio.actual, ratio.normal);
  const std::optional<Fraction> fromTuplet = Fraction::Make(ratio.normal, ratio.actual);
  const std::optional<Fraction> inTuplet = toTuplet ? duration.Times(*toTuplet) : std::nullopt;
  if (!inTuplet || !fromTuplet) return {};
  // Each note of a group rounded on its own, a start inside a group of `actual` notes is off by up to half
  // a division for each note before it; a grid finer than twice that says nothing the rounding did not blur.
  const Fraction tolerance(ratio.actual, 2);
  std::optional<Fraction> total;
  for (Fraction grid(kCoarsestGridQuarters); grid >= Fraction(1, kFinestGridDivisor) && !total;
       grid = Fraction(grid.num(), grid.den() * 2)) {
    const std::optional<Fraction> unit = grid.Times(*fromTuplet);
    const std::optional<Fraction> unitDivisions = unit ? unit->Times(Fraction(divisions)) : std::nullopt;
    if (!unitDivisions || *unitDivisions <= Fraction(ratio.actual)) break;
    const std::optional<Fraction> cells = inTuplet->DividedBy(grid);
    const std::optional<int64_t> count = cells ? Nearest(*cells) : std::nullopt;
    if (!count || *count <= 0) continue;
    const std::optional<Fraction> exact = Fraction(*count).Times(*unit);
    const std::optional<Fraction> apart = exact ? DivisionsApart(*exact, duration, divisions) : std::nullopt;
    if (apart && *apart <= tolerance) total = Fraction(*count).Times(grid);
  }
  if (!total) return {};
  // A whole number of a power-of-two grid: plain values say it. The rounding is the first value's, whose
  // start the file rounded: the later ones lie on the ratio's own time.
  std::vector<RoundedValue> values;
  std::optional<Fraction> first = duration;
  for (NoteValue& value : TiedValues(Fraction(), *total)) {
    if (!value.ratio.IsNone()) return {};
    value.ratio = ratio;
    const Fraction exact = value.Duration();
    if (!values.empty() && first) first = first->Minus(exact);
    values.push_back({std::move(value), exact});
  }
  if (values.empty() || !first || *first <= Fraction(0)) return {};
  values.front().length = *first;
  return values;
}

}  // namespace musicxml
