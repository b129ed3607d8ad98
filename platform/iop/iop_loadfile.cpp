// IOP module loading and reboot over the disc root: the console path is looked up in the disc
// root folder, and a module the stand-in serves is started as its host service.
#include "iop/loadfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "../cri/cri_volume.h"
#include "cri/volume.h"
#include "ee/kernel.h"
#include "iop/libpad.h"
#include "iop/sif.h"
#include "iop/sound_driver.h"

namespace {

// Modules with no service of their own here: the pad, memory-card, sound-library and stream
// services of the stand-in work without a load, so their modules only stay resident.
int StartResident(int, int, const char*) { return 0; }
int StopResident(int, int, const char*) { return 0; }

// The pad driver module: the controller stand-in moves on one step at each v-blank while it runs.
int g_pad_vblank = 0;
void PadVBlank(void*) { iop::PadVSync(); }
int StartPadDriver(int, int, const char*) {
  if (g_pad_vblank == 0) g_pad_vblank = ee::AddVBlankService(PadVBlank, nullptr);
  return 0;
}
int StopPadDriver(int, int, const char*) {
  if (g_pad_vblank != 0) ee::RemoveVBlankService(g_pad_vblank);
  g_pad_vblank = 0;
  return 0;
}

constexpr const char* kPadDriver = "padman";

struct ModuleRow {
  const char* file;     // matching key of the file name
  const char* service;  // registered service module name
};
// The game's modules; the sound driver's service is the driver stand-in.
constexpr ModuleRow kModules[] = {
    {"SIO2MAN.IRX", "sio2man"}, {"PADMAN.IRX", "padman"},   {"MCMAN.IRX", "mcman"},
    {"MCSERV.IRX", "mcserv"},   {"LIBSD.IRX", "libsd"},     {"SDRDRV.IRX", "sdrdrv"},
    {"MODMIDI.IRX", "modmidi"}, {"MODMSIN.IRX", "modmsin"}, {"MODHSYN.IRX", "modhsyn"},
    {"MODSESQ.IRX", "modsesq"}, {"MODSEIN.IRX", "modsein"}, {"MRDRV.IRX", iop::kSoundDriverModuleName},
    {"CRI_ADXI.IRX", "cri_adxi"},
};

struct LoaderState {
  std::vector<std::string> log;
  std::vector<std::string> tries;
  std::vector<std::string> fail_next;  // matching keys
  std::vector<std::string> clashes;    // console paths whose clash was said
  u32 refuse_reboot = 0;
  u32 reboots = 0;
  u32 polls = 0;
  bool rebooting = false;
  bool fail_heap = false;
  int language = 1;
  int media = 0;
};
LoaderState& State() {
  static LoaderState s;
  return s;
}

void RegisterModules() {
  for (const ModuleRow& row : kModules) {
    if (iop::FindServiceModule(row.service)) continue;
    if (std::strcmp(row.service, iop::kSoundDriverModuleName) == 0)
      iop::RegisterServiceModule(iop::SoundDriverModule());
    else if (std::strcmp(row.service, kPadDriver) == 0)
      iop::RegisterServiceModule({row.service, StartPadDriver, StopPadDriver});
    else
      iop::RegisterServiceModule({row.service, StartResident, StopResident});
  }
}

// The host file a console path "cdrom0:\A\B;1" names inside the disc root, and the matching key
// of its last component; false when the path is not a disc path or no such file is there.
bool FindDiscFile(const char* path, std::string* host, std::string* key) {
  constexpr std::string_view kDevice = "cdrom0:";
  if (!path || cri::DiscRoot().empty()) return false;
  const std::string_view p(path);
  if (p.size() <= kDevice.size()) return false;
  for (std::size_t i = 0; i < kDevice.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(p[i])) != kDevice[i]) return false;
  cri::SplitName split;
  if (!cri::SplitPath(p.substr(kDevice.size()), &split) || split.keys.empty()) return false;
  std::string at = cri::DiscRoot();
  for (const std::string& k : split.keys) {
    const std::vector<std::string> found = cri::HostEntries(at, k);
    if (found.size() > 1) {
      // Two host names in different case: the disc finds neither. Said once for each path (the
      // game retries a reboot).
      std::vector<std::string>& said = State().clashes;
      if (std::find(said.begin(), said.end(), p) == said.end()) {
        said.emplace_back(p);
        std::fprintf(stderr, "IOP: cannot find %s: %s and %s clash (the disc's names ignore case)\n", path,
                     found[0].c_str(), found[1].c_str());
      }
      return false;
    }
    if (found.empty()) return false;
    at = found[0];
  }
  struct stat st {};
  if (stat(at.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *host = at;
  *key = split.keys.back();
  return true;
}

}  // namespace

int sceSifLoadModule(const char* path, int args, const char* argp) {
  LoaderState& st = State();
  st.tries.push_back(path ? path : "");
  std::string host, key;
  if (!FindDiscFile(path, &host, &key)) return iop::kLoadErrNoFile;
  for (auto it = st.fail_next.begin(); it != st.fail_next.end(); ++it) {
    if (*it != key) continue;
    st.fail_next.erase(it);
    return iop::kLoadErrInjected;
  }
  for (const ModuleRow& row : kModules) {
    if (key != row.file) continue;
    RegisterModules();
    const int id = iop::StartServiceModule(row.service, args, argp, nullptr);
    if (id < 0) return iop::kLoadErrInjected;
    st.log.push_back(path);
    return id;
  }
  return iop::kLoadErrUnknown;
}

int sceSifRebootIop(const char* img) {
  LoaderState& st = State();
  std::string host, key;
  if (!FindDiscFile(img, &host, &key)) return 0;
  if (st.refuse_reboot > 0) {
    if (st.refuse_reboot != iop::kRefuseForever) st.refuse_reboot--;
    return 0;
  }
  st.reboots++;
  st.rebooting = true;
  return 1;
}

int sceSifSyncIop() {
  LoaderState& st = State();
  st.polls++;
  if (st.rebooting) {
    st.rebooting = false;  // finished by the next poll
    return 0;
  }
  return 1;
}

void sceSifLoadFileReset() {}
int sceFsReset() { return 0; }

int sceSifInitIopHeap() {
  LoaderState& st = State();
  if (st.fail_heap) {
    st.fail_heap = false;
    return -1;
  }
  return 0;
}

int sceCdInit(int) { return 1; }
int sceCdMmode(int media) {
  State().media = media;
  return 1;
}
int sceScfGetLanguage() { return State().language; }

namespace iop {
const std::vector<std::string>& ModuleLoadLog() { return State().log; }
const std::vector<std::string>& ModuleLoadTries() { return State().tries; }
void InjectModuleLoadFailure(const std::string& file_name) { State().fail_next.push_back(cri::NameKey(file_name)); }
void RefuseIopReboot(u32 count) { State().refuse_reboot = count; }
u32 IopRebootCount() { return State().reboots; }
u32 IopSyncPollCount() { return State().polls; }
void FailIopHeap() { State().fail_heap = true; }
void SetConsoleLanguage(int language) { State().language = language; }
int CdMediaMode() { return State().media; }
void ResetModuleLoader() { State() = LoaderState{}; }
}  // namespace iop
