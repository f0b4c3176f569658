// The page's way into the brenvar program: each job runs in the module's own file system exactly as
// `brenvar apply|preview SCORE --json` runs in the score's folder, and its results wait here for the page to
// read them (web/brenvar.js, the only caller). Plain C functions, called through emscripten's ccall.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/app_main.h"
#include "app/score_job.h"
#include "musicxml/reader.h"
#include "web/page_excerpts.h"

namespace {

namespace fs = std::filesystem;

// The results of the last job; one string each, read with brenvar_result.
enum Field { kOutput, kOutputName, kReport, kNotes, kError, kBefore, kAfter, kXml, kOpening, kFieldCount };
std::array<std::string, kFieldCount> results;

// The folder every job runs in, emptied before each: a job sees only its own score.
constexpr const char* kJobFolder = "/jobs";

// The file's own name, without any folder; "score.musicxml" when nothing is left.
std::string BaseName(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") base = "score.musicxml";
  return base;
}

bool PutScore(const std::string& name, const char* bytes, int size) {
  std::error_code ec;
  fs::remove_all(kJobFolder, ec);
  fs::create_directories(kJobFolder, ec);
  fs::current_path(kJobFolder, ec);
  if (ec) return false;
  std::ofstream file(name, std::ios::binary);
  file.write(bytes, size);
  return static_cast<bool>(file);
}

// The file's bytes in one read: built a character at a time, a 3.6 MiB score took 80 ms in the module.
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return {};
  std::string bytes(static_cast<size_t>(file.tellg()), '\0');
  file.seekg(0);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the program wrote on standard error: the "note:" lines as they are; the rest is its error message,
// without the program's name in front and the pointer to --help.
void TakeErrorStream(const std::string& err) {
  for (const std::string& line : Lines(err)) {
    if (line.rfind("note: ", 0) == 0) {
      results[kNotes].append(line).append("\n");
    } else if (line.rfind("Run brenvar --help", 0) != 0) {
      const std::string prefix = "brenvar: ";
      if (!results[kError].empty()) results[kError].append("\n");
      results[kError].append(line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line);
    }
  }
}

// "A,B" or lines of one part each: the part ids or names, split at commas as the command line splits them.
std::vector<std::string> PartList(const std::string& parts) {
  std::vector<std::string> list;
  for (const std::string& line : Lines(parts)) {
    std::istringstream items(line);
    for (std::string item; std::getline(items, item, ',');) list.push_back(item);
  }
  return list;
}

int Fail(const std::string& message) {
  results[kError] = message;
  return app::kExitError;
}

int RunProgram(const std::string& mode, const std::string& name, const std::string& command,
               const std::string& measures, const std::string& parts, const std::string& staves) {
  std::vector<std::string> args = {mode, name, "--command", command, "--json"};
  if (!measures.empty()) args.insert(args.end(), {"--measures", measures});
  for (const std::string& part : PartList(parts)) args.insert(args.end(), {"--parts", part});
  if (!staves.empty()) args.insert(args.end(), {"--staves", staves});
  std::ostringstream out, err;
  const int status = app::RunBrenvar(args, out, err);
  TakeErrorStream(err.str());
  if (status != app::kExitOk) {
    if (results[kError].empty()) results[kError] = name + ": the job failed";
    return status;
  }
  results[kError].clear();
  results[kReport] = out.str();
  if (mode == "apply") {
    const nlohmann::json report = nlohmann::json::parse(results[kReport], nullptr, false);
    if (!report.is_object() || !report.contains("output") || !report["output"].is_string())
      return Fail(name + ": the report names no output file");
    results[kOutputName] = report["output"].get<std::string>();
    results[kOutput] = ReadWhole(results[kOutputName]);
  }
  return app::kExitOk;
}

// The measures of a score's opening (web::OpeningOf), engraved while the whole score is laid out: more
// than the first page holds of four staves at the page's width.
constexpr int kOpeningMeasures = 24;

// The score's parts and printed measure numbers (JSON in kReport), its MusicXML text in kXml and its
// opening in kOpening ("openingMeasures" in the JSON its measures, 0 when there is none).
int Describe(const std::string& name) {
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScoreAt(name);
  if (!score.ok()) return Fail(score.error);
  nlohmann::ordered_json description;
  description["score"] = name;
  description["compressed"] = score.value->file.compressed;
  description["parts"] = nlohmann::ordered_json::array();
  for (const musicxml::PartSource& part : score.value->parts)
    description["parts"].push_back({{"id", part.id}, {"name", part.name}});
  description["measures"] = nlohmann::ordered_json::array();
  for (const musicxml::MeasureSource& measure : score.value->measures)
    description["measures"].push_back(measure.number);
  std::optional<std::string> opening = web::OpeningOf(*score.value, kOpeningMeasures);
  description["openingMeasures"] =
      opening ? std::min(static_cast<int>(score.value->measures.size()), kOpeningMeasures) : 0;
  if (opening) results[kOpening] = std::move(*opening);
  results[kReport] = description.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  results[kXml] = score.value->file.xml;
  return app::kExitOk;
}

int Excerpts(const std::string& name, const std::string& command, const std::string& measures,
             const std::string& parts, const std::string& staves) {
  app::JobRequest request;
  request.path = name;
  request.command = command;
  request.selection.measures = measures;
  request.selection.parts = PartList(parts);
  request.selection.staves = staves;
  musicxml::Result<app::ScoreJob> job = app::RunJob(request);
  if (!job.ok()) return Fail(job.error);
  musicxml::Result<web::PageExcerpts> excerpts = web::ExcerptsOf(*job.value);
  if (!excerpts.ok()) return Fail(excerpts.error);
  results[kBefore] = std::move(excerpts.value->before);
  results[kAfter] = std::move(excerpts.value->after);
  return app::kExitOk;
}

}  // namespace

