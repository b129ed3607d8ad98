// Harness: a packed archive image in a heap block of exactly its size, read as the game's users
// do: every entry's name, size and kind, found again by name in both search modes, taken with
// GetFile (in place and copied or decoded), decoded in slices and by the background decoder.
// The image must stay unchanged, and every answer must lie inside it or in a block of the heaps.
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "game_fuzz.h"
#include "game/comp_file.h"
#include "game/game_system.h"

namespace {
constexpr u32 kLargeHeap = 0x800000;
constexpr u32 kSmallHeap = 0x40000;
// Entries looked at, and steps of a sliced decode (each emits at least one byte or fails).
constexpr u32 kMaxEntries = 32;
constexpr u32 kMaxSteps = 1u << 20;
}  // namespace

void FuzzSetUp() { fuzz::MakeGameHeaps(kLargeHeap, kSmallHeap); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* image = fuzz::HeapCopy(data, size);
  if (!image) return 0;
  const u8* lo = static_cast<const u8*>(image);
  const u8* hi = lo + size;
  {
    CompFile f(image);
    FUZZ_CHECK(f.GetImageSize() == size);
    const u32 count = f.GetFileCount() < kMaxEntries ? f.GetFileCount() : kMaxEntries;
    FUZZ_CHECK(f.GetFileName(f.GetFileCount()) == nullptr);
    for (u32 i = 0; i < count; ++i) {
      const char* name = f.GetFileName(i);
      if (!name) continue;
      FUZZ_CHECK(reinterpret_cast<const u8*>(name) >= lo && reinterpret_cast<const u8*>(name) + std::strlen(name) < hi);
      const u8* at = static_cast<const u8*>(f.GetFileAddress(i));
      FUZZ_CHECK(at >= lo && at < hi);
      const u32 unpacked = f.GetOriginalSize(i);
      if (!f.CheckPressedFile(i)) FUZZ_CHECK(unpacked <= static_cast<u32>(hi - at));
      const int found = f.SearchIndex(name, 1);
      FUZZ_CHECK(found >= -1 && found < static_cast<int>(f.GetFileCount()));
      void* out = nullptr;
      if (f.GetFile(&out, name, 0) && out) {
        // A stored entry is answered in place, a packed one in a new block.
        if (static_cast<const u8*>(out) < lo || static_cast<const u8*>(out) >= hi) {
          FUZZ_CHECK(CheckValidHeap(out));
          FreeHeap(&out);
        }
      }
      void* copy = nullptr;
      if (const u32 n = f.GetFile(&copy, name, 1)) {
        FUZZ_CHECK(CheckValidHeap(copy) && GetHeapBlockSize(copy) >= n);
        FreeHeap(&copy);
      }
      // A sliced decode into a block of exactly the unpacked size.
      if (f.CheckPressedFile(i) && unpacked > 0) {
        void* dest = nullptr;
        if (GetHeap(&dest, unpacked, 0) == HEAP_RESULT_DONE) {
          f.SetDecodeModeTS(COMP_SLICE_IDLE);
          int r = f.DecodeTS(i, static_cast<char*>(dest));
          for (u32 step = 0; r == 0 && step < kMaxSteps; ++step) r = f.DecodeTS(i, static_cast<char*>(dest));
          FUZZ_CHECK(r != 0);
          f.SetDecodeModeTS(COMP_SLICE_IDLE);
          FreeHeap(&dest);
        }
      }
    }
    // The background decoder on the first entry: it ends with the block or with null.
    if (f.GetFileCount() > 0) {
      CompDecodeServer server;
      char* dest = nullptr;
      const u32 id = server.AddDecodeEntry(&f, 0, &dest, 0);
      for (u32 pass = 0; pass < 8 && server.CheckDecodeEntry(id); ++pass) server.ExecDecodeServer();
      FUZZ_CHECK(!server.CheckDecodeEntry(id));
      if (dest) {
        void* block = dest;
        FUZZ_CHECK(CheckValidHeap(block));
        FreeHeap(&block);
      }
    }
  }
  FUZZ_CHECK(std::memcmp(image, data, size) == 0);
  FreeHeap(&image);
  return 0;
}
