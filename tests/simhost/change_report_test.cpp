// Tests of the readable before-and-after report of the host program's --show-changes.
#include "simhost/change_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "simhost/document_text.h"
#include "simhost/host_bytes.h"
#include "tests/support/sim_host_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The parse result is dereferenced without a check, so the text passed in must be a selection the
// parser accepts.
host::RegionRecord Selection(const char* text) { return *simhost::ParseSelection(text).value; }

// The lines of the report between the legend and the summary.
std::string Body(const std::string& report) {
  // The first line that begins with "staff " marks the start, so this finds a body only under the
  // default layer labels; with none, as for an empty selection, the result is an empty string. The
  // newline matched before "staff" is dropped, while the last row keeps its own, because a blank
  // line stands before the summary.
  const size_t start = report.find("\nstaff ");
  const size_t end = report.find("\nSummary: ");
  return start == std::string::npos ? "" : report.substr(start + 1, end - start - 1);
}

// A quarter is 1024 units and each dot adds half of the last value added: 1792 is 1024 + 512 +
// 256, so "q..". Triplets are two thirds of the plain value, which is not a whole number, so both
// neighbours are accepted: 2048 / 3 is 682.67, and 682 and 683 both give "q3". A length that fits
// no name, such as 640, and zero or negative lengths come out as plain numbers.
TEST(ChangeReport, NamesDurationsAsNoteValues) {
  const struct {
    int16_t units;
    const char* name;
  } rows[] = {{4096, "w"},  {3072, "h."}, {2048, "h"}, {1536, "q."},   {1792, "q.."},
              {1024, "q"},  {768, "e."},  {512, "e"},  {256, "s"},     {128, "t"},
              {683, "q3"},  {682, "q3"},  {341, "e3"}, {342, "e3"},    {171, "s3"},
              {1365, "h3"}, {640, "640"}, {0, "0"},    {-512, "-512"}, {32767, "32767"}};
  for (const auto& row : rows) {
    // Adds the row's units to a failure message, since every row runs through the same
    // expectation.
    SCOPED_TRACE(row.units);
    EXPECT_EQ(simhost::DurationName(row.units), row.name);
  }
}

// In measure 3 the first note grows from 768 to 1024 over the rest of 256 behind it, and the
// second from 256 to 1024 over the rest of 768. The rest in measure 4 has extra text in the second
// document but the same position and length, which must give neither a star nor a count under
// otherChanges.
TEST(ChangeReport, PutsEachEntryUnderItsFormerSelfAndMarksWhatChanged) {
  const simhost::Document before = ParseOrFail(R"(
    staff 1 slot 1
    measure 3 staff 1 layer 0
      0 note 768 [1 2 3]
      768 rest 256
      1024 note 256 [4]
      1280 rest 768
      2048 note 2048 [5]
    measure 4 staff 1 layer 0
      0 rest 4096
  )");
  const simhost::Document after = ParseOrFail(R"(
    staff 1 slot 1
    measure 3 staff 1 layer 0
      0 note 1024 [1 2 3]
      1024 note 1024 [4]
      2048 note 2048 [5]
    measure 4 staff 1 layer 0
      0 rest 4096 [0*] mark
  )");
  simhost::ChangeCounts counts;
  const std::string report =
      simhost::FormatChanges(before, after, Selection("slots 1 measures 3-4"), "TITLE", &counts);
  // Both rows give an entry the same column, as wide as the longer of its two tokens, with "--"
  // where the entry is gone. ":3" is the number of notes in the chord, and layers are printed from
  // 1 though the documents count them from 0.
  EXPECT_EQ(Body(report),
            "staff 1, layer 1\n"
            "            m.3                    m.4\n"
            "  before  | e.:3  rs  s   re.  h | rw  |\n"
            "  after   | q:3*  --  q*  --   h | rw  |\n");
  EXPECT_EQ(counts, (simhost::ChangeCounts{
                        .notesLengthened = 2, .restsShortened = 0, .restsDeleted = 2, .otherChanges = 0}));
  EXPECT_THAT(report, ::testing::StartsWith("TITLE\n"));
  EXPECT_THAT(report,
              ::testing::EndsWith("\nSummary: 2 notes lengthened, 0 rests shortened, 2 rests deleted.\n"));
}

