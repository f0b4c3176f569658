// Selections in musicians' terms and the command run in the simulated host; see musicxml/score_run.h.
#include "musicxml/score_run.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <set>
#include <tuple>

#include "musicxml/result.h"
#include "musicxml/writer.h"
#include "simhost/simulated_host.h"

namespace musicxml {
namespace {

// Folds one byte at a time; in the default C locale only A-Z change, so accented letters in UTF-8
// must match exactly. The cast to unsigned char matters because std::tolower is undefined for
// negative values.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// "A-B" or "A" as two texts. A lettered or negative number has no '-' of its own after its first character,
// so the first '-' past the start separates the two ends.
bool SplitRange(const std::string& text, std::string& first, std::string& last) {
  // "3-8" splits at index 1. Without a dash the result is npos, and substr(0, npos) then takes the
  // whole text.
  const size_t dash = text.find('-', 1);
  first = Trim(text.substr(0, dash));
  // A lone "7" becomes the range 7 to 7, while "3-" leaves its second end empty and is refused
  // below.
  last = dash == std::string::npos ? first : Trim(text.substr(dash + 1));
  return !first.empty() && !last.empty();
}

bool ParseInt(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be consumed: "2a" stops at the 'a' and fails, and a number too large for
  // int fails through ec.
  return ec == std::errc() && ptr == end;
}

template <typename T>
Result<T> Error(const ImportedScore& score, const std::string& message) {
  return Fail<T>(score.file.path + ": " + message);
}

// The staff numbers of the parts named by id or name.
Result<std::set<int>> StavesOfParts(const ImportedScore& score, const std::vector<std::string>& names) {
  std::set<int> staves;
  for (const std::string& given : names) {
    const std::string name = Trim(given);
    int found = -1;
    // Ids are tried over all the parts before any name, so a text that is one part's id and
    // another's name picks the id. Ids match case exactly, names in any case, and the first match
    // wins.
    for (size_t p = 0; p < score.parts.size() && found < 0; ++p) {
      if (score.parts[p].id == name) found = static_cast<int>(p);
    }
    for (size_t p = 0; p < score.parts.size() && found < 0; ++p) {
      if (Lower(score.parts[p].name) == Lower(name)) found = static_cast<int>(p);
    }
    if (found < 0) {
      std::string known;
      for (size_t p = 0; p < score.parts.size(); ++p)
        known += (p == 0 ? "" : ", ") + score.PartLabel(static_cast<int>(p));
      return Error<std::set<int>>(score, "no part '" + name + "' in the score (its parts: " + known + ")");
    }
    const PartSource& part = score.parts[static_cast<size_t>(found)];
    // firstStaff counts from 0 and the host's staves from 1: firstStaff 2 with staffCount 2 gives
    // staves 3 and 4. The set absorbs a part named twice and keeps the staves ascending, which the
    // grouping into regions relies on.
    for (int s = 0; s < part.staffCount; ++s) staves.insert(part.firstStaff + s + 1);
  }
  return {staves, {}};
}

Result<std::set<int>> StaffRange(const ImportedScore& score, const std::string& text) {
  std::string first, last;
  int a = 0, b = 0;
  const int count = static_cast<int>(score.staves.size());
  if (!SplitRange(text, first, last) || !ParseInt(first, a) || !ParseInt(last, b))
    return Error<std::set<int>>(score, "--staves '" + text + "' is not a range of staves such as 1-2");
  // With a <= b required, testing a against 1 and b against count bounds both ends.
  if (a < 1 || b > count || a > b) {
    return Error<std::set<int>>(
        score, "--staves " + text + " lies outside the score's staves 1-" + std::to_string(count));
  }
  std::set<int> staves;
  for (int s = a; s <= b; ++s) staves.insert(s);
  return {staves, {}};
}

}  // namespace

std::optional<int16_t> ParseCommandName(const std::string& name) {
  const std::string lower = Lower(Trim(name));
  if (lower == "8ths" || lower == "brenvar/8ths") return kEighthsCommand;
  if (lower == "quarters" || lower == "brenvar/quarters") return kQuartersCommand;
  return std::nullopt;
}

Result<std::vector<host::RegionRecord>> ResolveSelection(const ImportedScore& score,
                                                         const SelectionRequest& request) {
  using Regions = std::vector<host::RegionRecord>;
  if (!request.parts.empty() && !request.staves.empty())
    return Error<Regions>(score, "--parts and --staves cannot be given together");
  // An empty score yields no regions rather than an error, before the measure and staff texts are
  // looked at; RunCommand then invokes nothing.
  if (score.measures.empty() || score.staves.empty()) return {Regions{}, {}};

  int firstMeasure = 1, lastMeasure = static_cast<int>(score.measures.size());
  if (!request.measures.empty()) {
    std::string first, last;
    if (!SplitRange(request.measures, first, last))
      return Error<Regions>(score, "--measures '" + request.measures + "' is not a range such as 3-8");
    // Positions count from 1, so 0 can mean "not found yet".
    firstMeasure = lastMeasure = 0;
    for (size_t m = 0; m < score.measures.size(); ++m) {
      // Numbers compare as text, and repeats widen the range: in measures printed 1, 2, 1, 2 the
      // request "1-2" gives positions 1 to 4, and "2" alone gives 2 to 4.
      if (firstMeasure == 0 && score.measures[m].number == first) firstMeasure = static_cast<int>(m) + 1;
      if (score.measures[m].number == last) lastMeasure = static_cast<int>(m) + 1;
    }
    if (firstMeasure == 0) return Error<Regions>(score, "no measure numbered " + first + " in the score");
    if (lastMeasure == 0) return Error<Regions>(score, "no measure numbered " + last + " in the score");
    // Positions are compared, not printed numbers: in 1, 2, 1, 2 the request "2-1" is valid and
    // covers positions 2 to 3.
    if (firstMeasure > lastMeasure)
      return Error<Regions>(score, "--measures " + request.measures + " runs backwards through the score");
  }

  std::set<int> staves;
  if (!request.parts.empty()) {
    Result<std::set<int>> named = StavesOfParts(score, request.parts);
    if (!named.ok()) return {std::nullopt, named.error};
    staves = *named.value;
  } else if (!request.staves.empty()) {
    Result<std::set<int>> range = StaffRange(score, request.staves);
    if (!range.ok()) return {std::nullopt, range.error};
    staves = *range.value;
  } else {
    for (size_t s = 0; s < score.staves.size(); ++s) staves.insert(static_cast<int>(s) + 1);
  }

  // One region per run of neighbouring staves: a region's slots are a range.
  Regions regions;
  // Staves {1, 2, 4} give the regions 1-2 and 4-4. The inner loop's condition advances the
  // iterator even when it fails, so it ends on the first staff of the next run.
  for (auto it = staves.begin(); it != staves.end();) {
    const int start = *it;
    int end = start;
    while (++it != staves.end() && *it == end + 1) ++end;
    host::RegionRecord region{};
    region.startSlot = static_cast<int16_t>(start);
    region.endSlot = static_cast<int16_t>(end);
    region.startMeasure = static_cast<int16_t>(firstMeasure);
    region.endMeasure = static_cast<int16_t>(lastMeasure);
    region.startPosition = 0;
    // The largest position takes in the whole last measure, whatever its length.
    region.endPosition = std::numeric_limits<int32_t>::max();
    regions.push_back(region);
  }
  return {regions, {}};
}

namespace {

// The command run on `served` (`base`, or a joined document of it and its runs), with the layers in which
// it changed an entry that the score carries put back as `base` had them. With `write` (`base` being
// score.document), the result is written back, and the layers the writer's plan cannot write are put back
// too.
RunResult RunOn(const ImportedScore& score, const simhost::Document& base, const simhost::Document& served,
                const std::vector<RestRun>* runs, int16_t index,
                const std::vector<host::RegionRecord>& regions, bool check, bool write) {
  RunResult result;
  {
    // The host and what it holds are gone before the writing, which needs memory of its own.
    simhost::HostConfig config;
    // No call log: nothing here reads it, and the plug-in's calls grow with the square of a voice's entries
    // (16,000 note and rest pairs in one measure: 2 GB of log).
    config.recordCalls = false;
    config.checkContract = check;
    simhost::SimulatedHost host(simhost::BaseDocument{served}, config);
    host.Install();
    for (const host::RegionRecord& region : regions) {
      const int32_t answer = host.Invoke(index, &region);
      if (answer != 1) result.violations.push_back("FinaleExtensionInvoke gave " + std::to_string(answer));
    }
    if (check) {
      for (std::string& violation : host.Violations()) result.violations.push_back(std::move(violation));
    }
    host.Uninstall();
    host.CompleteDocument();
    result.after = std::move(host.document());
  }
  if (runs != nullptr) SplitJoinedRests(*runs, result.after);

  // A layer in which the command changed a carried entry, or that the writer's plan cannot write, is put back
  // whole: the command only ever moves time between neighbours of one layer, so the layer as it was is
  // consistent on its own.
  std::vector<std::tuple<simhost::LayerKey, std::string, pugi::xml_node>> putBack;  // why, and where
  for (const auto& [key, sources] : score.sources) {
    const auto carried = std::find_if(sources.begin(), sources.end(),
                                      [](const EntrySource& source) { return source.carried; });
    if (carried == sources.end()) continue;
    const simhost::LayerContents* before = base.FindLayer(key);
    const simhost::LayerContents* after = result.after.FindLayer(key);
    const bool same = before != nullptr && after != nullptr &&
                      before->entries.size() == after->entries.size() &&
                      std::equal(before->entries.begin(), before->entries.end(), after->entries.begin(),
                                 [](const host::EntryRecord& a, const host::EntryRecord& b) {
                                   return a.position == b.position && a.duration == b.duration;
                                 });
    if (same) continue;
    if (before != nullptr) result.after.layers[key] = *before;
    putBack.push_back({key, carried->carriedReason, carried->elements.front()});
  }
  if (write) {
    PlannedWriteBack planned = WriteBackLeaving(score, result.after);
    result.written = std::move(planned.written);
    for (UnsaidLayer& unsaid : planned.left) {
      result.after.layers[unsaid.key] = *score.document.FindLayer(unsaid.key);  // a layer of the score's
      putBack.push_back({unsaid.key, std::move(unsaid.reason), unsaid.element});
    }
  } else {
    result.written.error = score.file.path + ": a capture of the score is not written back";
  }
  std::stable_sort(putBack.begin(), putBack.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  for (auto& [key, reason, element] : putBack)
    result.reverted.push_back(LayerCarried(score, key, std::move(reason), element));
  return result;
}

}  // namespace

RunResult RunCommand(const ImportedScore& score, int16_t index,
                     const std::vector<host::RegionRecord>& regions, bool check) {
  return RunOn(score, score.document, score.document, nullptr, index, regions, check, true);
}

RunResult RunCommand(const ImportedScore& score, int16_t index,
                     const std::vector<host::RegionRecord>& regions, bool check, const JoinedRests& joined) {
  return RunOn(score, score.document, joined.document, &joined.runs, index, regions, check, true);
}

RunResult RunCommandOn(const ImportedScore& score, const simhost::Document& document, int16_t index,
                       const std::vector<host::RegionRecord>& regions, const JoinedRests* joined) {
  return RunOn(score, document, joined != nullptr ? joined->document : document,
               joined != nullptr ? &joined->runs : nullptr, index, regions, false, false);
}

}  // namespace musicxml
