// The three-form boss's hair on an enemy whose model carries the head node: the fan and its texture
// coordinates as built, the two waves' heights at known phases, the fan placed on the head in the
// strips while its local points keep their x and z over a long run, a model without the head node
// or the texture, and the strips fading and blending with their owner in the drawn frame.
#include "game/enemies/ec380_hair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../objects/object_fixture.h"
#include "game/game_access.h"
#include "game/objects/enemy_base.h"
#include "game/stage/stage_cntl.h"
#include "kaldo/kd_matrix.h"
#include "support/formats/enemy_package_builder.h"
#include "support/formats/texture_builder.h"
#include "support/formats/texture_container_builder.h"
#include "support/game/enemy_scene.h"

namespace {

constexpr int kHead = CEc380Hair::HEAD_NODE;
constexpr int kNodes = kHead + 1;
// cos and sin of 22.5, 45 and 67.5 degrees.
constexpr f32 kC22 = 0.9238795f, kS22 = 0.3826834f, kC45 = 0.7071068f;

// A one-colour 64 x 64 texture set (alpha 0x80: opaque).
fixture::ByteVec PlainTexture(u8 r, u8 g, u8 b) {
  return texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(64, 64, {{r, g, b, 0x80}}, {}))});
}

// The point of the head's local space at local (x, y, z), in the frame of the head node: the fan's
// frame is turned a quarter about Y and about X and raised, so local y runs along the node's x,
// local z along its -y and local x along its -z: (y + 0.8, 0.1 - z, -x).
KdPoint OnHead(const f32 node[16], const KdPoint& local) {
  const KdPoint inNode{local.y + 0.8f, 0.1f - local.z, -local.x, 1.0f};
  KdPoint out;
  KdMatrixCalcPoint(&out, node, &inNode);
  return out;
}

void ExpectAt(const VdTextureVertex& v, const KdPoint& p) {
  EXPECT_NEAR(v.x, p.x, 1e-4f);
  EXPECT_NEAR(v.y, p.y, 1e-4f);
  EXPECT_NEAR(v.z, p.z, 1e-4f);
}

// ---- on a foot soldier in a running stage ----

// A package whose body carries the head node (at (0, 6, 0.5) above the root, unturned) when asked,
// in its model and every pose, and two textures when asked.
fixture::EnemyPackage HairPackage(bool head, bool texture) {
  fixture::EnemyPackage p;
  p.extra_at = {{7, fixture::EnemyAttackShape()}, {8, fixture::EnemyAttackShape({0, 0, 0}, 1.0f)}};
  // Every word the soldier reads 0: none of its chances fires.
  for (auto& d : p.difficulty) d[0].performance.bytes.resize(fixture::EnemyPerformanceRecord::kPeculiarity + 140, 0);
  if (head) {
    fixture::GvmdModel m = fixture::PlayerBodyModel();
    fixture::GvmoMotion pose = fixture::PlayerBodyPose(30);
    m.nodes.resize(kNodes);
    pose.nodes.resize(kNodes);
    for (int n = fixture::PlayerBodyNodes::kCount; n < kNodes; ++n) m.nodes[n].parent_index = 0;
    const f32 at[3] = {0.0f, 6.0f, 0.5f};
    for (int k = 0; k < 3; ++k) {
      m.nodes[kHead].posture[k] = at[k];
      pose.nodes[kHead].channel[k].offset = at[k];
    }
    p.models[0] = fixture::BuildVmdl(m);
    for (auto& motion : p.motion_data) motion = fixture::BuildVmot(pose);
  }
  if (texture) p.textures = {PlainTexture(10, 10, 10), PlainTexture(200, 40, 40)};
  return p;
}

