// The played capture through MuseScore's MIDI import; see app/played_capture.h.
#include "app/played_capture.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "app/external_program.h"
#include "app/work_folder.h"
#include "musicxml/reader.h"
#include "musicxml/score_file.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// MuseScore's MIDI import settings, as a musician would set them in its import panel for a performance
// whose tempo and bar lines are in the file: quantize to 16ths at most, not a human performance to be
// beat-tracked, staves not split, no pickup looked for (the file's time signatures give it).
constexpr const char* kImportOperations =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<MidiOptions><QuantValue>2</QuantValue><HumanPerformance>false</HumanPerformance>"
    "<SplitStaff>false</SplitStaff><RecognizePickupBar>false</RecognizePickupBar></MidiOptions>\n";

}  // namespace

musicxml::Result<musicxml::ImportedScore> ImportPerformance(const MidiSong& song, const std::string& name) {
  const WorkFolder folder("brenvar-import-");
  if (folder.path().empty()) return {std::nullopt, name + ": cannot make a temporary folder for the import"};
  if (musicxml::Status midi = WriteMidiFile(song, folder.path() + "/performance.mid"); !midi.ok())
    return {std::nullopt, name + ": " + midi.error};
  // MuseScore's lock file and Qt's runtime folder go into the import's folder and with it.
  const std::string runtime = folder.path() + "/runtime";
  if (::mkdir(runtime.c_str(), 0700) != 0)
    return {std::nullopt, name + ": cannot make a folder for the import"};
  const musicxml::Status operations =
      musicxml::WriteFileAtomically(folder.path() + "/operations.xml", kImportOperations);
  if (!operations.ok()) return {std::nullopt, name + ": " + operations.error};
  const musicxml::Status imported =
      RunProgram({kImporter, "-M", "operations.xml", "-o", "captured.musicxml", "performance.mid"},
                 folder.path(), folder.path() + "/mscore.log",
                 {{"QT_QPA_PLATFORM", "offscreen"}, {"TMPDIR", folder.path()}, {"XDG_RUNTIME_DIR", runtime}});
  if (!imported.ok()) return {std::nullopt, name + ": the MIDI import failed: " + imported.error};
  musicxml::Result<musicxml::ScoreFile> file = musicxml::ReadScoreFile(folder.path() + "/captured.musicxml");
  if (!file.ok()) return {std::nullopt, name + ": MuseScore's import does not read: " + file.error};
  file.value->path = name + " (as MuseScore imported its performance)";
  return musicxml::ReadScore(std::move(*file.value));
}

}  // namespace app
