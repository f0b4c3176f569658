// Beam groups and tuplet brackets mended; see musicxml/writer_beams.h.
#include "musicxml/writer_beams.h"

#include <set>

namespace musicxml {
namespace {

// Any other beam value, such as a MusicXML hook, does not count as membership: SpansOf passes over
// it, and HasLevel reports the level as missing.
bool InGroup(const std::string& value) { return value == "begin" || value == "continue" || value == "end"; }

// Both indices are inclusive, and grace notes and unbeamed rests may lie between them.
struct Span {
  size_t first = 0, last = 0;
  bool openBefore = false;  // begun in the previous measure
  bool openAfter = false;   // ends in the next measure
};

// The groups of one level as the original wrote them.
std::vector<Span> SpansOf(const std::vector<VoiceSlot>& slots, int level) {
  std::vector<Span> spans;
  bool open = false;
  size_t lastMember = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].grace) continue;
    const auto beam = slots[i].beams.find(level);
    if (beam == slots[i].beams.end() || !InGroup(beam->second)) continue;
    if (beam->second == "begin") {
      // A begin inside an open group closes that group at its last member.
      if (open) spans.back().last = lastMember;
      spans.push_back({i, i, false, false});
      open = true;
    } else if (!open) {
      // A continue or end with no group open is taken as carried in from the previous measure. The
      // values end, begin, continue in slots 0 to 2 give span 0-0 with openBefore and span 1-2
      // with openAfter.
      spans.push_back({i, i, true, false});
      open = true;
    }
    lastMember = i;
    if (beam->second == "end") {
      spans.back().last = i;
      open = false;
    }
  }
  if (open) {
    spans.back().last = lastMember;
    spans.back().openAfter = true;
  }
  return spans;
}

// Reads the note's element as it stands now, whereas SpansOf works from the recorded slot.beams;
// the difference shows where a rewritten note has left its group.
bool HasLevel(const VoiceSlot& slot, int level) {
  const std::map<int, std::string> beams = BeamsOf(slot.notes.front()->get());
  const auto beam = beams.find(level);
  return beam != beams.end() && InGroup(beam->second);
}

// A run of one that is open on a side still needs a label: end if open only before, begin if open
// only after, continue if open on both. Each note of a slot gets the same value.
void Label(std::vector<VoiceSlot>& slots, const std::vector<size_t>& run, int level, bool openBefore,
           bool openAfter) {
  if (run.size() == 1 && !openBefore && !openAfter) {
    for (LazyElement* note : slots[run.front()].notes) RemoveBeam(note->get(), level);
    return;
  }
  for (size_t k = 0; k < run.size(); ++k) {
    const char* value = k == 0 && !openBefore               ? "begin"
                        : k + 1 == run.size() && !openAfter ? "end"
                                                            : "continue";
    for (LazyElement* note : slots[run[k]].notes) SetBeam(note->get(), level, value);
  }
}

// The slots of [first, last] in the original's ratio, not removed.
std::vector<size_t> InRatio(const std::vector<VoiceSlot>& slots, size_t first, size_t last,
                            TupletRatio ratio) {
  std::vector<size_t> in;
  for (size_t i = first; i <= last && i < slots.size(); ++i) {
    if (!slots[i].grace && !slots[i].removed && slots[i].ratio == ratio) in.push_back(i);
  }
  return in;
}

bool Holds(const VoiceSlot& slot, TupletRatio ratio) { return !slot.removed && slot.ratio == ratio; }

// Moves a bracket end from `from` to `to` (none: the bracket end goes).
void MoveMark(std::vector<VoiceSlot>& slots, size_t from, const TupletMark& mark, std::optional<size_t> to) {
  // The recorded text serves when the slot is removed, since its note is then left alone;
  // otherwise the text taken from the element replaces it.
  std::optional<std::string> text = mark.text;
  if (!slots[from].removed) {
    std::optional<std::string> taken = TakeTuplet(slots[from].notes.front()->get(), mark.type, mark.number);
    if (taken) text = std::move(taken);
  }
  if (to) AddNotation(slots[*to].notes.front()->get(), *text);
}

}  // namespace

