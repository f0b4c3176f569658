// The page's before and after engravings of a job; see web/page_excerpts.h.
#include "web/page_excerpts.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "app/excerpt.h"
#include "musicxml/reader.h"
#include "musicxml/writer.h"

namespace web {
namespace {

// Which entries changed, decided as app/pictures_command.cpp decides for the pictures.
bool InSelection(const app::ScoreJob& job, const simhost::LayerKey& key) {
  return std::any_of(job.regions.begin(), job.regions.end(), [&key](const host::RegionRecord& region) {
    return key.staff >= region.startSlot && key.staff <= region.endSlot &&
           key.measure >= region.startMeasure && key.measure <= region.endMeasure;
  });
}

bool Same(const host::EntryRecord& a, const host::EntryRecord& b) {
  return a.IsNote() == b.IsNote() && a.position == b.position && a.duration == b.duration;
}

const std::vector<host::EntryRecord>& EntriesOf(const simhost::Document& document,
                                                const simhost::LayerKey& key) {
  static const std::vector<host::EntryRecord> kNone;
  const simhost::LayerContents* contents = document.FindLayer(key);
  return contents == nullptr ? kNone : contents->entries;
}

void MarkSource(const musicxml::EntrySource& source, std::set<pugi::xml_node>& marked) {
  if ((source.kind == musicxml::EntrySource::Kind::Note ||
       source.kind == musicxml::EntrySource::Kind::Rest) &&
      !source.elements.empty()) {
    marked.insert(source.elements.front());
  }
}

// Before: every entry of the selection that the command changed or removed.
std::set<pugi::xml_node> MarkedBefore(const app::ScoreJob& job) {
  std::set<pugi::xml_node> marked;
  for (const auto& [key, sources] : job.score.sources) {
    if (!InSelection(job, key)) continue;
    const std::vector<host::EntryRecord>& before = EntriesOf(job.score.document, key);
    const std::vector<host::EntryRecord>& after = EntriesOf(job.run.after, key);
    for (size_t i = 0; i < before.size() && i < sources.size(); ++i) {
      const bool kept = std::any_of(after.begin(), after.end(),
                                    [&](const host::EntryRecord& entry) { return Same(entry, before[i]); });
      if (!kept) MarkSource(sources[i], marked);
    }
  }
  return marked;
}

// After: every entry of the score read back that begins inside a changed entry of the command's result and
// is of its kind; layers matched by the voice they hold.
std::set<pugi::xml_node> MarkedAfter(const app::ScoreJob& job, const musicxml::ImportedScore& written) {
  std::set<pugi::xml_node> marked;
  for (const auto& [key, sources] : written.sources) {
    if (!InSelection(job, key)) continue;
    const std::string& voice =
        written.staves[static_cast<size_t>(key.staff - 1)].voices[static_cast<size_t>(key.layer)];
    const std::vector<std::string>& voices = job.score.staves[static_cast<size_t>(key.staff - 1)].voices;
    const auto found = std::find(voices.begin(), voices.end(), voice);
    if (found == voices.end()) continue;
    const simhost::LayerKey original{key.staff, key.measure, static_cast<int16_t>(found - voices.begin())};
    const std::vector<host::EntryRecord>& before = EntriesOf(job.score.document, original);
    std::vector<host::EntryRecord> changed;
    for (const host::EntryRecord& entry : EntriesOf(job.run.after, original)) {
      const bool kept = std::any_of(before.begin(), before.end(),
                                    [&](const host::EntryRecord& was) { return Same(was, entry); });
      if (!kept) changed.push_back(entry);
    }
    const std::vector<host::EntryRecord>& now = EntriesOf(written.document, key);
    for (size_t i = 0; i < now.size() && i < sources.size(); ++i) {
      const bool inside = std::any_of(changed.begin(), changed.end(), [&](const host::EntryRecord& entry) {
        return entry.IsNote() == now[i].IsNote() && now[i].position >= entry.position &&
               int64_t{now[i].position} < int64_t{entry.position} + entry.duration;
      });
      if (inside) MarkSource(sources[i], marked);
    }
  }
  return marked;
}

bool IsMark(pugi::xml_node fingering) {
  return std::strcmp(fingering.child_value(), std::to_string(app::kMarkFingering).c_str()) == 0;
}

// Every marked note coloured, with the notes of its chord, and its mark (the <notations> that the excerpt
// made for it) taken out.
std::string Coloured(const std::string& excerpt) {
  pugi::xml_document document;
  if (!document.load_buffer(excerpt.data(), excerpt.size(), pugi::parse_default | pugi::parse_declaration))
    return excerpt;
  std::vector<pugi::xml_node> marks;
  for (pugi::xpath_node found : document.select_nodes("//note/notations/technical/fingering"))
    if (IsMark(found.node())) marks.push_back(found.node());
  for (pugi::xml_node fingering : marks) {
    pugi::xml_node technical = fingering.parent();
    pugi::xml_node notations = technical.parent();
    pugi::xml_node note = notations.parent();
    technical.remove_child(fingering);
    if (!technical.first_child()) notations.remove_child(technical);
    if (!notations.first_child()) note.remove_child(notations);
    note.remove_attribute("color");
    note.append_attribute("color") = kChangedColour;
    for (pugi::xml_node next = note.next_sibling("note"); next && next.child("chord");
         next = next.next_sibling("note")) {
      next.remove_attribute("color");
      next.append_attribute("color") = kChangedColour;
    }
  }
  std::ostringstream text;
  document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  return text.str();
}

}  // namespace

musicxml::Result<PageExcerpts> ExcerptsOf(const app::ScoreJob& job) {
  const std::string& path = job.score.file.path;
  if (job.regions.empty()) return {std::nullopt, path + ": the score has no measures to engrave"};
  musicxml::Result<musicxml::WriteBackResult> written = musicxml::WriteBack(job.score, job.run.after);
  if (!written.ok()) return {std::nullopt, written.error};
  musicxml::ScoreFile file = job.score.file;
  file.xml = written.value->xml;
  musicxml::Result<musicxml::ImportedScore> reread = musicxml::ReadScore(std::move(file));
  if (!reread.ok())
    return {std::nullopt, path + ": the score written back does not read again: " + reread.error};
  const musicxml::ImportedScore& after = *reread.value;
  if (after.staves.size() != job.score.staves.size() || after.measures.size() != job.score.measures.size())
    return {std::nullopt, path + ": the score written back has other staves or measures than the score read"};

  app::ExcerptRequest request;
  request.parts = app::SelectedParts(job);
  request.firstMeasure = job.regions.front().startMeasure;
  request.lastMeasure = job.regions.front().endMeasure;
  request.marked = MarkedBefore(job);
  const std::optional<std::string> beforeXml = app::ExcerptXml(job.score, request);
  request.marked = MarkedAfter(job, after);
  const std::optional<std::string> afterXml = app::ExcerptXml(after, request);
  if (!beforeXml || !afterXml) return {std::nullopt, path + ": the selection cannot be cut out of the score"};
  return {PageExcerpts{Coloured(*beforeXml), Coloured(*afterXml)}, {}};
}

}  // namespace web
