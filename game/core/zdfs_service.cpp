// The file service: the request list served once a frame, kept files, the one-slot directory
// cache and directory changes, and the blocking load. A read that took fewer sectors than asked
// requests the rest; opens, reads and stalls are bounded, after which the request ends with a
// null image and "file load failed: NAME." (said once; a repeat is counted).
#include "game/zdfs_service.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "ee/memory.h"
#include "game/etc_util.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/junk_link.h"
#include "game/zd_fs.h"
#include "game/file_failures.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"

namespace {

// Moves files from disc into heap blocks through a list of records, each stepped through the
// states open, request and reading. Request queues a record, CheckRequestBuff advances the one in
// flight and, when none was served, promotes the next, so one queued file is read at a time.
// Records own their directory and name strings, while the image is handed over through the
// requester's pointer. The queue and the blocking ZdfsReadFromFile both open through _FileOpen and
// share the current and cached directory, so those names must stay in step with the directory set
// on the disc layer.
constexpr const char* kRootDir = "\\";
constexpr const char* kNoFile = "NO FILE";
// Debug screen places.
constexpr int kLineColumn = 1;
constexpr int kRequestRow = 1;
constexpr int kErrorRow = 2;
constexpr int kStateColumn = 20;
constexpr int kStatusColumn = 23;
// Request ids wrap to 0 before this value, so no id is -2 or -1.
constexpr u32 kIdLimit = 0xFFFFFFFEu;

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Upper case, optionally without one leading separator.
std::string Normal(const char* s, bool drop_sep) {
  std::string out = s ? s : "";
  if (drop_sep && !out.empty() && IsSep(out[0])) out.erase(0, 1);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Copies the terminator too and returns null when the heap is full; the copy is released with
// FreeName.
char* HeapCopy(const std::string& s) {
  void* p = nullptr;
  if (GetHeap(&p, static_cast<u32>(s.size() + 1), 0) != HEAP_RESULT_DONE) return nullptr;
  std::memcpy(p, s.c_str(), s.size() + 1);
  return static_cast<char*>(p);
}

void FreeName(char** s) {
  if (!*s) return;
  void* p = *s;
  FreeHeap(&p);
  *s = nullptr;
}

// A failed copy leaves the name null, which Same treats as no match, so a directory whose name was
// lost is changed to again.
void ReplaceName(char** s, const std::string& text) {
  FreeName(s);
  *s = HeapCopy(text);
}

bool Same(const char* a, const std::string& b) { return a && b == a; }

// Gives null for a null node or one without data, so the result of an id lookup can be passed
// straight in.
ZdfsFileService* Record(JunkChain* node) {
  return node && node->CheckSubstance() ? static_cast<ZdfsFileService*>(node->CharDataGet()) : nullptr;
}

// Empty or null input still yields the root: the backslash fills the one-character string and
// strcpy's terminator lands on the string's own.
std::string DirName(const char* in) {
  std::string out(in ? std::strlen(in) + 1 : 1, '\0');
  MakeZdfsDirName(out.data(), in ? in : "");
  out.resize(std::strlen(out.c_str()));
  return out;
}

void ErrorLine(const char* text) {
  if (CheckGameStatus(ZDFS_STATUS_REQUEST_LINES)) DebugPrintColumn(kLineColumn, kErrorRow, "%s", text);
}

}  // namespace

// Brings a directory to the form used for comparing: upper case, backslashes, without one leading
// and one trailing separator. "/data/map/" becomes "DATA\MAP", and "/" becomes the root. The
// output needs room for the input with its terminator, and at least two bytes.
void MakeZdfsDirName(char* out, const char* in) {
  if (std::strcmp(in, kRootDir) == 0) {
    std::strcpy(out, kRootDir);
    return;
  }
  if (IsSep(*in)) ++in;
  std::size_t n = 0;
  for (; in[n]; ++n) out[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(in[n] == '/' ? '\\' : in[n])));
  if (n > 0 && out[n - 1] == '\\') --n;
  out[n] = '\0';
  // A directory that names nothing is the root.
  if (n == 0) std::strcpy(out, kRootDir);
}

