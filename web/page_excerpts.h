// The page's two engravings of a job: the selected measures before and after the command as MusicXML of
// their own, the changed notes and rests coloured, for Verovio. Used by web/glue.cpp.
#pragma once

#include <string>

#include "app/score_job.h"
#include "musicxml/imported_score.h"

namespace web {

struct PageExcerpts {
  std::string before;  // the selection as read, each entry the command changes or removes coloured
  std::string after;   // the selection as written back, each entry it changed coloured (every piece of one)
};

inline constexpr const char* kChangedColour = "#d00000";

// The excerpts of app/excerpt.h over the notes that `brenvar pictures` marks, each mark turned into a colour
// attribute on the <note> (and on the rest of its chord) and removed. Errors as the program words them.
musicxml::Result<PageExcerpts> ExcerptsOf(const app::ScoreJob& job);

}  // namespace web
