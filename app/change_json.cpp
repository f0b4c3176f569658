// The machine-readable report; see app/change_json.h.
#include "app/change_json.h"

namespace app {
namespace {

// The printed number of host measure `measure`, "" where there is none.
std::string Number(const musicxml::ImportedScore& score, int measure) {
  // Host measures count from 1. Testing for less than 1 first also keeps a negative number out of
  // the unsigned cast.
  if (measure < 1 || static_cast<size_t>(measure) > score.measures.size()) return "";
  return score.measures[static_cast<size_t>(measure - 1)].number;
}

}  // namespace

std::string JsonText(const nlohmann::ordered_json& json) {
  // ASCII escaping stays off, so names in other scripts remain readable. The replace handler
  // matters because the default one throws on invalid UTF-8.
  const std::string dumped = json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // The dump is valid UTF-8 whose structure is ASCII, so DEL and C2 80..C2 9F stand only inside strings.
  std::string text;
  text.reserve(dumped.size());
  for (size_t k = 0; k < dumped.size(); ++k) {
    const unsigned char byte = static_cast<unsigned char>(dumped[k]);
    // Here 0 stands for no next byte, which fails the range test below.
    const unsigned char next = k + 1 < dumped.size() ? static_cast<unsigned char>(dumped[k + 1]) : 0;
    if (byte == 0x7F) {
      text += "\\u007f";
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // For U+009B the bytes C2 9B give the prefix ending in 009 and then the digit b; the extra
      // step of k passes over the second byte.
      text += next < 0x90 ? "\\u008" : "\\u009";
      text += "0123456789abcdef"[next & 0x0F];
      ++k;
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

nlohmann::ordered_json ChangesJson(const ScoreJob& job, const JobChanges& changes) {
  const musicxml::ImportedScore& score = job.score;
  // An ordered_json prints its keys in the order they are first set, so the order of these
  // statements is the order in the report.
  nlohmann::ordered_json json;
  json["score"] = score.file.path;
  json["command"] = job.commandName;
  json["joinRests"] = job.joinRests;

  nlohmann::ordered_json selection = nlohmann::ordered_json::object();
  // Without regions, from and to are left out rather than set to empty text. Otherwise the first
  // region alone supplies the range.
  if (!job.regions.empty()) {
    selection["from"] = Number(score, job.regions.front().startMeasure);
    selection["to"] = Number(score, job.regions.front().endMeasure);
  }
  selection["parts"] = nlohmann::ordered_json::array();
  for (int part : SelectedParts(job))
    selection["parts"].push_back(score.parts.at(static_cast<size_t>(part)).id);
  json["selection"] = selection;

  json["counts"] = {{"notesLengthened", changes.counts.notesLengthened},
                    {"restsShortened", changes.counts.restsShortened},
                    {"restsRemoved", changes.counts.restsDeleted},
                    {"otherChanges", changes.counts.otherChanges}};

  json["changes"] = nlohmann::ordered_json::array();
  for (const simhost::MeasureChanges& cell : changes.cells) {
    if (!cell.changed) continue;
    // Staff numbers count from 1 while the layer, used for the voice below, counts from 0. A bad
    // index makes at() throw, which RunBrenvar reports as an internal error.
    const musicxml::StaffSource& staff = score.staves.at(static_cast<size_t>(cell.key.staff - 1));
    const musicxml::PartSource& part = score.parts.at(static_cast<size_t>(staff.partIndex));
    json["changes"].push_back({{"part", part.id},
                               {"partName", part.name},
                               {"staff", staff.staffInPart},
                               {"measure", Number(score, cell.key.measure)},
                               {"measureIndex", cell.key.measure},
                               {"voice", staff.voices.at(static_cast<size_t>(cell.key.layer))},
                               {"before", cell.before},
                               {"after", cell.after}});
  }

  // Carried voices go through the same builder as the writer's notes, so one change to NotesJson
  // alters both arrays.
  json["carried"] = NotesJson(score, CarriedInSelection(job));
  return json;
}

nlohmann::ordered_json NotesJson(const musicxml::ImportedScore& score,
                                 const std::vector<musicxml::ScoreNote>& notes) {
  nlohmann::ordered_json json = nlohmann::ordered_json::array();
  for (const musicxml::ScoreNote& note : notes) {
    const musicxml::ScorePlace& place = note.place;
    nlohmann::ordered_json item;
    item["part"] = score.parts.at(static_cast<size_t>(place.partIndex)).id;
    // A staff or measure of 0 means that the place has none, so its keys are left out.
    if (place.staff != 0) item["staff"] = score.staves.at(static_cast<size_t>(place.staff - 1)).staffInPart;
    if (place.measure != 0) {
      item["measure"] = Number(score, place.measure);
      item["measureIndex"] = place.measure;
    }
    if (!place.voice.empty()) item["voice"] = place.voice;
    if (const int line = musicxml::PlaceLine(score, place); line != 0) item["line"] = line;
    // Only a carried note gets a separate reason; for other kinds the wording under note has to
    // suffice.
    if (note.kind == musicxml::ScoreNote::Kind::Carried) item["reason"] = note.text;
    item["note"] = musicxml::NoteText(score, note);
    json.push_back(std::move(item));
  }
  return json;
}

}  // namespace app
