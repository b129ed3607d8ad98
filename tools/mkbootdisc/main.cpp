// mkbootdisc DIR: writes the boot disc (the program's IOP modules and a data volume with the
// start-up resources) under DIR, for running the game until the demo volume exists.
#include <cstdio>
#include <string>

#include "support/formats/boot_disc_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkbootdisc DIR\n");
    return 2;
  }
  std::string error;
  if (!bootfix::BootDisc{}.Write(argv[1], &error)) {
    std::fprintf(stderr, "mkbootdisc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
