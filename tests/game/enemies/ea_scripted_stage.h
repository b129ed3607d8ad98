// The script enemies with their own scripts on the stage: a package per family holding every
// motion its scripts name, the collision images its lists ask for and numbered power rows, the
// player held at a chosen place, and finders of the objects the scripts make.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "ea_engine_fixture.h"
#include "game/enemies/enemy_factory.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace eatest {

enum class Shape { kAttack, kHit, kBody };
// A collision image at an extension chunk index; an attack is a sphere of the radius given.
struct ShapeAt {
  s16 index = 0;
  Shape shape = Shape::kAttack;
  f32 radius = 3.0f;
};

// Motions 0 to 51 (the scripts name motions up to 51), models 0 to 7, three variants, power rows
// 0 to 3 taking 10, 20, 30 and 40 life, and the collision images at the indexes given.
inline fixture::EnemyPackage ScriptPackage(const std::vector<ShapeAt>& shapes) {
  constexpr s16 kMotions = 52;
  constexpr int kModels = 8;
  fixture::EnemyPackage p;
  for (auto& d : p.difficulty) {
    d.resize(3);
    for (fixture::EnemyGroup& g : d) {
      g.object.life = 1000;
      g.motions.clear();
      for (s16 id = 0; id < kMotions; ++id) {
        fixture::EnemyMotionRow r;
        r.id = id;
        r.loop = (id == 0 || id == 40) ? 1 : 0;
        g.motions.push_back(r);
      }
      g.powers.resize(4);
      for (size_t i = 0; i < g.powers.size(); ++i) g.powers[i].life = 10 * static_cast<s32>(i + 1);
    }
  }
  while (p.models.size() < kModels) p.models.push_back(p.models[0]);
  while (p.motion_data.size() < static_cast<size_t>(kMotions)) p.motion_data.push_back(p.motion_data[0]);
  const fixture::ColRecord trunk = fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f);
  for (const auto& [index, shape, radius] : shapes) {
    switch (shape) {
      case Shape::kAttack:
        p.extra_at.push_back({index, fixture::EnemyAttackShape({0, 2, 0}, radius)});
        break;
      case Shape::kHit:
        p.extra_at.push_back({index, fixture::ColImage(fixture::ColfChunk({{"KHIT", {trunk}}}), {})});
        break;
      case Shape::kBody:
        p.extra_at.push_back({index, fixture::ColImage(fixture::ColfChunk({{"KBOD", {trunk}}}), {})});
        break;
    }
  }
  return p;
}

class ScriptStage : public EaStage {
 protected:
  // The player, kept at `hold_` before every frame while holding is on.
  CPlayer* Player(KdPoint at) {
    player_ = Make(fixture::PlayerPackage{}, at);
    hold_ = at;
    return player_;
  }
  void Frame() {
    if (player_ && holding_) *player_->GetPosition() = hold_;
    if (player_ && healing_) player_->SetLife(1000);
    run_->Frame();
  }
  // Frames until `done` holds, at most `limit`; true when it held.
  bool Until(const std::function<bool()>& done, int limit) {
    for (int f = 0; f < limit; ++f) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  EaMa3ATaskEnemy* Create(s16 type, s16 v1 = 0, s16 v2 = 0, KdPoint at = {0, 0, 0, 1}) {
    KdRotation facing{0, 0, 0};
    return dynamic_cast<EaMa3ATaskEnemy*>(CreateEnemyTask(type, v1, v2, 1, &at, &facing, data_));
  }
  // The live scripted objects of a resource number under the enemy bullet root.
  static std::vector<EaMa3ATaskBullet*> Objects(int rsc) {
    std::vector<EaMa3ATaskBullet*> v;
    for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) {
      auto* b = dynamic_cast<EaMa3ATaskBullet*>(t);
      if (b && !(b->GetCondition() & TL_TASK_KILLED) && b->Engine()->resource == rsc) v.push_back(b);
    }
    return v;
  }
  bool Exists(u32 id) const { return run_->root()->Search(id, nullptr) != nullptr; }
  // Frames until the task is gone, at most `limit`.
  int FramesUntilGone(u32 id, int limit = 200) {
    int frames = 0;
    while (Exists(id) && frames < limit) {
      Frame();
      ++frames;
    }
    return frames;
  }
  // A bullet of the resource flies at a wall: its trail runs and its attack slot is armed without
  // end; the first map contact stops it (its own probe, whether or not its map collision is on),
  // starts the burst, disarms the slot a frame later, and 120 frames on it goes though it still
  // touches the wall.
  void BurstsOnceOnTheWall(int rsc, s32 trail, s32 burst, int slot, s32 map_collision) {
    Register(kRscEnemy, EA_RSC_KIND_ENEMY, Idle(), kEnemyColli);
    WallAcross(10);
    EaMa3ATaskEnemy* owner = Enemy(kRscEnemy, 0, 0, 0, {0, 0, -40, 1});
    EaMa3ATaskBullet* b = Part(owner->Engine(), rsc);
    EaMa2ATEngine* eng = b->Engine();
    EXPECT_EQ(eng->grefc[0].effect_id, trail);
    EXPECT_EQ(eng->attacks[slot].on, 1);
    EXPECT_EQ(eng->attacks[slot].duration, -1);
    EXPECT_EQ(eng->map_collision, map_collision);
    const GStXyz at{0, 3, 0};
    const GStXyz ahead{0, 0, 0};
    eng->AllPosSet(&at, &ahead, 1.0f);
    const u32 id = b->GetId();
    ASSERT_TRUE(Until([eng] { return eng->map_latch != 0; }, 30));
    Frame();
    EXPECT_EQ(eng->movement.h_speed, 0.0f);
    EXPECT_EQ(eng->grefc[1].effect_id, burst);
    EXPECT_EQ(eng->attacks[slot].on, 1);
    Frame();
    EXPECT_EQ(eng->attacks[slot].on, 0);
    for (int f = 0; f < 115; ++f) Frame();
    EXPECT_TRUE(Exists(id));
    for (int f = 0; f < 10; ++f) Frame();
    EXPECT_FALSE(Exists(id));
  }
  // A blow that takes `life` from the enemy, whatever its state.
  static s32 Blow(EaMa3ATaskEnemy* e, s32 life, u8 rate_class = 0) {
    SPowerData blow;
    blow.Set(life, ATTACK_ATTRI_BLOW1, rate_class, 0);
    KdPoint at = *e->GetPosition();
    at.z += 3.0f;
    e->SetDamageOk(1);
    e->Engine()->damage_timer = 0;
    const s32 before = e->GetLife();
    e->Damage(&at, &blow);
    return before - e->GetLife();
  }

  CPlayer* player_ = nullptr;
  KdPoint hold_{0, 0, 0, 1};
  bool holding_ = true;
  bool healing_ = true;
};

}  // namespace eatest
