// `brenvar study`; see app/study_command.h.
#include "app/study_command.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "app/app_main.h"
#include "app/study_figures.h"
#include "app/study_plot.h"
#include "app/study_report.h"
#include "musicxml/reader.h"
#include "simhost/printable_text.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Only the last suffix counts, dot included: "Song.XML" is taken as ".xml", while "song.xml.bak"
// has the extension ".bak" and is refused.
bool IsScoreName(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".musicxml" || extension == ".xml" || extension == ".mxl";
}

// Parses a whole number with spaces allowed around it but not inside. It checks no range, which
// lets RunStudy use it for milliseconds too; a minus sign is accepted, so callers must test the
// lower bound. After a failure value may still have changed: "45x" stores 45 and returns false.
bool ParsePercent(std::string_view text, int& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character it cannot use, so the end pointer must be
  // compared as well, or "10.5" would pass as 10. Empty text fails through ec.
  return ec == std::errc() && end == text.data() + text.size();
}

// Returns the error status so that a caller can report and leave in one statement.
int Fail(std::ostream& err, const std::string& message) {
  err << "brenvar: " << simhost::PrintableText(message, true) << "\n";
  return kExitError;
}

}  // namespace

std::optional<uint64_t> ParseSeed(const std::string& text) {
  std::string_view digits(text);
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  // The first character must be a digit, which turns away empty text and any sign before the
  // number is parsed.
  if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits.front()))) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Two kinds of failure meet here: 18446744073709551616, one past the largest value, sets ec,
  // while "1.5" parses as 1 and is caught because the end pointer stops at the point.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The text is split at its first dash, so "10-45" gives 10 and 45. A leading dash leaves an empty
// left side, which does not parse; "10--5" does parse, as 10 and -5, and is refused by the range
// check.
std::optional<CaptureOptions> ParseGap(const std::string& text, uint64_t generatorStart) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  CaptureOptions options;
  options.generatorStart = generatorStart;
  const std::string_view all(text);
  if (!ParsePercent(all.substr(0, dash), options.minPercent) ||
      !ParsePercent(all.substr(dash + 1), options.maxPercent))
    return std::nullopt;
  // With the lower bound on the minimum, the upper bound on the maximum and the two in order, both
  // values are held to 1 to 99.
  if (options.minPercent < 1 || options.maxPercent > 99 || options.minPercent > options.maxPercent)
    return std::nullopt;
  return options;
}

// Inputs keep the order given, and a file reached twice, by name and through its folder, is listed
// twice. The first bad input ends the search with an error.
musicxml::Result<std::vector<std::string>> StudyFiles(const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
      if (!fs::exists(input, ec)) return {std::nullopt, input + ": no such file or folder"};
      files.push_back(input);
      continue;
    }
    std::vector<std::string> found;
    // Only the folder's own entries are looked at; subfolders are not entered.
    for (const fs::directory_entry& entry : fs::directory_iterator(input, ec)) {
      if (entry.is_regular_file(ec) && IsScoreName(entry.path())) found.push_back(entry.path().string());
    }
    if (ec) return {std::nullopt, input + ": cannot read this folder: " + ec.message()};
    if (found.empty())
      return {std::nullopt, input + ": no MusicXML scores (.musicxml, .xml, .mxl) in this folder"};
    // A directory iterator gives entries in no specified order, so the sort is what makes the
    // order of scores the same from run to run. It covers this folder's files only, not the inputs
    // before it.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return {files, {}};
}

