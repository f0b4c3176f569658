// The shared test data; see tests/app/score_reading.h.
#include "tests/app/score_reading.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "musicxml/reader.h"

namespace testdata {

musicxml::ImportedScore ReadTestScore(const std::string& path) {
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScoreAt(path);
  EXPECT_TRUE(score.ok()) << score.error;
  // EXPECT_TRUE records the failure but does not stop the function, so the missing value must not
  // be reached.
  if (!score.ok()) return {};
  return std::move(*score.value);
}

// A stream that did not open yields no characters, which gives the empty string; binary mode keeps
// every byte as stored.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testdata
