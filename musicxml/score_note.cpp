// Places and notes of a score worded; see musicxml/score_note.h.
#include "musicxml/score_note.h"

#include "musicxml/imported_score.h"
#include "musicxml/reasons.h"

namespace musicxml {

ScorePlace LayerPlace(const ImportedScore& score, const simhost::LayerKey& key) {
  ScorePlace place;
  place.staff = key.staff;
  place.measure = key.measure;
  // Staff numbers count from 1 and layers from 0, so staff 2, layer 0 reads staves[1].voices[0]. A
  // staff outside the score keeps partIndex 0 and no voice, but its staff and measure stay as the
  // key gave them.
  if (key.staff >= 1 && static_cast<size_t>(key.staff) <= score.staves.size()) {
    const StaffSource& staff = score.staves[static_cast<size_t>(key.staff - 1)];
    place.partIndex = staff.partIndex;
    if (key.layer >= 0 && static_cast<size_t>(key.layer) < staff.voices.size())
      place.voice = staff.voices[static_cast<size_t>(key.layer)];
  }
  return place;
}

ScoreNote LayerCarried(const ImportedScore& score, const simhost::LayerKey& key, std::string reason,
                       pugi::xml_node element) {
  ScoreNote note{ScoreNote::Kind::Carried, LayerPlace(score, key), std::move(reason)};
  // A null node is not an element, so it gets -1, which PlaceLine turns into 0 and PlaceText then
  // leaves out.
  note.place.offset = element.type() == pugi::node_element ? element.offset_debug() : -1;
  return note;
}

int PlaceLine(const ImportedScore& score, const ScorePlace& place) {
  // Offset 0 is a real position, so only a negative one means no line.
  return place.offset < 0 ? 0 : score.LineOf(place.offset);
}

std::string PlaceText(const ImportedScore& score, const ScorePlace& place) {
  // partIndex is read only when staff is 0; otherwise the staff number alone picks the label.
  std::string text = place.staff != 0 ? score.StaffLabel(place.staff) : score.PartLabel(place.partIndex);
  if (place.measure != 0) text.append(", ").append(score.MeasureLabel(place.measure));
  if (!place.voice.empty()) text.append(", voice ").append(place.voice);
  if (const int line = PlaceLine(score, place); line != 0)
    text.append(", line ").append(std::to_string(line));
  return text;
}

std::string NoteText(const ImportedScore& score, const ScoreNote& note) {
  std::string text = PlaceText(score, note.place).append(": ");
  // A Carried text is only the reason, so it goes in brackets after the fixed wording; a Done text
  // stands as the whole message.
  if (note.kind == ScoreNote::Kind::Carried)
    return text.append(reasons::kCarried).append(" (").append(note.text).append(")");
  return text.append(note.text);
}

}  // namespace musicxml
