// The run's output files: made or opened before the run, emptied when it starts.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  if (made_) ::unlink(path_.c_str());
}

bool OutputFile::Open(const std::string& path, std::string* reason) {
  path_ = path;
  // A new file is made here (and removed again if the run never starts); an existing one (a
  // file, a device, a pipe) is opened without being cut.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  made_ = fd_ >= 0;
  if (fd_ < 0 && errno == EEXIST) fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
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
