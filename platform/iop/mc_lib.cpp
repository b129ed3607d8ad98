// libmc stand-in. Models the console's memory-card library: asynchronous requests (one
// registered at a time, finished by a later sceMcSync), the card's result codes (exchanged,
// unformatted, full, not found) and its 1 KB clusters on an 8 MB card. Each card is a host
// folder; names are confined to the card, and a file's new contents are written to a temporary
// file and renamed into place when the file is closed, so an interrupted save never replaces the
// previous one with a partial file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ee/host_file.h"
#include "iop/libmc.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxHandles = 8;
constexpr size_t kMaxPath = 1023;
constexpr int kMaxDepth = 2;  // a directory below the root and its files

struct Slot {
  bool removed = false;
  bool exchanged = true;  // the first check after start-up reports a newly seen card
  bool full = false;
  s64 free_limit = -1;    // clusters the card reports free at most (-1: no limit)
  bool write_error = false;
  bool read_error = false;
  u64 generation = 0;     // bumped whenever open files of the card must end
};

struct Handle {
  bool used = false;
  int port = 0;
  u64 generation = 0;
  std::vector<std::string> parts;
  int mode = 0;
  bool exists = false;    // the file is on the card (else it is created when closed)
  bool dirty = false;     // the close stores the contents: a new file, or one written to
  u32 committed_size = 0; // size of the file on the card
  std::vector<u8> content;
  u32 pos = 0;
};

struct Request {
  bool active = false;
  int cmd = 0;
  int polls_left = 0;
  std::function<int()> run;
  std::string what;  // for the trace
};

struct Listing {
  std::vector<sceMcTblGetDir> entries;
  size_t next = 0;
};

struct Library {
  bool inited = false;
  std::string root;
  Slot slot[iop::kMcPorts];
  Handle handle[kMaxHandles];
  Request request;
  Listing listing;
  int latency = 1;
  std::vector<std::string>* trace = nullptr;
  std::string refused_name;  // an entry every host access to fails with refused_error (tests)
  int refused_error = 0;
};

Library g_mc;

// kRefused: the host would not say (no search right, an I/O error...): the entry may well be
// there, so it is never taken for missing.
enum class Kind { kMissing, kFile, kDir, kOther, kRefused };

// Only "does not exist" means an entry is not there; any other refusal of the host leaves it
// unknown.
bool Absent(int error) { return error == ENOENT; }

// True, with errno set, when a test has the host refuse every access to `name`.
bool HostRefuses(const std::string& name) {
  if (g_mc.refused_error == 0 || name != g_mc.refused_name) return false;
  errno = g_mc.refused_error;
  return true;
}

// A host folder or file descriptor, closed when it goes out of scope.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  HostFd(HostFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  HostFd& operator=(HostFd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  ~HostFd() { Reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// Every name below a card folder is reached from a descriptor of its parent and never through a
// link: a link anywhere on the card is a foreign entry that is not followed, written through or
// deleted through.
Kind KindAt(int dir, const std::string& name, u64* size = nullptr, time_t* mtime = nullptr) {
  struct stat st;
  if (HostRefuses(name)) return Kind::kRefused;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Absent(errno) ? Kind::kMissing : Kind::kRefused;
  if (size) *size = static_cast<u64>(st.st_size);
  if (mtime) *mtime = st.st_mtime;
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  if (S_ISDIR(st.st_mode)) return Kind::kDir;
  return Kind::kOther;  // links and devices are never followed
}