class BossHair : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_at = {0, 0, -40, 1};
    return s;
  }
  void TearDown() override {
    hair_.reset();
    EnemyScene::TearDown();
  }
  // A foot soldier standing in for the boss, with the hair on it.
  CEnemyBase* Boss(bool head = true, bool texture = true) {
    TlMultiModelData* data = Package(HairPackage(head, texture));
    auto* boss = dynamic_cast<CEnemyBase*>(Spawn(100, data, {0, 0, 10, 1}));
    EXPECT_NE(boss, nullptr);
    hair_ = std::make_unique<CEc380Hair>(boss, data);
    return boss;
  }
  // Game frames, the hair stepped after each as its boss steps it after its own step.
  void HairFrames(int n) {
    for (int i = 0; i < n; ++i) {
      Frames(1);
      hair_->Main();
    }
  }
  // The vertices spoke `spoke` at `ring` was placed into: the first of its strip's pair and the
  // second of the strip before.
  void ExpectPlaced(int spoke, int ring, const KdPoint& p) const {
    SCOPED_TRACE(testing::Message() << "spoke " << spoke << " ring " << ring);
    if (spoke < CEc380Hair::STRIPS) ExpectAt(hair_->GetStrip(spoke)[2 * ring], p);
    if (spoke > 0) ExpectAt(hair_->GetStrip(spoke - 1)[2 * ring + 1], p);
  }
  std::unique_ptr<CEc380Hair> hair_;
};

TEST_F(BossHair, TheFanIsAHalfDiscOfNineSpokesAndFifteenRingsBuiltAtHeightFive) {
  Boss();
  EXPECT_EQ(hair_->GetWave(), 0);
  EXPECT_EQ(hair_->GetPlaced(), 0);
  struct Case {
    int spoke, ring;
    f32 x, z;
  };
  // Ring r lies 3r/14 from the centre; spoke i at 22.5 i degrees.
  const Case cases[] = {
      {0, 0, 0, 0},   {0, 14, 3, 0},  {2, 14, 3 * kC45, 3 * kC45},     {4, 7, 0, 1.5f},
      {8, 14, -3, 0}, {1, 14, 3 * kC22, 3 * kS22}, {6, 7, -1.5f * kC45, 1.5f * kC45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "spoke " << c.spoke << " ring " << c.ring);
    const KdPoint* p = hair_->GetPoint(c.spoke, c.ring);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->x, c.x, 1e-5f);
    EXPECT_EQ(p->y, 5.0f);
    EXPECT_NEAR(p->z, c.z, 1e-5f);
  }
  EXPECT_EQ(hair_->GetPoint(9, 0), nullptr);
  EXPECT_EQ(hair_->GetPoint(0, 15), nullptr);
  EXPECT_EQ(hair_->GetPoint(-1, 0), nullptr);
  EXPECT_EQ(hair_->GetStrip(8), nullptr);
}

TEST_F(BossHair, TheTextureFanStaysNonNegativeAcrossTheHalfCircle) {
  Boss();
  struct Case {
    int strip, ring;
    f32 u0, v0, u1, v1;  // the pair's first (spoke k) and second (spoke k + 1) vertex
  };
  const Case cases[] = {
      {0, 14, 1, 0, kC22, kS22},
      {3, 14, kS22, kC22, 0, 1},
      {4, 14, 0, 1, kS22, kC22},
      {7, 14, kC22, kS22, 1, 0},
      {7, 7, kC22 / 2, kS22 / 2, 0.5f, 0},
      {2, 7, kC45 / 2, kC45 / 2, kS22 / 2, kC22 / 2},
      {5, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "strip " << c.strip << " ring " << c.ring);
    const VdTextureVertex* s = hair_->GetStrip(c.strip);
    EXPECT_NEAR(s[2 * c.ring].u, c.u0, 1e-5f);
    EXPECT_NEAR(s[2 * c.ring].v, c.v0, 1e-5f);
    EXPECT_NEAR(s[2 * c.ring + 1].u, c.u1, 1e-5f);
    EXPECT_NEAR(s[2 * c.ring + 1].v, c.v1, 1e-5f);
  }
  for (int k = 0; k < CEc380Hair::STRIPS; ++k) {
    for (int j = 0; j < CEc380Hair::STRIP_VERTICES; ++j) {
      const VdTextureVertex& v = hair_->GetStrip(k)[j];
      EXPECT_GE(v.u, 0.0f) << k << " " << j;
      EXPECT_GT(v.v, -1e-6f) << k << " " << j;  // sin 180 in floats lies a hair below 0
      EXPECT_EQ(v.col.GetARGB(), 0xFFFFFFFFu) << k << " " << j;
    }
  }
}

