// The run's output files: made or opened before the run, emptied when it starts.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

}  // namespace

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  if (made_) ::unlink(path_.c_str());
}

bool OutputFile::Open(const std::string& path, std::string* reason, const char* what) {
  path_ = path;
  // A new file is made here (and removed again if the run never starts); an existing one (a
  // file, a device, a pipe) is opened without being cut.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  made_ = fd_ >= 0;
  if (fd_ < 0 && errno == EEXIST) fd_ = OpenWaiting(path.c_str(), O_WRONLY | O_CLOEXEC, what);
  // A link to a file not made yet: the file is made where it points (and left if the run never
  // starts, as the link is what the path names).
  if (fd_ < 0 && errno == ENOENT) fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  return true;
}

int OutputFile::Start(std::string* reason) {
  struct stat st {};
  if (!made_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace host
