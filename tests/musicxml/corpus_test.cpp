// Tests of the reader, writer and command run over every file of tests/musicxml/data/scores and suite.
// Each file is read and written back byte for byte with no command, and run through both commands with what
// must hold for any score: every voice keeps its exact total in every measure, no note is lost, a second run
// changes nothing. Since the commands change almost nothing in these files, each is also given shortened
// quarter notes that both commands must restore exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "musicxml/reader.h"
#include "musicxml/score_file.h"
#include "musicxml/score_run.h"
#include "musicxml/writer.h"
#include "tests/app/score_reading.h"
#include "tests/musicxml/external/quarter_shortening.h"

namespace musicxml {
namespace {

namespace fs = std::filesystem;

fs::path DataFolder() { return fs::path(BRENVAR_SOURCE_DIR) / "tests" / "musicxml" / "data"; }

// Every score file of the corpus, sorted; all are well-formed.
using testdata::CorpusFiles;
using testdata::ReadBytes;
using testdata::TestName;

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A folder of this test's own under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    static int count = 0;
    path_ = fs::temp_directory_path() /
            ("brenvar-corpus-" + std::to_string(getpid()) + "-" + std::to_string(++count));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Where two texts first differ, with a little of each around it; "" when they are equal.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  const size_t at = static_cast<size_t>(
      std::mismatch(expected.begin(),
                    expected.begin() + static_cast<ptrdiff_t>(std::min(expected.size(), actual.size())),
                    actual.begin())
          .first -
      expected.begin());
  const size_t from = at < 40 ? 0 : at - 40;
  std::ostringstream out;
  out << "first difference at byte " << at << " of " << expected.size() << " (now " << actual.size()
      << " bytes)\n  expected: ..." << expected.substr(from, 100) << "\n  actual:   ..."
      << actual.substr(from, 100);
  return out.str();
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// The exact total of every voice of every measure as the reader gives it: the sum of its entries'
// durations. Keyed by staff, measure and voice, since layers are numbered by order of appearance.
using VoiceKey = std::tuple<int, int, std::string>;

std::map<VoiceKey, Fraction> VoiceTotals(const ImportedScore& score) {
  std::map<VoiceKey, Fraction> totals;
  for (const auto& [key, sources] : score.sources) {
    const std::string& voice =
        score.staves.at(static_cast<size_t>(key.staff - 1)).voices.at(static_cast<size_t>(key.layer));
    Fraction total;
    for (const EntrySource& source : sources) total = total.Plus(source.duration).value_or(Fraction(-1, 7));
    totals[{key.staff, key.measure, voice}] = total;
  }
  return totals;
}

std::string VoiceLabel(const ImportedScore& score, const VoiceKey& key) {
  return score.StaffLabel(static_cast<int16_t>(std::get<0>(key))) + ", " +
         score.MeasureLabel(std::get<1>(key)) + ", voice " + std::get<2>(key);
}

std::vector<std::string> TotalDifferences(const ImportedScore& before, const ImportedScore& after) {
  const std::map<VoiceKey, Fraction> was = VoiceTotals(before);
  const std::map<VoiceKey, Fraction> is = VoiceTotals(after);
  std::vector<std::string> differences;
  for (const auto& [key, total] : was) {
    const auto found = is.find(key);
    if (found == is.end()) {
      differences.push_back(VoiceLabel(before, key) + ": gone (was " + total.ToString() + ")");
    } else if (found->second != total) {
      differences.push_back(VoiceLabel(before, key) + ": " + found->second.ToString() + " quarters, was " +
                            total.ToString());
    }
  }
  for (const auto& [key, total] : is) {
    if (was.count(key) == 0)
      differences.push_back(VoiceLabel(after, key) + ": new (" + total.ToString() + ")");
  }
  return differences;
}

// The pitched and unpitched notes of every voice of every measure of every part, in document order, as
// "C#4" with "+" before a chord member, "g" after a grace note, "u" after an unpitched one and the staff
// where it is not 1. A note that continues a tie is left out, so that a note split into tied notes counts
// once. Read from the XML itself, so that a note the reader does not make an entry of counts too.
using NoteKey = std::tuple<int, int, std::string>;  // part index, host measure, voice

bool ContinuesATie(pugi::xml_node note) {
  for (pugi::xml_node tie : note.children("tie")) {
    if (std::string(tie.attribute("type").value()) == "stop") return true;
  }
  for (pugi::xml_node notations : note.children("notations")) {
    for (pugi::xml_node tied : notations.children("tied")) {
      if (std::string(tied.attribute("type").value()) == "stop") return true;
    }
  }
  return false;
}

std::map<NoteKey, std::vector<std::string>> Notes(const ImportedScore& score) {
  std::map<NoteKey, std::vector<std::string>> notes;
  for (size_t p = 0; p < score.parts.size(); ++p) {
    const std::vector<pugi::xml_node>& measures = score.parts[p].measures;
    for (size_t m = 0; m < measures.size(); ++m) {
      for (pugi::xml_node note : measures[m].children("note")) {
        if (note.child("rest") || ContinuesATie(note)) continue;
        std::string token = note.child("chord") ? "+" : "";
        if (pugi::xml_node pitch = note.child("pitch")) {
          token += pitch.child_value("step");
          const std::string alter = pitch.child_value("alter");
          if (!alter.empty()) token += "(" + alter + ")";
          token += pitch.child_value("octave");
        } else if (pugi::xml_node unpitched = note.child("unpitched")) {
          token += std::string(unpitched.child_value("display-step")) +
                   unpitched.child_value("display-octave") + "u";
        } else {
          token += "?";
        }
        if (note.child("grace")) token += "g";
        const std::string staff = note.child_value("staff");
        if (!staff.empty() && staff != "1") token += " staff " + staff;
        const std::string voice = note.child("voice") ? note.child_value("voice") : "1";
        notes[{static_cast<int>(p), static_cast<int>(m) + 1, voice}].push_back(token);
      }
    }
  }
  return notes;
}

std::vector<std::string> NoteDifferences(const ImportedScore& before, const ImportedScore& after) {
  const auto was = Notes(before);
  const auto is = Notes(after);
  const auto text = [](const std::vector<std::string>& tokens) {
    std::string joined;
    for (const std::string& token : tokens) joined += (joined.empty() ? "" : " ") + token;
    return joined;
  };
  std::vector<std::string> differences;
  for (const auto& [key, tokens] : was) {
    const auto found = is.find(key);
    const std::string now = found == is.end() ? "(none)" : text(found->second);
    if (now != text(tokens)) {
      differences.push_back(before.PartLabel(std::get<0>(key)) + ", " +
                            before.MeasureLabel(std::get<1>(key)) + ", voice " + std::get<2>(key) + ": " +
                            now + ", was " + text(tokens));
    }
  }
  for (const auto& [key, tokens] : is) {
    if (was.count(key) == 0) {
      differences.push_back(after.PartLabel(std::get<0>(key)) + ", " + after.MeasureLabel(std::get<1>(key)) +
                            ", voice " + std::get<2>(key) + ": new " + text(tokens));
    }
  }
  return differences;
}

std::vector<std::string> CarriedItems(const ImportedScore& score) {
  std::vector<std::string> items;
  // Without the line: the writer's text moves it.
  for (ScoreNote item : score.carried) {
    item.place.offset = -1;
    items.push_back(NoteText(score, item));
  }
  return items;
}

struct CommandResult {
  std::vector<std::string> violations;
  std::string error;  // of the write-back, when it failed
  std::string xml;    // the written-back root file
};

CommandResult RunOnWholeScore(const ImportedScore& score, int16_t command) {
  CommandResult result;
  Result<std::vector<host::RegionRecord>> regions = ResolveSelection(score, {});
  if (!regions.ok()) {
    result.error = regions.error;
    return result;
  }
  RunResult run = RunCommand(score, command, *regions.value, /*check=*/true);
  result.violations = run.violations;
  Result<WriteBackResult>& written = run.written;
  if (!written.ok()) {
    result.error = written.error;
    return result;
  }
  // The run planned and wrote once while deciding what to put back: the writer makes the same of its result.
  const Result<WriteBackResult> again = WriteBack(score, run.after);
  EXPECT_TRUE(again.ok() && again.value->xml == written.value->xml) << again.error;
  result.xml = std::move(written.value->xml);
  return result;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, ReadsAndWritesBackByteForByteWithNoCommand) {
  Result<ImportedScore> score = ReadScoreAt(GetParam());
  ASSERT_TRUE(score.ok()) << score.error;
  Result<WriteBackResult> back = WriteBack(*score.value, score.value->document);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(FirstDifference(score.value->file.xml, back.value->xml), "");
  Result<std::string> bytes = EncodeScoreFile(score.value->file, back.value->xml);
  ASSERT_TRUE(bytes.ok()) << bytes.error;
  EXPECT_TRUE(*bytes.value == ReadBytes(GetParam())) << FirstDifference(ReadBytes(GetParam()), *bytes.value);
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return TestName(info.param);
                         });

class CorpusCommand : public ::testing::TestWithParam<std::tuple<std::string, int16_t>> {};

TEST_P(CorpusCommand, KeepsEveryVoiceTotalAndNoteAndChangesNothingWhenRunAgain) {
  const auto& [path, command] = GetParam();
  Result<ImportedScore> before = ReadScoreAt(path);
  ASSERT_TRUE(before.ok()) << before.error;

  const CommandResult first = RunOnWholeScore(*before.value, command);
  EXPECT_TRUE(first.violations.empty()) << Join(first.violations);
  ASSERT_EQ(first.error, "");
  Result<std::string> bytes = EncodeScoreFile(before.value->file, first.xml);
  ASSERT_TRUE(bytes.ok()) << bytes.error;

  // Read back from a file, as the program's output would be.
  TempFolder folder;
  const fs::path output = folder.path() / fs::path(path).filename();
  WriteBytes(output, *bytes.value);
  Result<ImportedScore> after = ReadScoreAt(output.string());
  ASSERT_TRUE(after.ok()) << after.error;

  EXPECT_EQ(Join(TotalDifferences(*before.value, *after.value)), "");
  EXPECT_EQ(Join(NoteDifferences(*before.value, *after.value)), "");
  EXPECT_EQ(Join(CarriedItems(*after.value)), Join(CarriedItems(*before.value)));

  const CommandResult second = RunOnWholeScore(*after.value, command);
  EXPECT_TRUE(second.violations.empty()) << Join(second.violations);
  ASSERT_EQ(second.error, "");
  EXPECT_EQ(FirstDifference(after.value->file.xml, second.xml), "") << "the second run changed the score";
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusCommand,
                         ::testing::Combine(::testing::ValuesIn(CorpusFiles()),
                                            ::testing::Values(kEighthsCommand, kQuartersCommand)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, int16_t>>& info) {
                           return TestName(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) == kEighthsCommand ? "_8ths" : "_quarters");
                         });

