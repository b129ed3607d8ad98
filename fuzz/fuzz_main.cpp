// The driver of every harness: maps the EE address space as the game does, then runs libFuzzer on
// the EE stack, so each input is handled where the game's code runs (locals at DMA-able addresses).
#include <cstdio>
#include <cstdlib>

#include <sanitizer/asan_interface.h>

#include "ee/memory.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const uint8_t* data, size_t size));
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ee::InitAddressSpace();
  FuzzSetUp();
  return 0;
}

namespace fuzz {

EeCopy::EeCopy(const u8* data, std::size_t size, u32 misalign) : size_(size) {
  block_ = static_cast<u8*>(ee::Memalign(64, size + misalign + 1));
  if (!block_) Fail("no EE memory for the input");
  data_ = block_ + misalign;
  if (size) std::memcpy(data_, data, size);
  // The arena hands out whole blocks; only the input's own bytes stay addressable.
  const std::size_t usable = ee::BlockSize(block_);
  ASAN_POISON_MEMORY_REGION(data_ + size, usable - misalign - size);
}

EeCopy::~EeCopy() {
  ASAN_UNPOISON_MEMORY_REGION(block_, ee::BlockSize(block_));
  ee::Free(block_);
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
  std::abort();
}

}  // namespace fuzz

int main(int argc, char** argv) {
  ee::InitAddressSpace();
  int result = 1;
  ee::RunOnEeStack([&] { result = LLVMFuzzerRunDriver(&argc, &argv, LLVMFuzzerTestOneInput); });
  return result;
}