// Copies the part before the first backslash and returns a pointer to that backslash or to the
// terminator: "DATA\MAP" gives "DATA" and "\MAP". A forward slash does not split, so the path
// should have been through MakeZdfsDirName.
const char* PickUpTopDir(char* out, const char* in) {
  std::size_t n = 0;
  for (; in[n] && in[n] != '\\'; ++n) out[n] = in[n];
  out[n] = '\0';
  return in + n;
}

ZdfsFileServiceCntl::ZdfsFileServiceCntl() : _list(new JunkLink) {
  GetHeap(&_cache_buffer, ZDFS_DIR_BUFFER, 0);
  GetHeap(&_root_buffer, ZDFS_DIR_BUFFER, 0);
  std::snprintf(_reading_name, sizeof _reading_name, "%s", kNoFile);
  // Loads the root directory into _root_buffer, so the buffer must be allocated and the volume
  // mounted by now.
  _ChangeRootDir();
}

// The names are separate heap blocks that the list does not know of, so they are freed before it
// is deleted. File images are left alone.
ZdfsFileServiceCntl::~ZdfsFileServiceCntl() {
  for (JunkChain* node = _list->GetFirst(); node; node = node->GetNext()) {
    if (ZdfsFileService* r = Record(node)) {
      FreeName(&r->dir);
      FreeName(&r->name);
    }
  }
  delete _list;
  FreeName(&_cache_name);
  FreeName(&_root_name);
  FreeName(&_crnt_name);
  if (_cache_buffer) FreeHeap(&_cache_buffer);
  if (_root_buffer) FreeHeap(&_root_buffer);
}

u32 ZdfsFileServiceCntl::_TakeID() {
  const u32 id = _next_id;
  // The last id handed out before the wrap is 0xFFFFFFFD; the next one is 0.
  _next_id = _next_id + 1 >= kIdLimit ? 0 : _next_id + 1;
  return id;
}

// The record and node are gone after this call, so a loop that may remove must take the next node
// first.
void ZdfsFileServiceCntl::_Remove(JunkChain* node) {
  if (ZdfsFileService* r = Record(node)) {
    FreeName(&r->dir);
    FreeName(&r->name);
  }
  _list->DeleteChain(node);
}

// Returns ZDFS_REQUEST_KEPT with the image at once for a kept file, otherwise the id to pass to
// CheckLoadFinish. The record stores the out pointer, so that variable must outlive the request
// and be left alone meanwhile. It turns non-null as soon as the block is allocated, before the
// data has arrived, so a non-null value does not mean the file is loaded.
s32 ZdfsFileServiceCntl::Request(const char* dir, const char* name, void** out, u16 keep) {
  if (ZdfsFileService* kept = SearchKeepFile(dir, name)) {
    if (out) *out = kept->buffer;
    return ZDFS_REQUEST_KEPT;
  }
  const std::string d = Normal(dir, false), n = Normal(name, true);
  if (n.empty()) return ZDFS_REQUEST_FAILED;
  ZdfsFileService r{};
  r.keep = keep;
  r.out = out;
  r.dir = HeapCopy(d);
  r.name = HeapCopy(n);
  const u32 id = _next_id;
  // On success the list's record holds the two strings; on failure they are still ours to free.
  // The id is taken after the add, so a failed request uses up no number.
  if (!r.dir || !r.name || !_list->AddLinkImageCheckID(&r, sizeof r, id)) {
    FreeName(&r.dir);
    FreeName(&r.name);
    return ZDFS_REQUEST_FAILED;
  }
  _TakeID();
  if (out) *out = nullptr;
  return static_cast<s32>(id);
}

