// The notation rules of written scores; see tests/musicxml/notation_checks.h.
#include "tests/musicxml/notation_checks.h"

#include <cstdlib>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace musicxml {
namespace {

// Gives "" for text that is all white space. A missing child or attribute gives "" too, because
// pugixml returns an empty string for it, not null.
std::string Trimmed(const char* text) {
  std::string_view view(text);
  const size_t from = view.find_first_not_of(" \t\r\n");
  if (from == std::string_view::npos) return "";
  return std::string(view.substr(from, view.find_last_not_of(" \t\r\n") + 1 - from));
}

// A note's voice: its <voice>, else its chord's (`chordVoice`), else "1".
std::string VoiceOf(pugi::xml_node note, const std::string& chordVoice) {
  std::string voice = Trimmed(note.child_value("voice"));
  // Only a note marked <chord/> takes over the chord's voice. A note that begins an entry without
  // a <voice> is in voice 1, whatever voice came before it.
  if (voice.empty()) voice = note.child("chord") && !chordVoice.empty() ? chordVoice : "1";
  return voice;
}

// Makes the text by which ties are matched: step F, alter 1, octave 4 gives "F(1)4". An alter of 0
// reads the same as none, so a natural written either way is one pitch.
std::string PitchOf(pugi::xml_node note) {
  if (pugi::xml_node pitch = note.child("pitch")) {
    std::string alter = Trimmed(pitch.child_value("alter"));
    if (alter == "0") alter.clear();
    return Trimmed(pitch.child_value("step")) + (alter.empty() ? "" : "(" + alter + ")") +
           Trimmed(pitch.child_value("octave"));
  }
  // The "u" keeps an unpitched note displayed at E4 from matching a pitched E4.
  if (pugi::xml_node unpitched = note.child("unpitched"))
    return Trimmed(unpitched.child_value("display-step")) + Trimmed(unpitched.child_value("display-octave")) +
           "u";
  return "rest";
}

// A ratio reduced: "3:2"; "" for none.
std::string RatioOf(pugi::xml_node timeModification) {
  if (!timeModification) return "";
  // atol gives 0 for a missing or unreadable number. The "?" that follows is not empty, so such a
  // note still counts as having a <time-modification>.
  const long actual = std::atol(timeModification.child_value("actual-notes"));
  const long normal = std::atol(timeModification.child_value("normal-notes"));
  if (actual <= 0 || normal <= 0) return "?";
  // Reducing lets 6:4 and 3:2 compare equal: their common divisor 2 turns 6:4 into 3:2.
  const long common = std::gcd(actual, normal);
  return std::to_string(actual / common) + ":" + std::to_string(normal / common);
}

// The marks of one kind that a note's notations give, with their type attribute.
template <typename Visit>
void ForEachNotation(pugi::xml_node note, const char* name, Visit visit) {
  // A note may have more than one <notations>, so the marks of each are visited.
  for (pugi::xml_node notations : note.children("notations"))
    for (pugi::xml_node mark : notations.children(name)) visit(mark);
}

// `ratio` is that of the note the bracket started on, and is empty when that note had none.
struct OpenBracket {
  std::string number;
  std::string ratio;
  std::string where;  // where it started
};

// What one voice of one part has open.
struct VoiceState {
  std::vector<OpenBracket> brackets;  // innermost last
  // Pitches tied into the voice's next note or chord, by kind ("tie", "tied"), with where they started.
  std::map<std::pair<std::string, std::string>, std::string> ties;
  // Grace notes have their own keys, so a beamed grace group inside a beamed group of main notes
  // does not disturb the outer beam.
  std::map<std::pair<bool, std::string>, std::string> beams;  // (grace, number) -> where it began
};

// Collects the faults of the parts given to it. Part groups a measure's notes into entries, a note
// with its chord members, and passes each to Entry with the state of its voice. A fault's text
// names part, measure and voice but no place within the measure; FaultsBroughtIn compares these
// texts, so a change of wording must apply to input and output alike.
class Walk {
 public:
  std::vector<std::string> faults;