// A real folder below `dir` (invalid, with errno set, when the name is missing, a file or a link,
// or the host refuses it).
HostFd OpenFolder(int dir, const std::string& name) {
  if (HostRefuses(name)) return HostFd();
  return HostFd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool ValidPort(int port, int slot) { return port >= 0 && port < iop::kMcPorts && slot == 0; }

std::string CardDir(int port) { return g_mc.root + "/port" + std::to_string(port); }

// The card folder itself: the configured slot folder, which may be placed anywhere by the user.
HostFd OpenCard(int port) {
  if (g_mc.root.empty()) {
    errno = ENOENT;
    return HostFd();
  }
  return HostFd(::open(CardDir(port).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The card's data folder walked down through the first `count` names of `parts`. When it cannot
// be reached, *error (if given) holds the host's reason.
HostFd OpenData(int port, const std::vector<std::string>& parts, size_t count, int* error = nullptr) {
  HostFd dir = OpenCard(port);
  int reason = dir.valid() ? 0 : errno;
  for (size_t i = 0; i <= count && dir.valid(); ++i) {
    HostFd next = OpenFolder(dir.get(), i == 0 ? std::string("data") : parts[i - 1]);
    reason = next.valid() ? 0 : errno;
    dir = std::move(next);
  }
  if (error) *error = reason;
  return dir;
}

// The result for a folder on the way to an entry that could not be reached: missing only when
// the host says it does not exist; a folder the host refuses, a link or a file in its place
// cannot be read.
int Unreached(int error) { return Absent(error) ? sceMcResNoEntry : sceMcResFailRead; }

// Splits a card path into validated names below the root.
bool SplitPath(const char* name, bool wildcard_last, std::vector<std::string>* parts) {
  if (!name) return false;
  size_t len = ::strnlen(name, kMaxPath + 1);
  if (len > kMaxPath) return false;
  std::string_view s(name, len);
  if (!s.empty() && s[0] == '/') s.remove_prefix(1);
  parts->clear();
  if (s.empty()) return true;
  while (true) {
    size_t slash = s.find('/');
    std::string part(s.substr(0, slash));
    parts->push_back(part);
    if (slash == std::string_view::npos) break;
    s.remove_prefix(slash + 1);
  }
  if (parts->size() > static_cast<size_t>(kMaxDepth)) return false;
  for (size_t i = 0; i < parts->size(); ++i)
    if (!iop::McValidName((*parts)[i].c_str(), wildcard_last && i + 1 == parts->size())) return false;
  return true;
}

// kUnreadable: a card whose folder or format the host refuses to show. It is never taken for
// unformatted (which would offer to format it) nor for missing.
enum class CardState { kNone, kUnformatted, kFormatted, kUnreadable };

CardState StateOf(int port) {
  if (g_mc.root.empty() || g_mc.slot[port].removed) return CardState::kNone;
  HostFd card = OpenCard(port);
  if (!card.valid()) return Absent(errno) || errno == ENOTDIR ? CardState::kNone : CardState::kUnreadable;
  const Kind marker = KindAt(card.get(), "formatted"), data = KindAt(card.get(), "data");
  if (marker == Kind::kRefused || data == Kind::kRefused) return CardState::kUnreadable;
  if (marker != Kind::kFile || data != Kind::kDir) return CardState::kUnformatted;
  return CardState::kFormatted;
}

// 0 when the card is formatted, else the result that refuses the request.
int NeedFormatted(int port) {
  switch (StateOf(port)) {
    case CardState::kNone: return sceMcResNoCard;
    case CardState::kUnformatted: return sceMcResNoFormat;
    case CardState::kUnreadable: return sceMcResFailRead;
    case CardState::kFormatted: return 0;
  }
  return sceMcResNoCard;
}

u32 Clusters(u64 bytes) { return static_cast<u32>((bytes + iop::kMcClusterSize - 1) / iop::kMcClusterSize); }

// Every name in a host folder but "." and "..". False when the folder could not be read whole.
bool HostNames(int dir, std::vector<std::string>* names) {
  names->clear();
  int copy = ::dup(dir);
  if (copy < 0) return false;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return false;
  }
  ::rewinddir(d);
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names->push_back(n);
    errno = 0;
  }
  const bool whole = errno == 0;
  ::closedir(d);
  return whole;
}

// Card entries of a host folder: real files and folders with names that keep the card's rules.
// False when the folder cannot be read or an entry with a card name cannot be examined: such an
// entry may be a save, so no listing leaves it out.
bool Entries(int dir, std::vector<std::string>* names) {
  std::vector<std::string> host;
  names->clear();
  if (!HostNames(dir, &host)) return false;
  for (const std::string& n : host) {
    if (!iop::McValidName(n.c_str(), false)) continue;
    Kind k = KindAt(dir, n);
    if (k == Kind::kRefused) return false;
    if (k == Kind::kFile || k == Kind::kDir) names->push_back(n);
  }
  std::sort(names->begin(), names->end());
  return true;
}

// Clusters in use: each file its size, each folder one 512-byte entry per name plus "." and "..".
u32 UsedClusters(int port) {
  // What the host refuses to show is not counted.
  HostFd data = OpenData(port, {}, 0);
  std::vector<std::string> top;
  if (!data.valid()) return 0;
  Entries(data.get(), &top);
  u32 used = Clusters((top.size() + 2) * 512);
  for (const std::string& n : top) {
    u64 size = 0;
    Kind k = KindAt(data.get(), n, &size);
    if (k == Kind::kFile) {
      used += Clusters(size);
    } else if (k == Kind::kDir) {
      HostFd sub = OpenFolder(data.get(), n);
      if (!sub.valid()) continue;
      std::vector<std::string> inner;
      Entries(sub.get(), &inner);
      used += Clusters((inner.size() + 2) * 512);
      for (const std::string& f : inner) {
        u64 fsize = 0;
        if (KindAt(sub.get(), f, &fsize) == Kind::kFile) used += Clusters(fsize);
      }
    }
  }
  return used;
}

u32 FreeClusters(int port) {
  if (g_mc.slot[port].full) return 0;
  u32 used = UsedClusters(port);
  u32 free = used >= iop::kMcClusters ? 0 : iop::kMcClusters - used;
  s64 limit = g_mc.slot[port].free_limit;
  return limit >= 0 && static_cast<u64>(limit) < free ? static_cast<u32>(limit) : free;
}

using ee::WriteAll;

// The card's folder for files being written. Anything else under its name (a link, a file) is
// removed first, so a write never lands outside the card.
HostFd OpenTmp(int card) {
  Kind k = KindAt(card, "tmp");
  if (k == Kind::kFile || k == Kind::kOther) ::unlinkat(card, "tmp", 0);
  if (k != Kind::kDir) ::mkdirat(card, "tmp", 0755);
  return OpenFolder(card, "tmp");
}

// Writes `name` in folder `dir` of a card through a temporary file in the card's tmp folder,
// renamed into place once complete.
bool StoreFile(int port, int dir, const std::string& name, const u8* data, size_t size) {
  HostFd card = OpenCard(port);
  if (!card.valid()) return false;
  HostFd tmp = OpenTmp(card.get());
  if (!tmp.valid()) return false;
  static const char kTmp[] = "write.tmp";
  ::unlinkat(tmp.get(), kTmp, 0);
  int fd = ::openat(tmp.get(), kTmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::renameat(tmp.get(), kTmp, dir, name.c_str()) == 0;
  if (!ok) {
    const int reason = errno;  // kept for the caller's message
    ::unlinkat(tmp.get(), kTmp, 0);
    errno = reason;
  }
  return ok;
}

bool LoadFile(int dir, const std::string& name, std::vector<u8>* out) {
  if (HostRefuses(name)) return false;
  int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<u64>(st.st_size) <= static_cast<u64>(iop::kMcClusters) * iop::kMcClusterSize;
  if (ok) {
    out->assign(static_cast<size_t>(st.st_size), 0);
    size_t got = 0;
    while (ok && got < out->size()) {
      ssize_t n = ::read(fd, out->data() + got, out->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else got += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

// Removes `name` from `dir` and, for a real folder, everything in it. A link is removed as a link;
// an entry the host will not show is left alone.
bool RemoveTree(int dir, const std::string& name) {
  Kind k = KindAt(dir, name);
  if (k == Kind::kMissing) return true;
  if (k == Kind::kRefused) return false;
  if (k != Kind::kDir) return ::unlinkat(dir, name.c_str(), 0) == 0;
  HostFd sub = OpenFolder(dir, name);
  std::vector<std::string> names;
  if (!sub.valid() || !HostNames(sub.get(), &names)) return false;
  bool ok = true;
  for (const std::string& n : names) ok = RemoveTree(sub.get(), n) && ok;
  return ok && ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
}

void EndHandles(int port) {
  for (Handle& h : g_mc.handle)
    if (h.used && (port < 0 || h.port == port)) h = Handle{};
}

void DropCardFiles(int port) {
  ++g_mc.slot[port].generation;
  EndHandles(port);
}

Handle* LiveHandle(int fd) {
  if (fd < 0 || fd >= kMaxHandles || !g_mc.handle[fd].used) return nullptr;
  return &g_mc.handle[fd];
}

// Registers a request. 0, or the registration error.
int Issue(int cmd, std::string what, std::function<int()> run) {
  if (!g_mc.inited) return sceMcIssueNotInit;
  if (g_mc.request.active) return sceMcIssueBusy;
  g_mc.request.active = true;
  g_mc.request.cmd = cmd;
  g_mc.request.polls_left = g_mc.latency;
  g_mc.request.run = std::move(run);
  g_mc.request.what = std::move(what);
  return 0;
}

void FillDate(sceMcStDateTime* d, time_t t) {
  struct tm tm;
  if (!::gmtime_r(&t, &tm)) std::memset(&tm, 0, sizeof tm);
  d->Resv2 = 0;
  d->Sec = static_cast<u8>(tm.tm_sec);
  d->Min = static_cast<u8>(tm.tm_min);
  d->Hour = static_cast<u8>(tm.tm_hour);
  d->Day = static_cast<u8>(tm.tm_mday);
  d->Month = static_cast<u8>(tm.tm_mon + 1);
  d->Year = static_cast<u16>(tm.tm_year + 1900);
}

// The listing entry of `name` in folder `dir` ("." and ".." describe `dir` itself). False when
// the host refuses to show the entry or, for a folder, what it holds.
bool MakeEntry(int dir, const std::string& name, bool dot, sceMcTblGetDir* entry) {
  sceMcTblGetDir& e = *entry;
  std::memset(&e, 0, sizeof e);
  u64 size = 0;
  time_t mtime = 0;
  Kind k = Kind::kDir;
  struct stat st;
  if (dot) {
    if (::fstat(dir, &st) == 0) mtime = st.st_mtime;
  } else {
    k = KindAt(dir, name, &size, &mtime);
    if (k == Kind::kRefused) return false;
  }
  FillDate(&e._Create, mtime);
  FillDate(&e._Modify, mtime);
  if (k == Kind::kDir) {
    e.AttrFile = sceMcFileAttrExists | sceMcFileAttrSubdir | sceMcFileAttrReadable | sceMcFileAttrWriteable |
                 sceMcFileAttrExecutable;
    if (!dot) {
      HostFd sub = OpenFolder(dir, name);
      std::vector<std::string> inner;
      if (!sub.valid() || !Entries(sub.get(), &inner)) return false;
      e.FileSizeByte = static_cast<u32>(inner.size() + 2);
    }
  } else {
    e.AttrFile = sceMcFileAttrExists | sceMcFileAttrClosed | sceMcFileAttrFile | sceMcFileAttrReadable |
                 sceMcFileAttrWriteable | sceMcFileAttrExecutable;
    e.FileSizeByte = static_cast<u32>(size);
  }
  std::memcpy(e.EntryName, name.c_str(), std::min<size_t>(name.size(), sizeof e.EntryName - 1));
  return true;
}

bool Match(const char* pat, const char* s) {
  if (*pat == '\0') return *s == '\0';
  if (*pat == '*') return Match(pat + 1, s) || (*s && Match(pat, s + 1));
  if (*s == '\0') return false;
  return (*pat == '?' || *pat == *s) && Match(pat + 1, s + 1);
}

}  // namespace

int sceMcInit() {
  g_mc.request = Request{};
  EndHandles(-1);
  for (Slot& s : g_mc.slot) s.exchanged = true;
  g_mc.inited = true;
  return 0;
}

int sceMcEnd() {
  g_mc.request = Request{};
  EndHandles(-1);
  g_mc.inited = false;
  return 0;
}

int sceMcGetInfo(int port, int slot, int* type, int* free, int* format) {
  if (!ValidPort(port, slot)) return sceMcIssueBadArg;
  return Issue(sceMcFuncNoCardInfo, "getinfo", [=] {
    // A card the host will not show is a formatted card to the game: its requests then answer
    // that its entries cannot be read, and nothing offers to format it.
    CardState st = StateOf(port);
    const bool formatted = st == CardState::kFormatted || st == CardState::kUnreadable;
    if (st == CardState::kUnreadable) st = CardState::kFormatted;
    int t = st == CardState::kNone ? sceMcTypeNoCard : sceMcTypePS2;
    int f = formatted ? static_cast<int>(FreeClusters(port)) : 0;
    int fm = formatted ? 1 : 0;
    if (type) *type = t;
    if (free) *free = f;
    if (format) *format = fm;
    if (st == CardState::kNone) return static_cast<int>(sceMcResNoCard);
    Slot& s = g_mc.slot[port];
    if (s.exchanged) {
      s.exchanged = false;
      return st == CardState::kFormatted ? static_cast<int>(sceMcResChangedCard) : static_cast<int>(sceMcResNoFormat);
    }
    return static_cast<int>(sceMcResSucceed);
  });
}

int sceMcOpen(int port, int slot, const char* name, int mode) {
  std::vector<std::string> parts;
  int access = mode & SCE_RDWR;
  if (!ValidPort(port, slot) || !SplitPath(name, false, &parts) || parts.empty() || access == 0 ||
      (mode & ~(SCE_RDWR | SCE_CREAT | SCE_TRUNC)) != 0)
    return sceMcIssueBadArg;
  return Issue(sceMcFuncNoOpen, std::string("open ") + name, [=] {
    if (int r = NeedFormatted(port)) return r;
    int error = 0;
    HostFd dir = OpenData(port, parts, parts.size() - 1, &error);
    if (!dir.valid()) return Unreached(error);
    u64 size = 0;
    Kind k = KindAt(dir.get(), parts.back(), &size);
    // A folder, link or device where a file is named cannot be read as one, nor can an entry the
    // host will not show.
    if (k == Kind::kDir || k == Kind::kOther || k == Kind::kRefused) return static_cast<int>(sceMcResFailRead);
    if (k == Kind::kMissing && !(mode & SCE_CREAT)) return static_cast<int>(sceMcResNoEntry);
    if (k == Kind::kMissing && FreeClusters(port) == 0) return static_cast<int>(sceMcResFullDevice);
    int fd = -1;
    for (int i = 0; i < kMaxHandles && fd < 0; ++i)
      if (!g_mc.handle[i].used) fd = i;
    if (fd < 0) return static_cast<int>(sceMcResUpLimitHandle);
    Handle h;
    h.used = true;
    h.port = port;
    h.generation = g_mc.slot[port].generation;
    h.parts = parts;
    h.mode = mode;
    h.exists = k == Kind::kFile;
    h.committed_size = h.exists ? static_cast<u32>(size) : 0;
    if (h.exists && !(mode & SCE_TRUNC)) {
      // A file the host cannot read, or larger than the card, is a damaged file to the card.
      Slot& s = g_mc.slot[port];
      const bool fault = s.read_error;
      s.read_error = false;
      if (fault || !LoadFile(dir.get(), parts.back(), &h.content)) return static_cast<int>(sceMcResFailRead);
    }
    // A truncating open empties only the handle's copy: the file on the card is replaced when a
    // write has succeeded and the handle is closed, so a save whose write fails (or never comes)
    // keeps the previous file whatever its size.
    h.dirty = !h.exists;
    g_mc.handle[fd] = std::move(h);
    return fd;
  });
}

int sceMcClose(int fd) {
  if (!LiveHandle(fd)) return sceMcIssueBadArg;
  return Issue(sceMcFuncNoClose, "close", [=] {
    Handle* h = LiveHandle(fd);
    if (!h) return static_cast<int>(sceMcResNoCard);
    Handle done = std::move(*h);
    *h = Handle{};
    Slot& s = g_mc.slot[done.port];
    if (done.generation != s.generation || StateOf(done.port) != CardState::kFormatted)
      return static_cast<int>(sceMcResNoCard);
    if (!done.dirty) return static_cast<int>(sceMcResSucceed);
    if (s.write_error) {
      s.write_error = false;
      return static_cast<int>(sceMcResFailWrite);
    }
    HostFd dir = OpenData(done.port, done.parts, done.parts.size() - 1);
    if (!dir.valid()) return static_cast<int>(sceMcResNoEntry);
    if (!StoreFile(done.port, dir.get(), done.parts.back(), done.content.data(), done.content.size()))
      return static_cast<int>(sceMcResFailWrite);
    return static_cast<int>(sceMcResSucceed);
  });
}

int sceMcRead(int fd, void* buff, int size) {
  if (!LiveHandle(fd) || !buff || size < 0) return sceMcIssueBadArg;
  return Issue(sceMcFuncNoRead, "read " + std::to_string(size), [=] {
    Handle* h = LiveHandle(fd);
    if (!h || h->generation != g_mc.slot[h->port].generation || StateOf(h->port) != CardState::kFormatted)
      return static_cast<int>(sceMcResNoCard);
    if (!(h->mode & SCE_RDONLY)) return static_cast<int>(sceMcResDeniedPermit);
    size_t avail = h->pos < h->content.size() ? h->content.size() - h->pos : 0;
    size_t n = std::min(avail, static_cast<size_t>(size));
    if (n) std::memcpy(buff, h->content.data() + h->pos, n);
    h->pos += static_cast<u32>(n);
    return static_cast<int>(n);
  });
}

int sceMcWrite(int fd, const void* buff, int size) {
  if (!LiveHandle(fd) || !buff || size < 0) return sceMcIssueBadArg;
  return Issue(sceMcFuncNoWrite, "write " + std::to_string(size), [=] {
    Handle* h = LiveHandle(fd);
    if (!h || h->generation != g_mc.slot[h->port].generation || StateOf(h->port) != CardState::kFormatted)
      return static_cast<int>(sceMcResNoCard);
    if (!(h->mode & SCE_WRONLY)) return static_cast<int>(sceMcResDeniedPermit);
    Slot& s = g_mc.slot[h->port];
    if (s.write_error) {
      s.write_error = false;
      return static_cast<int>(sceMcResFailWrite);
    }
    u64 end = static_cast<u64>(h->pos) + static_cast<u64>(size);
    u64 new_size = std::max<u64>(end, h->content.size());
    u32 have = Clusters(h->committed_size);
    u32 need = Clusters(new_size);
    if (need > have && need - have > FreeClusters(h->port)) return static_cast<int>(sceMcResFullDevice);
    if (end > h->content.size()) h->content.resize(static_cast<size_t>(end), 0);
    if (size) std::memcpy(h->content.data() + h->pos, buff, static_cast<size_t>(size));
    h->pos = static_cast<u32>(end);
    h->dirty = true;
    return size;
  });
}

int sceMcMkdir(int port, int slot, const char* name) {
  std::vector<std::string> parts;
  if (!ValidPort(port, slot) || !SplitPath(name, false, &parts) || parts.size() != 1) return sceMcIssueBadArg;
  return Issue(sceMcFuncNoMkdir, std::string("mkdir ") + name, [=] {
    if (int r = NeedFormatted(port)) return r;
    HostFd data = OpenData(port, parts, 0);
    if (!data.valid() || KindAt(data.get(), parts[0]) != Kind::kMissing) return static_cast<int>(sceMcResNoEntry);
    if (FreeClusters(port) == 0) return static_cast<int>(sceMcResFullDevice);
    if (::mkdirat(data.get(), parts[0].c_str(), 0755) != 0) return static_cast<int>(sceMcResFailWrite);
    return static_cast<int>(sceMcResSucceed);
  });
}

int sceMcGetDir(int port, int slot, const char* name, unsigned mode, int maxent, sceMcTblGetDir* table) {
  std::vector<std::string> parts;
  if (!ValidPort(port, slot) || maxent < 0 || (maxent > 0 && !table)) return sceMcIssueBadArg;
  if (mode == 0 && (!SplitPath(name, true, &parts) || parts.empty())) return sceMcIssueBadArg;
  return Issue(sceMcFuncNoGetDir, mode == 0 ? std::string("getdir ") + name : std::string("getdir+"), [=] {
    if (int r = NeedFormatted(port)) return r;
    if (mode == 0) {
      g_mc.listing = Listing{};
      int error = 0;
      HostFd dir = OpenData(port, parts, parts.size() - 1, &error);
      if (!dir.valid()) return Unreached(error);
      const std::string& pattern = parts.back();
      // A name without wildcards that is there but foreign, or that the host will not show, is an
      // entry the card cannot read, not a missing one.
      if (pattern.find_first_of("*?") == std::string::npos) {
        const Kind k = KindAt(dir.get(), pattern);
        if (k == Kind::kOther || k == Kind::kRefused) return static_cast<int>(sceMcResFailRead);
      }
      // A listing that would leave out an entry the host will not show is no listing at all.
      std::vector<std::string> names;
      sceMcTblGetDir e;
      if (!Entries(dir.get(), &names)) return static_cast<int>(sceMcResFailRead);
      if (parts.size() > 1) {
        for (const char* dot : {".", ".."}) {
          if (!Match(pattern.c_str(), dot)) continue;
          MakeEntry(dir.get(), dot, true, &e);
          g_mc.listing.entries.push_back(e);
        }
      }
      for (const std::string& n : names) {
        if (!Match(pattern.c_str(), n.c_str())) continue;
        if (!MakeEntry(dir.get(), n, false, &e)) {
          g_mc.listing = Listing{};
          return static_cast<int>(sceMcResFailRead);
        }
        g_mc.listing.entries.push_back(e);
      }
    }
    int count = 0;
    while (count < maxent && g_mc.listing.next < g_mc.listing.entries.size())
      table[count++] = g_mc.listing.entries[g_mc.listing.next++];
    return count;
  });
}

int sceMcDelete(int port, int slot, const char* name) {
  std::vector<std::string> parts;
  if (!ValidPort(port, slot) || !SplitPath(name, false, &parts) || parts.empty()) return sceMcIssueBadArg;
  return Issue(sceMcFuncNoDelete, std::string("delete ") + name, [=] {
    if (int r = NeedFormatted(port)) return r;
    // What the host will not show is never deleted.
    int error = 0;
    HostFd dir = OpenData(port, parts, parts.size() - 1, &error);
    if (!dir.valid()) return Absent(error) ? static_cast<int>(sceMcResNoEntry) : static_cast<int>(sceMcResDeniedPermit);
    const std::string& name = parts.back();
    switch (KindAt(dir.get(), name)) {
      case Kind::kMissing:
        return static_cast<int>(sceMcResNoEntry);
      case Kind::kOther:
      case Kind::kRefused:
        return static_cast<int>(sceMcResDeniedPermit);
      case Kind::kFile:
        return ::unlinkat(dir.get(), name.c_str(), 0) == 0 ? static_cast<int>(sceMcResSucceed)
                                                            : static_cast<int>(sceMcResDeniedPermit);
      case Kind::kDir: {
        HostFd sub = OpenFolder(dir.get(), name);
        std::vector<std::string> inner;
        if (!sub.valid() || !Entries(sub.get(), &inner)) return static_cast<int>(sceMcResDeniedPermit);
        if (!inner.empty()) return static_cast<int>(sceMcResNotEmpty);
        return ::unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR) == 0 ? static_cast<int>(sceMcResSucceed) : static_cast<int>(sceMcResNotEmpty);
      }
    }
    return static_cast<int>(sceMcResDeniedPermit);
  });
}

namespace {
// Erases the card and, when `formatted`, lays down an empty file system and the format marker.
int Reformat(int port, bool formatted) {
  if (StateOf(port) == CardState::kNone) return sceMcResNoCard;
  DropCardFiles(port);
  HostFd card = OpenCard(port);
  if (!card.valid()) return sceMcResNoCard;
  if (!RemoveTree(card.get(), "formatted") || !RemoveTree(card.get(), "data")) return sceMcResFailWrite;
  if (!formatted) return sceMcResSucceed;
  if (::mkdirat(card.get(), "data", 0755) != 0) return sceMcResFailWrite;
  static const char kMarker[] = "8 MB memory card\n";
  if (!StoreFile(port, card.get(), "formatted", reinterpret_cast<const u8*>(kMarker), sizeof kMarker - 1))
    return sceMcResFailWrite;
  return sceMcResSucceed;
}
}  // namespace

int sceMcFormat(int port, int slot) {
  if (!ValidPort(port, slot)) return sceMcIssueBadArg;
  return Issue(sceMcFuncNoFormat, "format", [=] { return Reformat(port, true); });
}

int sceMcUnformat(int port, int slot) {
  if (!ValidPort(port, slot)) return sceMcIssueBadArg;
  return Issue(sceMcFuncNoUnformat, "unformat", [=] { return Reformat(port, false); });
}

int sceMcSync(int mode, int* cmd, int* result) {
  Request& r = g_mc.request;
  if (!r.active) return sceMcExecIdle;
  if (mode != sceMcSyncWait && r.polls_left > 0) {
    --r.polls_left;
    return sceMcExecRun;
  }
  std::function<int()> run = std::move(r.run);
  std::string what = std::move(r.what);
  int c = r.cmd;
  r = Request{};
  int res = run();
  if (g_mc.trace) g_mc.trace->push_back(what + " -> " + std::to_string(res));
  if (cmd) *cmd = c;
  if (result) *result = res;
  return sceMcExecFinish;
}

namespace iop {

bool McValidName(const char* name, bool allow_wildcards) {
  if (!name) return false;
  size_t len = ::strnlen(name, kMcNameMax + 1);
  if (len == 0 || len > kMcNameMax) return false;
  std::string_view s(name, len);
  if (s == "." || s.find("..") != std::string_view::npos) return false;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '/') return false;
    if (!allow_wildcards && (c == '*' || c == '?')) return false;
  }
  return true;
}

void McSetRoot(const std::string& root) {
  g_mc.root = root;
  while (!g_mc.root.empty() && g_mc.root.size() > 1 && g_mc.root.back() == '/') g_mc.root.pop_back();
  g_mc.request = Request{};
  for (int p = 0; p < kMcPorts; ++p) {
    DropCardFiles(p);
    g_mc.slot[p].exchanged = true;
  }
}

const std::string& McRoot() { return g_mc.root; }

bool McCreateCard(int port, bool formatted, std::string* reason) {
  if (port < 0 || port >= kMcPorts || g_mc.root.empty()) return false;
  std::error_code ec;
  fs::create_directories(CardDir(port), ec);
  if (ec) {
    if (reason) *reason = ec.message();
    return false;
  }
  bool removed = g_mc.slot[port].removed;
  g_mc.slot[port].removed = false;
  errno = 0;
  int r = Reformat(port, formatted);
  const int host_error = errno;
  g_mc.slot[port].removed = removed;
  g_mc.slot[port].exchanged = true;
  if (r != sceMcResSucceed && reason)
    *reason = host_error != 0 ? std::strerror(host_error) : "the card's files could not be written";
  return r == sceMcResSucceed;
}

namespace {

// The outermost folder of `path` that does not exist yet ("" when the path exists or cannot
// be looked at): what creating the path makes, and what a failed set-up removes again.
fs::path FirstMissing(const fs::path& path) {
  fs::path missing;
  std::error_code ec;
  for (fs::path p = path; !p.empty(); p = p.parent_path()) {
    if (fs::symlink_status(p, ec).type() != fs::file_type::not_found) break;
    missing = p;
    if (p == p.parent_path()) break;
  }
  return missing;
}

// The link on the way to `path` that leads nowhere (the first existing entry from the path up is
// a link whose target is missing), or "": a folder is never made through it.
fs::path DanglingLink(const fs::path& path) {
  std::error_code ec;
  for (fs::path p = path; !p.empty(); p = p.parent_path()) {
    const fs::file_status st = fs::symlink_status(p, ec);
    if (st.type() == fs::file_type::not_found) {
      if (p == p.parent_path()) break;
      continue;
    }
    return fs::is_symlink(st) && fs::status(p, ec).type() == fs::file_type::not_found ? p : fs::path();
  }
  return fs::path();
}

// A card whose set-up was cut short: an empty data folder and no format marker (a format lays
// down the folder, then the marker; an unformatted card has no data folder).
bool HalfMade(int port) {
  HostFd card = OpenCard(port);
  if (!card.valid() || KindAt(card.get(), "formatted") != Kind::kMissing) return false;
  HostFd data = OpenFolder(card.get(), "data");
  std::vector<std::string> names;
  return data.valid() && HostNames(data.get(), &names) && names.empty();
}

// The folder `root` names as the system reaches it once its missing folders are made: the
// existing part with its links resolved, the rest with "." and ".." folded. So "cards/gone/.."
// names "cards" even while "gone" does not exist, and no folder "gone" is ever made for it.
fs::path Normalised(const std::string& root, std::error_code& ec) {
  fs::path p = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) return fs::path();
  p = p.lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();  // "cards/" as "cards"
  return p;
}

enum class Holds { kNothing, kSlots, kOneCard, kOther };

// What an existing folder holds: nothing, card slots (port0 or port1 a folder, perhaps through a
// link), one card's own files (a slot folder given for the folder of slots) or something else.
// A slot the host will not examine (no search right on the folder, a link loop) may well be a
// card: ec then holds the host's reason and *refused the slot's name.
Holds WhatFolderHolds(const fs::path& folder, std::error_code& ec, std::string* refused) {
  bool slots = false, card = false, other = false;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind_ec;
    const bool slot_name = name == "port0" || name == "port1";
    const fs::file_status st = slot_name ? fs::status(it->path(), kind_ec) : fs::file_status();
    if (slot_name && kind_ec && st.type() != fs::file_type::not_found) {
      ec = kind_ec;
      *refused = name;
      return Holds::kOther;
    }
    if (slot_name && fs::is_directory(st)) {
      slots = true;
    } else if (name == "formatted" || name == "data") {
      card = true;
    } else {
      other = true;
    }
  }
  if (slots) return Holds::kSlots;
  if (card) return Holds::kOneCard;
  return other ? Holds::kOther : Holds::kNothing;
}

}  // namespace

bool McPrepareRoot(const std::string& root, std::string* error) {
  std::string shown = root;  // the folder as the user gave it, for the messages
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  const auto fail = [&](const std::string& message) {
    if (error) *error = message;
    McSetRoot("");
    return false;
  };
  std::error_code ec;
  const fs::path folder = root.empty() ? fs::path() : Normalised(root, ec);
  if (folder.empty()) return fail("cannot use memory card folder " + shown + ": " + (ec ? ec.message() : "no name"));
  const fs::file_status st = fs::status(folder, ec);
  const bool fresh = st.type() == fs::file_type::not_found;
  if (ec && !fresh) return fail("cannot use memory card folder " + shown + ": " + ec.message());
  if (!fresh && st.type() != fs::file_type::directory) return fail("memory card folder " + shown + " is not a folder");
  fs::path made;  // the outermost folder this set-up made: what a failed set-up removes
  bool new_card = fresh;
  if (fresh) {
    if (const fs::path link = DanglingLink(folder); !link.empty()) {
      std::error_code link_ec;
      const std::string target = fs::read_symlink(link, link_ec).string();
      const std::string which = link == folder ? std::string("is") : "leads through " + link.string() + ",";
      return fail("memory card folder " + shown + " " + which + " a link to a missing folder (" + target + ")");
    }
    made = FirstMissing(folder);
    fs::create_directories(folder, ec);
    if (ec) {
      const std::string reason = ec.message();
      if (!made.empty()) fs::remove_all(made, ec);
      return fail("cannot create memory card folder " + shown + ": " + reason);
    }
  } else {
    std::string refused;
    const Holds holds = WhatFolderHolds(folder, ec, &refused);
    if (ec) {
      const std::string entry = refused.empty() ? std::string() : "cannot examine " + refused + ": ";
      return fail("cannot read memory card folder " + shown + ": " + entry + ec.message());
    }
    switch (holds) {
      case Holds::kNothing: new_card = true; break;
      case Holds::kSlots: break;
      case Holds::kOneCard:
        return fail("memory card folder " + shown +
                    " is one card's slot (it holds data or formatted): give the folder that holds port0");
      case Holds::kOther:
        return fail("memory card folder " + shown + " holds no memory card (port0, port1): give an empty or new folder");
    }
  }
  McSetRoot(folder.string());
  std::string reason;
  if (new_card) {
    // The slot folder is made here, never taken over: the set-up formats no card that exists.
    const fs::path slot = folder / "port0";
    if (::mkdir(slot.c_str(), 0755) != 0) {
      reason = std::strerror(errno);
      if (!made.empty()) fs::remove_all(made, ec);
      return fail("cannot create a memory card in " + shown + ": " + reason);
    }
    if (made.empty()) made = slot;
    if (!McCreateCard(0, true, &reason)) {
      fs::remove_all(made, ec);  // nothing half-made stays behind
      return fail("cannot create a memory card in " + shown + ": " + reason);
    }
    return true;
  }
  // A card left half-made by an earlier set-up (stopped, or out of room) is completed.
  for (int port = 0; port < kMcPorts; ++port) {
    if (!HalfMade(port)) continue;
    if (!McCreateCard(port, true, &reason))
      return fail("cannot complete the memory card " + shown + "/port" + std::to_string(port) + ": " + reason);
  }
  return true;
}

void McSetTrace(std::vector<std::string>* trace) { g_mc.trace = trace; }

void McSetLatency(int polls) { g_mc.latency = polls < 0 ? 0 : polls; }

void McInjectFault(int port, McFault fault) {
  if (port < 0 || port >= kMcPorts) return;
  Slot& s = g_mc.slot[port];
  switch (fault) {
    case McFault::kRemoved:
      s.removed = true;
      DropCardFiles(port);
      break;
    case McFault::kExchanged:
      s.exchanged = true;
      DropCardFiles(port);
      break;
    case McFault::kUnformatted:
      Reformat(port, false);
      break;
    case McFault::kFull:
      s.full = true;
      break;
    case McFault::kWriteError:
      s.write_error = true;
      break;
    case McFault::kReadError:
      s.read_error = true;
      break;
  }
}

void McSetFreeLimit(int port, s64 clusters) {
  if (port < 0 || port >= kMcPorts) return;
  g_mc.slot[port].free_limit = clusters < 0 ? -1 : clusters;
}

void McClearFaults(int port) {
  if (port < 0 || port >= kMcPorts) return;
  Slot& s = g_mc.slot[port];
  if (s.removed) {
    s.removed = false;
    s.exchanged = true;  // the card that goes back in is seen as a new card
  }
  s.full = false;
  s.write_error = false;
  s.read_error = false;
  s.free_limit = -1;
}

void McInjectHostError(const std::string& name, int error) {
  g_mc.refused_name = error != 0 ? name : std::string();
  g_mc.refused_error = error;
}

void McReset() {
  std::string root = g_mc.root;
  std::vector<std::string>* trace = g_mc.trace;
  g_mc = Library{};
  g_mc.root = root;
  g_mc.trace = trace;
}

}  // namespace iop
