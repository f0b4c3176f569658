// Running another program (gnuplot, MuseScore) with an argument vector, never a shell, with a folder of its
// own as its working folder, so that it reads and writes fixed file names there and no path is spliced into
// what it is given. Used by the study's plot (app/study_plot.h) and its played capture
// (app/played_capture.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace app {

// Runs argv[0], found on PATH, with argv as its arguments, working in `folder`, with `environment` added to
// this process's environment, its standard input empty and its output and error appended to folder/logName;
// waits for it. True when it exited with status 0; otherwise false and *error says why (not installed, a
// signal, its exit status) with the last lines of its log.
bool RunProgramInFolder(const std::string& folder, const std::vector<std::string>& argv,
                        const std::vector<std::pair<std::string, std::string>>& environment,
                        const std::string& logName, std::string* error);

// True when `program` is an executable file in a folder of PATH.
bool ProgramOnPath(const std::string& program);

}  // namespace app
