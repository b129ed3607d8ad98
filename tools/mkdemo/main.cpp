// mkdemo OUTDIR [--folder]: writes the demo disc under OUTDIR: the program's IOP modules, the
// data volume "corvane/rofssmp.cvm" (an ISO 9660 image, or with --folder a folder) holding every
// file a start of stage 1, area 0 requests, and the controller script "walk.input". The same
// bytes every run.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "demo_data.h"
#include "support/formats/boot_disc_builder.h"

int main(int argc, char** argv) {
  std::string out;
  bool folder = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--folder") == 0) {
      folder = true;
    } else if (out.empty() && argv[i][0] != '-') {
      out = argv[i];
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: mkdemo OUTDIR [--folder]\n");
    return 2;
  }
  bootfix::BootDisc disc;
  disc.volume_image = !folder;
  for (isofix::IsoFile& f : demo::DemoVolumeFiles()) disc.volume_files.emplace_back(f.path, std::move(f.data));
  std::string error;
  // A volume of the other form left from an earlier run would shadow this one.
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(out) / "CORVANE" / "ROFSSMP.CVM", ec);
  if (!disc.Write(out, &error)) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  const std::string script_path = (std::filesystem::path(out) / "walk.input").string();
  std::ofstream script(script_path, std::ios::binary | std::ios::trunc);
  script << demo::WalkScript();
  if (!script) {
    std::fprintf(stderr, "mkdemo: cannot write %s\n", script_path.c_str());
    return 1;
  }
  return 0;
}
