// The effect kernel on small sequence archives and a one-model graphic source: effects put and
// their handles, end counts, births by start time, interval and inhibit time, life times, start
// delays, the halt countdown, the momentum registry and rows, and running out of memory.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "momentum_scene.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_heap.h"
#include "support/formats/effect_sequence_builder.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_effect_system.h"
#include "tl/tl_momentum.h"

namespace {

using fixture::SequenceList;

constexpr int kRecordId = 33;  // an id the built-in table leaves without a function

struct Call {
  s32 counter;     // the effect's Counter when called
  s32 my_counter;  // the small effect's MyCounter
  u32 siid;
  f32 inner[16];
  u32 param1;
};
std::vector<Call> g_calls;

int Record(TlEffectSystem*, TlEffect* e, TlSmallEffect* s, TlMomentumInfo* row, TlMomentumMatrix*) {
  Call c{e->Counter, s->MyCounter, static_cast<u32>(s->SIID), {}, TlMB_ParamU32(row, 1)};
  std::copy(s->InnerMatrix, s->InnerMatrix + 16, c.inner);
  s->InnerMatrix[12] = 5.0f;  // dirtied, so a reset shows
  g_calls.push_back(c);
  return 1;
}

class EffectKernel : public tltest::KernelScene {
 protected:
  void SetUp() override {
    tltest::KernelScene::SetUp();
    g_calls.clear();
    ASSERT_EQ(system_->MomentumFunctionAttach(Record, kRecordId), 1);
  }

