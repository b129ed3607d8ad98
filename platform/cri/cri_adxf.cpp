// ADXF over ROFS: the middleware's file layer of the console stand-in. Models named read-only
// volumes with a current directory each, file handles in EE memory, and asynchronous sector
// reads that the middleware's background work completes at the next v-blank. Test hooks
// inject failures, cap the sectors a request accepts, and log opens and reads.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <cstring>
#include <memory>

#include "cri/adxf.h"
#include "cri_volume.h"
#include "cri/volume.h"
#include "ee/kernel.h"
#include "ee/memory.h"
#include "gs/libgraph.h"

namespace {

using cri::Call;
using cri::ReadOutcome;

// Turns names into volume nodes and nodes into sector reads, with all state in the single Layer
// `g`. ROFS_Init must come first, then a mount and, for files, ADXF_SetupRofs; until then opens
// fail. A name goes through DeviceOf and Resolve to a node index, which an open handle or
// directory record stores with its device slot and mount serial. ADXF_ReadNw only records a
// request in the handle, and CompleteReads, run as a v-blank service, copies the data and moves
// the status on. Records in game memory are checked against the host-side tables each time they
// are used.
constexpr u32 kDirMagic = 'RDIR';
constexpr u32 kMaxDevName = 8;

// A null `volume` marks the slot as free, and lookups skip it. `cur_dir` is an index into the
// volume's nodes, where 0 is the root.
struct Device {
  std::string name;
  std::unique_ptr<cri::Volume> volume;
  u32 serial = 0;  // which mount: handles and directory records of an earlier one are refused
  u32 cur_dir = 0;
};

// Host-side bookkeeping of one handle slot.
struct Slot {
  std::string name;
  ReadOutcome outcome = ReadOutcome::kNormal;
};

struct Fault {
  // The code is handed out while `times` is above zero, and each use takes one off.
  int code = 0;
  int times = 0;
};

struct Layer {
  bool started = false;
  bool adxf_rofs = false;
  AdxfFile* handles = nullptr;  // EE memory, max_open entries
  u32 max_open = 0;
  // Runs parallel to `handles` by index, so names and test outcomes stay out of game memory.
  std::vector<Slot> slots;
  // Sized once by ROFS_Init and not resized until ROFS_Finish, so a slot number or Device pointer
  // stays good across mounts. Handles and directory records store the slot plus one, leaving 0 to
  // mean no device.
  std::vector<Device> devices;  // max_volume entries
  std::string def_dev;
  // Neither ROFS_Finish nor ROFS_Init sets this back, so a directory record kept across a restart
  // of the layer still fails the serial check.
  u32 next_serial = 1;
  int vblank_id = 0;
  // Test hooks.
  Fault fail[6];
  ReadOutcome outcome = ReadOutcome::kNormal;
  // 0 means no cap.
  u32 cap = 0;
  // Belongs to the caller of SetTrace and must outlive its use here; ResetVolumeLayer drops the
  // pointer.
  std::vector<std::string>* trace = nullptr;
  std::string mount_error;
  std::string said_refusal;  // the last refusal said: the game's retries of one mount say it once
};

Layer g;
std::string g_disc_root;

void Trace(const std::string& line) {
  if (g.trace != nullptr) g.trace->push_back(line);
}

// True (and the injected code in *code) when a failure of `call` is due.
bool Injected(Call call, int* code) {
  Fault& f = g.fail[static_cast<int>(call)];
  if (f.times <= 0) return false;
  // Asking uses up one failure, so callers must ask once per call: with `times` at 2, the next two
  // calls fail and the third goes through.
  --f.times;
  *code = f.code;
  return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The size check comes first because std::equal reads as many characters from `b` as `a` has.
  // Only ASCII letters are folded, whatever the locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
           return up(x) == up(y);
         });
}

