// The readable before-and-after report; see simhost/change_report.h.
#include "simhost/change_report.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "simhost/host_bytes.h"

namespace simhost {
namespace {

// Turns two states of a score into an aligned text report. CompareMeasures picks the layers and
// measures of a region and hands each pair of entry lists to Align, which matches entries by
// dynamic programming, renders them as tokens and tallies the differences through Count.
// FormatChanges wraps the resulting cells into rows under one heading per staff and layer, and
// AppendRow pads them so that both lines share their columns. One tally travels by reference from
// CompareMeasures through Align to Count, so it sums over the whole region.
struct NamedDuration {
  int16_t units;
  const char* name;
};

// Plain, dotted and double-dotted values, then the triplet values, which the host stores rounded either way
// (an 8th triplet is 341 or 342 units, so that three of them fill 1024).
constexpr NamedDuration kNamedDurations[] = {
    {4096, "w"},  {6144, "w."}, {7168, "w.."}, {2048, "h"}, {3072, "h."}, {3584, "h.."},
    {1024, "q"},  {1536, "q."}, {1792, "q.."}, {512, "e"},  {768, "e."},  {896, "e.."},
    {256, "s"},   {384, "s."},  {448, "s.."},  {128, "t"},  {192, "t."},  {2730, "w3"},
    {2731, "w3"}, {1365, "h3"}, {1366, "h3"},  {682, "q3"}, {683, "q3"},  {341, "e3"},
    {342, "e3"},  {170, "s3"},  {171, "s3"},   {85, "t3"},  {86, "t3"}};

constexpr const char* kLegend =
    "  w h q e s t: whole, half, quarter, 8th, 16th and 32nd note; \".\" dotted; \"3\" a triplet value\n"
    "  (e3: an 8th of a triplet); r a rest (re: an 8th rest); \":3\" a chord of 3 notes; other numbers are\n"
    "  units (1024 to a quarter note). Layers are numbered from 1, as Finale shows them. In the after\n"
    "  lines \"*\" marks a changed entry and \"--\" an entry that is gone (a rest shortened to nothing).\n";

constexpr const char* kBefore = "  before  ";
constexpr const char* kAfter = "  after   ";
constexpr size_t kMargin = 10;  // the width of kBefore and kAfter
constexpr const char* kGone = "--";

// One entry before the command above what became of it; an empty text where there is no entry.
struct Column {
  std::string before;
  std::string after;
};

struct Cell {
  std::string label;  // the measure as the labels name it
  std::vector<Column> columns;
};

// The count suffix starts at two notes: a quarter chord of three gives "q:3", a single quarter
// note "q", and a quarter rest "rq" whatever its noteCount holds.
std::string Token(const host::EntryRecord& entry) {
  std::string token = entry.IsNote() ? "" : "r";
  token += DurationName(entry.duration);
  if (entry.IsNote() && entry.noteCount > 1) {
    token += ':';
    token += std::to_string(entry.noteCount);
  }
  return token;
}

// Looks at kind, start and length alone. An entry whose notes or flags differ still counts as
// identical, so Align gives it no "*" and Count skips it.
bool Identical(const host::EntryRecord& a, const host::EntryRecord& b) {
  return a.IsNote() == b.IsNote() && a.position == b.position && a.duration == b.duration;
}

// The same entry, changed: a note keeps its start when it is lengthened, a rest its end when it is shortened.
bool Corresponds(const host::EntryRecord& a, const host::EntryRecord& b) {
  // A shared start or a shared end is enough. A rest at 1536 of 512 units, cut to 256 units at
  // 1792, still ends at 2048 and so matches. The ends are summed in 64 bits because a 32-bit
  // position near its limit would overflow.
  return a.IsNote() == b.IsNote() &&
         (a.position == b.position || int64_t{a.position} + a.duration == int64_t{b.position} + b.duration);
}

// Keeping one entry untouched (3) outweighs pairing two as changed (1 + 1), so Align prefers the
// alignment with more identical entries. Zero means the two may not be paired.
int Weight(const host::EntryRecord& a, const host::EntryRecord& b) {
  if (Identical(a, b)) return 3;
  return Corresponds(a, b) ? 1 : 0;
}

// A null pointer stands for the side where no entry exists; Align passes at least one. The two
// named changes compare lengths, so a note going from 1024 to 1536 units counts as lengthened even
// if its start moved too. A deleted note or a new entry falls through to otherChanges.
void Count(const host::EntryRecord* before, const host::EntryRecord* after, ChangeCounts& counts) {
  if (before != nullptr && after != nullptr) {
    if (Identical(*before, *after)) return;
    if (before->IsNote() && after->IsNote() && after->duration > before->duration) {
      ++counts.notesLengthened;
    } else if (!before->IsNote() && !after->IsNote() && after->duration < before->duration) {
      ++counts.restsShortened;
    } else {
      ++counts.otherChanges;
    }
  } else if (before != nullptr && !before->IsNote()) {
    ++counts.restsDeleted;
  } else {
    ++counts.otherChanges;
  }
}

// The record before that each record after is, by the host bytes the records carry: when every record
// before carries those derived for its own index and the records after name increasing indexes among them,
// each pairing an entry with one it can have become (a layer as the host serves and saves it). Empty
// otherwise.
std::vector<size_t> PairedByHostBytes(const std::vector<host::EntryRecord>& before,
                                      const std::vector<host::EntryRecord>& after, const LayerKey& key) {
  for (size_t i = 0; i < before.size(); ++i) {
    if (FindEntryHostIndex(before[i], key) != static_cast<int>(i)) return {};
  }
  std::vector<size_t> pairs;
  pairs.reserve(after.size());
  for (const host::EntryRecord& record : after) {
    const int index = FindEntryHostIndex(record, key);
    if (index < 0 || static_cast<size_t>(index) >= before.size() ||
        (!pairs.empty() && static_cast<size_t>(index) <= pairs.back()) ||
        Weight(before[static_cast<size_t>(index)], record) == 0)
      return {};
    pairs.push_back(static_cast<size_t>(index));
  }
  return pairs;
}

// In order, the record after paired with each record before (or none) in a layer too long for the
// quadratic alignment: by the host bytes where they name it, else each entry with the next one it can
// have become.
std::vector<Column> AlignLong(const std::vector<host::EntryRecord>& before,
                              const std::vector<host::EntryRecord>& after, const LayerKey& key,
                              ChangeCounts& counts) {
  const size_t n = before.size(), m = after.size();
  std::vector<size_t> pairs = PairedByHostBytes(before, after, key);
  if (pairs.size() != m) {
    pairs.clear();
    for (size_t i = 0, j = 0; i < n && j < m; ++i) {
      if (Weight(before[i], after[j]) == 0) continue;
      pairs.push_back(i);
      ++j;
    }
  }
  std::vector<Column> columns;
  columns.reserve(n + m - pairs.size());
  size_t j = 0;
  for (size_t i = 0; i < n; ++i) {
    if (j < pairs.size() && pairs[j] == i) {
      Count(&before[i], &after[j], counts);
      columns.push_back({Token(before[i]), Token(after[j]) + (Identical(before[i], after[j]) ? "" : "*")});
      ++j;
    } else {
      Count(&before[i], nullptr, counts);
      columns.push_back({Token(before[i]), kGone});
    }
  }
  for (; j < m; ++j) {
    Count(nullptr, &after[j], counts);
    columns.push_back({"", Token(after[j]) + "*"});
  }
  return columns;
}

// The most cells of the quadratic alignment: a layer of a measure, as scores and fixtures have them.
constexpr size_t kAlignedCells = size_t{1} << 20;

// Pairs each entry before with the entry it became, keeping the order of both (the command only changes
// lengths and positions and removes entries): the alignment that keeps the most entries as they were, or
// for a layer too long for it (memory and time would grow with the square of its length) AlignLong.
std::vector<Column> Align(const std::vector<host::EntryRecord>& before,
                          const std::vector<host::EntryRecord>& after, const LayerKey& key,
                          ChangeCounts& counts) {
  const size_t n = before.size(), m = after.size();
  if ((n + 1) * (m + 1) > kAlignedCells) return AlignLong(before, after, key, counts);
  std::vector<std::vector<int>> best(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      const int weight = Weight(before[i], after[j]);
      best[i][j] = std::max({best[i + 1][j], best[i][j + 1], weight > 0 ? weight + best[i + 1][j + 1] : 0});
    }
  }
  std::vector<Column> columns;
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    const int weight = i < n && j < m ? Weight(before[i], after[j]) : 0;
    if (weight > 0 && best[i][j] == weight + best[i + 1][j + 1]) {
      Count(&before[i], &after[j], counts);
      columns.push_back({Token(before[i]), Token(after[j]) + (Identical(before[i], after[j]) ? "" : "*")});
      ++i;
      ++j;
    } else if (i < n && (j == m || best[i][j] == best[i + 1][j])) {
      Count(&before[i], nullptr, counts);
      columns.push_back({Token(before[i]), kGone});
      ++i;
    } else {
      Count(nullptr, &after[j], counts);
      columns.push_back({"", Token(after[j]) + "*"});
      ++j;
    }
  }
  return columns;
}

