// The performance as a Standard MIDI File; see app/midi_file.h.
#include "app/midi_file.h"

#if !defined(BRENVAR_NO_MIDI_FILES)
#include <smf.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

namespace app {
namespace {

// Pulses from the start, never before it (an onset played early on the first beat).
int Pulses(double ms, double tempo) {
  // There are 1024 units to a quarter, so 512 units become 240 pulses, and an onset 100 units
  // before the start rounds to -47 and is raised to 0.
  return std::max(0, static_cast<int>(std::lround(MsToUnits(ms, tempo) * kPulsesPerQuarter / 1024.0)));
}

// Replaces each character outside printable ASCII by one question mark. UTF-8 continuation bytes
// are skipped, so the two bytes of the umlaut in "Flöte" give "Fl?te" and not two marks.
std::string Printable(const std::string& text) {
  std::string plain;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;
    plain += byte >= 0x20 && byte < 0x7F ? c : '?';
  }
  return plain;
}

// MusicXML counts programs from 1 and MIDI from 0, so 41 becomes 40. A missing or unreadable
// number comes out of atoi as 0, fails the range test and ends in the default 0.
int Program(const musicxml::ImportedScore& score, const std::string& id) {
  for (const pugi::xml_node part : score.xml->document_element().child("part-list").children("score-part")) {
    if (id != part.attribute("id").value()) continue;
    const int program = std::atoi(part.child("midi-instrument").child_value("midi-program"));
    if (program >= 1 && program <= 128) return program - 1;
  }
  return 0;
}

// The time signature a measure of `units` is written in: its own when it fills it, else its length in the
// largest of quarters, 8ths, 16ths and 32nds that counts it whole.
MidiTimeSignature TimeOf(const WrittenMeasure& measure, int pulse) {
  MidiTimeSignature time{pulse, measure.beats, measure.beatType};
  // A whole note is 4096 units, so 3/4 fills 3 * 4096 / 4 = 3072 units and a measure of that
  // length keeps its signature.
  if (measure.length == int64_t{measure.beats} * 4096 / measure.beatType) return time;
  for (const int type : {4, 8, 16, 32}) {
    // The note values are 1024, 512, 256 and 128 units. In 4/4, a pickup of 1536 is no multiple of
    // 1024 but holds three of 512, so it becomes 3/8.
    if (measure.length % (4096 / type) == 0 && measure.length > 0) {
      time.beats = static_cast<int>(measure.length / (4096 / type));
      time.beatType = type;
      return time;
    }
  }
  // A length of zero, or one that even 32nds do not divide, falls back to the written signature.
  return time;
}

#if !defined(BRENVAR_NO_MIDI_FILES)
// Deleting the smf_t frees the tracks and events attached to it as well, so an early return from
// WriteMidiFile needs no other cleanup.
struct SmfDeleter {
  void operator()(smf_t* smf) const { smf_delete(smf); }
};

// Passes a failed event creation on as false, which lets the caller chain its additions and test
// once. An added event belongs to the track.
bool Add(smf_track_t* track, smf_event_t* event, int pulse) {
  if (event == nullptr) return false;
  smf_track_add_event_pulses(track, event, pulse);
  return true;
}
#endif

}  // namespace

MidiSong PerformanceSong(const musicxml::ImportedScore& score, const WrittenMusic& music,
                         const std::vector<PlayedNote>& performance) {
  MidiSong song;
  // A minute has 60,000,000 microseconds, so a tempo of 100 quarters gives 600000.
  song.microsPerQuarter = static_cast<int>(std::lround(60'000'000.0 / music.tempo));
  for (size_t m = 0; m < music.measures.size(); ++m) {
    const int pulse = static_cast<int>(music.measures[m].start * kPulsesPerQuarter / 1024);
    const MidiTimeSignature time = TimeOf(music.measures[m], pulse);
    // Only a change is recorded: a one-quarter pickup in 4/4 gives 1/4 at pulse 0 and 4/4 at 480,
    // and full measures after it add nothing.
    if (song.times.empty() || song.times.back().beats != time.beats ||
        song.times.back().beatType != time.beatType)
      song.times.push_back(time);
  }
  int channel = 0;
  for (const musicxml::PartSource& part : score.parts) {
    MidiTrack track;
    track.name = Printable(part.name.empty() ? part.id : part.name);
    track.channel = channel;
    track.program = Program(score, part.id);
    // Steps from 8 to 10, past the drum channel, and from 15 back to 0. That leaves 15 channels,
    // so a sixteenth part shares channel 0 with the first.
    channel = channel == 15 ? 0 : channel + 1 == 9 ? 10 : channel + 1;
    song.tracks.push_back(track);
  }
  // Each key's notes in each part, with whether they are tied on, by onset.
  struct Struck {
    MidiNote note;
    bool tiedOn = false;
  };
  // Keyed by part and key. A chord is split into its keys here, so ties and overlaps are settled
  // for each key alone.
  std::map<std::pair<int, int>, std::vector<Struck>> keys;
  for (const PlayedNote& played : performance) {
    const WrittenNote& written = music.notes.at(static_cast<size_t>(played.written));
    for (const int key : written.pitches) {
      Struck struck{{key, Pulses(played.onset, music.tempo), Pulses(played.release, music.tempo)},
                    written.tiedOn};
      // A release that rounds to the onset's pulse, or lies before it, is moved one pulse after
      // it, to keep on below off.
      struck.note.off = std::max(struck.note.off, struck.note.on + 1);
      keys[{written.part, key}].push_back(struck);
    }
  }
  for (auto& [where, struck] : keys) {
    std::stable_sort(struck.begin(), struck.end(),
                     [](const Struck& a, const Struck& b) { return a.note.on < b.note.on; });
    std::vector<MidiNote>& notes = song.tracks.at(static_cast<size_t>(where.first)).notes;
    for (size_t i = 0; i < struck.size(); ++i) {
      MidiNote note = struck[i].note;
      // A tie: held through into its continuation, released where that is.
      while (struck[i].tiedOn && i + 1 < struck.size() && struck[i + 1].note.on == struck[i].note.off) {
        // Moving i on uses up the continuation, so the outer loop does not add it again. Tied
        // notes at 0 to 480 and 480 to 960, followed by one at 960 to 1200, become a single note
        // from 0 to 1200.
        ++i;
        note.off = struck[i].note.off;
      }
      // Here i is the last note of a tie, so i + 1 is a new strike. A release at 500 or at 480
      // before an onset at 480 becomes 479; the maximum keeps one pulse when both start together.
      if (i + 1 < struck.size() && note.off >= struck[i + 1].note.on)
        note.off = std::max(note.on + 1, struck[i + 1].note.on - 1);
      notes.push_back(note);
    }
  }
  for (MidiTrack& track : song.tracks) {
    // The notes were gathered key by key, so they are put back in order of time here.
    std::stable_sort(track.notes.begin(), track.notes.end(), [](const MidiNote& a, const MidiNote& b) {
      return a.on != b.on ? a.on < b.on : a.key < b.key;
    });
  }
  return song;
}