// Accepts 1 to 8 ASCII letters, digits or underscores. A colon is therefore refused, which lets
// DeviceOf split a name at its first colon.
bool ValidDevName(const char* dev) {
  if (dev == nullptr) return false;
  const size_t n = std::strlen(dev);
  if (n == 0 || n > kMaxDevName) return false;
  return std::all_of(dev, dev + n, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

Device* FindDevice(std::string_view name) {
  if (!g.started) return nullptr;
  for (Device& d : g.devices) {
    if (d.volume && EqualNoCase(d.name, name)) return &d;
  }
  return nullptr;
}

// Splits "DEV:path" into its device (the default device without a prefix) and the path.
Device* DeviceOf(const char* full, std::string_view* path) {
  const std::string_view s(full);
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos) {
    *path = s;
    // With no default set, `def_dev` is empty and matches nothing, because a mounted device has a
    // non-empty name.
    return FindDevice(g.def_dev);
  }
  *path = s.substr(colon + 1);
  return FindDevice(s.substr(0, colon));
}

// Walks `name` from `start` (or the root for an absolute name). ROFS_ERR_OK with the node.
int Resolve(const Device& dev, u32 start, std::string_view name, u32* node) {
  cri::SplitName split;
  if (!cri::SplitPath(name, &split)) return ROFS_ERR_NAME;
  const std::vector<cri::Node>& nodes = dev.volume->nodes;
  u32 at = split.absolute ? 0 : start;
  for (const std::string& key : split.keys) {
    if (!nodes[at].dir) return ROFS_ERR_NOTDIR;
    const auto& kids = nodes[at].children;
    const auto it = std::find_if(kids.begin(), kids.end(), [&](u32 c) { return nodes[c].key == key; });
    if (it == kids.end()) return ROFS_ERR_NOTFOUND;
    at = *it;
  }
  *node = at;
  return ROFS_ERR_OK;
}

// Directory handle words after the caller's three: magic, device slot + 1, mount serial, node.
u32* DirWords(void* dirhn) { return static_cast<u32*>(dirhn); }

// The device and directory a loaded handle refers to; null when it is not one.
Device* DirOf(void* dirhn, u32* node) {
  if (dirhn == nullptr || !g.started) return nullptr;
  const u32* w = DirWords(dirhn);
  // The record sits in the caller's buffer and may hold anything, so the slot is range-checked
  // before it indexes `devices`, and the node before it indexes `nodes`.
  if (w[3] != kDirMagic || w[4] == 0 || w[4] > g.devices.size()) return nullptr;
  Device& d = g.devices[w[4] - 1];
  // The serial catches a record loaded before its device was removed and another volume was
  // mounted in the same slot.
  if (!d.volume || d.serial != w[5] || w[6] >= d.volume->nodes.size() || !d.volume->nodes[w[6]].dir) return nullptr;
  *node = w[6];
  return &d;
}

// The slot of a handle of this layer that is open; -1 otherwise.
int SlotOf(ADXF h) {
  if (h == nullptr || g.handles == nullptr) return -1;
  const auto a = reinterpret_cast<std::uintptr_t>(h);
  const auto base = reinterpret_cast<std::uintptr_t>(g.handles);
  // Compares plain addresses so that a stray pointer is rejected before `h->used` is read. The
  // remainder test refuses an address inside an entry rather than at its start.
  if (a < base || a >= base + g.max_open * sizeof(AdxfFile) || (a - base) % sizeof(AdxfFile) != 0) return -1;
  if (h->used == 0) return -1;
  return static_cast<int>((a - base) / sizeof(AdxfFile));
}

Device* DeviceOfHandle(const AdxfFile& f) {
  if (f.volume == 0 || f.volume > g.devices.size()) return nullptr;
  Device& d = g.devices[f.volume - 1];
  return d.volume && d.serial == f.serial ? &d : nullptr;
}

// Zeroing clears `used`, which frees the entry, and also `volume` and `next_sct`, so nothing
// carries over to the next open.
void CloseHandle(AdxfFile& f) { std::memset(&f, 0, sizeof f); }

// The middleware's background work: every pending read completes at the v-blank.
void CompleteReads(void*) {
  for (u32 i = 0; i < g.max_open; ++i) {
    AdxfFile& f = g.handles[i];
    if (f.used == 0 || f.stat != ADXF_STAT_READING) continue;
    switch (g.slots[i].outcome) {
      case ReadOutcome::kNeverEnds:
        // `continue` leaves the switch and goes on to the next handle, so this one stays in the
        // reading status until it is stopped or closed.
        continue;
      case ReadOutcome::kError:
        f.stat = ADXF_STAT_ERROR;
        continue;
      case ReadOutcome::kNormal:
        break;
    }
    // The handle lies in game memory: check its request again before writing anywhere.
    Device* d = DeviceOfHandle(f);
    // `next_sct <= fsct` is tested before the subtraction, which would otherwise wrap in unsigned
    // arithmetic. With 10 sectors and `next_sct` at 8, a request for 2 passes and one for 3 ends
    // in the error status.
    const bool sane = d != nullptr && f.node < d->volume->nodes.size() && !d->volume->nodes[f.node].dir &&
                      f.next_sct <= f.fsct && f.req_sct <= f.fsct - f.next_sct &&
                      ee::InArena(ee::Ptr<u8>(f.dest), std::size_t{f.req_sct} * kAdxfSectorSize);
    if (!sane || !d->volume->ReadSectors(d->volume->nodes[f.node], f.next_sct, f.req_sct, ee::Ptr<u8>(f.dest))) {
      f.stat = ADXF_STAT_ERROR;
      continue;
    }
    // The position moves only after a successful copy, so a failed or stopped read leaves it where
    // it was.
    f.next_sct += f.req_sct;
    f.stat = ADXF_STAT_READEND;
  }
}

void CloseDeviceHandles(u32 device_slot) {
  for (u32 i = 0; i < g.max_open; ++i) {
    // `device_slot` counts from 0 while `volume` in the handle counts from 1.
    if (g.handles[i].used != 0 && g.handles[i].volume == device_slot + 1) CloseHandle(g.handles[i]);
  }
}

// Each failure leaves its reason in `mount_error`, and success leaves it empty. The slot is
// written only once the volume has loaded, so a refused mount changes no device.
int Mount(const char* dev, const std::string& host_path) {
  g.mount_error.clear();
  if (!g.started) {
    g.mount_error = "the volume layer is not started";
    return ADXF_ERR_PARAM;
  }
  if (!ValidDevName(dev)) {
    g.mount_error = "bad device name";
    return ADXF_ERR_PARAM;
  }
  if (FindDevice(dev) != nullptr) {
    g.mount_error = std::string("device ") + dev + " is already mounted";
    return ADXF_ERR_FULL;
  }
  const auto free_slot = std::find_if(g.devices.begin(), g.devices.end(), [](const Device& d) { return !d.volume; });
  if (free_slot == g.devices.end()) {
    g.mount_error = "no free volume slot";
    return ADXF_ERR_FULL;
  }
  std::error_code ec;
  const auto st = std::filesystem::status(host_path, ec);
  if (host_path.empty() || ec || !std::filesystem::exists(st)) {
    g.mount_error = "no volume at \"" + host_path + "\"";
    return ADXF_ERR_NOIMAGE;
  }
  std::string error;
  auto vol = std::filesystem::is_directory(st) ? cri::MountFolder(host_path, &error) : cri::MountImage(host_path, &error);
  if (!vol) {
    g.mount_error = error;
    const std::string said = std::string(dev) + " refused: " + error;
    if (said != g.said_refusal) std::fprintf(stderr, "ADXF: volume %s\n", said.c_str());
    g.said_refusal = said;
    return ADXF_ERR_BADVOL;
  }
  free_slot->name = dev;
  free_slot->volume = std::move(vol);
  // A fresh number for each mount is what makes handles and directory records of an earlier mount
  // in this slot invalid.
  free_slot->serial = g.next_serial++;
  free_slot->cur_dir = 0;
  return 0;
}

// Finds `image` inside the disc root by the name rules; "" (and the result) when it is not there.
std::string ResolveInDiscRoot(const char* image, int* result) {
  cri::SplitName split;
  *result = ADXF_ERR_NOIMAGE;
  // `split.absolute` is not looked at, so a leading root still starts from the disc root.
  if (g_disc_root.empty() || image == nullptr || !cri::SplitPath(image, &split) || split.keys.empty()) return {};
  std::string at = g_disc_root;
  for (const std::string& key : split.keys) {
    bool ambiguous = false;
    at = cri::FindHostEntry(at, key, &ambiguous);
    // Counts only if the walk stops here; a walk that reaches its end sets the result to 0.
    if (ambiguous) *result = ADXF_ERR_BADVOL;
    if (at.empty()) return {};
  }
  *result = 0;
  return at;
}

// The device and directory that "DEV:path" names, from the device's current directory.
int ResolveDir(const char* path, Device** dev, u32* node) {
  if (path == nullptr) return ROFS_ERR_NAME;
  std::string_view rest;
  *dev = DeviceOf(path, &rest);
  if (*dev == nullptr) return ROFS_ERR_NODEV;
  // Relies on ROFS_ERR_OK being zero: any other result is passed straight back.
  if (const int r = Resolve(**dev, (*dev)->cur_dir, rest, node)) return r;
  return (*dev)->volume->nodes[*node].dir ? ROFS_ERR_OK : ROFS_ERR_NOTDIR;
}

int DirFailure(Call call) {
  int code = 0;
  return Injected(call, &code) ? code : ROFS_ERR_OK;
}

}  // namespace

