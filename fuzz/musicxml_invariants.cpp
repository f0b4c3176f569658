// The MusicXML road's invariants; see fuzz/musicxml_invariants.h.
#include "fuzz/musicxml_invariants.h"

#include <algorithm>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "musicxml/reader.h"
#include "musicxml/score_run.h"
#include "musicxml/writer.h"

namespace fuzzing {
namespace {

musicxml::ScoreFile Text(std::string xml) {
  musicxml::ScoreFile file;
  file.path = "fuzz.musicxml";
  // Copied before the move below, which leaves xml without a text to rely on.
  file.bytes = xml;
  file.xml = std::move(xml);
  return file;
}

// Per part, the pitch of every note that starts a sound (not a grace note, not the stop of a tie: its <tie>,
// or for a cue note, which has none, its <tied>).
std::vector<std::string> Onsets(const pugi::xml_document& document) {
  std::vector<std::string> onsets;
  for (pugi::xml_node part : document.child("score-partwise").children("part")) {
    // Marks where each part begins, so a note that moved to another part shows. Measures get no
    // mark, as only the order of the onsets within a part counts.
    onsets.push_back("part");
    for (pugi::xml_node measure : part.children("measure")) {
      for (pugi::xml_node note : measure.children("note")) {
        if (note.child("grace") || note.child("rest")) continue;
        bool stop = false;
        // One stop is enough, so the middle note of a tied chain, both stop and start, is skipped
        // too. A C4 written as two tied notes thus counts once.
        for (pugi::xml_node tie : note.children("tie"))
          stop |= std::string(tie.attribute("type").value()) == "stop";
        // A cue note has no <tie> (MusicXML allows none there): its tie is the notation alone.
        for (pugi::xml_node notations : note.children("notations")) {
          for (pugi::xml_node tied : notations.children("tied"))
            stop |= note.child("cue") && std::string(tied.attribute("type").value()) == "stop";
        }
        if (stop) continue;
        const pugi::xml_node pitch = note.child("pitch");
        // C sharp 4 becomes "C14". A note without a pitch gives empty strings, as pugixml returns
        // those for a missing node, and an unpitched one is just "u".
        onsets.push_back(std::string(pitch.child_value("step")) + pitch.child_value("alter") +
                         pitch.child_value("octave") + (note.child("unpitched") ? "u" : ""));
      }
    }
  }
  return onsets;
}

// The layer of `again` that holds the voice of `key` in `before`: layers are numbered by the voices' first
// appearance on their staff, which a removed rest can change. Its layer -1 when `again` has no such voice.
simhost::LayerKey SameVoice(const simhost::LayerKey& key, const musicxml::ImportedScore& before,
                            const musicxml::ImportedScore& again) {
  simhost::LayerKey found = key;
  found.layer = -1;
  const size_t staff = static_cast<size_t>(key.staff - 1);
  if (staff >= before.staves.size() || staff >= again.staves.size()) return found;
  const std::vector<std::string>& was = before.staves[staff].voices;
  const std::vector<std::string>& now = again.staves[staff].voices;
  if (key.layer < 0 || static_cast<size_t>(key.layer) >= was.size()) return found;
  const auto at = std::find(now.begin(), now.end(), was[static_cast<size_t>(key.layer)]);
  if (at != now.end()) found.layer = static_cast<int16_t>(at - now.begin());
  return found;
}

// Note (1) or rest (0) at every boundary of `expected` (a document of `before`), and the same first start and
// last end, in the same voice of `again`; what differs first, or "".
std::string CheckSameLayers(const simhost::Document& expected, const musicxml::ImportedScore& before,
                            const musicxml::ImportedScore& again) {
  for (const auto& [key, contents] : expected.layers) {
    if (contents.entries.empty()) continue;
    const simhost::LayerContents* other = again.document.FindLayer(SameVoice(key, before, again));
    if (other == nullptr || other->entries.empty()) return simhost::ToString(key) + " is gone";
    const auto& a = contents.entries;
    const auto& b = other->entries;
    if (a.front().position != b.front().position ||
        a.back().position + a.back().duration != b.back().position + b.back().duration) {
      return simhost::ToString(key) + " spans another time";
    }
    size_t j = 0;
    for (const host::EntryRecord& entry : a) {
      while (j < b.size() && b[j].position + b[j].duration <= entry.position) ++j;
      if (j == b.size() || b[j].position != entry.position || b[j].IsNote() != entry.IsNote())
        return simhost::ToString(key) + ": an entry at " + std::to_string(entry.position) + " differs";
    }
  }
  return {};
}

// The same entries, at the same times, in every layer.
bool SameTimes(const simhost::Document& a, const simhost::Document& b) {
  const auto entries = [](const simhost::Document& d, const simhost::LayerKey& key) {
    const simhost::LayerContents* contents = d.FindLayer(key);
    // A missing layer counts as an empty one.
    return contents == nullptr ? std::vector<host::EntryRecord>{} : contents->entries;
  };
  // The keys of both documents are walked, so a layer with entries in only one of them is found
  // whichever it is.
  for (const simhost::Document* d : {&a, &b}) {
    for (const auto& [key, contents] : d->layers) {
      const auto x = entries(a, key), y = entries(b, key);
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].position != y[i].position || x[i].duration != y[i].duration) return false;
      }
    }
  }
  return true;
}

