// Tests of musicxml/writer: small scores in tests/musicxml/fixtures/writer/ (NAME.musicxml and the
// NAME.expected.musicxml worked out by hand) run through the real command and written back, the output
// read again; then the errors, and the real scores.
#include "musicxml/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "musicxml/reader.h"
#include "musicxml/score_run.h"
#include "simhost/document_text.h"
#include "simhost/host_bytes.h"

namespace musicxml {
namespace {

// Set by the build and without a trailing slash, so paths appended to it start with "/". It must
// stay above kFixtures, since constants in one file are initialized in the order they are
// declared.
const std::string kSource = BRENVAR_SOURCE_DIR;
const std::string kFixtures = kSource + "/tests/musicxml/fixtures/writer/";

// A file that can't be read is a non-fatal failure: the test goes on with whatever text was filled
// in, and later checks fail as well.
std::string ReadText(const std::string& path) {
  std::string text, error;
  EXPECT_TRUE(simhost::ReadTextFile(path, &text, &error)) << error;
  return text;
}

// The path is only a name here, as nothing is opened; the writer's errors begin with it, which the
// tests of refusals rely on. The text serves both as the XML and as the raw bytes.
ImportedScore Read(const std::string& text, const std::string& path = "score.musicxml") {
  ScoreFile file;
  file.path = path;
  file.xml = text;
  file.bytes = text;
  Result<ImportedScore> score = ReadScore(std::move(file));
  EXPECT_TRUE(score.ok()) << score.error;
  // The expectation above does not end the function, so a score that was refused becomes an empty
  // one instead of a read of a missing value.
  return score.ok() ? std::move(*score.value) : ImportedScore{};
}

// The document after the command on the whole score.
simhost::Document RunOn(const ImportedScore& score, int16_t command) {
  // The empty selection stands for the whole score. If it can't be resolved, the command below
  // still runs, on an empty list of regions.
  const Result<std::vector<host::RegionRecord>> regions = ResolveSelection(score, {});
  EXPECT_TRUE(regions.ok()) << regions.error;
  RunResult run = RunCommand(score, command, regions.value.value_or(std::vector<host::RegionRecord>{}), true);
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(run.violations.empty()) << run.violations.front();
  return std::move(run.after);
}

// Where each voice of each measure ends: what a writer must keep whatever it re-notates.
std::map<simhost::LayerKey, Fraction> VoiceEnds(const ImportedScore& score) {
  std::map<simhost::LayerKey, Fraction> ends;
  for (const auto& [key, sources] : score.sources) {
    // A layer without sources gets no key, and back() would have no element to return. The end is
    // kept as an exact fraction, so it compares equal even after the writer has raised a part's
    // divisions, say from 3 to 6.
    if (!sources.empty()) ends[key] = *sources.back().start.Plus(sources.back().duration);
  }
  return ends;
}

// Position and duration of every record: for a written score without ties, reading it again gives the
// command's result itself.
std::map<simhost::LayerKey, std::vector<std::pair<int32_t, int16_t>>> Timing(
    const simhost::Document& document) {
  std::map<simhost::LayerKey, std::vector<std::pair<int32_t, int16_t>>> timing;
  for (const auto& [key, contents] : document.layers) {
    // A layer without entries adds no key, so a document holding an empty layer compares equal to
    // one that lacks the layer.
    for (const host::EntryRecord& record : contents.entries)
      timing[key].push_back({int32_t{record.position}, int16_t{record.duration}});  // copies: packed fields
  }
  return timing;
}

// Writes the text to a temporary file and lets xmllint check it against the MusicXML schema. What
// the tool prints is appended to the log, and anything but a clean exit counts as invalid, a
// missing xmllint too.
bool SchemaValid(const std::string& xml, std::string* log) {
  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("writer_test_" + std::to_string(::getpid()) + ".musicxml");
  std::string error;
  if (!simhost::WriteTextFile(path.string(), xml, &error)) return false;
  const std::string schema = kSource + "/tests/musicxml/data/schema/";
  // With --nonet nothing is fetched, so what the schema imports has to be resolved through the
  // local catalog. xmllint reports on standard error, and 2>&1 brings that into the pipe.
  const std::string command = "XML_CATALOG_FILES=" + schema +
                              "catalog.xml xmllint --nonet --noout --schema " + schema + "musicxml.xsd " +
                              path.string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) *log += buffer;
  // Closed only once the output has been read to its end, so the tool can finish writing. A pipe
  // that never opened gives -1 and so counts as invalid too.
  const int status = pipe == nullptr ? -1 : ::pclose(pipe);
  std::filesystem::remove(path);
  return status == 0;
}

// The first fault of the written score's tuplet brackets, "" when there is none: in each voice of each
// measure every bracket opens and closes there, a stop closing what a start opened, and every note under a
// bracket is written in a ratio.
std::string BracketFault(const std::string& xml) {
  pugi::xml_document document;
  if (!document.load_string(xml.c_str())) return "unreadable";
  for (pugi::xml_node part : document.child("score-partwise").children("part")) {
    for (pugi::xml_node measure : part.children("measure")) {
      const std::string where = "m." + std::string(measure.attribute("number").value());
      std::map<std::string, std::set<std::string>> open;  // voice -> numbers of open brackets
      for (pugi::xml_node note : measure.children("note")) {
        const std::string voice = note.child("voice") ? note.child_value("voice") : "1";
        std::set<std::string>& numbers = open[voice];
        for (pugi::xml_node tuplet : note.child("notations").children("tuplet")) {
          const std::string type = tuplet.attribute("type").value();
          const std::string number = tuplet.attribute("number") ? tuplet.attribute("number").value() : "1";
          if (type == "start" && !numbers.insert(number).second) return where + ": a bracket opened twice";
          if (type == "start" && !note.child("time-modification"))
            return where + ": a bracket starts on a note in no ratio";
          if (type == "stop" && numbers.erase(number) == 0) return where + ": a stop with no bracket open";
        }
        if (!numbers.empty() && !note.child("time-modification"))
          return where + ": a note in no ratio under a bracket";
      }
      for (const auto& [voice, numbers] : open) {
        if (!numbers.empty()) return where + ", voice " + voice + ": a bracket that does not close";
      }
    }
  }
  return {};
}

// The first fault of the written score's beams, "" when there is none: in each voice of each part every
// level begins before it continues or ends, and ends before it begins again or the part ends (a group may
// cross a barline).
std::string BeamFault(const std::string& xml) {
  pugi::xml_document document;
  if (!document.load_string(xml.c_str())) return "unreadable";
  for (pugi::xml_node part : document.child("score-partwise").children("part")) {
    std::map<std::pair<std::string, std::string>, bool> open;  // (voice, level) -> a group is open
    for (pugi::xml_node measure : part.children("measure")) {
      const std::string where = "m." + std::string(measure.attribute("number").value());
      for (pugi::xml_node note : measure.children("note")) {
        const std::string voice = note.child("voice") ? note.child_value("voice") : "1";
        for (pugi::xml_node beam : note.children("beam")) {
          const std::string value = beam.child_value();
          bool& group = open[{voice, beam.attribute("number") ? beam.attribute("number").value() : "1"}];
          if (value == "begin" && group) return where + ": a beam begun twice";
          if ((value == "continue" || value == "end") && !group)
            return where + ": a beam " + value + " with none begun";
          if (value == "begin" || value == "end") group = value == "begin";
        }
      }
    }
    for (const auto& [key, group] : open) {
      if (group) return "a beam of voice " + key.first + " that never ends";
    }
  }
  return {};
}

// The notes as the brenvar program prints them.
std::vector<std::string> Texts(const ImportedScore& score, const std::vector<ScoreNote>& notes) {
  std::vector<std::string> texts;
  for (const ScoreNote& note : notes) texts.push_back(NoteText(score, note));
  return texts;
}

struct FixtureCase {
  const char* name;
  int16_t command;
  bool tied;          // pieces tied over: the output reads back as more entries than the command left
  const char* notes;  // the writer's notes, joined by "; "
};

TEST(WriteBack, FixturesComeOutAsWorkedOutByHand) {
  const FixtureCase cases[] = {
      {"dotted_eighth", kEighthsCommand, false, ""},
      {"rest_shortened", kEighthsCommand, false, ""},
      {"tied_over_beat", kQuartersCommand, true, ""},
      {"chord", kEighthsCommand, true, ""},
      {"triplets", kQuartersCommand, false, ""},
      {"two_voices", kEighthsCommand, false, ""},
      {"gap", kEighthsCommand, false, ""},
      {"voiced_forward", kEighthsCommand, false, ""},
      {"divisions_raised", kEighthsCommand, false, "Oboe (P1), m.1, line 11: divisions raised from 3 to 6"},
      {"beams", kEighthsCommand, false, ""},
      // A bracket whose start note leaves the ratio and whose only note left in it holds the stop: that note
      // is written plainly; a plain piece inside a bracket splits it in two.
      {"tuplets_rebracketed", kEighthsCommand, true, ""},
      // A 9:8 group rounded to 480 divisions (213 for an 8th): the lengthened note is an 8th tied to a 32nd
      // and the rest a double-dotted 8th, all in 9:8 under the bracket; the 32nd is exact (160 of 1440),
      // the first piece and the rest keep the rounding.
      {"tuplets_rounded", kEighthsCommand, true,
       "Oboe (P1), m.1, line 11: divisions raised from 480 to 1440"},
      // A note tied over keeps on every piece the ids that refer to a score-instrument (<instrument>,
      // <play>), and only its first piece the note's own ID.
      {"split_keeps_references", kQuartersCommand, true, ""},
      // Beams across a barline whose note on one side changes and loses them: the note on the other side
      // loses them too.
      {"beams_across_barlines", kQuartersCommand, false, ""},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportedScore score = Read(ReadText(kFixtures + c.name + ".musicxml"), c.name);
    const simhost::Document after = RunOn(score, c.command);
    const Result<WriteBackResult> written = WriteBack(score, after);
    ASSERT_TRUE(written.ok()) << written.error;
    EXPECT_EQ(written.value->xml, ReadText(kFixtures + c.name + ".expected.musicxml"));
    std::string notes;
    for (const std::string& note : Texts(score, written.value->notes))
      notes += (notes.empty() ? "" : "; ") + note;
    EXPECT_EQ(notes, c.notes);

    const ImportedScore again = Read(written.value->xml, c.name);
    EXPECT_EQ(VoiceEnds(again), VoiceEnds(score));
    if (!c.tied) {
      EXPECT_EQ(Timing(again.document), Timing(after));
    }
    std::string log;
    EXPECT_TRUE(SchemaValid(written.value->xml, &log)) << log;
    EXPECT_EQ(BracketFault(written.value->xml), "");
    EXPECT_EQ(BeamFault(written.value->xml), "");
  }
}

// Fixtures' single parts as the parts P1, P2, ... of one score: the part-list entry and the <part> of each,
// their id renamed.
std::string PartsTogether(const std::vector<std::string>& texts) {
  // Cuts from the first `open` through the end of the next `close`, both included. The space at
  // the end of the callers' `open` matters: "<part " does not match <part-list>, and "<score-part
  // " does not match <score-partwise>.
  auto between = [](const std::string& text, const std::string& open, const std::string& close) {
    const size_t begin = text.find(open);
    // If `open` is missing, begin is npos and this search finds nothing either, so the one
    // expectation below covers both tags.
    const size_t end = text.find(close, begin);
    EXPECT_NE(end, std::string::npos) << open;
    return text.substr(begin, end + close.size() - begin);
  };
  // Replaces only the first match, which is the id of the opening tag. The closing quote is part
  // of the search, so an id that merely begins with P1 is not matched.
  auto renamed = [](std::string text, size_t part) {
    const std::string from = "id=\"P1\"", to = "id=\"P" + std::to_string(part) + "\"";
    return text.replace(text.find(from), from.size(), to);
  };
  std::string list, parts;
  for (size_t i = 0; i < texts.size(); ++i) {
    list += "    " + renamed(between(texts[i], "<score-part ", "</score-part>"), i + 1) + "\n";
    parts += "  " + renamed(between(texts[i], "<part ", "</part>"), i + 1) + "\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n  <part-list>\n" +
         list + "  </part-list>\n" + parts + "</score-partwise>\n";
}

TEST(WriteBack, EachPartComesOutAsAloneBesideAPartWhoseDivisionsAreRaised) {
  const std::vector<std::string> names = {"beams", "divisions_raised", "chord", "gap"};
  std::vector<std::string> inputs, expected;
  for (const std::string& name : names) {
    inputs.push_back(ReadText(kFixtures + name + ".musicxml"));
    expected.push_back(ReadText(kFixtures + name + ".expected.musicxml"));
  }
  const ImportedScore score = Read(PartsTogether(inputs));
  const Result<WriteBackResult> written = WriteBack(score, RunOn(score, kEighthsCommand));
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.value->xml, PartsTogether(expected));
  EXPECT_EQ(Texts(score, written.value->notes),
            std::vector<std::string>{"Oboe (P2), m.1, line 123: divisions raised from 3 to 6"});
}

// A voice whose new values no note values say (pieces below a 1024th) is put back by the command run and
// said; the score is written with that voice as it was and the others changed.
TEST(WriteBack, AVoiceNoNoteValuesSayIsLeftAsItWasAndTheRestWritten) {
  const std::string unsaid = ReadText(kFixtures + "no_value_says_it.musicxml");
  const ImportedScore score = Read(PartsTogether({ReadText(kFixtures + "dotted_eighth.musicxml"), unsaid}));
  const Result<std::vector<host::RegionRecord>> regions = ResolveSelection(score, {});
  ASSERT_TRUE(regions.ok()) << regions.error;
  const RunResult run = RunCommand(score, kEighthsCommand, *regions.value, true);
  EXPECT_TRUE(run.violations.empty());
  EXPECT_EQ(
      Texts(score, run.reverted),
      std::vector<std::string>{"Oboe (P2), m.1, voice 1, line 73: carried unchanged (no note values say "
                               "a duration of 1173/1778 quarters)"});
  const simhost::LayerKey oboe{2, 1, 0};
  EXPECT_EQ(Timing(run.after)[oboe], Timing(score.document)[oboe]);
  EXPECT_TRUE(UnsaidLayers(score, run.after).empty());

  const Result<WriteBackResult> written = WriteBack(score, run.after);
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.value->xml,
            PartsTogether({ReadText(kFixtures + "dotted_eighth.expected.musicxml"), unsaid}));
}

