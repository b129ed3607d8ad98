// The run's outputs checked against what it reads and against each other, by where their paths
// lead rather than by how they are spelled.
#include "output_clash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <tuple>

namespace host {
namespace {

namespace fs = std::filesystem;

// A file by device and inode.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
  bool operator<(const FileId& o) const { return std::tie(dev, ino) < std::tie(o.dev, o.ino); }
};

bool StatId(const fs::path& path, FileId* id, mode_t* mode = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  if (mode) *mode = st.st_mode;
  return true;
}

// Where a path leads: the file when it is there; else the nearest folder above it that is there,
// and the names below that folder (normalised) that an open would make.
struct Place {
  bool there = false;
  FileId id;  // the file, or the nearest folder there above it
  mode_t mode = 0;
  fs::path rest;
};

// A link at the end of the path that leads to no file, followed to where an open that makes the
// file would make it.
fs::path FollowDanglingLinks(fs::path p) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 || ::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return p;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p;
}

Place Locate(const std::string& path) {
  Place place;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) p = path;
  p = FollowDanglingLinks(p);
  if (StatId(p, &place.id, &place.mode)) {
    place.there = true;
    return place;
  }
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();  // "dir/" names dir
  fs::path rest;
  // The folders are looked up as the open would, links and ".." included; only the names
  // below the nearest folder there are taken by their spelling.
  while (p.has_relative_path()) {
    rest = rest.empty() ? p.filename() : p.filename() / rest;
    p = p.parent_path();
    if (StatId(p, &place.id)) break;
  }
  place.rest = rest.lexically_normal();
  return place;
}

bool SamePlace(const Place& a, const Place& b) {
  return a.there == b.there && a.id == b.id && (a.there || a.rest == b.rest);
}

// The files of a folder the run reads (by id, each with a path naming it), and the folders in
// which a new file would be among them.
struct Tree {
  std::string files_are;    // "the disc's file"
  std::string folders_are;  // "the disc's folder"
  std::map<FileId, std::string> files;
  std::map<FileId, std::string> folders;
};

void Walk(const fs::path& dir, Tree* tree) {
  FileId id;
  if (!StatId(dir, &id) || !tree->folders.emplace(id, dir.string()).second) return;  // seen: a link loop
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    mode_t mode = 0;
    if (!StatId(entry.path(), &id, &mode)) continue;
    if (S_ISDIR(mode)) Walk(entry.path(), tree);
    else tree->files.emplace(id, entry.path().string());
  }
}

// The disc's program folder ("corvane" in any case) read whole; the card folder's slots.
std::vector<Tree> ReadTrees(const RunFiles& files) {
  std::vector<Tree> trees;
  if (!files.disc.empty()) {
    Tree disc{"the disc's file", "the disc's folder", {}, {}};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(files.disc, ec)) {
      std::string name = entry.path().filename().string();
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name == "corvane") Walk(entry.path(), &disc);
    }
    trees.push_back(std::move(disc));
  }
  if (!files.card.empty()) {
    // The cards are the slot folders; what lies beside them is none of theirs.
    Tree card{"the memory card's file", "the memory card's folder", {}, {}};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(files.card, ec)) {
      std::error_code kind_ec;
      if (entry.is_directory(kind_ec)) Walk(entry.path(), &card);
    }
    trees.push_back(std::move(card));
  }
  return trees;
}

// The number of the frame a dump file name is for, when the dump writes that file.
bool WrittenFrame(const std::string& name, const RunFiles& files, u32* number) {
  constexpr std::size_t kHead = 6, kTail = 4;  // "frame_", ".png"
  if (name.size() < kHead + 6 + kTail || name.compare(0, kHead, "frame_") != 0 ||
      name.compare(name.size() - kTail, kTail, ".png") != 0)
    return false;
  const std::string digits = name.substr(kHead, name.size() - kHead - kTail);
  if (digits.size() > 10) return false;
  u64 n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<u64>(c - '0');
  }
  char spelled[16];
  if (n > 0xFFFFFFFFu) return false;
  std::snprintf(spelled, sizeof spelled, "%06" PRIu32, static_cast<u32>(n));
  if (digits != spelled) return false;
  if (n % (files.dump_every ? files.dump_every : 1) != 0 || (files.frames != 0 && n >= files.frames)) return false;
  *number = static_cast<u32>(n);
  return true;
}

std::string Named(const RunFiles::Output& out) { return out.argument + " " + out.path; }
std::string FrameNamed(const RunFiles& files, u32 n) {
  return "frame " + std::to_string(n) + " of --dump-frames " + files.dump_dir;
}
const char kReads[] = ": an output cannot be a file the run reads";
const char kAmongReads[] = ": an output cannot be made among the files the run reads";
const char kOwnFile[] = ": each output needs a file of its own";

// What an output at `place`, named `what`, clashes with among the files the run reads ("" for
// nothing).
std::string ClashWithReads(const std::string& what, const Place& place, const FileId* script,
                           const std::string& script_path, const std::vector<Tree>& trees) {
  if (place.there && script && place.id == *script)
    return what + " is the same file as the controller script " + script_path + kReads;
  for (const Tree& tree : trees) {
    if (place.there) {
      const auto it = tree.files.find(place.id);
      if (it != tree.files.end()) return what + " is the same file as " + tree.files_are + " " + it->second + kReads;
    } else {
      const auto it = tree.folders.find(place.id);
      if (it != tree.folders.end()) return what + " would be made in " + tree.folders_are + " " + it->second + kAmongReads;
    }
  }
  return "";
}

