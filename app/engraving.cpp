// Excerpts engraved by musicxml2ly and lilypond side by side; see app/engraving.h.
#include "app/engraving.h"

#include <filesystem>
#include <fstream>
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

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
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
  std::vector<RunningProgram> running(jobs.size());
  std::vector<bool> started(jobs.size(), false);
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (errors[i].empty()) started[i] = start(i, &running[i], &errors[i]);
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (started[i]) FinishProgram(running[i], &errors[i]);
  }
}

}  // namespace

bool EngraveExcerpts(const std::vector<EngravingJob>& jobs, const std::string& workDir,
                     std::vector<std::string>* pngs, std::string* error) {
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
      WriteText((paths[i].converting / "excerpt.musicxml").string(), jobs[i].excerptXml, &errors[i]);
    }
  }
  RunStage(errors, jobs, [&](size_t i, RunningProgram* running, std::string* message) {
    const bool started = StartProgram({"musicxml2ly", "--output=excerpt.ly", "excerpt.musicxml"},
                                      paths[i].converting.string(), paths[i].log, running, message);
    if (!started && message->find("not installed") != std::string::npos)
      *message += "; it comes with LilyPond";
    return started;
  });
  RunStage(errors, jobs, [&](size_t i, RunningProgram* running, std::string* message) {
    std::error_code ec;
    std::filesystem::rename(paths[i].converting / "excerpt.ly", paths[i].drawing / "excerpt.ly", ec);
    if (ec) {
      *message = "musicxml2ly made no excerpt.ly: " + ec.message();
      return false;
    }
    const std::string page = (paths[i].drawing / "page.ly").string();
    return WriteText(page, PageText("excerpt.ly", jobs[i].firstBarNumber), message) &&
           StartProgram({"lilypond", "--png", "-dresolution=" + std::to_string(kPictureResolution), "-dcrop",
                         "-dno-print-pages", "-I", paths[i].drawing.string(), "-o", "page", "page.ly"},
                        paths[i].drawing.string(), paths[i].log, running, message);
  });

  pngs->clear();
  error->clear();
  for (size_t i = 0; i < jobs.size(); ++i) {
    const std::filesystem::path picture = paths[i].drawing / "page.cropped.png";
    std::error_code ec;
    if (errors[i].empty() &&
        (!std::filesystem::is_regular_file(picture, ec) || std::filesystem::file_size(picture, ec) == 0))
      errors[i] = "lilypond made no picture " + picture.string();
    if (!errors[i].empty()) *error += (error->empty() ? "" : "; ") + jobs[i].name + ": " + errors[i];
    pngs->push_back(picture.string());
  }
  return error->empty();
}

}  // namespace app