// Where each voice of each measure of `before` ends and how long its entries last in all, exactly, against
// the same voice of `again`: the first that differs, or "".
std::string CheckTotals(const musicxml::ImportedScore& before, const musicxml::ImportedScore& again) {
  const auto totals = [](const std::vector<musicxml::EntrySource>& sources) {
    std::optional<musicxml::Fraction> sum = musicxml::Fraction();
    for (const musicxml::EntrySource& source : sources) {
      if (sum) sum = sum->Plus(source.duration);
    }
    const std::optional<musicxml::Fraction> end =
        sources.empty() ? musicxml::Fraction() : sources.back().start.Plus(sources.back().duration);
    return std::pair(sum, end);
  };
  for (const auto& [key, sources] : before.sources) {
    if (sources.empty()) continue;
    const auto found = again.sources.find(SameVoice(key, before, again));
    if (found == again.sources.end()) return simhost::ToString(key) + " is not read again";
    if (totals(sources) != totals(found->second)) return simhost::ToString(key) + ": its total changed";
  }
  return {};
}

std::vector<std::string> NoteTexts(const musicxml::ImportedScore& score,
                                   const std::vector<musicxml::ScoreNote>& notes) {
  std::vector<std::string> texts;
  for (const musicxml::ScoreNote& note : notes) texts.push_back(musicxml::NoteText(score, note));
  return texts;
}

}  // namespace

std::string BrokenMusicXmlInvariant(const std::string& text) {
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScore(Text(text));
  if (!score.ok()) {
    if (score.error.rfind("fuzz.musicxml: ", 0) != 0) return "a message that does not name the file";
    return {};
  }
  const auto regions = musicxml::ResolveSelection(*score.value, {});
  if (!regions.ok()) return "the whole score cannot be selected: " + regions.error;
  const std::vector<std::string> onsets = Onsets(*score.value->xml);

  for (int16_t command : {musicxml::kEighthsCommand, musicxml::kQuartersCommand}) {
    const musicxml::RunResult run = musicxml::RunCommand(*score.value, command, *regions.value, true);
    if (!run.violations.empty()) return "contract violations: " + run.violations.front();
    const musicxml::Result<musicxml::WriteBackResult>& written = run.written;
    if (!written.ok()) return "the writer refused the command's result: " + written.error;
    // What the run wrote, deciding what to put back, is what the writer makes of the result it kept.
    const auto rewritten = musicxml::WriteBack(*score.value, run.after);
    if (!rewritten.ok() || rewritten.value->xml != written.value->xml ||
        NoteTexts(*score.value, rewritten.value->notes) != NoteTexts(*score.value, written.value->notes))
      return "the run's writing differs from the writer's on its result";
    if (!musicxml::UnsaidLayers(*score.value, run.after).empty())
      return "the command's result holds a voice that the writer leaves as it was";
    const bool unchanged = SameTimes(run.after, score.value->document);
    if (unchanged && written.value->xml != text) return "nothing changed but the text did";

    musicxml::Result<musicxml::ImportedScore> again = musicxml::ReadScore(Text(written.value->xml));
    if (!again.ok()) return "the output does not read again: " + again.error;
    if (std::string differs = CheckSameLayers(run.after, *score.value, *again.value); !differs.empty())
      return differs;
    if (std::string differs = CheckTotals(*score.value, *again.value); !differs.empty()) return differs;
    if (Onsets(*again.value->xml) != onsets) return "a note was lost or its pitch changed";
  }
  return {};
}

}  // namespace fuzzing