// The slots of the card folder (port0, port1), there or not: a file or folder made at a slot's
// place, or below one not there yet, would be taken for a card. The slot's path when `place` is
// one of them or below one not there; else "".
std::string InCardSlot(const Place& place, const RunFiles& files) {
  if (files.card.empty()) return "";
  for (const char* name : {"port0", "port1"}) {
    const std::string slot_path = (fs::path(files.card) / name).string();
    const Place slot = Locate(slot_path);
    if (SamePlace(place, slot)) return slot_path;
    if (slot.there || place.there || !(place.id == slot.id)) continue;
    const auto end = std::mismatch(slot.rest.begin(), slot.rest.end(), place.rest.begin(), place.rest.end()).first;
    if (end == slot.rest.end()) return slot_path;
  }
  return "";
}

}  // namespace

std::string OutputClash(const RunFiles& files) {
  FileId script_id;
  const bool has_script = !files.script.empty() && StatId(files.script, &script_id);
  const FileId* script = has_script ? &script_id : nullptr;
  const std::vector<Tree> trees = ReadTrees(files);
  std::vector<Place> places;
  std::vector<bool> to_stdout;
  for (const RunFiles::Output& out : files.outputs) {
    places.push_back(Locate(out.path));
    to_stdout.push_back(IsStandardOutput(out.path));
  }
  for (std::size_t i = 0; i < files.outputs.size(); ++i) {
    const std::string said = ClashWithReads(Named(files.outputs[i]), places[i], script, files.script, trees);
    if (!said.empty()) return said;
    if (const std::string slot = InCardSlot(places[i], files); !slot.empty())
      return Named(files.outputs[i]) + " would be made at the memory card's slot " + slot + kAmongReads;
    for (std::size_t j = 0; j < i; ++j) {
      if (!SamePlace(places[i], places[j])) continue;
      // A device (/dev/null, a terminal) takes any number of outputs, but not as the standard output twice.
      if (places[i].there && S_ISCHR(places[i].mode) && !(to_stdout[i] && to_stdout[j])) continue;
      return Named(files.outputs[j]) + " and " + Named(files.outputs[i]) + " are the same file" + kOwnFile;
    }
  }
  if (files.dump_dir.empty()) return "";
  // The frames: the folder they go to, the frame files there already (which the dump writes
  // through, links followed), and the outputs named like one of them.
  const Place dump = Locate(files.dump_dir);
  for (const Tree& tree : trees) {
    const auto it = tree.folders.find(dump.id);
    if (it != tree.folders.end())
      return "--dump-frames " + files.dump_dir + " would put its frames in " + tree.folders_are + " " + it->second +
             kAmongReads;
  }
  if (const std::string slot = InCardSlot(dump, files); !slot.empty())
    return "--dump-frames " + files.dump_dir + " would put its frames at the memory card's slot " + slot + kAmongReads;
  std::string said;
  if (dump.there && S_ISDIR(dump.mode)) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(files.dump_dir, ec)) {
      u32 n = 0;
      if (!WrittenFrame(entry.path().filename().string(), files, &n)) continue;
      const Place frame = Locate(entry.path().string());
      said = ClashWithReads(FrameNamed(files, n), frame, script, files.script, trees);
      if (!said.empty()) return said;
      for (std::size_t i = 0; i < files.outputs.size(); ++i)
        if (SamePlace(places[i], frame) && !(frame.there && S_ISCHR(frame.mode)))
          return Named(files.outputs[i]) + " is the same file as " + FrameNamed(files, n) + kOwnFile;
    }
  }
  for (std::size_t i = 0; i < files.outputs.size(); ++i) {
    const Place& p = places[i];
    u32 n = 0;
    if (p.there || !(p.id == dump.id) || !WrittenFrame(p.rest.filename().string(), files, &n)) continue;
    if (p.rest.parent_path() == (dump.there ? fs::path() : dump.rest))
      return Named(files.outputs[i]) + " is the same file as " + FrameNamed(files, n) + kOwnFile;
  }
  return "";
}

bool IsStandardOutput(const std::string& path) {
  struct stat out {};
  if (::fstat(1, &out) != 0) return false;
  // Named by descriptor: a link, through any links, to entry "1" of this process's descriptors.
  FileId fds, folder;
  if (StatId("/proc/self/fd", &fds)) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    for (int hops = 0; !ec && hops < 40; ++hops) {
      if (p.filename() == "1" && StatId(p.parent_path(), &folder) && folder == fds) return true;
      struct stat st {};
      if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
      const fs::path target = fs::read_symlink(p, ec);
      p = target.is_absolute() ? target : p.parent_path() / target;
    }
  }
  // The same file by another name: a device (/dev/null, a terminal) is opened as it is.
  if (S_ISCHR(out.st_mode) || S_ISBLK(out.st_mode)) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino;
}

void ConsoleToStandardError() {
  std::fflush(stdout);
  if (::dup2(2, 1) >= 0) return;
  // No standard error: the lines go nowhere rather than into the output.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, 1);
    ::close(null);
  }
}

}  // namespace host
