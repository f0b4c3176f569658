// The study's tables and JSON; see app/study_report.h.
#include "app/study_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/display_width.h"
#include "app/quantized_capture.h"
#include "musicxml/score_run.h"
#include "simhost/printable_text.h"

namespace app {
namespace {

// Turns the study's counts into two outputs, a fixed-width text table and a JSON object.
// StudyTable and StudyJson each walk the scores and their parts, then add the sum from TotalOf,
// with small row or object builders doing the work for one set of figures. Both take way names
// from WayName and ranges over the seeds from SpreadOf, so the two outputs agree. Counts become
// fractions here, where an empty total gives 0 instead of a division by zero. Ways are indexed 0
// to kWays - 1 throughout, except in Figures::written, which has no entry for doing nothing and is
// shifted down by one.
double Share(int count, int total) { return total == 0 ? 0.0 : static_cast<double>(count) / total; }

// A fraction kept to four places, so that the JSON reads as the table does.
double Rounded(double share) { return std::round(share * 10000.0) / 10000.0; }

// "  12   0.7 %" in a fixed width.
std::string Cell(int count, int total) {
  char text[32];
  // The count takes 6 columns, a space follows, and the percent takes 5 plus " %", 14 in all.
  // These are minimum widths: a count of seven digits pushes the rest of its row to the right.
  std::snprintf(text, sizeof text, "%6d %5.1f %%", count, 100.0 * Share(count, total));
  return text;
}

// " 0.7 %" in a fixed width.
std::string Percent(double share) {
  char text[32];
  // 8 columns in all, which the blank standing in for the first way's spoiled cell in CapturedRows
  // must match.
  std::snprintf(text, sizeof text, "%6.1f %%", 100.0 * share);
  return text;
}

std::string Number(int value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*d", width, value);
  return text;
}

// A score's file name and a part's label as the table shows them: text from the score or the command line,
// so printed through PrintableText.
std::string FileName(const std::string& path) {
  // Only the last part of the path is shown, so files of the same name in different folders look
  // alike in the table; the JSON carries the path as given.
  return simhost::PrintableText(std::filesystem::path(path).filename().string());
}
std::string Label(const PartFigures& part) { return simhost::PrintableText(part.label); }

// The first column's width: the widest label and a space, at least 32 columns.
size_t NameWidth(const std::vector<ScoreFigures>& scores) {
  // 31 plus the space added at the end gives the minimum of 32. Widths are display columns, not
  // bytes, so that names outside ASCII still line up.
  size_t width = 31;
  for (const ScoreFigures& score : scores) {
    width = std::max(width, DisplayWidth(FileName(score.path)));
    // The 2 is the indent StudyTable puts before a part's label; change both together.
    for (const PartFigures& part : score.parts) width = std::max(width, 2 + DisplayWidth(Label(part)));
  }
  return width + 1;
}

// The rests a command shortened or removed: one edit each, as a musician counts them.
int RestsChanged(const simhost::ChangeCounts& counts) { return counts.restsShortened + counts.restsDeleted; }

// The way column's width: the longest name and a space.
constexpr size_t kWayWidth = 16;

// Appends one row per command way for a score, a part or the sum. The name and the note and rest
// counts stand only on the first row.
void WrittenRows(std::string& text, size_t nameWidth, const std::string& name, const Figures& figures) {
  for (int way = 1; way < kWays; ++way) {
    // Ways start at 1 here, and `written` at 0: way 1 reads written[0], way 4 reads written[3].
    const simhost::ChangeCounts& counts = figures.written[static_cast<size_t>(way - 1)];
    const bool first = way == 1;
    // The 12 blanks equal the two 6-column numbers they replace, so the later columns stay
    // aligned.
    text += PadToWidth(first ? name : "", nameWidth) +
            (first ? Number(figures.notes, 6) + Number(figures.rests, 6) : std::string(12, ' '));
    text += "   " + PadToWidth(WayName(way), kWayWidth);
    text += Cell(counts.notesLengthened, figures.notes) + "      " +
            Cell(RestsChanged(counts), figures.rests) + "\n";
  }
}

// The spread of a row: "57.3-61.0 %", or "" for a part's row or a study of one seed.
std::string SpreadCell(const Spread* spread) {
  if (spread == nullptr) return "";
  char text[48];
  std::snprintf(text, sizeof text, "  %5.1f-%5.1f %%", 100.0 * spread->min, 100.0 * spread->max);
  return text;
}

// Appends one row per way, doing nothing included. Note outcomes are shares of the captured notes,
// while filled rests are shares of the rests as written. `spreads` is indexed by way and may be
// null, which leaves the last column out.
void CapturedRows(std::string& text, size_t nameWidth, const std::string& name, const Figures& figures,
                  const std::array<Spread, kWays>* spreads) {
  for (int way = 0; way < kWays; ++way) {
    const Restored& restored = figures.restored[static_cast<size_t>(way)];
    const int counted = figures.captured;
    const bool first = way == kNothing;
    text += PadToWidth(first ? name : "", nameWidth) +
            (first ? Number(figures.captured, 6) + Number(figures.held, 5) : std::string(11, ' '));
    text += "   " + PadToWidth(WayName(way), kWayWidth);
    // Exact, short, past, moved and lost exclude one another. Spoiled overlaps them: a spoiled
    // note is also counted under the outcome it ended with, so the percents of a row can add up to
    // more than 100.
    text += Cell(restored.exact, counted) + Percent(Share(restored.short_, counted)) +
            Percent(Share(restored.past, counted)) + Percent(Share(restored.moved, counted)) +
            Percent(Share(restored.lost, counted)) +
            (way == kNothing ? std::string(8, ' ') : Percent(Share(restored.spoiled, counted))) +
            Cell(figures.filled[static_cast<size_t>(way)], figures.rests) +
            SpreadCell(spreads == nullptr ? nullptr : &(*spreads)[static_cast<size_t>(way)]) + "\n";
  }
}

// A way's short name, right-aligned in a breakdown column of 9.
std::string Column(int way) {
  // Indexed by way, so the order must follow WayOf: both commands plain, then both joined.
  static constexpr const char* kShort[kWays] = {"nothing", "8ths", "quarters", "8ths+j", "qtrs+j"};
  char text[32];
  std::snprintf(text, sizeof text, "%9s", kShort[way]);
  return text;
}

// Prints one line per name in `order`, which decides both the sequence and what appears: a key of
// `rows` that is missing from `order` is silently left out of the table, though BreakdownJson
// still writes it.
void BreakdownRows(std::string& text, const char* title, const std::map<std::string, WayFigures>& rows,
                   const std::vector<std::string>& order) {
  text += PadToWidth(title, 18) + " notes  exact:";
  for (int way = 0; way < kWays; ++way) text += Column(way);
  text += "  spoiled:";
  for (int way = 1; way < kWays; ++way) text += Column(way);
  text += "\n";
  for (const std::string& name : order) {
    const auto row = rows.find(name);
    // A name that never occurred, or that has no counted notes, gets no line rather than a line of
    // zeros.
    if (row == rows.end() || row->second[0].Total() == 0) continue;
    const WayFigures& ways = row->second;
    // The notes counted under the first way are the denominator for all ways on this line, so its
    // percents can be compared with one another.
    const int notes = ways[0].Total();
    text += PadToWidth(name, 18) + Number(notes, 6) + std::string(8, ' ');
    // A space and the 8 columns of Percent fill the 9 columns of a Column heading. The 8 and 10
    // blanks around this loop likewise match the widths of "  exact:" and "  spoiled:" in the
    // heading.
    for (int way = 0; way < kWays; ++way)
      text.append(" ").append(Percent(Share(ways[static_cast<size_t>(way)].exact, notes)));
    text += std::string(10, ' ');
    for (int way = 1; way < kWays; ++way)
      text.append(" ").append(Percent(Share(ways[static_cast<size_t>(way)].spoiled, notes)));
    text += "\n";
  }
}

// restsChanged is the sum of the two rest counts before it, so a reader must not add all three.
// otherChanges is a plain count with no share, as it belongs to neither notes nor rests alone.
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

// The denominator is the sum of the five outcomes, so their shares add up to 1 apart from
// rounding, or are all 0 when no note was counted. Spoiled is not part of that sum. `filled` is
// measured against `rests` instead.
nlohmann::ordered_json WayJson(const Restored& restored, int filled, int rests) {
  const int counted = restored.Total();
  return {{"exact", restored.exact},
          {"short", restored.short_},
          {"past", restored.past},
          {"moved", restored.moved},
          {"lost", restored.lost},
          {"spoiled", restored.spoiled},
          {"restsFilled", filled},
          {"share",
           {{"exact", Rounded(Share(restored.exact, counted))},
            {"short", Rounded(Share(restored.short_, counted))},
            {"past", Rounded(Share(restored.past, counted))},
            {"moved", Rounded(Share(restored.moved, counted))},
            {"lost", Rounded(Share(restored.lost, counted))},
            {"spoiled", Rounded(Share(restored.spoiled, counted))},
            {"restsFilled", Rounded(Share(filled, rests))}}}};
}

// Keys come out in the map's alphabetical order, not in the musical order of the table. Starting
// from an explicit object makes an empty breakdown {} and not null.
nlohmann::ordered_json BreakdownJson(const std::map<std::string, WayFigures>& rows) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [name, ways] : rows) {
    // Filled rests are not counted by value or place, so zeros are passed and restsFilled reads 0
    // in these entries whatever the whole figures say.
    for (int way = 0; way < kWays; ++way)
      json[name][WayName(way)] = WayJson(ways[static_cast<size_t>(way)], 0, 0);
  }
  return json;
}

