// The disc volume stand-in's file tree and its two backends. Models the middleware's read-only
// volume: names matched case-insensitively as on the disc's ISO 9660 file system, files read in
// whole 2,048-byte sectors (an image's last sector may be short: only its file's bytes are read).
// A mount scans the whole tree once and refuses what the disc could not hold (names that break
// the rules, two names differing only in case, records outside the image); reads then open only
// the host paths that scan found.
#include "cri_volume.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "cri/volume.h"

namespace cri {
namespace {

namespace fs = std::filesystem;

constexpr u32 kSector = 2048;
constexpr size_t kMaxNodes = 65536;  // a disc volume holds far fewer; bounds a hostile image
constexpr int kMaxDepth = 16;

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Adds `child` under `parent`, refusing a second name with the same key.
bool AddChild(Volume* vol, u32 parent, Node child, const std::string& where, std::string* error) {
  for (u32 c : vol->nodes[parent].children) {
    if (vol->nodes[c].key == child.key) {
      *error = "names differ only in case: \"" + where + vol->nodes[c].name + "\" and \"" + where + child.name + "\"";
      return false;
    }
  }
  if (vol->nodes.size() >= kMaxNodes) {
    *error = "more than " + std::to_string(kMaxNodes) + " entries";
    return false;
  }
  child.parent = parent;
  const u32 index = static_cast<u32>(vol->nodes.size());
  vol->nodes.push_back(std::move(child));
  vol->nodes[parent].children.push_back(index);
  return true;
}

// Copies the file's bytes from a sector buffer, zero-filling past its end.
void CopyPadded(const u8* from, u32 available, u32 count, u8* dest) {
  const u64 total = u64{count} * kSector;
  const u32 n = static_cast<u32>(std::min<u64>(available, total));
  if (n > 0) std::memcpy(dest, from, n);
  std::memset(dest + n, 0, total - n);
}

// Bytes of file `node` from sector `first` on, within `count` sectors.
u32 BytesFrom(const Node& node, u32 first, u32 count) {
  const u64 start = u64{first} * kSector;
  if (start >= node.size) return 0;
  return static_cast<u32>(std::min<u64>(node.size - start, u64{count} * kSector));
}

bool TooDeep(int depth, const std::string& where, std::string* error) {
  if (depth <= kMaxDepth) return false;
  *error = "folders nested deeper than " + std::to_string(kMaxDepth) + " at \"" + where + "\"";
  return true;
}

// ---- Host folder ----

class FolderVolume : public Volume {
 public:
  bool ReadSectors(const Node& node, u32 first, u32 count, u8* dest) override {
    const u32 want = BytesFrom(node, first, count);
    std::vector<u8> buf(want);
    if (want > 0) {
      // Not through a link that replaced the file since the mount.
      const int fd = ::open(node.host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return false;
      const ssize_t got = ::pread(fd, buf.data(), want, static_cast<off_t>(u64{first} * kSector));
      ::close(fd);
      if (got != static_cast<ssize_t>(want)) return false;  // the file shrank or vanished since the mount
    }
    CopyPadded(buf.data(), want, count, dest);
    return true;
  }
};

bool ScanFolder(FolderVolume* vol, u32 dir, const fs::path& host, const std::string& where, int depth,
                std::string* error) {
  if (TooDeep(depth, where, error)) return false;
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) {
    *error = "cannot list \"" + host.string() + "\": " + ec.message();
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& e : entries) {
    // Links could lead outside the folder; only plain files and folders are volume entries.
    const fs::file_status st = e.symlink_status(ec);
    if (ec || (!fs::is_regular_file(st) && !fs::is_directory(st))) continue;
    Node n;
    n.name = e.path().filename().string();
    n.key = NameKey(n.name);
    if (n.key.empty()) {
      *error = "name not allowed on the volume: \"" + where + n.name + "\"";
      return false;
    }
    n.dir = fs::is_directory(st);
    if (!n.dir) {
      const std::uintmax_t size = e.file_size(ec);
      if (ec || size > 0xFFFFFFFFu) {
        *error = "file too large or unreadable: \"" + where + n.name + "\"";
        return false;
      }
      n.size = static_cast<u32>(size);
      n.host_path = e.path().string();
    }
    const bool is_dir = n.dir;
    const std::string name = n.name;
    if (!AddChild(vol, dir, std::move(n), where, error)) return false;
    if (is_dir && !ScanFolder(vol, static_cast<u32>(vol->nodes.size() - 1), e.path(), where + name + "/",
                              depth + 1, error)) {
      return false;
    }
  }
  return true;
}

// ---- ISO 9660 image ----

struct IsoCloser {
  void operator()(iso9660_t* iso) const { iso9660_close(iso); }
};

class ImageVolume : public Volume {
 public:
  ~ImageVolume() override {
    if (fd >= 0) ::close(fd);
  }
  std::unique_ptr<iso9660_t, IsoCloser> iso;  // the directories
  int fd = -1;                                 // the files' bytes
  u64 bytes = 0;                               // image size: its last sector may be short

