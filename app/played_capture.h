// The played capture: a seeded performance written as a Standard MIDI File (app/midi_file.h) and imported by
// MuseScore 3, headless, in a temporary folder of its own; the MusicXML it writes is read back with the
// program's own reader. Used by the study's figures (app/study_figures.h) and its tests.
#pragma once

#include <string>

#include "app/midi_file.h"
#include "musicxml/imported_score.h"
#include "musicxml/score_file.h"

namespace app {

// The program that imports: MuseScore 3 as Debian installs it.
inline constexpr const char* kImporter = "mscore3";

// Writes `song` as performance.mid in a new folder under the system's temporary folder, with the import's
// settings as operations.xml (16ths at most, no beat tracking, no staff split), runs
// `mscore3 -M operations.xml -o captured.musicxml performance.mid` there (QT_QPA_PLATFORM=offscreen, its
// TMPDIR and XDG_RUNTIME_DIR in the folder too, so that nothing of it stays behind), reads
// captured.musicxml and removes the folder. `name` is the score's file as given, for messages; the result's
// file path is "NAME (as MuseScore imported its performance)". Errors: MuseScore is missing or fails (its
// log's last lines in the message), or what it wrote does not read.
musicxml::Result<musicxml::ImportedScore> ImportPerformance(const MidiSong& song, const std::string& name);

}  // namespace app
