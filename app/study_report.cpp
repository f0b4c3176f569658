// The study's table and JSON; see app/study_report.h.
#include "app/study_report.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "musicxml/score_run.h"
#include "simhost/printable_text.h"

namespace app {
namespace {

constexpr int kNameWidth = 32;

double Share(int count, int total) { return total == 0 ? 0.0 : static_cast<double>(count) / total; }

// A fraction kept to four places, so that the JSON reads as the table does.
double Rounded(double share) { return std::round(share * 10000.0) / 10000.0; }

// "  12   0.7 %" in a fixed width.
std::string Cell(int count, int total) {
  char text[32];
  std::snprintf(text, sizeof text, "%6d %5.1f %%", count, 100.0 * Share(count, total));
  return text;
}

std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string Number(int value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*d", width, value);
  return text;
}

int Changed(const simhost::ChangeCounts& counts) {
  return counts.notesLengthened + counts.restsShortened + counts.restsDeleted + counts.otherChanges;
}

void WrittenRows(std::string& text, const std::string& name, const Figures& figures) {
  for (const int16_t command : {musicxml::kEighthsCommand, musicxml::kQuartersCommand}) {
    const simhost::ChangeCounts& counts = figures.written[static_cast<size_t>(command)];
    const bool first = command == musicxml::kEighthsCommand;
    text +=
        Padded(first ? name : "", kNameWidth) + (first ? Number(figures.Entries(), 8) : std::string(8, ' '));
    text += "   " + Padded(WayName(1 + command), 9);
    text += Cell(counts.notesLengthened, figures.Entries()) + "  " +
            Cell(counts.restsShortened, figures.Entries()) + "  " +
            Cell(counts.restsDeleted, figures.Entries()) + "  " + Cell(Changed(counts), figures.Entries()) +
            "\n";
  }
}

void CapturedRows(std::string& text, const std::string& name, const Figures& figures) {
  for (int way = 0; way < kWays; ++way) {
    const Restored& restored = figures.restored[static_cast<size_t>(way)];
    const bool first = way == kNothing;
    text += Padded(first ? name : "", kNameWidth) +
            (first ? Number(figures.captured, 8) + Number(figures.held, 6) : std::string(14, ' '));
    text += "   " + Padded(WayName(way), 9);
    text += Cell(restored.exact, figures.captured) + "  " + Cell(restored.short_, figures.captured) + "  " +
            Cell(restored.past, figures.captured) + "\n";
  }
}

nlohmann::ordered_json CountsJson(const simhost::ChangeCounts& counts, int entries) {
  nlohmann::ordered_json json = {{"notesLengthened", counts.notesLengthened},
                                 {"restsShortened", counts.restsShortened},
                                 {"restsRemoved", counts.restsDeleted},
                                 {"otherChanges", counts.otherChanges},
                                 {"changed", Changed(counts)}};
  json["share"] = {{"notesLengthened", Rounded(Share(counts.notesLengthened, entries))},
                   {"restsShortened", Rounded(Share(counts.restsShortened, entries))},
                   {"restsRemoved", Rounded(Share(counts.restsDeleted, entries))},
                   {"otherChanges", Rounded(Share(counts.otherChanges, entries))},
                   {"changed", Rounded(Share(Changed(counts), entries))}};
  return json;
}

nlohmann::ordered_json FiguresJson(const Figures& figures) {
  nlohmann::ordered_json json = {
      {"entries", figures.Entries()}, {"notes", figures.notes}, {"rests", figures.rests}};
  json["written"] = nlohmann::ordered_json::object();
  for (const int16_t command : {musicxml::kEighthsCommand, musicxml::kQuartersCommand}) {
    json["written"][WayName(1 + command)] =
        CountsJson(figures.written[static_cast<size_t>(command)], figures.Entries());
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

std::string FileName(const std::string& path) {
  return simhost::PrintableText(std::filesystem::path(path).filename().string());
}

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
  std::string text =
      "As written: the entries each command changes, as shares of all entries (notes and rests)\n\n";
  text += Padded("score, part", kNameWidth) +
          " entries   command     lengthened      shortened        removed" + "        changed\n";
  for (const ScoreFigures& score : scores) {
    WrittenRows(text, FileName(score.path), score.total);
    if (score.parts.size() > 1) {
      for (const PartFigures& part : score.parts)
        WrittenRows(text, "  " + simhost::PrintableText(part.label), part.figures);
    }
  }
  if (scores.size() > 1) WrittenRows(text, AllLabel(scores.size()), TotalOf(scores));

  text +=
      "\nAs captured (seed " + std::to_string(options.generatorStart) + ", release gaps of " +
      std::to_string(options.minPercent) + "-" + std::to_string(options.maxPercent) +
      " % of each note): the captured notes that each way gives back\nexactly as written, leaves short, or "
      "lengthens past what was written\n\n";
  text += Padded("score, part", kNameWidth) +
          "captured  held   way             exact          short           past\n";
  for (const ScoreFigures& score : scores) {
    CapturedRows(text, FileName(score.path), score.total);
    if (score.parts.size() > 1) {
      for (const PartFigures& part : score.parts)
        CapturedRows(text, "  " + simhost::PrintableText(part.label), part.figures);
    }
  }
  if (scores.size() > 1) CapturedRows(text, AllLabel(scores.size()), TotalOf(scores));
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