void ZdfsFileServiceCntl::CheckRequestBuff() {
  _served = 0;
  int records = 0;
  for (JunkChain* node = _list->GetFirst(); node;) {
    // The step below may remove this node, so its successor is read first.
    JunkChain* next = node->GetNext();
    if (ZdfsFileService* r = Record(node)) {
      ++records;
      bool served = false;
      if (!r->finished && !r->aborted) _CheckRequestBuffSub(r, node, &served);
      if (served) ++_served;
    }
    node = next;
  }
  // Nothing served means nothing is in flight. A read that completed in this pass also counts as
  // not served, so the next file is promoted in the same call. The sweep runs once there is
  // nothing left to promote.
  if (records > 0 && _served == 0 && !_SetRequestSingle()) CleanInfo();
  if (CheckGameStatus(ZDFS_STATUS_READING_NAME)) DebugPrintColumn(kLineColumn, kErrorRow, "%s", _reading_name);
}

int ZdfsFileServiceCntl::_SetRequestSingle() {
  for (JunkChain* node = _list->GetFirst(); node;) {
    JunkChain* next = node->GetNext();
    ZdfsFileService* r = Record(node);
    if (r && !r->finished && !r->aborted) {
      if (r->state > ZDFS_STATE_QUEUED) return 0;
      // The same file may have been loaded and kept while this request waited; it then gets that
      // image without touching the disc, and the search goes on to the next record.
      if (ZdfsFileService* kept = SearchKeepFile(r->dir, r->name)) {
        if (r->out) *r->out = kept->buffer;
        _Remove(node);
      } else {
        r->state = ZDFS_STATE_OPEN;
        return 1;
      }
    }
    node = next;
  }
  return 0;
}

void ZdfsFileServiceCntl::_PrintCrntReadingFile(const ZdfsFileService* r) {
  // Stored whether or not request lines are shown, because CheckRequestBuff prints it under a
  // different status flag.
  if (r->state == ZDFS_STATE_REQUEST) std::snprintf(_reading_name, sizeof _reading_name, "%s", r->name);
  if (!CheckGameStatus(ZDFS_STATUS_REQUEST_LINES)) return;
  if (r->state == ZDFS_STATE_REQUEST) {
    DebugPrintColumnEx(DEBUG_COLUMN_SCREEN_SERVER, kLineColumn, kRequestRow, "%s", r->name);
  } else if (r->state != ZDFS_STATE_QUEUED) {
    DebugPrintColumn(kLineColumn, kRequestRow, "%s", r->name);
    DebugPrintColumn(kStateColumn, kRequestRow, ":%d", r->state);
  }
}

void ZdfsFileServiceCntl::_PrintReadStatus(int stat) const {
  if (CheckGameStatus(ZDFS_STATUS_REQUEST_LINES)) DebugPrintColumn(kStatusColumn, kRequestRow, ":%d", stat);
}

// Closes the handle before freeing the block the read was filling. Until a read completes, a block
// allocated for a requester is reachable just through *r->out, since r->buffer is filled in at the
// end; that is why it is freed there and the requester's variable becomes null.
void ZdfsFileServiceCntl::_DropRead(ZdfsFileService* r) {
  if (r->handle) {
    zdFsClose(r->handle);
    r->handle = nullptr;
  }
  if (r->out) {
    if (*r->out) FreeHeap(r->out);
    *r->out = nullptr;
  } else if (r->buffer) {
    FreeHeap(&r->buffer);
  }
  r->buffer = nullptr;
}

void ZdfsFileServiceCntl::_FailRequest(ZdfsFileService* r, JunkChain* node) {
  _DropRead(r);
  // Said once: a file asked for again (a preload, then its loader) is counted, not said again.
  KdRefusalPrint("file load failed: %s.", r->name ? r->name : "");
  // A stage still loading ends on it (StageMain): whatever it asked for, it cannot be played as made.
  NoteFileFailure();
  // r and node are invalid from here on, and the callers return straight after.
  _Remove(node);
}

