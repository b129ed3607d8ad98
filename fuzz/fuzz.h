// Shared by the fuzz harnesses: the input copied into EE memory, a reader of fields from the
// input, and the way a harness reports a broken promise of the code under test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ee/types.h"

namespace fuzz {

// The input in EE memory, exactly `size` bytes long (AddressSanitizer stops a read past its end),
// starting `misalign` bytes past a 64-byte boundary.
class EeCopy {
 public:
  EeCopy(const u8* data, std::size_t size, u32 misalign = 0);
  ~EeCopy();
  EeCopy(const EeCopy&) = delete;
  EeCopy& operator=(const EeCopy&) = delete;
  u8* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  template <class T>
  T* As() const { return reinterpret_cast<T*>(data_); }

 private:
  u8* block_;
  u8* data_;
  std::size_t size_;
};

// Fields read front to back; past the end of the input every field reads 0.
class Reader {
 public:
  Reader(const u8* data, std::size_t size) : p_(data), left_(size) {}
  u8 U8() { return static_cast<u8>(Take(1)); }
  u16 U16() { return static_cast<u16>(Take(2)); }
  u32 U32() { return static_cast<u32>(Take(4)); }
  f32 F32() {
    const u32 w = U32();
    f32 f;
    std::memcpy(&f, &w, 4);
    return f;
  }
  const u8* Rest() const { return p_; }
  std::size_t Left() const { return left_; }
  void Skip(std::size_t n) {
    n = n < left_ ? n : left_;
    p_ += n;
    left_ -= n;
  }

 private:
  u64 Take(std::size_t n) {
    u64 v = 0;
    for (std::size_t i = 0; i < n && left_ != 0; ++i, --left_) v |= static_cast<u64>(*p_++) << (8 * i);
    return v;
  }
  const u8* p_;
  std::size_t left_;
};

// The code under test broke a promise (changed bytes it refused, left state behind): libFuzzer
// reports the input as a crash.
[[noreturn]] void Fail(const char* what);
#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::fuzz::Fail(#cond))

}  // namespace fuzz

// Each harness's set-up, run once with the EE address space ready (may do nothing).
void FuzzSetUp();
