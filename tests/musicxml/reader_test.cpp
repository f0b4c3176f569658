// Tests of musicxml/reader and the labels of musicxml/imported_score: small scores inline and in
// tests/musicxml/fixtures/reader/, then every real score and every file of the test suite.
#include "musicxml/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "simhost/document_text.h"
#include "simhost/host_bytes.h"

namespace musicxml {
namespace {

// The macro has to be defined by the build. Paths made from it do not depend on the directory the
// tests are run from.
const std::string kSource = BRENVAR_SOURCE_DIR;

ScoreFile Text(const std::string& text, const std::string& path = "x.musicxml") {
  ScoreFile file;
  file.path = path;
  file.xml = text;
  file.bytes = text;
  return file;
}

// A file that cannot be read is recorded as a failure, and whatever text was read, perhaps none,
// still goes on to the reader.
ScoreFile File(const std::string& path) {
  std::string text, error;
  EXPECT_TRUE(simhost::ReadTextFile(path, &text, &error)) << error;
  return Text(text, path);
}

// Line 1 the declaration, 2 the root, 3 the part list, 4 the <part>, 5 the first <measure>; each measure's
// content begins on the line after its <measure>.
std::string Partwise(const std::vector<std::string>& measures) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n"
      "<part-list><score-part id=\"P1\"><part-name>Music</part-name></score-part></part-list>\n"
      "<part id=\"P1\">\n";
  for (size_t m = 0; m < measures.size(); ++m)
    text += "<measure number=\"" + std::to_string(m + 1) + "\">\n" + measures[m] + "\n</measure>\n";
  return text + "</part>\n</score-partwise>\n";
}

std::string Attributes(int divisions, const std::string& time = "4/4") {
  // Everything before the slash goes into <beats> as it stands, so "3+2/8" writes the additive
  // beats 3+2. `time` must contain a slash.
  const size_t slash = time.find('/');
  return "<attributes><divisions>" + std::to_string(divisions) + "</divisions><time><beats>" +
         time.substr(0, slash) + "</beats><beat-type>" + time.substr(slash + 1) +
         "</beat-type></time></attributes>";
}

// `more` comes after <voice>, so a second <duration> or <voice> passed in it follows the note's
// own one, which the tests of repeated elements rely on.
std::string Note(int64_t duration, const std::string& voice = "1", const std::string& more = "") {
  return "<note><pitch><step>C</step><octave>4</octave></pitch><duration>" + std::to_string(duration) +
         "</duration><voice>" + voice + "</voice>" + more + "</note>";
}
// Has an E rather than a C, so that it is a second pitch over Note. A chord member starts with the
// note before it and does not move the time on.
std::string Chord(int64_t duration, const std::string& voice = "1") {
  return "<note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>" +
         std::to_string(duration) + "</duration><voice>" + voice + "</voice></note>";
}
std::string Rest(int64_t duration, const std::string& voice = "1", bool chord = false) {
  return std::string("<note>") + (chord ? "<chord/>" : "") + "<rest/><duration>" + std::to_string(duration) +
         "</duration><voice>" + voice + "</voice></note>";
}
// Has no <duration>, as grace notes take no time of the measure.
std::string Grace(const std::string& voice = "1", bool chord = false) {
  return std::string("<note><grace/>") + (chord ? "<chord/>" : "") +
         "<pitch><step>D</step><octave>4</octave></pitch><voice>" + voice +
         "</voice><type>16th</type></note>";
}
std::string Backup(int64_t duration) {
  return "<backup><duration>" + std::to_string(duration) + "</duration></backup>";
}
// Without a voice the element only moves the time on, which can leave a gap in a voice. With a
// voice it becomes an entry of that voice.
std::string Forward(int64_t duration, const std::string& voice = "") {
  return "<forward><duration>" + std::to_string(duration) + "</duration>" +
         (voice.empty() ? "" : "<voice>" + voice + "</voice>") + "</forward>";
}
std::string Repeat(int count, const std::string& text) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Checks what every read score must hold: sources aligned with the records, each record naming its index
// through its host bytes, each layer tiling its voice's time from its first to its last entry, every source
// element's offset at its name, and a document text without host-byte noise that reads back the same.
void ExpectConsistent(const ImportedScore& score) {
  // The ASSERTs below return from this function only, which is why it returns nothing; the calling
  // test goes on after a failure here.
  for (const auto& [key, contents] : score.document.layers) {
    SCOPED_TRACE(simhost::ToString(key));
    const auto found = score.sources.find(key);
    ASSERT_NE(found, score.sources.end());
    const std::vector<EntrySource>& sources = found->second;
    const std::vector<host::EntryRecord>& records = contents.entries;
    ASSERT_EQ(sources.size(), records.size());
    // front() and back() are used after the loop, so a layer without entries has to stop here.
    ASSERT_FALSE(records.empty());
    int64_t sum = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(simhost::FindEntryHostIndex(records[i], key), static_cast<int>(i));
      // A host position is the exact start rounded down to a unit, not a sum of rounded durations,
      // so errors cannot pile up along a measure.
      EXPECT_EQ(int64_t{records[i].position}, sources[i].start.FloorUnits());
      if (i > 0) {
        // Each entry begins where the one before it ends: silence between two notes has to be an
        // entry too, and overlaps are impossible.
        EXPECT_EQ(int64_t{records[i].position}, records[i - 1].position + records[i - 1].duration) << i;
      }
      EXPECT_GE(int{records[i].duration}, 1);
      // Only a gap stands for silence that no element of the file wrote, so it alone has no
      // elements.
      EXPECT_EQ(sources[i].kind == EntrySource::Kind::Gap, sources[i].elements.empty());
      for (const pugi::xml_node& element : sources[i].elements) {
        // pugixml gives an element's offset at its name, just past the '<'. This holds only while
        // file.xml is the very text the tree was parsed from.
        EXPECT_EQ(score.file.xml.compare(static_cast<size_t>(element.offset_debug()),
                                         std::strlen(element.name()), element.name()),
                  0);
      }
      sum += records[i].duration;
    }
    // As positions are floored and entries touch, the durations telescope to floor(end) -
    // floor(start). Three triplet 8ths give 341 + 341 + 342 = 1024, the whole quarter.
    EXPECT_EQ(sum, sources.back().start.Plus(sources.back().duration)->FloorUnits() -
                       sources.front().start.FloorUnits());
  }
  // Every layer was found in the sources above, so equal sizes also rule out sources for a layer
  // that does not exist.
  EXPECT_EQ(score.sources.size(), score.document.layers.size());
  const std::string text = simhost::FormatDocument(score.document);
  for (const char* noise : {" host ", "@", "~", " count "})
    EXPECT_EQ(text.find(noise), std::string::npos) << noise;
  // Reading the text back must give an equal document, so that nothing a layer holds is lost in
  // the text.
  const simhost::Parsed<simhost::Document> again = simhost::ParseDocument(text);
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_TRUE(*again.value == score.document);
}

