// Host glue for `--input FILE`: reads a controller script (frame-numbered pad states, format in
// the README) and installs it as the source the libpad stand-in samples each field.
#include "input_script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "ee/host_allocator.h"
#include "iop/input_source.h"

namespace {

constexpr long kMaxScriptBytes = 16l << 20;

iop::ScriptInputSource g_script;

}  // namespace

bool LoadInputScript(const char* path, std::string* error) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    *error = std::string("cannot open input script ") + path + ": " + std::strerror(errno);
    return false;
  }
  // The text is read into host memory: the game's arena is not there for it.
  std::vector<char, ee::HostAllocator<char>> text;
  constexpr size_t kChunk = 1 << 20;
  size_t n = 0;
  bool too_big = false;
  do {
    const size_t had = text.size();
    text.resize(had + kChunk);
    n = std::fread(text.data() + had, 1, kChunk, f);
    text.resize(had + n);
    if (static_cast<long>(text.size()) > kMaxScriptBytes) too_big = true;
  } while (n > 0 && !too_big);
  bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (too_big) {
    *error = std::string("input script ") + path + " is larger than 16 MB";
    return false;
  }
  if (read_error) {
    *error = std::string("cannot read input script ") + path;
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