// ---- Volume layer start and devices ----

int ROFS_Init(RofsInitParams* iprm) {
  int code = 0;
  if (Injected(Call::kInit, &code)) return code;
  if (g.started || iprm == nullptr || iprm->max_open == 0 || iprm->max_open > 256 || iprm->max_volume == 0 ||
      iprm->max_volume > 16 || iprm->work == 0) {
    return ROFS_ERR_PARAM;
  }
  g.max_open = iprm->max_open;
  g.handles = static_cast<AdxfFile*>(ee::Memalign(64, g.max_open * sizeof(AdxfFile)));
  if (g.handles == nullptr) return ROFS_ERR_PARAM;
  std::memset(g.handles, 0, g.max_open * sizeof(AdxfFile));
  g.slots.assign(g.max_open, Slot{});
  g.devices.clear();
  g.devices.resize(iprm->max_volume);
  g.def_dev.clear();
  g.said_refusal.clear();
  // Registered after the handles and slots are in place, since CompleteReads walks both.
  g.vblank_id = ee::AddVBlankService(CompleteReads, nullptr);
  g.started = true;
  return 0;
}

void ROFS_Finish() {
  if (!g.started) return;
  // The service goes before the handles are freed, so that no v-blank walks released memory.
  if (g.vblank_id > 0) ee::RemoveVBlankService(g.vblank_id);
  ee::Free(g.handles);
  g.handles = nullptr;
  g.max_open = 0;
  g.slots.clear();
  g.devices.clear();
  g.def_dev.clear();
  g.vblank_id = 0;
  g.started = false;
  g.adxf_rofs = false;
}

