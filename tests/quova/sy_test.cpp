// Graphics-library system layer: memory hooks with their record list, timer arithmetic.
#include <gtest/gtest.h>

#include <cstring>

#include "ee/timer.h"
#include "quova/sy.h"

namespace {

int RecordCount() {
  int n = 0;
  for (const mem_mng* r = syMallocRecords(); r; r = r->next) ++n;
  return n;
}
// Compares addresses only and never reads the block, so tests may pass a pointer that has already
// been freed; null means no record.
const mem_mng* RecordOf(const void* p) {
  for (const mem_mng* r = syMallocRecords(); r; r = r->next) {
    if (r->ptr == p) return r;
  }
  return nullptr;
}

TEST(SyTimer, DiffAndMicroseconds) {
  struct Diff {
    unsigned t1, t2, want;
  };
  // Differences are taken modulo 0x10000: 0x30010 - 0x1FFF0 is 0x10020, which leaves 0x20.
  const Diff diffs[] = {{0xFFF0, 0x0010, 0x20}, {5, 5, 0}, {0x1FFF0, 0x30010, 0x20}, {0x10, 0xFFF0, 0xFFE0}};
  for (const Diff& d : diffs) EXPECT_EQ(syTmrDiffCount(d.t1, d.t2), d.want) << d.t1 << " " << d.t2;
  // 150 counts of 256 bus cycles are 38,400 cycles, 256 microseconds at 150 cycles each.
  EXPECT_EQ(syTmrCountToMicro(150), 256u);
  EXPECT_EQ(syTmrCountToMicro(0), 0u);
  // About 3.67e9, still below 2^32, so this large count converts without saturating.
  EXPECT_EQ(syTmrCountToMicro(0x80000000u), static_cast<unsigned>(2147483648.0f * 1.7066667f));
  // Past the word's range the microseconds saturate instead of wrapping or going undefined.
  EXPECT_EQ(syTmrCountToMicro(0xC0000000u), 0xFFFFFFFFu);
  EXPECT_EQ(syTmrCountToMicro(0xFFFFFFFFu), 0xFFFFFFFFu);
}

// Timer 0 counts from start-up at the bus clock / 256: 300 counts in 76,800 bus cycles.
TEST(SyTimer, CountRunsAtBusClockOver256) {
  ee::ResetTimers();
  // With the clock stepped by hand, the exact count of 300 below does not depend on how fast the
  // host runs.
  ee::SetManualClock(true);
  cwInitSystem();
  EXPECT_EQ(ee::Read32(ee::T0_MODE) & 0x3FFu, 0x82u);  // CLKS 2 (bus / 256), CUE
  const unsigned a = syTmrGetCount();
  EXPECT_LT(a, 0x10000u);
  ee::AdvanceBusCycles(256 * 300);
  const unsigned b = syTmrGetCount();
  EXPECT_EQ(syTmrDiffCount(a, b), 300u);
  // A full turn brings the counter back to the same value, so an interval of 0x10000 counts reads
  // as 0.
  ee::AdvanceBusCycles(256 * 0x10000);  // a whole turn of the 16-bit counter
  EXPECT_EQ(syTmrDiffCount(b, syTmrGetCount()), 0u);
  ee::SetManualClock(false);
  ee::ResetTimers();
}

// New records go to the head of the list, so the frees below cover removal at the tail, at the
// head and of the sole record.
TEST(SyMalloc, RecordsAndTheirRemoval) {
  cwInitSystem();
  void* oldest = syMalloc(10);
  void* mid = syMalloc(20);
  void* newest = syMalloc(30);
  for (void* p : {oldest, mid, newest}) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
  EXPECT_EQ(syMallocRecords()->ptr, newest);
  EXPECT_EQ(RecordCount(), 3);
  syFree(oldest);  // the last record
  EXPECT_EQ(RecordOf(oldest), nullptr);
  syFree(newest);  // the head
  EXPECT_EQ(syMallocRecords()->ptr, mid);
  syFree(nullptr);
  EXPECT_EQ(RecordCount(), 1);
  syFree(mid);
  EXPECT_EQ(RecordCount(), 0);
}

TEST(SyMalloc, FailedBlockAddsNoRecord) {
  cwInitSystem();
  EXPECT_EQ(syMalloc(0xFFFFFFF0u), nullptr);
  EXPECT_EQ(RecordCount(), 0);
  // The product is 0x100010000; cut to 32 bits it would be 0x10000, a size that could well
  // succeed.
  EXPECT_EQ(sygMallocIFPtr->calloc(0x10000, 0x10001), nullptr);  // 32-bit product would wrap
  EXPECT_EQ(RecordCount(), 0);
}

TEST(SyMalloc, ReallocGrowsByCopyAndShrinksInPlace) {
  cwInitSystem();
  auto* only = static_cast<u8*>(syMalloc(8));
  std::memset(only, 0x11, 8);
  auto* grown = static_cast<u8*>(sygMallocIFPtr->realloc(only, 64));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[7], 0x11);
  EXPECT_EQ(RecordOf(grown)->size, 64u);
  EXPECT_EQ(RecordOf(only), nullptr);
  void* shrunk = sygMallocIFPtr->realloc(grown, 16);
  EXPECT_EQ(shrunk, grown);
  EXPECT_EQ(RecordOf(grown)->size, 16u);
  // The address of a local has no record, so realloc has no old size to work from and returns
  // null.
  int unknown = 0;
  EXPECT_EQ(sygMallocIFPtr->realloc(&unknown, 4), nullptr);
  void* fresh = sygMallocIFPtr->realloc(nullptr, 4);
  EXPECT_NE(RecordOf(fresh), nullptr);
  auto* zero = static_cast<u8*>(sygMallocIFPtr->calloc(0, 9));
  EXPECT_NE(zero, nullptr);
  auto* cleared = static_cast<u8*>(sygMallocIFPtr->calloc(3, 5));
  for (int i = 0; i < 15; ++i) EXPECT_EQ(cleared[i], 0);
  // The block in only was released by the growing realloc, and shrunk is the same block as grown,
  // so each live block is freed once.
  for (void* p : {shrunk, fresh, static_cast<void*>(zero), static_cast<void*>(cleared)}) syFree(p);
  EXPECT_EQ(RecordCount(), 0);
}

int g_hook_calls = 0;
void* CountingMalloc(unsigned int) {
  ++g_hook_calls;
  return nullptr;
}

TEST(SyMalloc, ChangeIFInstallsAndRestores) {
  cwInitSystem();
  g_hook_calls = 0;
  // Starts from a copy of the default table so that the other hooks stay valid.
  SyMallocIF mine = sygMallocIF;
  mine.malloc = CountingMalloc;
  EXPECT_EQ(syMallocChangeIF(&mine), &sygMallocIF);
  EXPECT_EQ(syMalloc(4), nullptr);
  EXPECT_EQ(g_hook_calls, 1);
  // The installed pointer refers to the local table itself, so the default must be back before
  // this test returns.
  EXPECT_EQ(syMallocChangeIF(nullptr), &mine);
  EXPECT_EQ(sygMallocIFPtr, &sygMallocIF);
  u32 a = 0x01020304, b = 0;
  // The count is in 4-byte words: a count of bytes would leave b at 0x04.
  syMemCopy4(&b, &a, 1);
  EXPECT_EQ(b, a);
  EXPECT_EQ(sySqStart(&b), &b);
}

}  // namespace
