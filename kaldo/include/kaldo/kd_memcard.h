// Memory-card layer: whole save-data operations (card check, directory check, format, write of
// the save with its icon files, read of one file, delete) as non-blocking phase machines over
// libmc's asynchronous requests. A request call starts an operation; KdMemcSync advances it once
// a frame (or runs it to the end) and the outcome is left in the caller's KdMcInfo record.
#pragma once
#include "iop/libmc.h"
#include "kaldo/kd_types.h"

// Rows of the file table.
enum : int {
  KD_MC_ROW_ICON_SYS = 0,  // written as "<dir>/icon.sys" from the info's icon record
  KD_MC_ROW_ICON_FIRST = 1,
  KD_MC_ROW_ICON_LAST = 3,
  KD_MC_ROW_DATA = 4,      // the main data file; its name is also the save directory's name
  KD_MC_ROW_LAST_FILE = 16,
  KD_MC_ROW_DIRECTORY = 17,
  KD_MC_ROWS = 18,
};

// attr bits.
enum : u32 {
  KD_MC_ATTR_CREATE = 1u << 0,      // create the directory and missing files on write
  KD_MC_ATTR_ICON = 1u << 1,        // write the icon files when the directory is created
  KD_MC_ATTR_EXCHANGED_OK = 1u << 2 // accept a card exchanged since the last check
};

// Running operations.
enum : s32 {
  KD_MC_CMD_NONE = 0,
  KD_MC_CMD_INFO = 1,
  KD_MC_CMD_READ = 2,
  KD_MC_CMD_WRITE = 3,
  KD_MC_CMD_CHECKDIR = 4,
  KD_MC_CMD_FORMAT = 8,
  KD_MC_CMD_UNFORMAT = 9,
  KD_MC_CMD_DELETE = 10,
};

// Outcome error codes.
enum : s32 {
  KD_MC_ERR_NONE = 0,
  KD_MC_ERR_NOFORMAT = -2,
  KD_MC_ERR_NOSPACE = -3,
  KD_MC_ERR_NOENTRY = -4,
  KD_MC_ERR_NOTPS2 = -5,
  KD_MC_ERR_INFO = -9,
  KD_MC_ERR_UNREADABLE = sceMcResFailRead,  // a file the card cannot read (the library's own result)
  KD_MC_ERR_ISSUE_210 = -210,
  KD_MC_ERR_EXCHANGED = -900,
  KD_MC_ERR_SYNC = -999,
};

inline constexpr s32 KD_MC_ICON_SYS_SIZE = 964;
inline constexpr int KD_MC_PATH_SIZE = 80;  // "/" name "/" name and the terminator, with room
inline constexpr s32 KD_MC_PHASE_WAIT = 9;

struct KdMcFileInfo {
  const char* name;
  void* buffer;
  s32 size;
};

struct KdMcProc {
  sceMcTblGetDir table;
  s32 handle;
  s32 port;
  s32 slot;
  s32 old_port;
  s32 old_slot;
  s32 cmd;
  s32 cmd_sw;
  s32 phase;
  s32 old_phase;
  s32 next_phase;
  s32 cnt;
  s32 new_file;
  s32 tmp_flag;
  s32 retry_flag;
  s32 write_cnt;
  s32 icon_write_flag;
  s32 icon_write_cnt;
  s32 old_file_no;
  s32 free_checked;  // a write's card check ran: `free` is its count of free kilobytes
};

struct KdMcInfo {
  sceMcTblGetDir table;
  u32 attr;
  s32 port;
  s32 slot;
  KdMcFileInfo* file_info;
  s32 file_no;
  s32 end_file_no;
  KdMcFileInfo read_file_info;
  sceMcIconSys* icon;
  s32 size;
  s32 type;
  s32 free;
  s32 format;
  s32 result;
  s32 state;
  s32 error;
  KdMcProc proc;
};

// Set-up.
int KdMemcInit();
int KdMemcEnd();
int KdMemcSetInfo(KdMcInfo* info, int port, int slot, KdMcFileInfo* table, sceMcIconSys* icon);
int KdMemcSetPort(KdMcInfo* info, int port, int slot);
int KdMemcGetSize(KdMcInfo* info, int file_no, int mode);

// Requests: -1 for a null info (or a refused argument), -2 while another operation runs, else 0.
int KdMemcGetInfo(KdMcInfo* info);
int KdMemcCheckDir(KdMcInfo* info);
int KdMemcFormat(KdMcInfo* info);
int KdMemcWrite(KdMcInfo* info, int file_no, int end_no, u32 mode);
int KdMemcRead(KdMcInfo* info, char* buffer, int file_no);
int KdMemcDelete(KdMcInfo* info, int file_no);

// Progress: 0 running (or idle), 1 finished successfully, -1 failed. mode 1 polls, 0 blocks.
int KdMemcSync(KdMcInfo* info, int mode);
int KdMemcGetInfoWait(KdMcInfo* info, int mode);
int KdMemcReadWait(KdMcInfo* info, int mode);
int KdMemcWriteWait(KdMcInfo* info, int mode);
int KdMemcCheckDirWait(KdMcInfo* info, int mode);
int KdMemcFormatWait(KdMcInfo* info, int mode);
int KdMemcUnformatWait(KdMcInfo* info, int mode);
int KdMemcDeleteWait(KdMcInfo* info, int mode);

// libmc wrappers.
int KdMcInit();
int KdMcClose(int fd);
int KdMcDelete(int port, int slot, const char* name);
int KdMcFormat(int port, int slot);
int KdMcGetDir(int port, int slot, const char* name, unsigned mode, int maxent, sceMcTblGetDir* table);
int KdMcGetInfo(int port, int slot, int* type, int* free, int* format);
int KdMcMkdir(int port, int slot, const char* name);
int KdMcOpen(int port, int slot, const char* name, int mode);
int KdMcRead(int fd, void* buffer, int size);
int KdMcSync(int mode, int* cmd, int* result);
int KdMcUnformat(int port, int slot);
int KdMcWrite(int fd, const void* buffer, int size);

// Path builders (buffers of KD_MC_PATH_SIZE bytes): 1 when a path was built, 0 otherwise.
int kdMemcGetDirName(KdMcInfo* info, char* buf);
int kdMemcGetPathName(KdMcInfo* info, char* buf, int file);
int kdMemcGetReadPathName(KdMcInfo* info, char* buf);
int kdMemcGetPathName2(KdMcInfo* info, char* buf, int advance);
int kdMemcGetFileNo(KdMcInfo* info);
int kdMemcGetInfoL(KdMcInfo* info, int port, int slot, int command_mode);
