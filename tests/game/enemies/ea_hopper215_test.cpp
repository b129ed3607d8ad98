// The small hopping enemy 215 with its own script: created hidden and untouchable, it emerges or
// slides in by its second value, runs the behaviour loop of its first value, hops along the floor
// toward the player, lunges at a player close in front, and when killed fades out, drops its items
// and goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ea_scripted_stage.h"

namespace eatest {
namespace {

constexpr f32 kPi = 3.14159265f;

class Hopper215 : public ScriptStage {
 protected:
  fixture::EnemyPackage Package() override {
    fixture::EnemyPackage p = ScriptPackage({{4, Shape::kAttack}, {5, Shape::kHit}, {6, Shape::kBody}});
    using R = fixture::EnemyPerformanceRecord;
    for (auto& d : p.difficulty) {
      for (fixture::EnemyGroup& g : d) {
        g.object.life = 100;
        g.performance.Int(R::kLifeItem, 12345);
        g.performance.Int(R::kLifeChance, 100);
      }
    }
    return p;
  }
  static bool Solid(EaMa3ATaskEnemy* e) { return e->GetDamageOk() != 0 && e->Engine()->map_collision != 0; }
  static s32 BaseLabel(EaMa3ATaskEnemy* e) { return e->Engine()->seq.stack.frames[0].label; }
};

TEST_F(Hopper215, CreatedHiddenAndUntouchable) {
  Player({0, 0, 40, 1});
  EaMa3ATaskEnemy* e = Create(215);
  ASSERT_NE(e, nullptr);
  EaMa2ATEngine* eng = e->Engine();
  EXPECT_EQ(e->GetDraw(), 0);
  EXPECT_EQ(e->GetHitOk(), 0);
  EXPECT_EQ(e->GetDamageOk(), 0);
  EXPECT_EQ(e->CheckLockOk(), 0);
  EXPECT_EQ(e->GetGravity(), 0);
  EXPECT_EQ(eng->map_collision, 0);
  EXPECT_FLOAT_EQ(eng->movement.dir_a, 0.22f);
  EXPECT_FLOAT_EQ(eng->movement.dir_b, 0.3f);
  EXPECT_EQ(eng->tgt_offset.x, 0.0f);
  EXPECT_EQ(eng->tgt_offset.y, 6.0f);
  EXPECT_EQ(eng->tgt_offset.z, 0.0f);
  EXPECT_EQ(eng->mot_default[0], 0);
  EXPECT_EQ(eng->mot_default[1], -1);
  EXPECT_EQ(eng->mot_default[2], -4);
  EXPECT_EQ(eng->AiCheck(), 0);
}

TEST_F(Hopper215, AppearsBySecondValueThenTurnsSolid) {
  struct Case {
    s16 value2;
    s32 effect;
    s32 motion;
    f32 slide;  // horizontal distance moved before it turns solid
  };
  const Case cases[] = {{0, 1215020, 2, 0.0f}, {1, 1215021, 36, 15 * 0.666f}, {7, 1215021, 36, 15 * 0.666f}};
  Player({0, 0, 60, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value2);
    EaMa3ATaskEnemy* e = Create(215, 0, c.value2, {5, 0, 0, 1});
    ASSERT_NE(e, nullptr);
    EaMa2ATEngine* eng = e->Engine();
    ASSERT_TRUE(Until([eng] { return eng->grefc[0].effect_id != 0; }, 200));
    EXPECT_EQ(eng->grefc[0].effect_id, c.effect);
    EXPECT_EQ(eng->mot_current, c.motion);
    EXPECT_EQ(e->GetDraw(), 1);
    EXPECT_EQ(e->GetDamageOk(), 0);
    ASSERT_TRUE(Until([e] { return Solid(e); }, 200));
    EXPECT_NEAR(std::hypot(e->GetPosition()->x - 5.0f, e->GetPosition()->z), c.slide, 0.01f);
    EXPECT_EQ(e->GetGravity(), 1);
    EXPECT_EQ(e->GetHitOk(), 1);
    EXPECT_EQ(e->CheckLockOk(), 1);
    EXPECT_EQ(eng->lockon_node, 1);
    EXPECT_EQ(eng->lockon_offset.y, 0.5f);
    e->Kill();
    Frame();
  }
}

TEST_F(Hopper215, FirstValueChoosesTheBehaviourLoop) {
  Player({0, 0, 60, 1});
  for (s16 v1 : {0, 1, 2}) {
    SCOPED_TRACE(v1);
    EaMa3ATaskEnemy* e = Create(215, v1, 0);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Until([e] { return BaseLabel(e) >= 200; }, 400));
    EXPECT_EQ(BaseLabel(e), 200 + 10 * v1);
    // It keeps to its loop.
    for (int f = 0; f < 200; ++f) {
      Frame();
      ASSERT_TRUE(BaseLabel(e) == 200 + 10 * v1) << BaseLabel(e);
    }
    EXPECT_EQ(e->Engine()->seq.error_code, 0);
    e->Kill();
    Frame();
  }
}

TEST_F(Hopper215, AHopCarriesItFifteenUnitsTowardThePlayerAlongTheFloor) {
  // Loop B with the player 60 ahead, beyond the last distance band: it hops toward the player, the
  // hop motion (30 frames) played once at 0.5 a frame: 15 units straight on, landing where it
  // moved, never leaving the floor (the hop's height is the motion's alone), then still.
  Player({0, 0, 60, 1});
  EaMa3ATaskEnemy* e = Create(215, 1, 0);
  ASSERT_NE(e, nullptr);
  EaMa2ATEngine* eng = e->Engine();
  ASSERT_TRUE(Until([e] { return Solid(e); }, 300));
  KdPoint from = *e->GetPosition();
  ASSERT_TRUE(Until(
      [&] {
        if (eng->mot_current == 4) return true;
        from = *e->GetPosition();
        return false;
      },
      400));
  EXPECT_EQ(from.x, 0.0f);
  EXPECT_EQ(from.z, 0.0f);
  int moving = 0;
  f32 lowest = from.y, highest = from.y;
  KdPoint last = from;
  for (int f = 0; f < 100 && !eng->mot_ended; ++f) {
    const KdPoint now = *e->GetPosition();
    moving += now.z != last.z ? 1 : 0;
    lowest = std::min(lowest, now.y);
    highest = std::max(highest, now.y);
    last = now;
    Frame();
  }
  ASSERT_EQ(eng->mot_ended, 1);
  const KdPoint to = *e->GetPosition();
  EXPECT_EQ(moving, 30);
  EXPECT_FLOAT_EQ(to.z - from.z, 15.0f);
  EXPECT_EQ(to.x, from.x);
  EXPECT_EQ(to.y, from.y);
  EXPECT_EQ(lowest, from.y);
  EXPECT_EQ(highest, from.y);
  EXPECT_EQ(eng->movement.h_speed, 0.0f);
}

TEST_F(Hopper215, LungeHurtsAPlayerCloseInFrontInItsWindow) {
  // Loop B lunges at a player within the first two distance bands.
  Player({0, 0, 4, 1});
  healing_ = false;
  CPlayer* player = player_;
  EaMa3ATaskEnemy* e = Create(215, 1, 0);
  ASSERT_NE(e, nullptr);
  EaMa2ATEngine* eng = e->Engine();
  ASSERT_TRUE(Until([eng] { return eng->mot_current == 14; }, 400));
  EXPECT_EQ(eng->grefc[1].effect_id, 1215300);
  EXPECT_EQ(eng->attacks[0].on, 1);
  EXPECT_EQ(eng->attacks[0].power_row, 0);
  const s32 life = player->GetLife();
  int first = -1;
  for (int f = 1; f <= 100 && first < 0; ++f) {
    Frame();
    if (player->GetLife() < life) first = f;
  }
  // Armed from frame 31 to 90 after the lunge began; power row 0 takes 10.
  EXPECT_GE(first, 31);
  EXPECT_LE(first, 90);
  EXPECT_EQ(life - player->GetLife(), 10);
}

TEST_F(Hopper215, KnockedFlyingItFliesThenLands) {
  Player({0, 0, 60, 1});
  EaMa3ATaskEnemy* e = Create(215);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Until([e] { return Solid(e); }, 300));
  EaMa2ATEngine* eng = e->Engine();
  eng->anim->request = 8;  // the animation entered KNOCK_FLY
  Frame();
  Frame();
  EXPECT_EQ(eng->mot_current, 28);
  ASSERT_TRUE(Until([eng] { return eng->mot_current == 29; }, 100));
  ASSERT_TRUE(Until([eng] { return eng->seq.stack.depth == 0; }, 100));
  EXPECT_EQ(eng->seq.error_code, 0);
}