  void Part(pugi::xml_node part) {
    const std::string id = part.attribute("id").value();
    // Declared outside the measure loop so that ties, brackets and beams stay open across
    // barlines. It starts afresh for each part.
    std::map<std::string, VoiceState> voices;
    std::string where;
    for (pugi::xml_node measure : part.children("measure")) {
      where = id + ", measure " + measure.attribute("number").value();
      std::string chordVoice;
      std::vector<pugi::xml_node> chord;  // the notes of the voice's entry being read
      for (pugi::xml_node note : measure.children("note")) {
        const std::string voice = VoiceOf(note, chordVoice);
        // A <chord/> note with nothing before it in the measure begins an entry of its own.
        if (!note.child("chord") || chord.empty()) {
          // The finished entry is checked before chordVoice changes, since that still names its
          // voice. A member with another <voice> is checked in the voice of the chord's first
          // note.
          if (!chord.empty()) Entry(chord, voices[chordVoice], where + ", voice " + chordVoice);
          chord.clear();
          chordVoice = voice;
        }
        chord.push_back(note);
      }
      // The measure's last entry has no following note to bring it to Entry.
      if (!chord.empty()) Entry(chord, voices[chordVoice], where + ", voice " + chordVoice);
    }
    // Whatever is still open after the last measure can no longer be closed, so it is reported at
    // the place where it began.
    for (auto& [voice, state] : voices) {
      for (const OpenBracket& open : state.brackets)
        faults.push_back(open.where + ": tuplet " + open.number + " started, never stopped");
      for (const auto& [tie, from] : state.ties)
        faults.push_back(from + ": " + tie.first + " start on " + tie.second + " never stopped");
      for (const auto& [beam, from] : state.beams)
        faults.push_back(from + ": beam " + beam.second + " begun, never ended");
    }
  }

 private:
  void Entry(const std::vector<pugi::xml_node>& chord, VoiceState& state, const std::string& where) {
    Ties(chord, state, where);
    // Beams are read from the chord's first note only, while ties need the whole chord at once and
    // brackets are checked note by note.
    Beams(chord.front(), state, where);
    for (pugi::xml_node note : chord) Brackets(note, state, where);
  }

  void Brackets(pugi::xml_node note, VoiceState& state, const std::string& where) {
    std::vector<pugi::xml_node> starts, stops;
    ForEachNotation(note, "tuplet", [&](pugi::xml_node tuplet) {
      const std::string_view type = tuplet.attribute("type").value();
      (type == "start" ? starts : stops).push_back(tuplet);
    });
    const auto number = [](pugi::xml_node tuplet) {
      const std::string text = Trimmed(tuplet.attribute("number").value());
      return text.empty() ? std::string("1") : text;
    };
    const std::string ratio = RatioOf(note.child("time-modification"));
    // Starts are opened before the ratio check and stops closed after it, so the first and the
    // last note of a tuplet are both checked as being under it.
    for (pugi::xml_node start : starts) {
      const std::string n = number(start);
      for (const OpenBracket& open : state.brackets) {
        if (open.number == n) faults.push_back(where + ": tuplet " + n + " started again before its stop");
      }
      // A number started twice stays open twice, so each start needs its own stop.
      state.brackets.push_back({n, ratio, where});
    }
    // Only the innermost bracket is compared. A note with a <time-modification> but no bracket
    // over it is no fault.
    if (!state.brackets.empty()) {
      if (ratio.empty()) {
        faults.push_back(where + ": a note under tuplet " + state.brackets.back().number +
                         " without <time-modification>");
      } else if (ratio != state.brackets.back().ratio && !state.brackets.back().ratio.empty()) {
        faults.push_back(where + ": a note in " + ratio + " under tuplet " + state.brackets.back().number +
                         " of " + state.brackets.back().ratio);
      }
    }
    for (pugi::xml_node stop : stops) {
      const std::string n = number(stop);
      // The last match wins, so of two open brackets with the same number the inner one closes.
      // The bracket need not be the innermost: with 1 and 2 open, a stop of 1 leaves 2.
      auto open = state.brackets.end();
      for (auto it = state.brackets.begin(); it != state.brackets.end(); ++it) {
        if (it->number == n) open = it;
      }
      if (open == state.brackets.end()) {
        faults.push_back(where + ": tuplet " + n + " stopped, never started");
      } else {
        state.brackets.erase(open);
      }
    }
  }

  void Ties(const std::vector<pugi::xml_node>& chord, VoiceState& state, const std::string& where) {
    // Stops and starts are gathered from the whole chord before anything is compared, so the order
    // of its notes does not matter. <tie> and <tied> are kept apart by kind: a stop of one does
    // not answer a start of the other.
    std::set<std::pair<std::string, std::string>> stops, starts;
    for (pugi::xml_node note : chord) {
      const std::string pitch = PitchOf(note);
      const auto mark = [&](const char* kind, std::string_view type) {
        // A "continue" both ends the tie coming in and begins one going out.
        if (type == "stop" || type == "continue") stops.insert({kind, pitch});
        if (type == "start" || type == "continue") starts.insert({kind, pitch});
      };
      for (pugi::xml_node tie : note.children("tie")) mark("tie", tie.attribute("type").value());
      ForEachNotation(note, "tied",
                      [&](pugi::xml_node tied) { mark("tied", tied.attribute("type").value()); });
    }
    // A tie must be stopped by the very next entry of its voice. If C4 starts one in measure 1 and
    // D4 follows, the fault is placed at the C4.
    for (const auto& [tie, from] : state.ties) {
      if (stops.count(tie) == 0)
        faults.push_back(from + ": " + tie.first + " start on " + tie.second +
                         " not stopped by the next note");
    }
    for (const auto& stop : stops) {
      if (state.ties.count(stop) == 0)
        faults.push_back(where + ": " + stop.first + " stop on " + stop.second + " without a start");
    }
    // The old ties are dropped even when unanswered, so each is reported once. This must come
    // after both checks and before the new starts are stored.
    state.ties.clear();
    for (const auto& start : starts) state.ties[start] = where;
  }

