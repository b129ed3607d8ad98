// The boot disc: a disc root holding the program's IOP modules (the update image, the pad,
// memory-card and sound modules, the sound driver and the streamed-audio module under
// "CORVANE/MODULE" and "CORVANE/DRIVER") and its data volume as a folder
// ("CORVANE/ROFSSMP.CVM"). Written for the boot tests and for `make run` until the demo volume
// exists.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace bootfix {

// The module files as the game names them, in its load order (update image first).
const std::vector<std::string>& ModuleFiles();

struct BootDisc {
  // Module files (as in ModuleFiles) left out of the disc.
  std::vector<std::string> omit;
  // Leave out the data volume.
  bool no_volume = false;
  // Files written at the root of the data volume (name, bytes).
  std::vector<std::pair<std::string, std::vector<unsigned char>>> volume_files;

  // Writes the disc under `root` (made when missing); false (and `error`) on failure.
  bool Write(const std::string& root, std::string* error) const;
};

}  // namespace bootfix