// Divisions that a new value needs raised (a triplet 8th lengthened to an 8th, in 3 divisions) cannot be
// raised twice where the part holds a carried note of 844,444,444,444 divisions: twice that is past the
// reader's limit of 2^40. The voice needing the raise is left as it was; the other voice of its measure,
// whose new value the divisions say, is written.
TEST(WriteBack, AVoiceWhoseValuesNeedDivisionsRaisedPastTheLimitIsLeftAsItWas) {
  const std::string name = "raise_past_limit";
  const ImportedScore score = Read(ReadText(kFixtures + name + ".musicxml"), name);
  const Result<std::vector<host::RegionRecord>> regions = ResolveSelection(score, {});
  ASSERT_TRUE(regions.ok()) << regions.error;
  const RunResult run = RunCommand(score, kEighthsCommand, *regions.value, true);
  EXPECT_TRUE(run.violations.empty());
  EXPECT_EQ(Texts(score, run.reverted),
            std::vector<std::string>{"Oboe (P1), m.1, voice 2, line 50: carried unchanged (divisions that "
                                     "cannot be raised far enough)"});
  EXPECT_TRUE(UnsaidLayers(score, run.after).empty());
  const Result<WriteBackResult> written = WriteBack(score, run.after);
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.value->xml, ReadText(kFixtures + name + ".expected.musicxml"));
  EXPECT_TRUE(written.value->notes.empty());
}

