// The streaming middleware's file layer (ADXF over ROFS) of the console stand-in: one or more
// named read-only volumes, each a host folder or an ISO 9660 image (the disc's ".cvm" file),
// inside the disc root. Models what the game relies on: files opened by name on a device,
// asynchronous reads of whole 2,048-byte sectors into 64-byte-aligned EE memory that complete
// at the next v-blank, a per-handle read status, and directory records loaded into the
// caller's buffer. Everything runs on the game's thread.
//
// Names: "\" and "/" both separate; "DEV:" names the device (none: the default device); after
// it a leading separator starts at the volume root, otherwise the name is relative to the
// device's current directory (or to the directory handle given to ADXF_Open). Components
// compare case-insensitively (ASCII), an ISO version ";1" and one trailing "." are ignored;
// "." and "..", empty components and control characters are refused.
#pragma once
#include "ee/types.h"

// Volume-layer start parameters: four 32-bit words.
struct RofsInitParams {
  u32 max_open;    // files open at once (ADXF handles)
  u32 max_volume;  // volumes mounted at once
  u32 max_dirent;  // directory entries of a loaded directory (informational)
  u32 work;        // address of the caller's work area (must be non-zero)
};
static_assert(sizeof(RofsInitParams) == 16);

// Results of the ROFS directory calls, one per kind of failure.
enum : int {
  ROFS_ERR_OK = 0,
  ROFS_ERR_NAME = -200,       // a name breaks the rules above, or does not fit
  ROFS_ERR_NODEV = -201,      // no such device, or the layer is not started
  ROFS_ERR_NOTFOUND = -106,   // a path component does not exist
  ROFS_ERR_NOTDIR = -107,     // a path component is a file
  ROFS_ERR_HANDLE = -109,     // the directory handle is not a loaded directory of this device,
                              // or the directory holds more entries than the handle can take
  ROFS_ERR_PARAM = -1,        // ROFS_Init: bad start parameters, or already started
};

// Results of ADXF_AddRofsVol / ADXF_DelRofsVol and refusals of ADXF_ReadNw.
enum : int {
  ADXF_ERR_NOIMAGE = -2,   // the image (or folder) does not exist inside the disc root
  ADXF_ERR_BADVOL = -3,    // not a volume: not an ISO 9660 image, or a folder that breaks the name rules
  ADXF_ERR_PARAM = -4,     // bad handle, device name, destination or sector count
  ADXF_ERR_BUSY = -5,      // a read is already pending on the handle
  ADXF_ERR_FULL = -6,      // no free volume slot, or the device name is taken
};

// Read status of a file handle.
enum : int { ADXF_STAT_STOP = 1, ADXF_STAT_READING = 2, ADXF_STAT_READEND = 3, ADXF_STAT_ERROR = 4 };

inline constexpr u32 kAdxfSectorSize = 2048;

// A file handle, in EE memory. The first byte is the in-use flag; `fsize` is the file size in
// bytes (what zdFsGetFileSize reports). The rest belongs to the stand-in.
struct AdxfFile {
  u8 used;        // 1 while open
  u8 stat;        // ADXF_STAT_*
  u16 slot;       // index in the handle table
  u32 fsize;      // file size in bytes
  u32 fsct;       // file size in whole sectors
  u32 next_sct;   // first sector of the next read
  u32 req_sct;    // sectors of the pending read
  u32 dest;       // EE address of the pending read
  u32 volume;     // volume slot + 1
  u32 node;       // file record in the volume
  u32 serial;     // which mount of the volume the handle belongs to
  u32 reserved[7];
};
static_assert(sizeof(AdxfFile) == 64);
using ADXF = AdxfFile*;

// Starts the volume layer: 0, or ROFS_ERR_PARAM.
int ROFS_Init(RofsInitParams* iprm);
// Unmounts every volume, closes every handle (pending reads are cancelled) and stops the layer.
void ROFS_Finish();
// Binds ADXF to ROFS (no other file system is offered here).
void ADXF_SetupRofs();
void ADXF_ShutdownRofs();

// Mounts the image or folder at `image` (a path inside the disc root, resolved by the name
// rules from the root) as device `dev` (1-8 letters, digits or '_'). 0, or a negative ADXF_ERR_*.
int ADXF_AddRofsVol(const char* dev, const char* image);
// Unmounts a device; open handles on it are closed. 0, or ADXF_ERR_PARAM for an unknown device.
int ADXF_DelRofsVol(const char* dev);
// Device used by names without a "DEV:" prefix. 0, or ADXF_ERR_PARAM for an unknown device.
int ADXF_SetDefDev(const char* dev);

// Loads directory `path` ("DEV:path") into the caller's handle buffer. The first three words of
// the buffer are {0, max, 0}; the stand-in keeps its reference in the four words after them,
// so the buffer must hold at least 28 bytes. 0 or ROFS_ERR_*.
int ROFS_LoadDir(const char* path, void* dirhn, int max);
// Makes a loaded directory the current directory of `dev`. 0 or ROFS_ERR_*.
int ROFS_SetDir(const char* dev, void* dirhn);
// Changes the current directory of the device named in `path`. 0 or ROFS_ERR_*.
int ROFS_ChangeDir(const char* path);
inline constexpr u32 kRofsDirHandleMinBytes = 28;

// Opens a file by name, relative to `dir` (a loaded directory handle) or, when null, to the
// device's current directory. Null when the file does not exist, a handle is not free, or
// the layer is not started.
ADXF ADXF_Open(const char* name, void* dir);
// Closes the handle; a pending read is cancelled and never writes its destination.
void ADXF_Close(ADXF h);
// Requests `nsct` sectors from where the previous read ended into `buf` (64-byte aligned,
// the whole transfer inside the EE arena). Returns the sectors accepted (fewer at the end of
// the file; 0 at the end, which finishes at once), or a negative ADXF_ERR_* when refused.
int ADXF_ReadNw(ADXF h, int nsct, void* buf);
// ADXF_STAT_*; 0 for an unusable handle.
int ADXF_GetStat(ADXF h);
// Cancels a pending read; the status returns to stopped. Returns the sectors read by it (0).
int ADXF_Stop(ADXF h);
// Waits one v-blank (sceGsSyncV), during which pending reads complete.
void ADXPS2_WaitVsync();
