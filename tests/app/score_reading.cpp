// The shared test data; see tests/app/score_reading.h.
#include "tests/app/score_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "musicxml/reader.h"

namespace testdata {

// Reads scores and raw files for the tests, lists the corpus in a fixed order and turns paths into
// names of letters, digits and underscores, the form GoogleTest asks of parameterized tests.
musicxml::ImportedScore ReadTestScore(const std::string& path) {
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScoreAt(path);
  EXPECT_TRUE(score.ok()) << score.error;
  if (!score.ok()) return {};
  return std::move(*score.value);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const std::string& folder : {kScores, kSuite}) {
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".musicxml" || extension == ".xml" || extension == ".mxl")
        files.push_back(entry.path().string());
    }
  }
  // directory_iterator gives entries in no set order; sorting keeps the list the same from run to
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

std::string TestName(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  for (char& c : name) {
    // isalnum is undefined for negative values other than EOF, and a plain char holding a byte of
    // 0x80 or more may be negative.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace testdata
