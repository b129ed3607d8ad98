// Folder volume, v-blank handler and frame steps for the player tests.
#include "support/media_disc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cri/adxf.h"
#include "cri/adxt.h"
#include "cri/sofdec.h"
#include "cri/volume.h"
#include "gs/libgraph.h"
#include "support/hardware.h"

namespace testsupport {
namespace {

// Gives each player test freshly started middleware and a volume backed by a temporary folder. Put
// fills the folder, Mount makes it the default device, and Frame drives playback: the v-blank
// wait, for which this handler is registered, comes before the main server. The destructor stops
// the players before it resets the volume layer, then deletes the files.
int VBlankHandler(int) {
  ADXPS2_ExecVint(0);
  return 1;
}

u32 Le32(const u8* p) { return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24; }

}  // namespace

MediaDisc::MediaDisc() : rofs_work_(256) {
  // Tears down whatever an earlier test left in the process, so that the init calls below start
  // from nothing.
  ResetHardware();
  cri::ResetVolumeLayer();
  cri::ResetAudioOutput();
  cri::CloseAudioSink();
  ADXT_Finish();
  mwPlyFinishSfdFx();
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/cri_media_XXXXXX";
  const char* made = mkdtemp(tmpl);
  EXPECT_NE(made, nullptr);
  folder_ = made != nullptr ? made : "/tmp";
  base_ = std::filesystem::path(folder_).filename().string();
  sceGsSyncVCallback(VBlankHandler);
  ADXT_Init();
  mwPlyInitSfdFx(nullptr, nullptr);
}

MediaDisc::~MediaDisc() {
  ADXT_Finish();
  mwPlyFinishSfdFx();
  cri::CloseAudioSink();
  cri::ResetAudioOutput();
  cri::ResetVolumeLayer();
  sceGsSyncVCallback(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
  // Scratch files lie beside the folder, not in it, so remove_all misses them; they are found by
  // the prefix base_ plus an underscore.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(folder_).parent_path(), ec)) {
    if (e.path().filename().string().rfind(base_ + "_", 0) == 0) std::filesystem::remove(e.path(), ec);
  }
}

void MediaDisc::Put(const std::string& name, const std::vector<u8>& bytes) {
  std::ofstream f(folder_ + "/" + name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool MediaDisc::Mount() {
  // The library gets the address of rofs_work_, so the vector must not be resized while the volume
  // is in use.
  RofsInitParams prm{8, 2, 64, ee::Addr(rofs_work_.data())};
  EXPECT_EQ(ROFS_Init(&prm), 0);
  ADXF_SetupRofs();
  std::string error;
  const int r = cri::MountVolumeAt("DISC", folder_, &error);
  EXPECT_EQ(r, 0) << error;
  EXPECT_EQ(ADXF_SetDefDev("DISC"), 0);
  return r == 0;
}

void MediaDisc::Frame() {
  sceGsSyncV(0);
  ADXM_ExecMain();
}

std::vector<u8> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<s16> ReadWav(const std::string& path) {
  const std::vector<u8> b = ReadFileBytes(path);
  // Accepts only the plain 44-byte header. The size test stands first so that the fixed offsets
  // stay inside the buffer.
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0 ||
      Le32(&b[24]) != 48000 || b[22] != 2 || b[34] != 16 || std::memcmp(b.data() + 36, "data", 4) != 0) {
    return {};
  }
  const u32 bytes = Le32(&b[40]);
  // The RIFF size leaves out its own first 8 bytes: 400 data bytes need 436 there and a file of at
  // least 444.
  if (bytes > b.size() - 44 || Le32(&b[4]) != 36 + bytes) return {};
  std::vector<s16> s(bytes / 2);
  // Low byte first: 0x34, 0x12 becomes 0x1234, and 0xFF, 0xFF becomes -1.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<s16>(b[44 + i * 2] | b[45 + i * 2] << 8);
  return s;
}

}  // namespace testsupport
