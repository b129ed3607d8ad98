// EE address space: the low memory arena, the EE stack, the scratchpad and 32-bit addresses.
// Models the console's 32-bit address space: every address the game stores fits in 32 bits
// (in fact lies below 256 MB), because file records and DMA tags keep addresses in 4 bytes.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>

#include "ee/types.h"

namespace ee {

// Size of the arena and placement of the scratchpad. The arena lies in the program's own
// zero-initialised data, low in the non-PIE image, so it always fits below 256 MB.
inline constexpr u32 kArenaSize = 0x09000000;
inline constexpr u32 kScratchpadBase = 0x70000000;
inline constexpr u32 kScratchpadSize = 0x4000;
inline constexpr u32 kAddressLimit = 0x10000000;  // 256 MB
inline constexpr u32 kEeStackSize = 8u << 20;

// Maps the arena and the scratchpad; idempotent. Called on the first allocation at the latest.
// Exits the process with a message when the fixed ranges are taken.
void InitAddressSpace();
void* ArenaBase();
bool AddressSpaceReady();

// The console C library's allocator, over the arena. Thread-safe. Null on failure.
void* Malloc(std::size_t size);
void* Memalign(std::size_t align, std::size_t size);
void* Realloc(void* p, std::size_t size);
void* Calloc(std::size_t count, std::size_t size);
void Free(void* p);
// Usable size of an arena block (at least the size asked for).
std::size_t BlockSize(const void* p);
// True when p is the start of a block the arena has handed out and not taken back. Never stops,
// whatever p is, so callers can test an address before they hand it back.
bool IsBlock(const void* p);
// Bytes currently handed out by the arena allocator (for leak checks in tests).
std::size_t ArenaBytesInUse();

// True when [p, p+size) lies inside the arena or the scratchpad.
bool InArena(const void* p, std::size_t size = 1);
bool InScratchpad(const void* p, std::size_t size = 1);

// Runs fn on a stack carved from the arena (the game's main loop and every test body).
void RunOnEeStack(const std::function<void()>& fn, std::size_t stack_size = kEeStackSize);
bool OnEeStack();

// The 16 KB scratchpad at its console address.
inline void* Scratchpad() { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(kScratchpadBase)); }

// Uncached and accelerated mirrors are the same memory here.
template <class T>
inline T* Uncached(T* p) { return p; }

[[noreturn]] void AddressFault(std::uintptr_t value);

// A pointer as the 32-bit word the console stores; refuses an address that does not fit.
inline u32 Addr(const volatile void* p) {
  auto v = reinterpret_cast<std::uintptr_t>(p);
  if (v > 0xFFFFFFFFu) AddressFault(v);
  return static_cast<u32>(v);
}
template <class T>
inline T* Ptr(u32 a) { return reinterpret_cast<T*>(static_cast<std::uintptr_t>(a)); }

// A 4-byte pointer field of a file-mapped or DMA-visible record.
template <class T>
class Ptr32 {
 public:
  Ptr32() = default;
  Ptr32(T* p) : v_(Addr(p)) {}  // NOLINT: converts like a pointer
  Ptr32& operator=(T* p) { v_ = Addr(p); return *this; }
  operator T*() const { return Ptr<T>(v_); }  // NOLINT
  T* get() const { return Ptr<T>(v_); }
  T* operator->() const { return get(); }
  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  U& operator*() const { return *get(); }
  u32 raw() const { return v_; }
  void set_raw(u32 v) { v_ = v; }
  explicit operator bool() const { return v_ != 0; }

 private:
  u32 v_ = 0;
};
static_assert(sizeof(Ptr32<int>) == 4);

}  // namespace ee

// Console C library names over the arena.
namespace ee {
inline void* memalign(std::size_t align, std::size_t size) { return Memalign(align, size); }
}  // namespace ee