nlohmann::ordered_json FiguresJson(const Figures& figures) {
  nlohmann::ordered_json json = {
      {"entries", figures.Entries()}, {"notes", figures.notes}, {"rests", figures.rests}};
  json["written"] = nlohmann::ordered_json::object();
  for (int way = 1; way < kWays; ++way) {
    json["written"][WayName(way)] =
        CountsJson(figures.written[static_cast<size_t>(way - 1)], figures.notes, figures.rests);
  }
  // The ways sit beside "notes" and "held" in one object, so no way may ever be named like either
  // of them.
  nlohmann::ordered_json captured = {{"notes", figures.captured}, {"held", figures.held}};
  for (int way = 0; way < kWays; ++way) {
    captured[WayName(way)] = WayJson(figures.restored[static_cast<size_t>(way)],
                                     figures.filled[static_cast<size_t>(way)], figures.rests);
  }
  json["captured"] = captured;
  json["byValue"] = BreakdownJson(figures.byValue);
  json["byPlace"] = BreakdownJson(figures.byPlace);
  return json;
}

// `score` is an index into `scores`; scores.size() asks for the spread of all scores summed, as in
// SpreadOf.
nlohmann::ordered_json SpreadJson(const std::vector<ScoreFigures>& scores, const StudyRun& run,
                                  size_t score) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (int way = 0; way < kWays; ++way) {
    const Spread spread = SpreadOf(scores, run, score, way);
    json[WayName(way)] = {
        {"min", Rounded(spread.min)}, {"max", Rounded(spread.max)}, {"mean", Rounded(spread.mean)}};
  }
  return json;
}

