// An excerpt of a score for engraving: some parts and a range of measures as a MusicXML document of its own,
// with chosen notes marked so that the engraving can colour them. Used by app/pictures_command.h and its
// tests.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "musicxml/imported_score.h"

namespace app {

// The fingering that marks a note of the excerpt; app/engraving.h colours the notes or rests it is on and
// never prints it. A number no real fingering uses.
inline constexpr int kMarkFingering = 9731;

struct ExcerptRequest {
  std::vector<int> parts;  // indexes into score.parts, in score order
  int firstMeasure = 1;    // host measures, from 1
  int lastMeasure = 1;
  std::set<pugi::xml_node> marked;  // <note> elements of the score to mark (the first note of a chord)
};

// A partwise MusicXML document (UTF-8 text, no indentation) of the requested parts and measures, built from
// the score's DOM through the engraver's allow-list (app/engraver_input.h): each part as "P" and its index
// from 1 with its name as plain text, its measures with what engraving draws and nothing else (no layout,
// directions, credits or identification), the first measure beginning with the attributes in force there
// (divisions, keys, times, staves, clefs, staff details, transposition, from the measures before it). Each
// marked note gets a <notations> with the fingering kMarkFingering. Nothing when a part or measure is not
// in the score.
std::optional<std::string> ExcerptXml(const musicxml::ImportedScore& score, const ExcerptRequest& request);

}  // namespace app
