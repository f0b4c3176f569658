// Excerpts engraved by musicxml2ly and lilypond; see app/engraving.h.
#include "app/engraving.h"

#include <filesystem>
#include <fstream>

#include "app/excerpt.h"
#include "app/external_program.h"

namespace app {
namespace {

// musicxml2ly keeps a note's fingering as a post-event ("<e g>4 -9731", also on rests), which reaches every
// voice's engravers with the note; a note head colour it drops for chords and rests. So the mark is a
// fingering: an engraver in each Voice hears it, colours what that note or rest draws in the same time step
// and removes the fingering's own grob.
std::string PageText(const std::string& lyFile) {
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
         // The excerpt's bar numbers would count from 1, not as the score prints them.
         "  \\context { \\Score \\remove \"Bar_number_engraver\" }\n"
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

}  // namespace

bool EngraveExcerpt(const std::string& excerptXml, const std::string& workDir, const std::string& name,
                    std::string* png, std::string* error) {
  const std::filesystem::path dir(workDir);
  const std::string xmlPath = (dir / (name + ".musicxml")).string();
  const std::string lyName = name + ".ly";
  const std::string pageName = name + "-page";
  const std::string logPath = (dir / (name + ".log")).string();
  if (!WriteText(xmlPath, excerptXml, error)) return false;
  if (!RunProgram({"musicxml2ly", "--output=" + (dir / lyName).string(), xmlPath}, logPath, error)) {
    if (error->find("not installed") != std::string::npos) *error += "; it comes with LilyPond";
    return false;
  }
  // The page includes the .ly by its name, found through -I: no path is quoted inside LilyPond's text.
  if (!WriteText((dir / (pageName + ".ly")).string(), PageText(lyName), error)) return false;
  if (!RunProgram({"lilypond", "--png", "-dresolution=" + std::to_string(kPictureResolution), "-dcrop",
                   "-dno-print-pages", "-I", dir.string(), "-o", (dir / pageName).string(),
                   (dir / (pageName + ".ly")).string()},
                  logPath, error)) {
    return false;
  }
  const std::filesystem::path picture = dir / (pageName + ".cropped.png");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(picture, ec) || std::filesystem::file_size(picture, ec) == 0) {
    *error = "lilypond made no picture " + picture.string();
    return false;
  }
  *png = picture.string();
  return true;
}

}  // namespace app
