// Block heaps: which heap serves a request, result codes, counters and free space, validity,
// block-size and live-block queries, and frees of addresses that no game heap holds.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/game_system.h"
#include "game_fixture.h"

namespace {

// Drives the game's block heaps through the free functions, which reach them by way of the global
// gameSystem, and through HeapCntl directly. The fixture builds a new system with a 0x10000-byte
// large and a 0x1000-byte small heap, and the tests compare result codes, the caller's pointer,
// the counters and the free space after each step. The first table rebuilds the system for every
// case; the second runs its cases on one system, so each has to give back what it took. The
// remaining tests remove the system, use heaps of their own, or look into the block records.
u8* At(void* p, u32 offset) { return static_cast<u8*>(p) + offset; }

// The lambdas are not members of the test, so each gets the fixture as an argument to reach
// Large() and Small().
struct HeapCase {
  const char* what;
  std::function<void(GameHeapTest&)> run;
};

TEST_F(GameHeapTest, RequestsFreesAndQueries) {
  const HeapCase cases[] = {
      {"1023 bytes come from the small heap, 1024 from the large",
       [](GameHeapTest& f) {
         void* a = nullptr;
         void* b = nullptr;
         EXPECT_EQ(GetHeap(&a, 1023, 0), 1);
         EXPECT_EQ(GetHeap(&b, 1024, 0), 1);
         EXPECT_EQ(f.Small().CheckValidPointer(a), 1);
         EXPECT_EQ(f.Large().CheckValidPointer(b), 1);
         EXPECT_EQ(f.Small().GetUseSpace(), 1023u);
         EXPECT_EQ(f.Large().GetUseSpace(), 1024u);
       }},
      {"a 600-byte request with 500 bytes left in the small heap is served by the large",
       [](GameHeapTest& f) {
         // Four blocks of 899 take 3596 of the 4096 bytes. The next request is below the 1024
         // limit and would normally go to the small heap, but no longer fits there.
         void* p[4];
         for (void*& q : p) ASSERT_EQ(GetHeap(&q, 899, 0), 1);
         ASSERT_EQ(f.Small().GetFreeSpace(), kTestSmallHeap - 4 * 899);  // 500
         void* big = nullptr;
         EXPECT_EQ(GetHeap(&big, 600, 0), 1);
         EXPECT_EQ(f.Large().CheckValidPointer(big), 1);
         // Still four: the request that moved on to the large heap is not counted as a get here.
         EXPECT_EQ(f.Small().CheckGetCnt(), 4u);
       }},
      {"a request equal to the free space answers -1, one byte less -2 (the KdHeap's overhead)",
       [](GameHeapTest& f) {
         // Starts non-null, so the null check below shows that the failed request itself cleared
         // it.
         void* p = &f;
         EXPECT_EQ(GetHeapLarge(&p, kTestLargeHeap, 0), -1);
         EXPECT_EQ(p, nullptr);
         p = &f;
         // One byte under the free space gets past the check that answers -1; the KdHeap then
         // can't place the block with its own headers, which gives -2. Neither failure may change
         // the counters.
         EXPECT_EQ(GetHeapLarge(&p, kTestLargeHeap - 1, 0), -2);
         EXPECT_EQ(p, nullptr);
         EXPECT_EQ(f.Large().CheckGetCnt(), 0u);
         EXPECT_EQ(f.Large().GetFreeSpace(), kTestLargeHeap);
       }},
      {"size 0 answers -4 from both heaps and leaves the pointer null",
       [](GameHeapTest& f) {
         void* p = &f;
         EXPECT_EQ(GetHeap(&p, 0, 0), -4);
         EXPECT_EQ(p, nullptr);
       }},
      {"a null destination answers -3",
       [](GameHeapTest&) {
         EXPECT_EQ(GetHeap(nullptr, 16, 0), -3);
         EXPECT_EQ(GetHeapLarge(nullptr, 16, 0), -3);
       }},
      {"free clears the pointer; a second free answers -3",
       [](GameHeapTest& f) {
         void* p = nullptr;
         ASSERT_EQ(GetHeap(&p, 100, 0), 1);
         EXPECT_EQ(FreeHeap(&p), 1);
         EXPECT_EQ(p, nullptr);
         // p is null by now, so this answers the same as a null destination, and the free counter
         // stays at 1.
         EXPECT_EQ(FreeHeap(&p), -3);
         EXPECT_EQ(FreeHeap(nullptr), -3);
         EXPECT_EQ(f.Small().CheckFreeCnt(), 1u);
       }},
      {"only a block's start is valid; inside it or after its free is not",
       [](GameHeapTest&) {
         void* p = nullptr;
         ASSERT_EQ(GetHeap(&p, 2000, 0), 1);
         // FreeHeap clears p, so the address is kept for the queries after the free.
         void* keep = p;
         EXPECT_EQ(CheckValidHeap(p), 1);
         EXPECT_EQ(CheckValidHeap(At(p, 4)), 0);
         EXPECT_EQ(CheckLiveHeapBlock(p), 1);
         EXPECT_EQ(CheckLiveHeapBlock(At(p, 4)), 0);
         ASSERT_EQ(FreeHeap(&p), 1);
         EXPECT_EQ(CheckValidHeap(keep), 0);
         EXPECT_EQ(CheckLiveHeapBlock(keep), 0);
       }},
      {"the block size counts from the address to the end of the requested size",
       [](GameHeapTest&) {
         void* s = nullptr;
         void* l = nullptr;
         ASSERT_EQ(GetHeap(&s, 100, 0), 1);
         ASSERT_EQ(GetHeap(&l, 3000, 0), 1);
         // Measured against the size asked for: 100 at the start, 100 - 99 = 1 at the last byte.
         EXPECT_EQ(GetHeapBlockSize(s), 100u);
         EXPECT_EQ(GetHeapBlockSize(At(s, 99)), 1u);
         EXPECT_EQ(GetHeapBlockSize(At(l, 1000)), 2000u);
         EXPECT_EQ(GetHeapBlockSize(At(l, 3000)), 0u);  // one past the end
         void* keep = l;
         ASSERT_EQ(FreeHeap(&l), 1);
         EXPECT_EQ(GetHeapBlockSize(keep), 0u);
         EXPECT_EQ(GetHeapBlockSize(At(keep, 10)), 0u);
       }},
      {"the image size ends where its filler said, the block size at the block's end",
       [](GameHeapTest&) {
         void* s = nullptr;
         void* l = nullptr;
         ASSERT_EQ(GetHeap(&s, 100, 0), 1);
         ASSERT_EQ(GetHeap(&l, 2048, 0), 1);
         EXPECT_EQ(GetHeapImageSize(s), 100u) << "unset: the whole block";
         EXPECT_EQ(SetHeapImageSize(l, 1500), 1);
         EXPECT_EQ(GetHeapImageSize(l), 1500u);
         EXPECT_EQ(GetHeapImageSize(At(l, 1000)), 500u);
         EXPECT_EQ(GetHeapImageSize(At(l, 1499)), 1u);
         EXPECT_EQ(GetHeapImageSize(At(l, 1500)), 0u) << "past the image, inside the block";
         // The two sizes differ from here on: the image has ended at 1500, while the block still
         // has 2048 - 1500 = 548 bytes.
         EXPECT_EQ(GetHeapBlockSize(At(l, 1500)), 548u);
         EXPECT_EQ(SetHeapImageSize(l, 2049), 0) << "larger than the block";
         EXPECT_EQ(SetHeapImageSize(At(l, 8), 10), 0) << "not a block's start";
         // Both refused calls above left the earlier image size in place.
         EXPECT_EQ(GetHeapImageSize(l), 1500u);
         // An image as large as its block is accepted; only a larger one is refused.
         EXPECT_EQ(SetHeapImageSize(s, 100), 1);
         EXPECT_EQ(GetHeapImageSize(s), 100u);
         void* keep = l;
         ASSERT_EQ(FreeHeap(&l), 1);
         EXPECT_EQ(GetHeapImageSize(keep), 0u);
         // A new block in the same place starts whole again.
         ASSERT_EQ(GetHeap(&l, 2048, 0), 1);
         EXPECT_EQ(GetHeapImageSize(l), 2048u);
         FreeHeap(&l);
         FreeHeap(&s);
       }},
      {"counters and free space follow a mixed sequence",
       [](GameHeapTest& f) {
         void* a = nullptr;
         void* b = nullptr;
         void* c = nullptr;
         void* d = nullptr;
         ASSERT_EQ(GetHeap(&a, 100, 0), 1);
         // 2000 bytes go to the large heap by size, while the 50 bytes for d go there because
         // GetHeapLarge skips the choice by size.
         ASSERT_EQ(GetHeap(&b, 2000, 7), 1);
         ASSERT_EQ(GetHeap(&c, 200, 0), 1);
         ASSERT_EQ(GetHeapLarge(&d, 50, 0), 1);
         ASSERT_EQ(FreeHeap(&a), 1);
         ASSERT_EQ(FreeHeap(&b), 1);
         // Gets are a running total that frees don't lower: a and c make 2, although only c's 200
         // bytes are still in use.
         EXPECT_EQ(f.Small().CheckGetCnt(), 2u);
         EXPECT_EQ(f.Small().CheckFreeCnt(), 1u);
         EXPECT_EQ(f.Small().GetUseSpace(), 200u);
         EXPECT_EQ(f.Small().GetFreeSpace(), kTestSmallHeap - 200);
         EXPECT_EQ(f.Large().CheckGetCnt(), 2u);
         EXPECT_EQ(f.Large().CheckFreeCnt(), 1u);
         EXPECT_EQ(f.Large().GetUseSpace(), 50u);
         EXPECT_EQ(f.Large().GetFreeSpace(), kTestLargeHeap - 50);
       }},
      {"the largest free piece of a new heap is the area less the first block's offset",
       [](GameHeapTest& f) {
         // Area header 48 bytes and block header 32: the first block starts 80 bytes in, moved
         // up to the heap's alignment (64-aligned area: 128).
         EXPECT_EQ(f.Small().GetMaxFreeSize(), kTestSmallHeap - 80);
         EXPECT_EQ(f.Large().GetMaxFreeSize(), kTestLargeHeap - 128);
         // The game heap is the KdHeap underneath the large heap, not the small one.
         EXPECT_EQ(GetGameHeap(), f.Large().GetPointerToHeap());
         EXPECT_NE(GetGameHeap(), nullptr);
       }},
  };
  for (const HeapCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already called SetUp once, so each case first drops that system and then
    // starts with empty heaps and zero counters. The last SetUp is paired with the framework's own
    // TearDown.
    TearDown();
    SetUp();
    c.run(*this);
  }
}

TEST_F(GameHeapTest, FreeingOutsideTheGameHeaps) {
  struct Case {
    const char* what;
    std::function<void*(GameHeapTest&)> make;  // the address to free
    bool returned;                              // handed back to the system library
  };
  // Static, so the lambdas can use it without a capture. It keeps the start of the block when a
  // case hands out an address inside it, which the cleanup at the end of the loop needs.
  static void* block;
  const Case cases[] = {
      {"a block of the system library goes back to it",
       [](GameHeapTest&) { return block = KdHeapAlign(256, 64, 0); }, true},
      {"a block of the large heap's KdHeap taken directly goes back to it",
       [](GameHeapTest&) { return block = GetGameHeap()->Alloc(64, 0); }, true},
      {"an address inside a system block is reported and left",
       [](GameHeapTest&) { return At(block = KdHeapAlign(256, 64, 0), 64); }, false},
      {"an address inside a game heap block is reported and left",
       [](GameHeapTest&) {
         block = nullptr;
         EXPECT_EQ(GetHeap(&block, 512, 0), 1);
         return At(block, 32);
       },
       false},
      {"an arena block of the C allocator is reported and left",
       [](GameHeapTest&) { return block = ee::Malloc(128); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The system is not rebuilt between these cases, so text from an earlier one would otherwise
    // still be here.
    Printed().clear();
    void* p = c.make(*this);
    // FreeHeap clears p even when it answers -6, so the address is saved for the live-block query.
    void* address = p;
    // Both baselines are taken after the case has made its block, so giving the block back shows
    // up as a drop.
    u32 kd_used_before = [] {
      KdHeapStatus s{};
      GetGameHeap()->GetStatus(&s, 0);
      return s.use_count;
    }();
    std::size_t arena_before = ee::ArenaBytesInUse();
    // The answer is -6 whether the address is handed back or only reported; the printed text and
    // the usage counts tell the two apart.
    EXPECT_EQ(FreeHeap(&p), -6);
    EXPECT_EQ(p, nullptr);
    KdHeapStatus s{};
    GetGameHeap()->GetStatus(&s, 0);
    if (c.returned) {
      EXPECT_EQ(Printed(), "");
      // A block taken straight from the large heap's KdHeap shows in its use_count, one from the
      // system library does not, so a drop in either count will do.
      EXPECT_TRUE(ee::ArenaBytesInUse() < arena_before || s.use_count < kd_used_before);
      EXPECT_EQ(KdHeapIsLiveBlock(address), 0u);
    } else {
      EXPECT_NE(Printed().find("free of an address no heap holds"), std::string::npos) << Printed();
      EXPECT_EQ(ee::ArenaBytesInUse(), arena_before);
      EXPECT_EQ(s.use_count, kd_used_before);
      // What holds the address is untouched and still freed the ordinary way.
      if (CheckValidHeap(block)) {
        EXPECT_EQ(FreeHeap(&block), 1);
      } else if (KdHeapIsLiveBlock(block)) {
        KdHeapFree(block, 0);
      } else {
        ee::Free(block);
      }
    }
  }
}

TEST_F(GameHeapTest, WithoutGameSystemEveryAccessorAnswersItsNeutralValue) {
  // Leaves gameSystem null. The framework's later TearDown checks for that and skips the heaps.
  TearDown();
  void* p = &p;
  EXPECT_EQ(GetHeap(&p, 16, 0), -5);
  EXPECT_EQ(GetHeapLarge(&p, 16, 0), -5);
  EXPECT_EQ(FreeHeap(&p), -5);
  // Without a system none of the three calls touches the pointer, unlike a failed request to an
  // existing heap, which clears it.
  EXPECT_EQ(p, static_cast<void*>(&p));
  void* none = nullptr;
  // The null pointer is tested before the missing system, hence -3 and not -5.
  EXPECT_EQ(FreeHeap(&none), -3);
  EXPECT_EQ(CheckValidHeap(&p), 0);
  EXPECT_EQ(GetGameHeap(), nullptr);
  EXPECT_EQ(GetHeapBlockSize(&p), 0u);
  EXPECT_EQ(CheckLiveHeapBlock(&p), 0);
}

TEST_F(GameHeapTest, HeapWithoutMemoryAnswersMinusFive) {
  // A size of nearly 4 GB that can't be had, so the object exists without a KdHeap behind it.
  HeapCntl heap(0xF0000000u, 16);
  void* p = &p;
  EXPECT_EQ(heap.GetPointerToHeap(), nullptr);
  EXPECT_EQ(heap.GetHeap(&p, 16, 0, 0), -5);
  EXPECT_EQ(p, nullptr);
  // p is null after the failed request, yet the answer is -5: here the missing memory is tested
  // first.
  EXPECT_EQ(heap.FreeHeap(&p), -5);
  EXPECT_EQ(heap.GetMaxFreeSize(), 0u);
  EXPECT_EQ(heap.GetFreeSpace(), 0u);
  // A game system without heaps answers -5 too, and leaves the pointer to free as it was.
  GameSystem bare;
  void* q = &q;
  EXPECT_EQ(bare.GetHeap(&p, 16, 0, 0), -5);
  EXPECT_EQ(bare.FreeHeap(&q), -5);
  EXPECT_EQ(q, static_cast<void*>(&q));
}

TEST_F(GameHeapTest, RecordsKeepCallerAndFlagsAndTheDestructorReturnsEverything) {
  // Taken before the heap exists, so the comparison at the end covers its area, its blocks and its
  // records.
  std::size_t arena_before = ee::ArenaBytesInUse();
  auto* heap = new HeapCntl(0x2000, 16);
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  ASSERT_EQ(heap->GetHeap(&a, 64, 3, 0x1234), 1);
  ASSERT_EQ(heap->GetHeap(&b, 128, 0, 0), 1);
  ASSERT_EQ(heap->GetHeap(&c, 256, 0, 0), 1);
  const HeapInfo* first = heap->GetFirstRecord();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->address, a);
  EXPECT_EQ(first->caller, 0x1234u);
  EXPECT_EQ(first->flags, 3u);
  EXPECT_EQ(first->size, 64u);
  // Records are linked in the order of the requests, oldest first.
  EXPECT_EQ(first->next->address, b);
  // Freeing the newest, then the oldest, keeps the list whole for the one between.
  EXPECT_EQ(heap->FreeHeap(&c), 1);
  EXPECT_EQ(heap->FreeHeap(&a), 1);
  EXPECT_EQ(heap->CheckValidPointer(b), 1);
  EXPECT_EQ(heap->CheckValidPointer(a), 0);
  // The member answers -6 to a second free, where the free function answers -3.
  EXPECT_EQ(heap->FreeHeap(&a), -6);
  void* d = nullptr;
  // b is the only record left, so the new one has to be linked behind it after both ends of the
  // list were removed.
  ASSERT_EQ(heap->GetHeap(&d, 32, 0, 0), 1);
  EXPECT_EQ(heap->CheckValidPointer(d), 1);
  // b and d are still allocated; the destructor has to release them too.
  delete heap;
  EXPECT_EQ(ee::ArenaBytesInUse(), arena_before);
}

// Kept out of line so that the call to GetHeap sits at an address of its own. If it were inlined
// or left by a jump, the recorded caller would lie in the test body and the range check would
// fail.
__attribute__((noinline)) int GetHeapFromHere(void** p) {
  int r = GetHeap(p, 40, 9);
  asm volatile("");  // a real call, not a tail jump
  return r;
}

TEST_F(GameHeapTest, FreeFunctionRecordsTheAddressOfItsCall) {
  void* p = nullptr;
  ASSERT_EQ(GetHeapFromHere(&p), 1);
  // The caller address lies inside GetHeapFromHere, a few bytes after its start.
  auto fn = static_cast<u32>(reinterpret_cast<std::uintptr_t>(&GetHeapFromHere));
  // 40 bytes go to the small heap, which is new, so its first record is this block's.
  const HeapInfo* rec = Small().GetFirstRecord();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->address, p);
  EXPECT_EQ(rec->flags, 9u);
  EXPECT_GT(rec->caller, fn);
  EXPECT_LT(rec->caller, fn + 64);
  // The call instruction itself: 5 bytes before the return address, opcode 0xE8.
  EXPECT_EQ(*ee::Ptr<u8>(rec->caller), 0xE8);
}

}  // namespace