// The same with the voice that needs the raise first in its measure and two changes in the other voice: the
// voice left goes, the other is written whole, the note lengthened and the rest after it shortened, both by
// the command run, which keeps its writing, and by the writer given the run's result.
TEST(WriteBack, TheVoiceBesideOneLeftForItsDivisionsIsWrittenWhole) {
  const std::string name = "raise_past_limit_first_voice";
  const ImportedScore score = Read(ReadText(kFixtures + name + ".musicxml"), name);
  const Result<std::vector<host::RegionRecord>> regions = ResolveSelection(score, {});
  ASSERT_TRUE(regions.ok()) << regions.error;
  const RunResult run = RunCommand(score, kEighthsCommand, *regions.value, true);
  EXPECT_TRUE(run.violations.empty());
  ASSERT_FALSE(run.reverted.empty());
  EXPECT_EQ(
      Texts(score, run.reverted).front(),
      "Oboe (P1), m.1, voice 1, line 17: carried unchanged (divisions that cannot be raised far enough)");
  const std::string expected = ReadText(kFixtures + name + ".expected.musicxml");
  ASSERT_TRUE(run.written.ok()) << run.written.error;
  EXPECT_EQ(run.written.value->xml, expected);
  const Result<WriteBackResult> written = WriteBack(score, run.after);
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.value->xml, expected);
}

