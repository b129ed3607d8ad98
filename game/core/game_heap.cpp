// The game system's two block heaps and the heap accessor functions: small requests try the
// small heap first, frees find the heap that holds the block.
#include "game/game_system.h"

#include "game/etc_util.h"

// Serves memory requests from a small and a large block heap, and gives the program free functions
// that forward to the global game system. Sizes under GAME_SMALL_HEAP_LIMIT try the small heap and
// fall back to the large one. A free asks the large heap, then the small one, then the system
// library, and the size and live-block queries search in that same order. _InitHeap must come
// first; without the heaps, requests and frees return HEAP_RESULT_NO_HEAP.
void GameSystem::_InitHeap(u32 large_size, u32 small_size) {
  _large_heap = new HeapCntl(large_size, GAME_LARGE_HEAP_ALIGN);
  _small_heap = new HeapCntl(small_size, GAME_SMALL_HEAP_ALIGN);
}

// Blocks should be given back before this: once both pointers are null, FreeHeap only returns
// HEAP_RESULT_NO_HEAP.
void GameSystem::_ExitHeap() {
  delete _large_heap;
  _large_heap = nullptr;
  delete _small_heap;
  _small_heap = nullptr;
}

int GameSystem::GetHeap(void** out, u32 size, u16 flags, u32 caller) {
  if (size < GAME_SMALL_HEAP_LIMIT && _small_heap) {
    // Any failure here, such as a full heap, falls through to the large heap. A request of exactly
    // GAME_SMALL_HEAP_LIMIT bytes never tries the small one.
    if (_small_heap->GetHeap(out, size, flags, caller) == HEAP_RESULT_DONE) return HEAP_RESULT_DONE;
  }
  if (!_large_heap) return HEAP_RESULT_NO_HEAP;
  return _large_heap->GetHeap(out, size, flags, caller);
}

// Skips the small heap whatever the size, and records 0 as the caller.
int GameSystem::GetHeapLarge(void** out, u32 size, u16 flags) {
  if (!_large_heap) return HEAP_RESULT_NO_HEAP;
  return _large_heap->GetHeap(out, size, flags, 0);
}

int GameSystem::FreeHeap(void** p) {
  if (_large_heap && _large_heap->FreeHeap(p) == HEAP_RESULT_DONE) {
    *p = nullptr;
    return HEAP_RESULT_DONE;
  }
  if (!_small_heap) return HEAP_RESULT_NO_HEAP;
  int result = _small_heap->FreeHeap(p);
  // Guards the reads and writes of *p below.
  if (!p) return result;
  if (result == HEAP_RESULT_NOT_BLOCK && *p) {
    // Neither heap holds it: the system library takes it back only when it is one of its live
    // blocks; an interior or stale address would stop the program there.
    if (KdHeapIsLiveBlock(*p)) {
      KdHeapFree(*p, 0);
    } else {
      KdErrorPrint("free of an address no heap holds: %x.", ee::Addr(*p));
    }
  }
  *p = nullptr;
  // This is the small heap's answer, so a block the library took back still returns
  // HEAP_RESULT_NOT_BLOCK. The caller's pointer has been cleared either way.
  return result;
}

// Asks only the two block heaps; a block from the system library fails here although IsLiveBlock
// accepts it.
int GameSystem::CheckValidHeap(const void* p) const {
  if (_large_heap && _large_heap->CheckValidPointer(p)) return 1;
  return _small_heap && _small_heap->CheckValidPointer(p) ? 1 : 0;
}

KdHeap* GameSystem::GetLargeHeapPtr() const { return _large_heap ? _large_heap->GetPointerToHeap() : nullptr; }

u32 GameSystem::GetBlockSize(const void* p) const {
  for (const HeapCntl* heap : {_large_heap, _small_heap}) {
    if (!heap) continue;
    // A size of 0 means the block is not in this heap, so the search goes on.
    if (u32 n = heap->GetBlockSize(p)) return n;
  }
  return KdHeapIsLiveBlock(p) ? KdHeapGetBlockSize(const_cast<void*>(p), 0) : 0;
}

