// The study's plot: for each score (and all together), the share of captured notes that nothing, Brenvar/8ths
// and Brenvar/Quarters give back exactly, as clustered bars drawn by gnuplot. Used by app/study_command.h.
#pragma once

#include <string>
#include <vector>

#include "app/capture.h"
#include "app/study_figures.h"

namespace app {

// The gnuplot data: one line per score, then "All" when there are several: the quoted label (quotes,
// backquotes, backslashes and control bytes made '_') and the three percents, nothing first.
std::string PlotData(const std::vector<ScoreFigures>& scores);

// The gnuplot script, run in the plot's own folder: it reads "data.tsv" there and draws "plot.png" (900 by
// 500 pixels). It holds no text from the user or a score, only these fixed names and the capture's numbers.
std::string PlotScript(const CaptureOptions& options);

enum class PlotResult {
  Written,
  NoGnuplot,  // gnuplot is not on PATH: nothing written
  Failed,     // *error says why: nothing written
};

// Writes the plot to `target`: gnuplot runs in a temporary folder beside it (removed afterwards) on fixed
// file names, and the picture is renamed to `target` from here; the target appears only when gnuplot
// succeeded.
PlotResult WriteStudyPlot(const std::vector<ScoreFigures>& scores, const CaptureOptions& options,
                          const std::string& target, std::string* error);

}  // namespace app
