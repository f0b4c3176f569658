// `brenvar pictures`: the selected measures engraved before and after a command, the changed notes and
// rests in red. Used by app/app_main.cpp and the program's tests.
#pragma once

#include <ostream>
#include <string>

#include "app/score_job.h"

namespace app {

struct PicturesOptions {
  JobRequest job;
  std::string outDir;  // made when missing; before.png and after.png are written there
};

// Runs the command, writes the result back in memory and reads it again; engraves an excerpt of the
// selected parts and measures of each (app/excerpt.h, app/engraving.h) in a temporary folder inside outDir,
// removed afterwards, and moves the two pictures into outDir only when both are made. Marked red: before,
// every entry the command changes or removes; after, every note or rest that says a changed entry (each
// piece of a tied note or of a rest written as several). The score is never written. Returns the exit
// status.
int RunPictures(const PicturesOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
