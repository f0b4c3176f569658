// The work every brenvar subcommand begins with: the score read, the selection resolved, the command run in
// the simulated host; and what it changed, named as the score names it. Used by app/apply_command.h,
// app/preview_command.h, app/pictures_command.h and app/change_json.h.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/records.h"
#include "musicxml/imported_score.h"
#include "musicxml/score_file.h"
#include "musicxml/score_run.h"
#include "simhost/change_report.h"

namespace app {

struct JobRequest {
  std::string path;     // the score file
  std::string command;  // "8ths" or "quarters", any case
  musicxml::SelectionRequest selection;
  bool check = false;  // the simulated host's contract checker on
  // Rests that follow one another in a voice joined into one for the command (musicxml/joined_rests.h).
  bool joinRests = false;
};

struct ScoreJob {
  std::string commandName;  // the name as given, lower case: "8ths" or "quarters"
  int16_t command = 0;      // index into the plug-in's command table
  bool joinRests = false;   // as requested
  musicxml::ImportedScore score;
  std::vector<host::RegionRecord> regions;  // whole measures, all of the same measure range
  musicxml::RunResult run;                  // run.after: score.document after the command
};

// The score at request.path read and the command run on the selection. Errors name the file (and the line,
// where there is one): an unknown command, the file's and the reader's errors, the selection's.
musicxml::Result<ScoreJob> RunJob(const JobRequest& request);

// "Brenvar/8ths" or "Brenvar/Quarters".
std::string CommandTitle(int16_t command);
// The job's command as the reports name it: CommandTitle, and " with rests joined" when they were.
std::string JobTitle(const ScoreJob& job);

// The report's labels in the score's names: "Piano (P1), staff 2, voice 5" (the staff only for a part of
// several staves) and "m.12" with the printed number.
simhost::ChangeLabels ScoreLabels(const musicxml::ImportedScore& score);

// The changes of every region in the regions' order, and their counts summed.
struct JobChanges {
  std::vector<simhost::MeasureChanges> cells;
  simhost::ChangeCounts counts;
};
JobChanges CompareJob(const ScoreJob& job);

// "m.1-m.4" (or "m.3" for one measure) and the parts touched, "Piano (P1), Voice (P2)".
std::string SelectionLabel(const ScoreJob& job);

// The indexes (into score.parts) of the parts that hold a selected staff, in score order.
std::vector<int> SelectedParts(const ScoreJob& job);

// Everything of the selection carried unchanged, by staff and measure: what the reader could not hold inside
// the selected parts and measures, and the layers put back after the command (run.reverted).
std::vector<musicxml::ScoreNote> CarriedInSelection(const ScoreJob& job);

// Writes a "note: ..." line on err (musicxml::NoteText) for everything carried (CarriedInSelection), then
// for each of `done` (the writer's notes).
void PrintNotes(const ScoreJob& job, const std::vector<musicxml::ScoreNote>& done, std::ostream& err);
// Writes the contract violations the simulated host reported (checking on), one a line; true when there were
// any.
bool PrintViolations(const ScoreJob& job, std::ostream& err);

}  // namespace app
