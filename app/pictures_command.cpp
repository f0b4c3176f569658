// `brenvar pictures`; see app/pictures_command.h.
#include "app/pictures_command.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "app/app_main.h"
#include "app/changed_entries.h"
#include "app/engraving.h"
#include "app/excerpt.h"
#include "app/work_folder.h"
#include "musicxml/reader.h"
#include "musicxml/writer.h"
#include "simhost/printable_text.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// The leading digits of a printed measure number ("12a": 12), or `otherwise`.
int PrintedNumber(const std::string& number, int otherwise) {
  int value = 0;
  size_t digits = 0;
  // Six digits at most, so that value cannot overflow an int: "1234567" gives 123456, while "A3"
  // has no leading digit and gives otherwise.
  for (; digits < number.size() && digits < 6 && number[digits] >= '0' && number[digits] <= '9'; ++digits)
    value = value * 10 + (number[digits] - '0');
  return digits == 0 ? otherwise : value;
}

// The number of the excerpt's first full bar as the score prints it: of its first measure, or of the one
// after it when that is a pickup (an implicit measure shorter than its time, which musicxml2ly makes a
// \partial and LilyPond numbers as the bar after it).
int FirstBarNumber(const musicxml::ImportedScore& score, int first) {
  // first counts from 1, so index first - 1 is the measure itself and index first the one after
  // it.
  const musicxml::MeasureSource& measure = score.measures[static_cast<size_t>(first - 1)];
  if (measure.implicit && measure.length < measure.nominal) {
    if (static_cast<size_t>(first) < score.measures.size())
      return PrintedNumber(score.measures[static_cast<size_t>(first)].number, first + 1);
    // The pickup is the score's last measure, with no next number to read, so one is added to its
    // own: a pickup printed "0" gives 1.
    return PrintedNumber(measure.number, first) + 1;
  }
  return PrintedNumber(measure.number, first);
}

// Prints the message and returns the status, so that a caller can report and leave in one
// statement.
int Fail(std::ostream& err, const std::string& message) {
  err << "brenvar: " << simhost::PrintableText(message, true) << "\n";
  return kExitError;
}

}  // namespace

// Each step returns at its first failure. The output folder is touched only after both excerpts
// have been cut, so a refused command or a result that does not read again leaves it as it was.
int RunPictures(const PicturesOptions& options, std::ostream& out, std::ostream& err) {
  musicxml::Result<ScoreJob> ran = RunJob(options.job);
  if (!ran.ok()) return Fail(err, ran.error);
  const ScoreJob& job = *ran.value;
  if (PrintViolations(job, err)) return kExitViolations;
  const std::string& path = job.score.file.path;
  if (job.regions.empty()) return Fail(err, path + ": the score has no measures to engrave");

  const musicxml::Result<musicxml::WriteBackResult>& written = job.run.written;
  if (!written.ok()) return Fail(err, written.error);
  // A copy, so that the job keeps the score as read: the before excerpt is still cut from it
  // below.
  musicxml::ScoreFile file = job.score.file;
  file.xml = written.value->xml;
  musicxml::Result<musicxml::ImportedScore> reread = musicxml::ReadScore(std::move(file));
  if (!reread.ok()) return Fail(err, path + ": the score written back does not read again: " + reread.error);
  const musicxml::ImportedScore& after = *reread.value;
  // One request cuts both excerpts, so its part and measure numbers must mean the same in both
  // scores.
  if (after.staves.size() != job.score.staves.size() || after.measures.size() != job.score.measures.size())
    return Fail(err, path + ": the score written back has other staves or measures than the score read");

  ExcerptRequest request;
  request.parts = SelectedParts(job);
  // front() needs at least one region; an empty list has returned above.
  request.firstMeasure = job.regions.front().startMeasure;
  request.lastMeasure = job.regions.front().endMeasure;
  request.marked = MarkedBefore(job);
  // Counted now, because request.marked is replaced for the second excerpt while the closing
  // message reports both numbers.
  const size_t markedBefore = request.marked.size();
  const std::optional<std::string> beforeXml = ExcerptXml(job.score, request);
  request.marked = MarkedAfter(job, after);
  const size_t markedAfter = request.marked.size();
  const std::optional<std::string> afterXml = ExcerptXml(after, request);
  if (!beforeXml || !afterXml) return Fail(err, path + ": the selection cannot be cut out of the score");

  const fs::path dir(options.outDir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  // This test decides, not the error code of the call before it: a folder that was already there
  // passes, and a plain file of that name fails.
  if (!fs::is_directory(dir, ec)) return Fail(err, options.outDir + ": cannot make this folder");
  // Inside the output folder, so that the renames below stay on one file system; a rename cannot
  // move a file to another. The folder must therefore exist first.
  const WorkFolder work(".brenvar-", dir.string());
  if (work.path().empty()) return Fail(err, options.outDir + ": cannot make a temporary folder in it");

  // Both pictures are numbered from the score as read, so that the same bar carries the same
  // number in each.
  const int firstBar = FirstBarNumber(job.score, request.firstMeasure);
  const musicxml::Result<std::vector<std::string>> pngs =
      EngraveExcerpts({{"before", *beforeXml, firstBar}, {"after", *afterXml, firstBar}}, work.path());
  if (!pngs.ok()) return Fail(err, path + ": " + pngs.error);
  const std::string& beforePng = (*pngs.value)[0];
  const std::string& afterPng = (*pngs.value)[1];
  const fs::path beforeTarget = dir / "before.png", afterTarget = dir / "after.png";
  // On POSIX a rename replaces an earlier picture of the same name, so a second run into the same
  // folder overwrites the first.
  fs::rename(beforePng, beforeTarget, ec);
  if (!ec) {
    fs::rename(afterPng, afterTarget, ec);
    // The removal has its own error code, so that ec still holds the reason the second rename
    // failed for the message below.
    std::error_code ignored;
    if (ec) fs::remove(beforeTarget, ignored);  // a before without its after would mislead
  }
  if (ec) return Fail(err, options.outDir + ": cannot write the pictures: " + ec.message());

  out << simhost::PrintableText(path) << ": " << JobTitle(job) << " on " << SelectionLabel(job) << ": "
      << simhost::SummaryLine(CompareJob(job).counts) << "; wrote "
      << simhost::PrintableText(beforeTarget.string()) << " (" << markedBefore << " marked) and "
      << simhost::PrintableText(afterTarget.string()) << " (" << markedAfter << " marked)\n";
  // Notes go to err, apart from the one summary line on out.
  PrintNotes(job, written.value->notes, err);
  return kExitOk;
}

}  // namespace app
