// Effect tasks made by momentum rows: every task of a small effect lives and ends with it, a
// missing effect root is reported, and the shared base functions (alpha ramp, blend-mode switch,
// spins, node positions, random launch directions and the speed factor).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "effect_task_scene.h"
#include "ee/rand.h"
#include "kaldo/kd_error.h"
#include "veldra/vd_object3d.h"

namespace {

using tltest::Words;

class EffectTaskProtocol : public tltest::TaskScene {};

// Rows of the three particle kinds, each launching two particles of kind 0.
std::vector<fixture::MomentumRow> ThreeTaskRows() {
  return {Words(30).I(0, 2).Row(502), Words(30).I(0, 2).Row(503), Words(34).I(0, 2).I(26, 3).Row(504)};
}

TEST_F(EffectTaskProtocol, EveryTaskOfASmallEffectEndsInTheFrameItsLifeRunsOut) {
  ASSERT_NE(PutRows(ThreeTaskRows(), 3), 0u);
  Frame();
  const std::vector<TlTask*> made = Tasks();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_NE(dynamic_cast<Tl_Particle*>(made[0]), nullptr);
  EXPECT_NE(dynamic_cast<Tl_ParticleVertex*>(made[1]), nullptr);
  EXPECT_NE(dynamic_cast<ParPVBkTask*>(made[2]), nullptr);
  EXPECT_EQ(Children<Tl_ParticleVertexBlur>(made[2]).size(), 2u);
  Frames(2);
  EXPECT_EQ(Tasks(), made);  // one task per row, made once
  for (TlTask* t : made) EXPECT_EQ(t->GetCondition() & TL_TASK_KILLED, 0u);
  // Frame 4: the small effect's counter passes its life of 3 and it is erased with its tasks.
  ASSERT_EQ(system_->ServerExecute(), 1);
  EXPECT_EQ(Small(), nullptr);
  for (TlTask* t : made) EXPECT_NE(t->GetCondition() & TL_TASK_KILLED, 0u);
  tasks_->ExecPre();
  tasks_->ExecMain();
  tasks_->ExecDraw();
  tasks_->ExecPost();
  tasks_->ExecCleanUp();
  EXPECT_TRUE(Tasks().empty());
}

TEST_F(EffectTaskProtocol, ErasingTheEffectEndsItsTasksAtOnce) {
  const u32 h = PutRows(ThreeTaskRows());
  ASSERT_NE(h, 0u);
  Frames(2);
  ASSERT_EQ(Tasks().size(), 3u);
  ASSERT_EQ(system_->EffectErase(h), 1);
  for (TlTask* t : Tasks()) EXPECT_NE(t->GetCondition() & TL_TASK_KILLED, 0u);
  Frame();
  EXPECT_TRUE(Tasks().empty());
}

std::string* g_printed = nullptr;
void Collect(const char* text) { *g_printed += text; }

TEST_F(EffectTaskProtocol, WithoutAnEffectRootTheTaskIsReportedAndNeverRuns) {
  std::string printed;
  g_printed = &printed;
  _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
  _kdErrorSetUserOutput(Collect);
  system_->TaskPointerSet(nullptr);
  ASSERT_NE(PutRows({Words(34).I(0, 2).I(26, 3).Row(504), Words(26).I(0, 4).Row(502)}, 2), 0u);
  Frames(4);  // made, then erased with the small effect: nothing runs, nothing is left behind
  _kdErrorSystemInit();
  g_printed = nullptr;
  EXPECT_NE(printed.find("task parent must not be 0.\n"), std::string::npos) << printed;
  EXPECT_TRUE(Tasks().empty());
  EXPECT_EQ(Small(), nullptr);
}

// A task that counts its deletions, made by the test's task row under the protocol.
int g_deleted = 0;
struct Probe : TlTask {
  explicit Probe(TlTask* parent) : TlTask(parent) {}
  ~Probe() override { ++g_deleted; }
};
void ReleaseProbe(TlSmallEffect* small) { TlET_KillTask(small); }
int MakeProbe(TlEffectSystem* system, TlEffect*, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix*) {
  if (TlMB_MyCounterGet(small, row) == 0) TlET_StoreTask(small, new Probe(system->TaskPointerGet()), ReleaseProbe);
  return 1;
}

TEST_F(EffectTaskProtocol, EveryTaskIsDeletedOnceWithOrWithoutAnEffectRoot) {
  constexpr s32 kProbeId = 33;  // an id without a built-in function
  ASSERT_EQ(system_->MomentumFunctionAttach(MakeProbe, kProbeId), 1);
  _kdErrorSetOutputMask(0);  // the missing root is reported; quiet here
  for (bool root : {true, false}) {
    SCOPED_TRACE(root);
    g_deleted = 0;
    system_->TaskPointerSet(root ? root_ : nullptr);
    // Two probe rows on one small effect living 2 frames.
    ASSERT_NE(PutRows({{.id = kProbeId}, {.id = kProbeId}}, 2), 0u);
    Frames(2);
    EXPECT_EQ(Tasks().size(), root ? 2u : 0u);
    EXPECT_EQ(g_deleted, 0);
    Frame();  // the small effect ends: its tasks are killed, and deleted by the clean-up
    EXPECT_TRUE(Tasks().empty());
    EXPECT_EQ(g_deleted, 2);
    Frames(2);
    EXPECT_EQ(g_deleted, 2);
  }
  _kdErrorSystemInit();
}

class EffectBase : public tltest::EffectScene {
 protected:
  void SetUp() override {
    EffectScene::SetUp();
    ee::ResetRand();
  }
  void TearDown() override {
    ee::ResetRand();
    EffectScene::TearDown();
  }
  // The first n draws after a reset; the generator is left reset.
  static std::vector<f32> Draws(int n) {
    ee::ResetRand();
    std::vector<f32> d;
    for (int i = 0; i < n; ++i) d.push_back(KdRandom());
    ee::ResetRand();
    return d;
  }
};

TEST_F(EffectBase, AlphaRampStopsAtZero) {
  const struct {
    int arufa, dec, i, alpha;
  } cases[] = {{255, 40, 7, 0}, {255, 40, 6, 15}, {255, 20, 12, 15}, {255, 20, 13, 0}, {100, 0, 50, 100}, {10, -5, 2, 20}};
  for (const auto& c : cases) EXPECT_EQ(DecArufa(c.arufa, c.dec, c.i), c.alpha) << c.arufa << " " << c.dec << " " << c.i;
}

TEST_F(EffectBase, ChangeDrawModeSetsOnlyTheFourBlendModes) {
  env().SetBlendMode(3);
  const struct {
    int mode, answer, after;
  } steps[] = {{4, 3, 4}, {4, -1, 4}, {2, 4, 4}, {-1, -1, 4}, {7, 4, 4}, {6, 4, 6}, {3, 6, 3}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.mode);
    EXPECT_EQ(ChangeDrawMode(s.mode), s.answer);
    EXPECT_EQ(env().GetBlendMode(), s.after);
  }
}

