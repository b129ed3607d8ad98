// Disc volume fixtures: a temporary disc root holding a small volume either as a host folder or
// as an ISO 9660 image made by the format writer, and the volume layer started over it.
#pragma once
#include <string>
#include <vector>

#include "ee/types.h"
#include "support/formats/iso_builder.h"

namespace testsupport {

enum class DiscBackend { kFolder, kImage };
const char* BackendName(DiscBackend backend);

// The bytes of a fixture file: a pattern that differs per position and per file size.
std::vector<u8> DiscPattern(u32 size);

// The small volume the disc tests share, with lower-case names: files of 0, 1, 2,048 and
// 5,000 bytes, one 16-character name, one sub-folder.
std::vector<isofix::IsoFile> SmallVolume();

// A 64-byte-aligned block of EE memory filled with kFill: a read destination whose untouched
// bytes show what a read did not write.
inline constexpr u8 kFill = 0xAA;
struct EeBlock {
  explicit EeBlock(u32 bytes);
  ~EeBlock();
  EeBlock(const EeBlock&) = delete;
  EeBlock& operator=(const EeBlock&) = delete;
  bool Untouched() const;
  u32 size;
  u8* p;
};

// A temporary folder that is removed with the object.
class TempDisc {
 public:
  TempDisc();
  ~TempDisc();
  TempDisc(const TempDisc&) = delete;
  TempDisc& operator=(const TempDisc&) = delete;
  const std::string& root() const { return root_; }
  // Lays `files` at root()/`where`: as a folder, or as an image file. False (and `error`) on failure.
  bool Make(DiscBackend backend, const std::string& where, const std::vector<isofix::IsoFile>& files,
            std::string* error) const;

 private:
  std::string root_;
};

// Starts the volume layer (8 files, 1 volume) with the ADXF binding, as the game does.
int StartVolumeLayer();

}  // namespace testsupport
