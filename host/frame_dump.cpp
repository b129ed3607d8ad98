// Frame dumps (--dump-frames DIR): reads the GS display out as whole frames and writes them as
// numbered PNGs.
#include "frame_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "gs/gs.h"
#include "whole_frame.h"

namespace host {
namespace {
std::string g_dump_dir;
FieldWeave g_weave;
u32 g_every = 1;
std::vector<std::string> g_made;  // the folders SetFrameDumpDir made, the deepest first
}

namespace {

// Whether a file can be made in the folder: an unnamed one where the file system has them, else a
// named one removed at once. False with the host's reason.
bool CanWriteIn(const std::string& dir, std::string* reason) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string probe = (std::filesystem::path(dir) / ".frame_dump_XXXXXX").string();
    fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(probe.c_str());
  }
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

bool SetFrameDumpDir(const std::string& dir, std::string* error) {
  if (dir.empty()) {
    *error = "--dump-frames needs a folder";
    return false;
  }
  const std::string head = "cannot use " + dir + " as the frame dump folder: ";
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(dir, ec);
  if (std::filesystem::exists(st) && !std::filesystem::is_directory(st)) {
    *error = head + "it is not a folder";
    return false;
  }
  // The folders missing on the way, so that a run that never starts can take them away again.
  g_made.clear();
  for (std::filesystem::path at = dir; !at.empty(); at = at.parent_path()) {
    ec.clear();
    if (std::filesystem::exists(std::filesystem::symlink_status(at, ec))) break;
    g_made.push_back(at.string());
    if (at == at.parent_path()) break;
  }
  ec.clear();
  std::filesystem::create_directories(dir, ec);
  std::string reason;
  if (ec) {
    *error = head + ec.message();
  } else if (!CanWriteIn(dir, &reason)) {
    *error = "cannot write in the frame dump folder " + dir + ": " + reason;
  } else {
    g_dump_dir = dir;
    return true;
  }
  RemoveMadeFrameDumpDir();
  return false;
}

void RemoveMadeFrameDumpDir() {
  // Only an empty folder goes: whatever else was put there stays, and so does the folder.
  for (const std::string& made : g_made) ::rmdir(made.c_str());
  g_made.clear();
  g_dump_dir.clear();
}

bool FrameDumpEnabled() { return !g_dump_dir.empty(); }

void SetFrameDumpEvery(u32 n) { g_every = n ? n : 1; }

bool DumpFrame(u32 frame_number, std::string* error) {
  if (g_dump_dir.empty()) return true;
  gs::Image image;
  // Every frame is read, so that the weave of a held picture's fields stays whole between the
  // frames written.
  if (!ReadWholeFrame(&g_weave, &image)) return true;  // display off: nothing to show
  if (frame_number % g_every != 0) return true;
  char name[32];
  std::snprintf(name, sizeof(name), "frame_%06u.png", frame_number);
  return gs::WritePng((std::filesystem::path(g_dump_dir) / name).string(), image, error);
}

}  // namespace host
