// The quantized capture's score; see app/quantized_capture.h.
#include "app/quantized_capture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "app/capture.h"

namespace app {
namespace {

// A note or chord of one layer in one measure; off is where it ends, so its duration is off - on.
struct Sounding {
  int64_t on = 0, off = 0;  // host units from the start of the measure's content
  std::vector<int> pitches;
};

// To the nearest grid line, halves away from zero: with a grid of 256, 300 gives 256 and 400 gives
// 512.
int64_t Round(double units) {
  return static_cast<int64_t>(std::llround(units / kQuantizeGrid)) * kQuantizeGrid;
}

void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).text().set(text.c_str());
}

// Fills from..to with rests that do not cross a beat, and writes nothing when from is not before
// to. With a beat of 1024 and no offset, 512 to 2560 becomes pieces of 512, 1024 and 512.
void AddRests(pugi::xml_node measure, const WrittenMeasure& written, int64_t from, int64_t to,
              const std::string& voice, int staff, bool withStaff) {
  while (from < to) {
    // Up to the next beat of the full measure, or to the end.
    const int64_t inFull = from + written.offset;
    // Beats are counted in the full measure: a pickup with offset 3072 and a beat of 1024 has its
    // next beat after 0 at 4096 - 3072 = 1024. The + 1 keeps that beat after from, so each piece
    // is longer than zero and the loop ends.
    const int64_t nextBeat = (inFull / written.beat + 1) * written.beat - written.offset;
    const int64_t piece = std::min(to, nextBeat) - from;
    // One piece may need several note values; they have to add up to it, since from moves on by
    // the whole piece.
    for (const int16_t rest : RestValues(static_cast<int32_t>(piece))) {
      pugi::xml_node note = measure.append_child("note");
      note.append_child("rest");
      AddText(note, "duration", std::to_string(rest));
      AddText(note, "voice", voice);
      if (withStaff) AddText(note, "staff", std::to_string(staff));
    }
    from += piece;
  }
}

// Black keys are spelled as sharps: 60 is C in octave 4, 61 the same with alter 1. The key must
// not be negative, as key % 12 indexes the tables.
void AddPitch(pugi::xml_node note, int key) {
  static constexpr const char* kSteps[] = {"C", "C", "D", "D", "E", "F", "F", "G", "G", "A", "A", "B"};
  static constexpr int kAlter[] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
  pugi::xml_node pitch = note.append_child("pitch");
  AddText(pitch, "step", kSteps[key % 12]);
  if (kAlter[key % 12] != 0) AddText(pitch, "alter", "1");
  AddText(pitch, "octave", std::to_string(key / 12 - 1));
}

// pugixml may hand over the document in several chunks, so write appends.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