// A rest the command removes takes nothing with it unsaid: its fermata and lyric go to the note before it
// (m.1); where that note has a fermata already (m.2), or a direction stands before the rest (m.3), the voice
// is left as it was. Given such a result directly, the writer leaves that voice as it was too, and says so.
TEST(WriteBack, ARemovedRestsBelongingsGoToTheNoteBeforeItOrItsVoiceIsLeftAsItWas) {
  const std::string name = "removed_rest_carries";
  const ImportedScore score = Read(ReadText(kFixtures + name + ".musicxml"), name);
  const Result<std::vector<host::RegionRecord>> regions = ResolveSelection(score, {});
  ASSERT_TRUE(regions.ok()) << regions.error;
  const RunResult run = RunCommand(score, kEighthsCommand, *regions.value, true);
  EXPECT_TRUE(run.violations.empty());
  EXPECT_EQ(
      Texts(score, run.reverted),
      (std::vector<std::string>{
          "Oboe (P1), m.2, voice 1, line 61: carried unchanged (the note before a removed rest has its own "
          "<fermata>)",
          "Oboe (P1), m.3, voice 1, line 93: carried unchanged (a <direction> before a removed rest would "
          "move to its end)"}));
  const Result<WriteBackResult> written = WriteBack(score, run.after);
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.value->xml, ReadText(kFixtures + name + ".expected.musicxml"));
  EXPECT_EQ(
      Texts(score, written.value->notes),
      std::vector<std::string>{"Oboe (P1), m.1, voice 1, line 27: the <fermata> and <lyric> of a removed "
                               "rest moved to the note before it"});

  // m.3's note takes the rest whole, as the command would have it.
  simhost::Document after = score.document;
  std::vector<host::EntryRecord>& entries = after.layers.at({1, 3, 0}).entries;
  entries[0].duration = static_cast<int16_t>(entries[0].duration + entries[1].duration);
  entries.erase(entries.begin() + 1);
  const std::vector<UnsaidLayer> unsaid = UnsaidLayers(score, after);
  ASSERT_EQ(unsaid.size(), 1u);
  EXPECT_EQ(unsaid.front().key, (simhost::LayerKey{1, 3, 0}));
  const Result<WriteBackResult> left = WriteBack(score, after);
  ASSERT_TRUE(left.ok()) << left.error;
  EXPECT_EQ(left.value->xml, score.file.xml);
  EXPECT_EQ(Texts(score, left.value->notes),
            std::vector<std::string>{"Oboe (P1), m.3, voice 1, line 93: carried unchanged (a <direction> "
                                     "before a removed rest would move to its end)"});
}