TEST_F(EffectBase, RotateXYZTurnsTheCurrentMatrixAboutOneAxis) {
  // A quarter turn about an axis keeps that axis and moves the other two; 0 and 4 turn nothing.
  const struct {
    int xyz;
    KdVector in, out;
  } cases[] = {
      {0, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {4, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {1, {0, 0, 1, 0}, {0, 0, 1, 0}},  // about Z: Z stays
      {2, {0, 1, 0, 0}, {0, 1, 0, 0}},  // about Y: Y stays
      {3, {1, 0, 0, 0}, {1, 0, 0, 0}},  // about X: X stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xyz);
    env().PushMatrix();
    env().SetCurrentMatrix(KD_UNIT_MATRIX);
    RotateXYZ(c.xyz, 16384);
    KdVector v{};
    KdMatrixCalcVector(&v, env().GetCurrentMatrix(), &c.in);
    EXPECT_NEAR(v.x, c.out.x, 1e-5f);
    EXPECT_NEAR(v.y, c.out.y, 1e-5f);
    EXPECT_NEAR(v.z, c.out.z, 1e-5f);
    // The axes the turn moves: the other two unit axes are no longer where they were.
    int moved = 0;
    for (const KdVector& a : {KdVector{1, 0, 0, 0}, KdVector{0, 1, 0, 0}, KdVector{0, 0, 1, 0}}) {
      KdMatrixCalcVector(&v, env().GetCurrentMatrix(), &a);
      if (std::abs(v.x - a.x) + std::abs(v.y - a.y) + std::abs(v.z - a.z) > 0.5f) ++moved;
    }
    EXPECT_EQ(moved, (c.xyz >= 1 && c.xyz <= 3) ? 2 : 0);
    env().PopMatrix();
  }
}

TEST_F(EffectBase, NodePositionsWithoutACoordinateObjectAreTheOrigin) {
  TlEffect e{};
  KdMatrixUnit(e.MasterMatrix);
  e.MasterMatrix[12] = 7.0f;
  const KdPoint off{1, 2, 3, 1};
  for (const KdPoint& p : {Func_GetNodePos(&e, 0, &off), Func_GetNodeWorldPos(&e, 0, &off)}) {
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(p.w, 1.0f);
  }
}

// A sphere direction at elevation 0 or 90 degrees with no spread: the speed factor scales it, the
// unscaled direction stays in v0; the spread (taken as 0 to 10) shortens it by a third draw.
TEST_F(EffectBase, SphereDirectionAndSpeedFactor) {
  const std::vector<f32> r = Draws(3);
  const struct {
    const char* what;
    s32 deg_x, baratuki;
    f32 speed;
    KdVector v0;
    f32 k;  // the factor on speed x v0
    int draws;
  } cases[] = {
      {"flat", 0, 0, 2.0f, {1, 0, 0, 0}, 1.0f, 2},
      // 90 degrees are 16,380 units, 4 short of a quarter turn.
      {"upright", 90, 0, 2.0f, {KdCos(16380), KdSin(16380), 0, 0}, 1.0f, 2},
      {"spread 3", 0, 3, 1.0f, {1, 0, 0, 0}, 1.0f - r[2] / 3.0f, 3},
      {"spread 10", 0, 10, 1.0f, {1, 0, 0, 0}, 1.0f - r[2], 3},
      {"spread 20 is 10", 0, 20, 1.0f, {1, 0, 0, 0}, 1.0f - r[2], 3},
      {"spread -4 is none", 0, -4, 1.0f, {1, 0, 0, 0}, 1.0f, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ee::ResetRand();
    Vzero z;
    z.deg_x = c.deg_x;
    z.baratuki = c.baratuki;
    z.r_x = z.r_y = z.r_z = 1.0f;
    z.speed = c.speed;
    const KdVector v = InitSpherVec(&z);
    EXPECT_FLOAT_EQ(z.v0.x, c.v0.x);
    EXPECT_FLOAT_EQ(z.v0.y, c.v0.y);
    EXPECT_FLOAT_EQ(z.v0.z, 0.0f);
    EXPECT_FLOAT_EQ(v.x, c.speed * c.k * c.v0.x);
    EXPECT_FLOAT_EQ(v.y, c.speed * c.k * c.v0.y);
    EXPECT_TRUE(std::isfinite(v.x));
    const f32 next = KdRandom();
    EXPECT_EQ(next, Draws(4)[c.draws]) << "draws taken";
  }
  EXPECT_LT(KdSin(16380), 1.0f);
}

// A cone axis (0.5, 1, 0): the Y turn is skipped because y is exactly 1, whatever its spread; the
// three spreads are drawn all the same. Without a coordinate object the answer is zero.
TEST_F(EffectBase, ConeAroundAStandardWithYOneNeverTurnsAboutY) {
  fixture::GraphicSource s;
  s.id = 7;
  s.models = {tltest::Model()};
  fixture::EeImage image(fixture::BuildGraphicSource(s));
  TlEffectGraphicDataPacket source;
  ASSERT_EQ(source.Load(image.Data()), 1);
  VdObject3D coord(source.GetModel(), nullptr, nullptr);
  TlEffect e{};
  KdMatrixUnit(e.MasterMatrix);
  const KdVector standard{0.5f, 1.0f, 0.0f, 0.0f};
  for (VdObject3D* obj : {&coord, static_cast<VdObject3D*>(nullptr)}) {
    SCOPED_TRACE(obj ? "with a coordinate object" : "without");
    e.pCoordObj = obj;
    ee::ResetRand();
    Vzero z;
    z.degb_y = 90;
    z.r_x = z.r_y = z.r_z = 2.0f;
    z.speed = 1.0f;
    const KdVector v = InitConeVecRot(&z, 0, &e, &standard);
    EXPECT_FLOAT_EQ(v.x, obj ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(v.y, obj ? 2.0f : 0.0f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
    const f32 next = KdRandom();
    EXPECT_EQ(next, Draws(4)[3]);
  }
}

}  // namespace
