// The page's before and after engravings of a job; see web/page_excerpts.h.
#include "web/page_excerpts.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "app/changed_entries.h"
#include "app/excerpt.h"
#include "musicxml/reader.h"
#include "musicxml/writer.h"

namespace web {
namespace {

// The text is compared whole, so a fingering with any other character around the mark's number is
// not a mark.
bool IsMark(pugi::xml_node fingering) {
  return std::strcmp(fingering.child_value(), std::to_string(app::kMarkFingering).c_str()) == 0;
}

// Every marked note coloured, with the notes of its chord, and its mark (the <notations> that the excerpt
// made for it) taken out.
std::string Coloured(const std::string& excerpt) {
  pugi::xml_document document;
  // Without parse_declaration pugixml drops the `<?xml ...?>` line. An excerpt that doesn't parse
  // is returned as it came, marks included.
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
    // Each parent goes only once it is empty: a note that also has a fingering of its own keeps
    // `<technical>` and `<notations>`, while one holding just the mark loses both.
    if (!technical.first_child()) notations.remove_child(technical);
    if (!notations.first_child()) note.remove_child(notations);
    // Removed first because append_attribute doesn't replace: a second `color` on one element
    // would not be well-formed XML.
    note.remove_attribute("color");
    note.append_attribute("color") = kChangedColour;
    // In MusicXML the later notes of a chord follow its first note, each with a `<chord/>`, so the
    // walk goes forward and stops at the first note without one.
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
  // Also guards the regions.front() calls below.
  if (job.regions.empty()) return {std::nullopt, path + ": the score has no measures to engrave"};
  const musicxml::Result<musicxml::WriteBackResult>& written = job.run.written;
  if (!written.ok()) return {std::nullopt, written.error};
  // A copy, since the job is const: it keeps the path and takes the written XML.
  musicxml::ScoreFile file = job.score.file;
  file.xml = written.value->xml;
  musicxml::Result<musicxml::ImportedScore> reread = musicxml::ReadScore(std::move(file));
  if (!reread.ok())
    return {std::nullopt, path + ": the score written back does not read again: " + reread.error};
  const musicxml::ImportedScore& after = *reread.value;
  // One request, with the same part and measure numbers, is applied to both scores, so their
  // counts have to agree.
  if (after.staves.size() != job.score.staves.size() || after.measures.size() != job.score.measures.size())
    return {std::nullopt, path + ": the score written back has other staves or measures than the score read"};

  app::ExcerptRequest request;
  request.parts = app::SelectedParts(job);
  request.firstMeasure = job.regions.front().startMeasure;
  request.lastMeasure = job.regions.front().endMeasure;
  request.marked = app::MarkedBefore(job);
  const std::optional<std::string> beforeXml = app::ExcerptXml(job.score, request);
  // Only the marks change between the two cuts; parts and measures stay as set for the first.
  request.marked = app::MarkedAfter(job, after);
  const std::optional<std::string> afterXml = app::ExcerptXml(after, request);
  if (!beforeXml || !afterXml) return {std::nullopt, path + ": the selection cannot be cut out of the score"};
  return {PageExcerpts{Coloured(*beforeXml), Coloured(*afterXml)}, {}};
}

std::optional<std::string> OpeningOf(const musicxml::ImportedScore& score, int measures) {
  app::ExcerptRequest request;
  size_t shortest = score.parts.empty() ? 0 : score.parts.front().measures.size();
  for (size_t index = 0; index < score.parts.size(); ++index) {
    request.parts.push_back(static_cast<int>(index));
    shortest = std::min(shortest, score.parts[index].measures.size());
  }
  // Covers both a score without parts and a part without measures.
  if (shortest == 0) return std::nullopt;
  // Raised to 1 before the cast, as a negative int would become a huge size_t. With parts of 5 and
  // 6 measures, asking for 8 gives 5 and asking for -3 gives 1.
  request.lastMeasure = static_cast<int>(std::min(shortest, static_cast<size_t>(std::max(measures, 1))));
  return app::ExcerptXml(score, request);
}

}  // namespace web