  void Beams(pugi::xml_node note, VoiceState& state, const std::string& where) {
    const bool grace = static_cast<bool>(note.child("grace"));
    for (pugi::xml_node beam : note.children("beam")) {
      std::string number = Trimmed(beam.attribute("number").value());
      if (number.empty()) number = "1";
      const std::string value = Trimmed(beam.child_value());
      const auto open = state.beams.find({grace, number});
      // Values other than begin, continue and end, such as the hooks, neither open nor close a
      // beam.
      if (value == "begin") {
        if (open != state.beams.end())
          faults.push_back(where + ": beam " + number + " begun again before its end");
        state.beams[{grace, number}] = where;
      } else if (value == "continue" || value == "end") {
        if (open == state.beams.end()) {
          faults.push_back(where + ": beam " + number + " " + value + " without a begin");
        } else if (value == "end") {
          state.beams.erase(open);
        }
      }
    }
  }
};

// Counts fermatas and lyrics by part, voice and kind. Unlike in Walk, a chord member with its own
// <voice> is counted in that voice.
std::map<std::tuple<std::string, std::string, std::string>, int> MarkCounts(const pugi::xml_document& score) {
  std::map<std::tuple<std::string, std::string, std::string>, int> counts;
  for (pugi::xml_node part : score.document_element().children("part")) {
    const std::string id = part.attribute("id").value();
    for (pugi::xml_node measure : part.children("measure")) {
      std::string chordVoice;
      for (pugi::xml_node note : measure.children("note")) {
        const std::string voice = VoiceOf(note, chordVoice);
        if (!note.child("chord")) chordVoice = voice;
        ForEachNotation(note, "fermata", [&](pugi::xml_node) { ++counts[{id, voice, "fermatas"}]; });
        const auto lyrics = note.children("lyric");
        if (lyrics.begin() != lyrics.end())
          counts[{id, voice, "lyrics"}] += static_cast<int>(std::distance(lyrics.begin(), lyrics.end()));
      }
    }
  }
  return counts;
}

}  // namespace

std::vector<std::string> NotationFaults(const pugi::xml_document& score) {
  Walk walk;
  for (pugi::xml_node part : score.document_element().children("part")) walk.Part(part);
  return walk.faults;
}

std::vector<std::string> MarkCountChanges(const pugi::xml_document& before, const pugi::xml_document& after) {
  const auto was = MarkCounts(before);
  const auto is = MarkCounts(after);
  std::vector<std::string> changes;
  // The keys of both scores are joined, so a kind of mark that vanished from a voice, or is new in
  // it, is compared with 0.
  std::set<std::tuple<std::string, std::string, std::string>> keys;
  for (const auto& [key, count] : was) keys.insert(key);
  for (const auto& [key, count] : is) keys.insert(key);
  for (const auto& key : keys) {
    const auto then = was.find(key);
    const auto now = is.find(key);
    const int a = then == was.end() ? 0 : then->second;
    const int b = now == is.end() ? 0 : now->second;
    // Only totals are compared: a mark that moved within its voice goes unnoticed, while 3
    // fermatas that became 2 give "2 fermatas, was 3".
    if (a != b) {
      changes.push_back(std::get<0>(key) + ", voice " + std::get<1>(key) + ": " + std::to_string(b) + " " +
                        std::get<2>(key) + ", was " + std::to_string(a));
    }
  }
  return changes;
}

// Subtracts the input's faults from the output's, line by line and counting repeats: a line found
// twice in the input and three times in the output is returned once.
std::vector<std::string> FaultsBroughtIn(const pugi::xml_document& input, const pugi::xml_document& output) {
  std::map<std::string, int> had;
  for (const std::string& line : NotationFaults(input)) ++had[line];
  std::vector<std::string> brought;
  for (std::string& line : NotationFaults(output)) {
    // Looking up a line the input never had inserts it with 0, which sends it to the else branch.
    // `left` is a reference, so the decrement uses up one of the input's faults.
    if (int& left = had[line]; left > 0) {
      --left;
    } else {
      brought.push_back(std::move(line));
    }
  }
  for (std::string& line : MarkCountChanges(input, output)) brought.push_back(std::move(line));
  return brought;
}

}  // namespace musicxml