std::string AllLabel(size_t scores) {
  return scores == 1 ? "All (1 score)" : "All (" + std::to_string(scores) + " scores)";
}

std::string CaptureLine(const StudyRun& run) {
  const StudySettings& settings = run.settings;
  // The last seed is included, hence the - 1: seed 5 with 3 seeds reads "seed 5; the spread over
  // seeds 5 to 7".
  std::string seeds = run.seeds == 1 ? "seed " + std::to_string(run.seed)
                                     : "seed " + std::to_string(run.seed) + "; the spread over seeds " +
                                           std::to_string(run.seed) + " to " +
                                           std::to_string(run.seed + static_cast<uint64_t>(run.seeds) - 1);
  if (settings.kind == CaptureKind::Simple) {
    return "As captured, simple (" + seeds + ", release gaps of " + std::to_string(settings.gaps.minPercent) +
           "-" + std::to_string(settings.gaps.maxPercent) + " % of each note written as standard rests)";
  }
  const PerformanceOptions& p = settings.performance;
  const std::string performance = "onsets within " + std::to_string(p.jitterMs) + " ms, releases " +
                                  std::to_string(p.minGapMs) + "-" + std::to_string(p.maxGapMs) +
                                  " ms early, " + std::to_string(p.heldPercent) +
                                  " % held into the next note";
  if (settings.kind == CaptureKind::Quantized)
    return "As captured, quantized to 16ths (" + seeds + "; " + performance + ")";
  return "As captured, played as MIDI and imported by MuseScore (" + seeds + "; " + performance + ")";
}