// The text of the first <measure> of a fixture, numbered `number`.
std::string FirstMeasure(const std::string& text, const std::string& number) {
  const size_t begin = text.find("<measure ");
  // 10 is the length of "</measure>", so the closing tag is included.
  std::string measure = text.substr(begin, text.find("</measure>", begin) + 10 - begin);
  // 10 is also the length of number="1", the text replaced. The fixture's first measure must bear
  // that number, as replace throws when the search finds nothing.
  return measure.replace(measure.find("number=\"1\""), 10, "number=\"" + number + "\"");
}

// Every <duration> and <divisions> of the text twice as large.
std::string Doubled(std::string text) {
  for (const std::string name : {"duration", "divisions"}) {
    const std::string open = "<" + name + ">";
    // The next search starts one character past the tag just handled, so no value is doubled
    // twice, and a number that grows a digit, such as 6 to 12, does no harm because it lies after
    // `at`.
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
      const size_t begin = at + open.size(), end = text.find('<', begin);
      text.replace(begin, end - begin, std::to_string(2 * std::stoi(text.substr(begin, end - begin))));
    }
  }
  return text;
}

TEST(WriteBack, APartRaisedForALaterMeasureHasEveryMeasureInItsRaisedDivisions) {
  // The first measure's new values fit its divisions; the second's, in divisions of its own, do not.
  const std::string first = ReadText(kFixtures + "dotted_eighth.musicxml");
  const std::string second = ReadText(kFixtures + "divisions_raised.musicxml");
  const std::string head = first.substr(0, first.find("<measure "));
  const std::string tail = "\n  </part>\n</score-partwise>\n";
  const ImportedScore score =
      Read(head + FirstMeasure(first, "1") + "\n    " + FirstMeasure(second, "2") + tail);
  const Result<WriteBackResult> written = WriteBack(score, RunOn(score, kEighthsCommand));
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.value->xml,
            head + Doubled(FirstMeasure(ReadText(kFixtures + "dotted_eighth.expected.musicxml"), "1")) +
                "\n    " + FirstMeasure(ReadText(kFixtures + "divisions_raised.expected.musicxml"), "2") +
                tail);
  EXPECT_EQ(Texts(score, written.value->notes),
            std::vector<std::string>{"Flute (P1), m.1, line 11: divisions raised from 3, 4 to 6, 8"});
}

// Durations before a part's first <divisions> are in divisions 1: when a later measure raises the part's
// divisions, those are written where the part begins, so that its untouched first measure keeps its values.
TEST(WriteBack, DivisionsImpliedBeforeTheFirstAreWrittenWhenThePartIsRaised) {
  const std::string raised = ReadText(kFixtures + "divisions_raised.musicxml");
  const auto half = [](int duration) {
    return "\n      <note>\n        <pitch>\n          <step>G</step>\n          <octave>4</octave>\n        "
           "</pitch>\n        <duration>" +
           std::to_string(duration) +
           "</duration>\n        <voice>1</voice>\n        <type>half</type>\n      </note>";
  };
  const std::string head = raised.substr(0, raised.find("<measure "));
  const std::string tail = "\n  </part>\n</score-partwise>\n";
  const ImportedScore score = Read(head + "<measure number=\"1\">" + half(2) + half(2) +
                                   "\n    </measure>\n    " + FirstMeasure(raised, "2") + tail);
  const simhost::Document after = RunOn(score, kEighthsCommand);
  const Result<WriteBackResult> written = WriteBack(score, after);
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.value->xml,
            head + "<measure number=\"1\">\n      <attributes><divisions>2</divisions></attributes>" +
                half(4) + half(4) + "\n    </measure>\n    " +
                FirstMeasure(ReadText(kFixtures + "divisions_raised.expected.musicxml"), "2") + tail);
  EXPECT_EQ(Texts(score, written.value->notes),
            std::vector<std::string>{"Oboe (P1), m.1, line 9: divisions raised from 1, 3 to 2, 6"});
  const ImportedScore again = Read(written.value->xml);
  EXPECT_EQ(Timing(again.document), Timing(after));
  std::string log;
  EXPECT_TRUE(SchemaValid(written.value->xml, &log)) << log;
}