  // Only the file's own bytes are read, so a file ending in a short last sector of the image
  // is read to its end and never past the end of the host file.
  bool ReadSectors(const Node& node, u32 first, u32 count, u8* dest) override {
    const u32 want = BytesFrom(node, first, count);
    std::vector<u8> buf(want);
    if (want > 0) {
      const ssize_t got = ::pread(fd, buf.data(), want, static_cast<off_t>((u64{node.lsn} + first) * kSector));
      if (got != static_cast<ssize_t>(want)) return false;
    }
    CopyPadded(buf.data(), want, count, dest);
    return true;
  }
};

bool ScanImage(ImageVolume* vol, u32 dir, const std::string& iso_path, const std::string& where, int depth,
               std::string* error) {
  if (TooDeep(depth, where, error)) return false;
  CdioList_t* list = iso9660_ifs_readdir(vol->iso.get(), iso_path.c_str());
  if (list == nullptr) {
    *error = "unreadable directory \"" + where + "\"";
    return false;
  }
  struct Entry {
    std::string raw;
    bool dir;
    u32 lsn, size;
  };
  std::vector<Entry> entries;
  for (CdioListNode_t* it = _cdio_list_begin(list); it != nullptr; it = _cdio_list_node_next(it)) {
    const auto* st = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(it));
    const std::string raw = st->filename;
    if (raw == "." || raw == "..") continue;
    entries.push_back({raw, st->type == iso9660_stat_s::_STAT_DIR, static_cast<u32>(st->lsn), st->size});
  }
  iso9660_filelist_free(list);
  for (const Entry& e : entries) {
    Node n;
    n.name = e.raw;
    if (const size_t semi = n.name.rfind(';'); semi != std::string::npos) n.name.resize(semi);
    n.key = NameKey(e.raw);
    if (n.key.empty()) {
      *error = "name not allowed on the volume: \"" + where + e.raw + "\"";
      return false;
    }
    n.dir = e.dir;
    n.size = e.dir ? 0 : e.size;
    n.lsn = e.lsn;
    // Whole sectors but the image's last, which holds at least the file's bytes.
    if (u64{e.lsn} * kSector + e.size > vol->bytes) {
      *error = "\"" + where + n.name + "\" lies outside the image";
      return false;
    }
    const std::string name = n.name;
    if (!AddChild(vol, dir, std::move(n), where, error)) return false;
    if (e.dir && !ScanImage(vol, static_cast<u32>(vol->nodes.size() - 1), iso_path + e.raw + "/", where + name + "/",
                            depth + 1, error)) {
      return false;
    }
  }
  return true;
}

std::string g_cdio_message;
void KeepCdioMessage(cdio_log_level_t, const char message[]) { g_cdio_message = message; }

Node RootNode() {
  Node root;
  root.dir = true;
  return root;
}

}  // namespace

std::string NameKey(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return {};
  std::string key;
  for (char c : name) {
    if (IsControl(c) || c == ':' || c == '/' || c == '\\') return {};
    key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // An ISO version ";N", then one trailing ".".
  if (const size_t semi = key.rfind(';'); semi != std::string::npos) {
    const bool digits = semi + 1 < key.size() &&
                        std::all_of(key.begin() + semi + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) key.resize(semi);
  }
  if (!key.empty() && key.back() == '.') key.pop_back();
  if (key.empty() || key == "." || key == "..") return {};
  return key;
}

bool SplitPath(std::string_view path, SplitName* out) {
  *out = SplitName{};
  if (path.size() > 255) return false;
  size_t i = 0;
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
    out->absolute = true;
    i = 1;
  }
  if (i == path.size()) return out->absolute;  // "\" is the root; "" names nothing
  for (;;) {
    const size_t j = path.find_first_of("/\\", i);
    const std::string_view comp = path.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    std::string key = NameKey(comp);
    if (key.empty()) return false;
    out->keys.push_back(std::move(key));
    if (j == std::string_view::npos) return true;
    i = j + 1;
  }
}

std::vector<std::string> HostEntries(const std::string& dir, const std::string& key) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec || (!fs::is_regular_file(st) && !fs::is_directory(st))) continue;
    if (NameKey(it->path().filename().string()) == key) found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());  // the same order, whatever the folder's
  return found;
}

std::string FindHostEntry(const std::string& dir, const std::string& key, bool* ambiguous) {
  const std::vector<std::string> found = HostEntries(dir, key);
  *ambiguous = found.size() > 1;
  return found.size() == 1 ? found[0] : std::string();
}

std::vector<std::string> DiscEntries(const std::string& dir, std::string_view name) {
  const std::string key = NameKey(name);
  return key.empty() ? std::vector<std::string>() : HostEntries(dir, key);
}

std::unique_ptr<Volume> MountFolder(const std::string& path, std::string* error) {
  auto vol = std::make_unique<FolderVolume>();
  vol->nodes.push_back(RootNode());
  if (!ScanFolder(vol.get(), 0, path, "/", 0, error)) return nullptr;
  return vol;
}

std::unique_ptr<Volume> MountImage(const std::string& path, std::string* error) {
  auto vol = std::make_unique<ImageVolume>();
  vol->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (vol->fd < 0) {
    *error = "\"" + path + "\" cannot be read: " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(vol->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "\"" + path + "\" is not a file";
    return nullptr;
  }
  // The library's complaints about a file that is not an image become the mount's reason.
  g_cdio_message.clear();
  const cdio_log_handler_t previous = cdio_log_set_handler(KeepCdioMessage);
  vol->iso.reset(iso9660_open(path.c_str()));
  cdio_log_set_handler(previous);
  if (!vol->iso) {
    *error = "\"" + path + "\" is not an ISO 9660 image";
    if (!g_cdio_message.empty()) *error += " (" + g_cdio_message + ")";
    return nullptr;
  }
  vol->bytes = static_cast<u64>(st.st_size);
  vol->nodes.push_back(RootNode());
  if (!ScanImage(vol.get(), 0, "/", "/", 0, error)) {
    *error = "\"" + path + "\": " + *error;
    return nullptr;
  }
  return vol;
}

}  // namespace cri
