// The boot disc: a disc root holding the program's IOP modules (the update image, the pad,
// memory-card and sound modules, the sound driver and the streamed-audio module under
// "CORVANE/MODULE" and "CORVANE/DRIVER") and its data volume as a folder
// ("CORVANE/ROFSSMP.CVM") with the start-up resources in its root: the font archive "font.bda",
// the system message tables "sysmes_e.sot" and "sysmes_j.sot" and the vibration presets
// "preset.vib". Written for the boot tests, by the data tool for the demo disc with the stage's
// files in its volume (as an ISO 9660 image, the disc's own form) and by the boot-disc tool with
// the files of the top-level screens.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/formats/chunk_builder.h"

namespace bootfix {

// The module files as the game names them, in its load order (update image first).
const std::vector<std::string>& ModuleFiles();

// The start-up resources of the volume root, by file name: "font.bda" (a small font, the
// double-byte font packed), "sysmes_e.sot" and "sysmes_j.sot" (id 1 in English and Japanese),
// "preset.vib" (preset 1).
const std::vector<std::string>& ResourceFiles();
fixture::ByteVec ResourceFile(const std::string& name);
// The font archive's four entries by name ("sjis.fon", "ansi.fon", "gaiji.fon", "gaiji_t.tbl").
fixture::ByteVec FontEntry(const std::string& name);

struct BootDisc {
  // Module files (as in ModuleFiles) left out of the disc.
  std::vector<std::string> omit;
  // Leave out the data volume.
  bool no_volume = false;
  // Write the data volume as an ISO 9660 image file in place of a folder.
  bool volume_image = false;
  // Resource files of the volume root (as in ResourceFiles) left out.
  std::vector<std::string> omit_resources;
  // Files written at the root of the data volume (name, bytes).
  std::vector<std::pair<std::string, std::vector<unsigned char>>> volume_files;

  // Writes the disc under `root` (made when missing); false (and `error`) on failure.
  bool Write(const std::string& root, std::string* error) const;
};

}  // namespace bootfix
