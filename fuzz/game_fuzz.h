// Shared by the harnesses of game-core loaders: a GameSystem with its two heaps, and the input
// copied into a heap block of exactly its size (the loaders bound what they read by that block).
#pragma once
#include <cstddef>
#include <cstring>

#include "game/game_system.h"

namespace fuzz {

inline void MakeGameHeaps(u32 large, u32 small) {
  gameSystem = new GameSystem;
  gameSystem->_InitHeap(large, small);
}

// Null for an empty input or one the heaps cannot take.
inline void* HeapCopy(const u8* data, std::size_t size) {
  void* p = nullptr;
  if (size == 0 || GetHeap(&p, static_cast<u32>(size), 0) != HEAP_RESULT_DONE) return nullptr;
  std::memcpy(p, data, size);
  return p;
}

}  // namespace fuzz