// Each level is mended separately, because a note can keep its first beam while losing its second.
// With begin, continue, continue, end in slots 0 to 3, if slot 2 loses the level, slots 0 and 1
// become begin and end, and slot 3, now alone, loses its beam.
void MendBeams(std::vector<VoiceSlot>& slots) {
  std::set<int> levels;
  for (const VoiceSlot& slot : slots) {
    for (const auto& [level, value] : slot.beams) levels.insert(level);
  }
  for (const int level : levels) {
    for (const Span& span : SpansOf(slots, level)) {
      bool touched = false;
      for (size_t i = span.first; i <= span.last; ++i)
        touched = touched || slots[i].changed || slots[i].piece;
      // Groups without a changed slot or piece keep their original beams.
      if (!touched) continue;
      std::vector<size_t> run;
      bool firstRun = true;
      for (size_t i = span.first; i <= span.last; ++i) {
        const VoiceSlot& slot = slots[i];
        if (slot.grace || slot.removed) continue;
        if (HasLevel(slot, level)) {
          run.push_back(i);
          continue;
        }
        // A rest that never had the level lies under the beam; anything else that lacks it ends the group.
        if (slot.rest && !slot.piece && !slot.beams.contains(level)) continue;
        // A run cut off here cannot reach the next measure, so openAfter is false. It stays joined
        // to the previous measure only if it still starts at the span's first slot.
        if (!run.empty())
          Label(slots, run, level, firstRun && span.openBefore && run.front() == span.first, false);
        run.clear();
        firstRun = false;
      }
      if (!run.empty())
        Label(slots, run, level, firstRun && span.openBefore && run.front() == span.first, span.openAfter);
    }
  }
}

// All brackets are paired from the recorded marks before any is moved, so a move cannot disturb
// the pairing.
void MendTuplets(std::vector<VoiceSlot>& slots) {
  // Each bracket: its start (or the measure's start), its stop (or the measure's end) and its number.
  struct Bracket {
    std::optional<size_t> start, stop;
    TupletMark startMark, stopMark;
  };
  std::vector<Bracket> brackets;
  for (size_t i = 0; i < slots.size(); ++i) {
    for (const TupletMark& mark : slots[i].tuplets) {
      if (mark.type == "start") {
        Bracket bracket;
        bracket.start = i;
        bracket.startMark = mark;
        brackets.push_back(bracket);
      } else if (mark.type == "stop") {
        Bracket* open = nullptr;
        for (Bracket& bracket : brackets) {
          // The search runs to the end, so the latest unclosed start with the same number wins.
          if (bracket.start && !bracket.stop && bracket.startMark.number == mark.number) open = &bracket;
        }
        if (open == nullptr) {
          brackets.push_back({});
          open = &brackets.back();
        }
        open->stop = i;
        open->stopMark = mark;
      }
    }
  }
  for (const Bracket& bracket : brackets) {
    const size_t first = bracket.start.value_or(0);
    const size_t last = bracket.stop.value_or(slots.size() - 1);
    // The original ratio is used because the slot at the bracket's end may itself have been
    // changed. Without a start in this measure, the stop's slot supplies it.
    const TupletRatio ratio = slots[bracket.start ? *bracket.start : last].originalRatio;
    const std::vector<size_t> in = InRatio(slots, first, last, ratio);
    // An end moves inward only when its own slot has left the ratio. In a triplet over slots 0 to
    // 2, if slot 0 becomes a plain note, the start moves to slot 1 and the stop stays on 2; with
    // no slot left in the ratio, both ends go.
    if (bracket.start && !Holds(slots[*bracket.start], ratio)) {
      MoveMark(slots, *bracket.start, bracket.startMark,
               in.empty() ? std::nullopt : std::optional<size_t>(in.front()));
    }
    if (bracket.stop && !Holds(slots[*bracket.stop], ratio)) {
      MoveMark(slots, *bracket.stop, bracket.stopMark,
               in.empty() ? std::nullopt : std::optional<size_t>(in.back()));
    }
  }
}

}  // namespace musicxml
