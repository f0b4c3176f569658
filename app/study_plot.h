// The study's plot: for each score (and all together), the share of captured notes that nothing, Brenvar/8ths
// and Brenvar/Quarters give back exactly, as horizontal bars drawn by gnuplot. Used by app/study_command.h.
#pragma once

#include <string>
#include <vector>

#include "app/study_figures.h"
#include "app/study_report.h"
#include "musicxml/result.h"

namespace app {

// The gnuplot data: one line per score, then "All" when there are several: the row (the first score
// highest), the label in quotes (PlainLabel: plain characters, no quote, backquote or backslash) and the
// three percents, nothing first.
std::string PlotData(const std::vector<ScoreFigures>& scores);

// The gnuplot script that draws study.dat into study.png, both in its working folder, as horizontal bars:
// one row per score, a bar per way (nothing only when `withNothing`), the picture's height growing with
// `rows` so that 1 to 50 scores stay readable, the key below the bars. No path or label is in it.
std::string PlotScript(size_t rows, bool withNothing, const StudyRun& run);

enum class PlotResult {
  Written,
  NoGnuplot,  // gnuplot is not on PATH: nothing written
};

// Writes the plot to `target`, through a temporary folder beside it that is removed afterwards; the target
// appears only when gnuplot succeeded. On an error nothing is written.
musicxml::Result<PlotResult> WriteStudyPlot(const std::vector<ScoreFigures>& scores, const StudyRun& run,
                                            const std::string& target);

}  // namespace app