// All options are checked before any score is read, and every score is studied before anything
// goes to out, so a bad option or an unreadable score leaves no partial table. Notes are gathered
// on the way and written to err at the end.
int RunStudy(const StudyOptions& options, std::ostream& out, std::ostream& err) {
  const std::optional<uint64_t> seed = ParseSeed(options.seed);
  if (!seed) {
    return Fail(err, "--seed takes a whole number from 0 to " +
                         std::to_string(std::numeric_limits<uint64_t>::max()) + ", not '" + options.seed +
                         "'");
  }
  const std::optional<uint64_t> seeds = ParseSeed(options.seeds);
  if (!seeds || *seeds < 1 || *seeds > 100)
    return Fail(err, "--seeds takes a whole number from 1 to 100, not '" + options.seeds + "'");
  StudySettings settings;
  if (options.capture == "simple") {
    settings.kind = CaptureKind::Simple;
  } else if (options.capture == "quantized") {
    settings.kind = CaptureKind::Quantized;
  } else if (options.capture == "played") {
    settings.kind = CaptureKind::Played;
  } else {
    return Fail(err, "--capture takes simple, quantized or played, not '" + options.capture + "'");
  }
  // The gap is checked whatever the capture kind, and so is the release range below; a malformed
  // value is an error even when the chosen capture does not use it.
  const std::optional<CaptureOptions> capture = ParseGap(options.gap, *seed);
  if (!capture) {
    return Fail(err,
                "--gap '" + options.gap +
                    "' is not a range of whole percents MIN-MAX with 1 <= MIN <= MAX <= 99, such as 10-45");
  }
  settings.gaps = *capture;
  const size_t dash = options.release.find('-');
  int minMs = 0, maxMs = 0;
  // The dash test comes first because the substr calls need a valid position. Unlike the percents,
  // a minimum of 0 is allowed here. The bounds are tested only after both numbers have parsed.
  if (dash == std::string::npos || !ParsePercent(std::string_view(options.release).substr(0, dash), minMs) ||
      !ParsePercent(std::string_view(options.release).substr(dash + 1), maxMs) || minMs < 0 ||
      minMs > maxMs || maxMs > 1000) {
    return Fail(
        err,
        "--release '" + options.release +
            "' is not a range of whole milliseconds MIN-MAX with 0 <= MIN <= MAX <= 1000, such as 20-120");
  }
  settings.performance.minGapMs = minMs;
  settings.performance.maxGapMs = maxMs;
  musicxml::Result<std::vector<std::string>> files = StudyFiles(options.inputs);
  if (!files.ok()) return Fail(err, files.error);

  std::vector<ScoreFigures> scores;
  std::vector<std::vector<ScoreFigures>> others;  // by seed after the first, then by score
  std::vector<std::string> notes;
  for (const std::string& path : *files.value) {
    musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScoreAt(path);
    if (!score.ok()) return Fail(err, score.error);
    for (uint64_t k = 0; k < *seeds; ++k) {
      // Each seed starts from a fresh copy of the settings. Both generators are set, because the
      // simple capture draws from gaps and the other two from performance.
      StudySettings run = settings;
      run.gaps.generatorStart = *seed + k;  // wraps past 2^64 - 1, as the seeds of a range may
      run.performance.generatorStart = *seed + k;
      musicxml::Result<ScoreFigures> figures = StudyScore(*score.value, run);
      // MuseScore's import now and then writes a voice our reader refuses (a backup past the start of its
      // measure): that seed is left out of the spread, and said so; the first seed must read.
      if (!figures.ok() && (k == 0 || settings.kind != CaptureKind::Played)) return Fail(err, figures.error);
      if (!figures.ok()) {
        notes.push_back("seed " + std::to_string(*seed + k) + " left out of the spread: " + figures.error);
        // A placeholder marked as failed takes the place of the missing figures, so that others[k
        // - 1] keeps one entry per score, at the same index as in scores.
        figures.value = ScoreFigures{};
        figures.value->path = path;
        figures.value->failed = true;
      }
      if (k == 0) {
        scores.push_back(std::move(*figures.value));
      } else {
        // Seed k is stored in row k - 1, since the first seed goes to scores. The max keeps the
        // rows already there: with 5 seeds, the second score comes back to k = 1 while others has
        // 4 rows, and a plain resize to 1 would drop three.
        others.resize(std::max<size_t>(others.size(), k));
        others[k - 1].push_back(std::move(*figures.value));
      }
    }
    // The notes about a score are taken from its first seed only, so they appear once per score
    // and not once per seed.
    const ScoreFigures& first = scores.back();
    if (first.carriedVoices > 0) {
      notes.push_back(path + ": " + std::to_string(first.carriedVoices) +
                      " voices of measures carried unchanged are left out of the study");
    }
    if (first.acrossParts) {
      notes.push_back(path +
                      ": MuseScore's import did not keep the score's parts: notes were matched by pitch "
                      "and onset across all its parts");
    }
  }
  const StudyRun study{settings, *seed, static_cast<int>(*seeds), others};

  out << "Brenvar study of " << scores.size() << (scores.size() == 1 ? " score" : " scores") << "\n\n"
      << StudyTable(scores, study);
  int status = kExitOk;
  if (!options.outDir.empty()) {
    std::error_code ec;
    fs::create_directories(options.outDir, ec);
    // The outcome is judged by whether the folder exists now, not by the error code of
    // create_directories.
    if (!fs::is_directory(options.outDir, ec)) return Fail(err, options.outDir + ": cannot make this folder");
    const std::string json = (fs::path(options.outDir) / "study.json").string();
    const std::string png = (fs::path(options.outDir) / "study.png").string();
    // The JSON is written before the plot is tried, so it remains on disk when plotting fails or
    // gnuplot is absent.
    const musicxml::Status wrote =
        musicxml::WriteFileAtomically(json, StudyJson(scores, study).dump(2) + "\n");
    if (!wrote.ok()) return Fail(err, wrote.error);
    out << "\nWrote " << simhost::PrintableText(json);
    // The line "Wrote ..." is still open at this point, and each of the three branches has to end
    // it. A plot error sets the status but does not return, so the gathered notes are still
    // printed.
    const musicxml::Result<PlotResult> plot = WriteStudyPlot(scores, study, png);
    if (!plot.ok()) {
      out << "\n";
      err << "brenvar: " << simhost::PrintableText(png + ": " + plot.error, true) << "\n";
      status = kExitError;
    } else if (*plot.value == PlotResult::NoGnuplot) {
      out << "\n";
      notes.push_back("gnuplot is not installed (Debian package gnuplot-nox): no plot written");
    } else {
      out << " and " << simhost::PrintableText(png) << "\n";
    }
  }
  for (const std::string& note : notes) err << "note: " << simhost::PrintableText(note) << "\n";
  return status;
}

}  // namespace app
