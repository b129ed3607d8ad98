// The --data folder checked before anything is started on it: a folder without the disc's
// layout would otherwise fail deep in the start-up, with the IOP's messages only.
#include "disc_check.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <system_error>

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

}  // namespace

int CheckDataDisc(const std::string& dir, std::string* error) {
  const std::string head = "--data " + dir;
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = head + " is not a folder";
    return kExitBadInput;
  }
  const std::string none = head + " holds no demo disc: ";
  const fs::path program = Entry(dir, "corvane", true);
  if (program.empty()) {
    // The program's folder itself given in place of the disc.
    const bool inside = !Entry(dir, "module", true).empty() || !Entry(dir, "rofssmp.cvm", false).empty();
    *error = none + "it has no folder \"corvane\"";
    if (inside) *error += " (it looks like that folder: give the folder above it)";
    return kExitStartUp;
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
