// An allocator over the host's own heap, for host-side bulk data that the game never addresses
// (a controller script's states): it takes none of the EE arena's fixed room, which every plain
// `new` draws on.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>

namespace ee {

template <class T>
struct HostAllocator {
  using value_type = T;
  HostAllocator() = default;
  template <class U>
  HostAllocator(const HostAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (void* p = std::malloc(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  template <class U>
  bool operator==(const HostAllocator<U>&) const noexcept { return true; }
};

}  // namespace ee
