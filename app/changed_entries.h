// Which notes and rests a job's command changed, as the elements of the score that draw them: what the
// pictures (app/pictures_command.h) and the page (web/page_excerpts.h) colour in their engravings.
#pragma once

#include <pugixml.hpp>
#include <set>

#include "app/score_job.h"
#include "musicxml/imported_score.h"

namespace app {

// Before: every note or rest of the selection that the command changed or removed (a chord by its first
// note).
std::set<pugi::xml_node> MarkedBefore(const ScoreJob& job);

// After: every note or rest of `written` (the score as written back, read again) that begins inside a
// changed entry of the command's result and is of its kind: one value, or each piece of a tied note or of a
// rest said by several. Layers are matched by the voice they hold.
std::set<pugi::xml_node> MarkedAfter(const ScoreJob& job, const musicxml::ImportedScore& written);

}  // namespace app
