// The --data folder checked before anything is started on it: a folder without the disc's
// layout would otherwise fail deep in the start-up, with the IOP's messages only.
#include "disc_check.h"

#include <sys/stat.h>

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

}  // namespace

int CheckDataDisc(const std::string& dir, std::string* error) {
  const std::string head = "--data " + dir;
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
  if (Entry(program, "rofssmp.cvm", false).empty()) {
    *error = none + program.string() + " has no volume \"rofssmp.cvm\"";
    return kExitStartUp;
  }
  return kExitNormal;
}

}  // namespace host
