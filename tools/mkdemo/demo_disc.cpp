// Writes the demo disc into a folder: the boot disc with the demo's volume, and the controller
// script beside it.
#include <filesystem>
#include <fstream>
#include <string>

#include "demo_data.h"
#include "support/formats/boot_disc_builder.h"

namespace demo {

bool WriteDemoDisc(const std::string& out, bool folder, std::string* error) {
  bootfix::BootDisc disc;
  disc.volume_image = !folder;
  for (isofix::IsoFile& f : DemoVolumeFiles()) disc.volume_files.emplace_back(f.path, std::move(f.data));
  // A volume of the other form left from an earlier run would shadow this one.
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(out) / "CORVANE" / "ROFSSMP.CVM", ec);
  if (!disc.Write(out, error)) return false;
  const std::string script_path = (std::filesystem::path(out) / "walk.input").string();
  std::ofstream script(script_path, std::ios::binary | std::ios::trunc);
  script << WalkScript();
  if (!script) {
    *error = "cannot write " + script_path;
    return false;
  }
  return true;
}

}  // namespace demo
