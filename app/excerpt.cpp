// Excerpts of a score as MusicXML documents of their own; see app/excerpt.h.
#include "app/excerpt.h"

#include <cstring>
#include <map>
#include <sstream>

#include "app/engraver_input.h"

namespace app {
namespace {

// The attributes in force at the start of a measure, as the elements that last set them.
struct AttributesInForce {
  // Handles into the score's own DOM, not copies, so the score must outlive them. One stays empty
  // until some measure sets its element, and PutInForce skips empty ones.
  pugi::xml_node divisions, staves, partSymbol;
  // By number attribute; "" for one that applies to every staff (key, time, transpose).
  std::map<std::string, pugi::xml_node> keys, times, clefs, staffDetails, transposes;
};

// An element without a number applies to every staff and replaces the numbered ones.
void SetByNumber(std::map<std::string, pugi::xml_node>& byNumber, pugi::xml_node element,
                 const char* missing) {
  // A numbered element replaces only the entry of its own number. After an unnumbered key and then
  // one with number 2 the map holds both, and the unnumbered one sorts first, so the exception for
  // staff 2 is written after the general rule.
  const std::string number = element.attribute("number").as_string(missing);
  if (number.empty()) byNumber.clear();
  byNumber[number] = element;
}

AttributesInForce InForceBefore(const musicxml::PartSource& part, int measure) {
  AttributesInForce in;
  for (int m = 1; m < measure; ++m) {
    for (pugi::xml_node attributes : part.measures[static_cast<size_t>(m - 1)].children("attributes")) {
      // The first <divisions> of an <attributes> counts, as the reader's measure walk takes it.
      if (const pugi::xml_node divisions = attributes.child("divisions")) in.divisions = divisions;
      for (pugi::xml_node child : attributes.children()) {
        const char* name = child.name();
        if (std::strcmp(name, "staves") == 0) in.staves = child;
        if (std::strcmp(name, "part-symbol") == 0) in.partSymbol = child;
        if (std::strcmp(name, "key") == 0) SetByNumber(in.keys, child, "");
        if (std::strcmp(name, "time") == 0) SetByNumber(in.times, child, "");
        if (std::strcmp(name, "transpose") == 0) SetByNumber(in.transposes, child, "");
        if (std::strcmp(name, "clef") == 0) in.clefs[child.attribute("number").as_string("1")] = child;
        if (std::strcmp(name, "staff-details") == 0)
          in.staffDetails[child.attribute("number").as_string("1")] = child;
      }
    }
  }
  return in;
}

// In the order of the schema's <attributes>, through the engraver's allow-list.
void PutInForce(const AttributesInForce& in, pugi::xml_node measure) {
  pugi::xml_node attributes = measure.prepend_child("attributes");
  const auto copy = [&attributes](pugi::xml_node element) {
    if (element) CopyForEngraver(element, attributes);
  };
  const auto copyAll = [&copy](const std::map<std::string, pugi::xml_node>& byNumber) {
    for (const auto& [number, element] : byNumber) copy(element);
  };
  copy(in.divisions);
  copyAll(in.keys);
  copyAll(in.times);
  copy(in.staves);
  copy(in.partSymbol);
  copyAll(in.clefs);
  copyAll(in.staffDetails);
  copyAll(in.transposes);
  if (!attributes.first_child()) measure.remove_child(attributes);
}

// The marking <notations> goes after the note's own notations, before its lyrics and playback.
void Mark(pugi::xml_node note) {
  pugi::xml_node before;
  for (pugi::xml_node child : note.children()) {
    const char* name = child.name();
    if (std::strcmp(name, "lyric") == 0 || std::strcmp(name, "play") == 0 ||
        std::strcmp(name, "listen") == 0) {
      before = child;
      break;
    }
  }
  // A <notations> of its own even when the note already has one; MusicXML allows several in a
  // note.
  pugi::xml_node notations =
      before ? note.insert_child_before("notations", before) : note.append_child("notations");
  notations.append_child("technical")
      .append_child("fingering")
      .append_child(pugi::node_pcdata)
      .set_value(std::to_string(kMarkFingering).c_str());
}

}  // namespace

std::optional<std::string> ExcerptXml(const musicxml::ImportedScore& score, const ExcerptRequest& request) {
  const pugi::xml_node sourceRoot = score.xml->child("score-partwise");
  if (!sourceRoot || request.firstMeasure < 1 || request.firstMeasure > request.lastMeasure)
    return std::nullopt;

  pugi::xml_document excerpt;
  pugi::xml_node declaration = excerpt.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = excerpt.append_child("score-partwise");
  const std::string version = sourceRoot.attribute("version").as_string();
  root.append_attribute("version") =
      !version.empty() && version.size() <= 8 && version.find_first_not_of("0123456789.") == std::string::npos
          ? version.c_str()
          : "4.0";
  pugi::xml_node partList = root.append_child("part-list");

  for (int index : request.parts) {
    if (index < 0 || static_cast<size_t>(index) >= score.parts.size()) return std::nullopt;
    const musicxml::PartSource& part = score.parts[static_cast<size_t>(index)];
    if (static_cast<size_t>(request.lastMeasure) > part.measures.size()) return std::nullopt;
    // The excerpt's own id: a score's id reaches the engraver's names.
    const std::string id = std::string("P").append(std::to_string(index + 1));
    pugi::xml_node scorePart = partList.append_child("score-part");
    scorePart.append_attribute("id") = id.c_str();
    const pugi::xml_node source =
        sourceRoot.child("part-list").find_child_by_attribute("score-part", "id", part.id.c_str());
    CopyForEngraver(source.child("part-name"), scorePart);

    pugi::xml_node copy = root.append_child("part");
    copy.append_attribute("id") = id.c_str();
    for (int m = request.firstMeasure; m <= request.lastMeasure; ++m) {
      const pugi::xml_node from = part.measures[static_cast<size_t>(m - 1)];
      pugi::xml_node measure = copy.append_child("measure");
      CopyAttributesForEngraver(from, measure);
      for (pugi::xml_node child : from.children()) {
        const pugi::xml_node to = CopyForEngraver(child, measure);
        if (to && request.marked.count(child) != 0) Mark(to);
      }
      if (m == request.firstMeasure) PutInForce(InForceBefore(part, m), measure);
    }
  }

  // Raw: no indentation, so the text grows with the excerpt's nodes and not with their depth.
  std::ostringstream text;
  excerpt.save(text, "", pugi::format_raw, pugi::encoding_utf8);
  return text.str();
}

}  // namespace app