// "m1 s1 L0: N0+1024 R1024+1024" per layer, one line each: the kind (Note, Rest, Forward, Gap), host
// position + duration, "x3" for a chord's note count, "!" for a carried entry.
std::string Layers(const ImportedScore& score) {
  // Every test that compares this text thus checks the invariants too, without asking for it.
  ExpectConsistent(score);
  std::string out;
  for (const auto& [key, contents] : score.document.layers) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "m" + std::string&& here.
    out.append("m").append(std::to_string(key.measure)).append(" s").append(std::to_string(key.staff));
    out.append(" L").append(std::to_string(key.layer)).append(":");
    const std::vector<EntrySource>& sources = score.sources.at(key);
    for (size_t i = 0; i < contents.entries.size(); ++i) {
      const host::EntryRecord& record = contents.entries[i];
      // The kind indexes the letters directly, so the enumerators of EntrySource::Kind must keep
      // the order Note, Rest, Forward, Gap; reordering them would mislabel entries without a
      // compile error.
      out += std::string(" ") + "NRFG"[static_cast<int>(sources[i].kind)] + std::to_string(record.position) +
             "+" + std::to_string(record.duration);
      // The count is written only for more than one note. A chord of two notes lasting two
      // quarters, held but carried, reads "N0+2048x2!".
      if (record.noteCount > 1) out.append("x").append(std::to_string(record.noteCount));
      if (sources[i].carried) out += "!";
    }
    out += "\n";
  }
  return out;
}

// "part 0 m1 s1 voice 1 line 7 <note>: REASON" per carried item: its staff, and the line and name of the
// element it points at.
std::string Carried(const ImportedScore& score) {
  std::string out;
  for (const ScoreNote& item : score.carried) {
    const ScorePlace& place = item.place;
    out += "part " + std::to_string(place.partIndex) + " m" + std::to_string(place.measure) + " s" +
           std::to_string(place.staff) + " voice " + place.voice;
    // A negative offset means the item points at no element, and then neither line nor name is
    // printed.
    if (place.offset >= 0) {
      // The offset lands on the element's name, so the name runs up to the first space, slash or
      // '>', and the '<' is added by hand.
      const std::string_view at = std::string_view(score.file.xml).substr(static_cast<size_t>(place.offset));
      out += " line " + std::to_string(score.LineOf(place.offset)) + " <" +
             std::string(at.substr(0, at.find_first_of(" />"))) + ">";
    }
    out += ": " + item.text + "\n";
  }
  return out;
}

// A refused text is recorded and gives an empty score, since ASSERT cannot be used where a value
// is returned.
ImportedScore Read(const std::string& text) {
  Result<ImportedScore> score = ReadScore(Text(text));
  EXPECT_TRUE(score.ok()) << score.error;
  return score.ok() ? std::move(*score.value) : ImportedScore();
}

TEST(ReadScore, VoicesAreLayersOfTheStaffWhereTheyFirstAppear) {
  const Result<ImportedScore> read =
      ReadScore(File(kSource + "/tests/musicxml/fixtures/reader/two_staves.musicxml"));
  ASSERT_TRUE(read.ok()) << read.error;
  const ImportedScore& score = *read.value;
  ASSERT_EQ(score.parts.size(), 2u);
  EXPECT_EQ(score.parts[0].staffCount, 2);
  EXPECT_EQ(score.parts[0].firstStaff, 0);
  EXPECT_EQ(score.parts[1].staffCount, 1);
  EXPECT_EQ(score.parts[1].firstStaff, 2);
  ASSERT_EQ(score.staves.size(), 3u);
  // Voices 1 and 3 belong to the first staff of the first part and 5 to its second. The second
  // part has its own voice 1, which is apart from the first part's.
  const std::vector<std::vector<std::string>> voices = {{"1", "3"}, {"5"}, {"1"}};
  for (size_t s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(score.staves[s].number, static_cast<int16_t>(s + 1));
    EXPECT_EQ(score.staves[s].voices, voices[s]);
    // Staves are numbered from 1 across all parts, so the only staff of the second part is number
    // 3.
    ASSERT_NE(score.document.FindStaff(static_cast<int>(s + 1)), nullptr);
    EXPECT_EQ(score.document.FindStaff(static_cast<int>(s + 1))->slot, static_cast<int16_t>(s + 1));
  }
  EXPECT_EQ(score.staves[1].partIndex, 0);
  EXPECT_EQ(score.staves[1].staffInPart, 2);
  EXPECT_EQ(score.staves[2].partIndex, 1);
  // The layer count comes from the fullest staff: two voices on staff 1, one on each of the
  // others.
  EXPECT_EQ(score.document.layerCount, 2);
  EXPECT_EQ(score.document.shownLayers, (std::set<int>{0, 1}));
  // Voice 1's notes on staff 2 stay in staff 1's layer.
  EXPECT_EQ(Layers(score),
            "m1 s1 L0: N0+1024 N1024+1024 N2048+1024 N3072+1024\n"
            "m1 s2 L0: N0+4096\n"
            "m1 s3 L0: N0+4096\n"
            "m2 s1 L0: N0+3072 R3072+1024\n"
            "m2 s1 L1: N0+2048 N2048+2048\n"
            "m2 s2 L0: N0+4096\n"
            "m2 s3 L0: N0+4096\n");
  // A key is staff, measure, layer, although Layers() prints the measure first. This is the second
  // entry of staff 1, the C written on staff 2.
  const EntrySource& moved = score.sources.at({1, 1, 0})[1];
  EXPECT_EQ(moved.elements.front().child("pitch").child_value("step"), std::string("C"));
  EXPECT_EQ(moved.divisions, 2);
  // Starts and durations in the sources are in quarter notes, while the records count 1024 units
  // to a quarter.
  EXPECT_EQ(moved.start, Fraction(1));
  EXPECT_EQ(moved.duration, Fraction(1));
}

