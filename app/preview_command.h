// `brenvar preview`: what a command would change, shown and never written. Used by app/app_main.cpp and the
// program's tests.
#pragma once

#include <ostream>

#include "app/score_job.h"

namespace app {

struct PreviewOptions {
  JobRequest job;
  bool json = false;  // app/change_json.h in place of the text report
  int width = 100;    // the text report's line length
};

// Prints, per region of the selection, the before-and-after report of simhost::FormatChanges in the score's
// names (ScoreLabels), then the counts; or the JSON. Notes on err. Writes no file. Returns the exit status.
int RunPreview(const PreviewOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