// A chord member without <voice> is in its chord's voice (here 2), and is written with it.
TEST(WriteBack, AChordMemberWithoutAVoiceIsWrittenWithItsChord) {
  const auto score = [](const std::string& voice2) {
    return "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">\n"
           "<measure number=\"1\"><attributes><divisions>2</divisions><time><beats>1</beats>"
           "<beat-type>4</beat-type></time></attributes>\n"
           "<note><rest/><duration>2</duration><voice>1</voice></note><backup><duration>2</duration></"
           "backup>\n" +
           voice2 + "\n</measure></part></score-partwise>\n";
  };
  const std::string c = "<note><pitch><step>C</step><octave>4</octave></pitch><duration>";
  const std::string e = "<note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>";
  const ImportedScore before =
      Read(score(c + "1</duration><voice>2</voice><type>eighth</type></note>\n" + e +
                 "1</duration><type>eighth</type></note>\n<note><rest/><duration>1</duration><voice>2</voice>"
                 "<type>eighth</type></note>"));
  const simhost::Document after = RunOn(before, kQuartersCommand);
  const Result<WriteBackResult> written = WriteBack(before, after);
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.value->xml, score(c + "2</duration><voice>2</voice><type>quarter</type></note>\n" + e +
                                      "2</duration><type>quarter</type></note>"));
}

// A voiced forward of no length is no entry: the notes around it are changed and it stays where it was.
TEST(WriteBack, AForwardOfNoLengthStaysBetweenTheNotesAroundIt) {
  const auto score = [](const std::string& content) {
    return "<score-partwise version=\"4.0\"><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">\n"
           "<measure number=\"1\"><attributes><divisions>2</divisions><time><beats>2</beats>"
           "<beat-type>4</beat-type></time></attributes>\n" +
           content + "\n</measure></part></score-partwise>\n";
  };
  const auto note = [](const char* step, int duration, const char* type) {
    return std::string("<note><pitch><step>") + step + "</step><octave>4</octave></pitch><duration>" +
           std::to_string(duration) + "</duration><voice>1</voice><type>" + type + "</type></note>\n";
  };
  const std::string rest = "<note><rest/><duration>1</duration><voice>1</voice><type>eighth</type></note>\n";
  const std::string nothing = "<forward><duration>0</duration><voice>1</voice></forward>\n";
  const ImportedScore before =
      Read(score(note("C", 1, "eighth") + nothing + rest + note("D", 1, "eighth") + rest));
  const Result<WriteBackResult> written = WriteBack(before, RunOn(before, kQuartersCommand));
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.value->xml, score(note("C", 2, "quarter") + nothing + note("D", 2, "quarter")));
}

