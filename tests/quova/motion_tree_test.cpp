// Motion playback over object trees: node poses from motions and motion links, the entries each
// node consumes, flagged and hidden nodes, events, the entry-count bound and camera motions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "quova/qvChunk.h"
#include "quova/qv_motion.h"
#include "support/formats/motion_builder.h"

namespace {

struct Stack {
  std::vector<u8> buf = std::vector<u8>(64 * 32 + 31);
  Stack() { qvInitMatrix(buf.data(), 32); }
};

// Motion builder returning the record as the library's type.
class MotionBuilder : public fixture::MotionBuilder {
 public:
  using fixture::MotionBuilder::MotionBuilder;
  QVS_MOTION* Build(u32 frames = 10, bool spline = false) {
    return static_cast<QVS_MOTION*>(fixture::MotionBuilder::Build(frames, spline));
  }
};

cnkobj Node(f32 x, f32 y, f32 z, QVS_CNK_MODEL* model) {
  cnkobj n{};
  n.model = model;
  n.pos[0] = x;
  n.pos[1] = y;
  n.pos[2] = z;
  n.scl[0] = n.scl[1] = n.scl[2] = 1.0f;
  return n;
}

// What the callbacks saw, per visited node.
struct Visit {
  cnkobj* node;
  f32 m[16];
  u32 entries0, entries1;  // node entries consumed so far in slots 0 and 1
  u32 evalflags;
};
std::vector<Visit> g_visits;
std::vector<QVS_CNK_MODEL*> g_drawn;
const u8* g_base[2];
u32 g_entry_bytes[2];

void Record(cnkobj* node) {
  Visit v;
  v.node = node;
  qvGetMatrix(v.m);
  v.entries0 = g_base[0] ? static_cast<u32>(_qv_motion_info_[0].mdata - g_base[0]) / g_entry_bytes[0] : 0;
  v.entries1 = g_base[1] ? static_cast<u32>(_qv_motion_info_[1].mdata - g_base[1]) / g_entry_bytes[1] : 0;
  v.evalflags = node->evalflags;
  g_visits.push_back(v);
}
int Draw(QVS_CNK_MODEL* model) {
  g_drawn.push_back(model);
  return 0;
}

class MotionTree : public ::testing::Test {
 protected:
  void SetUp() override {
    g_visits.clear();
    g_drawn.clear();
    g_base[0] = g_base[1] = nullptr;
    qvSetMotionCallback(Record);
  }
  void TearDown() override { qvSetMotionCallback(nullptr); }
  Stack stack_;
};

// Local matrix of a node turned about Z by `ang` units and moved to p, for row vectors.
void Local(f32 ang, const f32* p, f32* m) {
  std::memcpy(m, _qv_unit_matrix_, 64);
  const f32 a = ang * 6.2831853f / 65536.0f;
  m[0] = std::cos(a);
  m[1] = std::sin(a);
  m[4] = -std::sin(a);
  m[5] = std::cos(a);
  m[12] = p[0];
  m[13] = p[1];
  m[14] = p[2];
}
void Mul(const f32* a, const f32* b, f32* out) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      f32 s = 0;
      for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = s;
    }
  }
}

// A chain root -> child -> grandchild and two motions made for it (position and 32-bit angles).
struct ChainFixture {
  QVS_CNK_MODEL models[3]{};
  cnkobj nodes[3];
  MotionBuilder a{QV_MOTION_POS | QV_MOTION_ANG, 2};
  MotionBuilder b{QV_MOTION_POS | QV_MOTION_ANG, 2};
  QVS_MOTION* ma;
  QVS_MOTION* mb;
  ChainFixture() {
    nodes[0] = Node(9, 9, 9, &models[0]);
    nodes[1] = Node(8, 8, 8, &models[1]);
    nodes[2] = Node(5, 0, 0, &models[2]);
    nodes[0].child = &nodes[1];
    nodes[1].child = &nodes[2];
    // Motion A at frame 5: root at (1, 0, 0) unturned; child at (0, 1, 0) turned a quarter;
    // grandchild at (0, 0, 3) with its own (zero) angles.
    a.Node({a.Keys<QVS_KEY_F3>({{0, {0, 0, 0}}, {10, {2, 0, 0}}}), a.Keys<QVS_KEY_A3>({{0, {0, 0, 0}}})}, {2, 1});
    a.Node({a.Keys<QVS_KEY_F3>({{0, {0, 1, 0}}}), a.Keys<QVS_KEY_A3>({{0, {0, 0, 0x4000}}})}, {1, 1});
    a.Node({a.Keys<QVS_KEY_F3>({{0, {0, 0, 3}}}), nullptr}, {1, 0});
    // Motion B: root at (4, 0, 0) turned a quarter; child unturned; grandchild at its own (5, 0, 0).
    b.Node({b.Keys<QVS_KEY_F3>({{0, {4, 0, 0}}}), b.Keys<QVS_KEY_A3>({{0, {0, 0, 0x4000}}})}, {1, 1});
    b.Node({b.Keys<QVS_KEY_F3>({{0, {0, 1, 0}}}), b.Keys<QVS_KEY_A3>({{0, {0, 0, 0}}})}, {1, 1});
    b.Node({nullptr, b.Keys<QVS_KEY_A3>({{0, {0, 0, 0}}})}, {0, 1});
    ma = a.Build();
    mb = b.Build();
  }
};

