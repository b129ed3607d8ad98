// Harness: a string table image in a heap block of exactly its size, registered with the string
// tables and looked up by every key its rows give and by a few others; each text answered lies
// inside the image and ends there. The image is freed with the table.
#include <cstring>

#include "fuzz.h"
#include "game_fuzz.h"
#include "game/game_system.h"
#include "game/strings_dat.h"

namespace {
constexpr u32 kLargeHeap = 0x200000;
constexpr u32 kSmallHeap = 0x40000;
constexpr u32 kMaxRows = 512;
}  // namespace

void FuzzSetUp() { fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* image = fuzz::HeapCopy(data, size);
  if (!image) return 0;
  const u8* lo = static_cast<const u8*>(image);
  StringsDat strings;
  const u32 handle = strings.AddSotEntry(image);
  FUZZ_CHECK(handle == 1);
  auto check = [&](u8 letter, u32 id) {
    const char* text = strings.GetString(letter, id);
    if (!text) return;
    const u8* p = reinterpret_cast<const u8*>(text);
    FUZZ_CHECK(p >= lo && p < lo + size);
    FUZZ_CHECK(std::memchr(p, 0, static_cast<size_t>(lo + size - p)) != nullptr);
  };
  fuzz::Reader rows(data, size);
  rows.Skip(32);
  for (u32 i = 0; i < kMaxRows && rows.Left() >= 8; ++i) {
    const u32 key = rows.U32();
    rows.U32();
    check(static_cast<u8>(key >> 24), key & 0xFFFFFF);
  }
  for (u8 letter : {'J', 'E', 'F', 'I', 'G', 'S'}) check(letter, 0);
  check('E', 0x1000000);
  strings.DeleteSotEntry(handle);
  FUZZ_CHECK(strings.GetFirst() == nullptr);
  return 0;
}
