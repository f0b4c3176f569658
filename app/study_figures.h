// The study's figures for one score: what each command changes in the score as written, and what becomes
// of the written notes when the score is captured (app/capture.h, app/quantized_capture.h,
// app/played_capture.h) and each command, or nothing, is run on the capture. Used by app/study_command.h,
// app/study_report.h and their tests.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/capture.h"
#include "app/performance.h"
#include "musicxml/imported_score.h"
#include "musicxml/score_file.h"
#include "simhost/change_report.h"

namespace app {

enum class CaptureKind {
  Simple,     // the written document with release gaps cut and written as rests (app/capture.h)
  Quantized,  // a performance rounded to 16ths, notated and read back (app/quantized_capture.h)
  Played,     // a performance as a MIDI file imported by MuseScore and read back (app/played_capture.h)
};

// "simple", "quantized", "played".
std::string CaptureName(CaptureKind kind);

struct StudySettings {
  CaptureKind kind = CaptureKind::Simple;
  CaptureOptions gaps;             // the simple capture's; its generatorStart is the seed
  PerformanceOptions performance;  // the other two's; its generatorStart is the same seed
};

// What became of the counted written notes (those not held through a tie) in one way, by outcome.
struct Restored {
  int exact = 0;    // at its onset with its written duration
  int short_ = 0;   // at its onset, shorter than written
  int past = 0;     // at its onset, longer than written
  int moved = 0;    // only at another onset: the capture or the import moved it
  int lost = 0;     // not found at all
  int spoiled = 0;  // exact with nothing done, not exact after the command: the command made it wrong

  int Total() const { return exact + short_ + past + moved + lost; }
  Restored& operator+=(const Restored& other);
  friend bool operator==(const Restored&, const Restored&) = default;
};

// The ways of treating a capture that the study compares: nothing done, then the plug-in's two commands in
// the order of its command table, then the two again on the capture with its rests joined
// (musicxml/joined_rests.h).
inline constexpr int kNothing = 0;
inline constexpr int kWays = 5;
// The way of command `command` (an index into the plug-in's table), with the rests joined or not.
constexpr int WayOf(int command, bool joined) { return 1 + command + (joined ? 2 : 0); }

using WayFigures = std::array<Restored, kWays>;

// The figures of one part, or of a whole score, or of several scores summed. Carried layers are left out.
struct Figures {
  int notes = 0;  // note entries as written (a chord is one)
  int rests = 0;  // rest entries as written (a <forward> and a silence no element covers count as rests)
  std::array<simhost::ChangeCounts, kWays - 1> written;  // each way but nothing on the score as written:
                                                         // [WayOf(command, joined) - 1]
  int captured = 0;                             // notes counted in the capture: all but the held ones
  int held = 0;                                 // notes tied into the next, held by the player: not counted
  WayFigures restored;                          // [kNothing], [WayOf(command, joined)]
  std::array<int, kWays> filled{};              // written rests a found note sounds into
  std::map<std::string, WayFigures> byValue{};  // by written value (WrittenNote::value)
  std::map<std::string, WayFigures> byPlace{};  // by place in the beat (WrittenNote::place)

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
  // The played capture: the import gave other parts than the score's, so notes were matched across them.
  bool acrossParts = false;
  double tempo = 100;  // quarters a minute the performance was played at
  // A seed after the first whose import could not be read (RunStudy): no figures, left out of the spread.
  bool failed = false;
};

// The figures of `score`: each command on the whole score as written, then the capture of `settings` and
// each command, and nothing, on it; each command also with the rests joined, of the score as written and of
// the capture. The simple capture is run as a document in the score's layout (musicxml::RunCommandOn); the
// others read a score of their own. Errors: the
// played capture's import (MuseScore missing or failing), a captured score that does not read.
musicxml::Result<ScoreFigures> StudyScore(const musicxml::ImportedScore& score,
                                          const StudySettings& settings);

}  // namespace app