TEST(ReadScore, ChordsAreOneEntry) {
  struct Case {
    const char* label;
    std::string content;
    const char* layers;
    const char* reason;
  };
  // Joined to a voice-2 note below, in a measure where voice 1 came first, so a reader that fell
  // back on voice 1 would put it in the wrong layer.
  const std::string kVoiceless =
      "<note><chord/><pitch><step>G</step><octave>4</octave></pitch><duration>2</duration></note>";
  // With one division per quarter, a duration of 1 is 1024 units. A chord the host cannot hold in
  // full still takes its place in the layer, marked "!": of fourteen notes the record counts 12.
  // Moving the time does not break a chord: after a <backup>, the member still joins the note
  // written last and takes that note's start.
  const Case cases[] = {
      {"three notes", Note(1) + Chord(1) + Chord(1) + Note(3), "m1 s1 L0: N0+1024x3 N1024+3072\n", ""},
      {"fourteen notes", Note(4) + Repeat(13, Chord(4)), "m1 s1 L0: N0+4096x12!\n", "a chord of 14 notes"},
      {"members of different durations", Note(2) + Chord(1) + Note(2), "m1 s1 L0: N0+2048x2! N2048+2048\n",
       "chord notes of different durations"},
      {"rests", Rest(2) + Rest(2, "1", true) + Note(2), "m1 s1 L0: R0+2048 N2048+2048\n", ""},
      {"after a backup, the note before it", Note(4) + Backup(4) + Note(4, "2") + Backup(2) + Chord(4, "2"),
       "m1 s1 L0: N0+4096\nm1 s1 L1: N0+4096x2\n", ""},
      // Every piece the writer made of it would join the one before (the fuzz target's chord_first).
      {"at the start of a measure", Chord(4), "m1 s1 L0: N0+4096!\n", "a <chord/> note that follows no note"},
      {"a note with two durations (the first counts)",
       Note(2) + Chord(2) + Note(2, "1", "<duration>3</duration>"), "m1 s1 L0: N0+2048x2 N2048+2048!\n", ""},
      {"members in different voices", Note(2) + Chord(2, "2") + Note(2), "m1 s1 L0: N0+2048x2! N2048+2048\n",
       "chord notes in different voices"},
      {"a note with two voices", Rest(2, "1") + Note(2, "1", "<voice>2</voice>"),
       "m1 s1 L0: R0+2048 N2048+2048!\n", ""},
      // A member without <voice> is in its chord's voice, whichever that is.
      {"members without a voice", Rest(4) + Backup(4) + Note(2, "2") + kVoiceless + kVoiceless + Note(2, "2"),
       "m1 s1 L0: R0+4096\nm1 s1 L1: N0+2048x3 N2048+2048\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ImportedScore score = Read(Partwise({Attributes(1) + c.content}));
    EXPECT_EQ(Layers(score), c.layers);
    // Looks at the first entry only. Where the second entry is the carried one, as with two
    // durations or two voices, the expected reason is therefore "" and the "!" in the layers shows
    // it.
    EXPECT_EQ(score.sources.begin()->second.front().carriedReason, c.reason);
    // Carried entries remain in their layer; the score's own list is for whole voices left out of
    // the host, so it stays empty here.
    EXPECT_TRUE(score.carried.empty());
  }
  const ImportedScore chord = Read(Partwise({Attributes(1) + Note(4) + Chord(4) + Chord(4)}));
  EXPECT_NE(simhost::FormatDocument(chord.document).find("0 note 4096 [1 2 3]"), std::string::npos);
  EXPECT_EQ(chord.sources.at({1, 1, 0})[0].elements.size(), 3u);
}

// The writer reads and rescales the first <divisions> of an <attributes>; the reader must time by the same
// one (the fuzz target's divisions_twice). A later one that is no number is still refused.
TEST(ReadScore, TheFirstDivisionsOfAnAttributesCounts) {
  const ImportedScore score = Read(Partwise(
      {"<attributes><divisions>1</divisions><divisions>2</divisions></attributes>" + Note(1) + Note(3)}));
  // By the second value, 2, the notes would come out as 512 and 1536 units. By the first they are
  // 1024 and 3072 and fill the measure.
  EXPECT_EQ(Layers(score), "m1 s1 L0: N0+1024 N1024+3072\n");
  const Result<ImportedScore> refused = ReadScore(
      Text(Partwise({"<attributes><divisions>1</divisions><divisions>x</divisions></attributes>"})));
  EXPECT_FALSE(refused.ok());
}

TEST(ReadScore, BackupsForwardsAndGapsPlaceEntriesExactly) {
  // In measure 1 the voiceless forward leaves voice 1 a gap at 1024, while voice 2's own forward
  // is an entry. Voice 3 starts at 2048 with nothing before it, as a layer begins with its first
  // entry. In measure 2 the entries come out by start time, not in the order written.
  const ImportedScore score = Read(Partwise({
      Attributes(1) + Note(1) + Forward(1) + Note(1) + Note(1) + Backup(4) + Rest(1, "2") + Forward(2, "2") +
          Note(1, "2") + Backup(4) + Forward(2) + Note(2, "3"),
      // Voice 1 written after its later half; the silence a voiceless forward leaves at the end is no gap.
      Forward(2) + Note(1) + Note(1) + Backup(4) + Note(2) + Backup(2) + Note(1, "2") + Forward(3),
  }));
  EXPECT_EQ(Layers(score),
            "m1 s1 L0: N0+1024 G1024+1024 N2048+1024 N3072+1024\n"
            "m1 s1 L1: R0+1024 F1024+2048 N3072+1024\n"
            "m1 s1 L2: N2048+2048\n"
            "m2 s1 L0: N0+2048 N2048+1024 N3072+1024\n"
            "m2 s1 L1: N0+1024\n");
  const EntrySource& gap = score.sources.at({1, 1, 0})[1];
  EXPECT_EQ(gap.start, Fraction(1));
  EXPECT_EQ(gap.duration, Fraction(1));
  // No element wrote the gap, so there are no divisions to give, and 0 stands for none.
  EXPECT_EQ(gap.divisions, 0);
  EXPECT_EQ(std::string(score.sources.at({1, 1, 1})[1].elements.front().name()), "forward");
  // The length comes from the furthest point reached, here 4 quarters, even though a voiceless
  // forward is the last to get there.
  EXPECT_EQ(score.measures[1].length, Fraction(4));
}

// A forward of no length moves nothing: no entry, in a voice or not, and its voice is read as ever.
TEST(ReadScore, AForwardOfNoLengthIsNothing) {
  const ImportedScore score =
      Read(Partwise({Attributes(1) + Note(2) + Forward(0, "1") + Note(2) + Forward(0, "2") + Forward(0)}));
  EXPECT_EQ(Layers(score), "m1 s1 L0: N0+2048 N2048+2048\n");
  EXPECT_EQ(Carried(score), "");
  // Voice 2 appears only on a forward of no length, so it takes no layer of the staff.
  EXPECT_EQ(score.staves[0].voices, std::vector<std::string>{"1"});
}

TEST(ReadScore, TupletEndsAreFlooredFromExactTimes) {
  // Twelve triplet 8ths in 4/4 and 96 in 32/4 at several divisions: every position is floor(i * 1024 / 3),
  // so the durations run 341, 341, 342 without drift.
  for (const int64_t divisions : {3ll, 10080ll, 999'999'999ll}) {
    // 96 notes reach 32768 units, yet the last begins at 32426, so every position still fits in 16
    // bits.
    for (const int count : {12, 96}) {
      SCOPED_TRACE(std::to_string(divisions) + " divisions, " + std::to_string(count) + " notes");
      const ImportedScore score =
          Read(Partwise({Attributes(static_cast<int>(divisions), std::to_string(count / 3) + "/4") +
                         Repeat(count, Note(divisions / 3))}));
      ExpectConsistent(score);
      const std::vector<host::EntryRecord>& records = score.document.layers.at({1, 1, 0}).entries;
      ASSERT_EQ(records.size(), static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(int{records[static_cast<size_t>(i)].position}, i * 1024 / 3) << i;
        // The ends fall at 341, 682 and 1024 in each quarter, so the third note gets the extra
        // unit. Summing rounded thirds instead would lose a unit per quarter.
        EXPECT_EQ(int{records[static_cast<size_t>(i)].duration}, i % 3 == 2 ? 342 : 341) << i;
      }
      EXPECT_EQ(score.sources.at({1, 1, 0}).back().divisions, divisions);
    }
  }
}

TEST(ReadScore, DivisionsHoldPerPartUntilChanged) {
  // Part A changes from 1 to 4 divisions in the middle of measure 1, so the same <duration> of 2
  // is first 2048 units and then 512. The 4 must last into measure 2, where 16 is a whole note,
  // while part B keeps its own 10080.
  const std::string text =
      "<score-partwise><part-list><score-part id=\"A\"/><score-part id=\"B\"/></part-list>"
      "<part id=\"A\"><measure number=\"1\">" +
      Attributes(1) + Note(2) + "<attributes><divisions>4</divisions></attributes>" + Note(2) + Note(6) +
      "</measure><measure number=\"2\">" + Note(16) + "</measure></part>" +
      "<part id=\"B\"><measure number=\"1\">" + Attributes(10080) + Note(20160) + Note(10080) + Note(30240) +
      "</measure><measure number=\"2\">" + Note(50400) + "</measure></part></score-partwise>";
  const ImportedScore score = Read(text);
  EXPECT_EQ(Layers(score),
            "m1 s1 L0: N0+2048 N2048+512 N2560+1536\n"
            "m1 s2 L0: N0+2048 N2048+1024 N3072+3072\n"
            "m2 s1 L0: N0+4096\n"
            "m2 s2 L0: N0+5120\n");
  const std::vector<EntrySource>& a = score.sources.at({1, 1, 0});
  EXPECT_EQ(a[0].divisions, 1);
  EXPECT_EQ(a[1].divisions, 4);
  EXPECT_EQ(score.sources.at({1, 2, 0})[0].divisions, 4);
  EXPECT_EQ(score.sources.at({2, 2, 0})[0].divisions, 10080);
  // A measure is as long as the furthest any part reaches.
  EXPECT_EQ(score.measures[0].length, Fraction(6));
  EXPECT_EQ(score.measures[1].length, Fraction(5));
}

TEST(ReadScore, AShortMeasureThatBeginsTheScoreOrASectionIsPlacedAtItsEnd) {
  // The barlines differ in what ends a section: a final bar style, a backward repeat with or
  // without one, or, for contrast, a regular bar that ends nothing. One has no location attribute
  // and still has to work as the right barline.
  const std::string light = "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline>";
  const std::string backward =
      "<barline><bar-style>light-heavy</bar-style><repeat direction=\"backward\"/></barline>";
  const std::string bareBackward = "<barline location=\"right\"><repeat direction=\"backward\"/></barline>";
  const std::string forward = "<barline location=\"left\"><repeat direction=\"forward\"/></barline>";
  const std::string regular = "<barline location=\"right\"><bar-style>regular</bar-style></barline>";
  // A start goes on the left barline, any other type on the right. `more` comes before <ending> in
  // the barline.
  const auto ending = [](const char* number, const char* type, const std::string& more = "") {
    return std::string("<barline location=\"") + (std::string_view(type) == "start" ? "left" : "right") +
           "\">" + more + "<ending number=\"" + number + "\" type=\"" + type + "\"/></barline>";
  };
  // A full measure holding a whole first ending, closed by a stop and a backward repeat on the
  // same barline.
  const std::string firstEnding =
      ending("1", "start") + Note(4) +
      "<barline location=\"right\"><bar-style>light-heavy</bar-style><ending number=\"1\" type=\"stop\"/>"
      "<repeat direction=\"backward\"/></barline>";
  struct Case {
    const char* label;
    std::vector<std::string> measures;
    int measure;  // the one looked at, from 1
    // The measure's length by its time signature, in quarter notes; 0 when it has no meter.
    Fraction nominal;
    // How far the content is moved right, which is the nominal length less what is written, or 0
    // where the measure is no pickup.
    Fraction offset;
  };
  // Three 8ths in 4/4 give 4 - 3/2 = 5/2, and one 8th in (3+2)/8 gives 5/2 - 1/2 = 2. Being short
  // is not enough: a short measure within a section or inside an ending stays at 0. Overlong and
  // empty measures stay at 0 too, so the offset is never negative here.
  const Case cases[] = {
      {"dotted-quarter pickup in 4/4", {Attributes(2) + Note(3), Note(8)}, 1, Fraction(4), Fraction(5, 2)},
      {"8th pickup in 6/8", {Attributes(2, "6/8") + Note(1), Note(6)}, 1, Fraction(3), Fraction(5, 2)},
      {"pickup in (3+2)/8", {Attributes(2, "3+2/8") + Note(1), Note(5)}, 1, Fraction(5, 2), Fraction(2)},
      {"after a final barline", {Attributes(1) + Note(4) + light, Note(1)}, 2, Fraction(4), Fraction(3)},
      {"after a backward repeat", {Attributes(1) + Note(4) + backward, Note(1)}, 2, Fraction(4), Fraction(3)},
      {"after a repeat of no bar style",
       {Attributes(1) + Note(4) + bareBackward, Note(3)},
       2,
       Fraction(4),
       Fraction(1)},
      {"at a forward repeat", {Attributes(1) + Note(4), forward + Note(2)}, 2, Fraction(4), Fraction(2)},
      {"after a time change",
       {Attributes(1) + Note(4) + light, Attributes(1, "3/4") + Note(1)},
       2,
       Fraction(3),
       Fraction(2)},
      {"within a section", {Attributes(1) + Note(4) + regular, Note(2)}, 2, Fraction(4), Fraction()},
      {"a short second ending after the repeat",
       {Attributes(1) + Note(4), firstEnding, ending("2", "start") + Note(2) + ending("2", "discontinue")},
       3,
       Fraction(4),
       Fraction()},
      {"inside an ending begun before, after a double barline",
       {Attributes(1) + Note(4),
        ending("1", "start") + Note(4) +
            "<barline location=\"right\"><bar-style>light-light</bar-style></barline>",
        Note(2) + ending("1", "stop")},
       3,
       Fraction(4),
       Fraction()},
      {"after an ending that stopped",
       {Attributes(1) + Note(4), firstEnding, Note(1)},
       3,
       Fraction(4),
       Fraction(3)},
      {"a long first measure", {Attributes(1) + Note(5)}, 1, Fraction(4), Fraction()},
      {"an empty first measure", {Attributes(1), Note(4)}, 1, Fraction(4), Fraction()},
      {"senza misura",
       {"<attributes><time><senza-misura/></time></attributes>" + Note(1)},
       1,
       Fraction(),
       Fraction()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ImportedScore score = Read(Partwise(c.measures));
    ExpectConsistent(score);
    // ASSERT, because the next line indexes the measures with the case's number.
    ASSERT_GE(score.measures.size(), static_cast<size_t>(c.measure));
    const MeasureSource& measure = score.measures[static_cast<size_t>(c.measure - 1)];
    EXPECT_EQ(measure.nominal, c.nominal);
    EXPECT_EQ(measure.offset, c.offset);
    const auto layer = score.document.layers.find({1, static_cast<int16_t>(c.measure), 0});
    // An empty measure has no layer, so there is no first entry to compare.
    if (layer == score.document.layers.end()) continue;
    // The offset has to reach the records as well as the measure: a start at 5/2 is host position
    // 2560.
    EXPECT_EQ(int64_t{layer->second.entries.front().position}, c.offset.FloorUnits());
    EXPECT_EQ(score.sources.at(layer->first).front().start, c.offset);
  }
}

// A measure marked implicit is an upbeat wherever it stands, unless it is inside an ending.
TEST(ReadScore, AShortMeasureMarkedImplicitIsPlacedAtItsEndOutsideAnEnding) {
  const std::string start = "<barline location=\"left\"><ending number=\"2\" type=\"start\"/></barline>";
  for (const bool inEnding : {false, true}) {
    SCOPED_TRACE(inEnding);
    std::string text = Partwise({Attributes(1) + Note(4), (inEnding ? start : "") + Note(1)});
    // Partwise writes no implicit attribute, so the tag is replaced in the finished text. 20 is
    // the length of the tag searched for and must change with it.
    text.replace(text.find("<measure number=\"2\">"), 20, "<measure number=\"2\" implicit=\"yes\">");
    const ImportedScore score = Read(text);
    EXPECT_TRUE(score.measures[1].implicit);
    // One quarter of four is written, so outside an ending it begins at 3.
    EXPECT_EQ(score.measures[1].offset, inEnding ? Fraction() : Fraction(3));
  }
}

TEST(ReadScore, GraceNotesAreNotEntries) {
  // Voice 7 has only a grace note. It takes no layer, and voice 2 gets layer 1 although it comes
  // later in the text.
  const ImportedScore score = Read(Partwise({Attributes(1) + Grace() + Grace("1", true) + Note(2) +
                                             Grace("7") + Note(2) + Grace() + Backup(4) + Rest(4, "2")}));
  EXPECT_EQ(Layers(score), "m1 s1 L0: N0+2048 N2048+2048\nm1 s1 L1: R0+4096\n");
  EXPECT_EQ(score.staves[0].voices, (std::vector<std::string>{"1", "2"}));
}

TEST(ReadScore, WhatTheHostCannotHoldIsCarried) {
  std::string voices21;  // voice 21 on a line of its own
  // Each voice is a whole note followed by a backup to the measure's start, so the 21 run side by
  // side. The line break before the last one lets its element be told by line number.
  for (int v = 1; v <= 21; ++v)
    voices21.append(v == 21 ? "\n" : "").append(Note(4, std::to_string(v)) + Backup(4));
  struct Case {
    const char* label;
    std::vector<std::string> measures;
    const char* layers;
    const char* carried;
  };
  // Each carried voice points at the element the host cannot hold, on a line of its own here (the measure's
  // content begins on line 6, or 9 for the second measure).
  const Case cases[] = {
      {"a duration above 32767 units",
       {Attributes(1) + "\n" + Note(32) + Backup(32) + Note(8, "2") + Note(24, "2"), Note(4)},
       "m1 s1 L1: N0+8192 N8192+24576\nm2 s1 L0: N0+4096\n",
       "part 0 m1 s1 voice 1 line 7 <note>: a duration above 32767 units\n"},
      {"a duration below one unit",
       {Attributes(10080) + "\n" + Note(1) + Note(40319) + Backup(40320) + Note(40320, "2")},
       "m1 s1 L1: N0+4096\n",
       "part 0 m1 s1 voice 1 line 7 <note>: a duration below one unit\n"},
      // A gap has no element: the note after its silence is named.
      {"a gap below one unit",
       {Attributes(10080) + Note(20160) + Forward(1) + "\n" + Note(20159) + Backup(40320) + Note(40320, "2")},
       "m1 s1 L1: N0+4096\n",
       "part 0 m1 s1 voice 1 line 7 <note>: a duration below one unit\n"},
      {"overlapping notes in one voice",
       {Attributes(1) + Note(2) + Backup(1) + "\n" + Note(3) + Backup(4) + Note(4, "2"), Note(4)},
       "m1 s1 L1: N0+4096\nm2 s1 L0: N0+4096\n",
       "part 0 m1 s1 voice 1 line 7 <note>: overlapping notes in one voice\n"},
      // Read as a backup to the measure's start, as notation programs read it; the part's voices there are
      // carried, whichever staff they are on.
      {"a backup before the measure's start",
       {Attributes(1) + Note(4),
        Note(2) + "\n" + Backup(3) + Note(1, "2") + Note(3, "2") + Backup(4) +
            Note(4, "3", "<staff>2</staff>"),
        Note(4)},
       "m1 s1 L0: N0+4096\nm3 s1 L0: N0+4096\n",
       "part 0 m2 s1 voice 1 line 10 <backup>: a <backup> past the measure's start\n"
       "part 0 m2 s1 voice 2 line 10 <backup>: a <backup> past the measure's start\n"
       "part 0 m2 s2 voice 3 line 10 <backup>: a <backup> past the measure's start\n"},
      {"more than 20 voices",
       {Attributes(1) + voices21, voices21},
       nullptr,
       "part 0 m1 s1 voice 21 line 7 <note>: more than 20 voices on the staff\n"
       "part 0 m2 s1 voice 21 line 11 <note>: more than 20 voices on the staff\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ImportedScore score = Read(Partwise(c.measures));
    // A null layers text marks the case whose layers are too many to spell out; they are counted
    // after the loops.
    if (c.layers != nullptr) {
      EXPECT_EQ(Layers(score), c.layers);
    }
    EXPECT_EQ(Carried(score), c.carried);
  }
  // A frame holds at most 32767 records: a longer voice is carried whole, never served cut to that.
  for (const int count : {32767, 32768}) {
    SCOPED_TRACE(count);
    // At 1024 divisions each rest lasts exactly one unit, the shortest record there can be, so
    // only the number of entries is put to the test. The note in voice 2 gives the measure
    // something to hold when voice 1 is left out.
    const ImportedScore score =
        Read(Partwise({Attributes(1024) + Repeat(count, Rest(1)) + Backup(1) + Note(1, "2")}));
    ExpectConsistent(score);
    const bool fits = count <= 32767;
    // The layer is there in full or missing altogether; a shortened one would still count as 1 and
    // fail the second round.
    EXPECT_EQ(score.document.layers.count({1, 1, 0}), fits ? 1u : 0u);
    EXPECT_EQ(
        Carried(score),
        fits ? ""
             : "part 0 m1 s1 voice 1 line 6 <note>: more than 32767 entries in one voice of a measure\n");
  }
  const ImportedScore many = Read(Partwise({Attributes(1) + voices21}));
  ExpectConsistent(many);
  // Voice 21 is reported as carried but is not listed among the staff's voices, so the list stays
  // within the 20 layers.
  EXPECT_EQ(many.staves[0].voices.size(), 20u);
  EXPECT_EQ(many.staves[0].voices.back(), "20");
  EXPECT_EQ(many.document.layerCount, 20);
  EXPECT_EQ(many.document.layers.size(), 20u);
}

TEST(ReadScore, ErrorsNameTheFileAndTheLine) {
  struct Case {
    const char* label;
    std::string text;
    const char* error;
  };
  const std::string time = "<time><beats>4</beats><beat-type>4</beat-type></time>";
  const std::string tooFine =
      Partwise({"<attributes><divisions>999999937</divisions></attributes>" + Note(1) + "\n" +
                "<attributes><divisions>999999929</divisions></attributes>" + Note(1) + "\n" +
                "<attributes><divisions>999999893</divisions></attributes>\n" + Note(1)});
  // Three divisions near the limit: times in two of them have a denominator near 10^18, in all three none
  // fits; a time signature of 3/999983 with two of them has none either.
  const auto divisions = [](int64_t value) {
    return "<attributes><divisions>" + std::to_string(value) + "</divisions></attributes>";
  };
  // Here the third divisor comes in with the <backup>, so it is the subtraction that has no exact
  // result.
  const std::string tooFineBackup = Partwise({divisions(999999937) + Note(1) + divisions(999999929) +
                                              Note(1) + divisions(999999893) + "\n" + Backup(1)});
  // Each single time fits. The voice ends at 1/a + 1/b, the forward reaches 3/c, a little later,
  // and only the length of the gap between them needs all three divisors. The error names the note
  // after the silence, as a gap has no element.
  const std::string tooFineGap =
      Partwise({divisions(999999937) + Note(1) + divisions(999999929) + Note(1) + Backup(1) +
                divisions(999999937) + Backup(1) + divisions(999999893) + Forward(3) + "\n" + Note(1)});
  const std::string tooFineOffset =
      Partwise({"<attributes><divisions>999999937</divisions><time><beats>3</beats><beat-type>999983</"
                "beat-type></time>"
                "</attributes>" +
                Note(1) + divisions(999999929) + Note(1)});
  const Case cases[] = {
      {"malformed", "<score-partwise>\n<part-list>\n</score-partwise>\n",
       "x.musicxml: line 3: not well-formed XML: Start-end tags mismatch"},
      {"empty", "", "x.musicxml: line 1: not well-formed XML: No document element found"},
      {"timewise", "<?xml version=\"1.0\"?>\n<score-timewise/>",
       "x.musicxml: timewise MusicXML is not supported; convert it to partwise first (the schema's "
       "timepart.xsl "
       "does)"},
      {"not MusicXML", "<html/>", "x.musicxml: not a MusicXML score (root element <html>)"},
      {"divisions 0", Partwise({"<attributes>\n<divisions>0</divisions></attributes>"}),
       "x.musicxml: line 7: divisions 0 is not positive"},
      {"negative divisions", Partwise({"<attributes><divisions>-4</divisions></attributes>"}),
       "x.musicxml: line 6: divisions -4 is not positive"},
      {"divisions not a number", Partwise({"<attributes><divisions>four</divisions></attributes>"}),
       "x.musicxml: line 6: divisions 'four' is not a number"},
      {"absurd divisions", Partwise({"<attributes><divisions>1000000001</divisions></attributes>"}),
       "x.musicxml: line 6: divisions 1000000001 is above 1000000000"},
      {"fractional divisions", Partwise({"<attributes><divisions>2.5</divisions></attributes>"}),
       "x.musicxml: line 6: divisions 2.5 is not a whole number"},
      {"negative duration", Partwise({Attributes(1) + "\n" + Note(-1)}),
       "x.musicxml: line 7: duration -1 is negative"},
      {"duration not a number", Partwise({Attributes(1) + "<note><rest/><duration>1/2</duration></note>"}),
       "x.musicxml: line 6: duration '1/2' is not a number"},
      {"duration holding elements",
       Partwise({Attributes(1) + "<note><rest/><duration><duration>2</duration>2</duration></note>"}),
       "x.musicxml: line 6: duration '<...>' is not a number"},
      {"absurd duration", Partwise({Attributes(1), Forward(1ll << 41)}),
       "x.musicxml: line 9: duration 2199023255552 is above 1099511627776 divisions"},
      {"staff 0", Partwise({Note(1, "1", "<staff>0</staff>")}),
       "x.musicxml: line 6: staff '0' is not a whole number from 1 to 32767"},
      {"times too fine for exact fractions", tooFine,
       "x.musicxml: line 9: a time that exact fractions of 64 bits cannot hold"},
      {"'<' in an attribute value",
       Partwise({"<direction placement='a>b'><direction-type><words font-family=\"x\"\nfont-style=\"a<b\">"
                 "w</words></direction-type></direction>"}),
       "x.musicxml: line 7: not well-formed XML: '<' inside an attribute value of <words>"},
      {"a backup too fine for exact fractions", tooFineBackup,
       "x.musicxml: line 7: a time that exact fractions of 64 bits cannot hold"},
      {"a gap too fine for exact fractions", tooFineGap,
       "x.musicxml: line 7: a time that exact fractions of 64 bits cannot hold"},
      {"a pickup's place too fine for exact fractions", tooFineOffset,
       "x.musicxml: line 5: a time that exact fractions of 64 bits cannot hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result<ImportedScore> score = ReadScore(Text(c.text));
    EXPECT_FALSE(score.ok());
    EXPECT_EQ(score.error, c.error);
  }
  // A '<' written as a reference, and '>' as it is, are well-formed.
  EXPECT_TRUE(ReadScore(Text(Partwise({"<direction placement=\"a&lt;b>c\"/>"}))).ok());
  // Decimal durations are exact.
  const ImportedScore decimal =
      Read(Partwise({Attributes(2) + "<note><rest/><duration>1.50</duration></note>" +
                     "<note><rest/><duration>6.5</duration></note>"}));
  // At 2 divisions, 1.50 is 3/4 of a quarter, 768 units, and 6.5 is 3 1/4 quarters, 3328. Together
  // they fill the 4096 of the measure, so nothing was rounded.
  EXPECT_EQ(Layers(decimal), "m1 s1 L0: R0+768 R768+3328\n");
}

// The '<' of an attribute value is found in the text, markup by markup: quotes and '<' in comments,
// processing instructions, CDATA, text and the document type declaration are none of a value's; a document
// type with an internal subset is left to the tree, which finds the same.
TEST(ReadScore, ALessThanIsRefusedOnlyInAnAttributeValue) {
  const std::string words = "<direction><direction-type><words>w</words></direction-type></direction>";
  const std::string bad =
      "<direction><direction-type><words font-style=\"a<b\">w</words></direction-type></direction>";
  // The public literal holds a '>' and the system one a '<', each inside quotes, so a scan that
  // stops at the first '>' would leave the declaration too early.
  const std::string doctype = "<!DOCTYPE score-partwise PUBLIC \"-//A>B//\" 'x<y.dtd'>\n";
  // The '<' sits in an entity's value inside the brackets, which is no attribute value either.
  const std::string subset = "<!DOCTYPE score-partwise [<!ENTITY e \"<\">]>\n";
  const auto withDoctype = [](const std::string& declaration, const std::string& text) {
    const size_t afterDeclaration = text.find('\n') + 1;
    return text.substr(0, afterDeclaration) + declaration + text.substr(afterDeclaration);
  };
  const struct {
    const char* label;
    std::string text;
    int line;  // of the error, 0 for none
  } rows[] = {
      {"a comment", Partwise({"<!-- <words font-style=\"a<b\"> \" -->" + words}), 0},
      {"a processing instruction", Partwise({"<?pi a=\"<\" ' ?>" + words}), 0},
      {"CDATA",
       Partwise({"<direction><direction-type><words><![CDATA[\"<a b='<'>]]></words>"
                 "</direction-type></direction>"}),
       0},
      {"quotes in text",
       Partwise({"<direction><direction-type><words>\"it's\"</words></direction-type>"
                 "</direction>" +
                 bad}),
       6},
      {"after a comment", Partwise({"<!-- x -->\n" + bad}), 7},
      {"a document type with quoted literals", withDoctype(doctype, Partwise({words})), 0},
      {"the same, then a bad value", withDoctype(doctype, Partwise({bad})), 7},
      {"an internal subset", withDoctype(subset, Partwise({words})), 0},
      {"an internal subset, then a bad value", withDoctype(subset, Partwise({bad})), 7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Result<ImportedScore> score = ReadScore(Text(row.text));
    if (row.line == 0) {
      EXPECT_TRUE(score.ok()) << score.error;
    } else {
      EXPECT_EQ(score.error, "x.musicxml: line " + std::to_string(row.line) +
                                 ": not well-formed XML: '<' inside an attribute value of <words>");
    }
  }
}

TEST(ReadScore, PartsFollowThePartListAndMeasuresTheFirstPartThatHasThem) {
  // The parts come in another order than the list, one listed part has no <part>, one <part> is
  // not listed and one has no id. With no <divisions> anywhere, a duration of 4 still reads as 4
  // quarters.
  const std::string text =
      "<score-partwise><part-list>"
      "<score-part id=\"P2\"><part-name> Second </part-name></score-part>"
      "<part-group type=\"start\"/><score-part id=\"P1\"><part-name>First</part-name></score-part>"
      "<score-part id=\"P9\"><part-name>Missing</part-name></score-part></part-list>"
      "<part id=\"P1\"><measure number=\"1\">" +
      Note(4) + "</measure><measure number=\"2\">" + Note(4, "1", "<staff>2</staff>") +
      "</measure><measure number=\"3a\" implicit=\"yes\">" + Note(2) + "</measure></part>" +
      "<part id=\"P3\"><measure number=\"1\">" + Note(4) + "</measure></part>" +
      "<part><measure number=\"1\">" + Note(4) + "</measure></part>" +
      "<part id=\"P2\"><measure number=\"1\">" + Note(4) + "</measure><measure>" + Note(4) +
      "</measure></part></score-partwise>";
  const ImportedScore score = Read(text);
  ASSERT_EQ(score.parts.size(), 4u);
  // Listed parts come first in the list's order, then the others as they stand in the text. P9 has
  // no music and is left out.
  const char* ids[] = {"P2", "P1", "P3", ""};
  // The name is trimmed and followed by the id, then the id stands alone, and with neither the
  // part is called by its position.
  const char* labels[] = {"Second (P2)", "First (P1)", "P3", "part 4"};
  for (size_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(score.parts[p].id, ids[p]);
    EXPECT_EQ(score.PartLabel(static_cast<int>(p)), labels[p]);
  }
  EXPECT_EQ(score.parts[0].measures.size(), 2u);
  EXPECT_EQ(score.parts[1].measures.size(), 3u);
  EXPECT_EQ(score.parts[1].staffCount, 2);
  // The staff is named only in a part with more than one, so P2 has no "staff 1" while P1's two
  // staves are told apart.
  EXPECT_EQ(score.StaffLabel(1), "Second (P2)");
  EXPECT_EQ(score.StaffLabel(2), "First (P1), staff 1");
  EXPECT_EQ(score.StaffLabel(3), "First (P1), staff 2");
  EXPECT_EQ(score.StaffLabel(5), "part 4");
  // P2 has two measures and P1 three; the score has as many as its longest part.
  ASSERT_EQ(score.measures.size(), 3u);
  EXPECT_EQ(score.MeasureLabel(1), "m.1");
  // Measure 2 is taken from P2, the first part in score order, whose <measure> has no number, so
  // the position is shown in parentheses. P1's number for it is not used. Measure 3 exists in P1
  // alone, which gives "3a".
  EXPECT_EQ(score.MeasureLabel(2), "m.(2)");
  EXPECT_EQ(score.MeasureLabel(3), "m.3a");
  EXPECT_TRUE(score.measures[2].implicit);
  EXPECT_FALSE(score.measures[1].implicit);
  // P1's voice 1 is written on its second staff in measure 2 but first appeared on the first, so
  // it stays on staff 2 of the score and no layer of staff 3 exists.
  EXPECT_EQ(Layers(score),
            "m1 s1 L0: N0+4096\nm1 s2 L0: N0+4096\nm1 s4 L0: N0+4096\nm1 s5 L0: N0+4096\n"
            "m2 s1 L0: N0+4096\nm2 s2 L0: N0+4096\nm3 s2 L0: N0+2048\n");
}

TEST(ImportedScore, LineOfCountsTheLineEndsBeforeAnOffset) {
  ImportedScore score;  // made by hand: LineOf makes its index on the first call
  score.file.xml = "a\nbc\n\nd";
  const std::pair<ptrdiff_t, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {6, 4}, {7, 4}, {99, 4}};
  for (const auto& [offset, line] : cases) EXPECT_EQ(score.LineOf(offset), line) << offset;
}

TEST(ReadScore, EveryScoreAndSuiteFileReadsAndTiles) {
  std::vector<std::filesystem::path> paths;
  for (const char* folder : {"/tests/musicxml/data/scores", "/tests/musicxml/data/suite"}) {
    for (const auto& entry : std::filesystem::directory_iterator(kSource + folder)) {
      // Compressed .mxl files and anything else in the folders are passed over, as File reads
      // plain text.
      const std::string extension = entry.path().extension().string();
      if (extension == ".xml" || extension == ".musicxml") paths.push_back(entry.path());
    }
  }
  // The order of directory iteration is unspecified; sorting makes runs go through the files
  // alike.
  std::sort(paths.begin(), paths.end());
  // Without a count, a missing file would go unnoticed, since the loop would simply check fewer.
  // It has to be updated when a score is added or removed.
  EXPECT_EQ(paths.size(), 89u);  // five scores and the suite but its .mxl
  for (const std::filesystem::path& path : paths) {
    SCOPED_TRACE(path.filename().string());
    const Result<ImportedScore> score = ReadScore(File(path.string()));
    // Ends the test at the first file that is refused, leaving the ones after it unread, and
    // guards the dereferences below.
    ASSERT_TRUE(score.ok()) << score.error;
    // ExpectConsistent checks layer by layer and would pass a score that has none, so that is
    // ruled out first.
    EXPECT_FALSE(score.value->document.layers.empty());
    ExpectConsistent(*score.value);
  }
}

}  // namespace
}  // namespace musicxml
