// The study's figures for one score: what each command changes in the score as written, and how much of a
// seeded capture (app/capture.h) each command gives back. Used by app/study_command.h, app/study_report.h
// and their tests.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/capture.h"
#include "musicxml/imported_score.h"
#include "simhost/change_report.h"

namespace app {

// What became of the captured notes, against their written durations.
struct Restored {
  int exact = 0;   // the written duration back exactly
  int short_ = 0;  // still shorter than written
  int past = 0;    // longer than written

  int Total() const { return exact + short_ + past; }
  Restored& operator+=(const Restored& other);
  friend bool operator==(const Restored&, const Restored&) = default;
};

// The ways of treating a capture that the study compares: nothing done, then the plug-in's two commands in
// the order of its command table (index 1 + command).
inline constexpr int kNothing = 0;
inline constexpr int kWays = 3;

// The figures of one part, or of a whole score, or of several scores summed. Carried layers are left out.
struct Figures {
  int notes = 0;  // note entries as written (a chord is one)
  int rests = 0;  // rest entries as written (a <forward> and a silence no element covers count as rests)
  std::array<simhost::ChangeCounts, 2> written;  // each command on the score as written, by command index
  int captured = 0;                              // notes the capture shortened
  int held = 0;                                  // notes held through a tie instead
  std::array<Restored, kWays> restored;          // [kNothing], [1 + command]

  int Entries() const { return notes + rests; }
  Figures& operator+=(const Figures& other);
  friend bool operator==(const Figures&, const Figures&) = default;
};

struct PartFigures {
  std::string id;
  std::string name;   // "" when the part has none
  std::string label;  // "Violin (P1)"
  Figures figures;
};

struct ScoreFigures {
  std::string path;  // the file as given
  std::vector<PartFigures> parts;
  Figures total;
  // Voices of measures left out: an entry carried, or a voice the reader could not hold.
  int carriedVoices = 0;
};

// The figures of `score`: each command on the whole score as written, then the capture of `options` and
// each command on it. The score's document is swapped for the capture while the commands run on it, and put
// back before this returns.
ScoreFigures StudyScore(musicxml::ImportedScore& score, const CaptureOptions& options);

}  // namespace app
