// The shorten-quarters program: `shorten-quarters IN OUT` writes IN with its quarter notes shortened by a
// 16th rest (tests/musicxml/external/quarter_shortening.h) to OUT, a plain MusicXML file, for
// scripts/check-musicxml --derive. Exit status 0 when written, 3 when IN has no such note, 2 on an error.
#include <fstream>
#include <iostream>
#include <sstream>

#include "musicxml/reader.h"
#include "musicxml/score_file.h"
#include "tests/musicxml/external/quarter_shortening.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: shorten-quarters IN OUT\n";
    return 2;
  }
  musicxml::Result<musicxml::ScoreFile> file = musicxml::ReadScoreFile(argv[1]);
  if (!file.ok()) {
    std::cerr << file.error << "\n";
    return 2;
  }
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScore(std::move(*file.value));
  if (!score.ok()) {
    std::cerr << score.error << "\n";
    return 2;
  }
  if (musicxml::ShortenQuarterNotes(*score.value) == 0) return 3;
  std::ostringstream text;
  score.value->xml->save(text, "  ", pugi::format_raw);
  std::ofstream out(argv[2], std::ios::binary);
  out << text.str();
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 2;
  }
  return 0;
}
