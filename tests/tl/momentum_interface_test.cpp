// The momentum interface: the calling window, frame numbers within it, the sine helper, the
// registry's refusal of a second registration, the built-in table and the cleared state.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "kaldo/kd_heap.h"
#include "kaldo/kd_math.h"
#include "tl/tl_momentum.h"

namespace {

// Timing and sine helpers are checked on hand-filled rows and effects, and the function registry
// on a TlEffectSystem built in a small private heap. The registry tests attach functions by id,
// look them up again and walk the bucket lists directly to see their order. FnA and FnB serve only
// as distinguishable pointers; no test here calls them.
int FnA(TlEffectSystem*, TlEffect*, TlSmallEffect*, TlMomentumInfo*, TlMomentumMatrix*) { return 1; }
// The differing return value keeps the two bodies distinct, so a linker that merges identical
// functions cannot give both one address.
int FnB(TlEffectSystem*, TlEffect*, TlSmallEffect*, TlMomentumInfo*, TlMomentumMatrix*) { return 2; }

TEST(MomentumInterface, CallingWindowIncludesBothBounds) {
  struct Case {
    s32 start, end, counter;
    int in;
  };
  // An end of -1 leaves the window open, so counter 100000 is still inside. A start of -1 switches
  // the window off altogether: counter 99 counts as inside although the end is 5.
  const Case cases[] = {
      {10, 20, 9, 0}, {10, 20, 10, 1}, {10, 20, 20, 1}, {10, 20, 21, 0},
      {10, -1, 9, 0}, {10, -1, 10, 1}, {10, -1, 100000, 1},
      {-1, 5, 0, 1},  {-1, 5, 99, 1},
  };
  for (const Case& c : cases) {
    TlMomentumInfo row{};
    row.StartTime = c.start;
    row.EndTime = c.end;
    TlSmallEffect s{};
    s.MyCounter = c.counter;
    EXPECT_EQ(TlES_IsInCallingTime(&s, &row), c.in) << c.start << " " << c.end << " " << c.counter;
    EXPECT_EQ(TlES_IsInCallingTime(nullptr, &row), 0);
    EXPECT_EQ(TlES_IsInCallingTime(&s, nullptr), 0);
  }
}

TEST(MomentumInterface, FrameWithinTheWindow) {
  TlMomentumInfo row{};
  TlSmallEffect s{};
  s.MyCounter = 15;
  row.StartTime = 10;
  // 15 - 10 = 5. With a start of -1 the counter is returned as it is, not as 15 + 1.
  EXPECT_EQ(TlMB_MyCounterGet(&s, &row), 5);
  row.StartTime = -1;
  EXPECT_EQ(TlMB_MyCounterGet(&s, &row), 15);
}

TEST(MomentumInterface, SineTurnsOncePerCycle) {
  // Frame 15 of 60 is a quarter turn, where the sine is 1: 0.5 + 2 x 1 = 2.5. At frame 45 it is
  // -1, giving -1.5.
  EXPECT_NEAR(TlMB_SinValue(60, 0, 2.0f, 0.5f, 15), 2.5f, 1e-4f);   // a quarter turn
  EXPECT_NEAR(TlMB_SinValue(60, 0, 2.0f, 0.5f, 45), -1.5f, 1e-4f);  // three quarters
  // 16384 is a quarter turn as start angle. Frame 60 completes one cycle and returns to it, so the
  // result is the peak again.
  EXPECT_NEAR(TlMB_SinValue(60, 16384, 2.0f, 0.5f, 60), 2.5f, 1e-4f);
  // Without a cycle the wave stays at its start angle.
  EXPECT_NEAR(TlMB_SinValue(0, 16384, 2.0f, 0.5f, 7), 2.5f, 1e-4f);
  EXPECT_NEAR(TlMB_SinValue(0, 0, 2.0f, 0.5f, 7), 0.5f, 1e-4f);
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    area_ = std::make_unique<u8[]>(64 * 1024 + 64);
    // Moves up to the next 64-byte boundary, which the 64 spare bytes allow for. An address 16
    // past a boundary advances by 48; the outer remainder turns 64 into 0 for one already aligned.
    u8* a = area_.get() + (64 - reinterpret_cast<uintptr_t>(area_.get()) % 64) % 64;
    heap_ = std::make_unique<KdHeap>(a, 64 * 1024, 16);
    system_ = std::make_unique<TlEffectSystem>(heap_.get(), 128, 256);
  }
  // Members are destroyed in reverse order, so the system goes before its heap and the heap before
  // its memory. Keep this order.
  std::unique_ptr<u8[]> area_;
  std::unique_ptr<KdHeap> heap_;
  std::unique_ptr<TlEffectSystem> system_;
};

