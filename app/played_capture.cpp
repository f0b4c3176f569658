// The played capture through MuseScore's MIDI import; see app/played_capture.h.
#include "app/played_capture.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "app/external_program.h"
#include "musicxml/reader.h"
#include "musicxml/score_file.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the temporary folder, removed when this goes.
class ImportFolder {
 public:
  ImportFolder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "brenvar-import-XXXXXX").string();
    if (!ec && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ImportFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ImportFolder(const ImportFolder&) = delete;
  ImportFolder& operator=(const ImportFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;  // "" when it could not be made
};

// MuseScore's MIDI import settings, as a musician would set them in its import panel for a performance
// whose tempo and bar lines are in the file: quantize to 16ths at most, not a human performance to be
// beat-tracked, staves not split, no pickup looked for (the file's time signatures give it).
constexpr const char* kImportOperations =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<MidiOptions><QuantValue>2</QuantValue><HumanPerformance>false</HumanPerformance>"
    "<SplitStaff>false</SplitStaff><RecognizePickupBar>false</RecognizePickupBar></MidiOptions>\n";

}  // namespace

musicxml::Result<musicxml::ImportedScore> ImportPerformance(const MidiSong& song, const std::string& name) {
  const ImportFolder folder;
  if (folder.path().empty()) return {std::nullopt, name + ": cannot make a temporary folder for the import"};
  std::string error;
  if (!WriteMidiFile(song, folder.path() + "/performance.mid", &error))
    return {std::nullopt, name + ": " + error};
  // MuseScore's lock file and Qt's runtime folder go into the import's folder and with it.
  const std::string runtime = folder.path() + "/runtime";
  if (::mkdir(runtime.c_str(), 0700) != 0)
    return {std::nullopt, name + ": cannot make a folder for the import"};
  if (!musicxml::WriteFileAtomically(folder.path() + "/operations.xml", kImportOperations, &error))
    return {std::nullopt, name + ": " + error};
  if (!RunProgram(
          {kImporter, "-M", "operations.xml", "-o", "captured.musicxml", "performance.mid"}, folder.path(),
          folder.path() + "/mscore.log", &error,
          {{"QT_QPA_PLATFORM", "offscreen"}, {"TMPDIR", folder.path()}, {"XDG_RUNTIME_DIR", runtime}}))
    return {std::nullopt, name + ": the MIDI import failed: " + error};
  musicxml::Result<musicxml::ScoreFile> file = musicxml::ReadScoreFile(folder.path() + "/captured.musicxml");
  if (!file.ok()) return {std::nullopt, name + ": MuseScore's import does not read: " + file.error};
  file.value->path = name + " (as MuseScore imported its performance)";
  return musicxml::ReadScore(std::move(*file.value));
}

}  // namespace app
