// IOP module loading: each row of modules is loaded in order from the disc; the first that fails
// prints its message and stops the row.
#include "game/iop_module.h"

#include "ee/print.h"
#include "game/game_main.h"
#include "iop/loadfile.h"
#include "iop/sif.h"

namespace {

struct ModuleFile {
  const char* path;     // relative to the program's folder on the disc
  const char* message;  // printed when the load fails
};

constexpr ModuleFile kPadModules[] = {
    {"module/sio2man.irx", "Can't load sio2man.irx.\n"},
    {"module/padman.irx", "Can't load padman.irx.\n"},
};
constexpr ModuleFile kMemoryCardModules[] = {
    {"module/mcman.irx", "Can't load mcman.irx.\n"},
    {"module/mcserv.irx", "Can't load mcserve.irx.\n"},
};
constexpr ModuleFile kSoundModules[] = {
    {"module/libsd.irx", "Can't load libsd.irx.\n"},     {"module/sdrdrv.irx", "Can't load sdrdrv.irx.\n"},
    {"module/modmidi.irx", "Can't load modmidi.irx.\n"}, {"module/modmsin.irx", "Can't load modmsin.irx.\n"},
    {"module/modhsyn.irx", "Can't load modhsyn.irx.\n"}, {"module/modsesq.irx", "Can't load modsesq.irx.\n"},
    {"module/modsein.irx", "Can't load modsein.irx.\n"},
};
constexpr const char* kUpdateImage = "module/IOPRP254.IMG";
constexpr const char* kMerithDriver = "driver/mrdrv.irx";
constexpr const char* kAdxDriver = "driver/cri_adxi.irx";

template <std::size_t N>
int LoadRow(const ModuleFile (&row)[N]) {
  for (const ModuleFile& m : row) {
    if (_LoadIOPModule(m.path) < 0) {
      scePrintf("%s", m.message);
      return 0;
    }
  }
  return 1;
}

// Loads one driver file; its id (or the error) through id when given.
int LoadDriver(const char* path, int* id) {
  const int r = _LoadIOPModule(path);
  if (id) *id = r;
  if (r < 0) {
    scePrintf("Can't load %s.\n", path);
    return 0;
  }
  return 1;
}

}  // namespace

int _LoadIOPModule(const char* name) { return sceSifLoadModule(GetLocalFileName(name), 0, nullptr); }

int ReloadDefaultModule() {
  const char* image = GetLocalFileName(kUpdateImage);
  int tries = 0;
  while (!sceSifRebootIop(image)) {
    if (++tries >= kIopRebootTries) {
      scePrintf("IOP reboot failed.\n");
      return 0;
    }
  }
  tries = 0;
  while (!sceSifSyncIop()) {
    if (++tries >= kIopRebootTries) {
      scePrintf("IOP reboot failed.\n");
      return 0;
    }
  }
  sceSifInitRpc(0);
  sceSifLoadFileReset();
  sceFsReset();
  return 1;
}

int LoadPadModule() { return LoadRow(kPadModules); }
int LoadMemoryCardModule() { return LoadRow(kMemoryCardModules); }
int LoadSoundModule() { return LoadRow(kSoundModules); }
int LoadMerithDriver(int* id) { return LoadDriver(kMerithDriver, id); }
int LoadADXDriver() { return LoadDriver(kAdxDriver, nullptr); }
int LimitIOPMemory() { return 1; }
