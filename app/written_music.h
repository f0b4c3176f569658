// The notes and rests of a score as the study counts and plays them: each note entry (a chord is one) of the
// layers it counts, with its part, its place from the start of the score, its pitches and its written
// value and place in the beat; and the score's tempo. Made from an imported score; used by the seeded
// performance (app/performance.h), the note matching (app/note_matching.h) and the study's figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "musicxml/imported_score.h"

namespace app {

struct WrittenNote {
  simhost::LayerKey key;
  int index = 0;             // into the written layer's entries
  int part = 0;              // into ImportedScore::parts
  int64_t onset = 0;         // host units (1024 to a quarter) from the start of the score
  int64_t duration = 0;      // host units as written
  std::vector<int> pitches;  // MIDI key numbers (middle C 60), lowest first; unpitched by display step
  bool tiedOn = false;       // tied into what follows (or let ring): the performer holds it
  bool tiedFrom = false;     // the continuation of a tie: not struck again
  std::string value;         // the written value: "16th", "dotted 8th", "triplet 8th", ..., "other"
  std::string place;         // in the beat: "on the beat", "on an 8th", "on a 16th", "off the 16ths"
};

struct WrittenRest {
  simhost::LayerKey key;
  int part = 0;
  int64_t onset = 0;     // host units from the start of the score
  int64_t duration = 0;  // host units
};

// One host measure for the captures that notate a performance.
struct WrittenMeasure {
  int64_t start = 0;   // host units from the start of the score to its first position
  int64_t length = 0;  // host units of its content
  int64_t offset = 0;  // host units before its first position (a pickup), MeasureSource::offset
  int beats = 4;       // its time signature, the last one given when it gives none
  int beatType = 4;
  bool timeGiven = false;  // a <time> in this measure of the first part
  int64_t beat = 1024;     // host units of its beat: a dotted quarter in 6/8, a half in 2/2
};

struct WrittenMusic {
  std::vector<WrittenNote> notes;  // in the document's layer order, each layer's entries in order
  std::vector<WrittenRest> rests;  // the same order (a <forward> or a silence no element covers is a rest)
  std::vector<WrittenMeasure> measures;  // index = host measure - 1
  double tempo = 100.0;                  // quarters a minute: the first <sound tempo> of the score, else 100
  bool tempoGiven = false;
};

// The written music of `score`, the layers of CarriedLayers left out.
WrittenMusic ReadWrittenMusic(const musicxml::ImportedScore& score);

// Whether a note of the entry is tied on into what follows (a <tie> or <tied> of type start, continue or
// let-ring, so that the performer holds it), or from what precedes (stop or continue).
bool TiedOn(const musicxml::EntrySource& source);
bool TiedFrom(const musicxml::EntrySource& source);

// The MIDI key number of a <note> with <pitch> (or <unpitched>'s display step and octave); -1 for neither.
int MidiKey(pugi::xml_node note);

// The study's names of a written value (exact quarters) and of a place after the beat (host units, with the
// beat's length): see WrittenNote.
std::string ValueName(const musicxml::Fraction& quarters);
std::string PlaceName(int64_t afterBeat, int64_t beat);

// Host units from the start of the score of position `position` of host measure `measure` (from 1).
int64_t ScoreTime(const std::vector<WrittenMeasure>& measures, int measure, int64_t position);

}  // namespace app
