// Beam groups and tuplet brackets mended; see musicxml/writer_beams.h.
#include "musicxml/writer_beams.h"

#include <set>
#include <string_view>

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

void Label(std::vector<VoiceSlot>& slots, const std::vector<size_t>& run, int level, bool openBefore,
           bool openAfter, bool& keptBefore, bool& keptAfter) {
  keptBefore = keptBefore || openBefore;
  keptAfter = keptAfter || openAfter;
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

// A slot stands under a bracket of `ratio`: it is written in that ratio, or in one nested inside it.
bool Under(const VoiceSlot& slot, TupletRatio ratio) {
  if (slot.grace || slot.removed) return false;
  if (slot.ratio == ratio) return true;
  return !ratio.IsNone() && !slot.ratio.IsNone() && slot.ratio.actual % ratio.actual == 0 &&
         slot.ratio.normal % ratio.normal == 0;
}

// A slot of [from, to) that a bracket of `ratio` cannot hold.
bool Splits(const std::vector<VoiceSlot>& slots, size_t from, size_t to, TupletRatio ratio) {
  for (size_t i = from; i < to && i < slots.size(); ++i) {
    if (!slots[i].grace && !slots[i].removed && !Under(slots[i], ratio)) return true;
  }
  return false;
}

// A bracket end of that type and number with no other attributes, for a side the original had none of.
std::string PlainMark(std::string_view type, const std::string& number) {
  return Concat(
      {"<tuplet type=\"", type, "\"", number == "1" ? "" : Concat({" number=\"", number, "\""}), "/>"});
}

// Takes the bracket end from the slot's note (a removed slot has nothing left to take).
void TakeMark(std::vector<VoiceSlot>& slots, size_t from, const TupletMark& mark) {
  if (!slots[from].removed) TakeTuplet(slots[from].notes.front()->get(), mark.type, mark.number);
}

// A slot alone in its ratio written plainly, when a value of its type with other dots says its duration.
void WritePlain(VoiceSlot& slot, const Layout& layout) {
  ElementText& note = slot.notes.front()->get();
  const int type = note.Find("type");
  if (type < 0) return;
  const NoteValue written{std::string(ContentOf(note.ChildText(type))), note.Count("dot"), slot.ratio};
  if (!TypeDuration(written.type)) return;
  const std::optional<NoteValue> plain = FindNoteValue(written.Duration());
  if (!plain || !plain->ratio.IsNone() || plain->type != written.type) return;
  for (LazyElement* member : slot.notes) WriteValue(member->get(), *plain, slot.ratio, false, layout);
  slot.ratio = plain->ratio;
}

void PutMark(std::vector<VoiceSlot>& slots, size_t to, std::string text, bool start) {
  AddTuplet(slots[to].notes.front()->get(), std::move(text), start);
}

}  // namespace

BeamEdges MendBeams(std::vector<VoiceSlot>& slots, const BeamEdges& cut) {
  std::set<int> levels;
  for (const VoiceSlot& slot : slots) {
    for (const auto& [level, value] : slot.beams) levels.insert(level);
  }
  BeamEdges made;
  for (const int level : levels) {
    for (Span span : SpansOf(slots, level)) {
      const bool cutBefore = span.openBefore && cut.before.contains(level);
      const bool cutAfter = span.openAfter && cut.after.contains(level);
      bool touched = cutBefore || cutAfter;
      for (size_t i = span.first; i <= span.last; ++i)
        touched = touched || slots[i].changed || slots[i].piece;
      if (!touched) continue;
      span.openBefore = span.openBefore && !cutBefore;
      span.openAfter = span.openAfter && !cutAfter;
      bool keptBefore = false, keptAfter = false;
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
        if (!run.empty())
          Label(slots, run, level, firstRun && span.openBefore && run.front() == span.first, false,
                keptBefore, keptAfter);
        run.clear();
        firstRun = false;
      }
      if (!run.empty())
        Label(slots, run, level, firstRun && span.openBefore && run.front() == span.first, span.openAfter,
              keptBefore, keptAfter);
      if (span.openBefore && !keptBefore) made.before.insert(level);
      if (span.openAfter && !keptAfter) made.after.insert(level);
    }
  }
  return made;
}

void MendTuplets(std::vector<VoiceSlot>& slots, const Layout& layout) {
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
    if (slots.empty()) break;
    const size_t first = bracket.start.value_or(0);
    const size_t last = bracket.stop.value_or(slots.size() - 1);
    bool touched = false;
    for (size_t i = first; i <= last; ++i) touched = touched || slots[i].changed || slots[i].piece;
    if (!touched) continue;
    // The runs of slots still under the bracket's ratio: a slot in another (a plain value) splits the
    // bracket, a removed one does not.
    const TupletRatio ratio = slots[bracket.start ? *bracket.start : last].originalRatio;
    std::vector<std::pair<size_t, size_t>> runs;
    bool split = false;  // since the last run
    for (size_t i = first; i <= last; ++i) {
      if (slots[i].grace || slots[i].removed) continue;
      if (!Under(slots[i], ratio)) {
        split = true;
        continue;
      }
      if (runs.empty() || split) {
        runs.push_back({i, i});
      } else {
        runs.back().second = i;
      }
      split = false;
    }
    const std::string& number = bracket.start ? bracket.startMark.number : bracket.stopMark.number;
    // A side open into the neighbouring measure stays open while the run at that side reaches it.
    const bool openBefore = !bracket.start && !runs.empty() && !Splits(slots, 0, runs.front().first, ratio);
    const bool openAfter =
        !bracket.stop && !runs.empty() && !Splits(slots, runs.back().second + 1, slots.size(), ratio);
    // A run of one slot gets no bracket.
    std::vector<std::pair<size_t, size_t>> drawn;
    for (size_t r = 0; r < runs.size(); ++r) {
      const bool open = (r == 0 && openBefore) || (r + 1 == runs.size() && openAfter);
      if (runs[r].first != runs[r].second || open) {
        drawn.push_back(runs[r]);
      } else {
        WritePlain(slots[runs[r].first], layout);
      }
    }
    const bool keepStart = !drawn.empty() && (bracket.start ? drawn.front().first == *bracket.start
                                                            : openBefore && drawn.front() == runs.front());
    const bool keepStop = !drawn.empty() && (bracket.stop ? drawn.back().second == *bracket.stop
                                                          : openAfter && drawn.back() == runs.back());
    if (bracket.start && !keepStart) TakeMark(slots, *bracket.start, bracket.startMark);
    if (bracket.stop && !keepStop) TakeMark(slots, *bracket.stop, bracket.stopMark);
    for (size_t r = 0; r < drawn.size(); ++r) {
      const auto [begin, end] = drawn[r];
      if (r > 0 || !keepStart)
        PutMark(slots, begin, bracket.start ? bracket.startMark.text : PlainMark("start", number), true);
      if (r + 1 < drawn.size() || !keepStop)
        PutMark(slots, end, bracket.stop ? bracket.stopMark.text : PlainMark("stop", number), false);
    }
  }
}

}  // namespace musicxml
