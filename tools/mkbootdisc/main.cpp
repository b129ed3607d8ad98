// mkbootdisc DIR: writes the boot disc under DIR: the program's IOP modules and a data volume (a
// folder, "CORVANE/ROFSSMP.CVM") with the start-up resources and the demo volume's files of the
// top-level screens (the pictures of the end-of-demo screen, "system.bda" with the logos and the
// title hub's package, the screens' sound bank and the title theme), so that the game runs those
// screens without the rest of the demo volume.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "demo_data.h"
#include "support/formats/boot_disc_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkbootdisc DIR\n");
    return 2;
  }
  bootfix::BootDisc disc;
  for (isofix::IsoFile& f : demo::ScreenFiles()) disc.volume_files.emplace_back(f.path, std::move(f.data));
  // A volume left from an earlier disc (an image file where the folder goes, or a folder of
  // other files) would stop the write or be mixed into this one.
  namespace fs = std::filesystem;
  const fs::path volume = fs::path(argv[1]) / "CORVANE" / "ROFSSMP.CVM";
  std::error_code ec;
  std::string error;
  if (fs::exists(fs::symlink_status(volume, ec)) && fs::remove_all(volume, ec) == static_cast<std::uintmax_t>(-1)) {
    error = "cannot remove the earlier volume " + volume.string() + ": " + ec.message();
  } else if (disc.Write(argv[1], &error)) {
    return 0;
  }
  std::fprintf(stderr, "mkbootdisc: %s\n", error.c_str());
  return 1;
}
