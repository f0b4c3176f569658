// The written music the study counts and plays; see app/written_music.h.
#include "app/written_music.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "app/capture.h"

namespace app {
namespace {

bool Holds(pugi::xml_node tie) {
  const std::string_view type = tie.attribute("type").value();
  return type == "start" || type == "continue" || type == "let-ring";
}

// "continue" passes both this test and Holds, so a note in the middle of a tie chain is both tied
// on and tied from.
bool Stops(pugi::xml_node tie) {
  const std::string_view type = tie.attribute("type").value();
  return type == "stop" || type == "continue";
}

// Whether any note of the entry has a tie (or tied notation) that `test` accepts.
template <typename Test>
bool AnyTie(const musicxml::EntrySource& source, Test test) {
  // One accepted tie on one note of a chord is enough to mark the whole entry.
  for (const pugi::xml_node note : source.elements) {
    for (const pugi::xml_node tie : note.children("tie"))
      if (test(tie)) return true;
    for (const pugi::xml_node notations : note.children("notations")) {
      for (const pugi::xml_node tied : notations.children("tied"))
        if (test(tied)) return true;
    }
  }
  return false;
}

}  // namespace

bool TiedOn(const musicxml::EntrySource& source) { return AnyTie(source, Holds); }
bool TiedFrom(const musicxml::EntrySource& source) { return AnyTie(source, Stops); }

namespace {

// "3+2" as 5; 0 when it is no sum of whole numbers.
int BeatsOf(std::string_view text) {
  int sum = 0;
  while (!text.empty()) {
    const size_t plus = text.find('+');
    const std::string part(text.substr(0, plus));
    const int value = std::atoi(part.c_str());
    // One part that is zero, negative or not a number voids the whole sum, and Measures then
    // ignores that time signature. Empty text also gives 0.
    if (value <= 0) return 0;
    sum += value;
    text = plus == std::string_view::npos ? std::string_view() : text.substr(plus + 1);
  }
  return sum;
}

std::vector<WrittenMeasure> Measures(const musicxml::ImportedScore& score) {
  std::vector<WrittenMeasure> measures;
  // These carry over from measure to measure: one without a usable time signature keeps the last
  // one, and 4/4 holds until the first is found.
  int beats = 4, beatType = 4;
  int64_t start = 0;
  for (size_t m = 0; m < score.measures.size(); ++m) {
    WrittenMeasure measure;
    if (!score.parts.empty() && m < score.parts[0].measures.size()) {
      for (const pugi::xml_node attributes : score.parts[0].measures[m].children("attributes")) {
        const pugi::xml_node time = attributes.child("time");
        const int b = BeatsOf(time.child_value("beats"));
        const int t = std::atoi(time.child_value("beat-type"));
        // The upper limit keeps the beat at 64 units or more (4096 / 64), so the remainder by
        // measure.beat in ReadWrittenMusic never divides by zero.
        if (b > 0 && t > 0 && t <= 64) {
          beats = b;
          beatType = t;
          measure.timeGiven = true;
        }
      }
    }
    measure.beats = beats;
    measure.beatType = beatType;
    // In compound time the beat is three of the written units: 6/8 gives 3 * 4096 / 8 = 1536. 3/8
    // is left out by beats > 3 and gives 512; 2/2 gives 2048.
    const bool compound = beatType >= 8 && beats % 3 == 0 && beats > 3;
    measure.beat = (compound ? 3 : 1) * 4096 / beatType;
    measure.start = start;
    measure.length = score.measures[m].length.FloorUnits();
    measure.offset = score.measures[m].offset.FloorUnits();
    // Starts add up the measures' actual content, not their nominal length, so a short pickup
    // leaves no gap before the next measure.
    start += measure.length;
    measures.push_back(measure);
  }
  return measures;
}

double Tempo(const musicxml::ImportedScore& score, bool* given) {
  // The search takes the first match anywhere in the document; later tempo changes have no effect.
  const pugi::xml_node sound = score.xml->find_node([](pugi::xml_node node) {
    return std::string_view(node.name()) == "sound" && node.attribute("tempo").as_double() > 0;
  });
  *given = static_cast<bool>(sound);
  return sound ? sound.attribute("tempo").as_double() : 100.0;
}

}  // namespace

int MidiKey(pugi::xml_node note) {
  static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A to G
  const pugi::xml_node pitch = note.child("pitch");
  const pugi::xml_node unpitched = note.child("unpitched");
  const char* step = pitch ? pitch.child_value("step") : unpitched.child_value("display-step");
  const char* octave = pitch ? pitch.child_value("octave") : unpitched.child_value("display-octave");
  if ((!pitch && !unpitched) || step[0] < 'A' || step[0] > 'G' || octave[0] == '\0') return -1;
  const double alter = pitch ? std::atof(pitch.child_value("alter")) : 0.0;
  // Semitones are counted from C, and MIDI octaves lie one above the written ones: C4 is 12 * 5 +
  // 0 = 60, B flat 3 is 12 * 4 + 11 - 1 = 58. Fractional alters round to the nearest key, halves
  // away from zero.
  const int key = 12 * (std::atoi(octave) + 1) + kSteps[step[0] - 'A'] + static_cast<int>(std::lround(alter));
  return std::clamp(key, 0, 127);
}

std::string ValueName(const musicxml::Fraction& quarters) {
  static const struct {
    int64_t num, den;
    const char* name;
  } kValues[] = {
      {1, 8, "32nd"},
      {1, 4, "16th"},
      {3, 8, "dotted 16th"},
      {1, 2, "8th"},
      {3, 4, "dotted 8th"},
      {1, 1, "quarter"},
      {3, 2, "dotted quarter"},
      {2, 1, "half"},
      {3, 1, "dotted half"},
      {4, 1, "whole"},
      {1, 6, "triplet 16th"},
      {1, 3, "triplet 8th"},
      {2, 3, "triplet quarter"},
  };
  // Only an exact numerator and denominator match counts, with no nearest value: a double-dotted
  // quarter (7/4) is "other".
  for (const auto& value : kValues)
    if (quarters.num() == value.num && quarters.den() == value.den) return value.name;
  return "other";
}

std::string PlaceName(int64_t afterBeat, int64_t beat) {
  if (afterBeat == 0) return "on the beat";
  // The beat itself must also divide evenly. In 6/16 the beat is 768, so 512 after it fails here
  // (768 % 512 is 256) and becomes "on a 16th".
  if (afterBeat % 512 == 0 && beat % 512 == 0) return "on an 8th";
  if (afterBeat % 256 == 0 && beat % 256 == 0) return "on a 16th";
  return "off the 16ths";
}

int64_t ScoreTime(const std::vector<WrittenMeasure>& measures, int measure, int64_t position) {
  // Measures count from 1; a number outside the list makes at() throw.
  const WrittenMeasure& m = measures.at(static_cast<size_t>(measure - 1));
  return m.start + position - m.offset;
}

WrittenMusic ReadWrittenMusic(const musicxml::ImportedScore& score) {
  WrittenMusic music;
  music.measures = Measures(score);
  music.tempo = Tempo(score, &music.tempoGiven);
  const std::set<simhost::LayerKey> carried = CarriedLayers(score);
  for (const auto& [key, contents] : score.document.layers) {
    const auto sources = score.sources.find(key);
    // Entries and sources are paired by index below, so a layer whose two lists differ in length
    // is skipped whole.
    if (carried.count(key) != 0 || sources == score.sources.end() ||
        sources->second.size() != contents.entries.size())
      continue;
    const int part = score.staves.at(static_cast<size_t>(key.staff - 1)).partIndex;
    const WrittenMeasure& measure = music.measures.at(static_cast<size_t>(key.measure - 1));
    for (size_t i = 0; i < contents.entries.size(); ++i) {
      const host::EntryRecord& entry = contents.entries[i];
      const musicxml::EntrySource& source = sources->second[i];
      const int64_t onset = ScoreTime(music.measures, key.measure, entry.position);
      if (!entry.IsNote()) {
        music.rests.push_back({key, part, onset, entry.duration});
        continue;
      }
      WrittenNote note;
      note.key = key;
      note.index = static_cast<int>(i);
      note.part = part;
      note.onset = onset;
      note.duration = entry.duration;
      for (const pugi::xml_node element : source.elements) {
        const int midi = MidiKey(element);
        if (midi >= 0) note.pitches.push_back(midi);
      }
      std::sort(note.pitches.begin(), note.pitches.end());
      note.tiedOn = TiedOn(source);
      note.tiedFrom = TiedFrom(source);
      // The name comes from the source's exact fraction, since a triplet 8th (1/3 quarter) is no
      // whole number of host units.
      note.value = ValueName(source.duration);
      // This uses the position within the host measure, without subtracting the offset as the
      // onset does, so a pickup note at 3072 in 4/4 is on the beat. Negative positions count as 0.
      note.place = PlaceName(std::max<int64_t>(0, entry.position) % measure.beat, measure.beat);
      music.notes.push_back(note);
    }
  }
  return music;
}

}  // namespace app
