// The game's file service: queued requests carried one at a time through open, read and close
// on the disc volume, each file read whole into a block of the large heap, loaded files kept on
// request and answered from memory; and the blocking load used at start-up. Failures are
// bounded: a request that cannot be opened or read ends, reported, with a null image.
#pragma once
#include "cri/adxf.h"
#include "ee/types.h"

class JunkLink;
class JunkChain;

// Request states.
enum : u16 {
  ZDFS_STATE_QUEUED = 0,
  ZDFS_STATE_OPEN = 1,
  ZDFS_STATE_REQUEST = 2,
  ZDFS_STATE_KEPT = 3,
  ZDFS_STATE_READING = 4,
};

// Answers of Request.
inline constexpr s32 ZDFS_REQUEST_KEPT = -2;
inline constexpr s32 ZDFS_REQUEST_FAILED = -1;
// Answers of ZdfsReadFromFile.
inline constexpr int ZDFS_READ_NO_FILE = -1;
inline constexpr int ZDFS_READ_FAILED = -2;

inline constexpr u32 ZDFS_SECTOR = 2048;
inline constexpr u32 ZDFS_DIR_ENTRIES = 1512;
inline constexpr u32 ZDFS_DIR_BUFFER = 72600;
inline constexpr u32 ZDFS_NAME_SIZE = 32;
// Bounds of the failure rule.
inline constexpr int ZDFS_OPEN_ATTEMPTS = 3;        // opens (and directory changes) per call
inline constexpr u16 ZDFS_OPEN_FAIL_FRAMES = 30;    // frames in a row a request's open may fail
inline constexpr u16 ZDFS_READ_FAILS = 3;           // read errors or refused read requests
inline constexpr s32 ZDFS_BUSY_POLLS = 1800;        // busy polls before a read counts as stalled
inline constexpr u16 ZDFS_STALLS = 2;               // stalls that end a request
// Game status bits of the debug lines.
inline constexpr u32 ZDFS_STATUS_READING_NAME = 0x400;
inline constexpr u32 ZDFS_STATUS_REQUEST_LINES = 0x4000;

// One request, the payload of a list node under its request id.
struct ZdfsFileService {
  char* dir;           // heap copy, upper case
  char* name;          // heap copy, upper case, leading separator removed
  u32 reserved0;
  u32 read_size;       // whole sectors
  u32 file_size;
  s16 sectors_left;
  s16 sectors_requested;
  s16 sectors_accepted;
  u32 dest;
  ADXF handle;
  void** out;          // the caller's variable, or null
  void* buffer;
  u16 state;
  u16 keep;
  u32 finished;
  u16 reserved1;
  u32 aborted;
  // Failure counts of the bounded-failure rule.
  u16 open_fails;
  u16 read_fails;
  u16 stalls;
};

class ZdfsFileServiceCntl {
 public:
  // Makes the list and the two directory buffers, and starts in the root directory.
  ZdfsFileServiceCntl();
  // Frees the records (their buffers stay with their owners) and the directory buffers.
  ~ZdfsFileServiceCntl();
  ZdfsFileServiceCntl(const ZdfsFileServiceCntl&) = delete;
  ZdfsFileServiceCntl& operator=(const ZdfsFileServiceCntl&) = delete;

  s32 Request(const char* dir, const char* name, void** out, u16 keep);
  void CheckRequestBuff();
  int CheckLoadFinish(u32 id) const;
  int CheckAllFinish() const;
  int AddFileInfo(const char* dir, const char* name, void** p, u32 size);
  ZdfsFileService* SearchKeepFile(const char* dir, const char* name) const;
  int DeleteKeepFile(const char* dir, const char* name);
  int AbortFileRequest(const char* dir, const char* name);
  // Aborts the unfinished requests that would write into `out` (its owner is going away).
  int AbortRequestTo(void** out);
  void CleanInfo();
  int ChangeDir(const char* path);
  int ZdfsReadFromFile(const char* path, void** out);
  const char* GetReadingName() const { return _reading_name; }
  u32 GetNextRequestID() const { return _next_id; }
  // Sets the next request id (tests show the wrap past -2 and -1).
  void _SetNextRequestID(u32 id) { _next_id = id; }

 private:
  int _SetRequestSingle();
  void _CheckRequestBuffSub(ZdfsFileService* r, JunkChain* node, bool* served);
  void _PrintCrntReadingFile(const ZdfsFileService* r);
  void _PrintReadStatus(int stat) const;
  int _CreateRequestHandle(ZdfsFileService* r);
  ADXF _FileOpen(const char* dir, const char* name);
  void _ChangeRootDir();
  int _ChangeDirSub(const char* path, const char* component);
  u32 _TakeID();
  // Removes a record, freeing its name copies.
  void _Remove(JunkChain* node);
  void _Abort(ZdfsFileService* r);
  // Ends a request by the failure rule: file closed, block freed, reported, record removed.
  void _FailRequest(ZdfsFileService* r, JunkChain* node);
  // Closes the file and frees the request's block (clearing the caller's variable).
  void _DropRead(ZdfsFileService* r);

  JunkLink* _list;
  s32 _served = 0;
  u32 _next_id = 0;
  void* _cache_handle = nullptr;
  char* _cache_name = nullptr;
  void* _cache_buffer = nullptr;
  u16 _cache_slot = 0;
  void* _root_handle = nullptr;
  char* _root_name = nullptr;
  void* _root_buffer = nullptr;
  char* _crnt_name = nullptr;
  void* _crnt_handle = nullptr;
  s32 _busy_polls = 0;
  char _reading_name[ZDFS_NAME_SIZE];
};

// Directory name for the volume: "\" unchanged; otherwise a leading separator dropped, "/" made
// "\", one trailing separator removed, upper case. `out` holds at least strlen(in) + 1 bytes.
void MakeZdfsDirName(char* out, const char* in);
// Copies `in` up to the first "\" (or the end) into `out` (at least strlen(in) + 1 bytes);
// answers the position of that "\" or of the end.
const char* PickUpTopDir(char* out, const char* in);