// An `after` that is not the command's result on the score is refused with what is wrong and where.
TEST(WriteBack, RefusesAResultThatIsNotTheCommandsOnTheScore) {
  const ImportedScore score = Read(ReadText(kFixtures + "two_voices.musicxml"), "two_voices.musicxml");
  const simhost::LayerKey first = score.sources.begin()->first;
  struct Case {
    const char* label;
    std::function<void(simhost::Document&)> spoil;
    const char* error;
  };
  // Each case breaks the command's result in one way. The XOR with a nonzero value changes the
  // byte whatever it held, so the record surely differs from the one the command left.
  const Case cases[] = {
      {"a record without a source",
       [&](simhost::Document& after) { after.layers.at(first).entries.front().hostBytes0[0] ^= 0x7F; },
       "record 1 has no source"},
      {"records out of order",
       [&](simhost::Document& after) {
         std::vector<host::EntryRecord>& entries = after.layers.at(first).entries;
         // Records are counted from 1 in the messages, and the fault shows at the second of the
         // pair, where the position goes backwards.
         std::swap(entries[0], entries[1]);
       },
       "record 2 is out of order"},
      {"a note removed",
       [&](simhost::Document& after) {
         std::vector<host::EntryRecord>& entries = after.layers.at(first).entries;
         // A missing note is refused, whereas a missing rest can be accepted: Lengthened below
         // removes rests, and its results must be written.
         entries.erase(entries.begin());
       },
       "a note was removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Run anew for each case, because spoil changes the document in place.
    simhost::Document after = RunOn(score, kEighthsCommand);
    c.spoil(after);
    const Result<WriteBackResult> written = WriteBack(score, after);
    ASSERT_FALSE(written.ok());
    // Only the start and the end of the message are checked; the place named between them is left
    // open.
    EXPECT_TRUE(
        written.error.starts_with("two_voices.musicxml: the command's result does not match the score: "))
        << written.error;
    EXPECT_TRUE(written.error.ends_with(c.error)) << written.error;
  }
}

// The writer's last check: an `after` in which a voice's durations no longer add up to what they did is
// not written, whatever else it has right.
TEST(WriteBack, RefusesToWriteAVoiceWhoseDurationsWouldNotAddUpAsBefore) {
  const ImportedScore score = Read(ReadText(kFixtures + "dotted_eighth.musicxml"), "dotted_eighth");
  const simhost::LayerKey first = score.sources.begin()->first;
  const struct {
    const char* label;
    std::function<void(std::vector<host::EntryRecord>&)> spoil;
    const char* total;
  } cases[] = {
      {"the last entry lengthened past the measure",
       [](std::vector<host::EntryRecord>& entries) {
         entries.back().duration = static_cast<int16_t>(entries.back().duration + 512);
       },
       "9/2"},
      {"a rest shortened with nothing taking its time",
       [](std::vector<host::EntryRecord>& entries) {
         entries[1].position += 128;
         entries[1].duration = static_cast<int16_t>(entries[1].duration - 128);
       },
       "31/8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    simhost::Document after = score.document;
    c.spoil(after.layers.at(first).entries);
    const Result<WriteBackResult> written = WriteBack(score, after);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error,
              std::string("dotted_eighth: Flute (P1), m.1, voice 1: its durations would add up to ") +
                  c.total + " quarters, not 4 as in the score");
  }
}

// What the writer cannot write in a command's result is left as it was, said, and the rest written, whatever
// the part; the same layers that UnsaidLayers names. A record that is not the command's is refused, also
// after such a value.
TEST(WriteBack, LeavesWhatItCannotWriteAndRefusesOnlyAResultThatIsNotTheCommands) {
  std::string measures;
  for (const char* number : {"1", "2"}) {
    measures += std::string("    <measure number=\"") + number + "\">\n" +
                (number[0] == '1' ? "      <attributes><divisions>1</divisions></attributes>\n" : "") +
                "      <note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration>"
                "<voice>1</voice><type>quarter</type></note>\n"
                "      <note><rest/><duration>3</duration><voice>1</voice></note>\n    </measure>\n";
  }
  const std::string part =
      "<score-part id=\"P1\"><part-name>Flute</part-name></score-part>\n"
      "  <part id=\"P1\">\n" +
      measures + "  </part>";
  const ImportedScore score = Read(PartsTogether({part, part}), "faults.musicxml");
  // The note of the staff's measure a unit longer: no note values say 1025/1024 of a quarter.
  auto unsaid = [](simhost::Document& after, int16_t staff, int16_t measure) {
    std::vector<host::EntryRecord>& entries = after.layers.at({staff, measure, 0}).entries;
    entries[0].duration = static_cast<int16_t>(entries[0].duration + 1);
    entries[1].position += 1;
    entries[1].duration = static_cast<int16_t>(entries[1].duration - 1);
  };
  simhost::Document after = score.document;
  unsaid(after, 2, 1);
  unsaid(after, 1, 2);
  const Result<WriteBackResult> written = WriteBack(score, after);
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.value->xml, score.file.xml);
  const char* const reason = ": carried unchanged (no note values say a duration of 1025/1024 quarters)";
  EXPECT_EQ(Texts(score, written.value->notes),
            (std::vector<std::string>{std::string("Flute (P2), m.1, voice 1, line 21") + reason,
                                      std::string("Flute (P1), m.2, voice 1, line 14") + reason}));
  std::vector<simhost::LayerKey> keys;
  for (const UnsaidLayer& layer : UnsaidLayers(score, after)) keys.push_back(layer.key);
  EXPECT_EQ(keys, (std::vector<simhost::LayerKey>{{2, 1, 0}, {1, 2, 0}}));  // in key order: measure first

  after.layers.at({2, 2, 0}).entries[1].hostBytes0[0] ^= 0x7F;
  const Result<WriteBackResult> refused = WriteBack(score, after);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(
      refused.error,
      "faults.musicxml: the command's result does not match the score: Flute (P2), m.2, voice 1: record 2 "
      "has no source");
}

}  // namespace
}  // namespace musicxml

