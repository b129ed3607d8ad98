// Shared pieces of the end-to-end runs.
#include "run_support.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

// Runs programs for the end-to-end tests and reads back what they left behind. Start launches a
// program with both output streams in one log, and Spawn adds the wait for its exit status. The
// other helpers make scratch folders, read logs and PNG frames, and flatten a folder into a sorted
// list for comparison.
extern char** environ;

namespace runtest {

namespace fs = std::filesystem;

bool ReadPng(const fs::path& path, Picture* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set between the header read and the pixel read: libpng then converts any source to four bytes
  // per pixel, which Picture::At relies on.
  image.format = PNG_FORMAT_RGBA;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgba.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

pid_t Start(const std::vector<std::string>& words, const fs::path& log, char** env) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the open: descriptor 2 becomes a copy of descriptor 1 and shares its file offset,
  // so the two streams do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env ? env : environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int Spawn(const std::vector<std::string>& words, const fs::path& log, char** env) {
  const pid_t pid = Start(words, log, env);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> FolderListing(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string line = fs::relative(it->path(), folder).string();
    // symlink_status looks at the link itself, so a link to a file is listed by name alone.
    if (fs::is_regular_file(it->symlink_status())) {
      line += '=';
      line += ReadText(it->path());
    }
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

fs::path MakeWorkFolder(const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "_XXXXXX";
  // mkdtemp fills in the X's in place, hence the writable string; on failure the caller gets an
  // empty path.
  const char* made = mkdtemp(pattern.data());
  return made ? fs::path(made) : fs::path();
}

fs::path FramePath(const fs::path& dir, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06d.png", n);
  return dir / name;
}

}  // namespace runtest