void ADXF_SetupRofs() { g.adxf_rofs = true; }
void ADXF_ShutdownRofs() { g.adxf_rofs = false; }

int ADXF_AddRofsVol(const char* dev, const char* image) {
  int code = 0;
  if (Injected(Call::kAddVol, &code)) {
    g.mount_error = "injected failure";
    return code;
  }
  int result = 0;
  const std::string path = ResolveInDiscRoot(image, &result);
  if (result != 0) {
    g.mount_error = std::string("no volume image \"") + (image ? image : "") + "\" in the disc root";
    return result;
  }
  return Mount(dev, path);
}

int ADXF_DelRofsVol(const char* dev) {
  Device* d = dev ? FindDevice(dev) : nullptr;
  if (d == nullptr) return ADXF_ERR_PARAM;
  // Closing the handles first also drops their pending reads, as CompleteReads skips entries that
  // are not in use.
  CloseDeviceHandles(static_cast<u32>(d - g.devices.data()));
  d->volume.reset();
  d->name.clear();
  return 0;
}

int ADXF_SetDefDev(const char* dev) {
  if (dev == nullptr || FindDevice(dev) == nullptr) return ADXF_ERR_PARAM;
  // Keeps the name, not the slot: after the device is removed the default finds nothing, and
  // mounting the same name again brings it back.
  g.def_dev = dev;
  return 0;
}

