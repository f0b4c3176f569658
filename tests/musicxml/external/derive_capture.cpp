// The derive-capture program: `derive-capture KIND SEED IN OUT` writes IN as captured (simple, quantized or
// played, tests/musicxml/external/captured_score.h) with that seed to OUT, a plain MusicXML file, for
// scripts/check-musicxml --derive (the kind and seed given by --derive-arg). Exit status 0 when
// written, 3 when nothing of IN was captured, 2 on an error.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "tests/musicxml/external/captured_score.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: derive-capture simple|quantized|played SEED IN OUT\n";
    return 2;
  }
  const std::optional<app::CaptureKind> kind = musicxml::ParseCaptureKind(argv[1]);
  char* end = nullptr;
  const unsigned long long seed = std::strtoull(argv[2], &end, 10);
  if (!kind || end == argv[2] || *end != '\0') {
    std::cerr << "usage: derive-capture simple|quantized|played SEED IN OUT\n";
    return 2;
  }
  musicxml::Result<std::string> text = musicxml::CapturedScoreText(argv[3], *kind, seed);
  if (!text.ok()) {
    std::cerr << text.error << "\n";
    return 2;
  }
  if (text.value->empty()) return 3;
  std::ofstream out(argv[4], std::ios::binary);
  out << *text.value;
  out.close();
  if (!out) {
    std::cerr << argv[4] << ": cannot be written\n";
    return 2;
  }
  return 0;
}