// The names must equal the keys of Figures::byValue letter for letter, since BreakdownRows looks
// them up and skips what it does not find. A new written value needs an entry here to show in the
// table; the same holds for kPlaceOrder and byPlace.
const std::vector<std::string> kValueOrder = {"32nd",        "triplet 16th",
                                              "16th",        "dotted 16th",
                                              "triplet 8th", "8th",
                                              "dotted 8th",  "triplet quarter",
                                              "quarter",     "dotted quarter",
                                              "half",        "dotted half",
                                              "whole",       "other"};
const std::vector<std::string> kPlaceOrder = {"on the beat", "on an 8th", "on a 16th", "off the 16ths"};

}  // namespace

// Undoes WayOf: with the joined ways starting at 3, way 4 is joined and its command is 4 - 3 = 1.
// The result is a JSON key as well as a table cell, so a changed name changes the JSON format, and
// two ways must never share one.
std::string WayName(int way) {
  if (way == kNothing) return "nothing";
  const bool joined = way >= WayOf(0, true);
  const int command = way - WayOf(0, joined);
  return std::string(command == musicxml::kEighthsCommand ? "8ths" : "quarters") + (joined ? " joined" : "");
}

// Adds counts, not percents, so a long score weighs more than a short one in any share taken from
// the sum. With no scores everything is zero.
Figures TotalOf(const std::vector<ScoreFigures>& scores) {
  Figures total;
  for (const ScoreFigures& score : scores) total += score.total;
  return total;
}

// Takes the exact share of one way once per seed, from `scores` and then from each run in
// run.others, and reduces these to min, max and mean. An index past the end, such as
// scores.size(), means the sum of all scores. Every run must list the same scores in the same
// order, because the one index is used in all of them.
Spread SpreadOf(const std::vector<ScoreFigures>& scores, const StudyRun& run, size_t score, int way) {
  std::vector<double> shares;
  const auto add = [&](const std::vector<ScoreFigures>& of) {
    for (size_t s = 0; s < of.size(); ++s) {
      // A failed import has no figures and would count as 0 %. For a single score only its own
      // failure drops the seed; for the sum any failure does, since a total lacking one score
      // cannot be compared with the others.
      if (of[s].failed && (s == score || score >= of.size())) return;
    }
    const Figures figures = score < of.size() ? of[score].total : TotalOf(of);
    shares.push_back(Share(figures.restored[static_cast<size_t>(way)].exact, figures.captured));
  };
  add(scores);
  for (const std::vector<ScoreFigures>& other : run.others) add(other);
  Spread spread;
  // min_element needs at least one share, as the end of an empty vector must not be dereferenced.
  // The first seed supplies it: `failed` is meant for later seeds only.
  spread.min = *std::min_element(shares.begin(), shares.end());
  spread.max = *std::max_element(shares.begin(), shares.end());
  // Each seed weighs the same here, however many notes it counted.
  for (const double share : shares) spread.mean += share / static_cast<double>(shares.size());
  return spread;
}

