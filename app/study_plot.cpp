// The study's plot drawn by gnuplot; see app/study_plot.h.
#include "app/study_plot.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/external_program.h"
#include "app/study_report.h"

namespace app {
namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string folders = path;
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end == start ? "." : folders.substr(start, end - start);
    if (::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The fixed names inside the plot's own folder: no path or name from the user or a score enters the script.
constexpr const char* kDataName = "data.tsv";
constexpr const char* kScriptName = "plot.gp";
constexpr const char* kPngName = "plot.png";
constexpr const char* kLogName = "gnuplot.log";

// A label as a quoted field of the data file: quotes, backquotes, backslashes and control bytes become '_',
// so a score's name can neither end the field nor reach gnuplot's command parser.
std::string DataLabel(const std::string& text) {
  std::string label = "\"";
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool plain = byte >= 0x20 && byte != 0x7f && c != '"' && c != '`' && c != '\\';
    label += plain ? c : '_';
  }
  return label + "\"";
}

void AddRow(std::string& data, const std::string& label, const Figures& figures) {
  data += DataLabel(label);
  for (const Restored& restored : figures.restored) {
    char value[32];
    const double share = figures.captured == 0 ? 0.0 : 100.0 * restored.exact / figures.captured;
    std::snprintf(value, sizeof value, " %.1f", share);
    data += value;
  }
  data += "\n";
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// A folder of its own inside dir, removed when this goes.
class PlotFolder {
 public:
  explicit PlotFolder(const fs::path& dir) {
    std::string pattern = (dir / ".brenvar-plot-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~PlotFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  PlotFolder(const PlotFolder&) = delete;
  PlotFolder& operator=(const PlotFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;  // "" when it could not be made
};

}  // namespace

std::string PlotData(const std::vector<ScoreFigures>& scores) {
  std::string data = "# score, then % of captured notes restored exactly: nothing, 8ths, quarters\n";
  for (const ScoreFigures& score : scores) AddRow(data, fs::path(score.path).stem().string(), score.total);
  if (scores.size() > 1) AddRow(data, "All", TotalOf(scores));
  return data;
}

std::string PlotScript(const CaptureOptions& options) {
  const std::string title = "Captured notes given back exactly as written (seed " +
                            std::to_string(options.generatorStart) + ", release gaps " +
                            std::to_string(options.minPercent) + "-" + std::to_string(options.maxPercent) +
                            " %)";
  // Three bars per cluster, each 1/4 wide: the first at x - 0.25, the last at x + 0.25.
  return "set terminal pngcairo noenhanced size 900,500 font \"DejaVu Sans,11\"\n"
         "set output \"" +
         std::string(kPngName) +
         "\"\n"
         "set title \"" +
         title +
         "\"\n"
         "set style data histogram\n"
         "set style histogram clustered gap 1\n"
         "set style fill solid 0.85 border -1\n"
         "set boxwidth 1\n"
         "set yrange [0:105]\n"
         "set ytics 0,20,100\n"
         "set grid ytics\n"
         "set ylabel \"% of captured notes\"\n"
         "set key top left\n"
         "data = \"" +
         std::string(kDataName) +
         "\"\n"
         "plot data using 2:xtic(1) title \"nothing\" linecolor rgb \"#9a9a9a\", \\\n"
         "     data using 3 title \"Brenvar/8ths\" linecolor rgb \"#3b6fb6\", \\\n"
         "     data using 4 title \"Brenvar/Quarters\" linecolor rgb \"#d9822b\", \\\n"
         "     data using ($0 - 0.25):($2 + 2):(sprintf(\"%.0f\", $2)) with labels notitle, \\\n"
         "     data using ($0):($3 + 2):(sprintf(\"%.0f\", $3)) with labels notitle, \\\n"
         "     data using ($0 + 0.25):($4 + 2):(sprintf(\"%.0f\", $4)) with labels notitle\n";
}

PlotResult WriteStudyPlot(const std::vector<ScoreFigures>& scores, const CaptureOptions& options,
                          const std::string& target, std::string* error) {
  if (!OnPath("gnuplot")) return PlotResult::NoGnuplot;
  const fs::path targetPath(target);
  const PlotFolder work(targetPath.parent_path().empty() ? fs::path(".") : targetPath.parent_path());
  if (work.path().empty()) {
    *error = target + ": cannot make a temporary folder beside it";
    return PlotResult::Failed;
  }
  const fs::path folder(work.path());
  if (!WriteText(folder / kDataName, PlotData(scores)) ||
      !WriteText(folder / kScriptName, PlotScript(options))) {
    *error = work.path() + ": cannot write the plot's data";
    return PlotResult::Failed;
  }
  std::string ran;
  if (!RunProgram({"gnuplot", kScriptName}, work.path(), (folder / kLogName).string(), &ran)) {
    *error = "gnuplot failed: " + ran;
    return PlotResult::Failed;
  }
  std::error_code ec;
  fs::rename(folder / kPngName, targetPath, ec);
  if (ec) {
    *error = target + ": cannot write the plot: " + ec.message();
    return PlotResult::Failed;
  }
  return PlotResult::Written;
}

}  // namespace app
