// Quarter notes shortened by a 16th rest; see tests/musicxml/external/quarter_shortening.h.
#include "tests/musicxml/external/quarter_shortening.h"

#include <algorithm>
#include <string>

namespace musicxml {

// Edits the XML tree of a score in place, so that plain quarters on a beat become a dotted eighth
// and a 16th rest. ScaleDivisions must run first: it multiplies the timing values by 4, going down
// through the other elements. ShortenQuarterNotes then walks the reader's sources, which still
// hold the old divisions, and therefore writes source.divisions * 3 for the note and
// source.divisions for the rest.
void ScaleDivisions(pugi::xml_node node, int64_t factor) {
  for (pugi::xml_node child : node.children()) {
    const std::string name = child.name();
    if (name == "divisions" || name == "duration" || name == "offset") {
      const double value = child.text().as_double();
      // Whole values are multiplied as integers and written without a decimal point; 2.5 takes the
      // other branch and becomes 10.
      if (value == static_cast<double>(static_cast<long long>(value))) {
        child.text().set(static_cast<long long>(value) * factor);
      } else {
        child.text().set(value * static_cast<double>(factor));
      }
    } else {
      ScaleDivisions(child, factor);
    }
  }
}

int ShortenQuarterNotes(ImportedScore& score) {
  ScaleDivisions(*score.xml, 4);
  int count = 0;
  for (const auto& [key, sources] : score.sources) {
    if (std::any_of(sources.begin(), sources.end(), [](const EntrySource& s) { return s.carried; })) continue;
    for (const EntrySource& source : sources) {
      if (source.kind != EntrySource::Kind::Note || source.elements.size() != 1 ||
          source.duration != Fraction(1) || source.start.den() != 1)
        continue;
      pugi::xml_node note = source.elements[0];
      // The last test guards the insertion below: a chord member as the next note would join the
      // new rest instead.
      if (std::string(note.child_value("type")) != "quarter" || note.child("dot") || note.child("grace") ||
          note.child("chord") || note.child("time-modification") || note.child("tie") ||
          note.child("notations").child("tied") || note.next_sibling("note").child("chord"))
        continue;
      // In the finer divisions: 4 * source.divisions to the quarter.
      note.child("duration").text().set(static_cast<long long>(source.divisions * 3));
      note.child("type").text().set("eighth");
      note.insert_child_after("dot", note.child("type"));
      pugi::xml_node rest = note.parent().insert_child_after("note", note);
      rest.append_child("rest");
      // With source.divisions 2 the scaled quarter is 8: the note takes 6 and the rest 2, so later
      // music keeps its place.
      rest.append_child("duration").text().set(static_cast<long long>(source.divisions));
      if (note.child("voice")) rest.append_copy(note.child("voice"));
      rest.append_child("type").text().set("16th");
      if (note.child("staff")) rest.append_copy(note.child("staff"));
      ++count;
    }
  }
  return count;
}

}  // namespace musicxml
