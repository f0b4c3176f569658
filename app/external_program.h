// Running tools of other programs (musicxml2ly, lilypond, gnuplot, MuseScore) by posix_spawn with an argument
// vector, never through a shell, each in a folder of its own with a minimal environment, several at once if
// need be. Used by the brenvar program's pictures (app/engraving.h), its study's plot (app/study_plot.h) and
// played capture (app/played_capture.h), and their tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "musicxml/result.h"

namespace app {

// A program started and not yet waited for.
struct RunningProgram {
  int pid = -1;
  std::string name;     // argv[0], for messages
  std::string logPath;  // where its output goes
};

// Variables set for a program beside PATH, HOME and LANG (QT_QPA_PLATFORM for MuseScore, say).
using ProgramEnvironment = std::vector<std::pair<std::string, std::string>>;

// Starts argv[0], found on PATH, with argv as its arguments, in `folder` (which must exist) as its working
// folder and HOME, with nothing else of the caller's environment but PATH and LANG (C.UTF-8 when the caller
// has none) and `environment`'s own variables; its standard output and error appended to logPath (opened
// from the caller's working folder), its standard input empty. An error when it cannot be started: not
// installed (not on PATH), or the system refuses.
musicxml::Result<RunningProgram> StartProgram(const std::vector<std::string>& argv, const std::string& folder,
                                              const std::string& logPath,
                                              const ProgramEnvironment& environment = {});

// Waits for a started program. Success when it exited with status 0; otherwise the error says why: it was
// killed by a signal, or its exit status, with the last lines of its log.
musicxml::Status FinishProgram(const RunningProgram& running);

// StartProgram, then FinishProgram.
musicxml::Status RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                            const std::string& logPath, const ProgramEnvironment& environment = {});

// True when `program` is an executable file in a folder of PATH (or, holding a '/', is one itself).
bool ProgramOnPath(const std::string& program);

// The same in the caller's working folder with the caller's whole environment, for a program whose input is
// all the caller's own.
musicxml::Status RunProgram(const std::vector<std::string>& argv, const std::string& logPath);

}  // namespace app
