// The study's plot drawn by gnuplot; see app/study_plot.h.
#include "app/study_plot.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/external_program.h"
#include "app/study_report.h"
#include "app/work_folder.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// A label as gnuplot data: printable ASCII only (each other code point one '?'), without quotes, backquotes
// or backslashes, so that it can stand in double quotes and never be read as code; past 40 characters its
// middle gives way to "..." (the ends of names tell them apart).
std::string PlainLabel(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: its code point has its '?' already
    const bool safe = c >= 0x20 && c < 0x7F && c != '"' && c != '\'' && c != '`' && c != '\\';
    plain += safe ? static_cast<char>(c) : '?';
  }
  return plain.size() <= 40 ? plain : plain.substr(0, 18) + "..." + plain.substr(plain.size() - 19);
}

void AddRow(std::string& data, int y, const std::string& label, const Figures& figures) {
  data += std::to_string(y) + " \"" + PlainLabel(label) + "\"";
  for (const Restored& restored : figures.restored) {
    char value[32];
    const double share = figures.captured == 0 ? 0.0 : 100.0 * restored.exact / figures.captured;
    std::snprintf(value, sizeof value, " %.1f", share);
    data += value;
  }
  data += "\n";
}

// The rows of the plot: each score, then "All" when there are several.
size_t PlotRows(const std::vector<ScoreFigures>& scores) {
  return scores.size() + (scores.size() > 1 ? 1 : 0);
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing flushes the buffer, so the test after it also catches a write that fails only at that
  // point, such as on a full disk.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

std::string PlotData(const std::vector<ScoreFigures>& scores) {
  std::string data =
      "# row from the bottom, score, then % of captured notes given back exactly: nothing, 8ths, quarters,\n"
      "# 8ths and quarters with the rests joined\n";
  int y = static_cast<int>(PlotRows(scores));  // the first score on top
  for (const ScoreFigures& score : scores)
    AddRow(data, y--, fs::path(score.path).stem().string(), score.total);
  if (scores.size() > 1) AddRow(data, y, "All", TotalOf(scores));
  return data;
}

bool NothingGivesBack(const std::vector<ScoreFigures>& scores) {
  for (const ScoreFigures& score : scores)
    if (score.total.restored[kNothing].exact > 0) return true;
  return false;
}

std::string PlotScript(size_t rows, bool withNothing, const StudyRun& run) {
  struct Series {
    int column;
    const char* title;
    const char* color;
  };
  std::vector<Series> series;
  if (withNothing) series.push_back({3, "nothing", "#9a9a9a"});
  series.push_back({4, "Brenvar/8ths", "#3b6fb6"});
  series.push_back({5, "Brenvar/Quarters", "#d9822b"});
  series.push_back({6, "Brenvar/8ths, rests joined", "#8fb3e3"});
  series.push_back({7, "Brenvar/Quarters, rests joined", "#f0bd8a"});
  // Each row 0.8 high, shared by its bars; the picture grows with the rows so that labels never overlap.
  const double bar = 0.8 / static_cast<double>(series.size());
  const int height = 150 + static_cast<int>(rows) * (12 + 18 * static_cast<int>(series.size()));
  char head[512];
  std::snprintf(head, sizeof head,
                "set terminal pngcairo noenhanced size 900,%d font \"DejaVu Sans,10\"\n"
                "set output \"study.png\"\n"
                "set title \"Written notes given back exactly after the %s capture (seed %llu)\"\n"
                "set xrange [0:108]\nset xtics 0,20,100\nset grid xtics\n"
                "set xlabel \"%% of the written notes\"\n"
                "set yrange [0.4:%zu.6]\nset ytics scale 0\n"
                "set key outside below horizontal\n"
                "set style fill solid 0.85 border -1\n"
                "plot \"study.dat\" using (0):1:(\"\"):ytic(2) with labels notitle",
                height, CaptureName(run.settings.kind).c_str(), static_cast<unsigned long long>(run.seed),
                rows);
  std::string script = head;
  for (size_t i = 0; i < series.size(); ++i) {
    // Bars from the top of the row down, the first series highest.
    const double offset = 0.4 - bar * (static_cast<double>(i) + 0.5);
    char plot[512];
    std::snprintf(plot, sizeof plot,
                  ", \\\n  \"study.dat\" using (0):($1+%.3f):(0):%d:($1+%.3f):($1+%.3f) with boxxyerror "
                  "title \"%s\" linecolor rgb \"%s\""
                  ", \\\n  \"study.dat\" using ($%d+1):($1+%.3f):(sprintf(\"%%.0f\", $%d)) with labels left "
                  "notitle",
                  offset, series[i].column, offset - bar / 2, offset + bar / 2, series[i].title,
                  series[i].color, series[i].column, offset, series[i].column);
    script += plot;
  }
  return script + "\n";
}

musicxml::Result<PlotResult> WriteStudyPlot(const std::vector<ScoreFigures>& scores, const StudyRun& run,
                                            const std::string& target) {
  using musicxml::Fail;
  if (!ProgramOnPath("gnuplot")) return musicxml::Ok(PlotResult::NoGnuplot);
  const fs::path targetPath(target);
  const WorkFolder work(".brenvar-plot-",
                        targetPath.parent_path().empty() ? "." : targetPath.parent_path().string());
  if (work.path().empty()) return Fail<PlotResult>(target + ": cannot make a temporary folder beside it");
  const fs::path folder(work.path());
  const fs::path png = folder / "study.png";
  if (!WriteText(folder / "study.dat", PlotData(scores)) ||
      !WriteText(folder / "study.gp", PlotScript(PlotRows(scores), NothingGivesBack(scores), run))) {
    return Fail<PlotResult>(work.path() + ": cannot write the plot's data");
  }
  const musicxml::Status ran = RunProgram({"gnuplot", "study.gp"}, work.path(), work.path() + "/gnuplot.log");
  if (!ran.ok()) return Fail<PlotResult>("gnuplot failed: " + ran.error);
  std::error_code ec;
  fs::rename(png, targetPath, ec);
  if (ec) return Fail<PlotResult>(target + ": cannot write the plot: " + ec.message());
  return musicxml::Ok(PlotResult::Written);
}

}  // namespace app
