// `brenvar preview`; see app/preview_command.h.
#include "app/preview_command.h"

#include "app/app_main.h"
#include "app/change_json.h"
#include "simhost/printable_text.h"

namespace app {

int RunPreview(const PreviewOptions& options, std::ostream& out, std::ostream& err) {
  musicxml::Result<ScoreJob> ran = RunJob(options.job);
  if (!ran.ok()) {
    err << "brenvar: " << simhost::PrintableText(ran.error, true) << "\n";
    return kExitError;
  }
  const ScoreJob& job = *ran.value;
  if (PrintViolations(job, err)) return kExitViolations;
  // The run wrote the result back as apply would keep it: what apply would refuse, preview refuses too,
  // and what the writer would do it says.
  if (!job.run.written.ok()) {
    err << "brenvar: " << simhost::PrintableText(job.run.written.error, true) << "\n";
    return kExitError;
  }

  const JobChanges changes = CompareJob(job);
  if (options.json) {
    out << JsonText(ChangesJson(job, changes)) << "\n";
  } else {
    const simhost::ChangeLabels labels = ScoreLabels(job.score);
    const std::string title = simhost::PrintableText(options.job.path) + ": " + JobTitle(job) + " on " +
                              SelectionLabel(job) + " (a preview: nothing is written)";
    for (size_t k = 0; k < job.regions.size(); ++k) {
      if (k > 0) out << "\n";
      out << simhost::FormatChanges(job.score.document, job.run.after, job.regions[k], title, labels, nullptr,
                                    options.width);
    }
    if (job.regions.empty()) out << title << "\n\n  (the score has no measures)\n";
    if (job.regions.size() != 1) out << "\nIn all: " << simhost::SummaryLine(changes.counts) << ".\n";
  }
  PrintNotes(job, job.run.written.value->notes, err);
  return kExitOk;
}

}  // namespace app
