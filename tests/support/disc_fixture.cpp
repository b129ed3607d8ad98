// Disc volume fixtures: temporary disc roots with a folder or image volume.
#include "support/disc_fixture.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "cri/adxf.h"
#include "ee/memory.h"

namespace testsupport {
namespace fs = std::filesystem;

// Sets up temporary disc contents for volume tests. TempDisc owns a scratch folder, and Make lays
// a file list such as SmallVolume under it as plain files or as one ISO image, so a test can use
// either form. EeBlock supplies a pre-filled read buffer.
const char* BackendName(DiscBackend backend) { return backend == DiscBackend::kFolder ? "Folder" : "Image"; }

std::vector<u8> DiscPattern(u32 size) {
  std::vector<u8> v(size);
  // For 5,000 bytes the start value is 5000 / 7 + 1 = 715, cut to 203; the next bytes are 234 and
  // 9 (265 - 256).
  for (u32 i = 0; i < size; ++i) v[i] = static_cast<u8>(i * 31 + size / 7 + 1);
  return v;
}

std::vector<isofix::IsoFile> SmallVolume() {
  return {{"empty.bin", DiscPattern(0)},        {"one.bin", DiscPattern(1)},
          {"sector.bin", DiscPattern(2048)},    {"five.bin", DiscPattern(5000)},
          {"sixteen_char.bin", DiscPattern(77)}, {"sub/inner.dat", DiscPattern(300)}};
}

EeBlock::EeBlock(u32 bytes) : size(bytes), p(static_cast<u8*>(ee::Memalign(64, bytes))) {
  std::memset(p, kFill, bytes);
}

EeBlock::~EeBlock() { ee::Free(p); }

bool EeBlock::Untouched() const {
  for (u32 i = 0; i < size; ++i) {
    if (p[i] != kFill) return false;
  }
  return true;
}

TempDisc::TempDisc() {
  std::string tmpl = (fs::temp_directory_path() / "disc_test_XXXXXX").string();
  if (::mkdtemp(tmpl.data()) != nullptr) root_ = tmpl;
}

TempDisc::~TempDisc() {
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

bool TempDisc::Make(DiscBackend backend, const std::string& where, const std::vector<isofix::IsoFile>& files,
                    std::string* error) const {
  const fs::path at = fs::path(root_) / where;
  std::error_code ec;
  // For an image only the parent folder is made, since the writer creates the file itself.
  fs::create_directories(backend == DiscBackend::kFolder ? at : at.parent_path(), ec);
  if (ec) {
    *error = "cannot make " + at.string();
    return false;
  }
  if (backend == DiscBackend::kImage) return isofix::IsoImage{.files = files}.Write(at.string(), error);
  for (const isofix::IsoFile& f : files) {
    const fs::path p = at / f.path;
    // A path ending in '/' stands for a folder and gets no file. Paths must not be empty, because
    // back() is called on them.
    fs::create_directories(f.path.back() == '/' ? p : p.parent_path(), ec);
    if (f.path.back() == '/') continue;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.data.data()), static_cast<std::streamsize>(f.data.size()));
    if (!out) {
      *error = "cannot write " + p.string();
      return false;
    }
  }
  return true;
}

int StartVolumeLayer() {
  static u8 work[64];
  RofsInitParams prm{8, 1, 1512, ee::Addr(work)};
  const int r = ROFS_Init(&prm);
  // The ADXF binding is made only after a successful start; otherwise the caller just gets the
  // failing code.
  if (r == 0) ADXF_SetupRofs();
  return r;
}

}  // namespace testsupport