// Every entry of every voice of every measure, as kind, start and duration.
std::map<VoiceKey, std::string> Rhythms(const ImportedScore& score) {
  std::map<VoiceKey, std::string> rhythms;
  for (const auto& [key, sources] : score.sources) {
    const std::string& voice =
        score.staves.at(static_cast<size_t>(key.staff - 1)).voices.at(static_cast<size_t>(key.layer));
    std::string& text = rhythms[{key.staff, key.measure, voice}];
    for (const EntrySource& source : sources) {
      const char* kind = source.kind == EntrySource::Kind::Note ? "note" : "rest";
      text += std::string(text.empty() ? "" : ", ") + kind + " " + source.start.ToString() + "+" +
              source.duration.ToString();
    }
  }
  return rhythms;
}

std::vector<std::string> RhythmDifferences(const ImportedScore& expected, const ImportedScore& actual) {
  const std::map<VoiceKey, std::string> want = Rhythms(expected);
  const std::map<VoiceKey, std::string> got = Rhythms(actual);
  std::vector<std::string> differences;
  for (const auto& [key, text] : want) {
    const auto found = got.find(key);
    const std::string now = found == got.end() ? "(none)" : found->second;
    if (now != text) differences.push_back(VoiceLabel(expected, key) + ": " + now + "; expected " + text);
  }
  for (const auto& [key, text] : got) {
    if (want.count(key) == 0) differences.push_back(VoiceLabel(actual, key) + ": new " + text);
  }
  return differences;
}