// Advances one record by one step. OPEN leads to REQUEST and then READING; a short read or a read
// error goes back to REQUEST, and a stall goes back to OPEN. served tells CheckRequestBuff that
// the record still takes up the turn, and it stays false when the read completes.
void ZdfsFileServiceCntl::_CheckRequestBuffSub(ZdfsFileService* r, JunkChain* node, bool* served) {
  _PrintCrntReadingFile(r);
  switch (r->state) {
    case ZDFS_STATE_OPEN:
      *served = true;
      if (_CreateRequestHandle(r)) {
        r->state = ZDFS_STATE_REQUEST;
        r->open_fails = 0;
        // One counter is enough for the service because one file is in flight at a time. It runs
        // from the open to the end of the file, so a file read in several parts shares one
        // allowance.
        _busy_polls = 0;
      } else {
        ErrorLine("Open Error");
        // open_fails is cleared by a good open, so it counts failures in a row; read_fails and
        // stalls add up over the whole request.
        if (++r->open_fails >= ZDFS_OPEN_FAIL_FRAMES) _FailRequest(r, node);
      }
      return;
    case ZDFS_STATE_REQUEST:
      *served = true;
      r->sectors_requested = r->sectors_left;
      // The result is the number of sectors accepted, or an error code below zero, so anything
      // under 1 is a refusal.
      r->sectors_accepted = static_cast<s16>(zdFsReqRd(r->handle, r->sectors_requested, ee::Ptr<void>(r->dest)));
      if (r->sectors_accepted >= 1) {
        r->state = ZDFS_STATE_READING;
      } else {
        ErrorLine("Sector Read Error");
        if (++r->read_fails >= ZDFS_READ_FAILS) _FailRequest(r, node);
      }
      return;
    case ZDFS_STATE_READING: {
      const int stat = zdFsGetStat(r->handle);
      if (stat == kZdFsStatDone) {
        // Only what the read accepted has arrived; the rest is requested next frame.
        const s16 got = r->sectors_accepted < r->sectors_requested ? r->sectors_accepted : r->sectors_requested;
        // With 5 sectors left and requested but 3 accepted, 2 remain and dest moves on by three
        // sectors, ready for the next request. Taking the smaller of the two counts keeps
        // sectors_left from going below zero.
        r->sectors_left = static_cast<s16>(r->sectors_left - got);
        r->dest += static_cast<u32>(got) * ZDFS_SECTOR;
        if (r->sectors_left > 0) {
          r->state = ZDFS_STATE_REQUEST;
          *served = true;
          return;
        }
        r->finished = 1;
        // The record takes its own copy of the image pointer, which SearchKeepFile's callers read
        // later.
        if (r->out) r->buffer = *r->out;
        zdFsClose(r->handle);
        r->handle = nullptr;
        if (r->keep == 1) {
          r->state = ZDFS_STATE_KEPT;
        } else {
          // Once the record is gone its id is unknown, which CheckLoadFinish reports as finished.
          _Remove(node);
        }
        return;
      }
      *served = true;
      if (stat == kZdFsStatError) {
        r->state = ZDFS_STATE_REQUEST;
        ErrorLine("Read Error");
        if (++r->read_fails >= ZDFS_READ_FAILS) _FailRequest(r, node);
        return;
      }
      // Busy, or a status that never ends the read: both count towards a stall.
      if (++_busy_polls > ZDFS_BUSY_POLLS) {
        _DropRead(r);
        r->state = ZDFS_STATE_OPEN;
        if (++r->stalls >= ZDFS_STALLS) {
          _FailRequest(r, node);
          return;
        }
      }
      _PrintReadStatus(stat);
      return;
    }
    default:
      return;
  }
}

