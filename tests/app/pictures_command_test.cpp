// Tests of `brenvar pictures` through app::RunBrenvar: two pictures engraved by LilyPond with the changed
// notes in red and nothing red where nothing changes, no temporary files left, and a missing LilyPond named.
// Each engraving runs musicxml2ly and lilypond (seconds).
#include "app/pictures_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/work_folder.h"
#include "tests/app/score_reading.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;
using testdata::kAppFixtures;
using testdata::kScores;
using testdata::ReadBytes;

class PicturesCommand : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(folder_, ""); }

  // The command runs inside the test process with new streams each time, so out_ and err_ hold
  // only what the latest run wrote.
  int Brenvar(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = app::RunBrenvar(args, out, err);
    out_ = out.str();
    err_ = err.str();
    return status;
  }
  // Names are collected in a set because a directory is listed in no particular order. Subfolders
  // are listed by name too, so a temporary folder left behind would show up.
  std::set<std::string> Files(const std::string& dir) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }

  const app::WorkFolder work_{"pictures_command_test."};
  const std::string& folder_ = work_.path();
  std::string out_, err_;
};

// PNG stores its numbers with the highest byte first. The cast to unsigned char comes before the
// widening because char may be signed: 0x89 would otherwise become 0xFFFFFF89. The caller makes
// sure that four bytes are there.
uint32_t BigEndian(const std::string& bytes, size_t at) {
  const auto byte = [&](size_t k) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + k]));
  };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// This is PNG's Paeth predictor, with a the byte to the left, b the one above and c the one above
// left. It picks whichever is nearest to a + b - c, and on a tie prefers a, then b. For 10, 20 and
// 15 the estimate is 15, so c is chosen.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The red pixels of an 8-bit RGB or RGBA PNG, or -1 when the file is not one.
int RedPixels(const std::string& path) {
  const std::string png = ReadBytes(path);
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return -1;
  uint32_t width = 0, height = 0;
  int channels = 0;
  std::string compressed;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum. The data therefore
  // starts at 8, and the next chunk is 12 bytes plus the length further on.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = BigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      width = BigEndian(png, at + 8);
      height = BigEndian(png, at + 12);
      const int depth = png[at + 16], color = png[at + 17];
      // Color type 2 is RGB and 6 is RGBA. Other types, such as gray or palette images, have no
      // separate red, green and blue bytes to compare.
      if (depth != 8 || (color != 2 && color != 6)) return -1;
      channels = color == 2 ? 3 : 4;
    }
    // The image data may be split over several IDAT chunks that form one zlib stream, so they are
    // joined before being unpacked.
    if (type == "IDAT") compressed += png.substr(at + 8, length);
    at += 12 + length;
  }
  const size_t stride = size_t{width} * channels;
  // Each row is stored with one filter byte in front: an RGB image 10 pixels wide has rows of 31
  // bytes.
  std::vector<unsigned char> raw((stride + 1) * height);
  // uncompress reads the room available from size and writes back the number of bytes it produced.
  // That number must match exactly, or the image is incomplete.
  uLongf size = raw.size();
  if (channels == 0 ||
      uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) !=
          Z_OK ||
      size != raw.size()) {
    return -1;
  }
  // The filters of the first row refer to a row above it, which PNG defines as all zeros.
  std::vector<unsigned char> previous(stride, 0), row(stride);
  int red = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    const unsigned char* line = &raw[y * (stride + 1) + 1];
    for (size_t x = 0; x < stride; ++x) {
      // Left means the same channel of the pixel before, so it lies 3 or 4 bytes back; in front of
      // the first pixel it counts as 0.
      const int left = x >= static_cast<size_t>(channels) ? row[x - channels] : 0;
      const int up = previous[x];
      const int upLeft = x >= static_cast<size_t>(channels) ? previous[x - channels] : 0;
      const int predictor = filter == 1   ? left
                            : filter == 2 ? up
                            : filter == 3 ? (left + up) / 2
                            : filter == 4 ? Paeth(left, up, upLeft)
                                          : 0;
      // The sum wraps at 256, as PNG requires: 200 + 100 gives 44.
      row[x] = static_cast<unsigned char>(line[x] + predictor);
    }
    for (size_t x = 0; x < stride; x += channels) {
      // Strong red with little green and blue counts. Black, white and gray never do, nor does a
      // pale edge such as 255, 128, 128, so a page without red notes gives 0.
      if (row[x] > 160 && row[x + 1] < 80 && row[x + 2] < 80) ++red;
    }
    // The finished row becomes the one above for the next pass. The old buffer can be reused as it
    // is, because every byte in it is written before it is read.
    previous.swap(row);
  }
  return red;
}

