// `brenvar study`: what the two commands do to real scores, as written and as a seeded capture plays them in
// (app/capture.h, app/study_figures.h). Used by app/app_main.cpp and the program's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/capture.h"
#include "app/study_figures.h"
#include "musicxml/score_file.h"

namespace app {

struct StudyOptions {
  std::vector<std::string> inputs;  // score files, and folders whose scores are all taken
  std::string seed = "1";           // a whole number from 0 to 2^64 - 1, checked by ParseSeed
  std::string seeds = "5";          // how many seeds from `seed` on give the spread, 1 to 100
  std::string capture = "simple";   // "simple", "quantized" or "played"
  std::string gap = "10-45";        // the simple capture's release gaps: MIN-MAX, whole percents
  std::string release = "20-120";   // the performance's release gaps: MIN-MAX, whole milliseconds
  std::string outDir;               // "" for the table only; else study.json and study.png are written there
};

// A seed as given: decimal digits (surrounding spaces allowed) naming 0 to 2^64 - 1; nullopt otherwise
// (a sign, a fraction, a value past the range).
std::optional<uint64_t> ParseSeed(const std::string& text);

// "10-45" as percents 1 <= MIN <= MAX <= 99; nullopt when it is not such a range.
std::optional<CaptureOptions> ParseGap(const std::string& text, uint64_t generatorStart);

// The scores of the inputs in order: a file as given, a folder's .musicxml, .xml and .mxl files (any case)
// by name. Error: an input that does not exist, a folder without scores.
musicxml::Result<std::vector<std::string>> StudyFiles(const std::vector<std::string>& inputs);

// Reads every score (any that cannot be read is an error and nothing is written), studies each with each
// seed from options.seed on (the first seed's figures in full, the spread of the others beside them) and
// prints the tables; with outDir, writes outDir/study.json and, when gnuplot is installed, outDir/study.png
// (without gnuplot a note says so and the status stays 0). Returns the exit status.
int RunStudy(const StudyOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