TEST_F(MotionTree, LinkPosesTheChainAtRatesZeroHalfAndOne) {
  ChainFixture f;
  const f32 posA[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 3}};
  const f32 posB[3][3] = {{4, 0, 0}, {0, 1, 0}, {5, 0, 0}};
  const f32 angA[3] = {0, 0x4000, 0};
  const f32 angB[3] = {0x4000, 0, 0};
  QVS_MOTION_LINK link{{f.ma, f.mb}, {5.0f, 0.0f}};
  for (f32 rate : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(rate);
    g_visits.clear();
    g_drawn.clear();
    g_base[0] = f.a.Data();
    g_base[1] = f.b.Data();
    g_entry_bytes[0] = g_entry_bytes[1] = 16;
    qvDrawMotionLink(&f.nodes[0], &link, rate, Draw);
    ASSERT_EQ(g_visits.size(), 3u);
    EXPECT_EQ(g_drawn.size(), 3u);
    f32 parent[16], want[16], local[16];
    std::memcpy(parent, _qv_unit_matrix_, 64);
    for (int i = 0; i < 3; ++i) {
      f32 p[3];
      for (int k = 0; k < 3; ++k) p[k] = posA[i][k] * (1 - rate) + posB[i][k] * rate;
      Local(angA[i] * (1 - rate) + angB[i] * rate, p, local);
      Mul(local, parent, want);
      std::memcpy(parent, want, 64);
      EXPECT_EQ(g_visits[i].node, &f.nodes[i]);
      for (int k = 0; k < 16; ++k) EXPECT_NEAR(g_visits[i].m[k], want[k], 1e-5) << "node " << i << " element " << k;
      EXPECT_EQ(g_visits[i].entries0, static_cast<u32>(i + 1));  // one entry per node in each motion
      EXPECT_EQ(g_visits[i].entries1, static_cast<u32>(i + 1));
    }
  }
  // The plain motion poses like the link at rate 0.
  std::vector<Visit> linked;
  qvDrawMotionLink(&f.nodes[0], &link, 0.0f, Draw);
  linked.assign(g_visits.end() - 3, g_visits.end());
  g_visits.clear();
  qvDrawMotion(&f.nodes[0], f.ma, 5.0f, Draw);
  ASSERT_EQ(g_visits.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(g_visits[i].m[k], linked[i].m[k], 1e-5) << i << "," << k;
  }
  EXPECT_EQ(_qv_stack_size_, 1);  // every push popped
}

TEST_F(MotionTree, FlaggedNodeTakesNoEntryAndPositionOnlyKeepsRotationAndScale) {
  // root, its child (flag 0x0040) with a grandchild, and the child's sibling: entries 0, -, 1, 2.
  QVS_CNK_MODEL model{};
  cnkobj n[4] = {Node(0, 0, 0, &model), Node(7, 7, 7, &model), Node(0, 0, 0, &model), Node(0, 0, 0, &model)};
  n[0].child = &n[1];
  n[1].evalflags = QV_EVAL_SKIP;
  n[1].child = &n[2];
  n[1].sibling = &n[3];
  n[3].evalflags = QV_EVAL_QUATERNION;  // a quarter turn about Z as a quaternion
  n[3].re_quat = std::sqrt(0.5f);
  const f32 im[3] = {0, 0, std::sqrt(0.5f)};
  std::memcpy(n[3].ang, im, 12);
  n[3].scl[0] = 2.0f;
  MotionBuilder mb(QV_MOTION_POS, 1);
  for (int i = 0; i < 3; ++i) mb.Node({mb.Keys<QVS_KEY_F3>({{0, {f32(i), 10, 0}}})}, {1});
  QVS_MOTION* m = mb.Build();
  g_base[0] = mb.Data();
  g_entry_bytes[0] = 8;
  qvDrawMotion(&n[0], m, 0.0f, Draw);
  ASSERT_EQ(g_visits.size(), 4u);
  const u32 consumed[4] = {1, 1, 2, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_visits[i].entries0, consumed[i]) << i;
  EXPECT_FLOAT_EQ(g_visits[1].m[12], 7.0f);              // own position (root at (0, 10, 0))
  EXPECT_FLOAT_EQ(g_visits[2].m[12], 7.0f + 1.0f);       // entry 1 under the flagged child
  EXPECT_FLOAT_EQ(g_visits[3].m[12], 2.0f);              // entry 2
  EXPECT_FLOAT_EQ(g_visits[3].m[13], 20.0f);
  // The sibling keeps its own quaternion and scale: x axis turned onto y and doubled.
  EXPECT_NEAR(g_visits[3].m[0], 0.0f, 1e-6);
  EXPECT_NEAR(std::fabs(g_visits[3].m[1]), 2.0f, 1e-5);
}

