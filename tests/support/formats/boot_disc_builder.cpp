// The boot disc writer.
#include "support/formats/boot_disc_builder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace bootfix {
namespace {
// Folder of the program on the disc.
constexpr const char* kProgramDir = "CORVANE";
// The volume (a folder) with its data folder.
constexpr const char* kVolumeDir = "CORVANE/ROFSSMP.CVM";
constexpr const char* kDataDir = "CORVANE/ROFSSMP.CVM/DATA";
// Module bytes are never read by the stand-in; each file holds its own name.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

const std::vector<std::string>& ModuleFiles() {
  static const std::vector<std::string> files = {
      "module/IOPRP254.IMG", "module/sio2man.irx", "module/padman.irx",  "module/mcman.irx",
      "module/mcserv.irx",   "module/libsd.irx",   "module/sdrdrv.irx",  "module/modmidi.irx",
      "module/modmsin.irx",  "module/modhsyn.irx", "module/modsesq.irx", "module/modsein.irx",
      "driver/mrdrv.irx",    "driver/cri_adxi.irx"};
  return files;
}

bool BootDisc::Write(const std::string& root, std::string* error) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(root) / kProgramDir, ec);
  if (!no_volume) fs::create_directories(fs::path(root) / kDataDir, ec);
  if (ec) {
    *error = "cannot make " + root + ": " + ec.message();
    return false;
  }
  for (const std::string& file : ModuleFiles()) {
    if (std::find(omit.begin(), omit.end(), file) != omit.end()) continue;
    const fs::path path = fs::path(root) / kProgramDir / Upper(file);
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file << '\n';
    if (ec || !out) {
      *error = "cannot write " + path.string();
      return false;
    }
  }
  for (const auto& [name, bytes] : volume_files) {
    const fs::path path = fs::path(root) / kVolumeDir / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (no_volume || !out) {
      *error = "cannot write " + path.string();
      return false;
    }
  }
  return true;
}

}  // namespace bootfix
