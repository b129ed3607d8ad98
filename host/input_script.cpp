// Host glue for `--input FILE`: reads a controller script (frame-numbered pad states, format in
// the README) and installs it as the source the libpad stand-in samples each field.
#include "input_script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "ee/host_allocator.h"
#include "iop/input_source.h"
#include "run_end.h"

namespace {

constexpr long kMaxScriptBytes = 16l << 20;

iop::ScriptInputSource g_script;

// Reads `fd` to its end, or to one chunk past the size limit, into `text`: 0, or the errno of the
// failure (EINTR when a stop signal ended a wait). A pipe, a FIFO or a terminal is read as its
// text comes; a FIFO no writer has opened yet is waited for, said in one line.
int ReadWhole(int fd, const char* path, std::vector<char, ee::HostAllocator<char>>* text) {
  constexpr size_t kChunk = 1 << 20;
  struct stat st {};
  const bool fifo = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
  bool said = false;
  while (static_cast<long>(text->size()) <= kMaxScriptBytes) {
    const size_t had = text->size();
    text->resize(had + kChunk);
    const ssize_t n = ::read(fd, text->data() + had, kChunk);
    const int err = errno;
    text->resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0 || (n < 0 && err == EINTR)) continue;
    if (n < 0 && err != EAGAIN) return err;
    if (n == 0) {
      // The end, but for a FIFO opened before any writer: its end is seen (POLLHUP) only once a
      // writer has come and gone.
      pollfd p{fd, POLLIN, 0};
      if (!fifo || (::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP))) return 0;
      if (!said) std::fprintf(stderr, "game: waiting for a writer of the FIFO %s (the controller script)...\n", path);
      said = true;
    }
    if (!host::WaitUnlessStopped(fd, POLLIN, -1)) return EINTR;
  }
  return 0;
}

bool Load(const char* path, std::string* error) {
  struct stat st {};
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = std::string("cannot read input script ") + path + ": it is a folder";
    return false;
  }
  // Opened without waiting: a FIFO with no writer yet is waited for below, where a stop signal
  // ends the wait.
  struct Fd {
    int fd;
    ~Fd() {
      if (fd >= 0) ::close(fd);
    }
  } const file{::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    *error = std::string("cannot open input script ") + path + ": " + std::strerror(errno);
    return false;
  }
  // The text is read into host memory: the game's arena is not there for it.
  std::vector<char, ee::HostAllocator<char>> text;
  const int read_errno = ReadWhole(file.fd, path, &text);
  if (read_errno == 0 && static_cast<long>(text.size()) > kMaxScriptBytes) {
    *error = std::string("input script ") + path + " is larger than 16 MB";
    return false;
  }
  if (read_errno != 0) {
    *error = std::string("cannot read input script ") + path + ": " + std::strerror(read_errno);
    return false;
  }
  std::string parse_error;
  if (!g_script.Parse(std::string_view(text.data(), text.size()), &parse_error)) {
    *error = std::string(path) + ": " + parse_error;
    return false;
  }
  iop::SetInputSource(&g_script);
  return true;
}

}  // namespace

bool LoadInputScript(const char* path, std::string* error) {
  // The script's text and states take host memory in proportion to its size: when there is not
  // that much, the script is refused with a word, not the program ended.
  try {
    return Load(path, error);
  } catch (const std::bad_alloc&) {
    *error = std::string("cannot load input script ") + path + ": not enough memory for it";
    return false;
  }
}