// The command's output written to `path` and read back, as the program's output would be.
Result<ImportedScore> RunAndReadBack(const ImportedScore& score, int16_t command, const fs::path& path) {
  const CommandResult result = RunOnWholeScore(score, command);
  EXPECT_TRUE(result.violations.empty()) << Join(result.violations);
  if (!result.error.empty()) return {std::nullopt, result.error};
  Result<std::string> bytes = EncodeScoreFile(score.file, result.xml);
  if (!bytes.ok()) return {std::nullopt, bytes.error};
  WriteBytes(path, *bytes.value);
  return ReadScoreAt(path.string());
}

// The commands change almost nothing in the corpus as it is, so each file is also given quarter notes to
// restore: the result must have the rhythm in every voice that the command gives the original file (where
// a written note ends off the grid before a written rest, the command lengthens it in both), and its notes.
TEST_P(CorpusCommand, RestoresQuarterNotesShortenedByASixteenthRest) {
  const auto& [path, command] = GetParam();
  Result<ImportedScore> original = ReadScoreAt(path);
  ASSERT_TRUE(original.ok()) << original.error;
  Result<ImportedScore> editable = ReadScoreAt(path);
  ASSERT_TRUE(editable.ok()) << editable.error;
  const int shortened = ShortenQuarterNotes(*editable.value);
  if (shortened == 0) GTEST_SKIP() << "no quarter note to shorten";

  TempFolder folder;
  const fs::path input = folder.path() / "shortened.musicxml";
  std::ostringstream text;
  editable.value->xml->save(text, "  ", pugi::format_raw);
  WriteBytes(input, text.str());
  Result<ImportedScore> before = ReadScoreAt(input.string());
  ASSERT_TRUE(before.ok()) << before.error;
  ASSERT_FALSE(RhythmDifferences(*original.value, *before.value).empty());

  Result<ImportedScore> after = RunAndReadBack(*before.value, command, folder.path() / "restored.musicxml");
  ASSERT_TRUE(after.ok()) << after.error;
  Result<ImportedScore> expected =
      RunAndReadBack(*original.value, command, folder.path() / "expected.musicxml");
  ASSERT_TRUE(expected.ok()) << expected.error;

  EXPECT_EQ(Join(RhythmDifferences(*expected.value, *after.value)), "") << shortened << " notes shortened";
  EXPECT_EQ(Join(NoteDifferences(*original.value, *after.value)), "");
}

