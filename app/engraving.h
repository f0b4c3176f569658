// Engraving excerpts (app/excerpt.h) as cropped PNG pictures with LilyPond: musicxml2ly turns each into a
// .ly file, a page of ours includes that file, numbers the bars, colours the marked notes and rests red and
// hides the marks, and lilypond draws it; the excerpts side by side, each program in a folder of its own.
// Used by app/pictures_command.h and its tests.
#pragma once

#include <string>
#include <vector>

#include "musicxml/result.h"

namespace app {

inline constexpr int kPictureResolution = 110;  // dots per inch

struct EngravingJob {
  std::string name;        // a plain word ("before"): its folder's name and its messages' label
  std::string excerptXml;  // from app/excerpt.h, whose allow-list keeps the score's own text out of the .ly
  int firstBarNumber = 1;  // the number of the excerpt's first full bar (a pickup before it shows it too)
};

// Engraves each job in workDir/NAME: musicxml2ly in NAME/musicxml2ly, then lilypond in NAME/lilypond, each
// folder the program's working folder and HOME (app/external_program.h), both programs' output in
// NAME/NAME.log. Every job's musicxml2ly runs at the same time, then every job's lilypond. The pictures'
// paths in the jobs' order; an error when any job fails, each failure in it as "NAME: why" ("; " between
// them): a program missing or failing, a file not written, no picture. workDir must exist; the caller
// removes it.
musicxml::Result<std::vector<std::string>> EngraveExcerpts(const std::vector<EngravingJob>& jobs,
                                                           const std::string& workDir);

}  // namespace app