TEST_F(PicturesCommand, DrawsTheSelectionBeforeAndAfterWithTheChangesInRed) {
  const std::string dir = folder_ + "/pictures";
  ASSERT_EQ(
      Brenvar({"pictures", kAppFixtures + "two_parts.musicxml", "-c", "quarters", "--out", dir, "--check"}),
      app::kExitOk)
      << err_;
  // The 10 marked before are the 5 + 1 + 4 notes and rests that change. A deleted rest is not
  // there to be marked afterwards, so the two counts differ.
  EXPECT_THAT(out_, HasSubstr("5 notes lengthened, 1 rest shortened, 4 rests deleted; wrote " + dir +
                              "/before.png (10 marked) and " + dir + "/after.png (7 marked)\n"));
  EXPECT_EQ(Files(dir), (std::set<std::string>{"before.png", "after.png"}));  // no temporary folder left
  // The number of red pixels depends on how LilyPond draws, so only a floor is checked. A file
  // that cannot be decoded gives -1 and fails here as well.
  EXPECT_GT(RedPixels(dir + "/before.png"), 100);
  EXPECT_GT(RedPixels(dir + "/after.png"), 100);
  EXPECT_NE(ReadBytes(dir + "/before.png"), ReadBytes(dir + "/after.png"));
}

// Nothing changes in the piano's measure 12, nor anywhere in the real score's first measures (a pickup,
// chord symbols, a repeat): both pictures are drawn, and nothing in them is red.
TEST_F(PicturesCommand, MarksNothingWhereNothingChanges) {
  const struct {
    std::string score;
    std::vector<std::string> selection;
  } rows[] = {
      {kAppFixtures + "two_parts.musicxml", {"--parts", "Piano", "--measures", "12"}},
      {kScores + "Unclaimed_Gift.musicxml", {"--measures", "0-4"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.score);
    const std::string dir = folder_ + "/" + fs::path(row.score).stem().string();
    std::vector<std::string> args{"pictures", row.score, "-c", "quarters", "--out", dir};
    args.insert(args.end(), row.selection.begin(), row.selection.end());
    ASSERT_EQ(Brenvar(args), app::kExitOk) << err_;
    EXPECT_THAT(out_, HasSubstr("(0 marked) and "));
    // Exactly 0 also shows that the picture could be decoded, as the reader gives -1 otherwise.
    EXPECT_EQ(RedPixels(dir + "/before.png"), 0);
    EXPECT_EQ(RedPixels(dir + "/after.png"), 0);
    // With no change and no mark, both excerpts hold the same music, so the drawings must agree
    // byte for byte.
    EXPECT_EQ(ReadBytes(dir + "/before.png"), ReadBytes(dir + "/after.png"));
  }
}

// A score of one measure whose {NAME}, {TITLE}, {ALTER} and {LYRICS} come from a table row.
constexpr const char* kHostileScore = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  {TITLE}
  <part-list><score-part id="P1">{NAME}</score-part></part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type></time></attributes>
      <note><pitch><step>C</step>{ALTER}<octave>4</octave></pitch><duration>1</duration><voice>1</voice>
        <type>quarter</type>{LYRIC1}</note>
      <note><pitch><step>D</step><octave>4</octave></pitch><duration>1</duration><voice>1</voice>
        <type>quarter</type>{LYRIC2}</note>
    </measure>
  </part>
</score-partwise>
)";

