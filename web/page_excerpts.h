// The page's two engravings of a job: the selected measures before and after the command as MusicXML of
// their own, the changed notes and rests coloured, for Verovio. Used by web/glue.cpp.
#pragma once

#include <optional>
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

// The score's first `measures` measures (host measures, all of them when it has fewer; at least one), every
// part, through the engraver's allow-list as the excerpts are: a first engraving that needs a fraction of
// the whole score's layout. Nothing when the score has no measure in some part.
std::optional<std::string> OpeningOf(const musicxml::ImportedScore& score, int measures);

}  // namespace web