// A rest of no length beside a rest at the same position: the one that is gone is the one of no length.
TEST(ChangeReport, KeepsUnchangedEntriesPairedWhenAnEntryIsGone) {
  // Two rests share position 2048, so position alone cannot tell which one survived; the equal
  // length of 1536 decides it. The last rest keeps its position and shrinks from 512 to 256, hence
  // "rs*" and one shortened rest.
  const simhost::Document before = ParseOrFail(R"(
    staff 1 slot 1
    measure 1 staff 1 layer 0
      0 note 2048 [1]
      2048 rest 0
      2048 rest 1536
      3584 rest 512
  )");
  const simhost::Document after = ParseOrFail(R"(
    staff 1 slot 1
    measure 1 staff 1 layer 0
      0 note 2048 [1]
      2048 rest 1536
      3584 rest 256
  )");
  simhost::ChangeCounts counts;
  const std::string report =
      simhost::FormatChanges(before, after, Selection("slots 1 measures 1"), "", &counts);
  EXPECT_THAT(Body(report), HasSubstr("  before  | h  r0  rq.  re  |\n"
                                      "  after   | h  --  rq.  rs* |\n"));
  EXPECT_EQ(counts, (simhost::ChangeCounts{
                        .notesLengthened = 0, .restsShortened = 1, .restsDeleted = 1, .otherChanges = 0}));
}

TEST(ChangeReport, ShowsOnlyTheSelectedStavesAndMeasures) {
  // The score is compared with itself, so the counts stay at zero and only the filtering is
  // tested. "shown 0" makes layer 0 the visible one, which is why layer 1 of staff 2 is headed
  // "layer 2 (hidden)".
  const simhost::Document score = ParseOrFail(R"(
    shown 0
    staff 1 slot 1
    staff 2 slot 2
    staff 3 slot 3
    measure 1 staff 1 layer 0
      0 note 4096 [1]
    measure 2 staff 2 layer 0
      0 note 512 [1]
      512 rest 3584
    measure 2 staff 2 layer 1
      0 rest 4096
    measure 2 staff 3 layer 0
      0 note 2048 [1]
      2048 note 2048 [1]
  )");
  const std::string report = simhost::FormatChanges(score, score, Selection("slots 1-2 measures 2-3"), "");
  EXPECT_THAT(report, HasSubstr("staff 2, layer 1\n"));
  EXPECT_THAT(report, HasSubstr("staff 2, layer 2 (hidden)\n"));
  EXPECT_THAT(report, Not(HasSubstr("staff 1")));  // nothing in measures 2 and 3
  EXPECT_THAT(report, Not(HasSubstr("staff 3")));  // outside the slots
  EXPECT_THAT(report, Not(HasSubstr("m.1")));
  EXPECT_THAT(report, HasSubstr("Summary: 0 notes lengthened, 0 rests shortened, 0 rests deleted."));

  // Staff 3 has entries in measure 2 only, so measures 5 to 9 leave nothing to print and the
  // report says so in place of rows.
  EXPECT_THAT(simhost::FormatChanges(score, score, Selection("slots 3 measures 5-9"), ""),
              HasSubstr("(the selection holds no entries)"));
}

TEST(ChangeReport, WrapsRowsOfMeasuresAtTheLineWidth) {
  simhost::Document score = ParseOrFail("staff 1 slot 1");
  for (int16_t measure = 1; measure <= 6; ++measure) {
    score.Entries(1, measure, 0) = {*simhost::ParseEntry("0 note 1024 [1]").value,
                                    *simhost::ParseEntry("1024 rest 3072").value};
  }
  // The row prefix takes 12 characters, the first cell 8 and each further one 9, so three measures
  // make 38 and a fourth would make 47, over the limit of 40.
  const std::string report =
      simhost::FormatChanges(score, score, Selection("slots 1 measures 1-6"), "", nullptr, 40);
  EXPECT_THAT(Body(report), HasSubstr("            m.1      m.2      m.3\n"
                                      "  before  | q  rh. | q  rh. | q  rh. |\n"
                                      "  after   | q  rh. | q  rh. | q  rh. |\n"
                                      "            m.4      m.5      m.6\n"));
  // The substring above stops at the second heading, so this loop also covers the rows under it.
  std::istringstream lines(Body(report));
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 40u) << line;
}