#if defined(BRENVAR_NO_MIDI_FILES)
// The page's WebAssembly build has no libsmf, and runs no study.
musicxml::Status WriteMidiFile(const MidiSong&, const std::string& path) {
  return musicxml::Fail(path + ": this build writes no MIDI files");
}
#else
musicxml::Status WriteMidiFile(const MidiSong& song, const std::string& path) {
  const std::unique_ptr<smf_t, SmfDeleter> smf(smf_new());
  if (!smf || smf_set_ppqn(smf.get(), kPulsesPerQuarter) != 0) {
    return musicxml::Fail("libsmf cannot make a MIDI file");
  }
  smf_track_t* conductor = smf_track_new();
  if (conductor == nullptr) {
    return musicxml::Fail("libsmf cannot make a MIDI track");
  }
  smf_add_track(smf.get(), conductor);
  const int micros = song.microsPerQuarter;
  // The tempo is a 24-bit number with its high byte first: 600000 is 0x0927C0, written as 09, 27,
  // C0.
  unsigned char tempo[] = {0xFF,
                           0x51,
                           0x03,
                           static_cast<unsigned char>(micros >> 16),
                           static_cast<unsigned char>(micros >> 8),
                           static_cast<unsigned char>(micros)};
  // After a first failure ok stays false and the && chains below create no further events; the
  // result is tested once, before saving.
  bool ok = Add(conductor, smf_event_new_from_pointer(tempo, sizeof tempo), 0);
  for (const MidiTimeSignature& time : song.times) {
    // The file stores the beat type as a power of two, so 8 is written as 3.
    int power = 0;
    while ((1 << power) < time.beatType) ++power;
    unsigned char signature[] = {
        0xFF, 0x58, 0x04, static_cast<unsigned char>(time.beats), static_cast<unsigned char>(power), 24, 8};
    ok = ok && Add(conductor, smf_event_new_from_pointer(signature, sizeof signature), time.pulse);
  }
  for (const MidiTrack& part : song.tracks) {
    smf_track_t* track = smf_track_new();
    if (track == nullptr) {
      return musicxml::Fail("libsmf cannot make a MIDI track");
    }
    // From here the smf owns the track and frees it with itself.
    smf_add_track(smf.get(), track);
    ok = ok && Add(track, smf_event_new_textual(3, part.name.c_str()), 0);
    // A program change has one data byte; the -1 tells libsmf that there is no third byte.
    ok = ok && Add(track, smf_event_new_from_bytes(0xC0 | part.channel, part.program, -1), 0);
    // Every note-off of a pulse before the note-ons of that pulse.
    std::vector<std::tuple<int, int, int>> ordered;  // pulse, 0 for an off and 1 for an on, the note
    for (size_t n = 0; n < part.notes.size(); ++n) {
      ordered.emplace_back(part.notes[n].on, 1, static_cast<int>(n));
      ordered.emplace_back(part.notes[n].off, 0, static_cast<int>(n));
    }
    // Tuples compare by pulse, then by 0 before 1, then by the note's index, which gives the order
    // wanted without a comparison of its own.
    std::stable_sort(ordered.begin(), ordered.end());
    for (const auto& [pulse, on, n] : ordered) {
      const MidiNote& note = part.notes[static_cast<size_t>(n)];
      ok =
          ok && Add(track, smf_event_new_from_bytes((on ? 0x90 : 0x80) | part.channel, note.key, on ? 80 : 0),
                    pulse);
    }
  }
  if (!ok) {
    return musicxml::Fail("libsmf cannot make a MIDI event");
  }
  if (smf_save(smf.get(), path.c_str()) != 0) {
    return musicxml::Fail(path + ": libsmf cannot write the MIDI file");
  }
  return musicxml::Ok();
}
#endif

}  // namespace app
