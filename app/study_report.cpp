// The study's table and JSON; see app/study_report.h.
#include "app/study_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/display_width.h"
#include "musicxml/score_run.h"

namespace app {
namespace {

// The first column's width: the widest label and a space, at least 32 columns.
size_t NameWidth(const std::vector<ScoreFigures>& scores) {
  size_t width = 31;
  for (const ScoreFigures& score : scores) {
    width = std::max(width, DisplayWidth(std::filesystem::path(score.path).filename().string()));
    for (const PartFigures& part : score.parts) width = std::max(width, 2 + DisplayWidth(part.label));
  }
  return width + 1;
}

double Share(int count, int total) { return total == 0 ? 0.0 : static_cast<double>(count) / total; }

// A fraction kept to four places, so that the JSON reads as the table does.
double Rounded(double share) { return std::round(share * 10000.0) / 10000.0; }

// "  12   0.7 %" in a fixed width.
std::string Cell(int count, int total) {
  char text[32];
  std::snprintf(text, sizeof text, "%6d %5.1f %%", count, 100.0 * Share(count, total));
  return text;
}

std::string Number(int value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*d", width, value);
  return text;
}

// The rests a command shortened or removed: one edit each, as a musician counts them.
int RestsChanged(const simhost::ChangeCounts& counts) { return counts.restsShortened + counts.restsDeleted; }

void WrittenRows(std::string& text, size_t nameWidth, const std::string& name, const Figures& figures) {
  for (const int16_t command : {musicxml::kEighthsCommand, musicxml::kQuartersCommand}) {
    const simhost::ChangeCounts& counts = figures.written[static_cast<size_t>(command)];
    const bool first = command == musicxml::kEighthsCommand;
    text += PadToWidth(first ? name : "", nameWidth) +
            (first ? Number(figures.notes, 6) + Number(figures.rests, 6) : std::string(12, ' '));
    text += "   " + PadToWidth(WayName(1 + command), 9);
    text += Cell(counts.notesLengthened, figures.notes) + "      " +
            Cell(RestsChanged(counts), figures.rests) + "\n";
  }
}

void CapturedRows(std::string& text, size_t nameWidth, const std::string& name, const Figures& figures) {
  for (int way = 0; way < kWays; ++way) {
    const Restored& restored = figures.restored[static_cast<size_t>(way)];
    const bool first = way == kNothing;
    text += PadToWidth(first ? name : "", nameWidth) +
            (first ? Number(figures.captured, 8) + Number(figures.held, 6) : std::string(14, ' '));
    text += "   " + PadToWidth(WayName(way), 9);
    text += Cell(restored.exact, figures.captured) + "  " + Cell(restored.short_, figures.captured) + "  " +
            Cell(restored.past, figures.captured) + "\n";
  }
}

nlohmann::ordered_json CountsJson(const simhost::ChangeCounts& counts, int notes, int rests) {
  nlohmann::ordered_json json = {{"notesLengthened", counts.notesLengthened},
                                 {"restsShortened", counts.restsShortened},
                                 {"restsRemoved", counts.restsDeleted},
                                 {"restsChanged", RestsChanged(counts)},
                                 {"otherChanges", counts.otherChanges}};
  json["share"] = {{"notesLengthened", Rounded(Share(counts.notesLengthened, notes))},
                   {"restsChanged", Rounded(Share(RestsChanged(counts), rests))}};
  return json;
}

nlohmann::ordered_json FiguresJson(const Figures& figures) {
  nlohmann::ordered_json json = {
      {"entries", figures.Entries()}, {"notes", figures.notes}, {"rests", figures.rests}};
  json["written"] = nlohmann::ordered_json::object();
  for (const int16_t command : {musicxml::kEighthsCommand, musicxml::kQuartersCommand}) {
    json["written"][WayName(1 + command)] =
        CountsJson(figures.written[static_cast<size_t>(command)], figures.notes, figures.rests);
  }
  nlohmann::ordered_json captured = {{"notes", figures.captured}, {"held", figures.held}};
  for (int way = 0; way < kWays; ++way) {
    const Restored& restored = figures.restored[static_cast<size_t>(way)];
    captured[WayName(way)] = {{"exact", restored.exact},
                              {"short", restored.short_},
                              {"past", restored.past},
                              {"share",
                               {{"exact", Rounded(Share(restored.exact, figures.captured))},
                                {"short", Rounded(Share(restored.short_, figures.captured))},
                                {"past", Rounded(Share(restored.past, figures.captured))}}}};
  }
  json["captured"] = captured;
  return json;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string AllLabel(size_t scores) {
  return scores == 1 ? "All (1 score)" : "All (" + std::to_string(scores) + " scores)";
}

}  // namespace

std::string WayName(int way) {
  if (way == kNothing) return "nothing";
  return way - 1 == musicxml::kEighthsCommand ? "8ths" : "quarters";
}

Figures TotalOf(const std::vector<ScoreFigures>& scores) {
  Figures total;
  for (const ScoreFigures& score : scores) total += score.total;
  return total;
}

std::string StudyTable(const std::vector<ScoreFigures>& scores, const CaptureOptions& options) {
  const size_t nameWidth = NameWidth(scores);
  std::string text =
      "As written: the notes each command lengthens, as a share of all notes (a chord is one), and the\n"
      "rests it shortens or removes, as a share of all rests\n\n";
  text += PadToWidth("score, part", nameWidth) +
          " notes rests   command     lengthened      rests shortened or removed\n";
  for (const ScoreFigures& score : scores) {
    WrittenRows(text, nameWidth, FileName(score.path), score.total);
    if (score.parts.size() > 1) {
      for (const PartFigures& part : score.parts)
        WrittenRows(text, nameWidth, "  " + part.label, part.figures);
    }
  }
  if (scores.size() > 1) WrittenRows(text, nameWidth, AllLabel(scores.size()), TotalOf(scores));

  text +=
      "\nAs captured (seed " + std::to_string(options.generatorStart) + ", release gaps of " +
      std::to_string(options.minPercent) + "-" + std::to_string(options.maxPercent) +
      " % of each note): the captured notes that each way gives back\nexactly as written, leaves short, or "
      "lengthens past what was written\n\n";
  text += PadToWidth("score, part", nameWidth) +
          "captured  held   way             exact          short           past\n";
  for (const ScoreFigures& score : scores) {
    CapturedRows(text, nameWidth, FileName(score.path), score.total);
    if (score.parts.size() > 1) {
      for (const PartFigures& part : score.parts)
        CapturedRows(text, nameWidth, "  " + part.label, part.figures);
    }
  }
  if (scores.size() > 1) CapturedRows(text, nameWidth, AllLabel(scores.size()), TotalOf(scores));
  return text;
}

nlohmann::ordered_json StudyJson(const std::vector<ScoreFigures>& scores, const CaptureOptions& options) {
  nlohmann::ordered_json json;
  json["seed"] = options.generatorStart;
  json["gap"] = {{"minPercent", options.minPercent}, {"maxPercent", options.maxPercent}};
  json["scores"] = nlohmann::ordered_json::array();
  for (const ScoreFigures& score : scores) {
    nlohmann::ordered_json entry = {{"score", score.path}, {"carriedVoices", score.carriedVoices}};
    entry["figures"] = FiguresJson(score.total);
    entry["parts"] = nlohmann::ordered_json::array();
    for (const PartFigures& part : score.parts) {
      entry["parts"].push_back(
          {{"part", part.id}, {"partName", part.name}, {"figures", FiguresJson(part.figures)}});
    }
    json["scores"].push_back(entry);
  }
  json["total"] = FiguresJson(TotalOf(scores));
  return json;
}

}  // namespace app