// First the performance is sorted into layers and made into chords that do not overlap, then each
// layer is written as a voice that fills its measure exactly. The second half relies on the first:
// rests go from one chord's end to the next one's onset.
std::string QuantizedScoreText(const musicxml::ImportedScore& score, const WrittenMusic& music,
                               const std::vector<PlayedNote>& performance) {
  // The sounding notes of each layer, rounded.
  std::map<simhost::LayerKey, std::vector<Sounding>> layers;
  for (const PlayedNote& played : performance) {
    const WrittenNote& note = music.notes.at(static_cast<size_t>(played.written));
    const WrittenMeasure& measure = music.measures.at(static_cast<size_t>(note.key.measure - 1));
    // The last onset that leaves a grid step before the bar line: 3840 in a measure of 4096 with a
    // grid of 256. A measure shorter than a step gives 0.
    const int64_t last = std::max<int64_t>(0, measure.length - kQuantizeGrid);
    Sounding sounding;
    // The clamp keeps a note in its written measure: one struck just before the bar line comes out
    // negative and goes to 0, and one rounded onto the next bar line is pulled back to last.
    sounding.on = std::clamp<int64_t>(
        Round(MsToUnits(played.onset, music.tempo) - static_cast<double>(measure.start)), 0, last);
    // Cut at the bar line, but it may still be at or before the onset; the pass over the chords
    // below mends that.
    sounding.off = std::min(
        measure.length, Round(MsToUnits(played.release, music.tempo) - static_cast<double>(measure.start)));
    sounding.pitches = note.pitches;
    if (!sounding.pitches.empty()) layers[note.key].push_back(sounding);
  }
  for (auto& [key, notes] : layers) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Sounding& a, const Sounding& b) { return a.on < b.on; });
    std::vector<Sounding> chords;
    for (const Sounding& note : notes) {
      // Notes of a layer rounded to the same onset become one chord, which lasts as long as its
      // longest note and holds each pitch once. Afterwards the onsets strictly rise.
      if (!chords.empty() && chords.back().on == note.on) {
        Sounding& chord = chords.back();
        chord.off = std::max(chord.off, note.off);
        for (const int pitch : note.pitches)
          if (std::find(chord.pitches.begin(), chord.pitches.end(), pitch) == chord.pitches.end())
            chord.pitches.push_back(pitch);
        std::sort(chord.pitches.begin(), chord.pitches.end());
      } else {
        chords.push_back(note);
      }
    }
    const int64_t length = music.measures.at(static_cast<size_t>(key.measure - 1)).length;
    for (size_t i = 0; i < chords.size(); ++i) {
      // A chord lasts at least one grid step but stops at the next onset or the bar line: with a
      // grid of 256, one from 512 to 512 is stretched to 768, and one held to 1024 is cut to 768
      // if the next starts there.
      const int64_t limit = i + 1 < chords.size() ? chords[i + 1].on : length;
      chords[i].off = std::min(std::max(chords[i].off, chords[i].on + kQuantizeGrid), limit);
    }
    notes = std::move(chords);
  }

  pugi::xml_document document;
  pugi::xml_node root = document.append_child("score-partwise");
  root.append_attribute("version") = "4.0";
  pugi::xml_node list = root.append_child("part-list");
  for (const musicxml::PartSource& part : score.parts) {
    pugi::xml_node entry = list.append_child("score-part");
    entry.append_attribute("id") = part.id.c_str();
    AddText(entry, "part-name", part.name);
  }
  for (const musicxml::PartSource& part : score.parts) {
    pugi::xml_node partNode = root.append_child("part");
    partNode.append_attribute("id") = part.id.c_str();
    // music.measures and score.measures are read by the same index, so the score needs at least as
    // many measures as the music.
    for (size_t m = 0; m < music.measures.size(); ++m) {
      const WrittenMeasure& written = music.measures[m];
      pugi::xml_node measure = partNode.append_child("measure");
      measure.append_attribute("number") = score.measures[m].number.c_str();
      if (score.measures[m].implicit) measure.append_attribute("implicit") = "yes";
      if (m == 0 || written.timeGiven) {
        pugi::xml_node attributes = measure.append_child("attributes");
        // 1024 divisions to a quarter let host units be written as durations unchanged.
        if (m == 0) AddText(attributes, "divisions", "1024");
        if (written.timeGiven) {
          pugi::xml_node time = attributes.append_child("time");
          AddText(time, "beats", std::to_string(written.beats));
          AddText(time, "beat-type", std::to_string(written.beatType));
        }
        if (m == 0 && part.staffCount > 1) AddText(attributes, "staves", std::to_string(part.staffCount));
      }
      bool first = true;
      for (int s = 1; s <= part.staffCount; ++s) {
        const int16_t staff = static_cast<int16_t>(part.firstStaff + s);
        bool any = false;
        for (const auto& [key, notes] : layers) {
          if (key.staff != staff || key.measure != static_cast<int>(m + 1)) continue;
          // Every voice written fills the whole measure, so backing up by its length returns to
          // the start for the next one.
          if (!first) AddText(measure.append_child("backup"), "duration", std::to_string(written.length));
          first = false;
          any = true;
          // Numbered on through the part's staves so that no two share a voice: if kMaxLayers were
          // 4, layer 0 of the second staff would be voice 5.
          const std::string voice = std::to_string((s - 1) * musicxml::kMaxLayers + key.layer + 1);
          int64_t at = 0;
          for (const Sounding& sounding : notes) {
            AddRests(measure, written, at, sounding.on, voice, s, part.staffCount > 1);
            for (size_t k = 0; k < sounding.pitches.size(); ++k) {
              pugi::xml_node note = measure.append_child("note");
              // MusicXML wants chord ahead of pitch; it makes the note sound with the one before,
              // without moving time on.
              if (k > 0) note.append_child("chord");
              AddPitch(note, sounding.pitches[k]);
              AddText(note, "duration", std::to_string(sounding.off - sounding.on));
              AddText(note, "voice", voice);
              if (part.staffCount > 1) AddText(note, "staff", std::to_string(s));
            }
            at = sounding.off;
          }
          // The rest of the measure must be filled, or the next backup would go too far.
          AddRests(measure, written, at, written.length, voice, s, part.staffCount > 1);
        }
        // A staff with no notes in this measure still gets its rests, in the voice of its first
        // layer.
        if (!any) {
          if (!first) AddText(measure.append_child("backup"), "duration", std::to_string(written.length));
          first = false;
          AddRests(measure, written, 0, written.length, std::to_string((s - 1) * musicxml::kMaxLayers + 1), s,
                   part.staffCount > 1);
        }
      }
    }
  }
  StringWriter writer;
  document.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  return writer.text;
}

}  // namespace app