// Opens the file, gets its size and allocates the block. The read fields are filled in after all
// of that has worked, so a failed attempt leaves nothing to undo and can be repeated in the next
// frame.
int ZdfsFileServiceCntl::_CreateRequestHandle(ZdfsFileService* r) {
  const std::string dir = DirName(r->dir);
  ADXF h = _FileOpen(dir.c_str(), r->name);
  if (!h) return 0;
  u32 size = 0;
  if (!zdFsGetFileSize(h, &size)) {
    zdFsClose(h);
    return 0;
  }
  // Reads are in whole sectors, so the size is rounded up: 1 byte to a full sector gives one
  // sector, one byte more gives two.
  const u32 read_size = (size + ZDFS_SECTOR - 1) / ZDFS_SECTOR * ZDFS_SECTOR;
  void** into = r->out ? r->out : &r->buffer;
  if (GetHeapLarge(into, read_size, 0) != HEAP_RESULT_DONE) {
    *into = nullptr;
    zdFsClose(h);
    return 0;
  }
  // The block holds whole sectors; its image ends with the file.
  SetHeapImageSize(*into, size);
  r->handle = h;
  r->file_size = size;
  r->read_size = read_size;
  r->dest = ee::Addr(*into);
  // The count is 16-bit signed, so a file may span at most 32767 sectors.
  r->sectors_left = static_cast<s16>(read_size / ZDFS_SECTOR);
  r->sectors_requested = r->sectors_accepted = 0;
  return 1;
}

// Opens by the cheapest route. A file in the current directory needs no handle, one in the cached
// directory is opened through the cached handle without a change, and any other directory goes
// through ChangeDir, which makes its handle current.
ADXF ZdfsFileServiceCntl::_FileOpen(const char* dir, const char* name) {
  void* dirhn = nullptr;
  if (!Same(_crnt_name, dir)) {
    if (Same(_cache_name, dir)) {
      dirhn = _cache_handle;
    } else {
      if (ChangeDir(dir) != 0) {
        std::printf("Change Directory FAILED!\n");
        return nullptr;
      }
      dirhn = _crnt_handle;
    }
  }
  ADXF h = zdFsOpen(name, dirhn);
  // The first try is above the loop, so ZDFS_OPEN_ATTEMPTS counts all tries.
  for (int attempt = 1; !h && attempt < ZDFS_OPEN_ATTEMPTS; ++attempt) {
    h = zdFsOpen(name, dirhn);
    if (!h) std::printf("ZDFS Open Retry %s %ld.\n", name, 0L);
  }
  if (!h) std::printf("File Open FAILED!\n");
  return h;
}

void ZdfsFileServiceCntl::_ChangeRootDir() {
  ReplaceName(&_crnt_name, kRootDir);
  // The root directory is read from disc once; later calls reuse its handle and just set it again.
  if (!_root_handle && _root_buffer) {
    _root_handle = zdFsCreateDirhn(_root_buffer, ZDFS_DIR_ENTRIES);
    zdFsLoadDir(kRootDir, _root_handle);
    ReplaceName(&_root_name, kRootDir);
  }
  _crnt_handle = _root_handle;
  if (_crnt_handle) zdFsSetDir(_crnt_handle);
}

int ZdfsFileServiceCntl::_ChangeDirSub(const char* path, const char* component) {
  ReplaceName(&_crnt_name, Normal(path, false));
  // The load below overwrites the one cache buffer, so the old name must go first; otherwise a
  // failed load would leave it matching another directory's entries.
  FreeName(&_cache_name);
  if (!_cache_buffer) return kZdFsErrDir;
  _cache_handle = zdFsCreateDirhn(_cache_buffer, ZDFS_DIR_ENTRIES);
  const int r = zdFsLoadDir(component, _cache_handle);
  if (r != 0) return r;
  ReplaceName(&_cache_name, DirName(path));
  _crnt_handle = _cache_handle;
  return 0;
}

