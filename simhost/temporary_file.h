// The temporary file of a safe write (simhost::WriteTextFile, POSIX systems): made beside its target under a
// name that says whose it is, and left behind by no signal the program can catch. Used by
// simhost/document_text.cpp.
#pragma once

#include <string>

namespace simhost {

// The name part of a temporary for the target named `name`: ".NAME.brenvar-tmp." followed by six random
// characters (NAME shortened to keep the whole within 255 bytes). A temporary that a SIGKILL leaves is this.
std::string TemporaryPrefix(const std::string& name);

// While one lives, SIGXFSZ is ignored, so that a write past the file size limit fails with EFBIG instead of
// ending the program, and a SIGINT or SIGTERM removes the temporary made by Create before the program ends
// by the signal's default action (a signal the program ignored stays ignored). The previous actions come
// back when it goes, and the temporary, when it is still there, is removed. One at a time: the programs
// that write start no threads.
class TemporaryFile {
 public:
  TemporaryFile();
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Makes a new file `prefix` + six characters (mode 0666 less the umask) and opens it for writing; the
  // descriptor, owned by the caller, or -1 with errno set. At most one file is made.
  int Create(const std::string& prefix);
  // Renames the temporary over `target`: true when done; false with errno set, the temporary kept.
  bool RenameTo(const std::string& target);
  // Removes the temporary, keeping errno.
  void Remove();
  const std::string& path() const { return path_; }

 private:
  std::string path_;  // "" when there is none
  struct Saved;
  Saved* saved_;  // the actions in force before, owned
};

}  // namespace simhost
