// What a command did to the selected measures, for a musician to read at a glance: per staff and layer, rows
// of measures with one token per entry, the score before the command above the score after it, each entry
// under its former self. Used by the host program's --show-changes (and so by scripts/demo) and by the
// brenvar program's preview.
//
//   staff 1, layer 1
//               m.9            m.10
//     before  | q  q  q.  re | e.  rs  q  e  e  q |
//     after   | q  q  h*  -- | q*  --  q  e  e  q |
//
// Tokens: w h q e s t for whole to 32nd, "." dotted, "3" a triplet value (e3: an 8th of a triplet), any
// other length in units; "r" before a rest; ":N" after a chord of N notes. In the after line "*" marks a
// changed entry and "--" one that is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/records.h"
#include "simhost/document.h"

namespace simhost {

// How many entries of the selected measures the command changed, by what happened to them.
struct ChangeCounts {
  int notesLengthened = 0;
  int restsShortened = 0;
  int restsDeleted = 0;
  int otherChanges = 0;  // anything else: a rest lengthened, a note shortened or deleted, an entry moved

  friend bool operator==(const ChangeCounts&, const ChangeCounts&) = default;
};

// "q", "e.", "h..", "e3"; a length without a name as its number of units ("640").
std::string DurationName(int16_t duration);

// "3 notes lengthened, 2 rests shortened, 4 rests deleted" (and the other changes, when there are any).
std::string SummaryLine(const ChangeCounts& counts);

// How the report names a layer's heading and a measure. The defaults name them as the host numbers them:
// "staff 1, layer 2" (layers from 1) and "m.9"; a program over a score passes its musicians' names. An empty
// legend keeps the standard one, whose sentence on layers fits the default names.
struct ChangeLabels {
  std::function<std::string(int16_t staff, int16_t layer)> layer = [](int16_t staff, int16_t layer) {
    return "staff " + std::to_string(staff) + ", layer " + std::to_string(layer + 1);
  };
  std::function<std::string(int measure)> measure = [](int measure) {
    return "m." + std::to_string(measure);
  };
  std::string legend;  // lines of "  " + text + "\n", shown under the title in place of the standard legend
};

// One layer of one measure before and after the command: the report's tokens, column by column (an entry
// above what became of it; "" before where an entry is new, "--" after where it is gone, "*" after a changed
// entry).
struct MeasureChanges {
  LayerKey key;
  std::vector<std::string> before;
  std::vector<std::string> after;
  bool changed = false;  // some column differs
};

// The cells of the report, in its order: by slot, then layer, then measure; every layer of a staff whose slot
// lies in the region's slot range that holds entries in its measure range, before or after, and every
// measure where it does. Adds what happened to *counts when counts is not null.
std::vector<MeasureChanges> CompareMeasures(const Document& before, const Document& after,
                                            const host::RegionRecord& region, ChangeCounts* counts = nullptr);

// The report over whole measures: every staff whose slot lies in the region's slot range, every measure of
// its measure range that holds entries on that staff, every layer with entries there. `before` and `after`
// are the document before and after the command; the result starts with `title` and ends with the summary.
// `width` is the line length the rows of measures are wrapped at.
std::string FormatChanges(const Document& before, const Document& after, const host::RegionRecord& region,
                          const std::string& title, ChangeCounts* counts = nullptr, int width = 100);
// The same report with the headings, measures and legend named by `labels`.
std::string FormatChanges(const Document& before, const Document& after, const host::RegionRecord& region,
                          const std::string& title, const ChangeLabels& labels,
                          ChangeCounts* counts = nullptr, int width = 100);

}  // namespace simhost
