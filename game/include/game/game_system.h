// GameSystem: the one object that owns every long-lived service of the game, and the global
// gameSystem through which the accessor functions reach it.
#pragma once
#include "game/heap_cntl.h"

// The two block heaps made at start-up.
inline constexpr u32 GAME_LARGE_HEAP_SIZE = 0x1300000;
inline constexpr int GAME_LARGE_HEAP_ALIGN = 64;
inline constexpr u32 GAME_SMALL_HEAP_SIZE = 0x80000;
inline constexpr int GAME_SMALL_HEAP_ALIGN = 16;
// Requests below this size try the small heap first.
inline constexpr u32 GAME_SMALL_HEAP_LIMIT = 1024;

class GameSystem {
 public:
  GameSystem() = default;
  GameSystem(const GameSystem&) = delete;
  GameSystem& operator=(const GameSystem&) = delete;

  // Makes the large and the small heap (start-up, before anything else allocates).
  void _InitHeap(u32 large_size = GAME_LARGE_HEAP_SIZE, u32 small_size = GAME_SMALL_HEAP_SIZE);
  // Deletes the large and then the small heap, returning what is still allocated.
  void _ExitHeap();

  int GetHeap(void** out, u32 size, u16 flags, u32 caller);
  int GetHeapLarge(void** out, u32 size, u16 flags);
  // Clears the pointer on success and whenever the small heap answers.
  int FreeHeap(void** p);
  int CheckValidHeap(const void* p) const;
  // The large heap's KdHeap, 0 without one.
  KdHeap* GetLargeHeapPtr() const;
  // Over both heaps, then the system library's heap (whose blocks are known at their start only).
  u32 GetBlockSize(const void* p) const;
  int IsLiveBlock(const void* p) const;

  HeapCntl* GetLargeHeap() const { return _large_heap; }
  HeapCntl* GetSmallHeap() const { return _small_heap; }

 private:
  // heaps (after the services, before the double buffer)
  HeapCntl* _large_heap = nullptr;
  HeapCntl* _small_heap = nullptr;
};

extern GameSystem* gameSystem;

// Accessors of the heaps; each answers its neutral value while no GameSystem exists.
int GetHeap(void** out, u32 size, u16 flags);
int GetHeapLarge(void** out, u32 size, u16 flags);
int FreeHeap(void** p);
int CheckValidHeap(const void* p);
KdHeap* GetGameHeap();
u32 GetHeapBlockSize(const void* p);
int CheckLiveHeapBlock(const void* p);