// Works only for live blocks of the two heaps; for a library block it returns 0 and records
// nothing.
int GameSystem::SetBlockDataSize(const void* p, u32 n) {
  for (HeapCntl* heap : {_large_heap, _small_heap}) {
    if (heap && heap->IsLiveBlock(p)) return heap->SetDataSize(p, n);
  }
  return 0;
}

u32 GameSystem::GetDataSize(const void* p) const {
  for (const HeapCntl* heap : {_large_heap, _small_heap}) {
    // Ownership is decided by the block size, so a recorded data size of 0 is still returned as
    // the answer. Library blocks have no separate data size and report their block size.
    if (heap && heap->GetBlockSize(p)) return heap->GetDataSize(p);
  }
  return KdHeapIsLiveBlock(p) ? KdHeapGetBlockSize(const_cast<void*>(p), 0) : 0;
}

int GameSystem::IsLiveBlock(const void* p) const {
  for (const HeapCntl* heap : {_large_heap, _small_heap}) {
    if (heap && heap->IsLiveBlock(p)) return 1;
  }
  return KdHeapIsLiveBlock(p) ? 1 : 0;
}

namespace {
// One heap's debug column in the given form; nothing for a missing heap.
void PrintHeapColumn(const HeapCntl* heap, int x, int y, u8 form) {
  if (!heap) return;
  constexpr f64 kKilo = 1024.0;
  const f64 free_kb = heap->GetFreeSpace() / kKilo;
  const f64 used_kb = heap->GetUseSpace() / kKilo;
  // Blocks still in use: 120 gets and 100 frees print C:20.
  const int count = static_cast<int>(heap->CheckGetCnt() - heap->CheckFreeCnt());
  switch (form) {
    case 3:
      DebugPrintColumn(x, y, "F:%.3f C:%d M:%.3f", free_kb, count, heap->GetMaxFreeSize() / kKilo);
      break;
    case 2:
      DebugPrintColumn(x, y, "F:%.3f C:%d", free_kb, count);
      break;
    case 1:
      DebugPrintColumn(x, y, "U:%.3f C:%d", used_kb, count);
      break;
    default:
      DebugPrintColumn(x, y, "F:%.3f U:%.3f C:%d", free_kb, used_kb, count);
      break;
  }
}
}  // namespace

// A value of 1 prints only the small heap, 2 only the large one, and others print both. The large
// heap keeps the second row even when shown alone.
void GameSystem::PrintHeapSize(s16 x, s16 y, u8 which, u8 form) {
  if (which != 2) PrintHeapColumn(_small_heap, x, y, form);
  if (which != 1) PrintHeapColumn(_large_heap, x, y + 1, form);
}

// Kept out of line so that the address taken first is that of the code calling GetHeap; inlined,
// it would belong to a function further out.
__attribute__((noinline)) int GetHeap(void** out, u32 size, u16 flags) {
  u32 caller = KD_CALLER_ADDRESS();
  if (!gameSystem) return HEAP_RESULT_NO_HEAP;
  return gameSystem->GetHeap(out, size, flags, caller);
}

int GetHeapLarge(void** out, u32 size, u16 flags) {
  if (!gameSystem) return HEAP_RESULT_NO_HEAP;
  return gameSystem->GetHeapLarge(out, size, flags);
}

// Without a game system *p keeps its value, so owners that need it null must clear it themselves.
int FreeHeap(void** p) {
  if (!p || !*p) return HEAP_RESULT_NULL;
  if (!gameSystem) return HEAP_RESULT_NO_HEAP;
  return gameSystem->FreeHeap(p);
}

int CheckValidHeap(const void* p) { return gameSystem ? gameSystem->CheckValidHeap(p) : 0; }
KdHeap* GetGameHeap() { return gameSystem ? gameSystem->GetLargeHeapPtr() : nullptr; }
u32 GetHeapBlockSize(const void* p) { return gameSystem ? gameSystem->GetBlockSize(p) : 0; }
int CheckLiveHeapBlock(const void* p) { return gameSystem ? gameSystem->IsLiveBlock(p) : 0; }
u32 GetHeapImageSize(const void* p) { return gameSystem ? gameSystem->GetDataSize(p) : 0; }
int SetHeapImageSize(const void* p, u32 n) { return gameSystem ? gameSystem->SetBlockDataSize(p, n) : 0; }