TEST_F(MotionTree, HiddenNodesAndEvents) {
  QVS_CNK_MODEL models[3]{};
  cnkobj n[3] = {Node(0, 0, 0, &models[0]), Node(0, 0, 0, &models[1]), Node(0, 0, 0, &models[2])};
  n[0].child = &n[1];
  n[1].child = &n[2];
  n[0].evalflags = QV_EVAL_HIDE;
  // Events: root has none (so it takes its own hidden flag), child is hidden by bit 0 for frames
  // 0-9, grandchild shown.
  MotionBuilder mb(QV_MOTION_POS | QV_MOTION_EVENT, 2);
  mb.Node({nullptr, nullptr}, {0, 0});
  mb.Node({nullptr, mb.Keys<QVS_KEY_EV>({{0, 1}, {10, 0}})}, {0, 2});
  mb.Node({nullptr, mb.Keys<QVS_KEY_EV>({{0, 0}})}, {0, 1});
  qvDrawMotion(&n[0], mb.Build(), 9.0f, Draw);
  ASSERT_EQ(g_visits.size(), 3u);  // the callback sees hidden nodes too
  EXPECT_TRUE(g_visits[0].evalflags & QV_EVAL_HIDE);
  EXPECT_TRUE(g_visits[1].evalflags & QV_EVAL_HIDE);
  EXPECT_FALSE(g_visits[2].evalflags & QV_EVAL_HIDE);
  ASSERT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(g_drawn[0], &models[2]);
  // The event lasts for this draw only.
  EXPECT_EQ(n[0].evalflags, u32{QV_EVAL_HIDE});
  EXPECT_EQ(n[1].evalflags, 0u);
  g_drawn.clear();
  qvDrawMotion(&n[0], mb.Build(), 10.0f, Draw);
  EXPECT_EQ(g_drawn.size(), 2u);
}

TEST_F(MotionTree, LinkEventWordComesFromTheSecondMotionBelowRateOne) {
  QVS_CNK_MODEL model{};
  cnkobj n = Node(0, 0, 0, &model);
  MotionBuilder a(QV_MOTION_EVENT, 1), b(QV_MOTION_EVENT, 1);
  a.Node({a.Keys<QVS_KEY_EV>({{0, 0}})}, {1});
  b.Node({b.Keys<QVS_KEY_EV>({{0, 1}})}, {1});
  QVS_MOTION_LINK link{{a.Build(), b.Build()}, {0, 0}};
  qvDrawMotionLink(&n, &link, 0.0f, Draw);
  EXPECT_TRUE(g_drawn.empty());  // motion[1] hides it
  qvDrawMotionLink(&n, &link, 1.0f, Draw);
  EXPECT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(n.evalflags, 0u);
}

TEST_F(MotionTree, EntryCountStopsTheWalkAtTheMotionsEnd) {
  QVS_CNK_MODEL model{};
  cnkobj n[3] = {Node(1, 0, 0, &model), Node(2, 0, 0, &model), Node(3, 0, 0, &model)};
  n[0].sibling = &n[1];
  n[1].sibling = &n[2];
  MotionBuilder mb(QV_MOTION_POS, 1);
  // Three entries lie in memory, but the container says the motion holds two.
  for (int i = 0; i < 3; ++i) mb.Node({mb.Keys<QVS_KEY_F3>({{0, {100.0f + i, 0, 0}}})}, {1});
  QVS_MOTION* m = mb.Build();
  qvSetMotionEntryCount(0, 2);
  qvDrawMotion(&n[0], m, 0.0f, Draw);
  ASSERT_EQ(g_visits.size(), 3u);
  EXPECT_FLOAT_EQ(g_visits[0].m[12], 100.0f);
  EXPECT_FLOAT_EQ(g_visits[1].m[12], 101.0f);
  EXPECT_FLOAT_EQ(g_visits[2].m[12], 3.0f);  // past the count: its own position
  // The count held for that start only.
  g_visits.clear();
  qvDrawMotion(&n[0], m, 0.0f, Draw);
  EXPECT_FLOAT_EQ(g_visits[2].m[12], 102.0f);
  // A null motion poses every node from its own values.
  g_visits.clear();
  qvDrawMotion(&n[0], nullptr, 0.0f, Draw);
  EXPECT_FLOAT_EQ(g_visits[1].m[12], 2.0f);
}

