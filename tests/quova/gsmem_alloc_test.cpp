// GS texture-area allocator: best fit by exact size, low end of the largest block, merging on
// release, the 1024-descriptor limit, and the chain invariant after every step.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quova/zgPS2.h"

namespace {

constexpr std::uintptr_t kBase = 0x1A8000;

int* GsPtr(std::uintptr_t a) { return reinterpret_cast<int*>(a); }
std::uintptr_t Off(const int* p) { return reinterpret_cast<std::uintptr_t>(p) - kBase; }

void InitArea(unsigned int size) {
  zgSetTexArea(GsPtr(kBase), size);
  ASSERT_EQ(zgInitTexFixedArea(), 1);
}

// The chain is contiguous, covers the area, the recorded largest is the largest free block, and
// every descriptor is either in the chain or spare.
void CheckInvariant(unsigned int area) {
  std::uintptr_t at = kBase;
  int blocks = 0;
  s32 largest = 0, total = 0;
  const ALLOC_AREA* prev = nullptr;
  for (const ALLOC_AREA* a = zgTexBlockFirst(); a != zgTexBlockTail(); a = a->next) {
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a->addr), at);
    EXPECT_EQ(a->before, prev);
    EXPECT_GT(a->size, 0);
    if (a->flag == 0) {
      total += a->size;
      if (a->size > largest) largest = a->size;
      EXPECT_FALSE(prev && prev->flag == 0) << "two free neighbours left unmerged";
    }
    at += static_cast<std::uintptr_t>(a->size);
    prev = a;
    ++blocks;
  }
  EXPECT_EQ(at, kBase + area);
  EXPECT_EQ(blocks + zgTexSpareCount(), kZgTexBlockMax);
  int t = -1, m = -1;
  zgTexFixedAreaSize(&t, &m);
  EXPECT_EQ(t, total);
  EXPECT_EQ(m, largest);
}

enum class Op { Alloc, Free, Figures };
struct Step {
  Op op;
  s64 a;  // Alloc: size; Free: offset
  s64 b;  // Alloc: expected offset (-1 = null); Figures: total
  s64 c;  // Figures: largest
};
struct Script {
  const char* name;
  unsigned int area;
  std::vector<Step> steps;
  int spares_after;
};

const Script kScripts[] = {
    {"allocate, free and reallocate",
     1000,
     {{Op::Alloc, 600, 0, 0},
      {Op::Figures, 0, 400, 400},
      {Op::Alloc, 400, 600, 0},  // exact fit of the remainder: no descriptor
      {Op::Figures, 0, 0, 0},
      {Op::Free, 0, 0, 0},
      {Op::Figures, 0, 600, 600},
      {Op::Alloc, 600, 0, 0}},
     1022},
    {"equal sizes: the lower address wins",
     3000,
     {{Op::Alloc, 1000, 0, 0},
      {Op::Alloc, 1000, 1000, 0},
      {Op::Alloc, 1000, 2000, 0},
      {Op::Free, 2000, 0, 0},
      {Op::Free, 0, 0, 0},
      {Op::Figures, 0, 2000, 1000},
      {Op::Alloc, 1000, 0, 0},
      {Op::Alloc, 1000, 2000, 0}},
     1021},
    {"split takes the low end of the largest block",
     4000,
     {{Op::Alloc, 1000, 0, 0},
      {Op::Alloc, 500, 1000, 0},
      {Op::Alloc, 500, 1500, 0},
      {Op::Free, 1000, 0, 0},  // a 500 hole below a 2000 tail
      {Op::Alloc, 300, 2000, 0},
      {Op::Figures, 0, 2200, 1700},
      {Op::Alloc, 500, 1000, 0}},  // exact fit in the hole
     1019},
    {"three-way merge returns two descriptors",
     3000,
     {{Op::Alloc, 1000, 0, 0},
      {Op::Alloc, 1000, 1000, 0},
      {Op::Alloc, 1000, 2000, 0},
      {Op::Free, 0, 0, 0},
      {Op::Free, 2000, 0, 0},
      {Op::Free, 1000, 0, 0},
      {Op::Figures, 0, 3000, 3000},
      {Op::Alloc, 3000, 0, 0}},
     1023},
    {"refusals change nothing",
     1000,
     {{Op::Alloc, 0, -1, 0},
      {Op::Alloc, -5, -1, 0},
      {Op::Alloc, 1001, -1, 0},
      {Op::Alloc, 400, 0, 0},
      {Op::Free, 100, 0, 0},  // not a block start
      {Op::Free, 4000, 0, 0},
      {Op::Figures, 0, 600, 600},
      {Op::Alloc, 601, -1, 0}},
     1022},
    {"release keeps the largest without a walk",
     1000,
     {{Op::Alloc, 100, 0, 0},
      {Op::Alloc, 100, 100, 0},
      {Op::Alloc, 800, 200, 0},
      {Op::Figures, 0, 0, 0},
      {Op::Free, 100, 0, 0},
      {Op::Figures, 0, 100, 100},
      {Op::Free, 200, 0, 0},  // merges with the freed 100 below
      {Op::Figures, 0, 900, 900}},
     1022},
};

