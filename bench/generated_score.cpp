// The generated benchmark score; see bench/generated_score.h.
#include "bench/generated_score.h"

#include <array>
#include <string>

namespace bench {
namespace {

// Builds the whole score as one string. GenerateScore first works out how many measures hold the
// wanted notes, then writes part after part, choosing a pattern by part plus measure so that
// neighbouring parts differ within a measure. Each event goes through AppendNote once per chord
// member, while a running pitch is carried from event to event. Nothing random is involved, so the
// same size gives the same text.
constexpr int kParts = 4;
constexpr int kDivisions = 12;  // 16ths and triplet 8ths are whole numbers

struct Event {
  int duration;  // divisions
  bool rest;
  // Also the number of note elements written; a row with 0 writes nothing and only pads its
  // pattern to seven events.
  int chord;  // members, 1 for a single note
  bool triplet;
  const char* type;
  int dots;
};

// Three measures of 48 divisions each.
const std::array<std::array<Event, 7>, 3> kPatterns = {{
    {{{9, false, 1, false, "eighth", 1},
      {3, true, 1, false, "16th", 0},
      {12, false, 1, false, "quarter", 0},
      {6, false, 1, false, "eighth", 0},
      {6, true, 1, false, "eighth", 0},
      {12, false, 1, false, "quarter", 0},
      {0, false, 0, false, "", 0}}},
    {{{4, false, 1, true, "eighth", 0},
      {4, true, 1, true, "eighth", 0},
      {4, false, 1, true, "eighth", 0},
      {6, false, 1, false, "eighth", 0},
      {3, false, 1, false, "16th", 0},
      {3, true, 1, false, "16th", 0},
      {24, false, 1, false, "half", 0}}},
    {{{12, false, 3, false, "quarter", 0},
      {12, true, 1, false, "quarter", 0},
      {6, false, 1, false, "eighth", 0},
      {6, true, 1, false, "eighth", 0},
      {12, false, 1, false, "quarter", 0},
      {0, false, 0, false, "", 0},
      {0, false, 0, false, "", 0}}},
}};

const char* const kSteps[] = {"C", "D", "E", "F", "G", "A", "B"};

void AppendNote(std::string& out, const Event& event, bool chordMember, int pitch) {
  out += "      <note>\n";
  if (chordMember) out += "        <chord/>\n";
  if (event.rest) {
    out += "        <rest/>\n";
  } else {
    out += "        <pitch><step>";
    // Seven pitches make an octave and the octaves wrap after three: 21, where the fourth part
    // starts, gives C in octave 3, just as 0 does.
    out += kSteps[pitch % 7];
    out += "</step><octave>" + std::to_string(3 + (pitch / 7) % 3) + "</octave></pitch>\n";
  }
  out += "        <duration>" + std::to_string(event.duration) + "</duration>\n";
  out += "        <voice>1</voice>\n";
  out += std::string("        <type>") + event.type + "</type>\n";
  for (int d = 0; d < event.dots; ++d) out += "        <dot/>\n";
  if (event.triplet) {
    out +=
        "        <time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
        "</time-modification>\n";
  }
  out += "      </note>\n";
}

// The notes of one measure of each pattern, rests and chord members included.
int NotesIn(const std::array<Event, 7>& pattern) {
  int notes = 0;
  for (const Event& event : pattern) notes += event.chord;
  return notes;
}

}  // namespace

std::string GenerateScore(int notes) {
  int perRound = 0;  // notes in one measure of every part
  // This sums patterns 0, 1, 2 and 0, so 6 + 7 + 7 + 6 = 26. The measures written hold 26 or 27,
  // so dividing by 26 and rounding up cannot fall short: 100 notes give 4 measures with 107 note
  // elements.
  for (int p = 0; p < kParts; ++p) perRound += NotesIn(kPatterns[static_cast<size_t>(p) % kPatterns.size()]);
  const int measures = (notes + perRound - 1) / perRound;

  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<score-partwise version=\"4.0\">\n  <part-list>\n";
  for (int p = 1; p <= kParts; ++p) {
    out += "    <score-part id=\"P" + std::to_string(p) + "\"><part-name>Part " + std::to_string(p) +
           "</part-name></score-part>\n";
  }
  out += "  </part-list>\n";
  for (int p = 0; p < kParts; ++p) {
    out += "  <part id=\"P" + std::to_string(p + 1) + "\">\n";
    int pitch = 7 * p;
    for (int m = 1; m <= measures; ++m) {
      out += "    <measure number=\"" + std::to_string(m) + "\">\n";
      // Divisions, time and clef stay in force until changed, so the first measure of a part is
      // enough.
      if (m == 1) {
        out += "      <attributes><divisions>" + std::to_string(kDivisions) +
               "</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
               "<clef><sign>G</sign><line>2</line></clef></attributes>\n";
      }
      const auto& pattern = kPatterns[static_cast<size_t>(p + m) % kPatterns.size()];
      for (const Event& event : pattern) {
        for (int c = 0; c < event.chord; ++c) AppendNote(out, event, c > 0, pitch + 2 * c);
        // Rests and padding rows advance the pitch too: seven steps of 3 make 21, so each measure
        // of a part begins on the same note.
        pitch = (pitch + 3) % 21;
      }
      out += "    </measure>\n";
    }
    out += "  </part>\n";
  }
  out += "</score-partwise>\n";
  return out;
}

}  // namespace bench
