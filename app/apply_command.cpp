// `brenvar apply`; see app/apply_command.h.
#include "app/apply_command.h"

#include <filesystem>
#include <system_error>

#include "app/app_main.h"
#include "app/change_json.h"
#include "musicxml/score_file.h"
#include "musicxml/writer.h"
#include "simhost/printable_text.h"

namespace app {
namespace {

// True when both name one existing file (another spelling, a link): writing to one writes over the other.
bool SameFile(const std::string& a, const std::string& b) {
  // The error_code form does not throw. A path that does not exist, such as an output yet to be
  // made, counts as a different file.
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

int Fail(std::ostream& err, const std::string& message) {
  err << "brenvar: " << simhost::PrintableText(message, true) << "\n";
  return kExitError;
}

}  // namespace

int RunApply(const ApplyOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& input = options.job.path;
  // An output named by -o is tested before the score is read, so this mistake costs no run; the
  // default path can be tested only once the score's form is known.
  if (!options.inPlace && !options.output.empty() && SameFile(options.output, input)) {
    return Fail(err, options.output + ": is the input score; give --in-place to write over it");
  }
  musicxml::Result<ScoreJob> ran = RunJob(options.job);
  if (!ran.ok()) return Fail(err, ran.error);
  ScoreJob& job = *ran.value;
  // Violations are dealt with before the output path and the write, so nothing is written after
  // one.
  if (PrintViolations(job, err)) return kExitViolations;

  const std::string output = options.inPlace ? input
                             : !options.output.empty()
                                 ? options.output
                                 : musicxml::DefaultOutputPath(input, job.score.file.compressed);
  if (!options.inPlace && SameFile(output, input)) {
    return Fail(err, output + ": is the input score; give --in-place to write over it, or -o");
  }
  musicxml::Result<musicxml::WriteBackResult>& written = job.run.written;
  // The rewritten score was already made by RunJob; its failure shows here, after the violations.
  if (!written.ok()) return Fail(err, written.error);
  // Moves the text out of the result; from here on only its notes may be used.
  musicxml::Result<std::string> bytes =
      musicxml::EncodeScoreFile(job.score.file, std::move(written.value->xml));
  if (!bytes.ok()) return Fail(err, bytes.error);
  // Over the input, an unchanged score is not written at all: its bytes would be the same.
  const bool unchanged = *bytes.value == job.score.file.Bytes();
  // Another output is written even when nothing changed, so the file asked for exists.
  if (!(options.inPlace && unchanged)) {
    if (musicxml::Status wrote = musicxml::WriteFileAtomically(output, *bytes.value); !wrote.ok())
      return Fail(err, wrote.error);
  }

  // Reported only after the write has succeeded, so no summary or JSON names a file that was not
  // written.
  const JobChanges changes = CompareJob(job);
  if (options.json) {
    nlohmann::ordered_json json = ChangesJson(job, changes);
    json["output"] = output;
    json["notes"] = NotesJson(job.score, written.value->notes);
    out << JsonText(json) << "\n";
  } else {
    out << simhost::PrintableText(input) << ": " << JobTitle(job) << " on " << SelectionLabel(job) << ": "
        << simhost::SummaryLine(changes.counts) << "; "
        << (options.inPlace && unchanged ? "the score is left as it was"
                                         : "written to " + simhost::PrintableText(output))
        << "\n";
  }
  PrintNotes(job, written.value->notes, err);
  return kExitOk;
}

}  // namespace app
