// The score read, the command run and its changes named; see app/score_job.h.
#include "app/score_job.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "musicxml/reader.h"
#include "simhost/printable_text.h"

namespace app {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// and a byte of a UTF-8 character is negative where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Checks run in the order command, file, selection, and the first failure ends the job with its
// message. An unknown command is therefore reported before the file is opened.
musicxml::Result<ScoreJob> RunJob(const JobRequest& request) {
  const std::optional<int16_t> command = musicxml::ParseCommandName(request.command);
  if (!command) {
    return {std::nullopt,
            request.path + ": unknown command '" + request.command + "' (the commands: 8ths, quarters)"};
  }
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScoreAt(request.path);
  if (!score.ok()) return {std::nullopt, score.error};

  ScoreJob job;
  job.commandName = Lower(request.command);
  job.command = *command;
  job.joinRests = request.joinRests;
  // The score is moved into the job, so from here on the selection, the joining and the run must
  // read job.score; score.value is left moved-from.
  job.score = std::move(*score.value);
  musicxml::Result<std::vector<host::RegionRecord>> regions =
      musicxml::ResolveSelection(job.score, request.selection);
  if (!regions.ok()) return {std::nullopt, regions.error};
  job.regions = std::move(*regions.value);
  // The rests are joined on the document as read, before the command runs, and the run takes that
  // result as an extra argument. Without the request the run gets no joining at all.
  if (request.joinRests) {
    const musicxml::JoinedRests joined =
        musicxml::JoinRests(job.score.document, musicxml::ScoreRestJoining(job.score));
    job.run = musicxml::RunCommand(job.score, job.command, job.regions, request.check, joined);
  } else {
    job.run = musicxml::RunCommand(job.score, job.command, job.regions, request.check);
  }
  return {std::move(job), {}};
}

// Every command other than the 8ths gets the Quarters title, so a further command in the table
// needs its own branch here.
std::string CommandTitle(int16_t command) {
  return command == musicxml::kEighthsCommand ? "Brenvar/8ths" : "Brenvar/Quarters";
}

std::string JobTitle(const ScoreJob& job) {
  return CommandTitle(job.command) + (job.joinRests ? " with rests joined" : "");
}

// Both label functions hold the score by reference, so the labels must not outlive the score they
// were made from.
simhost::ChangeLabels ScoreLabels(const musicxml::ImportedScore& score) {
  simhost::ChangeLabels labels;
  labels.layer = [&score](int16_t staff, int16_t layer) {
    return simhost::PrintableText(musicxml::PlaceText(score, musicxml::LayerPlace(score, {staff, 0, layer})));
  };
  labels.measure = [&score](int measure) { return simhost::PrintableText(score.MeasureLabel(measure)); };
  labels.legend =
      "  w h q e s t: whole, half, quarter, 8th, 16th and 32nd note; \".\" dotted; \"3\" a triplet value\n"
      "  (e3: an 8th of a triplet); r a rest (re: an 8th rest); \":3\" a chord of 3 notes; other numbers "
      "are\n"
      "  units (1024 to a quarter note). Voices are the score's own voice numbers, measures its printed\n"
      "  numbers. In the after lines \"*\" marks a changed entry and \"--\" an entry that is gone (a rest\n"
      "  shortened to nothing).\n";
  return labels;
}

JobChanges CompareJob(const ScoreJob& job) {
  JobChanges changes;
  for (const host::RegionRecord& region : job.regions) {
    // Each region gets fresh counts, which are then added to the total by hand, so the sum does
    // not depend on whether CompareMeasures adds to its argument or overwrites it.
    simhost::ChangeCounts counts;
    for (simhost::MeasureChanges& cell :
         simhost::CompareMeasures(job.score.document, job.run.after, region, &counts)) {
      changes.cells.push_back(std::move(cell));
    }
    changes.counts.notesLengthened += counts.notesLengthened;
    changes.counts.restsShortened += counts.restsShortened;
    changes.counts.restsDeleted += counts.restsDeleted;
    changes.counts.otherChanges += counts.otherChanges;
  }
  return changes;
}

// The set does two things: a part with several selected staves is listed once, and the indexes
// come out in ascending order, whatever the order of the regions.
std::vector<int> SelectedParts(const ScoreJob& job) {
  std::set<int> parts;
  for (const host::RegionRecord& region : job.regions) {
    // Slots count from 1 and score.staves from 0, so slot 3 reads staves[2]. A slot past the last
    // staff makes at() throw instead of reading out of bounds.
    for (int staff = region.startSlot; staff <= region.endSlot; ++staff)
      parts.insert(job.score.staves.at(static_cast<size_t>(staff - 1)).partIndex);
  }
  return {parts.begin(), parts.end()};
}

std::string SelectionLabel(const ScoreJob& job) {
  if (job.regions.empty()) return "nothing (the score has no measures)";
  // The first region speaks for all, because every region of a job covers the same range of
  // measures; only the parts have to be collected from all regions.
  const host::RegionRecord& region = job.regions.front();
  std::string label = job.score.MeasureLabel(region.startMeasure);
  if (region.endMeasure != region.startMeasure)
    label.append("-").append(job.score.MeasureLabel(region.endMeasure));
  const std::vector<int> parts = SelectedParts(job);
  // The first part follows " of " and later ones a comma, giving for example "m.1-m.4 of Piano
  // (P1), Voice (P2)".
  for (size_t k = 0; k < parts.size(); ++k)
    label.append(k == 0 ? " of " : ", ").append(job.score.PartLabel(parts[k]));
  return simhost::PrintableText(label);
}

// Only the reader's carried items are filtered by part and measure. The layers put back by the run
// are added as they are, since the run worked on these same regions.
std::vector<musicxml::ScoreNote> CarriedInSelection(const ScoreJob& job) {
  std::vector<musicxml::ScoreNote> items;
  if (job.regions.empty()) return items;
  const std::vector<int> parts = SelectedParts(job);
  const host::RegionRecord& region = job.regions.front();
  for (const musicxml::ScoreNote& item : job.score.carried) {
    // Both ends of the measure range are included, so a selection of one measure, where start
    // equals end, still keeps that measure's items.
    if (std::find(parts.begin(), parts.end(), item.place.partIndex) != parts.end() &&
        item.place.measure >= region.startMeasure && item.place.measure <= region.endMeasure) {
      items.push_back(item);
    }
  }
  items.insert(items.end(), job.run.reverted.begin(), job.run.reverted.end());
  // The sort must be stable: items with the same staff and measure keep their order, the reader's
  // before the ones put back by the run.
  std::stable_sort(
      items.begin(), items.end(), [](const musicxml::ScoreNote& a, const musicxml::ScoreNote& b) {
        return std::pair(a.place.staff, a.place.measure) < std::pair(b.place.staff, b.place.measure);
      });
  return items;
}

void PrintNotes(const ScoreJob& job, const std::vector<musicxml::ScoreNote>& done, std::ostream& err) {
  for (const musicxml::ScoreNote& note : CarriedInSelection(job))
    err << "note: " << simhost::PrintableText(musicxml::NoteText(job.score, note)) << "\n";
  for (const musicxml::ScoreNote& note : done)
    err << "note: " << simhost::PrintableText(musicxml::NoteText(job.score, note)) << "\n";
}

// The result depends only on the run's violations, not on whether writing to err worked, so a
// caller can turn it straight into an exit status.
bool PrintViolations(const ScoreJob& job, std::ostream& err) {
  for (const std::string& violation : job.run.violations)
    err << "brenvar: " << simhost::PrintableText(job.score.file.path + ": contract violation: " + violation)
        << "\n";
  return !job.run.violations.empty();
}

}  // namespace app
