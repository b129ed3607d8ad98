// The disc volume stand-in's file tree: the name rules, and the two backends (a host folder,
// an ISO 9660 image whose directories are read through libiso9660) that build the same tree at
// mount and read whole sectors of its files.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ee/types.h"

namespace cri {

// One file or folder of a mounted volume. Node 0 is the root.
struct Node {
  std::string name;  // as stored on the volume (an ISO version removed)
  std::string key;   // upper-cased name with ";N" and a trailing "." removed: what names match
  bool dir = false;
  u32 parent = 0;
  std::vector<u32> children;
  u32 size = 0;           // bytes
  std::string host_path;  // folder backend: the file's host path, found by the mount's scan
  u32 lsn = 0;            // image backend: first sector of the file
};

class Volume {
 public:
  virtual ~Volume() = default;
  // Reads `count` sectors of file `node` from sector `first` into `dest`; bytes past the end
  // of the file read as zero. False when the backing store fails.
  virtual bool ReadSectors(const Node& node, u32 first, u32 count, u8* dest) = 0;
  std::vector<Node> nodes;
};

// Mounts a host folder or an ISO 9660 image file; null (and `error`) when it is refused.
std::unique_ptr<Volume> MountFolder(const std::string& path, std::string* error);
std::unique_ptr<Volume> MountImage(const std::string& path, std::string* error);

// A name split by the rules: separators "\" and "/", a leading one starting at the root.
struct SplitName {
  bool absolute = false;
  std::vector<std::string> keys;  // matching keys of the components
};
// False when a component is empty, "." or "..", or holds a control character or ':'.
bool SplitPath(std::string_view path, SplitName* out);
// The matching key of one stored name, or "" when the name breaks the rules.
std::string NameKey(std::string_view name);

// Finds a host folder entry inside `dir` whose name matches `key`; "" when none. A second
// match is refused ("" and `ambiguous` set).
std::string FindHostEntry(const std::string& dir, const std::string& key, bool* ambiguous);
// Every host folder entry inside `dir` whose name matches `key` (a file or a folder, as
// FindHostEntry counts them), in byte order.
std::vector<std::string> HostEntries(const std::string& dir, const std::string& key);

}  // namespace cri
