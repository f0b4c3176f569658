// `brenvar apply`: the command run on a score and the result written as a file of the same form. Used by
// app/app_main.cpp and the program's tests.
#pragma once

#include <ostream>
#include <string>

#include "app/score_job.h"

namespace app {

struct ApplyOptions {
  JobRequest job;
  std::string output;    // -o; "" for musicxml::DefaultOutputPath beside the input
  bool inPlace = false;  // write over the input itself
  bool json = false;     // the report as JSON (app/change_json.h) in place of the summary line
};

// Reads, runs, writes back (musicxml::WriteBack, EncodeScoreFile) and writes the file atomically; prints
// the summary line (or the JSON) on out and the notes on err. The input is written over only with inPlace;
// an output that is the input itself is refused without it. Nothing is written on an error or a contract
// violation. Returns the program's exit status: kExitOk, kExitError, or kExitViolations.
int RunApply(const ApplyOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
