// The stance-changing boss 320 with its own script: it never turns, answers the player's place
// with bullet fans, swipes, slams and shock waves, takes five times the damage while changing
// stance, and returns to its first stance before dying; its shield part and its bullets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "ea_scripted_stage.h"

namespace eatest {
namespace {

class Boss320 : public ScriptStage {
 protected:
  fixture::EnemyPackage Package() override {
    return ScriptPackage({{4, Shape::kAttack},
                          {5, Shape::kAttack},
                          {6, Shape::kHit},
                          {7, Shape::kBody},
                          {8, Shape::kAttack},
                          {9, Shape::kAttack},
                          {10, Shape::kHit}});
  }
  // The boss at the origin, through its appearance into its first stance.
  EaMa3ATaskEnemy* Appeared() {
    EaMa3ATaskEnemy* e = Create(320);
    EXPECT_NE(e, nullptr);
    if (!e) return nullptr;
    EXPECT_TRUE(Until([e] { return e->Engine()->bnd.volumes[11].on != 0; }, 400));
    return e;
  }
  // Frames until the boss starts one of the motions; the motion, or -1.
  static bool Shows(EaMa3ATaskEnemy* e, const std::set<s32>& motions) { return motions.count(e->Engine()->mot_current) != 0; }
};

const std::set<s32> kSwipes{16, 17, 18};
const std::set<s32> kFan{2};
const std::set<s32> kIdle{3, 4};
constexpr f32 kUnitsPerDegree = 65536.0f / 360.0f;

TEST_F(Boss320, StanceAAnswersThePlayersPlaceAndNeverTurns) {
  enum Family { kSwipe, kShots, kPose };
  struct Case {
    const char* where;
    f32 x, z;
    Family family;
    s32 motion;     // the swipe's motion, -1 for others
    bool slot0, slot1;
  };
  const Case cases[] = {
      {"front, near", 0, 14, kSwipe, 16, true, true},
      {"+x side, near", 14, 4, kSwipe, 17, true, false},
      {"-x side, near", -14, 4, kSwipe, 18, false, true},
      {"rear, near", 0, -14, kPose, -1, false, false},
      {"front, far", 0, 34, kShots, -1, false, false},
      {"+x side, far", 30, 18, kShots, -1, false, false},
      {"-x side, far", -30, 18, kShots, -1, false, false},
      {"+x rear", 24, -20, kPose, -1, false, false},
      {"-x rear", -24, -20, kPose, -1, false, false},
      {"rear, far", 0, -36, kPose, -1, false, false},
      {"elsewhere in the arena", 50, -10, kShots, -1, false, false},
      {"outside every volume", 95, 95, kPose, -1, false, false},
  };
  Player({0, 0, 60, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    hold_ = KdPoint{c.x, 0, c.z, 1};
    EaMa3ATaskEnemy* e = Appeared();
    ASSERT_NE(e, nullptr);
    EaMa2ATEngine* eng = e->Engine();
    EXPECT_EQ(eng->tgt_dir_mode, 0);
    const std::set<s32> want = c.family == kSwipe ? std::set<s32>{c.motion} : c.family == kShots ? kFan : kIdle;
    std::set<s32> all = kSwipes;
    all.insert(kFan.begin(), kFan.end());
    all.insert(kIdle.begin(), kIdle.end());
    ASSERT_TRUE(Until([&] { return Shows(e, all); }, 200));
    EXPECT_TRUE(Shows(e, want)) << eng->mot_current;
    if (c.family == kSwipe) {
      EXPECT_EQ(eng->attacks[0].on != 0, c.slot0);
      EXPECT_EQ(eng->attacks[1].on != 0, c.slot1);
      EXPECT_EQ(eng->cam_on, 1);
    } else {
      EXPECT_EQ(eng->attacks[0].on, 0);
      EXPECT_EQ(eng->attacks[1].on, 0);
    }
    for (int f = 0; f < 20; ++f) Frame();
    std::vector<EaMa3ATaskBullet*> shots = Objects(14);
    if (c.family == kShots) {
      ASSERT_EQ(shots.size(), 5u);
      for (EaMa3ATaskBullet* b : shots) {
        EXPECT_LE(std::fabs(b->Engine()->movement.direction.y), 85.0f * kUnitsPerDegree + 1.0f);
        EXPECT_LE(std::fabs(b->Engine()->movement.direction.x), 75.0f * kUnitsPerDegree + 1.0f);
        EXPECT_EQ(b->Engine()->life_timer > 0, true);
      }
    } else {
      EXPECT_EQ(shots.size(), 0u);
    }
    // It never turns toward the player.
    EXPECT_EQ(e->GetRotation()->y, 0);
    e->Kill();
    for (TlTask* t : Objects(14)) t->Kill();
    Frame();
    Frame();
  }
}

TEST_F(Boss320, ChangingStanceTakesFiveTimesTheDamage) {
  // Behind the boss it only poses, three rounds, then changes stance.
  Player({0, 0, -14, 1});
  EaMa3ATaskEnemy* e = Appeared();
  ASSERT_NE(e, nullptr);
  EaMa2ATEngine* eng = e->Engine();
  EXPECT_EQ(Blow(e, 10), 10);
  ASSERT_TRUE(Until([eng] { return eng->mot_current == 20; }, 600));
  EXPECT_EQ(Blow(e, 10), 50);
  ASSERT_TRUE(Until([eng] { return eng->mot_default[0] == 40; }, 200));
  EXPECT_EQ(Blow(e, 10), 10);
  // Stance B: idle 40 and its own knock-back reaction at label 8.
  EXPECT_EQ(eng->mot_default[1], -3);
  // And on the way back to stance A, five times again.
  ASSERT_TRUE(Until([eng] { return eng->mot_current == 21; }, 600));
  EXPECT_EQ(Blow(e, 10), 50);
  ASSERT_TRUE(Until([eng] { return eng->mot_default[0] == 0; }, 200));
}

TEST_F(Boss320, StanceBAnswersNearbyWithTheSlamAndAShockWave) {
  Player({0, 0, -14, 1});
  EaMa3ATaskEnemy* e = Appeared();
  ASSERT_NE(e, nullptr);
  EaMa2ATEngine* eng = e->Engine();
  ASSERT_TRUE(Until([eng] { return eng->mot_default[0] == 40; }, 800));
  EXPECT_EQ(eng->mot_current, 40);
  hold_ = KdPoint{0, 0, 14, 1};
  ASSERT_TRUE(Until([eng] { return eng->mot_current == 41; }, 200));
  for (int slot : {0, 1}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(eng->attacks[slot].on, 1);
    EXPECT_EQ(eng->attacks[slot].duration, 125);
    EXPECT_EQ(eng->attacks[slot].power_row, 2);
  }
  EXPECT_EQ(eng->cam_on, 1);
  EXPECT_TRUE(Objects(15).empty());
  ASSERT_TRUE(Until([] { return !Objects(15).empty(); }, 40));
  std::vector<EaMa3ATaskBullet*> waves = Objects(15);
  ASSERT_EQ(waves.size(), 1u);
  EaMa2ATEngine* wave = waves[0]->Engine();
  // Made with 13 frames of life, one already counted in the frame it was made.
  EXPECT_EQ(wave->life_timer, 12);
  EXPECT_NEAR(wave->movement.h_speed, 0.77f, 1e-6f);
  EXPECT_EQ(wave->attacks[0].on, 1);
  EXPECT_EQ(wave->attacks[0].power_row, 3);
  // It runs out its life and goes.
  const u32 id = waves[0]->GetId();
  for (int f = 0; f < 11; ++f) Frame();
  EXPECT_TRUE(Exists(id));
  Frame();
  Frame();
  EXPECT_FALSE(Exists(id));
}

TEST_F(Boss320, KnockBackBySideInStanceAByItsOwnFlinchInStanceB) {
  Player({0, 0, -14, 1});
  for (bool stance_b : {false, true}) {
    SCOPED_TRACE(stance_b);
    EaMa3ATaskEnemy* e = Appeared();
    ASSERT_NE(e, nullptr);
    EaMa2ATEngine* eng = e->Engine();
    if (stance_b) {
      ASSERT_TRUE(Until([eng] { return eng->mot_current == 40; }, 800));
    }
    e->SetDamageCross(ANGLE_CROSS_BACK);
    eng->anim->request = 5;  // the animation entered KNOCK_BACK
    Frame();
    Frame();
    // From behind: motion 27 by the side hit in stance A; stance B's own flinch 42.
    EXPECT_EQ(eng->mot_current, stance_b ? 42 : 27);
    e->Kill();
    Frame();
    Frame();
  }
}

TEST_F(Boss320, KilledInStanceBItFirstReturnsToStanceA) {
  Player({0, 0, -14, 1});
  struct Case {
    bool stance_b;
    bool returns;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.stance_b);
    EaMa3ATaskEnemy* e = Appeared();
    ASSERT_NE(e, nullptr);
    EaMa2ATEngine* eng = e->Engine();
    if (c.stance_b) {
      ASSERT_TRUE(Until([eng] { return eng->mot_current == 40; }, 800));
    }
    const u32 id = e->GetId();
    Blow(e, 100000);
    std::vector<s32> motions;
    for (int f = 0; f < 900 && Exists(id); ++f) {
      if (motions.empty() || motions.back() != eng->mot_current) motions.push_back(eng->mot_current);
      Frame();
    }
    EXPECT_FALSE(Exists(id));
    const bool returned = std::find(motions.begin(), motions.end(), 21) != motions.end();
    EXPECT_EQ(returned, c.returns);
  }
}

TEST_F(Boss320, ShieldPartDeflectsAndFollowsTheBoss) {
  // Another scripted object holds the first free id (32): the boss gets the next, and the
  // shield, its part, watches the engine that made it.
  Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
  EaMa3ATaskEnemy* first = Enemy();
  EaMa3ATaskEnemy* owner = Enemy();
  const s32 boss = owner->Engine()->engine_id;
  ASSERT_NE(boss, first->Engine()->engine_id);
  EaMa3ATaskBullet* shield = Part(owner->Engine(), 12, 0, boss);
  EaMa2ATEngine* eng = shield->Engine();
  EXPECT_EQ(eng->damage_mode, 1);
  EXPECT_EQ(eng->mot_watch_id, boss);
  EXPECT_EQ(eng->map_collision, 0);
  EXPECT_EQ(shield->GetDraw(), 1);
  EXPECT_EQ(shield->GetHitOk(), 1);
  EXPECT_EQ(eng->AiCheck(), 0);
  Frame();
  EXPECT_EQ(shield->GetModelId(), 1);
  // Wherever the boss goes and whatever it plays, the shield is there and plays it too, not what
  // the object holding the first id plays.
  Run(first->Engine(), EA_COM_MOT_START, {5, 0});
  const struct {
    f32 x, z;
    s32 motion;
  } moves[] = {{15, -8, 2}, {-30, 12, 3}, {0, 40, 2}};
  for (const auto& m : moves) {
    SCOPED_TRACE(testing::Message() << m.x << ", " << m.z);
    const GStXyz at{m.x, 0, m.z};
    const GStXyz ahead{0, 0, 0};
    owner->Engine()->AllPosSet(&at, &ahead, 0.0f);
    Run(owner->Engine(), EA_COM_MOT_START, {static_cast<f32>(m.motion), 0});
    Frame();
    Frame();
    EXPECT_NEAR(shield->GetPosition()->x, m.x, 1e-3f);
    EXPECT_NEAR(shield->GetPosition()->z, m.z, 1e-3f);
    EXPECT_EQ(owner->GetMotionId(), m.motion);
    EXPECT_EQ(shield->GetMotionId(), m.motion);
  }
  // With the boss gone nothing of it is read, and the other object's motion is not taken up;
  // the shield is looked up by its task id, since it may go with the boss.
  const u32 shield_id = shield->GetId();
  owner->Kill();
  for (int f = 0; f < 3; ++f) {
    Frame();
    if (Exists(shield_id)) {
      EXPECT_NE(shield->GetMotionId(), 5);
    }
  }
}

TEST_F(Boss320, BulletABurstsOnceOnTheWallAndGoes) { BurstsOnceOnTheWall(14, 1320301, 1320302, 2, 1); }

}  // namespace
}  // namespace eatest