// An absent layer and one with an empty list both give null, so callers treat them alike. The
// pointer leads into the document and lasts as long as that layer does.
const std::vector<host::EntryRecord>* Entries(const Document& document, const LayerKey& key) {
  const LayerContents* contents = document.FindLayer(key);
  return contents == nullptr || contents->entries.empty() ? nullptr : &contents->entries;
}

std::vector<size_t> ColumnWidths(const Cell& cell) {
  std::vector<size_t> widths;
  for (const Column& column : cell.columns)
    widths.push_back(std::max(column.before.size(), column.after.size()));
  return widths;
}

// Uses the two-space gap that AppendRow writes: column widths 1, 2 and 3 give 1 + (2 + 2) + (2 +
// 3) = 10. A width of 0 marks the first column, since no column is empty. A longer label widens
// the cell.
size_t CellWidth(const Cell& cell) {
  size_t width = 0;
  for (size_t w : ColumnWidths(cell)) width += (width == 0 ? 0 : 2) + w;
  return std::max(width, cell.label.size());
}

std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// One row of measures: the measure numbers, the entries before, and what became of them.
void AppendRow(const std::vector<Cell>& cells, std::string& out) {
  // The three lines grow in step: each cell adds two leading characters, its padded text and one
  // space. That is the width + 3 by which FormatChanges measures a cell when it wraps.
  std::string header(kMargin, ' '), before = kBefore, after = kAfter;
  for (const Cell& cell : cells) {
    const size_t width = CellWidth(cell);
    const std::vector<size_t> widths = ColumnWidths(cell);
    std::string top, bottom;
    for (size_t k = 0; k < cell.columns.size(); ++k) {
      if (k > 0) {
        top += "  ";
        bottom += "  ";
      }
      top += Pad(cell.columns[k].before, widths[k]);
      bottom += Pad(cell.columns[k].after, widths[k]);
    }
    header += "  " + Pad(cell.label, width) + " ";
    before += "| " + Pad(top, width) + " ";
    after += "| " + Pad(bottom, width) + " ";
  }
  out += TrimRight(header) + "\n" + before + "|\n" + after + "|\n";
}

}  // namespace

