// Tests of the brenvar program through app::RunBrenvar in-process: apply's outputs and refusals, preview's
// report in the score's names and its JSON, selections, bad input, help and exit statuses.
#include "app/app_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/work_folder.h"
#include "simhost/printable_text.h"
#include "tests/app/brenvar_run.h"
#include "tests/app/score_reading.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;
using testdata::Brenvar;
using testdata::kAppFixtures;
using testdata::kScores;
using testdata::kSuite;
using testdata::Outcome;
using testdata::ReadBytes;

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  // A copy of `source` in the folder, under its own name.
  std::string Copy(const std::string& source) const {
    // Only the file name of source is kept, so the copy lands straight in the folder and the
    // expected listings can name it, such as "two_parts.musicxml".
    const fs::path target = fs::path(work_.path()) / fs::path(source).filename();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target.string();
  }
  // Binds tighter than +, so a message can be built as "written to " + folder / name without
  // brackets. It gives a string, not a path, to be joined and compared with the program's output;
  // nothing is created.
  std::string operator/(const std::string& name) const { return (fs::path(work_.path()) / name).string(); }
  // The names of the files in the folder.
  std::set<std::string> Files() const {
    // A set, as directory_iterator gives no fixed order. Dot files and folders are listed too, and
    // subfolders are not entered: a temporary or a pictures folder left behind makes the listing
    // differ.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_.path()))
      names.insert(entry.path().filename().string());
    return names;
  }

 private:
  // Lives as long as the TempFolder, so the paths given out by Copy and operator/ are good only
  // until then. A test row that needs an empty folder makes its own object.
  app::WorkFolder work_{"app_main_test."};
};

// Runs apply twice: first on a copy with no -o, which checks the default name (the input's, with
// .brenvar before the extension), then on that output, which must come back byte for byte.
TEST(AppMain, ApplyWritesBesideTheInputAndNeverOverIt) {
  const TempFolder folder;
  // A copy, since the default output goes beside the input and would otherwise land among the
  // fixtures.
  const std::string input = folder.Copy(kAppFixtures + "two_parts.musicxml");
  const std::string original = ReadBytes(input);

  const Outcome run = Brenvar({"apply", input, "--command", "quarters", "--check"});
  // ASSERT, since the output read below is there only after a successful run; run.err then tells
  // why there was none.
  ASSERT_EQ(run.status, app::kExitOk) << run.err;
  const std::string output = folder / "two_parts.brenvar.musicxml";
  EXPECT_THAT(run.out,
              HasSubstr("Brenvar/Quarters on m.11-m.12 of Flute (P1), Piano (P2): 5 notes lengthened, 1 "
                        "rest shortened, 4 rests deleted; written to " +
                        output + "\n"));
  EXPECT_EQ(ReadBytes(input), original);
  // The Piano's voice 5 in m.11: with 8 units to a half, a dotted quarter of 6 takes in the eighth
  // rest of 2 after it, and 6 + 2 = 8 is a half.
  EXPECT_THAT(ReadBytes(output), HasSubstr("<duration>8</duration><voice>5</voice><type>half</type>"));

  // The output reads back, and the command finds nothing more to do in it.
  const Outcome again =
      Brenvar({"apply", output, "-c", "quarters", "-o", folder / "again.musicxml", "--check"});
  ASSERT_EQ(again.status, app::kExitOk) << again.err;
  EXPECT_THAT(again.out, HasSubstr(": 0 notes lengthened, 0 rests shortened, 0 rests deleted;"));
  EXPECT_EQ(ReadBytes(folder / "again.musicxml"), ReadBytes(output));
}

// The run with -o comes first because --in-place changes the input: both must start from the same
// bytes for their results to be compared.
TEST(AppMain, ApplyWritesWhereOutputOrInPlaceSays) {
  const TempFolder folder;
  const std::string input = folder.Copy(kAppFixtures + "two_parts.musicxml");
  const std::string original = ReadBytes(input);

  const Outcome named = Brenvar({"apply", input, "-c", "8ths", "-o", folder / "named.xml"});
  ASSERT_EQ(named.status, app::kExitOk) << named.err;
  // The whole listing is compared, so the default output, two_parts.brenvar.musicxml, must not
  // appear beside the named one.
  EXPECT_EQ(folder.Files(), (std::set<std::string>{"two_parts.musicxml", "named.xml"}));
  EXPECT_EQ(ReadBytes(input), original);

  const Outcome inPlace = Brenvar({"apply", input, "-c", "8ths", "--in-place"});
  ASSERT_EQ(inPlace.status, app::kExitOk) << inPlace.err;
  EXPECT_THAT(inPlace.out, HasSubstr("written to " + input + "\n"));
  EXPECT_EQ(ReadBytes(input), ReadBytes(folder / "named.xml"));
  // Writing in place must leave neither a second score nor a temporary in the folder.
  EXPECT_EQ(folder.Files(), (std::set<std::string>{"two_parts.musicxml", "named.xml"}));

  // Nothing left to change: the score is not written again.
  const Outcome unchanged = Brenvar({"apply", input, "-c", "8ths", "--in-place"});
  ASSERT_EQ(unchanged.status, app::kExitOk) << unchanged.err;
  EXPECT_THAT(unchanged.out, HasSubstr("0 rests deleted; the score is left as it was\n"));
}

