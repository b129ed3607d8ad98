// Harness: a memory-card folder whose save folders and files (names and contents) come from the
// input, listed through libmc and read through the memory-card layer as the game reads a save:
// card check, directory check, then each file of the save table into a buffer of its size.
//
// Input: flags (1: unformatted card, 2: files are folders in place of files, 4: the card fails
// its first file read), the save name the game asks for, the row sizes, a listing pattern, then entries
// (folder name, file name, contents). Names that no folder on the host can hold (with '/' or a
// zero byte, "." and "..") are skipped: they could not come from a card folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz.h"
#include "iop/libmc.h"
#include "kaldo/kd_memcard.h"

namespace {

namespace fs = std::filesystem;

std::string g_root;

std::string Name(fuzz::Reader& in, u32 max) {
  const u32 len = in.U8() % (max + 1);
  std::string s;
  for (u32 i = 0; i < len; ++i) s.push_back(static_cast<char>(in.U8()));
  return s;
}

bool HostName(const std::string& s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
         s.find('\0') == std::string::npos;
}

int Finish(KdMcInfo* info) {
  for (int i = 0; i < 10000; ++i) {
    if (int r = KdMemcSync(info, 1)) return r;
  }
  fuzz::Fail("a card operation never ended");
}

}  // namespace

void FuzzSetUp() {
  // A memory-backed folder where there is one: the card syncs each file it stores.
  std::error_code ec;
  const fs::path tmp = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string tmpl = (tmp / "memcard_fuzz_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) fuzz::Fail("no temporary folder");
  g_root = tmpl;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_root, ec);
  });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 flags = in.U8();
  std::string save = Name(in, 40);
  s32 sizes[5];
  for (s32& s : sizes) s = in.U16() % 4097;
  std::string pattern = Name(in, 40);
  const u32 maxent = in.U8() % 20;

  // A fresh card: creating it clears the card's folders of the last input.
  std::error_code ec;
  iop::McReset();
  iop::McSetRoot(g_root);
  if (!iop::McCreateCard(0, !(flags & 1))) fuzz::Fail("card creation");
  const std::string card = g_root + "/port0/data";
  while (in.Left() > 0) {
    const std::string dir = Name(in, 40);
    const std::string file = Name(in, 40);
    const u32 len = in.U16() % 8192;
    std::string contents;
    for (u32 i = 0; i < len && in.Left() > 0; ++i) contents.push_back(static_cast<char>(in.U8()));
    if (!HostName(dir)) continue;
    fs::create_directories(card + "/" + dir, ec);
    if (!HostName(file)) continue;
    if (flags & 2) {
      fs::create_directories(card + "/" + dir + "/" + file, ec);
      continue;
    }
    std::ofstream(card + "/" + dir + "/" + file, std::ios::binary) << contents;
  }

  // The listing as the game's save menu asks for it.
  std::vector<sceMcTblGetDir> table(maxent + 1);
  int cmd = 0, result = 0;
  for (const std::string& p : {std::string("/*"), "/" + save + "/*", pattern}) {
    if (sceMcGetDir(0, 0, p.c_str(), 0, static_cast<int>(maxent), table.data()) == 0 &&
        sceMcSync(0, &cmd, &result) == 1) {
      FUZZ_CHECK(result <= static_cast<int>(maxent));
    }
  }

  // The save read as the game reads it, each row into a buffer of exactly its size.
  if (KdMemcInit() != 0) fuzz::Fail("memory card start");
  if (flags & 4) iop::McInjectFault(0, iop::McFault::kReadError);
  std::vector<std::vector<char>> buffers;
  for (s32 s : sizes) buffers.emplace_back(static_cast<std::size_t>(s));
  KdMcFileInfo rows[KD_MC_ROWS] = {};
  sceMcIconSys icon{};
  const char* names[] = {"icon.sys", "view.ico", "copy.ico", "del.ico"};
  for (int r = 0; r < 4; ++r) rows[r] = {names[r], buffers[r].data(), sizes[r]};
  rows[KD_MC_ROW_DATA] = {save.c_str(), buffers[4].data(), sizes[4]};
  KdMcInfo info{};
  if (KdMemcSetInfo(&info, 0, 0, rows, &icon) == 0) {
    if (KdMemcGetInfo(&info) == 0) Finish(&info);
    if (KdMemcCheckDir(&info) == 0) Finish(&info);
    for (int r = 0; r <= KD_MC_ROW_DATA; ++r) {
      if (KdMemcRead(&info, buffers[r].data(), r) == 0) Finish(&info);
    }
  }
  KdMemcEnd();
  return 0;
}