// Needs an exact match: 341 and 342 both give "e3", while 640, zero or a negative length comes
// back as digits.
std::string DurationName(int16_t duration) {
  for (const NamedDuration& named : kNamedDurations) {
    if (named.units == duration) return named.name;
  }
  return std::to_string(duration);
}

std::string SummaryLine(const ChangeCounts& counts) {
  const auto phrase = [](int count, const char* one, const char* many, const char* what) {
    return std::to_string(count) + " " + (count == 1 ? one : many) + " " + what;
  };
  std::string line = phrase(counts.notesLengthened, "note", "notes", "lengthened") + ", " +
                     phrase(counts.restsShortened, "rest", "rests", "shortened") + ", " +
                     phrase(counts.restsDeleted, "rest", "rests", "deleted");
  // The empty last argument leaves a space at the end of the phrase, which TrimRight removes
  // below.
  if (counts.otherChanges > 0)
    line += ", " + phrase(counts.otherChanges, "other change", "other changes", "");
  return TrimRight(line);
}

std::vector<MeasureChanges> CompareMeasures(const Document& before, const Document& after,
                                            const host::RegionRecord& region, ChangeCounts* countsOut) {
  ChangeCounts counts;
  std::vector<MeasureChanges> cells;
  for (int slot = region.startSlot; slot <= region.endSlot; ++slot) {
    const Staff* staff = before.FindSlot(slot);
    if (staff == nullptr) continue;
    // The layers of this staff that hold entries in the measures, before or after, and their measures.
    std::map<int, std::set<int>> layers;
    for (const Document* document : {&before, &after}) {
      for (const auto& [key, contents] : document->layers) {
        if (key.staff == staff->number && !contents.entries.empty() && key.measure >= region.startMeasure &&
            key.measure <= region.endMeasure) {
          layers[key.layer].insert(key.measure);
        }
      }
    }
    for (const auto& [layer, measures] : layers) {
      for (int measure : measures) {
        const LayerKey key{staff->number, static_cast<int16_t>(measure), static_cast<int16_t>(layer)};
        static const std::vector<host::EntryRecord> kNone;
        const std::vector<host::EntryRecord>* was = Entries(before, key);
        const std::vector<host::EntryRecord>* is = Entries(after, key);
        MeasureChanges cell{key, {}, {}, false};
        for (Column& column :
             Align(was != nullptr ? *was : kNone, is != nullptr ? *is : kNone, key, counts)) {
          cell.changed = cell.changed || column.before != column.after;
          cell.before.push_back(std::move(column.before));
          cell.after.push_back(std::move(column.after));
        }
        cells.push_back(std::move(cell));
      }
    }
  }
  if (countsOut != nullptr) *countsOut = counts;
  return cells;
}