TEST_F(BossHair, AtWaveZeroTheRingsLieOnTheHeadRaisedByBothWaves) {
  CEnemyBase* boss = Boss();
  HairFrames(1);
  EXPECT_EQ(hair_->GetWave(), -1);
  EXPECT_EQ(hair_->GetPlaced(), 1);
  alignas(16) f32 node[16];
  ASSERT_EQ(boss->GetNodeConverted(node, kHead), 1);
  struct Case {
    int spoke, ring;
    f32 height;
  };
  // At wave 0 the spoke wave is cos(90 i) and the ring wave cos(1440 r / 14): 1 at rings 0, 7 and
  // 14, cos(102.857) = -0.2225209 at ring 1. The divisor is 8 + 3 (14 - r).
  const Case cases[] = {
      {0, 0, 2.0f / 50}, {1, 0, 1.0f / 50}, {2, 0, 0.0f},        {3, 0, 1.0f / 50}, {4, 0, 2.0f / 50},
      {5, 0, 1.0f / 50}, {6, 0, 0.0f},      {7, 0, 1.0f / 50},   {8, 0, 2.0f / 50}, {0, 14, 2.0f / 8},
      {1, 14, 1.0f / 8}, {2, 14, 0.0f},     {4, 7, 2.0f / 29},   {0, 1, (1.0f - 0.2225209f) / 47},
      {2, 1, (-1.0f - 0.2225209f) / 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "spoke " << c.spoke << " ring " << c.ring);
    const KdPoint* p = hair_->GetPoint(c.spoke, c.ring);
    EXPECT_NEAR(p->y, c.height, 1e-6f);
    ExpectPlaced(c.spoke, c.ring, OnHead(node, *p));
  }
  // The root ring shares the fan's centre: every spoke's root lies on the head at (0, y, 0).
  for (int i = 0; i < CEc380Hair::SPOKES; ++i) {
    const KdPoint local{0.0f, (std::cos(90.0f * static_cast<f32>(i) * 0.017453292f) + 1.0f) / 50.0f, 0.0f, 1.0f};
    ExpectPlaced(i, 0, OnHead(node, local));
  }
}

TEST_F(BossHair, AllPointsOfASpokeShareTheSpokeWave) {
  Boss();
  HairFrames(10);
  hair_->Main();  // the step at wave -10: both waves start at -40 degrees
  EXPECT_EQ(hair_->GetWave(), -11);
  // The spoke wave cos(-40 + 90 i) by hand, repeating every four spokes.
  const f32 spokeWave[4] = {0.7660444f, 0.6427876f, -0.7660444f, -0.6427876f};
  for (int i = 0; i < CEc380Hair::SPOKES; ++i) {
    for (int r = 0; r < CEc380Hair::RINGS; ++r) {
      SCOPED_TRACE(testing::Message() << "spoke " << i << " ring " << r);
      const f32 ringWave = std::cos((-40.0f + 1440.0f * static_cast<f32>(r) / 14.0f) * 0.017453292f);
      const f32 divisor = 8.0f + 3.0f * static_cast<f32>(14 - r);
      EXPECT_NEAR(hair_->GetPoint(i, r)->y * divisor - ringWave, spokeWave[i % 4], 1e-5f);
    }
  }
}

