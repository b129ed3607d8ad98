// The run's output files: made or opened before the run, emptied when it starts.
#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "run_end.h"

namespace host {
namespace {

// open(2) for writing that does not hang on a FIFO with no reader: the wait for one is said once
// and given up when a stop signal comes (errno EINTR). The descriptor blocks as usual after.
int OpenWaiting(const char* path, int flags, const char* what) {
  bool said = false;
  for (;;) {
    const int fd = ::open(path, flags | O_NONBLOCK, 0666);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    const int err = errno;
    struct stat st {};
    if (err != ENXIO || ::stat(path, &st) != 0 || !S_ISFIFO(st.st_mode)) {
      errno = err;
      return -1;
    }
    if (!said) std::fprintf(stderr, "game: waiting for a reader of the FIFO %s (%s)...\n", path, what);
    said = true;
    // A reader's open is not signalled to a writer: the open is tried again every 20 ms.
    if (!WaitUnlessStopped(-1, 0, 20)) {
      errno = EINTR;
      return -1;
    }
  }
}

// Where the symbolic link `path` ends when that is a name with nothing there yet (the links
// followed, a relative one from the folder of the link that holds it); "" when `path` is no link,
// or its end is something, or the links go round.
std::string MissingLinkEnd(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return hops > 0 && errno == ENOENT ? path : "";
    if (!S_ISLNK(st.st_mode)) return "";
    char to[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof to)) return "";
    const std::filesystem::path next(std::string(to, static_cast<size_t>(n)));
    path = next.is_absolute() ? next.string() : (std::filesystem::path(path).parent_path() / next).string();
  }
  return "";
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ < 0) return;
  // Removed only while the name still holds the file made (nothing put there since).
  struct stat held {}, named {};
  const bool same = made_ && ::fstat(fd_, &held) == 0 && ::lstat(made_path_.c_str(), &named) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  ::close(fd_);
  fd_ = -1;
  if (same) ::unlink(made_path_.c_str());
  made_ = false;
}

bool OutputFile::OpenStandardOutput(const std::string& path, std::string* reason) {
  path_ = path;
  made_ = false;
  standard_output_ = true;
  // A copy of descriptor 1: the same open file, its offset and append mode shared with it.
  fd_ = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (fd_ < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputFile::Open(const std::string& path, std::string* reason, const char* what) {
  path_ = path;
  // A new file is made here (and removed again if the run never starts); an existing one (a
  // file, a device, a pipe) is opened without being cut.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  made_ = fd_ >= 0;
  made_path_ = path;
  if (fd_ < 0 && errno == EEXIST) fd_ = OpenWaiting(path.c_str(), O_WRONLY | O_CLOEXEC, what);
  // A link to a file not made yet: the file is made where it ends, as new (and removed again if
  // the run never starts; the link stays).
  if (fd_ < 0 && errno == ENOENT) {
    const std::string end = MissingLinkEnd(path);
    if (!end.empty()) {
      fd_ = ::open(end.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      made_ = fd_ >= 0;
      made_path_ = end;
      // Made meanwhile by another: opened as it is.
      if (fd_ < 0 && errno == EEXIST) fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
      errno = ENOENT;
    }
  }
  if (fd_ < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  return true;
}

int OutputFile::Start(std::string* reason) {
  struct stat st {};
  if (!made_ && !standard_output_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace host