// Walks down from the root one component at a time. For "DATA\MAP" it changes to DATA, loads MAP
// into the cache while DATA is still current, then changes to MAP. A failure at any component
// returns to the root.
int ZdfsFileServiceCntl::ChangeDir(const char* path) {
  if (std::strcmp(path, kRootDir) == 0) {
    _ChangeRootDir();
    return 0;
  }
  if (!Same(_crnt_name, kRootDir)) _ChangeRootDir();
  std::string component(std::strlen(path) + 1, '\0');
  const char* at = path;
  for (;;) {
    const char* end = PickUpTopDir(component.data(), at);
    // A trailing separator adds no empty component: in "DATA\" the first component is already the
    // last.
    const char* next = IsSep(*end) ? end + 1 : end;
    const bool last = *next == '\0';
    if (last) {
      if (const int r = _ChangeDirSub(path, component.c_str()); r != 0) {
        // _ChangeDirSub has already put the new path in _crnt_name, so going back to the root
        // makes the name true again.
        _ChangeRootDir();
        return r;
      }
    }
    int r = zdFsChangeDir(component.c_str());
    for (int attempt = 1; r != 0 && attempt < ZDFS_OPEN_ATTEMPTS; ++attempt) {
      r = zdFsChangeDir(component.c_str());
      if (r != 0) std::printf("ZDFS ChangeDir Retry %s %ld.\n", component.c_str(), static_cast<long>(r));
    }
    if (r != 0) {
      _ChangeRootDir();
      return r;
    }
    if (last) return 0;
    at = next;
  }
}

// Reads a whole file before returning, outside the request list, and gives the block to the
// caller. It may change the current directory. *out is untouched when the file cannot be opened
// and null after the other failures.
int ZdfsFileServiceCntl::ZdfsReadFromFile(const char* path, void** out) {
  std::printf("Filename: %s\n", path);
  const std::size_t n = std::strlen(path) + 1;
  std::string dir(n, '\0'), file(n, '\0');
  if (!EtcSeparateFileName(path, dir.data(), static_cast<u32>(n), file.data(), static_cast<u32>(n))) {
    // Built and moved in: GCC 12 takes assign() here for an overlapping copy (-Wrestrict).
    dir = std::string(kRootDir);
    file = std::string(path);
  }
  const std::string dirname = DirName(dir.c_str());
  ADXF h = _FileOpen(dirname.c_str(), file.c_str());
  std::printf("zdFsOpen: %08x\n", ee::Addr(h));
  if (!h) return ZDFS_READ_NO_FILE;
  u32 size = 0;
  zdFsGetFileSize(h, &size);
  const u32 read_size = (size + ZDFS_SECTOR - 1) / ZDFS_SECTOR * ZDFS_SECTOR;
  // An empty file ends here too, as does one whose size could not be had, since size then stays 0.
  if (read_size == 0 || GetHeap(out, read_size, 0) != HEAP_RESULT_DONE) {
    *out = nullptr;
    zdFsClose(h);
    return ZDFS_READ_FAILED;
  }
  SetHeapImageSize(*out, size);
  const int r = zdFsRead(h, static_cast<int>(read_size / ZDFS_SECTOR), *out);
  zdFsClose(h);
  if (r != 0) {
    FreeHeap(out);
    *out = nullptr;
    return ZDFS_READ_FAILED;
  }
  return 0;
}

// Finished does not mean loaded: a failed request is removed, so its id also gives 1 and the
// requester has to look at its pointer. An aborted record gives 0 until CleanInfo removes it.
int ZdfsFileServiceCntl::CheckLoadFinish(u32 id) const {
  if (id == static_cast<u32>(ZDFS_REQUEST_KEPT)) return 1;
  const ZdfsFileService* r = Record(_list->GetChainMatchID(id));
  return !r || r->finished ? 1 : 0;
}

int ZdfsFileServiceCntl::CheckAllFinish() const {
  int n = 0;
  for (JunkChain* node = _list->GetFirst(); node; node = node->GetNext()) {
    if (const ZdfsFileService* r = Record(node); r && !r->finished) ++n;
  }
  return n;
}

