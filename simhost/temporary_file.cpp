// A safe write's temporary, removed on SIGINT and SIGTERM; see simhost/temporary_file.h.
#include "simhost/temporary_file.h"

#ifndef _WIN32

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace simhost {
namespace {

// What the handler reads: the temporary's path, copied before it is marked present. Both change only with
// SIGINT and SIGTERM blocked.
char gPath[PATH_MAX];
volatile sig_atomic_t gPresent = 0;

constexpr int kCaught[] = {SIGINT, SIGTERM};

// Async-signal-safe: unlink, sigaction and raise only. The signal stays blocked until the handler returns,
// and then its default action ends the program.
extern "C" void RemoveTemporaryAndEnd(int signal) {
  const int saved = errno;
  if (gPresent != 0) ::unlink(gPath);
  gPresent = 0;
  struct sigaction fallback;
  std::memset(&fallback, 0, sizeof fallback);
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
  errno = saved;
}

// SIGINT and SIGTERM held back for the life of one of these, so that the path and the mark change together.
class Blocked {
 public:
  Blocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kCaught) sigaddset(&set, signal);
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~Blocked() {
    const int saved = errno;
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    errno = saved;
  }
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

struct TemporaryFile::Saved {
  struct sigaction fileSize;
  struct sigaction caught[2];
  bool installed[2];
};

std::string TemporaryPrefix(const std::string& name) {
  constexpr const char* kMark = ".brenvar-tmp.";
  constexpr size_t kRoom = 255 - 1 - 13 - 6;  // the leading dot, the mark and the random characters
  std::string prefix(1, '.');
  prefix.append(name, 0, kRoom).append(kMark);
  return prefix;
}

TemporaryFile::TemporaryFile() : saved_(new Saved) {
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &saved_->fileSize);

  struct sigaction remove;
  std::memset(&remove, 0, sizeof remove);
  remove.sa_handler = RemoveTemporaryAndEnd;
  sigemptyset(&remove.sa_mask);
  for (const int signal : kCaught) sigaddset(&remove.sa_mask, signal);
  for (size_t k = 0; k < 2; ++k) {
    saved_->installed[k] = false;
    if (::sigaction(kCaught[k], nullptr, &saved_->caught[k]) != 0) continue;
    if (saved_->caught[k].sa_handler == SIG_IGN) continue;
    saved_->installed[k] = ::sigaction(kCaught[k], &remove, nullptr) == 0;
  }
}

TemporaryFile::~TemporaryFile() {
  const int saved = errno;
  Remove();
  for (size_t k = 0; k < 2; ++k) {
    if (saved_->installed[k]) ::sigaction(kCaught[k], &saved_->caught[k], nullptr);
  }
  ::sigaction(SIGXFSZ, &saved_->fileSize, nullptr);
  delete saved_;
  errno = saved;
}

int TemporaryFile::Create(const std::string& prefix) {
  if (!path_.empty() || prefix.size() + 6 >= sizeof gPath) {
    errno = path_.empty() ? ENAMETOOLONG : EEXIST;
    return -1;
  }
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06x",
                  (static_cast<unsigned>(::getpid()) * 2654435761u ^
                   static_cast<unsigned>(std::time(nullptr)) ^ counter++ * 40503u) &
                      0xFFFFFF);
    const std::string candidate = prefix + suffix;
    const Blocked blocked;
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::memcpy(gPath, candidate.c_str(), candidate.size() + 1);
      gPresent = 1;
      path_ = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool TemporaryFile::RenameTo(const std::string& target) {
  const Blocked blocked;
  if (path_.empty() || ::rename(path_.c_str(), target.c_str()) != 0) return false;
  gPresent = 0;
  path_.clear();
  return true;
}

void TemporaryFile::Remove() {
  if (path_.empty()) return;
  const int saved = errno;
  const Blocked blocked;
  ::unlink(path_.c_str());
  gPresent = 0;
  path_.clear();
  errno = saved;
}

}  // namespace simhost

#endif