TEST(AppMain, ApplyRefusesAnOutputThatIsTheInput) {
  const TempFolder folder;
  const std::string input = folder.Copy(kAppFixtures + "two_parts.musicxml");
  const std::string original = ReadBytes(input);
  // The same file by way of a "." folder: the / of fs::path keeps the dot, so the two strings
  // differ.
  const std::string otherSpelling = (fs::path(input).parent_path() / "." / "two_parts.musicxml").string();
  // A second name for the same file. No comparison of path text, even of normalised paths, can
  // show that it is the input; this row passes only when the files themselves are compared.
  fs::create_hard_link(input, folder / "link.musicxml");
  for (const std::string& output : {input, otherSpelling, folder / "link.musicxml"}) {
    SCOPED_TRACE(output);
    const Outcome run = Brenvar({"apply", input, "-c", "quarters", "-o", output});
    EXPECT_EQ(run.status, app::kExitError);
    EXPECT_THAT(run.err, HasSubstr(output + ": is the input score; give --in-place"));
    // Checked after each run, as a write through the hard link would change the input too.
    EXPECT_EQ(ReadBytes(input), original);
  }
  // x.musicxml is a new name, so this refusal comes from the two options given together and not
  // from the comparison with the input.
  const Outcome both = Brenvar({"apply", input, "-c", "quarters", "-o", folder / "x.musicxml", "--in-place"});
  EXPECT_EQ(both.status, app::kExitError);
  EXPECT_THAT(both.err, HasSubstr("excludes"));
  EXPECT_EQ(folder.Files(), (std::set<std::string>{"two_parts.musicxml", "link.musicxml"}));
}