// The search goes on after the inserted text, so a replacement may contain the text it replaces.
// The test below depends on this: SENTINEL becomes a path that itself ends in SENTINEL, and
// searching again from the same place would never end. The text to replace must not be empty.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// musicxml2ly evaluates <alter> as Python and escapes quotes but not backslashes in LilyPond strings; each
// row would run a command that makes SENTINEL. The Scheme needs no quotes, which musicxml2ly escapes.
TEST_F(PicturesCommand, RunsNothingThatAScoreHolds) {
  // The entity &gt; keeps the score valid XML and is read back as >. The words of the command are
  // made from symbols, which takes no double quotes.
  const std::string scheme =
      "#(system (string-append (symbol-&gt;string (quote touch)) (string #\\space) "
      "(symbol-&gt;string (quote SENTINEL))))";
  const struct {
    const char* label;
    std::string key, value;
  } rows[] = {
      {"Python in an alter", "{ALTER}", "<alter>__import__(\"os\").system(\"touch SENTINEL\")</alter>"},
      {"a part name ending in a backslash", "{NAME}",
       "<part-name>Violin\\</part-name><part-abbreviation>" + scheme + "</part-abbreviation>"},
      {"a title ending in a backslash", "{TITLE}",
       "<work><work-title>Song\\</work-title></work><movement-title>" + scheme + "</movement-title>"},
      {"a lyric ending in a backslash", "{LYRIC1}",
       "<lyric><text>la\\</text></lyric></note><note><chord/><pitch><step>E</step><octave>4</octave></pitch>"
       "<duration>1</duration><voice>1</voice><type>quarter</type><lyric><text>" +
           scheme + "</text></lyric>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string sentinel = folder_ + "/SENTINEL";
    std::string score = Replaced(kHostileScore, row.key, row.value);
    // The row's own placeholder is already filled, so this clears only the others. The part name
    // gets an ordinary value, as a part needs one.
    for (const char* key : {"{NAME}", "{TITLE}", "{ALTER}", "{LYRIC1}", "{LYRIC2}"})
      score = Replaced(score, key, std::string(key) == "{NAME}" ? "<part-name>Violin</part-name>" : "");
    // This comes last because the row's value brings the word SENTINEL in. With the folder in the
    // name, the file would appear there whatever the working folder of the program that made it.
    score = Replaced(score, "SENTINEL", sentinel);
    const std::string path = folder_ + "/hostile.musicxml";
    std::ofstream(path, std::ios::binary) << score;
    const std::string dir = folder_ + "/pictures";
    // The score must still be drawn: refusing it would also leave no sentinel, but is not what is
    // expected.
    EXPECT_EQ(Brenvar({"pictures", path, "-c", "quarters", "--out", dir}), app::kExitOk) << err_;
    EXPECT_FALSE(fs::exists(sentinel));
    EXPECT_EQ(Files(dir), (std::set<std::string>{"before.png", "after.png"}));
    std::error_code ignored;
    // A sentinel left by one row would make the rows after it fail too. The error code keeps
    // remove from throwing.
    fs::remove(sentinel, ignored);
  }
}

TEST_F(PicturesCommand, NamesAMissingLilyPondAndLeavesThePreviousPictures) {
  const std::string dir = folder_ + "/pictures";
  fs::create_directories(dir);
  std::ofstream(dir + "/before.png") << "previous";
  // The value is copied into a string because setenv may invalidate the pointer that getenv
  // returned.
  const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", folder_.c_str(), 1);  // a folder without musicxml2ly or lilypond
  const int status = Brenvar({"pictures", kAppFixtures + "two_parts.musicxml", "-c", "8ths", "--out", dir});
  // PATH belongs to the whole process, so it is put back before anything is checked; later tests
  // need it to find the programs.
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(status, app::kExitError);
  // Both engravings fail, and both say so.
  EXPECT_THAT(err_, HasSubstr("two_parts.musicxml: before: musicxml2ly is not installed"));
  EXPECT_THAT(err_, HasSubstr("; after: musicxml2ly is not installed"));
  // No after.png appears, and the earlier before.png keeps its content: a failed run leaves the
  // folder as it was.
  EXPECT_EQ(Files(dir), (std::set<std::string>{"before.png"}));
  EXPECT_EQ(ReadBytes(dir + "/before.png"), "previous");
}

TEST_F(PicturesCommand, RefusesAnOutFolderThatIsAFile) {
  const std::string file = folder_ + "/taken";
  std::ofstream(file) << "x";
  // The path exists but is a plain file, so no folder can be made there. The command reports this
  // by name and leaves the file's content alone.
  EXPECT_EQ(Brenvar({"pictures", kAppFixtures + "two_parts.musicxml", "-c", "8ths", "--out", file}),
            app::kExitError);
  EXPECT_THAT(err_, HasSubstr(file + ": cannot make this folder"));
  EXPECT_EQ(ReadBytes(file), "x");
}

}  // namespace
