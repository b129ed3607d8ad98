// Disc file-system access over the middleware's ADXF/ROFS layer: mount with retries, reads
// into 64-byte-aligned destinations, status and directory error mapping, blocking read.
#include "game/zd_fs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ee/memory.h"
#include "game/game_access.h"
#include "game/game_system.h"

// Puts the game's own return codes over the ADXF and ROFS calls. zdFsInit2 must run before
// zdFsMount2, since the mount takes its settings from g_iprm, and InitZdfs does both in that
// order. Reads go one of two ways: zdFsReqRd with the caller polling zdFsGetStat, or zdFsRead,
// which waits for the result. LastRofsErr holds the low 16 bits of the latest failure stored by
// the mount, directory load and directory set; success does not clear it.
s16 LastRofsErr = 0;

namespace {

RofsInitParams g_iprm{};

// The work area lies 64-byte aligned inside this block.
u8 g_work_block[kZdfsWorkBlockBytes];

bool Aligned64(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

// A handle the layer may use: present and with its in-use byte set.
bool InUse(ADXF h) { return h != nullptr && h->used != 0; }

// Joins "ZDFS_VOL:" and `path` as the game does, in a 41-byte buffer; false when it does not fit.
constexpr size_t kJoinBytes = 41;
bool JoinDevicePath(const char* path, char (&out)[kJoinBytes]) {
  // snprintf returns the length it wanted to write, so 41 or more means the text was cut; 40
  // characters is the longest that fits. A null path is printed as empty text and then rejected
  // below.
  const int n = std::snprintf(out, kJoinBytes, "%s:%s", kZdfsDevice, path ? path : "");
  return path != nullptr && n >= 0 && static_cast<size_t>(n) < kJoinBytes;
}

// Volume-layer directory errors as game codes.
int DirError(int rofs) {
  // Comparing 16 bits lets a code that arrives without sign extension match too: 0xFF37 is read as
  // -201.
  switch (static_cast<s16>(rofs)) {
    case 0: return 0;
    case -201: return -21;
    case -200: return -13;
    case -109: return -12;
    case -106: return -11;
    case -107: return -8;
    default: return kZdFsErrDir;
  }
}

}  // namespace

void zdFsInit2(int max_open, void* work, int max_dirent) {
  g_iprm.max_open = static_cast<u32>(max_open);
  g_iprm.max_volume = 1;
  g_iprm.max_dirent = static_cast<u32>(max_dirent);
  g_iprm.work = ee::Addr(work);
}

// The arguments are unused; the work area and limits are the ones zdFsInit2 stored.
int zdFsMount2(void* /*ignored*/, void* /*work*/, int /*max_dirent*/, int /*zero*/) {
  if (g_iprm.work % 64 != 0) return kZdFsErrAlign;
  if (const int r = ROFS_Init(&g_iprm); r != 0) {
    LastRofsErr = static_cast<s16>(r);
    std::printf("ROFS_Init Error\n");
    return kZdFsErrRofsInit;
  }
  ADXF_SetupRofs();
  int r = 0;
  for (int tries = 0; tries < kZdfsMountTries; ++tries) {
    r = ADXF_AddRofsVol(kZdfsDevice, kZdfsImage);
    if (r == 0) break;
    std::printf("Retry AddRofsVol(%s)\n", kZdfsImage);
  }
  if (r != 0) {
    LastRofsErr = static_cast<s16>(r);
    return r;
  }
  ADXF_SetDefDev(kZdfsDevice);
  return 0;
}

// Undoes zdFsMount2 in reverse order: the volume, then ADXF's ROFS support, then ROFS itself.
void zdFsFinish() {
  ADXF_DelRofsVol(kZdfsDevice);
  ADXF_ShutdownRofs();
  ROFS_Finish();
}

ADXF zdFsOpen(const char* name, void* dirhn) { return ADXF_Open(name, dirhn); }

void zdFsClose(ADXF h) { ADXF_Close(h); }

int zdFsReqRd(ADXF h, int sectors, void* dest) {
  if (!InUse(h)) return kZdFsErrNoHandle;
  if (!Aligned64(dest)) return kZdFsErrAlign;
  return ADXF_ReadNw(h, sectors, dest);
}

int zdFsRead(ADXF h, int sectors, void* dest) {
  if (!InUse(h)) return kZdFsErrNoHandle;
  if (!Aligned64(dest)) return kZdFsErrAlign;
  ADXF_ReadNw(h, sectors, dest);
  // The status is looked at before the wait, so a read that is already over returns without losing
  // a vsync.
  for (int i = 0; i < kZdfsReadWaits; ++i) {
    const int stat = ADXF_GetStat(h);
    if (stat == ADXF_STAT_READEND) return 0;
    if (stat == ADXF_STAT_ERROR) return kZdFsErrRead;
    ADXPS2_WaitVsync();
  }
  return kZdFsErrTimeout;
}

int zdFsGetStat(ADXF h) {
  if (!InUse(h)) return kZdFsErrNoHandle;
  switch (ADXF_GetStat(h)) {
    case ADXF_STAT_STOP: return kZdFsStatStop;
    case ADXF_STAT_READING: return kZdFsStatReading;
    case ADXF_STAT_READEND: return kZdFsStatDone;
    case ADXF_STAT_ERROR: return kZdFsStatError;
    default: return kZdFsErrStat;
  }
}

// Returns 1 or 0, not an error code, and leaves *size untouched on 0.
int zdFsGetFileSize(ADXF h, u32* size) {
  if (!InUse(h)) return 0;
  *size = h->fsize;
  return 1;
}

// Word 1 holds the entry capacity, which zdFsLoadDir reads back from the handle.
void* zdFsCreateDirhn(void* buf, int max) {
  u32* w = static_cast<u32*>(buf);
  w[0] = 0;
  w[1] = static_cast<u32>(max);
  w[2] = 0;
  return buf;
}

int zdFsLoadDir(const char* path, void* dirhn) {
  char full[kJoinBytes];
  if (!JoinDevicePath(path, full)) return kZdFsErrDir;
  const int max = dirhn != nullptr ? static_cast<int>(static_cast<u32*>(dirhn)[1]) : 0;
  const int r = ROFS_LoadDir(full, dirhn, max);
  if (r != 0) LastRofsErr = static_cast<s16>(r);
  return DirError(r);
}

int zdFsSetDir(void* dirhn) {
  const int r = ROFS_SetDir(kZdfsDevice, dirhn);
  if (r == 0) return 0;
  LastRofsErr = static_cast<s16>(r);
  return static_cast<s16>(r) == ROFS_ERR_HANDLE ? -12 : kZdFsErrDir;
}

int zdFsChangeDir(const char* path) {
  char full[kJoinBytes];
  if (!JoinDevicePath(path, full)) return kZdFsErrDir;
  return DirError(ROFS_ChangeDir(full));
}

int InitZdfs() {
  // Skips to the next multiple of 64: an address with remainder 16 moves 48 bytes, an aligned one
  // moves none.
  u8* work = g_work_block + (64 - ee::Addr(g_work_block) % 64) % 64;
  zdFsInit2(8, work, 1512);
  const int r = zdFsMount2(nullptr, work, 1512, 0);
  if (r == 0) SetUpZdfs();
  return r;
}
