// Heaps: best fit, top-down carving, alignment, merging, the system allocator, fills, misuse.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kaldo/kd_heap.h"
#include "support/kd_death.h"

namespace {

// A sub-heap over an aligned area of its own.
struct Area {
  explicit Area(u32 size, u32 area_align = 64) : bytes(ee::Memalign(area_align, size)), size(size) {}
  ~Area() { ee::Free(bytes); }
  u8* at(u32 off) const { return static_cast<u8*>(bytes) + off; }
  void* bytes;
  u32 size;
};

KdHeapStatus Status(const KdHeap& h) {
  KdHeapStatus s{};
  h.GetStatus(&s, 1);
  return s;
}

TEST(KdHeap, FirstPointerOffsetFollowsAlignment) {
  struct Case {
    u32 align;
    u32 first;
  };
  const Case cases[] = {{16, 80}, {32, 96}, {64, 128}, {8, 80}};
  for (const Case& c : cases) {
    Area a(1024);
    KdHeap h(a.bytes, a.size, c.align);
    ASSERT_TRUE(h.CheckReady());
    EXPECT_EQ(h.GetTag(), KdTag("HEAP"));
    KdHeapStatus s = Status(h);
    EXPECT_EQ(s.free, a.size - c.first) << c.align;
    EXPECT_EQ(h.Alloc(s.free, 1), a.at(c.first)) << c.align;
  }
}

TEST(KdHeap, FirstPointerOffsetForUnalignedAreas) {
  // The area itself starts off the heap's alignment: the first block moves up to the next
  // aligned pointer past the area and block headers.
  struct Case {
    u32 area_offset;
    u32 align;
    u32 first;
  };
  const Case cases[] = {{8, 64, 120}, {8, 16, 88}, {16, 32, 80}, {48, 16, 80}, {4, 32, 92}, {0, 128, 128}};
  for (const Case& c : cases) {
    Area a(2048, 256);  // a multiple of every alignment in the table
    u8* area = a.at(c.area_offset);
    KdHeap h(area, 1024, c.align);
    ASSERT_TRUE(h.CheckReady()) << c.area_offset << "/" << c.align;
    KdHeapStatus s = Status(h);
    EXPECT_EQ(s.free, 1024 - c.first) << c.area_offset << "/" << c.align;
    auto* p = static_cast<u8*>(h.Alloc(s.free, 1));
    EXPECT_EQ(p, area + c.first) << c.area_offset << "/" << c.align;
    EXPECT_EQ(ee::Addr(p) % c.align, 0u);
  }
}

TEST(KdHeap, WholeBlockOrSplitFromTheTop) {
  // One free block of 200 bytes at alignment 16.
  Area a(80 + 200);
  {
    KdHeap h(a.bytes, a.size, 16);
    EXPECT_EQ(h.Alloc(136, 1), a.at(80));  // only 32 bytes would remain: whole block
    KdHeapStatus s = Status(h);
    EXPECT_EQ(s.use, 200u);
    EXPECT_EQ(s.count, 1u);
  }
  {
    KdHeap h(a.bytes, a.size, 16);
    void* p = h.Alloc(120, 1);
    EXPECT_EQ(p, a.at(80 + 80));
    EXPECT_EQ(KdHeapGetBlockSize(p, 1), 120u);
    KdHeapStatus s = Status(h);
    EXPECT_EQ(s.free, 48u);
    EXPECT_EQ(s.use, 120u);
    EXPECT_EQ(s.count, 2u);
  }
}

TEST(KdHeap, SuccessiveAllocationsGoDownwardAndAligned) {
  Area a(4096);
  KdHeap h(a.bytes, a.size, 64);
  u8* prev = a.at(a.size);
  for (u32 n : {10u, 100u, 1u, 63u, 200u}) {
    auto* p = static_cast<u8*>(h.Alloc(n, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ee::Addr(p) % 64, 0u);
    EXPECT_LE(p + n, prev);
    prev = p - sizeof(_kdHeapBlock);
  }
}

TEST(KdHeap, BestFitTakesTheSmallestHoleThatServes) {
  Area a(4096);
  KdHeap h(a.bytes, a.size, 16);
  void* g0 = h.Alloc(64, 1);
  auto* big = static_cast<u8*>(h.Alloc(400, 1));
  void* g1 = h.Alloc(64, 1);
  auto* small = static_cast<u8*>(h.Alloc(208, 1));
  void* g2 = h.Alloc(64, 1);
  ASSERT_TRUE(g0 && big && g1 && small && g2);
  h.Free(big, 1);
  h.Free(small, 1);
  // Free blocks now: 208, 400 and the large remainder at the bottom of the area.
  struct Case {
    u32 size;
    u8* want;
  };
  const Case cases[] = {
      {112, small + 96},  // fits the 208 hole: carved from its top
      {304, big + 96},    // too big for what is left of the 208 hole: the 400 hole
  };
  for (const Case& c : cases) EXPECT_EQ(h.Alloc(c.size, 1), c.want) << c.size;
  // What remains of both holes (64 bytes each) serves a small request before the bottom remainder.
  auto* rest = static_cast<u8*>(h.Alloc(48, 1));
  EXPECT_TRUE(rest == small || rest == big) << static_cast<void*>(rest);
}

TEST(KdHeap, EqualSizesUseTheLastInsertedFirst) {
  Area a(4096);
  KdHeap h(a.bytes, a.size, 16);
  void* x1 = h.Alloc(96, 1);
  void* x2 = h.Alloc(96, 1);
  void* x3 = h.Alloc(96, 1);
  void* x4 = h.Alloc(96, 1);
  ASSERT_TRUE(x1 && x2 && x3 && x4);
  h.Free(x1, 1);
  h.Free(x3, 1);
  EXPECT_EQ(h.Alloc(96, 1), x3);
  EXPECT_EQ(h.Alloc(96, 1), x1);
}

TEST(KdHeap, FreeBetweenTwoFreeBlocksMergesAllThree) {
  Area a(4096);
  KdHeap h(a.bytes, a.size, 16);
  void* top = h.Alloc(64, 1);
  void* mid = h.Alloc(64, 1);
  void* low = h.Alloc(64, 1);
  void* guard = h.Alloc(64, 1);
  h.Free(top, 1);
  h.Free(low, 1);
  u32 before = Status(h).count;
  h.Free(mid, 1);
  KdHeapStatus s = Status(h);
  EXPECT_EQ(s.count, before - 2);
  EXPECT_EQ(s.free_count, 2u);  // the merged three and the bottom remainder
  // The merged block serves a request as large as all three together.
  EXPECT_NE(h.Alloc(64 * 3 + 64, 1), nullptr);
  h.Free(guard, 1);
}

TEST(KdHeap, ReleaseRestoresOneFreeBlock) {
  Area a(8192);
  KdHeap h(a.bytes, a.size, 32);
  u32 total_free = Status(h).free;
  std::vector<void*> ps;
  for (u32 i = 0; i < 20; ++i) ps.push_back(h.Alloc(i * 13 + 5, 1));
  for (size_t i = 0; i < ps.size(); i += 3) h.Free(ps[i], 1);
  for (size_t i = 0; i < ps.size(); ++i) {
    if (i % 3) KdHeapFree(ps[i], 1);  // KdHeapFree finds the owning sub-heap from the header
  }
  KdHeapStatus s = Status(h);
  EXPECT_EQ(s.count, 1u);
  EXPECT_EQ(s.free, total_free);
  EXPECT_EQ(s.use_count, 0u);
}

TEST(KdHeap, FailedConstructionAndExhaustion) {
  Area a(128);
  testing::internal::CaptureStdout();
  KdHeap small(a.bytes, 80, 16);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(small.CheckError());
  EXPECT_NE(out.find("too small heap area @"), std::string::npos);
  EXPECT_EQ(small.Alloc(4, 1), nullptr);
  KdHeap h(a.bytes, a.size, 16);
  EXPECT_EQ(h.Alloc(49, 1), nullptr);
  EXPECT_NE(h.Alloc(48, 1), nullptr);
}

TEST(KdHeap, DebugFill) {
  Area a(1024);
  KdHeap h(a.bytes, a.size, 16);
  h.SetFillMode(1, 0xAB, 0);
  auto* p = static_cast<u8*>(h.Alloc(40, 1));
  for (u32 i = 0; i < KdHeapGetBlockSize(p, 1); ++i) ASSERT_EQ(p[i], 0xAB);
  h.SetFillMode(3, 0xF5, 0x0F);
  auto* q = static_cast<u8*>(h.Alloc(64, 1));
  for (u32 i = 0; i < 64; ++i) ASSERT_EQ(q[i] & 0xF0, 0xF0);  // the pattern under the mask is cleared
  h.Free(q, 1);
}

TEST(KdHeapSystem, AllocAlignAndQueries) {
  auto* p = static_cast<u8*>(KdHeapAlloc(100, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ee::Addr(p) % 64, 0u);
  EXPECT_EQ(KdHeapGetBlockSize(p, 0), 100u);
  auto* hdr = reinterpret_cast<_kdHeapBlock*>(p - 32);
  EXPECT_EQ(hdr->flag, KD_HEAP_FLAG_SYSUSE);
  EXPECT_NE(hdr->from, 0u);  // the call site was recorded
  void* q = KdHeapAlign(10, 4096, 7);
  EXPECT_EQ(ee::Addr(q) % 4096, 0u);
  EXPECT_EQ(reinterpret_cast<_kdHeapBlock*>(static_cast<u8*>(q) - 32)->from, 7u);
  KdHeapFree(p, 0);
  KdHeapFree(q, 0);
  // Sizes whose header and alignment room would wrap 32 bits fail cleanly.
  EXPECT_EQ(KdHeapAlloc(0xFFFFFFF0u, 0), nullptr);
  EXPECT_EQ(KdHeapAlign(0xFFFFFF00u, 0x1000, 0), nullptr);
}

TEST(KdHeapSystem, SystemFillOnAllocation) {
  _kdHeapSystemSetFill(1, 0x5A, 0);
  auto* p = static_cast<u8*>(KdHeapAlloc(33, 0));
  _kdHeapSystemInit();
  for (int i = 0; i < 33; ++i) ASSERT_EQ(p[i], 0x5A);
  KdHeapFree(p, 0);
}

TEST(KdHeapSystem, LiveBlockQueryNeverStops) {
  // Only the start of a block KdHeapFree would take back is live; anything else answers 0.
  Area a(1024);
  KdHeap h(a.bytes, a.size, 16);
  void* sub = h.Alloc(64, 1);
  void* sub_freed = h.Alloc(64, 1);
  h.Free(sub_freed, 1);
  void* sys = KdHeapAlign(100, 64, 1);
  void* sys_freed = KdHeapAlign(100, 64, 1);
  KdHeapFree(sys_freed, 1);
  void* arena = ee::Malloc(128);
  static u8 image_bytes[64];
  struct Case {
    const char* what;
    const void* p;
    u32 live;
  };
  const Case cases[] = {
      {"system block", sys, 1},
      {"inside a system block", static_cast<u8*>(sys) + 16, 0},
      {"freed system block", sys_freed, 0},
      {"sub-heap block", sub, 1},
      {"inside a sub-heap block", static_cast<u8*>(sub) + 32, 0},
      {"odd address inside a sub-heap block", static_cast<u8*>(sub) + 33, 0},
      {"freed sub-heap block", sub_freed, 0},
      {"the sub-heap area itself", a.bytes, 0},
      {"C allocator block", arena, 0},
      {"null", nullptr, 0},
      {"low address", ee::Ptr<void>(0x10), 0},
      {"program image", image_bytes + 32, 0},
      {"scratchpad", ee::Scratchpad(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KdHeapIsLiveBlock(c.p), c.live) << c.what;
  ee::Free(arena);
  KdHeapFree(sys, 1);
  h.Free(sub, 1);
  EXPECT_EQ(KdHeapIsLiveBlock(sys), 0u);
  EXPECT_EQ(KdHeapIsLiveBlock(sub), 0u);
}

TEST(KdMemory, CopiesAndFills) {
  u8 buf[32];
  for (int i = 0; i < 32; ++i) buf[i] = static_cast<u8>(i);
  KdMemCopy(buf + 1, buf, 16);  // destination one byte above the source
  for (int i = 0; i < 16; ++i) ASSERT_EQ(buf[i + 1], i);
  KdMemCopy(buf, buf + 1, 16);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(buf[i], i);
  alignas(4) u8 dst[8] = {};
  alignas(4) const u8 src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  KdMemCopy32(dst, src, 7);
  EXPECT_EQ(dst[3], 4);
  EXPECT_EQ(dst[4], 0);
  KdMemCopy16(dst, src, 7);
  EXPECT_EQ(dst[5], 6);
  EXPECT_EQ(dst[6], 0);
  u32 words[4] = {};
  KdMemSet32(words, 0xDEADBEEF, 3);
  EXPECT_EQ(words[2], 0xDEADBEEFu);
  EXPECT_EQ(words[3], 0u);
}

using KdHeapDeathTest = testing::Test;

TEST(KdHeapDeathTest, MisuseStopsWithTheMessage) {
  Area a(1024);
  KdHeap h(a.bytes, a.size, 16);
  // Used neighbours on both sides keep the freed block's header a header of its own.
  void* above = h.Alloc(32, 1);
  void* p = h.Alloc(32, 1);
  void* below = h.Alloc(32, 1);
  h.Free(p, 0x1234);
  EXPECT_KD_DEATH(h.Free(p, 0x1234), "Illegal free call @ 1234\\.");
  h.Free(above, 1);
  h.Free(below, 1);
  EXPECT_KD_DEATH(KdHeapFree(nullptr, 0x99), "Illegal free call @ 99\\.");
  EXPECT_KD_DEATH(KdHeapGetBlockSize(nullptr, 0x77), "Illegal heap block @ 77");
  EXPECT_KD_DEATH(_kdHeapAlloc(a.at(16), 8, 0x55), "Illegal heap area @ 55");
  EXPECT_KD_DEATH(_kdHeapInit(nullptr, 100, 16, 0x66), "Illegal memory area @ 66");
}

TEST(KdHeapDeathTest, ForeignBlockIsNeverHandedToAHeap) {
  Area a(1024);
  KdHeap h(a.bytes, a.size, 16);
  // A forged header naming a real heap area, for a block that lies outside it.
  alignas(16) u8 forged[64] = {};
  auto* b = reinterpret_cast<_kdHeapBlock*>(forged);
  b->flag = KD_HEAP_FLAG_KDH | KD_HEAP_FLAG_USED;
  b->heap_header = static_cast<_kdHeapHeader*>(a.bytes);
  b->size = 16;
  KdHeapStatus before = Status(h);
  EXPECT_KD_DEATH(KdHeapFree(forged + 32, 0x42), "Illegal free call @ 42\\.");
  EXPECT_EQ(Status(h).free_count, before.free_count);
  // A block of no heap at all.
  alignas(16) u8 junk[64] = {};
  EXPECT_KD_DEATH(KdHeapFree(junk + 32, 0x43), "Illegal free call @ 43\\.");
}

// The trap callback gets reason 2 and the address of the failing check: an address inside the
// routine that found the misuse, past its entry.
u32 g_trap_routine = 0;
void ReportTrap(s32 reason, u32 addr) {
  bool inside = addr > g_trap_routine && addr < g_trap_routine + 0x1000;
  std::fprintf(stderr, "trap reason %d inside %d\n", reason, inside ? 1 : 0);
}

TEST(KdHeapDeathTest, TrapCallbackSeesReasonTwoAndTheCheck) {
  Area a(1024);
  KdHeap h(a.bytes, a.size, 16);
  void* above = h.Alloc(32, 1);
  void* p = h.Alloc(32, 1);
  void* below = h.Alloc(32, 1);
  h.Free(p, 1);
  EXPECT_DEATH(
      {
        g_trap_routine = static_cast<u32>(reinterpret_cast<std::uintptr_t>(&_kdHeapFree));
        _kdErrorSetTrapCallback(ReportTrap);
        h.Free(p, 1);
      },
      "trap reason 2 inside 1");
  EXPECT_DEATH(
      {
        g_trap_routine = static_cast<u32>(reinterpret_cast<std::uintptr_t>(&_kdHeapSystemFree));
        _kdErrorSetTrapCallback(ReportTrap);
        KdHeapFree(nullptr, 1);
      },
      "trap reason 2 inside 1");
  h.Free(above, 1);
  h.Free(below, 1);
}

}  // namespace