TEST_F(BossHair, AfterTwoHundredFramesTheLocalFanKeepsItsXAndZAndTheStripsFollowTheHead) {
  CEnemyBase* boss = Boss();
  KdPoint built[CEc380Hair::SPOKES][CEc380Hair::RINGS];
  for (int i = 0; i < CEc380Hair::SPOKES; ++i) {
    for (int r = 0; r < CEc380Hair::RINGS; ++r) built[i][r] = *hair_->GetPoint(i, r);
  }
  HairFrames(200);
  EXPECT_EQ(hair_->GetWave(), -200);
  alignas(16) f32 node[16];
  ASSERT_EQ(boss->GetNodeConverted(node, kHead), 1);
  for (int i = 0; i < CEc380Hair::SPOKES; ++i) {
    for (int r = 0; r < CEc380Hair::RINGS; ++r) {
      SCOPED_TRACE(testing::Message() << "spoke " << i << " ring " << r);
      const KdPoint* p = hair_->GetPoint(i, r);
      EXPECT_EQ(p->x, built[i][r].x);
      EXPECT_EQ(p->z, built[i][r].z);
      EXPECT_LE(std::fabs(p->y), 2.0f / (8.0f + 3.0f * static_cast<f32>(14 - r)) + 1e-6f);
      ExpectPlaced(i, r, OnHead(node, *p));
    }
  }
}

TEST_F(BossHair, WithoutTheHeadNodeTheWavesRunButNothingIsPlacedOrDrawn) {
  Boss(false, false);
  HairFrames(3);
  EXPECT_EQ(hair_->GetWave(), -3);
  EXPECT_EQ(hair_->GetPlaced(), 0);
  // The step at wave -2 left its heights: spoke 0, ring 0 is (cos(-8) + cos(-8)) / 50.
  EXPECT_NEAR(hair_->GetPoint(0, 0)->y, 2.0f * 0.9902681f / 50.0f, 1e-6f);
  EXPECT_EQ(hair_->GetPoint(0, 14)->x, 3.0f);
  for (int j = 0; j < CEc380Hair::STRIP_VERTICES; ++j) EXPECT_EQ(hair_->GetStrip(0)[j].x, 0.0f);
  hair_->Draw();
}

// ---- drawn over the rendering layer ----

// The hair on an enemy at z = -50 turned a quarter, so the fan faces the eye and hangs down from
// the head: about 60 pixels wide around x = 320, over GS lines 91 to 106.
class HairDraw : public objtest::ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    new StageCntl(root_, 1, 2, 0);
    ASSERT_NE(GetStageCharaBase(), nullptr);
  }
  void TearDown() override {
    hair_.reset();
    tasks_.reset();
    hair_package_.reset();
    ObjectScene::TearDown();
  }
  CEnemyBase* Boss(bool texture = true) {
    hair_image_ = std::make_unique<fixture::EeImage>(fixture::BuildEnemyPackage(HairPackage(true, texture)));
    hair_package_ = std::make_unique<TlMultiModelData>();
    EXPECT_EQ(hair_package_->Load(hair_image_->Data()), 1);
    const KdPoint at{0, 0, -50, 1};
    const KdRotation turned{0, 16384, 0};
    auto* boss = new CEnemyBase(&at, &turned, hair_package_.get(), 0, 0, 1);
    hair_ = std::make_unique<CEc380Hair>(boss, hair_package_.get());
    hair_->Main();
    return boss;
  }
  // The hair drawn alone in a frame; the pixel inside the fan.
  u32 DrawnHair() {
    hair_->Draw();
    Show();
    return Pixel(320, 89);
  }
  std::unique_ptr<fixture::EeImage> hair_image_;
  std::unique_ptr<TlMultiModelData> hair_package_;
  std::unique_ptr<CEc380Hair> hair_;
};

