// Memory-card library (libmc) of the console stand-in. Requests are asynchronous: a call
// registers the request (one at a time for the whole library) and a later sceMcSync completes it
// and reports the command and its result. Each card is a host folder:
//   <root>/port<N>/formatted   the format marker (absent: the card is unformatted)
//   <root>/port<N>/data/...    the card's directories and files
//   <root>/port<N>/tmp/        files being written; renamed into place when the file is closed
// A missing port folder is an empty slot. Free space is counted in 1 KB clusters of an 8 MB card.
#pragma once
#include <string>
#include <vector>

#include "ee/types.h"

// Completion results.
enum : int {
  sceMcResSucceed = 0,
  sceMcResChangedCard = -1,  // get-info: a formatted card was inserted since the last check
  sceMcResNoFormat = -2,     // unformatted card
  sceMcResFullDevice = -3,   // not enough free space
  sceMcResNoEntry = -4,      // no such file or directory (or it already exists, for mkdir)
  sceMcResDeniedPermit = -5, // access not allowed by the open mode or the entry kind
  sceMcResNotEmpty = -6,     // directory still holds files
  sceMcResUpLimitHandle = -7,
  sceMcResFailWrite = -8,    // the card failed to store the data
  sceMcResNoCard = -10,
  sceMcResFailRead = -11,    // the entry cannot be read: damaged, too large, or not a file
};

// Results of registering a request.
enum : int {
  sceMcIssueBusy = -1,        // a request is still waiting for its sceMcSync
  sceMcIssueNotInit = -100,   // sceMcInit has not run
  sceMcIssueBadArg = -200,    // bad port, slot, handle, pointer or name
};

// Commands reported by sceMcSync.
enum : int {
  sceMcFuncNoCardInfo = 1,
  sceMcFuncNoOpen = 2,
  sceMcFuncNoClose = 3,
  sceMcFuncNoRead = 5,
  sceMcFuncNoWrite = 6,
  sceMcFuncNoMkdir = 0x0B,
  sceMcFuncNoGetDir = 0x0D,
  sceMcFuncNoDelete = 0x0F,
  sceMcFuncNoFormat = 0x10,
  sceMcFuncNoUnformat = 0x11,
};

// sceMcSync answers.
enum : int { sceMcExecRun = 0, sceMcExecFinish = 1, sceMcExecIdle = -1 };
enum : int { sceMcSyncWait = 0, sceMcSyncPoll = 1 };

// Card types reported by sceMcGetInfo.
enum : int { sceMcTypeNoCard = 0, sceMcTypePS1 = 1, sceMcTypePS2 = 2 };

// Open modes. A file's new contents reach the card when it is closed; with SCE_TRUNC an existing
// file is replaced only once a write to it has succeeded, so a failed or pulled save keeps it.
enum : int { SCE_RDONLY = 0x0001, SCE_WRONLY = 0x0002, SCE_RDWR = 0x0003, SCE_CREAT = 0x0200, SCE_TRUNC = 0x0400 };

// Directory entry attributes.
enum : u16 {
  sceMcFileAttrReadable = 0x0001,
  sceMcFileAttrWriteable = 0x0002,
  sceMcFileAttrExecutable = 0x0004,
  sceMcFileAttrFile = 0x0010,
  sceMcFileAttrSubdir = 0x0020,
  sceMcFileAttrClosed = 0x0080,
  sceMcFileAttrExists = 0x8000,
};

struct sceMcStDateTime {
  u8 Resv2;
  u8 Sec;
  u8 Min;
  u8 Hour;
  u8 Day;
  u8 Month;
  u16 Year;
};
static_assert(sizeof(sceMcStDateTime) == 8);

struct sceMcTblGetDir {
  sceMcStDateTime _Create;
  sceMcStDateTime _Modify;
  u32 FileSizeByte;
  u16 AttrFile;
  u16 Reserve1;
  u32 Reserve2;
  u32 PdaAplNo;
  u8 EntryName[32];
};
static_assert(sizeof(sceMcTblGetDir) == 64);

