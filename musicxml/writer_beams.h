// Beams and tuplet brackets of one voice of one measure mended after some of its notes were re-notated.
// Used by the writer's measure edits.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "musicxml/notation.h"
#include "musicxml/writer_element.h"
#include "musicxml/writer_note.h"
#include "musicxml/writer_text.h"

namespace musicxml {

// One time point of a voice: a note or rest with its chord members, or one piece of a value tied over.
struct VoiceSlot {
  std::vector<LazyElement*> notes;  // the note, then its chord members; not owned
  bool grace = false;
  bool rest = false;
  bool removed = false;              // a rest that disappears
  bool piece = false;                // a second or later piece of a value tied over
  bool changed = false;              // re-notated or removed
  std::map<int, std::string> beams;  // as the original wrote them; none for a later piece
  TupletRatio originalRatio;
  TupletRatio ratio;                // as it is written now
  std::vector<TupletMark> tuplets;  // the original's brackets this slot holds now (before mending)
};

// Beam levels of one voice whose group crosses a barline: at the measure's start (from the previous
// measure) and at its end (into the next).
struct BeamEdges {
  std::set<int> before, after;
  bool empty() const { return before.empty() && after.empty(); }
  friend bool operator==(const BeamEdges&, const BeamEdges&) = default;
};
// BeamEdges by voice, as MeasurePlan::Note::voice names it.
using BeamCuts = std::map<std::string, BeamEdges, std::less<>>;

// Each beam level's groups that hold a changed slot: a slot that lost the level (or a later piece) splits
// the group; a group left with one note loses the level; otherwise begin, continue..., end. A group that
// comes from the previous measure or goes on into the next keeps its open side while the run at that side
// reaches the barline, unless `cut` says the neighbouring measure cut it there: then it begins or ends in
// this measure. Returns the crossing groups this mending cut, which the neighbouring measure must then
// begin or end on its side.
BeamEdges MendBeams(std::vector<VoiceSlot>& slots, const BeamEdges& cut);

// Each bracket that holds a changed slot is drawn again over the runs of its slots still in its ratio (or in
// one nested in it): a slot in another ratio, a plain value, splits it, so that every note under a bracket
// is in its ratio and every bracket opens and closes in the measure (a side open into the neighbouring
// measure stays open while its run reaches it). A run of one slot gets no bracket, and is written in plain
// values when a value of its own type says it. A start that comes onto a slot holding a stop goes before
// that stop. With no run left the bracket goes.
void MendTuplets(std::vector<VoiceSlot>& slots, const Layout& layout);

}  // namespace musicxml