TEST_F(Hopper215, KilledItFadesForSixtyFramesDropsItemsAndGoes) {
  Player({0, 0, 60, 1});
  EaMa3ATaskEnemy* e = Create(215);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Until([e] { return Solid(e); }, 300));
  EaMa2ATEngine* eng = e->Engine();
  const u32 id = e->GetId();
  Blow(e, 1000);
  ASSERT_TRUE(Until([eng] { return eng->material_mode != 0; }, 600));
  EXPECT_EQ(ItemCount(ITEM_TYPE_ACTUAL), 0);
  const int frames = FramesUntilGone(id);
  EXPECT_GE(frames, 60);
  EXPECT_LE(frames, 62);
  EXPECT_GT(ItemCount(ITEM_TYPE_ACTUAL), 0);
}

TEST_F(Hopper215, HopsFollowTheirTurnAwayFromOrRoundThePlayer) {
  // From 30 units in front of the player, facing it. Each play of the hop motion moves 0.5 a
  // frame for 30 frames: the hop away backs off 15 units straight, still facing the player; the
  // circling hops (the motion played twice) come in to their radius and go round it, heading
  // along the circle, turned away from their target point for radius 24 and going backward.
  struct Case {
    s32 label;
    f32 radius;     // 0: the hop away
    bool backward;  // faces away from the way it goes
  } cases[] = {{320, 0, true}, {332, 14, false}, {333, 24, true}};
  // The circling direction flips each time bit 10 of the system count changes; the count is
  // started where no flip falls inside a case (a case takes under 600 frames), whatever the
  // tests before left it at.
  const s32 saved_count = Gb_EaSysCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Gb_EaSysCount = 0;
    Player({0, 0, 50, 1});
    EaMa3ATaskEnemy* e = Create(215, 0, 1, {0, 0, 10, 1});
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Until([e] { return Solid(e); }, 300));
    EaMa2ATEngine* eng = e->Engine();
    Run(eng, EA_COM_TGT_ON, {});
    eng->AiCall(c.label);
    const KdPoint start = *e->GetPosition();
    KdPoint last = start;
    f32 vx = 0, vz = 0, yaw = 0;
    ASSERT_TRUE(Until(
        [&] {
          const KdPoint p = *e->GetPosition();
          if (p.x != last.x || p.z != last.z) {
            vx = p.x - last.x;
            vz = p.z - last.z;
            yaw = eng->movement.direction.y;
          }
          last = p;
          return eng->seq.stack.depth == 0;
        },
        200));
    const KdPoint end = *e->GetPosition();
    const f32 rx = end.x, rz = end.z - 50.0f;  // from the player
    const f32 distance = std::hypot(rx, rz);
    // The facing against the way it went: the same, or opposite when going backward.
    const f32 fx = std::sin(yaw * 2 * kPi / 65536), fz = std::cos(yaw * 2 * kPi / 65536);
    const f32 along = (fx * vx + fz * vz) / std::hypot(vx, vz);
    EXPECT_NEAR(along, c.backward ? -1.0f : 1.0f, 0.05f);
    if (c.radius == 0) {
      EXPECT_NEAR(start.z - end.z, 15.0f, 0.05f);
      EXPECT_NEAR(end.x, start.x, 0.05f);
      EXPECT_NEAR(yaw, 0.0f, 1.0f) << "still facing the player";
    } else {
      EXPECT_NEAR(distance, c.radius, 2.0f);
      // Gone round: the bearing from the player has moved, and it heads along the circle.
      const f32 swept = std::acos(-rz / distance) * 180.0f / kPi;
      EXPECT_GT(swept, 30.0f);
      EXPECT_LT(std::fabs(rx * vx + rz * vz) / (distance * std::hypot(vx, vz)), 0.5f);
    }
    e->Kill();
    Frame();
  }
  Gb_EaSysCount = saved_count;
}

}  // namespace
}  // namespace eatest
