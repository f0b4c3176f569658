// The test data the brenvar program's and the MusicXML bridge's tests share: its folders, a score read from
// one of them (a failure to read it is a test failure) and a file's bytes.
#pragma once

#include <string>
#include <vector>

#include "musicxml/imported_score.h"

namespace testdata {

// Folders of the test data, each ending in '/'.
inline const std::string kAppFixtures = BRENVAR_SOURCE_DIR "/tests/app/fixtures/";
inline const std::string kScores = BRENVAR_SOURCE_DIR "/tests/musicxml/data/scores/";
inline const std::string kSuite = BRENVAR_SOURCE_DIR "/tests/musicxml/data/suite/";

// The score at `path` (musicxml::ReadScoreAt). A score that does not read fails the test, with the reader's
// message, and gives an empty score.
musicxml::ImportedScore ReadTestScore(const std::string& path);

// The whole content of the file at `path`; "" when it cannot be read.
std::string ReadBytes(const std::string& path);

// Every score file of kScores and kSuite (.musicxml, .xml, .mxl), sorted.
std::vector<std::string> CorpusFiles();

// A file's name as a test name: "01a-Pitches-Pitches.xml" -> "01a_Pitches_Pitches_xml".
std::string TestName(const std::string& path);

}  // namespace testdata