// Registers an image that is already in memory as a kept file, so a later Request for it is
// answered without a read. Returns 0 when it is kept already, has no name or the heap is full.
int ZdfsFileServiceCntl::AddFileInfo(const char* dir, const char* name, void** p, u32 size) {
  if (SearchKeepFile(dir, name)) return 0;
  const std::string n = Normal(name, true);
  if (n.empty()) return 0;
  ZdfsFileService r{};
  r.state = ZDFS_STATE_KEPT;
  r.keep = 1;
  r.finished = 1;
  r.read_size = r.file_size = size;
  r.out = p;
  r.buffer = p ? *p : nullptr;
  r.dir = HeapCopy(Normal(dir, false));
  r.name = HeapCopy(n);
  if (!r.dir || !r.name || !_list->AddLinkImageCheckID(&r, sizeof r, _next_id)) {
    FreeName(&r.dir);
    FreeName(&r.name);
    return 0;
  }
  _TakeID();
  return 1;
}

// Case and one leading separator of the name do not matter, but separators in the directory do:
// "\DATA" and "DATA" are different here.
ZdfsFileService* ZdfsFileServiceCntl::SearchKeepFile(const char* dir, const char* name) const {
  const std::string d = Normal(dir, false), n = Normal(name, true);
  for (JunkChain* node = _list->GetFirst(); node; node = node->GetNext()) {
    ZdfsFileService* r = Record(node);
    if (r && r->keep == 1 && r->finished == 1 && Same(r->dir, d) && Same(r->name, n)) return r;
  }
  return nullptr;
}

// Frees the image but leaves the record in the list and does not clear the requester's variable,
// whose old pointer must not be used again.
int ZdfsFileServiceCntl::DeleteKeepFile(const char* dir, const char* name) {
  ZdfsFileService* r = SearchKeepFile(dir, name);
  if (!r) return 0;
  if (r->buffer) FreeHeap(&r->buffer);
  r->buffer = nullptr;
  return 1;
}

int ZdfsFileServiceCntl::AbortFileRequest(const char* dir, const char* name) {
  const std::string d = Normal(dir, false), n = Normal(name, true);
  int aborted = 0;
  for (JunkChain* node = _list->GetFirst(); node; node = node->GetNext()) {
    ZdfsFileService* r = Record(node);
    // Finished files and requests not marked to be kept are passed over.
    if (!r || r->finished || r->keep != 1 || !Same(r->dir, d) || !Same(r->name, n)) continue;
    _Abort(r);
    aborted = 1;
  }
  return aborted;
}

// Finds requests by the address of the variable they fill, so requests made without one cannot be
// reached this way.
int ZdfsFileServiceCntl::AbortRequestTo(void** out) {
  int aborted = 0;
  for (JunkChain* node = _list->GetFirst(); out && node; node = node->GetNext()) {
    ZdfsFileService* r = Record(node);
    if (!r || r->finished || r->aborted || r->out != out) continue;
    _Abort(r);
    aborted = 1;
  }
  return aborted;
}

void ZdfsFileServiceCntl::_Abort(ZdfsFileService* r) {
  // Once open, a read holds its block in the requester's variable: the block goes with it, and
  // the variable is left null.
  if (r->state == ZDFS_STATE_REQUEST || r->state == ZDFS_STATE_READING) {
    _DropRead(r);
  } else {
    if (r->handle) {
      zdFsClose(r->handle);
      r->handle = nullptr;
    }
    if (r->buffer) FreeHeap(&r->buffer);
    r->buffer = nullptr;
  }
  // The record is just marked, which keeps the callers' list walks valid; CleanInfo removes it
  // later.
  r->aborted = 1;
}

void ZdfsFileServiceCntl::CleanInfo() {
  for (JunkChain* node = _list->GetFirst(); node;) {
    JunkChain* next = node->GetNext();
    const ZdfsFileService* r = Record(node);
    // A kept file whose block was freed elsewhere is noticed by CheckValidHeap and dropped from
    // the list.
    if (r && (r->aborted || (r->state == ZDFS_STATE_KEPT && r->finished && !CheckValidHeap(r->buffer)))) _Remove(node);
    node = next;
  }
}
