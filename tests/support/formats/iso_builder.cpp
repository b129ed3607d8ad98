// ISO 9660 image writer: system area, primary volume descriptor, terminator, the little- and
// big-endian path tables, the directory extents (breadth first) and the file data, each file
// starting on its own zero-padded 2,048-byte sector.
#include "support/formats/iso_builder.h"

#include <cdio/iso9660.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace isofix {
namespace {

// Lays out an ISO 9660 volume in memory and can store it as a host file. Build turns the paths
// into a tree of Dir and File entries linked by index, gives each one a sector, and only then
// fills a zeroed image with path tables, directory records, file data and volume descriptors. The
// sectors must be settled first because the tables and records point at extents written later.
// Write relies on an empty result as the sign that Build failed.
constexpr u32 kSector = ISO_BLOCKSIZE;
constexpr u32 kFirstDirSector = 20;  // after PVD (16), terminator (17), L table (18), M table (19)
constexpr time_t kStamp = 946684800;  // 2000-01-01 00:00:00 UTC: images are reproducible

// Links are indices because the vector of folders grows, and may move, while paths are still being
// read.
struct Dir {
  std::string name;  // record name ("" for the root)
  int parent = -1;
  std::vector<int> dirs;
  std::vector<int> files;  // indices into `files`
  u32 extent = 0, size = 0;
  u16 id = 0;  // path table number
};

// `data` is borrowed from the IsoFile being packed, so an entry must not outlive the Build call.
struct File {
  std::string name;  // record name with ";1"
  const std::vector<u8>* data;
  u32 extent = 0;
};

// Rounds up: 1 and 2,048 bytes take one sector, 2,049 take two, and 0 take none.
u32 Sectors(u64 bytes) { return static_cast<u32>((bytes + kSector - 1) / kSector); }

// Bytes of a directory extent holding "." and ".." and `names`, no record crossing a sector.
u32 DirBytes(const std::vector<std::string>& names) {
  u32 off = 2 * iso9660_dir_calc_record_size(1, 0);
  for (const std::string& n : names) {
    const u32 r = iso9660_dir_calc_record_size(static_cast<unsigned>(n.size()), 0);
    // Directory records may not straddle sectors: at offset 2,030 a 44-byte record would end at
    // 2,074, so it moves to 2,048.
    if (off % kSector + r > kSector) off = Sectors(off) * kSector;
    off += r;
  }
  return Sectors(off) * kSector;
}

bool IsDChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

bool IsLevel2Name(const std::string& name, bool is_dir) {
  if (name.empty() || name.size() > 31) return false;
  int dots = 0;
  for (char c : name) {
    if (c == '.') {
      ++dots;
    } else if (!IsDChar(c)) {
      return false;
    }
  }
  // "README." and ".TXT" pass, as the dot may stand anywhere; only a lone "." is refused.
  return is_dir ? dots == 0 : dots == 1 && name != ".";
}

std::vector<u8> IsoImage::Build(std::string* error) const {
  std::vector<Dir> dirs(1);
  std::vector<File> files;
  // The tree: folders by name under their parent.
  for (const IsoFile& f : this->files) {
    std::vector<std::string> parts;
    for (size_t i = 0;;) {
      const size_t slash = f.path.find('/', i);
      parts.push_back(f.path.substr(i, slash == std::string::npos ? std::string::npos : slash - i));
      if (slash == std::string::npos) break;
      i = slash + 1;
    }
    // The size test keeps an empty path as one empty part, which is then refused below, as is the
    // gap in "A//B".
    const bool only_dirs = parts.back().empty() && parts.size() > 1;  // "SUB/" makes SUB
    if (only_dirs) parts.pop_back();
    int at = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
      std::string part = parts[k];
      if (!verbatim_names) {
        std::transform(part.begin(), part.end(), part.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
      }
      const bool is_dir = only_dirs || k + 1 < parts.size();
      if (part.empty() || (!verbatim_names && !IsLevel2Name(part, is_dir))) {
        *error = "not an ISO 9660 level 2 name: \"" + part + "\" in \"" + f.path + "\"";
        return {};
      }
      if (!is_dir) {
        dirs[at].files.push_back(static_cast<int>(files.size()));
        files.push_back({part + ";1", &f.data});
        break;
      }
      // Runs after upper-casing, so "sub/A.TXT" and "SUB/B.TXT" share one folder. Files get no
      // such lookup: each gets its own record.
      const auto it = std::find_if(dirs[at].dirs.begin(), dirs[at].dirs.end(), [&](int d) { return dirs[d].name == part; });
      if (it != dirs[at].dirs.end()) {
        at = *it;
      } else {
        Dir sub;
        sub.name = part;
        sub.parent = at;
        dirs.push_back(std::move(sub));
        dirs[at].dirs.push_back(static_cast<int>(dirs.size() - 1));
        at = static_cast<int>(dirs.size() - 1);
      }
    }
  }
  // Breadth-first order: the order of the path table and of the directory extents.
  std::vector<int> order{0};
  // `order` grows during the loop, so its size is read again on each pass. Parents come before
  // their children, which the path table numbering below needs.
  for (size_t k = 0; k < order.size(); ++k) {
    Dir& d = dirs[order[k]];
    std::sort(d.dirs.begin(), d.dirs.end(), [&](int a, int b) { return dirs[a].name < dirs[b].name; });
    std::sort(d.files.begin(), d.files.end(), [&](int a, int b) { return files[a].name < files[b].name; });
    order.insert(order.end(), d.dirs.begin(), d.dirs.end());
  }
  u32 sector = kFirstDirSector;
  for (int di : order) {
    std::vector<std::string> names;
    for (int c : dirs[di].dirs) names.push_back(dirs[c].name);
    for (int f : dirs[di].files) names.push_back(files[f].name);
    dirs[di].extent = sector;
    // The names must be in the order in which the records are added later, folders and then files,
    // because the gaps at sector ends depend on it.
    dirs[di].size = DirBytes(names);
    sector += dirs[di].size / kSector;
  }
  for (int di : order) {
    for (int f : dirs[di].files) {
      files[f].extent = sector;
      sector += Sectors(files[f].data->size());
    }
  }
  // `sector` is now the total count. The product is taken in 64 bits because 2,097,152 sectors
  // already reach 2^32 bytes.
  std::vector<u8> image(u64{sector} * kSector, 0);
  // Path tables (one sector each).
  u8* lpt = &image[18 * kSector];
  u8* mpt = &image[19 * kSector];
  iso9660_pathtable_init(lpt);
  iso9660_pathtable_init(mpt);
  u32 pt_bytes = 0;
  for (int di : order) {
    const Dir& d = dirs[di];
    // An entry is 8 bytes plus the name padded to even length: 10 for the root, 12 for "SUB". The
    // check precedes the write, so the table cannot spill into the next sector.
    pt_bytes += 8 + static_cast<u32>(std::max<size_t>(d.name.size(), 1) + 1) / 2 * 2;
    if (pt_bytes > kSector) {
      *error = "too many folders for a one-sector path table";
      return {};
    }
    // The root is its own parent, number 1; any other parent already has its id.
    const u16 parent = d.parent < 0 ? 1 : dirs[d.parent].id;
    const char* name = d.name.c_str();
    dirs[di].id = iso9660_pathtable_l_add_entry(lpt, name, d.extent, parent);
    iso9660_pathtable_m_add_entry(mpt, name, d.extent, parent);
  }
  // Directory extents.
  for (int di : order) {
    const Dir& d = dirs[di];
    const Dir& up = d.parent < 0 ? d : dirs[d.parent];
    u8* rec = &image[u64{d.extent} * kSector];
    iso9660_dir_init_new(rec, d.extent, d.size, up.extent, up.size, &kStamp);
    for (int c : d.dirs) {
      iso9660_dir_add_entry_su(rec, dirs[c].name.c_str(), dirs[c].extent, dirs[c].size, ISO_DIRECTORY, nullptr, 0,
                               &kStamp);
    }
    for (int f : d.files) {
      iso9660_dir_add_entry_su(rec, files[f].name.c_str(), files[f].extent, static_cast<u32>(files[f].data->size()),
                               ISO_FILE, nullptr, 0, &kStamp);
    }
  }
  for (const File& f : files) {
    // An empty file placed last has an extent equal to the sector count, so indexing the image for
    // it would run past the end.
    if (!f.data->empty()) std::memcpy(&image[u64{f.extent} * kSector], f.data->data(), f.data->size());
  }
  // Volume descriptors; the root's record is copied from the root extent's "." entry.
  iso9660_set_pvd(&image[ISO_PVD_SECTOR * kSector], volume_id.c_str(), "", "", "", sector,
                  &image[u64{dirs[0].extent} * kSector], 18, 19, iso9660_pathtable_get_size(lpt), &kStamp);
  iso9660_set_evd(&image[ISO_EVD_SECTOR * kSector]);
  return image;
}

bool IsoImage::Write(const std::string& host_path, std::string* error) const {
  const std::vector<u8> bytes = Build(error);
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen(host_path.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot create \"" + host_path + "\"";
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; buffered bytes may
  // also fail only here.
  if (std::fclose(f) != 0 || !ok) {
    *error = "cannot write \"" + host_path + "\"";
    return false;
  }
  return true;
}

}  // namespace isofix
