// The EE address space: low arena, scratchpad, EE stack, 32-bit address words.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "ee/asan.h"
#include "ee/memory.h"

namespace {

bool Low(const void* p) { return reinterpret_cast<std::uintptr_t>(p) < ee::kAddressLimit; }

TEST(EeMemory, EverythingTheGameSeesIsLow) {
  auto obj = std::make_unique<int>(7);
  std::vector<u8> v(1000);
  int local = 0;
  EXPECT_TRUE(Low(obj.get()));
  EXPECT_TRUE(Low(v.data()));
  EXPECT_TRUE(Low(&local));
  EXPECT_TRUE(ee::OnEeStack());
  EXPECT_TRUE(ee::InArena(&local));
  EXPECT_LE(ee::Addr(ee::ArenaBase()) + u64{ee::kArenaSize}, ee::kAddressLimit);  // the whole arena
  EXPECT_TRUE(Low(reinterpret_cast<void*>(&ee::Malloc)));  // code and statics: non-PIE
  EXPECT_EQ(ee::Addr(ee::Scratchpad()), 0x70000000u);
  // The scratchpad is real memory.
  std::memset(ee::Scratchpad(), 0xA5, ee::kScratchpadSize);
  EXPECT_EQ(static_cast<u8*>(ee::Scratchpad())[ee::kScratchpadSize - 1], 0xA5);
}

TEST(EeMemory, Ptr32RoundTrip) {
  struct Rec {
    u32 tag;
    ee::Ptr32<int> p;
  };
  static_assert(sizeof(Rec) == 8);
  int x = 5;
  Rec r{1, &x};
  EXPECT_EQ(r.p.raw(), ee::Addr(&x));
  EXPECT_EQ(*r.p, 5);
  EXPECT_EQ(static_cast<int*>(r.p), &x);
  EXPECT_EQ(ee::Ptr<int>(ee::Addr(&x)), &x);
  r.p = nullptr;
  EXPECT_FALSE(r.p);
  EXPECT_EQ(ee::Uncached(&x), &x);
}

TEST(EeMemoryDeathTest, AddrRefusesWideAddress) {
  EXPECT_DEATH(ee::Addr(reinterpret_cast<void*>(std::uintptr_t{0x100000000ull})), "does not fit");
  EXPECT_DEATH(ee::Ptr32<int> p(reinterpret_cast<int*>(std::uintptr_t{0x123456789ull})); (void)p, "does not fit");
}

// Recurses with a kilobyte of locals per level, far deeper than any EE stack.
__attribute__((noinline)) int Deep(int n) {
  volatile u8 frame[1024];
  frame[0] = static_cast<u8>(n);
  if (n > (1 << 30)) return frame[0];
  return Deep(n + 1) + frame[0];
}

TEST(EeMemoryDeathTest, StackOverflowStopsAtTheGuardPage) {
  // Unguarded, the overflow would run on into the arena blocks below the test's EE stack.
  EXPECT_DEATH(Deep(0), "EE stack overflow");
}

// Three levels of 32 KB frames, each touching its lowest byte first: more than a 72 KB stack
// holds, and the third frame lies wholly below a one-page guard unless the frame's pages are
// probed as it is made.
__attribute__((noinline)) int WideFrames(int n) {
  volatile u8 frame[32 * 1024];
  // An index the compiler cannot know keeps the whole array in the frame.
  const int low = n & (32 * 1024 - 1);
  frame[low] = static_cast<u8>(n);
  if (n >= 2) return frame[low];
  return WideFrames(n + 1) + frame[low];
}

TEST(EeMemoryDeathTest, AFrameWiderThanTheGuardPageStopsThereToo) {
  // A stack of its own (from another thread), so its size is known: without the probes the third
  // frame writes into the arena below the guard and the call returns.
  const auto overflow = [] {
    std::thread t([] { ee::RunOnEeStack([] { WideFrames(0); }, 72 * 1024); });
    t.join();
  };
  EXPECT_DEATH(overflow(), "EE stack overflow");
}

TEST(EeMemory, StackLeavesTheArenaAsItFoundIt) {
  const std::size_t before = ee::ArenaBytesInUse();
  bool ran = false;
  // A call from another thread carves (and guards) a stack of its own, and gives it back.
  std::thread t([&] { ee::RunOnEeStack([&] { int local = 0; ran = ee::InArena(&local); }, 64 * 1024); });
  t.join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(ee::ArenaBytesInUse(), before);
  // The pages are writable again once the stack is given back.
  std::vector<u8> v(256 * 1024, 1);
  EXPECT_EQ(v.back(), 1);
}

// Under AddressSanitizer (GCC's or clang's) the arena is not one block: a read of a block given
// back is reported.
TEST(EeMemoryDeathTest, ReadOfAGivenBackBlockStopsUnderAddressSanitizer) {
#if !defined(EE_ASAN)
  GTEST_SKIP() << "built without AddressSanitizer";
#else
  auto* p = static_cast<volatile u8*>(ee::Malloc(256));
  ee::Free(const_cast<u8*>(p));
  EXPECT_DEATH((void)p[128], "AddressSanitizer");
#endif
}

TEST(EeMemory, IsBlockOnlyAtLiveBlockStarts) {
  void* p = ee::Malloc(100);
  void* q = ee::Memalign(256, 100);
  EXPECT_TRUE(ee::IsBlock(p));
  EXPECT_TRUE(ee::IsBlock(q));
  EXPECT_FALSE(ee::IsBlock(static_cast<u8*>(p) + 16));
  EXPECT_FALSE(ee::IsBlock(nullptr));
  EXPECT_FALSE(ee::IsBlock(ee::ArenaBase()));
  EXPECT_FALSE(ee::IsBlock(ee::Scratchpad()));
  ee::Free(p);
  ee::Free(q);
  EXPECT_FALSE(ee::IsBlock(p));
  EXPECT_FALSE(ee::IsBlock(q));
}

TEST(EeMemoryDeathTest, FreeRefusesPointersThatAreNotBlocks) {
  // The arena's first bytes hold the first block's header, never a payload.
  EXPECT_DEATH(ee::Free(ee::ArenaBase()), "not an arena block");
  static int outside[8];
  EXPECT_DEATH(ee::Free(&outside[4]), "not an arena block");
}

TEST(EeMemory, AllocationFailureIsNullNeverWrapped) {
  const std::size_t huge[] = {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() - 8,
                              std::size_t{0x100000000ull}, ee::kArenaSize};
  for (std::size_t n : huge) {
    EXPECT_EQ(ee::Malloc(n), nullptr) << n;
    EXPECT_EQ(ee::Memalign(64, n), nullptr) << n;
    EXPECT_EQ(ee::Calloc(n, 1), nullptr) << n;
  }
  EXPECT_EQ(ee::Calloc(std::size_t{1} << 33, std::size_t{1} << 33), nullptr);
  EXPECT_EQ(ee::Calloc(0x10000, 0x10000), nullptr);
  void* p = ee::Malloc(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ee::Realloc(p, std::numeric_limits<std::size_t>::max()), nullptr);
  ee::Free(p);  // still valid after the refused resize
  volatile std::size_t big = std::size_t{1} << 40;
  void* volatile got = nullptr;
  EXPECT_THROW(got = ::operator new(big), std::bad_alloc);
  EXPECT_EQ(got, nullptr);
}

TEST(EeMemory, AlignmentAndReuse) {
  const std::size_t aligns[] = {16, 32, 64, 128, 4096};
  for (std::size_t a : aligns) {
    void* p = ee::Memalign(a, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % a, 0u) << a;
    std::memset(p, 1, 100);
    ee::Free(p);
  }
  std::vector<void*> blocks;
  blocks.reserve(200);
  std::size_t before = ee::ArenaBytesInUse();
  for (int i = 0; i < 200; ++i) blocks.push_back(ee::Malloc(static_cast<std::size_t>(i * 37 + 1)));
  for (std::size_t i = 0; i < blocks.size(); i += 2) ee::Free(blocks[i]);
  for (std::size_t i = 1; i < blocks.size(); i += 2) ee::Free(blocks[i]);
  EXPECT_EQ(ee::ArenaBytesInUse(), before);
}

TEST(EeMemory, ReallocKeepsContentsAndCallocClears) {
  auto* p = static_cast<u8*>(ee::Malloc(40));
  for (int i = 0; i < 40; ++i) p[i] = static_cast<u8>(i);
  p = static_cast<u8*>(ee::Realloc(p, 4000));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(p[i], i);
  p = static_cast<u8*>(ee::Realloc(p, 8));
  EXPECT_EQ(p[7], 7);
  ee::Free(p);
  auto* z = static_cast<u8*>(ee::Calloc(100, 3));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(z[i], 0);
  ee::Free(z);
}

// A test body already runs on an EE stack: a nested call runs right there, below the caller's
// frame, and carves no second stack from the arena.
TEST(EeMemory, NestedEeStackRunsInPlace) {
  ASSERT_TRUE(ee::OnEeStack());
  int outer = 0;
  std::uintptr_t inner_at = 0;
  std::size_t inner_bytes = 0;
  bool inner_on_stack = false;
  const std::function<void()> fn = [&] {
    int inner = 0;
    inner_at = reinterpret_cast<std::uintptr_t>(&inner);
    inner_bytes = ee::ArenaBytesInUse();
    inner_on_stack = ee::OnEeStack();
  };
  const std::size_t before = ee::ArenaBytesInUse();
  ee::RunOnEeStack(fn);
  EXPECT_TRUE(inner_on_stack);
  EXPECT_EQ(inner_bytes, before);  // no 8 MB stack taken
  const std::uintptr_t outer_at = reinterpret_cast<std::uintptr_t>(&outer);
  EXPECT_LT(inner_at, outer_at);   // the stack grows down from the caller's frame
  EXPECT_LT(outer_at - inner_at, 64u * 1024);
  EXPECT_EQ(ee::ArenaBytesInUse(), before);
}

}  // namespace