TEST_F(MotionTree, ObjectMotionPassesOverAVectorElementBeforeTheEvent) {
  QVS_CNK_MODEL model{};
  cnkobj n = Node(0, 0, 0, &model);
  MotionBuilder mb(QV_MOTION_POS | QV_MOTION_VECT | QV_MOTION_EVENT, 3);
  mb.Node({mb.Keys<QVS_KEY_F3>({{0, {1, 2, 3}}}), mb.Keys<QVS_KEY_F3>({{0, {0, 0, 0}}}), mb.Keys<QVS_KEY_EV>({{0, 1}})},
          {1, 1, 1});
  qvDrawMotion(&n, mb.Build(), 0.0f, Draw);
  EXPECT_TRUE(g_drawn.empty());  // the event element hid it
  EXPECT_FLOAT_EQ(g_visits[0].m[14], 3.0f);
}

TEST_F(MotionTree, KindsPastTheEntrysElementCountAreAbsent) {
  // The type names position and scale but the entries hold one element: scale is not read from
  // the next entry's words.
  QVS_CNK_MODEL model{};
  cnkobj n[2] = {Node(0, 0, 0, &model), Node(0, 0, 0, &model)};
  n[0].sibling = &n[1];
  MotionBuilder mb(QV_MOTION_POS | QV_MOTION_SCL, 1);
  mb.Node({mb.Keys<QVS_KEY_F3>({{0, {1, 2, 3}}})}, {1});
  mb.Node({mb.Keys<QVS_KEY_F3>({{0, {5, 5, 5}}})}, {1});
  qvDrawMotion(&n[0], mb.Build(), 0.0f, Draw);
  ASSERT_EQ(g_visits.size(), 2u);
  EXPECT_FLOAT_EQ(g_visits[0].m[0], 1.0f);  // the node's own scale
  EXPECT_FLOAT_EQ(g_visits[0].m[12], 1.0f);
  EXPECT_FLOAT_EQ(g_visits[1].m[12], 5.0f);
}

size_t Count(const std::string& out, const char* what) {
  size_t n = 0;
  for (size_t p = out.find(what); p != std::string::npos; p = out.find(what, p + 1)) ++n;
  return n;
}

// Root R with child A (children A1, A2) and A's sibling B, on a stack with room for two pushes:
// A1 and A2 are refused. They are skipped, not posed on A's matrix one after the other, and still
// take their entries, so B is posed from its own (entry 4), under R.
TEST_F(MotionTree, FullStackSkipsTheSubtreeWhoseNodesStillTakeTheirEntries) {
  QVS_CNK_MODEL model{};
  cnkobj n[5] = {Node(0, 0, 0, &model), Node(0, 0, 0, &model), Node(0, 0, 0, &model), Node(0, 0, 0, &model),
                 Node(0, 0, 0, &model)};
  cnkobj &r = n[0], &a = n[1], &a1 = n[2], &a2 = n[3], &b = n[4];
  r.child = &a;
  a.child = &a1;
  a1.sibling = &a2;
  a.sibling = &b;
  MotionBuilder mb(QV_MOTION_POS, 1);
  const f32 pos[5][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 5}};
  for (const auto& p : pos) mb.Node({mb.Keys<QVS_KEY_F3>({{0, {p[0], p[1], p[2]}}})}, {1});
  QVS_MOTION* m = mb.Build();
  QVS_MOTION_LINK link{{m, m}, {0, 0}};
  struct Drawer {
    const char* name;
    void (*draw)(cnkobj*, QVS_MOTION*, QVS_MOTION_LINK*);
  } const drawers[] = {
      {"qvDrawMotion", [](cnkobj* root, QVS_MOTION* mo, QVS_MOTION_LINK*) { qvDrawMotion(root, mo, 0.0f, Draw); }},
      {"qvDrawMotionLink",
       [](cnkobj* root, QVS_MOTION*, QVS_MOTION_LINK* l) { qvDrawMotionLink(root, l, 0.5f, Draw); }},
  };
  std::vector<u8> small(64 * 3 + 31);
  for (const Drawer& d : drawers) {
    SCOPED_TRACE(d.name);
    qvInitMatrix(small.data(), 3);
    g_visits.clear();
    g_base[0] = mb.Data();
    g_entry_bytes[0] = 8;
    testing::internal::CaptureStdout();
    d.draw(&r, m, &link);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(g_visits.size(), 3u);
    EXPECT_EQ(g_visits[0].node, &r);
    EXPECT_EQ(g_visits[1].node, &a);
    EXPECT_EQ(g_visits[2].node, &b);
    EXPECT_FLOAT_EQ(g_visits[1].m[12], 1.0f);  // A under R
    EXPECT_FLOAT_EQ(g_visits[1].m[13], 1.0f);
    EXPECT_FLOAT_EQ(g_visits[2].m[12], 1.0f);  // B under R, from entry 4
    EXPECT_FLOAT_EQ(g_visits[2].m[13], 0.0f);
    EXPECT_FLOAT_EQ(g_visits[2].m[14], 5.0f);
    EXPECT_EQ(g_visits[2].entries0, 5u);
    EXPECT_EQ(_qv_stack_size_, 1);
    EXPECT_EQ(Count(out, std::string(d.name).append(" : matrix stack full").c_str()), 1u) << out;
  }
}