std::string FormatChanges(const Document& before, const Document& after, const host::RegionRecord& region,
                          const std::string& title, ChangeCounts* countsOut, int width) {
  return FormatChanges(before, after, region, title, ChangeLabels{}, countsOut, width);
}

std::string FormatChanges(const Document& before, const Document& after, const host::RegionRecord& region,
                          const std::string& title, const ChangeLabels& labels, ChangeCounts* countsOut,
                          int width) {
  ChangeCounts counts;
  const std::vector<MeasureChanges> cells = CompareMeasures(before, after, region, &counts);
  std::string body;
  std::vector<Cell> row;
  size_t rowWidth = kMargin + 1;
  for (size_t k = 0; k < cells.size(); ++k) {
    const LayerKey& key = cells[k].key;
    // Comparing with the previous cell is enough, because CompareMeasures delivers all measures of
    // one staff and layer in a row.
    if (k == 0 || key.staff != cells[k - 1].key.staff || key.layer != cells[k - 1].key.layer) {
      body += '\n';
      body += labels.layer(key.staff, key.layer);
      if (before.shownLayers.count(key.layer) == 0) body += " (hidden)";
      body += "\n";
    }
    Cell cell{labels.measure(key.measure), {}};
    for (size_t c = 0; c < cells[k].before.size(); ++c)
      cell.columns.push_back({cells[k].before[c], cells[k].after[c]});
    const size_t cellWidth = CellWidth(cell) + 3;
    // The row must hold something first, so a cell wider than the line gets a row of its own. At
    // width 100 the row starts at 11; cells of 30 bring it to 41 and 71, and a third would make
    // 101, so it wraps.
    if (!row.empty() && rowWidth + cellWidth > static_cast<size_t>(width)) {
      AppendRow(row, body);
      row.clear();
      rowWidth = kMargin + 1;
    }
    row.push_back(std::move(cell));
    rowWidth += cellWidth;
    const bool lastOfLayer =
        k + 1 == cells.size() || cells[k + 1].key.staff != key.staff || cells[k + 1].key.layer != key.layer;
    if (lastOfLayer) {
      AppendRow(row, body);
      row.clear();
      rowWidth = kMargin + 1;
    }
  }
  if (body.empty()) body = "\n  (the selection holds no entries)\n";
  if (countsOut != nullptr) *countsOut = counts;
  return title + "\n" + (labels.legend.empty() ? std::string(kLegend) : labels.legend) + body +
         "\nSummary: " + SummaryLine(counts) + ".\n";
}

}  // namespace simhost
