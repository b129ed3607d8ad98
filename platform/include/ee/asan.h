// AddressSanitizer annotations for the allocators that carve the arena: a block handed out is
// made addressable, a block taken back is poisoned. No-ops unless built with AddressSanitizer.
#pragma once
#include <cstddef>
#include <cstdint>

// GCC names AddressSanitizer with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define EE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EE_ASAN 1
#endif
#endif

#if defined(EE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace ee {

// Poisons whole 8-byte granules inside [p, p + n): never a byte outside the range.
inline void AsanPoison(const void* p, std::size_t n) {
#if defined(EE_ASAN)
  auto a = (reinterpret_cast<std::uintptr_t>(p) + 7) & ~std::uintptr_t{7};
  auto e = (reinterpret_cast<std::uintptr_t>(p) + n) & ~std::uintptr_t{7};
  if (e > a) ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(a), e - a);
#else
  (void)p;
  (void)n;
#endif
}

// Makes [p, p + n) addressable.
inline void AsanUnpoison(const void* p, std::size_t n) {
#if defined(EE_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace ee