// Broken files get an error that names the file, from ReadScoreFile or from ReadScore.
TEST(CorpusMalformed, InputsAreRefusedWithAMessageNamingTheFile) {
  const std::string reunion = ReadBytes(DataFolder() / "scores" / "Reunion.musicxml");
  const std::string mxl = ReadBytes(DataFolder() / "suite" / "90a-Compressed-MusicXML.mxl");
  struct Case {
    const char* label;
    const char* name;
    std::string bytes;
    const char* also;  // more the message must say, "" for nothing
  };
  const Case cases[] = {
      {"a real score cut in half", "cut.musicxml", reunion.substr(0, reunion.size() / 2), "line "},
      {"an end tag that does not match", "mismatch.musicxml",
       "<?xml version=\"1.0\"?>\n<score-partwise version=\"4.0\">\n<part-list></part>\n</score-partwise>\n",
       "line 3"},
      {"an empty file", "empty.musicxml", "", ""},
      {"an XML document that is not MusicXML", "page.xml", "<?xml version=\"1.0\"?>\n<html><body/></html>\n",
       ""},
      {"a timewise score", "timewise.musicxml",
       "<?xml version=\"1.0\"?>\n<score-timewise version=\"4.0\"><part-list/></score-timewise>\n",
       "timewise"},
      {"a compressed score cut short", "cut.mxl", mxl.substr(0, 300), ""},
      {"bytes that are not text", "binary.musicxml", std::string("\xff\xfe\x00<\xd8", 5), ""},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path path = folder.path() / c.name;
    WriteBytes(path, c.bytes);
    Result<ImportedScore> score = ReadScoreAt(path.string());
    ASSERT_FALSE(score.ok());
    EXPECT_NE(score.error.find(path.string()), std::string::npos) << score.error;
    EXPECT_NE(score.error.find(c.also), std::string::npos) << score.error;
  }
  const std::string missing = (folder.path() / "no-such-score.musicxml").string();
  Result<ImportedScore> score = ReadScoreAt(missing);
  ASSERT_FALSE(score.ok());
  EXPECT_NE(score.error.find(missing), std::string::npos) << score.error;
}

}  // namespace
}  // namespace musicxml
