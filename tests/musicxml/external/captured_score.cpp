// Captures of a score as MusicXML text; see tests/musicxml/external/captured_score.h.
#include "tests/musicxml/external/captured_score.h"

#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string_view>
#include <utility>

#include "app/capture.h"
#include "app/midi_file.h"
#include "app/performance.h"
#include "app/played_capture.h"
#include "app/quantized_capture.h"
#include "app/written_music.h"
#include "musicxml/reader.h"
#include "musicxml/writer.h"
#include "tests/musicxml/external/quarter_shortening.h"

namespace musicxml {
namespace {

using GapKey = std::pair<simhost::LayerKey, int>;  // a layer and a written entry's index in it

struct Gap {
  int16_t captured = 0;  // the note's duration units as captured
  int16_t rests = 0;     // the units of the rests after it
};

// On the grid of 1024th notes: the host's units (4 to a 1024th) say it exactly.
bool OnTheGrid(const Fraction& quarters) { return 256 % quarters.den() == 0; }

std::string Text(const pugi::xml_document& xml) {
  std::ostringstream text;
  xml.save(text, "  ", pugi::format_raw);
  return text.str();
}

// A rest of one division cut from the end of `notes` (a note or a chord, in divisions made twice as fine
// first, so that each lasts two or more), in its voice, staff and ratio: the writer gives it the gap. A
// rest of no length would have no entry.
void AddPlaceholder(std::span<const pugi::xml_node> notes) {
  for (pugi::xml_node note : notes) {
    pugi::xml_text duration = note.child("duration").text();
    duration.set(duration.as_double() - 1);
  }
  const pugi::xml_node note = notes.back();
  pugi::xml_node rest = note.parent().insert_child_after("note", note);
  rest.append_child("rest");
  rest.append_child("duration").text().set("1");
  if (note.child("voice")) rest.append_copy(note.child("voice"));
  rest.append_child("type").text().set("128th");
  if (note.child("time-modification")) rest.append_copy(note.child("time-modification"));
  if (note.child("staff")) rest.append_copy(note.child("staff"));
  // A bracket that ended on the note ends on its rests, as real-time entry writes them.
  for (pugi::xml_node member : notes) {
    for (pugi::xml_node notations = member.child("notations"); notations;) {
      const pugi::xml_node next = notations.next_sibling("notations");
      for (pugi::xml_node tuplet = notations.child("tuplet"); tuplet;) {
        const pugi::xml_node after = tuplet.next_sibling("tuplet");
        if (std::string_view(tuplet.attribute("type").value()) == "stop") {
          pugi::xml_node moved =
              rest.child("notations") ? rest.child("notations") : rest.append_child("notations");
          moved.append_copy(tuplet);
          notations.remove_child(tuplet);
        }
        tuplet = after;
      }
      if (!notations.first_child()) member.remove_child(notations);
      notations = next;
    }
  }
}

Result<std::string> SimpleCapture(const std::string& path, uint64_t seed) {
  std::set<simhost::LayerKey> refused;  // layers the writer would not write: left as written
  for (;;) {
    Result<ImportedScore> score = ReadScoreAt(path);
    if (!score.ok()) return {std::nullopt, score.error};
    app::CaptureOptions options;
    options.generatorStart = seed;
    const app::Capture capture = app::CaptureScore(*score.value, options);
    ScaleDivisions(*score.value->xml, 2);
    std::map<GapKey, Gap> gaps;
    for (const app::CapturedNote& note : capture.notes) {
      if (refused.count(note.key) != 0) continue;
      const EntrySource& source =
          score.value->sources.at(note.key).at(static_cast<size_t>(note.writtenIndex));
      const std::optional<Fraction> end = source.start.Plus(source.duration);
      if (!end || !OnTheGrid(source.start) || !OnTheGrid(*end)) continue;
      AddPlaceholder(source.elements);
      gaps[{note.key, note.writtenIndex}] = {note.captured,
                                             static_cast<int16_t>(note.written - note.captured)};
    }
    if (gaps.empty()) return {std::string(), {}};

    ScoreFile file;
    file.path = path + " (simple capture)";
    file.xml = Text(*score.value->xml);
    file.bytes = file.xml;
    Result<ImportedScore> placed = ReadScore(std::move(file));
    if (!placed.ok()) return {std::nullopt, placed.error};
    simhost::Document after = placed.value->document;
    for (const auto& [key, sources] : placed.value->sources) {
      std::vector<host::EntryRecord>& records = after.layers.at(key).entries;
      int written = 0;           // entries of the written layer before sources[i]
      bool placeholder = false;  // sources[i - 1] was one
      for (size_t i = 0; i < sources.size(); ++i) {
        const auto gap = i == 0 || placeholder ? gaps.end() : gaps.find({key, written - 1});
        placeholder = gap != gaps.end() && sources[i].kind == EntrySource::Kind::Rest;
        if (placeholder) {
          records[i - 1].duration = gap->second.captured;
          records[i].position = records[i - 1].position + gap->second.captured;
          records[i].duration = gap->second.rests;
        } else {
          ++written;
        }
      }
    }
    const std::vector<UnsaidLayer> unsaid = UnsaidLayers(*placed.value, after);
    if (!unsaid.empty()) {
      for (const UnsaidLayer& layer : unsaid) refused.insert(layer.key);
      continue;
    }
    Result<WriteBackResult> back = WriteBack(*placed.value, after);
    if (!back.ok()) return {std::nullopt, back.error};
    return {std::move(back.value->xml), {}};
  }
}

}  // namespace

std::optional<app::CaptureKind> ParseCaptureKind(const std::string& name) {
  for (const app::CaptureKind kind :
       {app::CaptureKind::Simple, app::CaptureKind::Quantized, app::CaptureKind::Played})
    if (app::CaptureName(kind) == name) return kind;
  return std::nullopt;
}

Result<std::string> CapturedScoreText(const std::string& path, app::CaptureKind kind, uint64_t seed) {
  if (kind == app::CaptureKind::Simple) return SimpleCapture(path, seed);
  Result<ImportedScore> score = ReadScoreAt(path);
  if (!score.ok()) return {std::nullopt, score.error};
  const app::WrittenMusic written = app::ReadWrittenMusic(*score.value);
  if (written.notes.empty()) return {std::string(), {}};
  app::PerformanceOptions options;
  options.generatorStart = seed;
  const std::vector<app::PlayedNote> performance = app::Perform(written, options);
  if (kind == app::CaptureKind::Quantized)
    return {app::QuantizedScoreText(*score.value, written, performance), {}};
  Result<ImportedScore> played =
      app::ImportPerformance(app::PerformanceSong(*score.value, written, performance), path);
  if (!played.ok()) return {std::nullopt, played.error};
  return {played.value->file.xml, {}};
}

}  // namespace musicxml
