// Tests of the seeded performance and its MIDI file: a hand-worked fixture (tempo, a pickup, a tie, a chord)
// with fixed gaps, the draws the seed gives, and the file libsmf writes read back.
#include "app/midi_file.h"

#include <gtest/gtest.h>
#include <smf.h>

#include <random>
#include <vector>

#include "app/capture.h"
#include "app/work_folder.h"
#include "tests/app/score_reading.h"

namespace {

using testdata::kAppFixtures;
using testdata::ReadTestScore;

// No jitter, every release 100 ms early, none held: the fixture's performance by hand.
app::PerformanceOptions Fixed() {
  // With the smallest and the largest gap both at 100, there is only one gap to draw, and with no
  // jitter and no held notes the seed has no influence on the times. That is what lets the tests
  // below state them as plain numbers.
  return {.generatorStart = 1, .jitterMs = 0, .minGapMs = 100, .maxGapMs = 100, .heldPercent = 0};
}

TEST(Perform, PlaysAtTheScoresTempoAndHoldsTies) {
  const musicxml::ImportedScore score = ReadTestScore(kAppFixtures + "performance.musicxml");
  const app::WrittenMusic music = app::ReadWrittenMusic(score);
  EXPECT_TRUE(music.tempoGiven);
  EXPECT_EQ(music.tempo, 120.0);  // a quarter = 500 ms
  const std::vector<app::PlayedNote> played = app::Perform(music, Fixed());
  // G (pickup), C, D tied on, D, the chord, F.
  std::vector<std::pair<double, double>> times;
  for (const app::PlayedNote& note : played) times.emplace_back(note.onset, note.release);
  // A quarter lasts 500 ms, so G is written from 0 to 500 and released at 400. The tied D is held
  // to its full end at 1500, and the gap comes off only at the end of its continuation: 2000 - 100
  // = 1900. The chord is one entry here, 2500 to 3500 less 100.
  EXPECT_EQ(times, (std::vector<std::pair<double, double>>{
                       {0, 400}, {500, 900}, {1000, 1500}, {1500, 1900}, {2500, 3400}, {3500, 4400}}));
}

TEST(Perform, DrawsJitterHoldAndGapFromTheSeedInThatOrder) {
  const musicxml::ImportedScore score = ReadTestScore(kAppFixtures + "performance.musicxml");
  const app::WrittenMusic music = app::ReadWrittenMusic(score);
  const app::PerformanceOptions options{.generatorStart = 7};
  const std::vector<app::PlayedNote> played = app::Perform(music, options);
  // The test repeats the draws with a generator of the same kind and seed. Each draw moves the
  // generator on, so changing their order or leaving one out changes the values that follow.
  std::mt19937_64 generator(7);
  // A draw from 0 to 16 less 8 gives a jitter of -8 to 8 ms.
  const auto jitter = static_cast<int>(app::DrawBelow(generator, 17)) - 8;
  const bool held = app::DrawBelow(generator, 100) < 8;
  // The gap is drawn whether or not the note is held, and runs from 20 to 120 ms.
  const auto gap = 20 + static_cast<int>(app::DrawBelow(generator, 101));
  EXPECT_EQ(played[0].onset, jitter);
  // The first note is written to end at 500. A held one is released 10 to 60 ms after that: a gap
  // of 120 gives 120 % 51 = 18, so 528. Otherwise the same gap comes off the end, giving 380. The
  // jitter moves the onset and not the release.
  EXPECT_EQ(played[0].release, held ? 500 + 10 + gap % 51 : 500 - gap);
  for (const app::PlayedNote& note : played) {
    EXPECT_LT(note.onset, note.release);
  }
  EXPECT_EQ(played[3].onset, 1500);  // a tie's continuation is not struck again
  EXPECT_EQ(played[2].release, 1500);
}

TEST(PerformanceSong, GivesTempoBarsAndOneNoteForATie) {
  const musicxml::ImportedScore score = ReadTestScore(kAppFixtures + "performance.musicxml");
  const app::WrittenMusic music = app::ReadWrittenMusic(score);
  const app::MidiSong song = app::PerformanceSong(score, music, app::Perform(music, Fixed()));
  EXPECT_EQ(song.microsPerQuarter, 500000);
  // The pickup is one quarter long, 480 pulses, so it gets a time signature of its own, and the
  // 4/4 begins where it ends.
  ASSERT_EQ(song.times.size(), 2u);  // the pickup in 1/4, then 4/4 from its end
  EXPECT_EQ(song.times[0].pulse, 0);
  EXPECT_EQ(song.times[0].beats, 1);
  EXPECT_EQ(song.times[1].pulse, 480);
  EXPECT_EQ(song.times[1].beats, 4);
  ASSERT_EQ(song.tracks.size(), 1u);
  EXPECT_EQ(song.tracks[0].name, "Flute");
  // Programs count from 0 here, so General MIDI's flute, number 74 when counted from 1, is 73.
  EXPECT_EQ(song.tracks[0].program, 73);
  std::vector<std::tuple<int, int, int>> notes;
  // Each chord note is listed by itself, and the two halves of the tied D are a single note from
  // 960 to 1824, which is 1900 ms * 24/25.
  for (const app::MidiNote& note : song.tracks[0].notes) notes.emplace_back(note.key, note.on, note.off);
  // 480 pulses a quarter = 500 ms: a pulse is 25/24 ms.
  EXPECT_EQ(notes, (std::vector<std::tuple<int, int, int>>{{67, 0, 384},
                                                           {72, 480, 864},
                                                           {74, 960, 1824},
                                                           {76, 2400, 3264},
                                                           {79, 2400, 3264},
                                                           {77, 3360, 4224}}));
}

TEST(WriteMidiFile, WritesWhatLibsmfReadsBack) {
  const musicxml::ImportedScore score = ReadTestScore(kAppFixtures + "performance.musicxml");
  const app::WrittenMusic music = app::ReadWrittenMusic(score);
  const app::MidiSong song = app::PerformanceSong(score, music, app::Perform(music, Fixed()));
  const app::WorkFolder folder("midi_file_test.");
  ASSERT_NE(folder.path(), "");
  const std::string path = folder.path() + "/performance.mid";
  const musicxml::Status written = app::WriteMidiFile(song, path);
  ASSERT_TRUE(written.ok()) << written.error;

  smf_t* smf = smf_load(path.c_str());
  ASSERT_NE(smf, nullptr);
  EXPECT_EQ(smf->ppqn, app::kPulsesPerQuarter);
  // The song has one track of notes and the file has two. libsmf counts tracks from 1, and the
  // notes below are all on track 2.
  EXPECT_EQ(smf->number_of_tracks, 2);
  std::vector<std::tuple<int, int, int>> ons;  // pulse, key, track
  int tempo = 0;
  // libsmf hands out the events of all tracks together in order of time, and null after the last
  // one.
  for (smf_event_t* event; (event = smf_get_next_event(smf)) != nullptr;) {
    const unsigned char* bytes = event->midi_buffer;
    // FF 51 is the tempo event. Its third byte is the length, and the next three hold the
    // microseconds per quarter, highest byte first: 07 A1 20 is 500000.
    if (bytes[0] == 0xFF && bytes[1] == 0x51) tempo = bytes[3] << 16 | bytes[4] << 8 | bytes[5];
    // The low four bits are the channel and are masked off. A note-on with velocity 0 means
    // note-off in MIDI, so it is not counted.
    if ((bytes[0] & 0xF0) == 0x90 && bytes[2] > 0)
      ons.emplace_back(event->time_pulses, bytes[1], event->track_number);
  }
  smf_delete(smf);
  EXPECT_EQ(tempo, 500000);
  EXPECT_EQ(ons, (std::vector<std::tuple<int, int, int>>{
                     {0, 67, 2}, {480, 72, 2}, {960, 74, 2}, {2400, 76, 2}, {2400, 79, 2}, {3360, 77, 2}}));
}

}  // namespace
