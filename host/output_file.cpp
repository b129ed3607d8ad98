// The run's output files: made or opened before the run, emptied when it starts.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (made_) ::unlink(path_.c_str());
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
  if (!made_ && !standard_output_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace host
