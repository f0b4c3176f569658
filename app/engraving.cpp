// Excerpts engraved by musicxml2ly and lilypond side by side; see app/engraving.h.
#include "app/engraving.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "app/excerpt.h"
#include "app/external_program.h"

namespace app {
namespace {

// musicxml2ly keeps a note's fingering as a post-event ("<e g>4 -9731", also on rests), which reaches every
// voice's engravers with the note; a note head colour it drops for chords and rests. So the mark is a
// fingering: an engraver in each Voice hears it, colours what that note or rest draws in the same time step
// and removes the fingering's own grob. Everything here is our own text; the excerpt's .ly comes in by
// \include of a name of ours.
std::string PageText(const std::string& lyFile, int firstBarNumber) {
  const std::string digit = std::to_string(kMarkFingering);
  return "\\version \"2.24.0\"\n"
         "#(define (brenvar-mark? event)\n"
         "   (and (ly:stream-event? event) (eqv? (ly:event-property event 'digit) " +
         digit +
         ")))\n"
         "#(define (brenvar-mark-engraver context)\n"
         "   (let ((marked #f))\n"
         "     (define (colour engraver grob source) (if marked (ly:grob-set-property! grob 'color red)))\n"
         "     (make-engraver\n"
         "       ((start-translation-timestep engraver) (set! marked #f))\n"
         "       (listeners\n"
         "         ((fingering-event engraver event) (if (brenvar-mark? event) (set! marked #t))))\n"
         "       (acknowledgers\n"
         "         ((finger-interface engraver grob source)\n"
         "           (if (brenvar-mark? (ly:grob-property grob 'cause)) (ly:grob-suicide! grob)))\n"
         "         ((note-head-interface engraver grob source) (colour engraver grob source))\n"
         "         ((rest-interface engraver grob source) (colour engraver grob source))\n"
         "         ((dots-interface engraver grob source) (colour engraver grob source))\n"
         "         ((stem-interface engraver grob source) (colour engraver grob source))\n"
         "         ((flag-interface engraver grob source) (colour engraver grob source))\n"
         "         ((accidental-interface engraver grob source) (colour engraver grob source))))))\n"
         "\\layout {\n"
         "  \\context { \\Voice \\consists #brenvar-mark-engraver }\n"
         // Every system begins with its bar number, the first one too, counted from the excerpt's first.
         "  \\context {\n"
         "    \\Score\n"
         "    currentBarNumber = #" +
         std::to_string(firstBarNumber) +
         "\n"
         "    barNumberVisibility = #all-bar-numbers-visible\n"
         "    \\override BarNumber.break-visibility = ##(#f #f #t)\n"
         "  }\n"
         "}\n"
         "\\header { tagline = ##f }\n"
         "\\include \"" +
         lyFile + "\"\n";
}

musicxml::Status WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return musicxml::Fail("cannot write " + path);
  return musicxml::Ok();
}

// One job's folders and files.
struct Paths {
  explicit Paths(const std::filesystem::path& workDir, const std::string& name)
      : folder(workDir / name),
        converting(folder / "musicxml2ly"),
        drawing(folder / "lilypond"),
        log((folder / (name + ".log")).string()) {}
  std::filesystem::path folder, converting, drawing;
  std::string log;
};

// Starts the stage's program for every job still without an error, then waits for every one started.
template <typename Start>
void RunStage(std::vector<std::string>& errors, const std::vector<EngravingJob>& jobs, const Start& start) {
  std::vector<std::optional<RunningProgram>> running(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (!errors[i].empty()) continue;
    musicxml::Result<RunningProgram> started = start(i);
    running[i] = std::move(started.value);
    errors[i] = std::move(started.error);
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (running[i]) errors[i] = FinishProgram(*running[i]).error;
  }
}

}  // namespace

musicxml::Result<std::vector<std::string>> EngraveExcerpts(const std::vector<EngravingJob>& jobs,
                                                           const std::string& workDir) {
  std::vector<Paths> paths;
  std::vector<std::string> errors(jobs.size());
  for (const EngravingJob& job : jobs) paths.emplace_back(workDir, job.name);
  for (size_t i = 0; i < jobs.size(); ++i) {
    std::error_code ec;
    std::filesystem::create_directories(paths[i].converting, ec);
    std::filesystem::create_directories(paths[i].drawing, ec);
    if (ec) {
      errors[i] = "cannot make the folders in " + paths[i].folder.string() + ": " + ec.message();
    } else {
      errors[i] = WriteText((paths[i].converting / "excerpt.musicxml").string(), jobs[i].excerptXml).error;
    }
  }
  RunStage(errors, jobs, [&](size_t i) {
    musicxml::Result<RunningProgram> started =
        StartProgram({"musicxml2ly", "--output=excerpt.ly", "excerpt.musicxml"}, paths[i].converting.string(),
                     paths[i].log);
    if (!started.ok() && started.error.find("not installed") != std::string::npos)
      started.error += "; it comes with LilyPond";
    return started;
  });
  RunStage(errors, jobs, [&](size_t i) -> musicxml::Result<RunningProgram> {
    std::error_code ec;
    std::filesystem::rename(paths[i].converting / "excerpt.ly", paths[i].drawing / "excerpt.ly", ec);
    if (ec) return musicxml::Fail<RunningProgram>("musicxml2ly made no excerpt.ly: " + ec.message());
    const std::string page = (paths[i].drawing / "page.ly").string();
    musicxml::Status written = WriteText(page, PageText("excerpt.ly", jobs[i].firstBarNumber));
    if (!written.ok()) return musicxml::Fail<RunningProgram>(std::move(written.error));
    return StartProgram({"lilypond", "--png", "-dresolution=" + std::to_string(kPictureResolution), "-dcrop",
                         "-dno-print-pages", "-I", paths[i].drawing.string(), "-o", "page", "page.ly"},
                        paths[i].drawing.string(), paths[i].log);
  });

  std::vector<std::string> pngs;
  std::string error;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const std::filesystem::path picture = paths[i].drawing / "page.cropped.png";
    std::error_code ec;
    if (errors[i].empty() &&
        (!std::filesystem::is_regular_file(picture, ec) || std::filesystem::file_size(picture, ec) == 0))
      errors[i] = "lilypond made no picture " + picture.string();
    if (!errors[i].empty()) error += (error.empty() ? "" : "; ") + jobs[i].name + ": " + errors[i];
    pngs.push_back(picture.string());
  }
  if (!error.empty()) return musicxml::Fail<std::vector<std::string>>(std::move(error));
  return musicxml::Ok(std::move(pngs));
}

}  // namespace app
