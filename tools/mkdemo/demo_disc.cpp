// Writes the demo disc into a folder: the boot disc with the demo's volume, and the controller
// scripts beside it.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "demo_data.h"
#include "demo_font.h"
#include "support/formats/boot_disc_builder.h"

namespace demo {

bool WriteDemoDisc(const std::string& out, bool folder, std::string* error) {
  bootfix::BootDisc disc;
  disc.volume_image = !folder;
  // The start-up font with lettered glyphs in place of the boot disc's patterns.
  disc.omit_resources = {"font.bda"};
  disc.volume_files.emplace_back("font.bda", FontArchive());
  for (isofix::IsoFile& f : DemoVolumeFiles()) disc.volume_files.emplace_back(f.path, std::move(f.data));
  // A volume of the other form left from an earlier run would shadow this one.
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(out) / "CORVANE" / "ROFSSMP.CVM", ec);
  if (!disc.Write(out, error)) return false;
  // The stage 1-0 walk, the whole run's input and the same shifted for the demo block's road
  // started alone (`--sequence 70`, the sequence made in frame 0).
  for (const auto& [name, text] : {std::pair<const char*, std::string>{"walk.input", WalkScript()},
                                   {"demo.input", DemoInput()},
                                   {"sequence70.input", DemoInput(0)}}) {
    const std::string script_path = (std::filesystem::path(out) / name).string();
    std::ofstream script(script_path, std::ios::binary | std::ios::trunc);
    script << text;
    if (!script) {
      *error = "cannot write " + script_path;
      return false;
    }
  }
  return true;
}

}  // namespace demo