// Ids with the same last digit share a bucket, so 21, 1 and 31 form one list and the duplicate
// check has to search its whole length.
TEST_F(Registry, SecondRegistrationOfAnIdIsRefusedWhereverItsNodeLies) {
  TlEffectSystem& s = *system_;
  ASSERT_EQ(s.MomentumFunctionAttach(FnA, 21), 1);
  EXPECT_EQ(s.MomentumFunctionAttach(FnB, 21), 0);  // 21 alone, so also the last node
  ASSERT_EQ(s.MomentumFunctionAttach(FnB, 1), 1);
  ASSERT_EQ(s.MomentumFunctionAttach(FnB, 31), 1);
  EXPECT_EQ(s.MomentumFunctionAttach(FnB, 21), 0);  // now the first of three
  EXPECT_EQ(s.MomentumFunctionAttach(FnA, 31), 0);  // the last of three
  EXPECT_EQ(s._momentumFunctionGet(21), &FnA);
  EXPECT_EQ(s._momentumFunctionGet(31), &FnB);
  // 11 falls into the same bucket but was not attached, so a lookup must compare ids and not just
  // find a filled bucket.
  EXPECT_EQ(s._momentumFunctionGet(11), nullptr);
  EXPECT_EQ(s.MomentumFunctionAttach(FnA, -1), 0);
  EXPECT_EQ(s._momentumFunctionGet(-1), nullptr);
  std::vector<u32> bucket1;
  for (TlMFList* n = s._tles_pMFL[1]; n; n = n->pNext) bucket1.push_back(n->MomID);
  // New nodes go to the end, and the refused attempts left none behind.
  EXPECT_EQ(bucket1, (std::vector<u32>{21, 1, 31}));
  s.MomentumFunctionEraseAll();
  EXPECT_EQ(s._momentumFunctionGet(21), nullptr);
  EXPECT_EQ(s.MomentumFunctionAttach(FnB, 21), 1);
}

TEST_F(Registry, BuiltInTableListsNinetyIdsAndRegistersOnlyBuiltFunctions) {
  std::vector<s32> ids;
  // An id of -1 ends the table and is not counted.
  for (const TlMF_FunctionTable* r = TlMF_SystemMomentumTable; r->MomentumID != -1; ++r) ids.push_back(r->MomentumID);
  ASSERT_EQ(ids.size(), 90u);
  EXPECT_EQ(ids.front(), 0);
  EXPECT_EQ(ids[33], 35);
  EXPECT_EQ(ids[70], 517);  // 517 comes before 516
  EXPECT_EQ(ids[71], 516);
  EXPECT_EQ(ids.back(), 1508);
  for (s32 free_id : {33, 34, 36, 37, 38, 505, 1503}) EXPECT_EQ(std::count(ids.begin(), ids.end(), free_id), 0) << free_id;
  EXPECT_EQ(TlMF_SystemMomentumSetAll(nullptr), 0);
  ASSERT_EQ(TlMF_SystemMomentumSetAll(system_.get()), 1);
  for (const TlMF_FunctionTable* r = TlMF_SystemMomentumTable; r->MomentumID != -1; ++r) {
    // A row without a function would pass too, because looking up an unregistered id answers null.
    EXPECT_EQ(system_->_momentumFunctionGet(r->MomentumID), r->Func) << r->MomentumID;
  }
}

// Every row of the built-in table has its function, and a bucket holds its ids in table order.
TEST_F(Registry, TheFullTableFillsBucketZeroInTableOrder) {
  for (const TlMF_FunctionTable* r = TlMF_SystemMomentumTable; r->MomentumID != -1; ++r) {
    EXPECT_NE(r->Func, nullptr) << r->MomentumID;
  }
  ASSERT_EQ(TlMF_SystemMomentumSetAll(system_.get()), 1);
  std::vector<u32> bucket0;
  for (TlMFList* n = system_->_tles_pMFL[0]; n; n = n->pNext) bucket0.push_back(n->MomID);
  EXPECT_EQ(bucket0, (std::vector<u32>{0, 10, 20, 30, 40, 50, 500, 510, 1000, 1500}));
  std::vector<u32> bucket7;
  for (TlMFList* n = system_->_tles_pMFL[7]; n; n = n->pNext) bucket7.push_back(n->MomID);
  // 37 is missing because the table leaves that id free.
  EXPECT_EQ(bucket7, (std::vector<u32>{7, 17, 27, 47, 57, 507, 517, 1007, 1507}));
}

TEST(MomentumInterface, ClearedMatrixAndMasterMatrixAccess) {
  TlMomentumMatrix mm;
  // Filled with a non-zero pattern first, so the zeros and ones found later must come from the
  // clearing.
  for (u32& w : mm.u32_) w = 0xDEADBEEF;
  mm.MomFuncCache = FnA;
  EXPECT_EQ(TlES_ClearMomentumMatrix(nullptr), 0);
  ASSERT_EQ(TlES_ClearMomentumMatrix(&mm), 1);
  EXPECT_EQ(mm.TraX, 0.0f);
  EXPECT_EQ(mm.s32_[5], 0);
  EXPECT_EQ(mm.SclZ, 1.0f);
  // 0x3F800000 is the bit pattern of 1.0f: scale is cleared to one, not to zero.
  EXPECT_EQ(mm.u32_[6], 0x3F800000u);
  EXPECT_EQ(mm.MomFuncCache, nullptr);

  TlEffect e{};
  // With pMasterMat null the effect's own matrix is used; a pointer set there takes precedence.
  EXPECT_EQ(TlMB_GetPtrMasterMatrix(&e), e.MasterMatrix);
  f32 own[16] = {};
  e.pMasterMat = own;
  EXPECT_EQ(TlMB_GetPtrMasterMatrix(&e), own);
  EXPECT_EQ(TlMB_GetPtrMasterMatrix(nullptr), nullptr);
  KdPoint p = TlMB_GetNodeWorldPos(&e, 0, nullptr);  // no coordinate object
  EXPECT_EQ(p.w, 0.0f);
  EXPECT_EQ(TlMB_GetPtrObject(nullptr), nullptr);
  EXPECT_EQ(TlMB_SmallEffectTextureGet(nullptr), nullptr);
}

}  // namespace
