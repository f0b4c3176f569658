// The MusicXML fuzz target's committed inputs, its past findings among them, replayed as tests with the
// target's own invariants (fuzz/musicxml_invariants.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/musicxml_invariants.h"

namespace {

TEST(MusicXmlFuzzCorpus, EveryCommittedInputKeepsTheInvariants) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(BRENVAR_MUSICXML_FUZZ_CORPUS))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 10u);
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fuzzing::BrokenMusicXmlInvariant(text), "");
  }
}

}  // namespace
