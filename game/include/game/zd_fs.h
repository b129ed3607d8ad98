// Disc file-system access: the thin layer between the game's file service and the disc volume
// (the middleware's ADXF over ROFS). It starts and mounts the volume "/corvane/rofssmp.cvm" as
// the device "ZDFS_VOL", opens files, starts and polls sector reads, loads and changes
// directories, and turns the middleware's values into the game's small negative codes.
#pragma once
#include "cri/adxf.h"
#include "ee/types.h"

// Game codes of this layer.
enum : int {
  kZdFsErrRofsInit = -4,    // the volume layer failed to start
  kZdFsErrNoHandle = -10,   // no file handle, or a handle not in use
  kZdFsErrAlign = -14,      // destination or work area not 64-byte aligned
  kZdFsErrRead = -19,       // read error during a blocking read
  kZdFsErrTimeout = -21,    // blocking read still unfinished after 1,500 v-blanks
  kZdFsErrStat = -25,       // any other read status
  kZdFsErrDir = -26,        // any other directory error (also: a path too long to join)
};

// Read status codes of zdFsGetStat.
enum : int { kZdFsStatStop = 0, kZdFsStatDone = 1, kZdFsStatReading = 2, kZdFsStatError = 5 };

inline constexpr const char* kZdfsDevice = "ZDFS_VOL";
inline constexpr const char* kZdfsImage = "/corvane/rofssmp.cvm";
inline constexpr int kZdfsMountTries = 30;
inline constexpr int kZdfsReadWaits = 1500;
inline constexpr u32 kZdfsWorkBlockBytes = 77548;

// Last error value returned by the volume layer (mount, directory load, set-directory).
extern s16 LastRofsErr;

void zdFsInit2(int max_open, void* work, int max_dirent);
int zdFsMount2(void* ignored, void* work, int max_dirent, int zero);
void zdFsFinish();
ADXF zdFsOpen(const char* name, void* dirhn);
void zdFsClose(ADXF h);
int zdFsReqRd(ADXF h, int sectors, void* dest);
int zdFsRead(ADXF h, int sectors, void* dest);
int zdFsGetStat(ADXF h);
int zdFsGetFileSize(ADXF h, u32* size);
void* zdFsCreateDirhn(void* buf, int max);
int zdFsLoadDir(const char* path, void* dirhn);
int zdFsSetDir(void* dirhn);
int zdFsChangeDir(const char* path);

// Mounts the disc volume at start-up: 8 files, a 64-byte-aligned work area, 1,512 directory
// entries; on success marks the disc file system active in the game system (SetUpZdfs).
// Returns the mount's result.
int InitZdfs();
