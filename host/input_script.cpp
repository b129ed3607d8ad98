// Host glue for `--input FILE`: reads a controller script (frame-numbered pad states, format in
// the README) and installs it as the source the libpad stand-in samples each field.
#include "input_script.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "ee/host_allocator.h"
#include "iop/input_source.h"

namespace {

constexpr long kMaxScriptBytes = 16l << 20;

iop::ScriptInputSource g_script;

bool Load(const char* path, std::string* error) {
  struct stat st {};
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = std::string("cannot read input script ") + path + ": it is a folder";
    return false;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
  std::FILE* const f = file.get();
  if (!f) {
    *error = std::string("cannot open input script ") + path + ": " + std::strerror(errno);
    return false;
  }
  // The text is read into host memory: the game's arena is not there for it.
  std::vector<char, ee::HostAllocator<char>> text;
  constexpr size_t kChunk = 1 << 20;
  size_t n = 0;
  bool too_big = false;
  int read_errno = 0;
  do {
    const size_t had = text.size();
    text.resize(had + kChunk);
    n = std::fread(text.data() + had, 1, kChunk, f);
    if (n < kChunk && std::ferror(f)) read_errno = errno;
    text.resize(had + n);
    if (static_cast<long>(text.size()) > kMaxScriptBytes) too_big = true;
  } while (n > 0 && !too_big);
  const bool read_error = std::ferror(f) != 0;
  if (too_big) {
    *error = std::string("input script ") + path + " is larger than 16 MB";
    return false;
  }
  if (read_error) {
    *error = std::string("cannot read input script ") + path + ": " + std::strerror(read_errno ? read_errno : EIO);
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
