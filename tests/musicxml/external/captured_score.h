// Captures of a score as MusicXML text, for the notation checks: what real-time entry makes of the score
// (app/capture.h, app/quantized_capture.h, app/played_capture.h), which is what the commands exist for. Used
// by tests/musicxml/notation_checks_test.cpp and the derive-capture program of the external checks
// (scripts/check-musicxml --derive).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/study_figures.h"
#include "musicxml/imported_score.h"

namespace musicxml {

// "simple", "quantized" or "played" to a kind.
std::optional<app::CaptureKind> ParseCaptureKind(const std::string& name);

// The text of `path` captured with the seed `seed`:
// - simple: app::CaptureScore's release gaps written into the score's own text: each captured note
//   shortened and followed by the gap's rests (under the bracket that ended on the note), written by the
//   writer (a rest of one division cut from the note first, then given the gap, in divisions made twice as
//   fine). Only notes whose start and end lie on the 1024th-note grid are captured (the host's units say
//   them exactly); layers the writer would refuse are left as written.
// - quantized: app::QuantizedScoreText of the seeded performance.
// - played: the performance imported by MuseScore 3 (app::ImportPerformance).
// An empty text when nothing was captured (no note could be). Errors: the score or a made text does not
// read, the writer refuses the capture, the import fails.
Result<std::string> CapturedScoreText(const std::string& path, app::CaptureKind kind, uint64_t seed);

}  // namespace musicxml