// ---- Directories ----

int ROFS_LoadDir(const char* path, void* dirhn, int max) {
  if (const int f = DirFailure(Call::kLoadDir)) return f;
  if (dirhn == nullptr || max < 0) return ROFS_ERR_HANDLE;
  Device* d = nullptr;
  u32 node = 0;
  if (const int r = ResolveDir(path, &d, &node)) return r;
  // `max` is only a limit to check against: no entries are copied, and the caller's buffer
  // receives just seven words.
  if (d->volume->nodes[node].children.size() > static_cast<u32>(max)) return ROFS_ERR_HANDLE;
  u32* w = DirWords(dirhn);
  w[0] = 0;
  w[1] = static_cast<u32>(max);
  w[2] = 0;
  w[3] = kDirMagic;
  w[4] = static_cast<u32>(d - g.devices.data()) + 1;
  w[5] = d->serial;
  w[6] = node;
  return ROFS_ERR_OK;
}

int ROFS_SetDir(const char* dev, void* dirhn) {
  if (const int f = DirFailure(Call::kSetDir)) return f;
  Device* d = dev ? FindDevice(dev) : nullptr;
  if (d == nullptr) return ROFS_ERR_NODEV;
  u32 node = 0;
  // A null, stale or foreign record gives a pointer other than `d`, so this one comparison refuses
  // them all.
  if (DirOf(dirhn, &node) != d) return ROFS_ERR_HANDLE;
  d->cur_dir = node;
  return ROFS_ERR_OK;
}

int ROFS_ChangeDir(const char* path) {
  if (const int f = DirFailure(Call::kChangeDir)) return f;
  Device* d = nullptr;
  u32 node = 0;
  if (const int r = ResolveDir(path, &d, &node)) return r;
  d->cur_dir = node;
  return ROFS_ERR_OK;
}

// ---- Files ----

namespace cri {
// Looks the name up without taking a handle or using up an injected open failure, so a caller can
// tell a file that is absent from one that failed to open.
bool OnVolume(const char* name) {
  if (name == nullptr || !g.started || !g.adxf_rofs) return false;
  std::string_view rest;
  Device* d = DeviceOf(name, &rest);
  u32 node = 0;
  return d != nullptr && Resolve(*d, d->cur_dir, rest, &node) == ROFS_ERR_OK && !d->volume->nodes[node].dir;
}
}  // namespace cri

ADXF ADXF_Open(const char* name, void* dir) {
  const std::string shown = name ? name : "(null)";
  int code = 0;
  // Injected is asked last, so an open refused for another reason does not use up a failure.
  if (name == nullptr || !g.started || !g.adxf_rofs || Injected(Call::kOpen, &code)) {
    Trace("open " + shown + " failed");
    return nullptr;
  }
  std::string_view rest;
  Device* d = nullptr;
  u32 start = 0;
  if (dir != nullptr) {
    d = DirOf(dir, &start);
    std::string_view prefixed;
    Device* named = DeviceOf(name, &prefixed);
    // A prefix must name the directory's own device. Without one, the file is looked up on the
    // directory's device, even when that is not the default.
    if (std::string_view(name).find(':') != std::string_view::npos && named != d) d = nullptr;
    rest = prefixed;
  } else {
    d = DeviceOf(name, &rest);
    if (d != nullptr) start = d->cur_dir;
  }
  u32 node = 0;
  const auto free_it = std::find_if(g.handles, g.handles + g.max_open, [](const AdxfFile& f) { return f.used == 0; });
  if (d == nullptr || Resolve(*d, start, rest, &node) != ROFS_ERR_OK || d->volume->nodes[node].dir ||
      free_it == g.handles + g.max_open) {
    Trace("open " + shown + " failed");
    return nullptr;
  }
  AdxfFile& f = *free_it;
  const u32 slot = static_cast<u32>(free_it - g.handles);
  CloseHandle(f);
  f.used = 1;
  f.stat = ADXF_STAT_STOP;
  f.slot = static_cast<u16>(slot);
  f.fsize = d->volume->nodes[node].size;
  // Rounds up to whole sectors: one byte more than two sectors gives 3, and an empty file gives 0.
  // The 64-bit sum keeps sizes near 4 GB from wrapping.
  f.fsct = static_cast<u32>((u64{f.fsize} + kAdxfSectorSize - 1) / kAdxfSectorSize);
  f.volume = static_cast<u32>(d - g.devices.data()) + 1;
  f.node = node;
  f.serial = d->serial;
  g.slots[slot] = Slot{shown, ReadOutcome::kNormal};
  Trace("open " + shown);
  return &f;
}