// Builds three sections in order: what the commands change in the written scores, what each way
// gives back from the capture, and the breakdowns by value and place for all scores together.
std::string StudyTable(const std::vector<ScoreFigures>& scores, const StudyRun& run) {
  const size_t nameWidth = NameWidth(scores);
  std::string text =
      "As written: the notes each command lengthens, as a share of all notes (a chord is one), and the\n"
      "rests it shortens or removes, as a share of all rests; \"joined\": with the rests that follow one\n"
      "another in a voice joined into one\n\n";
  text += PadToWidth("score, part", nameWidth) + " notes rests   " + PadToWidth("command", kWayWidth) +
          "   lengthened      rests shortened or removed\n";
  for (const ScoreFigures& score : scores) {
    WrittenRows(text, nameWidth, FileName(score.path), score.total);
    // A score with a single part gets no part row, which would only repeat the score's figures.
    // The JSON lists the part even then.
    if (score.parts.size() > 1) {
      for (const PartFigures& part : score.parts)
        WrittenRows(text, nameWidth, "  " + Label(part), part.figures);
    }
  }
  if (scores.size() > 1) WrittenRows(text, nameWidth, AllLabel(scores.size()), TotalOf(scores));

  text += "\n";
  text += CaptureLine(run);
  text +=
      ":\nof the written notes (all but those held through a tie), those each way gives back exactly as "
      "written,\n"
      "short, past their value, moved to another onset or lost; those the command made wrong (exact with\n"
      "nothing done); the written rests a note sounds into\n\n";
  const std::string spreadHead = run.seeds > 1 ? "  exact over seeds" : "";
  text += PadToWidth("score, part", nameWidth) + "notes held   " + PadToWidth("way", kWayWidth) +
          "       exact   short    past   moved    lost spoiled   rests filled" + spreadHead + "\n";
  // The index scores.size() gives the spreads of the "All" rows.
  const auto spreads = [&](size_t score) {
    std::array<Spread, kWays> all;
    for (int way = 0; way < kWays; ++way) all[static_cast<size_t>(way)] = SpreadOf(scores, run, score, way);
    return all;
  };
  for (size_t s = 0; s < scores.size(); ++s) {
    const std::array<Spread, kWays> spread = spreads(s);
    // The local array outlives the call, so handing over its address is enough. With one seed min
    // and max would be equal, so null is passed and the column disappears along with its heading.
    CapturedRows(text, nameWidth, FileName(scores[s].path), scores[s].total,
                 run.seeds > 1 ? &spread : nullptr);
    if (scores[s].parts.size() > 1) {
      for (const PartFigures& part : scores[s].parts)
        CapturedRows(text, nameWidth, "  " + Label(part), part.figures, nullptr);
    }
  }
  // Computed outside the condition because the breakdowns below need it for a single score too.
  const Figures total = TotalOf(scores);
  if (scores.size() > 1) {
    const std::array<Spread, kWays> spread = spreads(scores.size());
    CapturedRows(text, nameWidth, AllLabel(scores.size()), total, run.seeds > 1 ? &spread : nullptr);
  }
  text += "\nThe written notes of " + std::string(scores.size() == 1 ? "the score" : "all scores") +
          " given back exactly and made wrong, by written value and by place\n"
          "in the beat (+j: with the rests joined; qtrs: quarters)\n\n";
  BreakdownRows(text, "written value", total.byValue, kValueOrder);
  text += "\n";
  BreakdownRows(text, "place in the beat", total.byPlace, kPlaceOrder);
  return text;
}

// Mirrors the table's figures but keeps raw counts beside shares, which are fractions from 0 to 1
// and not percents.
nlohmann::ordered_json StudyJson(const std::vector<ScoreFigures>& scores, const StudyRun& run) {
  nlohmann::ordered_json json;
  json["capture"] = CaptureName(run.settings.kind);
  json["seed"] = run.seed;
  json["seeds"] = run.seeds;
  // Only the options the chosen capture uses are written: "gap" for the simple one, "performance"
  // for the others, so a reader must look at "capture" before expecting either key.
  if (run.settings.kind == CaptureKind::Simple) {
    json["gap"] = {{"minPercent", run.settings.gaps.minPercent},
                   {"maxPercent", run.settings.gaps.maxPercent}};
  } else {
    const PerformanceOptions& p = run.settings.performance;
    json["performance"] = {{"jitterMs", p.jitterMs},
                           {"minGapMs", p.minGapMs},
                           {"maxGapMs", p.maxGapMs},
                           {"heldPercent", p.heldPercent}};
    if (run.settings.kind == CaptureKind::Quantized) json["performance"]["gridUnits"] = kQuantizeGrid;
  }
  json["scores"] = nlohmann::ordered_json::array();
  for (size_t s = 0; s < scores.size(); ++s) {
    const ScoreFigures& score = scores[s];
    nlohmann::ordered_json entry = {{"score", score.path},
                                    {"carriedVoices", score.carriedVoices},
                                    {"tempo", score.tempo},
                                    {"acrossParts", score.acrossParts}};
    entry["figures"] = FiguresJson(score.total);
    // Written even for one seed, when min, max and mean are all the same share.
    entry["spread"] = SpreadJson(scores, run, s);
    entry["parts"] = nlohmann::ordered_json::array();
    for (const PartFigures& part : score.parts) {
      entry["parts"].push_back(
          {{"part", part.id}, {"partName", part.name}, {"figures", FiguresJson(part.figures)}});
    }
    json["scores"].push_back(entry);
  }
  json["total"] = FiguresJson(TotalOf(scores));
  json["spread"] = SpreadJson(scores, run, scores.size());
  return json;
}

}  // namespace app