// The boss's constant material and its alpha both on: the boss's rate blends the strips, and every
// vertex carries 255 x the material colour's alpha. The texel is (200, 40, 40), the background
// (96, 64, 32); mode 3 mixes by the alpha, mode 4 adds the texel scaled by it, mode 1 keeps the
// background.
TEST_F(HairDraw, TheStripsFadeAndBlendWithTheirOwner) {
  CEnemyBase* boss = Boss();
  struct Case {
    const char* what;
    int material, alpha, rate;
    f32 a;
    int blend;
    u8 vertexAlpha;
    u32 pixel;  // R in the low byte
  };
  const Case cases[] = {
      {"no material", 0, 0, 0, 1.0f, 3, 255, 0x2828C8},
      {"half mixed", 1, 1, 3, 0.5f, 3, 127, 0x243494},
      {"gone", 1, 1, 3, 0.0f, 3, 0, 0x204060},
      {"half added", 1, 1, 4, 0.5f, 4, 127, 0x3454C4},
      {"kept background", 1, 1, 1, 1.0f, 1, 255, 0x204060},
      {"material alpha off", 1, 0, 1, 0.5f, 3, 255, 0x2828C8},
      {"material off", 0, 1, 1, 0.5f, 3, 255, 0x2828C8},
      {"alpha past one", 1, 1, 3, 1.5f, 3, 255, 0x2828C8},
      {"alpha below zero", 1, 1, 3, -0.5f, 3, 0, 0x204060},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boss->SetConstantMaterial(c.material);
    boss->SetConstantMaterialAlpha(c.alpha);
    boss->SetConstantMaterialRate(c.rate);
    boss->SetConstantMaterialColorA(c.a);
    hair_->Draw();
    ASSERT_EQ(env().GetEntryNum(), CEc380Hair::STRIPS);
    for (int k = 0; k < CEc380Hair::STRIPS; ++k) {
      const auto* prim = static_cast<_vdEnvEntryPrimitive*>(env().GetEntry(k)->_vd_entry_work->_vd_data);
      EXPECT_EQ(prim->_vd_point_count, static_cast<u32>(CEc380Hair::STRIP_VERTICES));
      EXPECT_EQ(prim->_vd_attribute->_vd_blendmode, c.blend);
      EXPECT_EQ(prim->_vd_attribute->_vd_sort_group, 131);
      EXPECT_EQ(prim->_vd_attribute->_vd_texturemode & 3, 1);
      EXPECT_NE(prim->_vd_texture_unit, nullptr);
      for (int j = 0; j < CEc380Hair::STRIP_VERTICES; ++j) EXPECT_EQ(hair_->GetStrip(k)[j].col.a, c.vertexAlpha);
    }
    Show();
    EXPECT_TRUE(objtest::Near(Pixel(320, 89), c.pixel)) << std::hex << Pixel(320, 89);
    // Outside the fan: above the head.
    EXPECT_TRUE(objtest::Near(Pixel(320, 75), objtest::kBackground)) << std::hex << Pixel(320, 75);
  }
}

// Without texture 1 in the package the strips are recorded with no texture unit, which the
// rendering layer draws as nothing; the pushed attribute is popped, so what the environment records
// next keeps its own blend mode and sort group.
TEST_F(HairDraw, WithoutTheTextureNothingShowsAndTheAttributeIsRestored) {
  Boss(false);
  env().SetBlendMode(2);
  const VdPolygonVertex triangle[3] = {};
  ASSERT_EQ(VdPolygon3DDrawStrip(triangle, 3, 0), 1);
  hair_->Draw();
  ASSERT_EQ(VdPolygon3DDrawStrip(triangle, 3, 0), 1);
  ASSERT_EQ(env().GetEntryNum(), CEc380Hair::STRIPS + 2);
  auto prim = [this](int i) { return static_cast<_vdEnvEntryPrimitive*>(env().GetEntry(i)->_vd_entry_work->_vd_data); };
  EXPECT_EQ(prim(1)->_vd_texture_unit, nullptr);
  EXPECT_EQ(prim(1)->_vd_attribute->_vd_sort_group, 131);
  const VdAttribute* before = prim(0)->_vd_attribute;
  const VdAttribute* after = prim(CEc380Hair::STRIPS + 1)->_vd_attribute;
  EXPECT_EQ(before->_vd_blendmode, 2);
  EXPECT_EQ(after->_vd_blendmode, 2);
  EXPECT_EQ(after->_vd_sort_group, before->_vd_sort_group);
  Show();
  EXPECT_TRUE(objtest::Near(Pixel(320, 89), objtest::kBackground)) << std::hex << Pixel(320, 89);
}

}  // namespace
