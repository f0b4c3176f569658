// A folder of its own for scratch files (engravers' inputs, MIDI imports, plots), removed with all it holds
// when it goes. Used by app/pictures_command.cpp, app/played_capture.cpp, app/study_plot.cpp and the tests.
#pragma once

#include <string>

namespace app {

class WorkFolder {
 public:
  // Makes `parent`/`prefix` followed by six random characters, mode 0700; "" for parent means the system's
  // temporary folder ($TMPDIR, else /tmp). path() is "" when it could not be made.
  explicit WorkFolder(const std::string& prefix, const std::string& parent = "");
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace app
