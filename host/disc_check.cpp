// The --data folder checked before anything is started on it: a folder without the disc's
// layout would otherwise fail deep in the start-up, with the IOP's messages only.
#include "disc_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cri/volume.h"
#include "run_end.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The entry of `dir` named `name` in any case (a folder when `folder`), or an empty path.
fs::path Entry(const fs::path& dir, const char* name, bool folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (Lower(entry.path().filename().string()) != name) continue;
    std::error_code kind_ec;
    if (!folder || entry.is_directory(kind_ec)) return entry.path();
  }
  return {};
}

// Two entries of `dir` that the disc name `name` both matches (names in any case): the disc finds
// neither, so the start-up would fail without a word of why. False with the line when they clash.
bool Clash(const std::string& head, const fs::path& dir, const char* name, std::string* error) {
  const std::vector<std::string> found = cri::DiscEntries(dir.string(), name);
  if (found.size() < 2) return false;
  *error = head + ": " + found[0] + " and " + found[1] + " clash (the disc's names ignore case): keep one of them";
  return true;
}

// Why the volume entry `path` cannot be mounted, "" when it can be: the volume layer takes the
// image file or the folder itself, follows no link, and must be able to read it.
std::string NotAVolume(const fs::path& path) {
  const std::string not_one = ", not an ISO 9660 image file or a folder of the files";
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec) return "cannot be examined: " + ec.message();
  switch (st.type()) {
    case fs::file_type::regular: {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
      ::close(fd);
      return {};
    }
    case fs::file_type::directory:
      fs::directory_iterator(path, ec);
      return ec ? "cannot be read: " + ec.message() : std::string();
    case fs::file_type::symlink: {
      const fs::path target = fs::read_symlink(path, ec);
      std::error_code target_ec;
      if (!fs::exists(path, target_ec) && !target_ec) return "is a link to a missing file (" + target.string() + ")";
      return "is a link to " + target.string() + ": the volume is read from the image file or the folder itself, "
             "never through a link";
    }
    case fs::file_type::fifo:
      return "is a FIFO" + not_one;
    case fs::file_type::socket:
      return "is a socket" + not_one;
    case fs::file_type::block:
    case fs::file_type::character:
      return "is a device" + not_one;
    default:
      return "is not a file or a folder" + not_one;
  }
}

}  // namespace

int CheckDataDisc(const std::string& dir, std::string* error, const std::string& given) {
  const std::string head = given.empty() ? "--data " + dir : given;
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    *error = head + (missing ? " does not exist" : std::string(": ") + std::strerror(errno));
    return kExitBadInput;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = head + " is not a folder";
    return kExitBadInput;
  }
  const std::string none = head + " holds no demo disc: ";
  if (Clash(head, dir, "corvane", error)) return kExitStartUp;
  const fs::path program = Entry(dir, "corvane", true);
  if (program.empty()) {
    // The program's folder itself given in place of the disc.
    const bool inside = !Entry(dir, "module", true).empty() || !Entry(dir, "rofssmp.cvm", false).empty();
    *error = none + "it has no folder \"corvane\"";
    if (inside) *error += " (it looks like that folder: give the folder above it)";
    return kExitStartUp;
  }
  for (const char* name : {"module", "driver", "rofssmp.cvm"}) {
    if (Clash(head, program, name, error)) return kExitStartUp;
  }
  for (const char* folder : {"module", "driver"}) {
    if (Entry(program, folder, true).empty()) {
      *error = none + program.string() + " has no folder \"" + folder + "\" of IOP modules";
      return kExitStartUp;
    }
  }
  const fs::path volume = Entry(program, "rofssmp.cvm", false);
  if (volume.empty()) {
    *error = none + program.string() + " has no volume \"rofssmp.cvm\"";
    return kExitStartUp;
  }
  if (const std::string what = NotAVolume(volume); !what.empty()) {
    *error = none + "its volume " + volume.string() + " " + what;
    return kExitStartUp;
  }
  return kExitNormal;
}

}  // namespace host