// The save's icon description ("icon.sys"), 964 bytes.
struct sceMcIconSys {
  u8 Head[4];  // "PS2D"
  u16 Reserv1;
  u16 OffsLF;  // line break of the title, in bytes
  u32 Reserv2;
  u32 TransRate;
  s32 BgColor[4][4];
  f32 LightDir[3][4];
  f32 LightColor[3][4];
  f32 Ambient[4];
  u8 TitleName[68];
  u8 FnameView[64];
  u8 FnameCopy[64];
  u8 FnameDel[64];
  u8 Reserve3[512];
};
static_assert(sizeof(sceMcIconSys) == 964);

int sceMcInit();
int sceMcEnd();
int sceMcGetInfo(int port, int slot, int* type, int* free, int* format);
int sceMcOpen(int port, int slot, const char* name, int mode);
int sceMcClose(int fd);
int sceMcRead(int fd, void* buff, int size);
int sceMcWrite(int fd, const void* buff, int size);
int sceMcMkdir(int port, int slot, const char* name);
// mode 0 starts a listing of the entries matching the last path element ('*' and '?' match),
// any other mode continues the previous listing. Result: entries stored, or sceMcResNoEntry when
// the folder holding them does not exist, or sceMcResFailRead when the host refuses to show the
// folder or an entry it would list (no rights, an I/O error; a link or a file on the way), or a
// name without wildcards is a foreign entry (a link, a device) the card cannot read.
int sceMcGetDir(int port, int slot, const char* name, unsigned mode, int maxent, sceMcTblGetDir* table);
int sceMcDelete(int port, int slot, const char* name);
int sceMcFormat(int port, int slot);
int sceMcUnformat(int port, int slot);
// mode 0 waits for the request, 1 polls. 1: finished (*cmd, *result filled), 0: still running,
// -1: nothing registered.
int sceMcSync(int mode, int* cmd, int* result);

namespace iop {

inline constexpr int kMcPorts = 2;
inline constexpr u32 kMcClusterSize = 1024;
inline constexpr u32 kMcClusters = 8192;  // 8 MB
inline constexpr u32 kMcNameMax = 31;    // bytes of one name

// Folder holding the card slots ("" for none: every slot is empty). Ends every open file and
// the pending request.
void McSetRoot(const std::string& root);
const std::string& McRoot();
// Puts a card into a slot folder: a fresh formatted card, or an unformatted one. Creates the
// folders; an existing card's files are erased. False when the folder cannot be made, with the
// host's reason in *reason when given.
bool McCreateCard(int port, bool formatted, std::string* reason = nullptr);
// Sets up the root, taken as the system reaches it once missing folders are made ("." and ".."
// folded, links of its existing part resolved), so that no spelling of an existing folder counts
// as new. A new or empty folder gets a fresh formatted card in port 0; when that fails, the
// message gives the host's reason and only what the set-up made is removed. An existing card is
// never reformatted; one whose set-up was cut short (an empty data folder without the format
// marker) is completed. A folder that holds other things but no card slot (port0, port1) is
// refused. False with a message when the root or a card cannot be used; the root is then unset.
bool McPrepareRoot(const std::string& root, std::string* error);

// Polls a request stays running before it finishes (default 1).
void McSetLatency(int polls);

// Records each finished request as "<call> <argument> -> <result>" (null stops recording).
void McSetTrace(std::vector<std::string>* trace);

// Faults for tests.
enum class McFault {
  kRemoved,     // the card is out of its slot until McClearFaults (then it counts as exchanged)
  kExchanged,   // another card was put in: open files end, the next get-info reports it
  kUnformatted, // the card loses its format (and its files)
  kFull,        // no free cluster left
  kWriteError,  // the next write or file store fails
  kReadError,   // the next open that reads a file's contents fails (a damaged file)
};
void McInjectFault(int port, McFault fault);
// The card has at most `clusters` free: get-info reports no more and writes past it fail as
// full. A negative count lifts the limit; so does McClearFaults.
void McSetFreeLimit(int port, s64 clusters);
void McClearFaults(int port);
// Every host access to an entry named `name` on any card (examining it, opening it as a folder or
// a file) fails with the host error `error` (an I/O error, say) until called with 0; McReset
// ends it too.
void McInjectHostError(const std::string& name, int error);

// True when a name passes the card's rules: 1-31 bytes, no '/', no "..", no control character.
bool McValidName(const char* name, bool allow_wildcards);

// Back to the state before sceMcInit (root kept, faults cleared, latency 1).
void McReset();

}  // namespace iop