TEST_F(MotionTree, LoopingLinksAreCutAtTheWalkLimits) {
  QVS_CNK_MODEL model{};
  cnkobj n = Node(0, 0, 0, &model);
  n.sibling = &n;  // a sibling link back to the node
  testing::internal::CaptureStdout();
  qvDrawMotion(&n, nullptr, 0.0f, Draw);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_visits.size(), 0x10000u);
  EXPECT_EQ(Count(out, "qvDrawMotion : tree of more than 65536 nodes"), 1u);
  EXPECT_EQ(_qv_stack_size_, 1);

  // A child link back to the node: cut below 1024 levels, with room on the stack for all of them.
  std::vector<u8> big(64 * 1100 + 31);
  qvInitMatrix(big.data(), 1100);
  n.sibling = nullptr;
  n.child = &n;
  g_visits.clear();
  testing::internal::CaptureStdout();
  QVS_MOTION_LINK link{{nullptr, nullptr}, {0, 0}};
  qvDrawMotionLink(&n, &link, 0.0f, Draw);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_visits.size(), 1025u);
  EXPECT_EQ(Count(out, "qvDrawMotionLink : tree deeper than 1024 levels"), 1u);
  EXPECT_EQ(_qv_stack_size_, 1);
}

TEST(CameraMotion, PositionAndRollKeysWithTheRestFromTheCamera) {
  MotionBuilder mb(QV_MOTION_POS | QV_MOTION_QUAT | QV_MOTION_ROLL | QV_MOTION_VANG, 4);
  mb.Node({mb.Keys<QVS_KEY_F3>({{0, {0, 0, 0}}, {10, {10, 20, 30}}}), mb.Keys<QVS_KEY_Q>({{0, 1, {0, 0, 0}}}),
           mb.Keys<QVS_KEY_SA1>({{0, 100}, {10, 200}}), nullptr},
          {2, 1, 2, 0});
  QVS_CAMERA cam{1, 2, 3, 4, 5, 6, 7, 8, 0};
  f32 pos[3], vect[3];
  s16 roll, ang;
  QVS_CMOTION_DATA data{pos, vect, &roll, &ang};
  qvGetCameraMotion(&cam, mb.Build(), &data, 5.0f);
  EXPECT_FLOAT_EQ(pos[0], 5.0f);
  EXPECT_FLOAT_EQ(pos[2], 15.0f);
  EXPECT_FLOAT_EQ(vect[0], 4.0f);
  EXPECT_FLOAT_EQ(vect[2], 6.0f);
  EXPECT_EQ(roll, 150);
  EXPECT_EQ(ang, 8);  // view angle element without keys: the camera's
  // The vector from a target element; the camera's position when the motion has none.
  MotionBuilder tb(QV_MOTION_TARGET | QV_MOTION_VECT, 1);
  tb.Node({tb.Keys<QVS_KEY_F3>({{0, {7, 8, 9}}})}, {1});
  qvGetCameraMotion(&cam, tb.Build(), &data, 0.0f);
  EXPECT_FLOAT_EQ(vect[1], 8.0f);
  EXPECT_FLOAT_EQ(pos[1], 2.0f);
  EXPECT_EQ(roll, 7);
}

}  // namespace