// Where the command changes nothing the output is the input, byte for byte, in the input's own form.
TEST(AppMain, ApplyWritesAnUnchangedRealScoreByteForByte) {
  // In each selection the command finds nothing to change, and a new row must keep to that. The
  // default output keeps the input's extension, .mxl included.
  const struct {
    std::string score;
    std::vector<std::string> options;
    std::string output;
  } rows[] = {
      {kScores + "Unclaimed_Gift.musicxml",
       {"-c", "quarters", "--measures", "1-4"},
       "Unclaimed_Gift.brenvar.musicxml"},
      {kScores + "Unclaimed_Gift.musicxml",
       {"-c", "8ths", "--measures", "0-2"},
       "Unclaimed_Gift.brenvar.musicxml"},
      {kScores + "Reunion.musicxml", {"-c", "8ths", "--parts", "Piano"}, "Reunion.brenvar.musicxml"},
      {kScores + "Fugue_1.musicxml", {"-c", "quarters", "--staves", "2-3"}, "Fugue_1.brenvar.musicxml"},
      {kSuite + "90a-Compressed-MusicXML.mxl", {"-c", "8ths"}, "90a-Compressed-MusicXML.brenvar.mxl"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.score + " " + row.options[1]);
    // A new folder for each row: two rows share a score and an output name, and the second must
    // not find the first one's file.
    const TempFolder folder;
    const std::string input = folder.Copy(row.score);
    std::vector<std::string> args{"apply", input, "--check"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const Outcome run = Brenvar(args);
    ASSERT_EQ(run.status, app::kExitOk) << run.err;
    EXPECT_THAT(run.out, HasSubstr(": 0 notes lengthened, 0 rests shortened, 0 rests deleted; written to " +
                                   (folder / row.output) + "\n"));
    // Compared with the source and not with the copy, so that a changed input cannot hide a
    // changed output. For the .mxl this covers the bytes of the archive as well as the score
    // inside.
    EXPECT_EQ(ReadBytes(folder / row.output), ReadBytes(row.score));
  }
}

// What the host's records cannot hold is left as it was and said, on standard error and in the JSON.
TEST(AppMain, NotesEveryVoiceLeftAsItWas) {
  const TempFolder folder;
  const std::string input = folder.Copy(kAppFixtures + "carried.musicxml");
  const Outcome run = Brenvar({"apply", input, "-c", "quarters", "--check"});
  ASSERT_EQ(run.status, app::kExitOk) << run.err;
  EXPECT_THAT(run.out, HasSubstr(": 0 notes lengthened, 0 rests shortened, 0 rests deleted; written to"));
  // The whole of standard error is compared, so an extra line fails as well as a missing one.
  EXPECT_EQ(run.err,
            "note: Organ (P1), m.1, voice 1, line 17: carried unchanged (a chord of 13 notes)\n"
            "note: Organ (P1), m.2, voice 1, line 36: carried unchanged (a duration above 32767 units)\n");
  EXPECT_EQ(ReadBytes(folder / "carried.brenvar.musicxml"), ReadBytes(input));

  const Outcome json = Brenvar({"preview", input, "-c", "quarters", "--json", "--measures", "1-2"});
  ASSERT_EQ(json.status, app::kExitOk) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  // The raw string needs its delimiter: the notes contain )" and a plain raw string would end
  // there.
  EXPECT_EQ(report["carried"], nlohmann::json::parse(R"json([
      {"part": "P1", "staff": 1, "measure": "1", "measureIndex": 1, "voice": "1", "line": 17,
       "reason": "a chord of 13 notes",
       "note": "Organ (P1), m.1, voice 1, line 17: carried unchanged (a chord of 13 notes)"},
      {"part": "P1", "staff": 1, "measure": "2", "measureIndex": 2, "voice": "1", "line": 36,
       "reason": "a duration above 32767 units",
       "note": "Organ (P1), m.2, voice 1, line 36: carried unchanged (a duration above 32767 units)"}])json"));
  // Asked with contains, because operator[] on a const json must not be given a key that is
  // absent.
  EXPECT_FALSE(report.contains("reverted"));
  EXPECT_EQ(report["changes"], nlohmann::json::array());

  // What lies outside the selection is not noted.
  EXPECT_EQ(Brenvar({"preview", input, "-c", "8ths", "--measures", "1"}).err,
            "note: Organ (P1), m.1, voice 1, line 17: carried unchanged (a chord of 13 notes)\n");
}

// A voice whose new values no note values say is left as it was and said as a carried one is, not refused.
TEST(AppMain, NotesAVoiceNoNoteValuesSayAndWritesTheScore) {
  const TempFolder folder;
  const std::string input =
      folder.Copy(BRENVAR_SOURCE_DIR "/tests/musicxml/fixtures/writer/no_value_says_it.musicxml");
  // Without the "note: " prefix, as the JSON holds it; on standard error the prefix comes before
  // it and a newline after.
  const std::string note =
      "Oboe (P1), m.1, voice 1, line 28: carried unchanged (no note values say a duration of 1173/1778 "
      "quarters)";
  const Outcome run = Brenvar({"apply", input, "-c", "8ths", "--check"});
  ASSERT_EQ(run.status, app::kExitOk) << run.err;
  EXPECT_THAT(run.out, HasSubstr(": 0 notes lengthened, 0 rests shortened, 0 rests deleted; written to"));
  EXPECT_EQ(run.err, "note: " + note + "\n");
  EXPECT_EQ(ReadBytes(folder / "no_value_says_it.brenvar.musicxml"), ReadBytes(input));

  const Outcome json = Brenvar({"preview", input, "-c", "8ths", "--json"});
  ASSERT_EQ(json.status, app::kExitOk) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  // ASSERT, as the [0] below needs an element to be there.
  ASSERT_EQ(report["carried"].size(), 1u);
  EXPECT_EQ(report["carried"][0]["note"], note);
  EXPECT_EQ(report["changes"], nlohmann::json::array());
}

// What the writer did is noted at its place as what was carried is, and --json gives the same lines: each
// "note" of "carried", then of "notes", is a "note:" line of standard error, in that order. A preview says
// the same lines, writing nothing.
TEST(AppMain, NotesWhatTheWriterDidAtItsPlaceAndTheJsonSaysTheSame) {
  // err is the whole of standard error, in order. In the second row the carried voices of m.2 and
  // m.3 come before the writer's own note on m.1: the list a note belongs to decides its place
  // before the measure does.
  const struct {
    const char* fixture;
    std::string err;
  } rows[] = {
      {"divisions_raised", "note: Oboe (P1), m.1, line 11: divisions raised from 3 to 6\n"},
      {"removed_rest_carries",
       "note: Oboe (P1), m.2, voice 1, line 61: carried unchanged (the note before a removed rest has its "
       "own "
       "<fermata>)\n"
       "note: Oboe (P1), m.3, voice 1, line 93: carried unchanged (a <direction> before a removed rest would "
       "move to its end)\n"
       "note: Oboe (P1), m.1, voice 1, line 27: the <fermata> and <lyric> of a removed rest moved to the "
       "note "
       "before it\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fixture);
    const TempFolder folder;
    const std::string input = folder.Copy(BRENVAR_SOURCE_DIR "/tests/musicxml/fixtures/writer/" +
                                          std::string(row.fixture) + ".musicxml");
    const Outcome preview = Brenvar({"preview", input, "-c", "8ths"});
    ASSERT_EQ(preview.status, app::kExitOk) << preview.err;
    EXPECT_EQ(preview.err, row.err);
    const Outcome run = Brenvar({"apply", input, "-c", "8ths", "--check"});
    ASSERT_EQ(run.status, app::kExitOk) << run.err;
    EXPECT_EQ(run.err, row.err);

    // Its own -o keeps this output apart from that of the run before. The notes go to standard
    // error even when the report is JSON.
    const Outcome json = Brenvar({"apply", input, "-c", "8ths", "--json", "-o", folder / "again.musicxml"});
    ASSERT_EQ(json.status, app::kExitOk) << json.err;
    EXPECT_EQ(json.err, row.err);
    const nlohmann::json report = nlohmann::json::parse(json.out);
    std::string lines;
    // Rebuilds standard error from the JSON. With the two lists swapped the second row would fail,
    // since it has notes of both kinds.
    for (const char* list : {"carried", "notes"}) {
      for (const nlohmann::json& note : report[list])
        lines += "note: " + note["note"].get<std::string>() + "\n";
    }
    EXPECT_EQ(lines, row.err);
    // fixture is a const char*, and a plain == would compare addresses instead of text.
    if (std::string_view(row.fixture) == "divisions_raised") {
      // A note about the whole part names no staff and no voice.
      EXPECT_EQ(report["notes"], nlohmann::json::parse(R"json([{"part": "P1", "measure": "1",
          "measureIndex": 1, "line": 11, "note": "Oboe (P1), m.1, line 11: divisions raised from 3 to 6"}])json"));
    }
  }
}

// Compares the printed tables space for space, so a change of column widths breaks it. In them *
// marks a changed value and -- a deleted rest.
TEST(AppMain, PreviewShowsTheChangesInTheScoresNamesAndWritesNothing) {
  const TempFolder folder;
  const std::string input = folder.Copy(kAppFixtures + "two_parts.musicxml");
  const Outcome run = Brenvar({"preview", input, "-c", "quarters", "--check"});
  ASSERT_EQ(run.status, app::kExitOk) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Brenvar/Quarters on m.11-m.12 of Flute (P1), Piano (P2)"));
  // In m.11, counted in quarters, the dotted eighth and the sixteenth rest make 3/4 + 1/4 = 1. The
  // eighth also becomes a quarter by taking 1/2 from the rest after it, which goes from 1 1/2 to 1
  // and so is shortened, not deleted.
  EXPECT_THAT(run.out, HasSubstr("\nFlute (P1), voice 1\n"
                                 "            m.11                 m.12\n"
                                 "  before  | e.  rs  e   rq.  q | s  re  e      re.  h |\n"
                                 "  after   | q*  --  q*  rq*  q | s  re  1280*  --   h |\n"));
  EXPECT_THAT(run.out, HasSubstr("\nPiano (P2), staff 1, voice 1\n"
                                 "            m.11              m.12\n"
                                 "  before  | e.:3  rs  h  rq | w    |\n"
                                 "  after   | q:3*  --  h  rq | w    |\n"));
  EXPECT_THAT(run.out, HasSubstr("\nPiano (P2), staff 2, voice 5\n"
                                 "            m.11         m.12\n"
                                 "  before  | q.  re  rh | rw   |\n"
                                 "  after   | h*  --  rh | rw   |\n"));
  // The tables add up to this. Lengthened: 3 in the Flute and 1 on each Piano staff. Shortened:
  // the Flute's dotted quarter rest. Deleted: 2 in the Flute and 1 on each Piano staff.
  EXPECT_THAT(run.out, HasSubstr("Summary: 5 notes lengthened, 1 rest shortened, 4 rests deleted.\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("layer")));
  EXPECT_EQ(folder.Files(), (std::set<std::string>{"two_parts.musicxml"}));
}

// Previews with --json and then applies with it, and the counts must agree. The apply comes after
// the folder's listing is checked, since it adds a file.
TEST(AppMain, PreviewJsonHoldsTheCountsAndEveryChangedVoice) {
  const TempFolder folder;
  const std::string input = folder.Copy(kAppFixtures + "two_parts.musicxml");
  // The command is accepted in capitals and reported in lower case.
  const Outcome run = Brenvar({"preview", input, "--command", "QUARTERS", "--json"});
  ASSERT_EQ(run.status, app::kExitOk) << run.err;
  // With false as its last argument parse gives a discarded value instead of throwing, so a
  // failure can print the output that did not parse.
  const nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << run.out;
  EXPECT_EQ(json["score"], input);
  EXPECT_EQ(json["command"], "quarters");
  // Measures are strings, as the score numbers them, while measureIndex is the place in the score
  // counted from 1: measure "11" has index 1.
  EXPECT_EQ(json["selection"], nlohmann::json::parse(R"({"from": "11", "to": "12", "parts": ["P1", "P2"]})"));
  EXPECT_EQ(json["counts"],
            nlohmann::json::parse(
                R"({"notesLengthened": 5, "restsShortened": 1, "restsRemoved": 4, "otherChanges": 0})"));
  ASSERT_EQ(json["changes"].size(), 4u);  // the unchanged voices of measure 12 are left out
  // The four entries are the Flute's m.11 and m.12 and the Piano's two staves in m.11. Index 1 is
  // the Flute's m.12 and index 3 the Piano's staff 2.
  EXPECT_EQ(json["changes"][3], nlohmann::json::parse(R"({"part": "P2", "partName": "Piano", "staff": 2,
      "measure": "11", "measureIndex": 1, "voice": "5", "before": ["q.", "re", "rh"], "after": ["h*", "--", "rh"]})"));
  EXPECT_EQ(json["changes"][1]["measure"], "12");
  EXPECT_EQ(json["changes"][1]["after"], nlohmann::json::parse(R"(["s", "re", "1280*", "--", "h"])"));
  EXPECT_EQ(json["carried"], nlohmann::json::array());
  EXPECT_EQ(folder.Files(), (std::set<std::string>{"two_parts.musicxml"}));

  const Outcome apply = Brenvar({"apply", input, "-c", "quarters", "--json"});
  ASSERT_EQ(apply.status, app::kExitOk) << apply.err;
  const nlohmann::json applied = nlohmann::json::parse(apply.out, nullptr, false);
  ASSERT_FALSE(applied.is_discarded()) << apply.out;
  EXPECT_EQ(applied["counts"], json["counts"]);
  EXPECT_EQ(applied["output"], folder / "two_parts.brenvar.musicxml");
  EXPECT_TRUE(applied["notes"].is_array());
}

// The preview keeps to measure 1 for a short table; the apply takes the whole score and is
// compared with a stored result.
TEST(AppMain, JoinRestsIsSaidInTheReportsAndTheScoreWrittenWithIt) {
  const TempFolder folder;
  const std::string fixtures = BRENVAR_SOURCE_DIR "/tests/musicxml/fixtures/joined_rests/";
  const std::string input = folder.Copy(fixtures + "runs.musicxml");
  const Outcome preview = Brenvar({"preview", input, "-c", "8ths", "--join-rests", "--measures", "1"});
  ASSERT_EQ(preview.status, app::kExitOk) << preview.err;
  EXPECT_THAT(preview.out, HasSubstr("Brenvar/8ths with rests joined on m.1 of Flute (P1)"));
  // In 64ths the dotted thirty-second, the sixteenth rest and the 64th rest are 3 + 4 + 1 = 8, an
  // eighth, so the one note takes in both rests.
  EXPECT_THAT(preview.out, HasSubstr("  before  | t.  rs  r64  e  q  h |\n"
                                     "  after   | e*  --  --   e  q  h |\n"));
  const Outcome json = Brenvar({"preview", input, "-c", "8ths", "--json"});
  ASSERT_EQ(json.status, app::kExitOk) << json.err;
  // Without the option the key is still there, and false.
  EXPECT_EQ(nlohmann::json::parse(json.out, nullptr, false)["joinRests"], false);

  const Outcome apply = Brenvar({"apply", input, "-c", "8ths", "--join-rests", "--json"});
  ASSERT_EQ(apply.status, app::kExitOk) << apply.err;
  EXPECT_EQ(nlohmann::json::parse(apply.out, nullptr, false)["joinRests"], true);
  // The stored result is matched to the byte, so a change in the layout of the written XML needs a
  // new one as much as a change in the music does.
  EXPECT_EQ(ReadBytes(folder / "runs.brenvar.musicxml"), ReadBytes(fixtures + "runs.8ths.expected.musicxml"));
}

// Splits the totals 5, 1 and 4 by selection. Measures 11 and 12 add up to them: 4 + 1, 1 + 0 and 3
// + 1. Staves are numbered through the whole score, the Flute's being 1 and the Piano's 2 and 3,
// so --staves 3 reaches only the Piano's lower staff.
TEST(AppMain, SelectionsReachOnlyTheirStavesAndMeasures) {
  // A part can be given by its id or its name, the name in lower case too. Options given together
  // narrow each other: P1,piano with measure 12 leaves the Flute's one change there.
  const struct {
    std::vector<std::string> selection;
    int lengthened, shortened, removed;
  } rows[] = {
      {{}, 5, 1, 4},
      {{"--measures", "11"}, 4, 1, 3},
      {{"--measures", "12-12"}, 1, 0, 1},
      {{"--parts", "Piano"}, 2, 0, 2},
      {{"--parts", "P1,piano", "--measures", "12"}, 1, 0, 1},
      {{"--staves", "3"}, 1, 0, 1},
      {{"--staves", "1-2", "--measures", "11"}, 3, 1, 2},
  };
  for (const auto& row : rows) {
    std::string label;
    for (const std::string& arg : row.selection) label += arg + " ";
    SCOPED_TRACE(label);
    // The fixture is read where it stands, without a copy, as preview writes nothing.
    std::vector<std::string> args{"preview", kAppFixtures + "two_parts.musicxml", "-c", "quarters", "--json"};
    args.insert(args.end(), row.selection.begin(), row.selection.end());
    const Outcome run = Brenvar(args);
    ASSERT_EQ(run.status, app::kExitOk) << run.err;
    const nlohmann::json counts = nlohmann::json::parse(run.out)["counts"];
    EXPECT_EQ(counts["notesLengthened"], row.lengthened);
    EXPECT_EQ(counts["restsShortened"], row.shortened);
    EXPECT_EQ(counts["restsRemoved"], row.removed);
  }
}

// Each bad input: status 2, a message naming the file, nothing written (not even the pictures' folder), the
// input as it was.
TEST(AppMain, BadInputIsRefusedByNameAndWritesNothing) {
  // two_parts.musicxml has measures 11 and 12 and staves 1 to 3, and the ranges below go wrong at
  // one end, the other, or in their order. Part ids must match in case, so p1 is not P1, although
  // the name piano finds Piano.
  const struct {
    const char* label;
    std::string fixture;  // "" for a file that does not exist
    std::vector<std::string> options;
    std::string message;
  } rows[] = {
      {"missing file", "", {"-c", "quarters"}, "no_such.musicxml"},
      {"malformed XML", "malformed.musicxml", {"-c", "quarters"}, "malformed.musicxml: line 9: "},
      {"'<' in an attribute value",
       "less_than_in_attribute.musicxml",
       {"-c", "quarters"},
       "less_than_in_attribute.musicxml: line 8: not well-formed XML: '<' inside an attribute value of "
       "<measure>"},
      {"unknown part", "two_parts.musicxml", {"-c", "quarters", "--parts", "Oboe"}, "no part 'Oboe'"},
      {"part id in another case", "two_parts.musicxml", {"-c", "quarters", "--parts", "p1"}, "no part 'p1'"},
      {"measures outside the score",
       "two_parts.musicxml",
       {"-c", "8ths", "--measures", "5-20"},
       "no measure numbered 5"},
      {"measures past the end",
       "two_parts.musicxml",
       {"-c", "8ths", "--measures", "11-13"},
       "no measure numbered 13"},
      {"measures backwards", "two_parts.musicxml", {"-c", "8ths", "--measures", "12-11"}, "runs backwards"},
      {"staves outside the score", "two_parts.musicxml", {"-c", "8ths", "--staves", "2-4"}, "outside"},
      {"unknown command", "two_parts.musicxml", {"-c", "halves"}, "unknown command 'halves'"},
  };
  // Ten bad inputs go through three subcommands: thirty runs, each in a folder of its own.
  for (const std::string subcommand : {"apply", "preview", "pictures"}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(subcommand + ": " + row.label);
      const TempFolder folder;
      const std::string input =
          row.fixture.empty() ? folder / "no_such.musicxml" : folder.Copy(kAppFixtures + row.fixture);
      // Taken before the run, as the folder holds the copied fixture in most rows but is empty for
      // the missing file.
      const std::set<std::string> files = folder.Files();
      const std::string original = ReadBytes(input);
      std::vector<std::string> args{subcommand, input};
      args.insert(args.end(), row.options.begin(), row.options.end());
      // pictures is refused without --out, and that refusal would hide the one meant here.
      if (subcommand == "pictures") args.insert(args.end(), {"--out", folder / "pictures"});
      const Outcome run = Brenvar(args);
      EXPECT_EQ(run.status, app::kExitError);
      // The input is named even where an option is at fault, as with an unknown part or command.
      EXPECT_THAT(run.err, HasSubstr("brenvar: " + input));
      EXPECT_THAT(run.err, HasSubstr(row.message));
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(folder.Files(), files);
      EXPECT_EQ(ReadBytes(input), original);
    }
  }
}

// True when `text` holds no control character or invalid UTF-8 but newlines and tabs.
bool Printable(const std::string& text) { return simhost::PrintableText(text, true) == text; }

// Part names and file names from a score are shown escaped in every report and message; the JSON keeps them,
// escaped as JSON escapes them.
TEST(AppMain, ControlCharactersOfAScoreAreShownEscaped) {
  // The references 27 and 155 stand for the code points 0x1B and 0x9B, and U+009B is C2 9B in
  // UTF-8. The C1 literals are split before 2J because a hex escape takes in every hex digit that
  // follows: \x9b2 would be one value, too large for a char.
  const struct {
    const char* label;
    std::string name;   // as the <part-name> holds it
    std::string read;   // the name as read; "" when the score is refused
    std::string shown;  // as the reports show it
  } rows[] = {
      {"escape and bell", "\x1b]0;owned\x07", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"escape as a reference", "&#27;[2J&#7;", "\x1b[2J\x07", "\\x1b[2J\\x07"},
      {"newline as a reference", "a&#10;b", "a\nb", "a\\x0ab"},
      {"C1 controls",
       "\xc2\x9b"
       "2J&#155;",
       "\xc2\x9b"
       "2J\xc2\x9b",
       "\\u009b2J\\u009b"},
      {"delete", "a\x7f", "a\x7f", "a\\x7f"},
      {"invalid UTF-8", "a\xff\xc0\xaf", "", ""},
  };
  const std::string fixture = ReadBytes(kAppFixtures + "two_parts.musicxml");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const TempFolder folder;
    std::string xml = fixture;
    const std::string flute = "<part-name>Flute</part-name>";
    // The fixture has to keep this exact element: when find gives npos, replace throws
    // std::out_of_range.
    xml.replace(xml.find(flute), flute.size(), "<part-name>" + row.name + "</part-name>");
    // The file name holds an escape character and a byte that no valid UTF-8 contains, so the test
    // needs a file system that takes names as plain bytes.
    const std::string input = folder / "a\x1b[2J\xff.musicxml";
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // the runs read it; binary keeps them as given.
    std::ofstream(input, std::ios::binary) << xml;
    const std::string shownInput = folder / "a\\x1b[2J\\xff.musicxml";

    const Outcome preview = Brenvar({"preview", input, "-c", "quarters"});
    // The part is chosen by its id, which stays the same in every row while its name varies.
    const Outcome apply = Brenvar({"apply", input, "-c", "quarters", "--parts", "P1"});
    const Outcome json = Brenvar({"preview", input, "-c", "quarters", "--json"});
    // Printable lets newlines and tabs pass, so the row with a newline in the name rests on the
    // exact texts compared further down.
    for (const Outcome* run : {&preview, &apply, &json}) {
      EXPECT_TRUE(Printable(run->out)) << run->out;
      EXPECT_TRUE(Printable(run->err)) << run->err;
    }
    if (row.read.empty()) {
      EXPECT_EQ(preview.status, app::kExitError);
      // The 408 depends on the fixture's text before the Flute's name; an edit there that changes
      // its length moves the number.
      EXPECT_EQ(preview.err, "brenvar: " + shownInput +
                                 ": not valid UTF-8 at byte 408 (only UTF-8 and UTF-16 text is read)\n");
      continue;
    }
    ASSERT_EQ(preview.status, app::kExitOk) << preview.err;
    EXPECT_THAT(preview.out, HasSubstr(shownInput + ": Brenvar/Quarters on m.11-m.12 of " + row.shown));
    EXPECT_THAT(preview.out, HasSubstr("\n" + row.shown + " (P1), voice 1\n"));
    ASSERT_EQ(apply.status, app::kExitOk) << apply.err;
    EXPECT_THAT(apply.out, HasSubstr(shownInput + ": Brenvar/Quarters on m.11-m.12 of " + row.shown +
                                     " (P1): 3 notes lengthened"));
    EXPECT_THAT(apply.out, HasSubstr("written to " + folder / "a\\x1b[2J\\xff.brenvar.musicxml"));
    ASSERT_EQ(json.status, app::kExitOk);
    const nlohmann::json parsed = nlohmann::json::parse(json.out);
    // Parsing undoes JSON's own escapes, so this is the name as read and not as the reports show
    // it.
    EXPECT_EQ(parsed["changes"][0]["partName"], row.read);
    EXPECT_EQ(parsed["score"], folder / "a\x1b[2J\xef\xbf\xbd.musicxml");  // U+FFFD for the invalid byte

    // The added x makes a name that no part has, so the refusal has to quote the control
    // characters given on the command line.
    const Outcome refused = Brenvar({"preview", input, "-c", "quarters", "--parts", row.read + "x"});
    EXPECT_EQ(refused.status, app::kExitError);
    EXPECT_TRUE(Printable(refused.err)) << refused.err;
    EXPECT_THAT(refused.err, HasSubstr("brenvar: " + shownInput));
  }
}

// An empty output name was taken to mean the default one; it is refused and nothing is written.
TEST(AppMain, EmptyOutputNamesAreRefused) {
  const TempFolder folder;
  const std::string input = folder.Copy(kAppFixtures + "two_parts.musicxml");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } rows[] = {
      {{"apply", input, "-c", "8ths", "-o", ""}, "brenvar: --output: an empty name"},
      {{"apply", input, "-c", "8ths", "--output", ""}, "brenvar: --output: an empty name"},
      {{"pictures", input, "-c", "8ths", "--out", ""}, "brenvar: --out: an empty name"},
      {{"study", input, "--out", ""}, "brenvar: --out: an empty name"},
  };
  // One folder serves all the rows, since none may write: after each the input must still be alone
  // in it.
  for (const auto& row : rows) {
    // The option stands last but one in the arguments, before its empty value.
    SCOPED_TRACE(row.args[0] + " " + row.args[row.args.size() - 2]);
    const Outcome run = Brenvar(row.args);
    EXPECT_EQ(run.status, app::kExitError);
    EXPECT_THAT(run.err, HasSubstr(row.message));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.Files(), std::set<std::string>{"two_parts.musicxml"});
  }
}

