// What a command did to the selected measures, for a musician to read at a glance: per staff and layer, rows
// of measures with one token per entry, the score before the command above the score after it, each entry
// under its former self. Used by the host program's --show-changes (and so by scripts/demo).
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
#include <string>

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

// The report over whole measures: every staff whose slot lies in the region's slot range, every measure of
// its measure range that holds entries on that staff, every layer with entries there. `before` and `after`
// are the document before and after the command; the result starts with `title` and ends with the summary.
// `width` is the line length the rows of measures are wrapped at.
std::string FormatChanges(const Document& before, const Document& after, const host::RegionRecord& region,
                          const std::string& title, ChangeCounts* counts = nullptr, int width = 100);

}  // namespace simhost
