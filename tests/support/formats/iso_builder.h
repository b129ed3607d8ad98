// ISO 9660 volume images (the disc's ".cvm" volume) for tests and the data tool: level 2 names
// (up to 31 characters), folders and files, laid out with libiso9660's record builders.
#pragma once
#include <string>
#include <vector>

#include "ee/types.h"

namespace isofix {

// One file of the volume; "SUB/NAME.EXT" places it in folder SUB (folders are made as needed).
// A path ending in "/" makes an empty folder.
struct IsoFile {
  std::string path;
  std::vector<u8> data;
};

struct IsoImage {
  std::string volume_id = "ROFSSMP";
  std::vector<IsoFile> files;
  // Names are upper-cased and must be ISO 9660 level 2 names (letters, digits, '_' and one '.'
  // in a file name, at most 31 characters). With verbatim_names they are written as given (a
  // reader must then cope with lower case and duplicates).
  bool verbatim_names = false;

  // The image bytes; empty (and `error`) when a name or the layout is refused.
  std::vector<u8> Build(std::string* error) const;
  // Builds and writes the image to a host file; false (and `error`) on failure.
  bool Write(const std::string& host_path, std::string* error) const;
};

// True when `name` is an ISO 9660 level 2 name: 1-31 d-characters, a file's with one '.'.
bool IsLevel2Name(const std::string& name, bool is_dir);

}  // namespace isofix
