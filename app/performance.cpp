// The seeded performance; see app/performance.h.
#include "app/performance.h"

#include <algorithm>
#include <random>

#include "app/capture.h"

namespace app {

// A quarter is 1024 units and lasts 60000 / tempo ms: at tempo 120, 512 units last 250 ms.
double UnitsToMs(int64_t units, double tempo) {
  return static_cast<double>(units) * 60000.0 / (1024.0 * tempo);
}

double MsToUnits(double ms, double tempo) { return ms * 1024.0 * tempo / 60000.0; }

std::vector<PlayedNote> Perform(const WrittenMusic& music, const PerformanceOptions& options) {
  std::mt19937_64 generator(options.generatorStart);
  // Both ends can be drawn: between(-8, 8) draws below 17 and adds -8. hi must not be less than
  // lo.
  const auto between = [&generator](int lo, int hi) {
    return lo + static_cast<int>(DrawBelow(generator, static_cast<uint64_t>(hi - lo + 1)));
  };
  std::vector<PlayedNote> played;
  played.reserve(music.notes.size());
  for (size_t i = 0; i < music.notes.size(); ++i) {
    const WrittenNote& note = music.notes[i];
    const double start = UnitsToMs(note.onset, music.tempo);
    const double end = UnitsToMs(note.onset + note.duration, music.tempo);
    // All three draws are made even for a tied note that ignores them, so a tie does not shift the
    // draws of later notes.
    const int jitter = between(-options.jitterMs, options.jitterMs);
    const bool held = between(0, 99) < options.heldPercent;
    const int gap = between(options.minGapMs, options.maxGapMs);
    PlayedNote play;
    play.written = static_cast<int>(i);
    play.onset = note.tiedFrom ? start : start + jitter;
    if (note.tiedOn) {
      play.release = end;
    } else if (held) {
      // The gap is reused as the overhang: 120 % 51 is 18, so the release comes 28 ms late.
      play.release = end + 10 + gap % 51;
    } else {
      play.release = std::max(end - gap, start + (end - start) / 4);
    }
    // Jitter can put the onset of a very short note after its release.
    play.release = std::max(play.release, play.onset + 1.0);
    played.push_back(play);
  }
  return played;
}

}  // namespace app
