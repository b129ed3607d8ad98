// Writing the stand-ins' and the host's files.
#include "ee/host_file.h"

#include <unistd.h>

#include <cerrno>

namespace ee {

// Repeats write until all bytes are taken, since one call may accept fewer; on false, part may
// already be written.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t done = ::write(fd, p, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // write returning 0 sets no errno, so a stale value would remain.
      if (done == 0) errno = ENOSPC;
      return false;
    }
    p += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace ee