// The old output has the default name, so this run would replace it if it got that far. Opening
// the output for writing before the score had been read would already have emptied it.
TEST(AppMain, ApplyKeepsAPreviousOutputWhenTheScoreCannotBeRead) {
  const TempFolder folder;
  const std::string input = folder.Copy(kAppFixtures + "malformed.musicxml");
  const std::string output = folder / "malformed.brenvar.musicxml";
  std::ofstream(output) << "previous";
  EXPECT_EQ(Brenvar({"apply", input, "-c", "quarters"}).status, app::kExitError);
  EXPECT_EQ(ReadBytes(output), "previous");
}

// Under a file size limit smaller than the output, with SIGXFSZ at its default action (the end of the
// program), apply says which file it could not write and gives status 2; the old output stays, and no
// temporary is left beside it.
TEST(AppMain, ApplyUnderAFileSizeLimitFailsByNameAndLeavesTheOldOutput) {
  const TempFolder folder;
  const std::string input = folder.Copy(kScores + "Reunion.musicxml");
  const std::string output = folder / "out.musicxml";
  std::ofstream(output) << "previous";
  // fork copies what stdout still has in its buffer, and the child could then write it a second
  // time.
  std::fflush(stdout);
  // The signal's action and the size limit belong to the process, so a child takes them on and the
  // tests that follow run without them.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // A failed gtest check would be recorded only in the child, so it answers by exit status: 101
  // when the limit cannot be set, 100 for a wrong message, otherwise the program's own status.
  // _exit runs no destructors, so the child does not remove the folder that the parent still
  // reads.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    // Soft and hard limit are both 65536 bytes. The output made from Reunion.musicxml has to be
    // larger than that for the write to fail.
    const rlimit limit{64 << 10, 64 << 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(101);
    const Outcome run = Brenvar({"apply", input, "-c", "quarters", "-o", output});
    // "File too large" is the system's text for EFBIG, which a write past the limit gives while
    // SIGXFSZ is ignored, as it is during the life of a TemporaryFile.
    const bool named = run.err == "brenvar: " + output + ": cannot be written: File too large\n";
    ::_exit(named ? run.status : 100);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Fails when a signal ended the child, as SIGXFSZ at its default action would.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), app::kExitError);
  EXPECT_EQ(ReadBytes(output), "previous");
  // A temporary left behind would be listed here as .out.musicxml.brenvar-tmp. and six characters.
  EXPECT_EQ(folder.Files(), (std::set<std::string>{"Reunion.musicxml", "out.musicxml"}));
}

