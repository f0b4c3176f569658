// Running a tool of another program (musicxml2ly, lilypond, gnuplot) by fork and exec with an argument
// vector, never through a shell. Used by the brenvar program's pictures (app/engraving.h), its study's plot
// (app/study_plot.h) and their tests.
#pragma once

#include <string>
#include <vector>

namespace app {

// Runs argv[0], found on PATH, with argv as its arguments, its standard output and error appended to
// logPath, its standard input empty; waits for it. True when it ran and exited with status 0. Otherwise false
// and *error says why: the program is not installed (not on PATH), it was killed by a signal, or its exit
// status, with the last lines of its log.
bool RunProgram(const std::vector<std::string>& argv, const std::string& logPath, std::string* error);

// As RunProgram, with `folder` as the program's working folder (logPath is opened before the change, so a
// relative one is taken from ours).
bool RunProgramIn(const std::string& folder, const std::vector<std::string>& argv, const std::string& logPath,
                  std::string* error);

}  // namespace app