  // A sequence of one effect from source 7 whose small effects carry one recording row.
  static fixture::EffectSequence One(fixture::SmallEffectInfo info, fixture::MomentumRow row = {.id = kRecordId}) {
    return Rows({row}, info);
  }
  // Effect counters of the birth batches seen: a newborn is first called with MyCounter 0, after
  // its effect's Counter has advanced past the birth frame.
  static std::vector<s32> Batches() {
    std::vector<s32> out;
    for (const Call& c : g_calls) {
      if (c.my_counter == 0 && c.siid == 0) out.push_back(c.counter - 1);
    }
    return out;
  }
};

TEST_F(EffectKernel, BirthBatchesFollowStartTimeIntervalAndInhibitTime) {
  struct Case {
    const char* name;
    fixture::SmallEffectInfo info;
    std::vector<s32> batches;
  };
  const std::vector<Case> cases = {
      {"one batch without an interval", {.start_time = 5, .birth_interval = 0}, {5}},
      {"every tenth frame while inhibit time allows", {.start_time = 5, .birth_interval = 10, .inhibit_time = 25}, {5, 15, 25}},
      {"no limit with a negative inhibit time", {.start_time = 0, .birth_interval = 20, .inhibit_time = -1}, {0, 20, 40}},
      {"no batch with a negative birth rate", {.start_time = 0, .birth_rate = -1.0f}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    system_->EffectEraseAll();
    ASSERT_NE(Put(One(c.info)), 0u);
    Run(50);
    EXPECT_EQ(Batches(), c.batches);
  }
}

TEST_F(EffectKernel, BatchesBirthNumBirthSmallEffectsNumbered) {
  ASSERT_NE(Put(One({.num_birth = 3})), 0u);
  Run(1);
  ASSERT_EQ(g_calls.size(), 3u);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(g_calls[i].siid, i);
  EXPECT_EQ(system_->_tles_EntrySse, 3);
}

TEST_F(EffectKernel, SmallEffectRunsThroughItsLifeTimeThenIsErased) {
  ASSERT_NE(Put(One({.life_time = 3})), 0u);
  Run(6);
  std::vector<s32> lived;
  for (const Call& c : g_calls) lived.push_back(c.my_counter);
  EXPECT_EQ(lived, (std::vector<s32>{0, 1, 2, 3}));
  EXPECT_EQ(system_->_tles_EntrySse, 0);
  EXPECT_EQ(system_->_tles_EntrySge, 1);  // the effect stays until erased
}

TEST_F(EffectKernel, InnerMatrixIsUnitAtEveryCall) {
  ASSERT_NE(Put(One({})), 0u);
  Run(3);
  ASSERT_EQ(g_calls.size(), 3u);
  for (const Call& c : g_calls) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c.inner[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  }
}

TEST_F(EffectKernel, StartDelayOnlyCountsItsFrames) {
  const u32 h = Put(One({}), 4);
  Run(4);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(system_->_tles_pSgeTop->Effect.Counter, 0);
  EXPECT_EQ(system_->_tles_pSgeTop->Effect.StartCounter, 4);
  Run(1);
  ASSERT_EQ(Batches(), (std::vector<s32>{0}));
  EXPECT_EQ(system_->EffectIsEnd(h), 0);
}

TEST_F(EffectKernel, HaltWithTimeIdlesThatManyFramesPlusOne) {
  ASSERT_NE(Put(One({.birth_interval = 1})), 0u);
  system_->_tles_Halt = 1;
  system_->_tles_Time = 2;
  Run(3);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(system_->_tles_Halt, 0);
  Run(1);
  EXPECT_EQ(g_calls.size(), 1u);
  system_->_tles_Halt = 1;
  system_->_tles_Time = -1;
  Run(10);
  EXPECT_EQ(g_calls.size(), 1u);  // an open halt waits for the flag
}

TEST_F(EffectKernel, HandlesRiseByOnePerPutAndEndWithErasure) {
  EXPECT_EQ(system_->EffectIsEnd(0), 1);
  const u32 h1 = Put(One({}));
  fixture::EffectSequence lone;
  lone.records = {{.local_id = 1}};
  EXPECT_EQ(Put(lone), 0u);  // one list: nothing put, the counter still advances
  fixture::EffectSequence unnamed = One({});
  unnamed.lists[0].effect.sse_no = 9;
  EXPECT_EQ(Put(unnamed), 0u);
  fixture::EffectSequence twice = One({});
  twice.lists.push_back(twice.lists[0]);
  const u32 h4 = Put(twice);
  EXPECT_EQ(h4, h1 + 3);
  EXPECT_EQ(system_->_tles_EntrySge, 3);
  EXPECT_EQ(system_->EffectIsEnd(h4), 0);
  EXPECT_EQ(system_->EffectErase(h4), 1);
  EXPECT_EQ(system_->EffectIsEnd(h4), 1);
  EXPECT_EQ(system_->EffectIsEnd(h1), 0);
  EXPECT_EQ(system_->_tles_EntrySge, 1);
  u32 words[4] = {};
  EXPECT_EQ(system_->EffectPut(words, nullptr, 0, VD3D_OBJECT3D_DRAW_TYPE_SIMPLE), 0u);
  EXPECT_EQ(system_->EffectPut(nullptr, nullptr, 0, VD3D_OBJECT3D_DRAW_TYPE_SIMPLE), 0u);
  EXPECT_EQ(Put(One({})), h4 + 1);  // refused archives do not advance it
}

TEST_F(EffectKernel, EndCountRecordsApplyToTheEffectsAfterThem) {
  struct Case {
    const char* name;
    std::vector<SequenceList> lists;
    std::vector<s32> ends;
  };
  const SequenceList fx = SequenceList::Effect({.tle_id = kSourceId, .sse_no = 1});
  const std::vector<Case> cases = {
      {"a count after every effect", {fx, fx, SequenceList::EndCount(30)}, {-1, -1}},
      {"a count between two effects", {fx, SequenceList::EndCount(30), fx}, {-1, 30}},
      {"a later count replaces it", {SequenceList::EndCount(30), fx, SequenceList::Other(), SequenceList::EndCount(4), fx}, {30, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_->EffectEraseAll();
    fixture::EffectSequence s = One({});
    s.lists = c.lists;
    ASSERT_NE(Put(s), 0u);
    std::vector<s32> ends;
    for (TlSge* g = system_->_tles_pSgeTop; g; g = g->pNext) ends.push_back(g->Effect.EndCount);
    EXPECT_EQ(ends, c.ends);
  }
}

TEST_F(EffectKernel, EffectIsErasedWhenItsCounterReachesTheEndCount) {
  fixture::EffectSequence s = One({.birth_interval = 1});
  s.lists.insert(s.lists.begin(), SequenceList::EndCount(3));
  const u32 h = Put(s);
  Run(3);
  EXPECT_EQ(system_->EffectIsEnd(h), 0);
  EXPECT_EQ(system_->_tles_EntrySse, 3);
  Run(1);
  EXPECT_EQ(system_->EffectIsEnd(h), 1);
  EXPECT_EQ(system_->_tles_EntrySse, 0);
}

TEST_F(EffectKernel, RowsNamingUnknownIdsOrLyingPastTheRecordAreSkipped) {
  fixture::EffectSequence s = One({});
  s.records[0].rows = {{.id = 36}, {.id = kRecordId, .params = {11, 22}}, {.id = kRecordId, .params = {1}, .param_num = 9}};
  ASSERT_NE(Put(s), 0u);
  Run(2);
  ASSERT_EQ(g_calls.size(), 2u);  // one row per frame: the unknown id and the row past the end are not run
  EXPECT_EQ(g_calls[0].param1, 22u);
}

TEST_F(EffectKernel, ParametersPastParamNumReadAsZero) {
  fixture::EffectSequence s = One({}, {.id = kRecordId, .params = {11}});
  ASSERT_NE(Put(s), 0u);
  Run(1);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].param1, 0u);
}

TEST_F(EffectKernel, NoBirthsWithoutARegisteredSource) {
  fixture::EffectSequence s = One({.birth_interval = 1});
  ASSERT_NE(Put(s), 0u);
  ASSERT_EQ(system_->EffectSourceErase(kSourceId), 1);
  EXPECT_EQ(system_->EffectSourceErase(kSourceId), 0);
  ASSERT_NE(Put(s), 0u);
  Run(2);
  EXPECT_EQ(system_->_tles_EntrySse, 0);
  ASSERT_EQ(system_->EffectSourceAttach(&source_), kSourceId);
  EXPECT_EQ(system_->EffectSourceAttach(&source_), -1);
  Run(1);
  EXPECT_EQ(system_->_tles_EntrySse, 1);
}

TEST_F(EffectKernel, RunningOutOfMemoryEndsTheBirthBatch) {
  ASSERT_NE(Put(One({.num_birth = 0x7FFFFFFF})), 0u);
  Run(1);  // returns: the batch stops at the first failed allocation
  EXPECT_GT(system_->_tles_EntrySse, 0);
  const s32 born = system_->_tles_EntrySse;
  system_->EffectEraseAll();
  EXPECT_EQ(system_->_tles_EntrySse, 0);
  ASSERT_NE(Put(One({.num_birth = 0x7FFFFFFF})), 0u);
  Run(1);
  EXPECT_EQ(system_->_tles_EntrySse, born);  // everything went back to the heap
}

TEST(EffectKernelInactive, WithoutAHeapEveryOperationAnswersItsFailure) {
  TlEffectSystem s(nullptr, 128, 256);
  EXPECT_EQ(s._tles_Init, 0);
  u32 words[4] = {KdTag("KDCA")};
  EXPECT_EQ(s.EffectPut(words, nullptr, 0, VD3D_OBJECT3D_DRAW_TYPE_SIMPLE), 0u);
  EXPECT_EQ(s.EffectIsEnd(1), 1);
  EXPECT_EQ(s.EffectErase(1), 0);
  EXPECT_EQ(s.EffectSourceAttach(nullptr), -1);
  EXPECT_EQ(s.ServerExecute(), 0);
  EXPECT_EQ(s.ServerDraw(), 0);
  EXPECT_EQ(s.MomentumFunctionAttach(Record, 1), 0);
}

}  // namespace