namespace musicxml {
namespace {

// Takes a folder relative to the source tree, starting with "/", and does not look into its
// subfolders.
std::vector<std::string> ScoresIn(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(kSource + folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".musicxml" || extension == ".xml") paths.push_back(entry.path().string());
  }
  // A directory is listed in no particular order; sorting makes each run go through the scores
  // alike.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// An `after` such as the command leaves, with more changes than it makes on real scores: every note followed
// by a rest in its layer takes `part` of the rest's units (all of them: the rest is removed). Layers with a
// carried entry are left alone, and those the writer cannot write are put back, as the command run does.
simhost::Document Lengthened(const ImportedScore& score, int part, int of) {
  simhost::Document after = score.document;
  for (const auto& [key, sources] : score.sources) {
    if (std::any_of(sources.begin(), sources.end(), [](const EntrySource& s) { return s.carried; })) continue;
    std::vector<host::EntryRecord>& entries = after.layers.at(key).entries;
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
      host::EntryRecord& note = entries[i];
      host::EntryRecord& rest = entries[i + 1];
      if (!note.IsNote() || rest.IsNote()) continue;
      const int taken = rest.duration * part / of;
      if (taken == 0 || note.duration + taken > 32767) continue;
      note.duration = static_cast<int16_t>(note.duration + taken);
      if (taken == rest.duration) {
        entries.erase(entries.begin() + static_cast<ptrdiff_t>(i) + 1);
      } else {
        rest.position += taken;
        rest.duration = static_cast<int16_t>(rest.duration - taken);
        ++i;
      }
    }
  }
  for (const UnsaidLayer& unsaid : UnsaidLayers(score, after))
    after.layers[unsaid.key] = *score.document.FindLayer(unsaid.key);
  return after;
}

TEST(WriteBack, RealScoresKeepEveryVoiceAndStayValid) {
  for (const std::string& path : ScoresIn("/tests/musicxml/data/scores")) {
    const ImportedScore score = Read(ReadText(path), path);
    const Result<WriteBackResult> same = WriteBack(score, score.document);
    ASSERT_TRUE(same.ok()) << same.error;
    EXPECT_EQ(same.value->xml, score.file.xml) << path;
    for (const int16_t command : {kEighthsCommand, kQuartersCommand}) {
      SCOPED_TRACE(path + (command == kEighthsCommand ? " 8ths" : " quarters"));
      const simhost::Document after = RunOn(score, command);
      const Result<WriteBackResult> written = WriteBack(score, after);
      ASSERT_TRUE(written.ok()) << written.error;
      EXPECT_EQ(written.value->xml == score.file.xml, Timing(after) == Timing(score.document));
      const ImportedScore again = Read(written.value->xml, path);
      EXPECT_EQ(VoiceEnds(again), VoiceEnds(score));
      std::string log;
      EXPECT_TRUE(SchemaValid(written.value->xml, &log)) << log;
      if (BracketFault(score.file.xml).empty()) {
        EXPECT_EQ(BracketFault(written.value->xml), "");
      }
      if (BeamFault(score.file.xml).empty()) {
        EXPECT_EQ(BeamFault(written.value->xml), "");
      }
    }
    for (const int part : {1, 2}) {
      SCOPED_TRACE(path + (part == 2 ? " every rest taken" : " half of every rest taken"));
      const Result<WriteBackResult> written = WriteBack(score, Lengthened(score, part, 2));
      ASSERT_TRUE(written.ok()) << written.error;
      const ImportedScore again = Read(written.value->xml, path);
      EXPECT_EQ(VoiceEnds(again), VoiceEnds(score));
      std::string log;
      EXPECT_TRUE(SchemaValid(written.value->xml, &log)) << log;
      if (BracketFault(score.file.xml).empty()) {
        EXPECT_EQ(BracketFault(written.value->xml), "");
      }
      if (BeamFault(score.file.xml).empty()) {
        EXPECT_EQ(BeamFault(written.value->xml), "");
      }
    }
  }
}

TEST(WriteBack, SuiteFilesReadBackWithEveryVoiceKept) {
  for (const std::string& path : ScoresIn("/tests/musicxml/data/suite")) {
    ScoreFile file;
    file.path = path;
    file.xml = ReadText(path);
    // Called directly, since Read would record a test failure for a file that is refused, and here
    // a refusal only means the file is skipped.
    Result<ImportedScore> score = ReadScore(std::move(file));
    if (!score.ok()) continue;  // broken on purpose
    for (const int16_t command : {kEighthsCommand, kQuartersCommand}) {
      SCOPED_TRACE(path + (command == kEighthsCommand ? " 8ths" : " quarters"));
      const simhost::Document after = RunOn(*score.value, command);
      const Result<WriteBackResult> written = WriteBack(*score.value, after);
      ASSERT_TRUE(written.ok()) << written.error;
      // Here Read is right: once a file has been accepted, the text written from it must be
      // accepted too.
      const ImportedScore again = Read(written.value->xml, path);
      EXPECT_EQ(VoiceEnds(again), VoiceEnds(*score.value));
    }
  }
}

}  // namespace
}  // namespace musicxml