TEST(ChangeReport, NamesLayersMeasuresAndLegendByTheLabelsGiven) {
  const simhost::Document before = ParseOrFail(R"(
    staff 1 slot 1
    staff 2 slot 2
    measure 1 staff 2 layer 1
      0 note 512 [1]
      512 rest 3584
    measure 2 staff 2 layer 1
      0 rest 4096
  )");
  const simhost::Document after = ParseOrFail(R"(
    staff 1 slot 1
    staff 2 slot 2
    measure 1 staff 2 layer 1
      0 note 1024 [1]
      1024 rest 3072 host 1
    measure 2 staff 2 layer 1
      0 rest 4096
  )");
  simhost::ChangeLabels labels;
  // The callback receives the layer counted from 0: layer 1 becomes voice 5 here, while the
  // default label further down calls it "layer 2".
  labels.layer = [](int16_t staff, int16_t layer) {
    return "Piano (P1), staff " + std::to_string(staff) + ", voice " + std::to_string(layer + 4);
  };
  labels.measure = [](int measure) { return "m.1" + std::to_string(measure) + "a"; };
  // The legend is given with its own line end and is printed between the title and the blank line
  // before the first layer.
  labels.legend = "  LEGEND\n";
  const std::string report =
      simhost::FormatChanges(before, after, Selection("slots 1-2 measures 1-2"), "TITLE", labels);
  EXPECT_THAT(report, ::testing::StartsWith("TITLE\n  LEGEND\n\nPiano (P1), staff 2, voice 5\n"));
  // A label wider than the tokens under it widens its cell.
  EXPECT_THAT(report, HasSubstr("            m.11a      m.12a\n"
                                "  before  | e   rh.. | rw    |\n"
                                "  after   | q*  rh.* | rw    |\n"));

  // The default labels are the host's numbers, as the overload without labels gives them.
  EXPECT_EQ(
      simhost::FormatChanges(before, after, Selection("slots 1-2 measures 1-2"), "", simhost::ChangeLabels{}),
      simhost::FormatChanges(before, after, Selection("slots 1-2 measures 1-2"), ""));
  EXPECT_THAT(simhost::FormatChanges(before, after, Selection("slots 1-2 measures 1-2"), ""),
              HasSubstr("\nstaff 2, layer 2\n            m.1        m.2\n"));
}

// The cells hold the same tokens as the printed rows, but unpadded. Both lists of a cell have
// equal length, so index i in one belongs to index i in the other, and "--" fills the place of the
// rest that went away.
TEST(ChangeReport, ComparesMeasuresCellByCellWithTheReportsTokens) {
  const simhost::Document before = ParseOrFail(R"(
    staff 1 slot 1
    measure 1 staff 1 layer 0
      0 note 768 [1]
      768 rest 256
      1024 rest 3072
    measure 2 staff 1 layer 0
      0 rest 4096
  )");
  const simhost::Document after = ParseOrFail(R"(
    staff 1 slot 1
    measure 1 staff 1 layer 0
      0 note 1024 [1]
      1024 rest 3072 host 2
    measure 2 staff 1 layer 0
      0 rest 4096
  )");
  simhost::ChangeCounts counts;
  const std::vector<simhost::MeasureChanges> cells =
      simhost::CompareMeasures(before, after, Selection("slots 1 measures 1-2"), &counts);
  // An assertion that ends the test, because the lines below index into the cells.
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].key, (simhost::LayerKey{1, 1, 0}));
  EXPECT_EQ(cells[0].before, (std::vector<std::string>{"e.", "rs", "rh."}));
  EXPECT_EQ(cells[0].after, (std::vector<std::string>{"q*", "--", "rh."}));
  EXPECT_TRUE(cells[0].changed);
  EXPECT_EQ(cells[1].key, (simhost::LayerKey{1, 2, 0}));
  EXPECT_FALSE(cells[1].changed);
  EXPECT_EQ(counts, (simhost::ChangeCounts{
                        .notesLengthened = 1, .restsShortened = 0, .restsDeleted = 1, .otherChanges = 0}));
}

