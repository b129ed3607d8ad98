// The air of an area in a running stage: the fog change's time window, steps and 8-bit colour,
// its enemy trigger, and the mist's fade cycle and near-camera fade.
#include <gtest/gtest.h>

#include <vector>

#include "game/gimmicks/gm_air.h"
#include "gimmick_fixture.h"
#include "veldra/vd_camera.h"

namespace {

using namespace gimmicktest;

constexpr u16 kFog = kFirstTestElement;

// Fog parameters 8 to 17: mode, start or enemy, duration, colour, near, far, minimum, maximum.
std::vector<u32> FogParams(f32 mode, f32 start, f32 duration, f32 red, f32 green = 0, f32 blue = 0) {
  return Params(0, {mode, start, duration, red, green, blue, 10, 20, 0.5f, 1});
}

class GimmickAir : public GimmickStage {
 protected:
  // The area's fog starts black at near 0, far 100, factors 0 .. 1.
  void StartWith(std::vector<u32> fog) {
    Start({Element(kFog, std::move(fog)), Element(kFog + 1, Params(0))});
    const VdColor black{255, 0, 0, 0};
    stgAreaSetFogColor(&black, 0);
    stgAreaSetFogParam(0, 100, 0, 1, 0);
  }
  static VdColor Fog() {
    VdColor c{};
    stgAreaGetFogColor(&c, 0);
    return c;
  }
  static f32 FogNear() {
    f32 n = 0, f = 0, a = 0, b = 0;
    stgAreaGetFogParam(&n, &f, &a, &b, 0);
    return n;
  }
};

TEST_F(GimmickAir, TheTimeWindowStepsOnlyStrictlyInsideItWithTruncatedColourBytes) {
  struct Case {
    const char* what;
    f32 mode, start, duration, red;
    std::vector<u8> reds;  // the fog's red after each frame from the first
  };
  const Case cases[] = {
      {"duration 1 never steps", 0, 0, 1, 200, {0, 0, 0, 0}},
      {"duration 5 takes 4 steps of 20", 0, 2, 5, 100, {0, 0, 0, 20, 40, 60, 80, 80, 80}},
      {"steps of 2.5 are truncated", 0, 0, 4, 10, {0, 2, 5, 7, 7}},
      {"a channel past 255 keeps its low byte", 0, 0, 2, 600, {0, 44, 44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWith(FogParams(c.mode, c.start, c.duration, c.red));
    MakePlayer();
    auto* fog = Make<ChangeStageFog>(kFog);
    std::vector<u8> reds;
    for (size_t i = 0; i < c.reds.size(); ++i) {
      fog->Main();
      reds.push_back(Fog().r);
    }
    EXPECT_EQ(reds, c.reds);
    TearDown();
  }
}

TEST_F(GimmickAir, AModeOutsideZeroAndOneIsTheTimeWindowFromFrame100) {
  StartWith(FogParams(2, 7, 3, 100));
  MakePlayer();
  auto* fog = Make<ChangeStageFog>(kFog);
  EXPECT_EQ(fog->GetMode(), ChangeStageFog::MODE_TIME);
  EXPECT_EQ(fog->GetStart(), 100u);
  std::vector<int> changed;
  u8 last = 0;
  for (int frame = 0; frame < 110; ++frame) {
    fog->Main();
    if (Fog().r != last) changed.push_back(frame);
    last = Fog().r;
  }
  EXPECT_EQ(changed, (std::vector<int>{101, 102}));
  EXPECT_EQ(last, 66);  // two steps of 33.3
  EXPECT_FLOAT_EQ(FogNear(), 20.0f / 3.0f);
}

TEST_F(GimmickAir, TheCounterWaitsForAPlayer) {
  StartWith(FogParams(0, 0, 3, 90));
  auto* fog = Make<ChangeStageFog>(kFog);
  for (int i = 0; i < 5; ++i) fog->Main();
  EXPECT_EQ(fog->GetCounter(), 0u);
  EXPECT_EQ(Fog().r, 0);
  MakePlayer();
  fog->Main();
  fog->Main();
  EXPECT_EQ(Fog().r, 30);
}

TEST_F(GimmickAir, AnEnemyTriggerOutsideTheGeneratorNeverStarts) {
  StartWith(FogParams(1, 5, 4, 100));
  MakePlayer();
  auto* fog = Make<ChangeStageFog>(kFog);
  for (int i = 0; i < 50; ++i) fog->Main();
  EXPECT_EQ(fog->GetTriggered(), 0);
  EXPECT_EQ(fog->GetSteps(), 0);
  EXPECT_EQ(Fog().r, 0);
  EXPECT_EQ(FogNear(), 0.0f);
}

class GimmickMist : public GimmickAir {
 protected:
  void SetUp() override { StartWith(FogParams(0, 0, 0, 0)); }
  static KdPoint Camera() {
    KdPoint c{0, 0, 0, 1};
    GetStageCntlCamera()->GetPosition(&c);
    return c;
  }
};

TEST_F(GimmickMist, AParticleFadesInHoldsFadesOutAndRestarts) {
  auto* mist = Make<PutMist>(kFog + 1);
  // Particle 0 holds 60 frames: alpha + 1 on even ages up to 24 (age 46), the hold counts 60 down
  // past 0 (age 107), alpha - 1 on even ages down to 0 (age 154), the restart at age 155.
  struct Mark {
    int age;
    s32 state;
  } marks[] = {{45, PutMist::FADE_IN},   {46, PutMist::HOLD},     {106, PutMist::HOLD}, {107, PutMist::FADE_OUT},
               {153, PutMist::FADE_OUT}, {154, PutMist::RESTART}, {155, PutMist::FADE_IN}};
  int age = 0;
  for (const Mark& m : marks) {
    for (; age <= m.age; ++age) mist->Main();
    SCOPED_TRACE(m.age);
    EXPECT_EQ(mist->GetState(0), m.state);
  }
  EXPECT_EQ(mist->GetAlpha(0), 0);
  // The later particles hold 120 frames or more.
  for (int i = 10; i < GM_MIST_NUM; ++i) EXPECT_EQ(mist->GetState(i), PutMist::HOLD) << i;
}

TEST_F(GimmickMist, TheDrawnAlphaFadesWithinFiftyUnitsOfTheCamera) {
  auto* mist = Make<PutMist>(kFog + 1);
  const KdPoint c = Camera();
  struct Case {
    f32 distance;
    u8 alpha;
  } cases[] = {{0, 0}, {25, 6}, {49, 23}, {50, 24}, {80, 24}};
  for (const Case& k : cases) {
    mist->SetParticle(5, {c.x + k.distance, c.y, c.z, 1}, GM_MIST_FULL_ALPHA, PutMist::HOLD);
    mist->ExecSpark(5);
    EXPECT_EQ(mist->GetVertex(5).col.a, k.alpha) << k.distance;
  }
}

TEST_F(GimmickMist, TheMistSurroundsTheGroundBelowThePlayer) {
  auto* mist = Make<PutMist>(kFog + 1);
  mist->Main();
  EXPECT_EQ(mist->GetEmitter().y, -100.0f);
  CPlayer* player = MakePlayer({40, 30, -20, 1});
  mist->Main();
  EXPECT_EQ(mist->GetEmitter().x, 40.0f);
  EXPECT_EQ(mist->GetEmitter().y, 30.0f - player->GetLandLength());
  EXPECT_EQ(mist->GetEmitter().z, -20.0f);
  // A restarted particle lies within the ring around the point halfway to the camera.
  const KdPoint c = Camera();
  const f32 cx = 40 + (40 - c.x) / 2, cz = -20 + (-20 - c.z) / 2;
  mist->ReSet(3);
  const VdParticleVertex& v = mist->GetVertex(3);
  EXPECT_LE((v.x - cx) * (v.x - cx) + (v.z - cz) * (v.z - cz), GM_MIST_RING * GM_MIST_RING + 0.01f);
  EXPECT_GE(v.w, 20.0f);
  EXPECT_LE(v.w, 30.0f);
  EXPECT_FLOAT_EQ(v.y, mist->GetEmitter().y + v.h / 2);
  EXPECT_EQ(v.col.a, 0);
}

}  // namespace