void ADXF_Close(ADXF h) {
  // A null or already closed handle is ignored.
  if (SlotOf(h) >= 0) CloseHandle(*h);
}

int ADXF_ReadNw(ADXF h, int nsct, void* buf) {
  const int slot = SlotOf(h);
  // The buffer must start on a 64-byte boundary, and the handle's mount must still be the current
  // one.
  if (slot < 0 || DeviceOfHandle(*h) == nullptr || nsct < 0 || buf == nullptr ||
      reinterpret_cast<std::uintptr_t>(buf) % 64 != 0) {
    return ADXF_ERR_PARAM;
  }
  if (h->stat == ADXF_STAT_READING) return ADXF_ERR_BUSY;
  // A request past the end is shortened: with 3 sectors left, asking for 8 accepts 3. Callers must
  // go by the returned count.
  u32 accepted = std::min<u32>(static_cast<u32>(nsct), h->fsct - h->next_sct);
  if (g.cap != 0) accepted = std::min(accepted, g.cap);
  if (accepted > 0 && !ee::InArena(buf, std::size_t{accepted} * kAdxfSectorSize)) return ADXF_ERR_PARAM;
  Trace("read " + g.slots[slot].name + " " + std::to_string(h->next_sct) + "+" + std::to_string(accepted));
  h->req_sct = accepted;
  h->dest = ee::Addr(buf);
  // Nothing left to read finishes at once; anything else completes at the next v-blank.
  h->stat = accepted == 0 ? ADXF_STAT_READEND : ADXF_STAT_READING;
  // The outcome is fixed at the time of the request, so a later SetReadOutcome does not change a
  // read already pending.
  g.slots[slot].outcome = g.outcome;
  return static_cast<int>(accepted);
}

int ADXF_GetStat(ADXF h) { return SlotOf(h) >= 0 ? h->stat : 0; }

// `next_sct` is left alone, so the next read asks again for the sectors the stopped one did not
// deliver.
int ADXF_Stop(ADXF h) {
  if (SlotOf(h) < 0) return 0;
  h->stat = ADXF_STAT_STOP;
  h->req_sct = 0;
  return 0;
}

// Reads complete at the v-blank, so a loop that polls ADXF_GetStat can wait here between polls.
void ADXPS2_WaitVsync() { sceGsSyncV(0); }

// ---- Host side ----

namespace cri {

void SetDiscRoot(const std::string& root) { g_disc_root = root; }
const std::string& DiscRoot() { return g_disc_root; }

// Takes a host path as it is, passing over the disc root and the injected ADXF_AddRofsVol
// failures. On success `error` is set to an empty string.
int MountVolumeAt(const char* dev, const std::string& path, std::string* error) {
  const int r = Mount(dev, path);
  if (error != nullptr) *error = g.mount_error;
  return r;
}

const std::string& LastMountError() { return g.mount_error; }

// Replaces whatever was still due for this call rather than adding to it.
void FailNext(Call call, int code, int times) { g.fail[static_cast<int>(call)] = {code, times}; }
void SetReadOutcome(ReadOutcome outcome) { g.outcome = outcome; }
void SetSectorCap(u32 sectors) { g.cap = sectors; }
void SetTrace(std::vector<std::string>* trace) { g.trace = trace; }

// The disc root is kept, so volumes can be mounted again after ROFS_Init without setting it anew.
void ResetVolumeLayer() {
  ROFS_Finish();
  for (auto& f : g.fail) f = {};
  g.outcome = ReadOutcome::kNormal;
  g.cap = 0;
  g.trace = nullptr;
  g.mount_error.clear();
}

}  // namespace cri