// The three main counts are printed even at zero, with the singular for one only, whereas other
// changes are named only when there are some. The line has no full stop; the report adds it.
TEST(ChangeReport, SummarySaysOneAndManyAndOtherChanges) {
  EXPECT_EQ(
      simhost::SummaryLine({.notesLengthened = 1, .restsShortened = 1, .restsDeleted = 1, .otherChanges = 0}),
      "1 note lengthened, 1 rest shortened, 1 rest deleted");
  EXPECT_EQ(
      simhost::SummaryLine({.notesLengthened = 3, .restsShortened = 0, .restsDeleted = 2, .otherChanges = 2}),
      "3 notes lengthened, 0 rests shortened, 2 rests deleted, 2 other changes");
}

}  // namespace

// A layer too long for the quadratic alignment (4,000 note and rest pairs, each note lengthened over its
// rest): paired in linear memory, by the records' host bytes when they carry them as the host saved them, and
// else each entry with the next one it can have become; both give the command's counts.
TEST(ChangeReport, PairsALongLayerInLinearMemory) {
  constexpr int kPairs = 4000;
  const simhost::LayerKey key{1, 1, 0};
  simhost::Document before = ParseOrFail("staff 1 slot 1\n");
  simhost::Document after = before;
  std::vector<host::EntryRecord>& was = before.layers[key].entries;
  std::vector<host::EntryRecord>& saved = after.layers[key].entries;
  for (int i = 0; i < 2 * kPairs; ++i) {
    host::EntryRecord record{};
    simhost::FillEntryHostBytes(record, key, i);
    // Positions run on far past the 4096 units of a whole note, up to 512 * 7999, yet everything
    // stays in measure 1 because the key, not the position, names the measure.
    record.position = 512 * i;
    record.duration = 512;
    if (i % 2 == 0) record.flags |= host::kIsNote;
    was.push_back(record);
    // Odd entries are the rests, which exist only in the first document. Each note doubles to 1024
    // and so ends where its rest ended: the note at 1024 now reaches 2048, as did the rest at
    // 1536.
    if (i % 2 == 1) continue;
    record.duration = 1024;
    saved.push_back(record);
  }
  simhost::Document renumbered = after;  // the same records with host bytes made anew for their places
  // The note at index j was filled with number 2 * j and now gets j, so the note at index 1
  // carries the number that belongs to a rest in the first document. Host bytes can no longer pair
  // these entries.
  for (size_t j = 0; j < renumbered.layers[key].entries.size(); ++j)
    simhost::FillEntryHostBytes(renumbered.layers[key].entries[j], key, static_cast<int>(j));

  const host::RegionRecord region = Selection("slots 1 measures 1");
  for (const simhost::Document* result : {&after, &renumbered}) {
    simhost::ChangeCounts counts;
    const std::vector<simhost::MeasureChanges> cells =
        simhost::CompareMeasures(before, *result, region, &counts);
    // The two fields left out take their defaults, so no shortened rests and no other changes are
    // expected.
    EXPECT_EQ(counts, (simhost::ChangeCounts{.notesLengthened = kPairs, .restsDeleted = kPairs}));
    ASSERT_EQ(cells.size(), 1u);
    // The second document has only 4000 entries, but the list has 8000 tokens, since every deleted
    // rest keeps its place as "--".
    ASSERT_EQ(cells[0].after.size(), 2u * kPairs);
    EXPECT_EQ(cells[0].after[0], "q*");
    EXPECT_EQ(cells[0].after[1], "--");
  }
}