// Looks for a few words in each help text, so the rest of the wording is free to change, and then
// runs argument lists that have to be refused.
TEST(AppMain, HelpDescribesEverySubcommandAndBadArgumentsGiveStatusTwo) {
  const Outcome help = Brenvar({"--help"});
  EXPECT_EQ(help.status, app::kExitOk);
  for (const char* word : {"apply", "preview", "pictures", "Brenvar/8ths", "Brenvar/Quarters", "Exit status"})
    EXPECT_THAT(help.out, HasSubstr(word));

  for (const char* subcommand : {"apply", "preview", "pictures"}) {
    SCOPED_TRACE(subcommand);
    const Outcome run = Brenvar({subcommand, "--help"});
    EXPECT_EQ(run.status, app::kExitOk);
    for (const char* word :
         {"--command", "--measures", "--parts", "--staves", "pickup", "12a", "Exit status"})
      EXPECT_THAT(run.out, HasSubstr(word));
    // The tests above pass --check to apply and preview, yet the help must not mention it.
    EXPECT_THAT(run.out, Not(HasSubstr("--check")));
  }
  EXPECT_THAT(Brenvar({"apply", "--help"}).out, HasSubstr("--in-place"));
  EXPECT_THAT(Brenvar({"preview", "--help"}).out, HasSubstr("\"restsRemoved\""));
  EXPECT_THAT(Brenvar({"pictures", "--help"}).out, HasSubstr("--out"));

  // In order: no arguments, an unknown subcommand, no score, no command, an unknown option,
  // --parts together with --staves, and pictures without --out. The fixture named is a readable
  // score, so the arguments alone are at fault.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"transpose", "x.musicxml"},
      {"apply"},
      {"apply", kAppFixtures + "two_parts.musicxml"},
      {"apply", kAppFixtures + "two_parts.musicxml", "-c", "8ths", "--frobnicate"},
      {"preview", kAppFixtures + "two_parts.musicxml", "-c", "8ths", "--parts", "P1", "--staves", "1"},
      {"pictures", kAppFixtures + "two_parts.musicxml", "-c", "8ths"},
  };
  for (const std::vector<std::string>& args : bad) {
    std::string label;
    for (const std::string& arg : args) label += arg + " ";
    SCOPED_TRACE(label);
    const Outcome run = Brenvar(args);
    EXPECT_EQ(run.status, app::kExitError);
    // Some message is required, but its wording is left open here.
    EXPECT_NE(run.err, "");
  }
}

}  // namespace
