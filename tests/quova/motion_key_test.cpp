// Motion keys: pair search, rates, every interpolator, and the element readers over slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "quova/qv_motion.h"

namespace {

const QVS_KEY_F3 kF3[] = {{0, {0, 0, 0}}, {10, {10, 20, 30}}, {20, {20, 0, -10}}};

TEST(MotionKeys, PairSearchAndRate) {
  struct Case {
    float frame;
    u32 k1, k2;
    float rate;
  };
  const Case cases[] = {
      {0.0f, 0, 10, 0.0f},  {9.99f, 0, 10, 0.999f}, {10.0f, 10, 20, 0.0f},
      {15.0f, 10, 20, 0.5f}, {20.0f, 20, 0, 0.0f},   {25.0f, 20, 0, 5.0f},  // last key pairs with key 0, undivided
      {-3.0f, 0, 10, 0.0f},  // frames before 0 clamp to 0
  };
  for (const Case& c : cases) {
    void *a, *b;
    float rate;
    _qvGetMotionLinearKeys(const_cast<QVS_KEY_F3*>(kF3), sizeof(QVS_KEY_F3), 3, c.frame, &a, &b, &rate);
    EXPECT_EQ(static_cast<QVS_KEY_F3*>(a)->frame, c.k1) << c.frame;
    EXPECT_EQ(static_cast<QVS_KEY_F3*>(b)->frame, c.k2) << c.frame;
    EXPECT_NEAR(rate, c.rate, 1e-4) << c.frame;
  }
  EXPECT_EQ(_qvMotionSearchKey(const_cast<QVS_KEY_F3*>(kF3), sizeof(QVS_KEY_F3), 3, 0xFFFFFFFFu), 2u);
  QVS_KEY_SA1 k16[] = {{0, 0}, {0xFFF0, 0}};
  EXPECT_EQ(_qvMotionSearchKey16(k16, sizeof(QVS_KEY_SA1), 2, 0xFFF5), 1u);
}

TEST(MotionKeys, LinearFloatExtrapolatesPastTheLastKey) {
  float v[3];
  qvMotionIntLinearF3(const_cast<QVS_KEY_F3*>(kF3), 3, 15.0f, v);
  EXPECT_FLOAT_EQ(v[0], 15.0f);
  EXPECT_FLOAT_EQ(v[1], 10.0f);
  EXPECT_FLOAT_EQ(v[2], 10.0f);
  qvMotionIntLinearF3(const_cast<QVS_KEY_F3*>(kF3), 3, 25.0f, v);
  EXPECT_FLOAT_EQ(v[0], 20.0f + 5.0f * (0.0f - 20.0f));
  EXPECT_FLOAT_EQ(v[2], -10.0f + 5.0f * (0.0f + 10.0f));
}

TEST(MotionKeys, AnglesTakeTheShortWay) {
  QVS_KEY_A1 a1[] = {{0, 65000}, {10, 500}};
  struct Case {
    float frame;
    s32 want;
  };
  for (const Case& c : {Case{5.0f, 65518}, Case{7.5f, 65777}, Case{0.0f, 65000}}) {
    s32 v = 0;
    qvMotionIntLinearA1(a1, 2, c.frame, &v);
    EXPECT_EQ(v, c.want) << c.frame;
  }
  QVS_KEY_A3 a3[] = {{0, {65000, 0, 100}}, {10, {500, -100, 100}}};
  s32 v3[3];
  qvMotionIntLinearA3(a3, 2, 5.0f, v3);
  EXPECT_EQ(v3[0], 65518);
  EXPECT_EQ(v3[1], -50);
  EXPECT_EQ(v3[2], 100);
  QVS_KEY_SA3 sa3[] = {{0, {32000, 0, 0}}, {8, {-32000, 16, 0}}};
  s16 s3[3];
  qvMotionIntLinearSA3(sa3, 2, 4.0f, s3);
  EXPECT_EQ(s3[0], static_cast<s16>(32000 + 768));  // through 32767/-32768, low 16 bits kept
  EXPECT_EQ(s3[1], 8);
  QVS_KEY_SA1 sa1[] = {{0, 32000}, {8, -32000}};
  s16 s1;
  qvMotionIntLinearSA1(sa1, 2, 8.0f, &s1);
  EXPECT_EQ(s1, -32000);
}

TEST(MotionKeys, EventsStepAndOneKeyArraysHold) {
  QVS_KEY_EV ev[] = {{0, 1}, {10, 0}};
  for (int f = 0; f < 10; ++f) {
    u16 v = 9;
    qvMotionIntEvent(ev, 2, static_cast<float>(f) + 0.5f, &v);
    EXPECT_EQ(v, 1) << f;
  }
  u16 v = 9;
  qvMotionIntEvent(ev, 2, 10.0f, &v);
  EXPECT_EQ(v, 0);
  QVS_KEY_EV one_ev[] = {{4, 7}};
  QVS_KEY_A1 one_a1[] = {{4, 1234}};
  QVS_KEY_F3 one_f3[] = {{4, {1, 2, 3}}};
  for (float f : {0.0f, 4.0f, 100.0f}) {
    qvMotionIntEvent(one_ev, 1, f, &v);
    EXPECT_EQ(v, 7);
    s32 a = 0;
    qvMotionIntLinearA1(one_a1, 1, f, &a);
    EXPECT_EQ(a, 1234);
    float p[3];
    qvMotionIntLinearF3(one_f3, 1, f, p);
    EXPECT_FLOAT_EQ(p[1], 2.0f);
    qvMotionIntOverhauserF3(one_f3, 1, f, p);
    EXPECT_NEAR(p[2], 3.0f, 1e-4);
  }
}

TEST(MotionKeys, SplinePassesThroughKeysAndWrapsNeighbours) {
  QVS_KEY_F3 k[] = {{0, {0, 0, 0}}, {10, {10, 0, 0}}, {20, {0, 0, 0}}, {30, {-10, 0, 0}}};
  float p[3];
  for (u32 i = 0; i < 4; ++i) {
    qvMotionIntOverhauserF3(k, 4, static_cast<float>(k[i].frame), p);
    EXPECT_NEAR(p[0], k[i].v[0], 1e-4);
  }
  // First segment: P0 is the last key (-10), so at t = 0.5 the value is
  // w0*(-10) + w1*0 + w2*10 + w3*0 with w0 = -0.0625, w2 = 0.5625.
  qvMotionIntOverhauserF3(k, 4, 5.0f, p);
  EXPECT_NEAR(p[0], 0.625f + 5.625f, 1e-4);
}

TEST(MotionKeys, SplineEndSegmentsWrapToTheFirstKeys) {
  QVS_KEY_F3 k[] = {{0, {0, 0, 0}}, {10, {10, 0, 0}}, {20, {0, 0, 0}}, {30, {-10, 0, 0}}};
  struct Case {
    float frame;
    float want;  // weights w0..w3 over P0..P3
  };
  const Case cases[] = {
      // Last inner segment: P3 wraps to key 0; t = 0.5, w = (-1/16, 9/16, 9/16, -1/16).
      {25.0f, -0.0625f * 10 + 0.5625f * 0 + 0.5625f * -10 + -0.0625f * 0},
      // Past the last key: P2, P3 are keys 0 and 1 and the divisor is 1, so t = 5 and
      // w = (-40, 126, -135, 50).
      {35.0f, -40.0f * 0 + 126.0f * -10 + -135.0f * 0 + 50.0f * 10},
  };
  for (const Case& c : cases) {
    float p[3];
    qvMotionIntOverhauserF3(k, 4, c.frame, p);
    EXPECT_NEAR(p[0], c.want, 1e-3) << c.frame;
  }
}

TEST(MotionKeys, FarOffKeysAndFramesStayDefined) {
  // Angles at the ends of the 32-bit range differ by 1 on the circle.
  QVS_KEY_A1 a1[] = {{0, INT32_MIN}, {10, INT32_MAX}};
  s32 v = 0;
  qvMotionIntLinearA1(a1, 2, 10.0f, &v);
  EXPECT_EQ(v, INT32_MAX);  // key 2 itself at rate 0
  // A huge frame past the last key gives a huge undivided rate: the result saturates.
  QVS_KEY_A1 b1[] = {{0, 0}, {10, 30000}};
  qvMotionIntLinearA1(b1, 2, 1e12f, &v);
  EXPECT_EQ(v, INT32_MIN);  // from 30000 towards 0 the short way is negative
  float f[3];
  qvMotionIntLinearF3(const_cast<QVS_KEY_F3*>(kF3), 3, 1e12f, f);
  EXPECT_EQ(_qvMotionSearchKey(const_cast<QVS_KEY_F3*>(kF3), sizeof(QVS_KEY_F3), 3, 0xFFFFFF00u), 2u);
  qvMotionIntOverhauserF3(const_cast<QVS_KEY_F3*>(kF3), 3, -1e12f, f);
  EXPECT_NEAR(f[0], 0.0f, 1e-4);  // negative frames evaluate at 0
}

TEST(MotionKeys, EmptyKeyArraysLeaveTheDestination) {
  const QvMotionIntFunc fns[] = {qvMotionIntLinearF3, qvMotionIntOverhauserF3, qvMotionIntLinearA3,
                                 qvMotionIntLinearA1, qvMotionIntLinearSA3,    qvMotionIntLinearSA1,
                                 qvMotionIntLinearQ,  qvMotionIntEvent};
  for (QvMotionIntFunc fn : fns) {
    u8 keys[4] = {};
    u32 dst[4] = {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u};
    fn(keys, 0, 3.0f, dst);
    for (u32 w : dst) EXPECT_EQ(w, 0xA5A5A5A5u);
  }
}

TEST(MotionKeys, QuaternionKeysBlendAlongTheShorterArc) {
  // Identity to a half turn about X, stored negated so the blend must flip it.
  QVS_KEY_Q k[] = {{0, 1.0f, {0, 0, 0}}, {10, 0.0f, {-1.0f, 0, 0}}};
  QVS_QUATERNION q{};
  qvMotionIntLinearQ(k, 2, 0.0f, &q);
  EXPECT_NEAR(q.re, 1.0f, 1e-5);
  qvMotionIntLinearQ(k, 2, 5.0f, &q);
  EXPECT_NEAR(q.re, 0.70710678f, 1e-3);
  EXPECT_NEAR(q.im[0], 0.70710678f, 1e-3);
  QVS_KEY_Q one[] = {{3, 0.0f, {0, 1.0f, 0}}};
  qvMotionIntLinearQ(one, 1, 50.0f, &q);
  EXPECT_NEAR(q.im[1], 1.0f, 1e-5);
}

// A two-node motion with position and 16-bit angle elements, built in memory.
struct TwoNodeMotion {
  QVS_KEY_F3 pos0[2] = {{0, {0, 0, 0}}, {10, {10, 10, 10}}};
  QVS_KEY_SA3 ang1[1] = {{0, {100, 200, 300}}};
  struct Entry {
    ee::Ptr32<void> key[2];
    u32 nbkeys[2];
  } entries[2];
  QVS_MOTION motion{};
  TwoNodeMotion() {
    entries[0] = {{pos0, nullptr}, {2, 0}};
    entries[1] = {{nullptr, ang1}, {0, 1}};
    motion.mdata = entries;
    motion.nbFrame = 10;
    motion.type = QV_MOTION_POS | QV_MOTION_SANG;
    motion.inp_fn = 2;
  }
};

TEST(MotionReaders, WalkNodeEntriesOfASlot) {
  TwoNodeMotion m;
  qvSetCurMotionInfoSlot(1);
  qvStartMotionEx(&m.motion, 5.0f);
  EXPECT_EQ(_qv_motinfo_ptr_, &_qv_motion_info_[1]);
  EXPECT_EQ(_qv_motinfo_ptr_->mdata_size, 16);
  EXPECT_EQ(_qv_motinfo_ptr_->nbframes, 10u);
  float pos[3] = {-1, -1, -1};
  short ang[3] = {-1, -1, -1};
  EXPECT_EQ(_qvGetMotionFloat3(pos), 1);
  EXPECT_FLOAT_EQ(pos[0], 5.0f);
  EXPECT_EQ(_qvGetMotionSangle3(ang), 0);  // node 0 has no angle keys
  EXPECT_EQ(ang[0], -1);
  EXPECT_EQ(_qv_motinfo_ptr_->cnt, 2u);
  qvSetNextMotionNodeEx();
  EXPECT_EQ(_qv_motinfo_ptr_->cnt, 0u);
  pos[0] = -1;
  EXPECT_EQ(_qvGetMotionFloat3(pos), 0);
  EXPECT_EQ(pos[0], -1.0f);
  EXPECT_EQ(_qvGetMotionSangle3(ang), 1);
  EXPECT_EQ(ang[2], 300);
  EXPECT_EQ(_qvGetMotionFloat3Dummy(pos), 0);
  EXPECT_EQ(_qv_motinfo_ptr_->cnt, 2u);  // dummies leave the element index alone
}

TEST(MotionReaders, ZeroKeyCountIsAbsentAndNullMotionIsEmpty) {
  TwoNodeMotion m;
  m.entries[0].nbkeys[0] = 0;  // key pointer set, but no keys
  qvSetCurMotionInfoSlot(0);
  qvStartMotionEx(&m.motion, 3.0f);
  float pos[3] = {7, 7, 7};
  EXPECT_EQ(_qvGetMotionFloat3(pos), 0);
  EXPECT_EQ(pos[0], 7.0f);
  qvStartMotionEx(nullptr, 3.0f);
  EXPECT_EQ(_qv_motinfo_ptr_->mdata, nullptr);
  EXPECT_EQ(_qv_motinfo_ptr_->type, 0u);
  EXPECT_EQ(_qv_motinfo_ptr_->mdata_size, 0);
}

// A motion record with no data but an element count: no key-count row is formed from the null
// data pointer (under UBSan an offset from null stops the test), and nothing is read.
TEST(MotionReaders, NullDataWithAnElementCountFormsNoRows) {
  QVS_MOTION m{};
  m.type = QV_MOTION_POS;
  m.inp_fn = 2;
  qvSetCurMotionInfoSlot(0);
  qvStartMotionEx(&m, 0.0f);
  EXPECT_EQ(_qv_motinfo_ptr_->key, nullptr);
  EXPECT_EQ(_qv_motinfo_ptr_->nbkeys, nullptr);
  float pos[3] = {7, 7, 7};
  EXPECT_EQ(_qvGetMotionFloat3(pos), 0);
  EXPECT_EQ(pos[0], 7.0f);
  qvSetNextMotionNodeEx();
  EXPECT_EQ(_qv_motinfo_ptr_->nbkeys, nullptr);
}

// One position element per entry, with the entries and the keys in one chunk-like block: the
// extent its container gives bounds what is read.
TEST(MotionReaders, ExtentKeepsEntriesAndKeysInsideTheMotionsChunk) {
  struct Block {
    u32 entry[2][2];  // per node: key-array address, key count
    QVS_KEY_F3 keys[2];
  };
  auto* b = static_cast<Block*>(ee::Memalign(16, sizeof(Block)));
  b->keys[0] = {0, {1, 2, 3}};
  b->keys[1] = {10, {11, 12, 13}};
  QVS_MOTION m{};
  m.mdata = b->entry;
  m.type = QV_MOTION_POS;
  m.inp_fn = 1;
  struct Case {
    const char* what;
    u32 count0;          // first node's key count
    u32 size;            // extent bytes from the block's start
    int read0, read1;    // whether each node's position is read
  } const cases[] = {
      {"all inside", 2, sizeof(Block), 1, 1},
      {"key count running past the chunk", 3, sizeof(Block), 0, 1},
      {"keys cut short by the extent", 2, sizeof(Block) - 1, 0, 0},
      {"only the first entry inside, its keys outside", 1, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b->entry[0][0] = ee::Addr(&b->keys[0]);
    b->entry[0][1] = c.count0;
    b->entry[1][0] = ee::Addr(&b->keys[1]);
    b->entry[1][1] = 1;
    qvSetCurMotionInfoSlot(0);
    qvSetMotionDataExtent(0, b, c.size);
    qvStartMotionEx(&m, 0.0f);
    float pos[3] = {-1, -1, -1};
    EXPECT_EQ(_qvGetMotionFloat3(pos), c.read0);
    qvSetNextMotionNodeEx();
    EXPECT_EQ(_qvGetMotionFloat3(pos), c.read1);
  }
  // The extent held for one start only.
  b->entry[0][1] = 3;
  qvStartMotionEx(&m, 0.0f);
  float pos[3];
  EXPECT_EQ(_qvGetMotionFloat3(pos), 1);
  ee::Free(b);
}

// Inside a given extent, a node-entry table or a key array must start on a word: one moved off
// a word (as a damaged file can place it) is refused like data outside the extent.
TEST(MotionReaders, ExtentRefusesEntriesAndKeysOffAWord) {
  constexpr u32 kBytes = 96;
  u8* block = static_cast<u8*>(ee::Memalign(16, kBytes));
  const QVS_KEY_F3 keys[2] = {{0, {1, 2, 3}}, {10, {11, 12, 13}}};
  struct Case {
    const char* what;
    u32 entry_at;  // offsets inside the block
    u32 keys_at;
    int read;
  } const cases[] = {
      {"both on words", 0, 16, 1},
      {"entry table two bytes off", 2, 16, 0},
      {"entry table one byte off", 1, 16, 0},
      {"key array two bytes off", 0, 18, 0},
      {"key array three bytes off", 0, 19, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(block, 0, kBytes);
    const u32 entry[2] = {ee::Addr(block + c.keys_at), 2};
    std::memcpy(block + c.entry_at, entry, sizeof entry);
    std::memcpy(block + c.keys_at, keys, sizeof keys);
    QVS_MOTION m{};
    m.mdata = block + c.entry_at;
    m.type = QV_MOTION_POS;
    m.inp_fn = 1;
    qvSetCurMotionInfoSlot(0);
    qvSetMotionDataExtent(0, block, kBytes);
    qvStartMotionEx(&m, 0.0f);
    float pos[3] = {-1, -1, -1};
    EXPECT_EQ(_qvGetMotionFloat3(pos), c.read);
    EXPECT_EQ(pos[0], c.read ? 1.0f : -1.0f);
  }
  ee::Free(block);
}

TEST(MotionReaders, SplineChoiceSelectsTheTables) {
  TwoNodeMotion m;
  m.motion.inp_fn = 2 | 0x40;
  qvSetCurMotionInfoSlot(0);
  qvStartMotionEx(&m.motion, 0.0f);
  EXPECT_EQ(_qv_motinfo_ptr_->int_f3_func_p, &qvMotionIntOverhauserF3);
  EXPECT_EQ(_qv_motinfo_ptr_->int_a3_func_p, &qvMotionIntLinearA3);
  EXPECT_EQ(_qv_motinfo_ptr_->int_a1_func_p, &qvMotionIntLinearA1);
  EXPECT_EQ(_qv_motinfo_ptr_->mdata_size, 16);  // the spline bits are not part of the count
}

}  // namespace
