// The notation checks (tests/musicxml/notation_checks.h): first proved on small scores that break each rule,
// then run over every file of tests/musicxml/data/scores and suite, as written and as captured (quarter
// notes shortened, the simple, quantized and played captures, seeded), with both commands: every output
// that changed keeps the rules wherever its input kept them, loses no fermata or lyric, and no voice of a
// measure is put back for want of a note value.
#include "tests/musicxml/notation_checks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "musicxml/reader.h"
#include "musicxml/score_run.h"
#include "musicxml/writer.h"
#include "tests/app/score_reading.h"
#include "tests/musicxml/external/captured_score.h"
#include "tests/musicxml/external/quarter_shortening.h"

namespace musicxml {
namespace {

// Each line gets a leading newline, so an empty list joins to "" and can be compared with "",
// while a failed comparison prints every fault on a line of its own.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// Uses EXPECT because ASSERT cannot return from a function with a value. Malformed text is
// recorded as a failure and the caller still gets a document.
pugi::xml_document Parse(const std::string& text) {
  pugi::xml_document xml;
  EXPECT_TRUE(xml.load_string(text.c_str()));
  return xml;
}

// One part of one voice: `first` and `second` are the notes of measures 1 and 2 (4/4, 2 divisions).
std::string Score(const std::string& first, const std::string& second = "") {
  std::string text =
      "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"><part-name>A</part-name>"
      "</score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>2</divisions>"
      "<time><beats>4</beats><beat-type>4</beat-type></time></attributes>" +
      first + "</measure>";
  // An empty `second` writes no measure 2 at all, so the voice then ends with measure 1 and
  // whatever is still open there counts as never closed.
  if (!second.empty()) text += "<measure number=\"2\">" + second + "</measure>";
  return text + "</part></score-partwise>";
}

// An 8th C4 (or `step`) with more children: `before` ahead of <type>, `after` behind it.
std::string Eighth(const std::string& after = "", const std::string& step = "C",
                   const std::string& before = "") {
  // `before` goes between <duration> and <voice>, the place MusicXML gives to <tie>. `after`
  // follows <type>, where <beam>, <notations> and <lyric> go, in that order if several are passed.
  return "<note><pitch><step>" + step + "</step><octave>4</octave></pitch><duration>1</duration>" + before +
         "<voice>1</voice><type>eighth</type>" + after + "</note>";
}
// The duration stays 2 whatever the ratio, so cases differ only in the notation they write.
// `ratio` needs its colon: without one, find gives npos, npos + 1 wraps to 0, and both halves
// become the whole string.
std::string Triplet(const std::string& after = "", const std::string& ratio = "3:2") {
  const std::string actual = ratio.substr(0, ratio.find(':')), normal = ratio.substr(ratio.find(':') + 1);
  return "<note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration><voice>1</voice>"
         "<type>quarter</type><time-modification><actual-notes>" +
         actual + "</actual-notes><normal-notes>" + normal + "</normal-notes></time-modification>" + after +
         "</note>";
}
// Lasts 4 of the 2-per-quarter divisions, so two of them fill the 4/4 measure. It has no
// <time-modification>, which makes it a fault under an open bracket.
std::string Half() {
  return "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice>"
         "<type>half</type></note>";
}
// Writes no number attribute, so the bracket counts as number 1, which is why the expected lines
// say "tuplet 1".
std::string Tuplet(const char* type) {
  return "<notations><tuplet type=\"" + std::string(type) + "\"/></notations>";
}
std::string Beam(const char* value) { return "<beam number=\"1\">" + std::string(value) + "</beam>"; }
const std::string kTieStart = "<tie type=\"start\"/>";
const std::string kTieStop = "<tie type=\"stop\"/>";
const std::string kTiedStart = "<notations><tied type=\"start\"/></notations>";
const std::string kTiedStop = "<notations><tied type=\"stop\"/></notations>";

const std::string kFermata = "<notations><fermata/></notations>";
const std::string kLyric = "<lyric><text>la</text></lyric>";

TEST(FaultsBroughtIn, NamesEachRuleTheOutputBreaksAndNothingTheInputBrokeAlready) {
  struct Case {
    const char* label;
    std::string output;
    std::vector<std::string> faults;
    // Unless a case gives its own input, it is two half notes without a mark, so each fault found
    // in the output is one the input did not have.
    std::string input = Score(Half() + Half());
  };
  // One slip can give two lines. In "a bracket never closed" the half after the triplets still
  // stands under the open bracket without a ratio, which is reported at that note, and the missing
  // stop is reported once the voice has ended. A tie from C4 to a D4 likewise faults both its
  // start and its stop.
  const Case cases[] = {
      {"a closed bracket",
       Score(Triplet(Tuplet("start")) + Triplet() + Triplet(Tuplet("stop")) + Half()),
       {}},
      {"a bracket never closed",
       Score(Triplet(Tuplet("start")) + Triplet() + Triplet() + Half()),
       {"P1, measure 1, voice 1: a note under tuplet 1 without <time-modification>",
        "P1, measure 1, voice 1: tuplet 1 started, never stopped"}},
      {"a bracket stopped, never started",
       Score(Triplet() + Triplet() + Triplet(Tuplet("stop")) + Half()),
       {"P1, measure 1, voice 1: tuplet 1 stopped, never started"}},
      {"a note under a bracket without a ratio",
       Score(Triplet(Tuplet("start")) + Eighth() + Triplet(Tuplet("stop")) + Half()),
       {"P1, measure 1, voice 1: a note under tuplet 1 without <time-modification>"}},
      {"a note under a bracket in a ratio it does not say",
       Score(Triplet(Tuplet("start")) + Triplet("", "5:4") + Triplet(Tuplet("stop")) + Half()),
       {"P1, measure 1, voice 1: a note in 5:4 under tuplet 1 of 3:2"}},
      {"a beam, a tie and a tied across the barline",
       Score(Half() + Eighth() + Eighth() + Eighth() + Eighth(Beam("begin") + kTiedStart, "C", kTieStart),
             Eighth(Beam("end") + kTiedStop, "C", kTieStop) + Eighth() + Half()),
       {}},
      {"a tie start on another pitch than the next note's",
       Score(Eighth("", "C", kTieStart) + Eighth("", "D", kTieStop) + Half()),
       {"P1, measure 1, voice 1: tie start on C4 not stopped by the next note",
        "P1, measure 1, voice 1: tie stop on D4 without a start"}},
      {"a tied start never stopped",
       Score(Half() + Eighth() + Eighth() + Eighth() + Eighth(kTiedStart)),
       {"P1, measure 1, voice 1: tied start on C4 never stopped"}},
      {"an orphan beam end",
       Score(Eighth(Beam("end")) + Eighth() + Half()),
       {"P1, measure 1, voice 1: beam 1 end without a begin"}},
      {"a beam begun again",
       Score(Eighth(Beam("begin")) + Eighth(Beam("begin")) + Eighth(Beam("end")) + Eighth() + Half()),
       {"P1, measure 1, voice 1: beam 1 begun again before its end"}},
      {"a beam never ended",
       Score(Half() + Half(), Eighth(Beam("begin")) + Eighth(Beam("continue"))),
       {"P1, measure 2, voice 1: beam 1 begun, never ended"}},
      {"an orphan beam end the input had already",
       Score(Eighth(Beam("end")) + Eighth() + Half()),
       {},
       Score(Eighth(Beam("end")) + Eighth() + Half())},
      {"a fermata moved within its voice",
       Score(Eighth() + Eighth(kFermata) + Half()),
       {},
       Score(Eighth(kFermata) + Eighth() + Half())},
      {"a lost fermata and a lost lyric",
       Score(Eighth(kLyric) + Eighth() + Half()),
       {"P1, voice 1: 0 fermatas, was 1", "P1, voice 1: 1 lyrics, was 2"},
       Score(Eighth(kFermata + kLyric) + Eighth(kLyric) + Half())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Input comes first and output second; swapped, a fault of the input would be reported as new
    // and lost marks as gained ones.
    EXPECT_EQ(Join(FaultsBroughtIn(Parse(c.input), Parse(c.output))), Join(c.faults));
  }
}

// What the commands run on.
enum class Made { AsWritten, Shortened, Simple, Quantized, Played };

// These names become part of the test names as well as of the file label, so they may hold only
// letters, digits and underscores, as GoogleTest requires.
const char* MadeName(Made made) {
  switch (made) {
    case Made::AsWritten:
      return "as_written";
    case Made::Shortened:
      return "shortened";
    case Made::Simple:
      return "simple";
    case Made::Quantized:
      return "quantized";
    case Made::Played:
      return "played";
  }
  return "";
}

// Fixed, so that each run asks for the same captures and a failure can be looked into with the
// same input.
constexpr uint64_t kSeed = 1;

// The input text for `made` of the file at `path`; "" when there is nothing to make of it.
std::string MadeText(const std::string& path, Made made) {
  switch (made) {
    case Made::AsWritten:
    case Made::Shortened: {
      Result<ImportedScore> score = ReadScoreAt(path);
      EXPECT_TRUE(score.ok()) << score.error;
      if (!score.ok()) return "";
      // The text as the reader kept it, not saved again from the tree, so the test's later
      // comparison of the output with its input starts from the file's own characters.
      if (made == Made::AsWritten) return score.value->file.xml;
      // With no quarter note shortened the text would only repeat the as-written case, so "" is
      // returned and the test is skipped.
      if (ShortenQuarterNotes(*score.value) == 0) return "";
      std::ostringstream text;
      // format_raw adds no line breaks or indentation of its own, so the indent argument has no
      // effect here.
      score.value->xml->save(text, "  ", pugi::format_raw);
      return text.str();
    }
    case Made::Simple:
    case Made::Quantized:
    case Made::Played: {
      const app::CaptureKind kind = made == Made::Simple      ? app::CaptureKind::Simple
                                    : made == Made::Quantized ? app::CaptureKind::Quantized
                                                              : app::CaptureKind::Played;
      Result<std::string> text = CapturedScoreText(path, kind, kSeed);
      EXPECT_TRUE(text.ok()) << text.error;
      // An error has already been recorded as a failure above; the empty text then ends the test
      // early instead of reading a missing value.
      return text.value.value_or("");
    }
  }
  return "";
}

class NotationChecks : public ::testing::TestWithParam<std::tuple<std::string, Made>> {};

TEST_P(NotationChecks, EveryChangedOutputKeepsTheNotationRules) {
  const auto& [path, made] = GetParam();
  const std::string text = MadeText(path, made);
  // GTEST_SKIP returns from the test body, so nothing below runs on an empty text.
  if (text.empty()) GTEST_SKIP() << "nothing to make of it";
  const pugi::xml_document input = Parse(text);
  // The simple capture is the writer's work too.
  if (made == Made::Simple) {
    // Judged against the file as written, since for this capture the input itself may have brought
    // in faults. The commands' outputs below are judged against the capture instead.
    EXPECT_EQ(Join(FaultsBroughtIn(Parse(MadeText(path, Made::AsWritten)), input)), "") << "in the capture";
  }

  ScoreFile file;
  // The text is handed over in memory; the path serves as a label, so messages tell which made
  // input they are about.
  file.path = path + " (" + MadeName(made) + ")";
  file.xml = text;
  file.bytes = text;
  Result<ImportedScore> score = ReadScore(std::move(file));
  ASSERT_TRUE(score.ok()) << score.error;
  Result<std::vector<host::RegionRecord>> regions = ResolveSelection(*score.value, {});
  ASSERT_TRUE(regions.ok()) << regions.error;
  // Both commands start from the score as read and the same regions; the output of the first is
  // not passed to the second.
  for (const int16_t command : {kEighthsCommand, kQuartersCommand}) {
    SCOPED_TRACE(command == kEighthsCommand ? "8ths" : "quarters");
    const RunResult run = RunCommand(*score.value, command, *regions.value, /*check=*/true);
    EXPECT_EQ(Join(run.violations), "");
    // A voice may be put back for other reasons. Only a reason containing "no note values say"
    // fails, so a change to that wording elsewhere would make this check pass without testing
    // anything.
    for (const ScoreNote& reverted : run.reverted)
      EXPECT_EQ(reverted.text.find("no note values say"), std::string::npos)
          << NoteText(*score.value, reverted);
    Result<WriteBackResult> written = WriteBack(*score.value, run.after);
    // ASSERT leaves the whole test, so a failed write for the 8ths also keeps the quarters from
    // being tried.
    ASSERT_TRUE(written.ok()) << written.error;
    // An output identical to its input cannot have brought in a fault, so parsing and comparing it
    // again is spared.
    if (written.value->xml == text) continue;
    EXPECT_EQ(Join(FaultsBroughtIn(input, Parse(written.value->xml))), "");
  }
}

// Combine makes one test for each pair of file and input kind, five per file, so a failure names
// both.
INSTANTIATE_TEST_SUITE_P(Files, NotationChecks,
                         ::testing::Combine(::testing::ValuesIn(testdata::CorpusFiles()),
                                            ::testing::Values(Made::AsWritten, Made::Shortened, Made::Simple,
                                                              Made::Quantized, Made::Played)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, Made>>& info) {
                           return testdata::TestName(std::get<0>(info.param)) + "_" +
                                  MadeName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace musicxml
