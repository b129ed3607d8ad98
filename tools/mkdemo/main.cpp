// mkdemo OUTDIR [--folder]: writes the demo disc under OUTDIR: the program's IOP modules, the
// data volume "corvane/rofssmp.cvm" (an ISO 9660 image, or with --folder a folder) holding every
// file the demo run requests, and the controller scripts "walk.input", "demo.input" and
// "sequence70.input" (the demo block's road alone). The same bytes every run.
#include <cstdio>
#include <cstring>
#include <string>

#include "demo_data.h"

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
  std::string error;
  if (!demo::WriteDemoDisc(out, folder, &error)) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
