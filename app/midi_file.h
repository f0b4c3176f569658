// A seeded performance (app/performance.h) as a Standard MIDI File, written with libsmf: what MIDI import
// of a notation program is given by the played capture (app/played_capture.h). Used by it and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/performance.h"
#include "app/written_music.h"
#include "musicxml/imported_score.h"
#include "musicxml/result.h"

namespace app {

inline constexpr int kPulsesPerQuarter = 480;

struct MidiNote {
  int key = 60;
  int on = 0, off = 0;  // pulses from the start, on < off
};

struct MidiTrack {
  std::string name;             // the part's name or id, printable ASCII only
  int channel = 0;              // 0 to 15, never 9 (drums)
  int program = 0;              // 0 to 127: the part's <midi-program> less one, else 0 (piano)
  std::vector<MidiNote> notes;  // by onset, then key
};

struct MidiTimeSignature {
  int pulse = 0;
  int beats = 4, beatType = 4;
};

struct MidiSong {
  int microsPerQuarter = 600000;         // the tempo, once at the start
  std::vector<MidiTimeSignature> times;  // at the first measure and wherever a measure's length changes
  std::vector<MidiTrack> tracks;         // one per part, in score order
};

// The song of the performance: pulses from milliseconds at the score's tempo, rounded to the nearest pulse
// and none before 0;
// a note tied into the next of its pitch in its part and the continuation it is released into are one MIDI
// note; a release past the next onset of the same key in the part comes a pulse before it (MIDI cannot hold
// one key twice). A measure whose length differs from its time signature (a pickup) gets a time signature
// of its own length, and the next measure its own again, so that an import puts the bar lines where the
// score has them.
MidiSong PerformanceSong(const musicxml::ImportedScore& score, const WrittenMusic& music,
                         const std::vector<PlayedNote>& performance);

// Writes `song` to `path` as a format 1 file of kPulsesPerQuarter pulses a quarter: a first track of tempo
// and time signatures, then one track per part (name, program change, notes at velocity 80). An error when
// libsmf cannot make or save it.
musicxml::Status WriteMidiFile(const MidiSong& song, const std::string& path);

}  // namespace app