TEST(GsMemAlloc, Scripts) {
  for (const Script& s : kScripts) {
    SCOPED_TRACE(s.name);
    InitArea(s.area);
    CheckInvariant(s.area);
    for (size_t i = 0; i < s.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& st = s.steps[i];
      switch (st.op) {
        case Op::Alloc: {
          int* p = zgTexMalloc(static_cast<int>(st.a));
          if (st.b < 0) {
            EXPECT_EQ(p, nullptr);
          } else {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(Off(p), static_cast<std::uintptr_t>(st.b));
          }
          break;
        }
        case Op::Free:
          zgTexFree(GsPtr(kBase + static_cast<std::uintptr_t>(st.a)));
          break;
        case Op::Figures: {
          int t = -1, m = -1;
          zgTexFixedAreaSize(&t, &m);
          EXPECT_EQ(t, st.b);
          EXPECT_EQ(m, st.c);
          break;
        }
      }
      CheckInvariant(s.area);
    }
    EXPECT_EQ(zgTexSpareCount(), s.spares_after);
  }
}

TEST(GsMemAlloc, DescriptorLimit) {
  const unsigned int area = 4096;
  InitArea(area);
  // Every split uses one descriptor: 1023 splits put all 1024 in the chain.
  for (int i = 0; i < kZgTexBlockMax - 1; ++i) {
    ASSERT_EQ(Off(zgTexMalloc(2)), static_cast<std::uintptr_t>(2 * i));
  }
  EXPECT_EQ(zgTexSpareCount(), 0);
  const s32 rest = static_cast<s32>(area) - 2 * (kZgTexBlockMax - 1);
  EXPECT_EQ(zgTexMalloc(2), nullptr);  // needs a split: refused
  int t = 0, m = 0;
  zgTexFixedAreaSize(&t, &m);
  EXPECT_EQ(t, rest);
  EXPECT_EQ(m, rest);
  // Exact fits need no descriptor and still succeed.
  zgTexFree(GsPtr(kBase + 10));
  EXPECT_EQ(Off(zgTexMalloc(2)), 10u);
  EXPECT_EQ(Off(zgTexMalloc(rest)), 2u * (kZgTexBlockMax - 1));
  CheckInvariant(area);
  // Releasing two neighbours gives a descriptor back, and a split works again.
  zgTexFree(GsPtr(kBase + 20));
  zgTexFree(GsPtr(kBase + 22));
  EXPECT_EQ(zgTexSpareCount(), 1);
  EXPECT_EQ(Off(zgTexMalloc(1)), 20u);
  CheckInvariant(area);
}

TEST(GsMemAlloc, UnsetAreaLeavesTheAllocatorAsItWas) {
  InitArea(1000);
  ASSERT_NE(zgTexMalloc(300), nullptr);
  int* a = nullptr;
  unsigned int size = 0;
  zgSetTexArea(nullptr, 1000);
  EXPECT_EQ(zgGetTexArea(&a, &size), -1);
  EXPECT_EQ(zgInitTexFixedArea(), -1);
  zgSetTexArea(GsPtr(kBase), 0);
  EXPECT_EQ(zgInitTexFixedArea(), -1);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(size, 0u);
  int t = 0, m = 0;
  zgTexFixedAreaSize(&t, &m);
  EXPECT_EQ(t, 700);
  zgSetTexArea(GsPtr(kBase), 1000);
  EXPECT_EQ(zgGetTexArea(&a, &size), 1);
  EXPECT_EQ(a, GsPtr(kBase));
  EXPECT_EQ(size, 1000u);
}

}  // namespace