extern "C" {

// Runs one job on the score `bytes` (size bytes) named fileName: mode "apply" or "preview" (the program's
// subcommands, with --json), "describe" (parts, measures and text of the score) or "excerpts" (the
// selection engraved before and after). measures, parts (ids or names, one a line) and staves "" when not
// given. Returns the program's exit status (0 done); the results, or the error, through brenvar_result.
EMSCRIPTEN_KEEPALIVE int brenvar_job(const char* mode, const char* fileName, const char* bytes, int size,
                                     const char* command, const char* measures, const char* parts,
                                     const char* staves) {
  for (std::string& result : results) result.clear();
  try {
    const std::string name = BaseName(fileName);
    if (size < 0 || !PutScore(name, bytes, size)) return Fail(name + ": cannot be put in the job's folder");
    const std::string job = mode;
    if (job == "apply" || job == "preview") return RunProgram(job, name, command, measures, parts, staves);
    if (job == "describe") return Describe(name);
    if (job == "excerpts") return Excerpts(name, command, measures, parts, staves);
    return Fail("unknown job '" + job + "'");
  } catch (const std::exception& e) {
    return Fail(std::string("internal error: ") + e.what());
  }
}

// Field k of the last job's results (0 output bytes, 1 output file name, 2 the JSON report, 3 the "note:"
// lines, 4 the error, 5 and 6 the excerpts before and after, 7 the score's text, 8 its opening), valid until
// the next job; brenvar_result_size gives its length in bytes.
EMSCRIPTEN_KEEPALIVE const char* brenvar_result(int field) {
  return field >= 0 && field < kFieldCount ? results[static_cast<size_t>(field)].data() : "";
}
EMSCRIPTEN_KEEPALIVE int brenvar_result_size(int field) {
  return field >= 0 && field < kFieldCount ? static_cast<int>(results[static_cast<size_t>(field)].size()) : 0;
}

}  // extern "C"
