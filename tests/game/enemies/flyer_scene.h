// The scene of the flying enemy tests: the player 4 ahead of the flyer's spot, every flyer effect
// filed, and a flyer package with every chance 0, no hovering height (the start height is kept), a
// band of 1 and no vertical speed.
#pragma once
#include <functional>
#include <vector>

#include "game/enemies/fly_bullet.h"
#include "game/game_access.h"
#include "game/objects/enemy_base.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "support/game/enemy_scene.h"
#include "tl/tl_task.h"

namespace flyertest {

using R = fixture::EnemyPerformanceRecord;

constexpr u32 kChara = 10100;
constexpr u32 Real(u32 n, u32 offset = 0) { return n - 1000000 + kChara + offset; }
constexpr u32 Pec(int word) { return R::kPeculiarity + 4 * static_cast<u32>(word); }
constexpr u32 React(int word) { return R::kReaction + 4 * static_cast<u32>(word); }

constexpr EnemyActionStep kStepStrike = static_cast<EnemyActionStep>(15);
constexpr EnemyActionStep kStepAttack2 = static_cast<EnemyActionStep>(16);
constexpr int kAnimStrike = ANIM_ID_ATTACK00 + 1;
constexpr int kAnimAttack2 = ANIM_ID_ATTACK00 + 2;

// The flyer at the origin facing +z, 4 from the player (near range).
const KdPoint kFlyerAt{0, 3, 0, 1};
const KdPoint kPlayerAt{0, 0, 4, 1};

class FlyerScene : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    for (u32 n : {1000300u, 1000310u, 1000320u})
      for (u32 o = 0; o < 3; ++o) s.effects.push_back(Real(n, o));
    s.effects.push_back(Real(1000020));
    s.player_at = kPlayerAt;
    s.player_yaw = 0x8000;
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  // Power rows 0 to 2 hurt 10, 10 and 7; the bullets' shape reaches 4 around them, the second
  // attack shape (chunk 8) 8 around the flyer.
  static fixture::EnemyPackage Flyer(const std::function<void(R&)>& edit = {}) {
    fixture::EnemyPackage p;
    p.extra_at = {{7, fixture::EnemyAttackShape({0, 0, 0}, 4.0f)}, {8, fixture::EnemyAttackShape({0, 0, 0}, 8.0f)}};
    for (auto& d : p.difficulty) {
      R& r = d[0].performance;
      r.bytes.resize(Pec(25), 0);
      r.Float(Pec(17), 1.0f);
      r.Float(Pec(23), 1.0f);
      r.Float(Pec(24), 60.0f);
      d[0].powers.resize(3);
      d[0].powers[0].life = 10;
      d[0].powers[1].life = 10;
      d[0].powers[2].life = 7;
      d[0].powers[2].damage_off_stop = 1;  // the attack walks on past its first victim
      if (edit) edit(r);
    }
    return p;
  }
  template <class T = CEnemyBase>
  T* SpawnAs(s16 type, const fixture::EnemyPackage& p, KdPoint at = kFlyerAt, s32 yaw = 0) {
    TlTask* t = Spawn(type, Package(p), at, yaw);
    EXPECT_NE(t, nullptr);
    return dynamic_cast<T*>(t);
  }
  static int AnimId(CEnemyBase* e) { return e->GetAnimation()->GetAnimationId(); }
  bool Idle(CEnemyBase* e) {
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && !e->CheckNowMotionLink(); }, 300);
  }
  // Out of the start wait and the appearance.
  bool Started(CEnemyBase* e) {
    return RunUntil([e] { return e->GetActionStep() < ENEMY_STEP_STARTWAIT && AnimId(e) != ANIM_ID_APPEAR; }, 300);
  }
  void Remove(CEnemyBase* e) {
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
  // The shake of a case before ends, so that the same shake shows again.
  void ClearShake() {
    camMngGetManager()->ClrSwing();
    Frames(1);
    Forget();
  }
  template <class T>
  static std::vector<T*> Bullets() {
    std::vector<T*> out;
    for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext())
      if (auto* b = dynamic_cast<T*>(t)) out.push_back(b);
    return out;
  }
  // The pitch held at 8000 while the state `anim` lasts (where it must stay), then the pitch of
  // the first three frames after it.
  std::vector<s32> PitchAfter(CEnemyBase* e, int anim) {
    std::vector<s32> pitch;
    for (int f = 0; f < 60 && pitch.size() < 3; ++f) {
      if (AnimId(e) == anim) e->GetRotation()->x = 8000;
      Frames(1);
      if (AnimId(e) == anim) {
        EXPECT_EQ(e->GetRotation()->x, 8000);
      } else {
        pitch.push_back(e->GetRotation()->x);
      }
    }
    return pitch;
  }
  static int Items() {
    int n = 0;
    for (TlTask* t = GetStageCharaBase()->GetItemRoot()->GetChild(); t; t = t->GetNext()) ++n;
    return n;
  }
};

}  // namespace flyertest
