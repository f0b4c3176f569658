// Engraving an excerpt (app/excerpt.h) as one cropped PNG picture with LilyPond: musicxml2ly turns it into a
// .ly file, a page of ours includes that file, colours the marked notes and rests red and hides the marks,
// and lilypond draws it. Used by app/pictures_command.h and its tests.
#pragma once

#include <string>

namespace app {

inline constexpr int kPictureResolution = 110;  // dots per inch

// Writes workDir/NAME.musicxml (the excerpt), NAME.ly, NAME-page.ly and, when it succeeds, the picture
// workDir/NAME-page.cropped.png, whose path it puts in *png. The programs' output goes to workDir/NAME.log.
// False with a message in *error when musicxml2ly or lilypond is missing or fails, or a file cannot be
// written. workDir must exist; the caller removes it.
bool EngraveExcerpt(const std::string& excerptXml, const std::string& workDir, const std::string& name,
                    std::string* png, std::string* error);

}  // namespace app
