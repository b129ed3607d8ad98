// The scene of the tank tests: the player 40 ahead of the tank's spot, the tank's effects filed,
// and a tank package that stands, never fires and never sweeps unless a case says so.
#pragma once
#include <functional>
#include <vector>

#include "game/enemies/ec212.h"
#include "game/game_access.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "support/formats/collision_builder.h"
#include "support/game/enemy_scene.h"
#include "tl/tl_task.h"

namespace tanktest {

using R = fixture::EnemyPerformanceRecord;

constexpr u32 kChara = 10100;
constexpr u32 Effect(u32 offset) { return kChara + offset; }
constexpr u32 W(int word) { return 4 * static_cast<u32>(word); }
inline s32 Units(f32 degrees) { return static_cast<s32>(degrees * 182.04445f); }

// Damage of the power rows: the shell on the player, the blast on enemies, the sweep.
constexpr s32 kShellPower = 5, kBlastPower = 13, kSweepPower = 9;

inline fixture::ByteVec Shape(const char* tag, const fixture::ColRecord& r) {
  return fixture::ColImage(fixture::ColfChunk({{tag, {r}}}), {});
}

class Tanks : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    for (u32 o : {300u, 301u, 302u, 310u, 311u, 900u, 920u, 921u}) s.effects.push_back(Effect(o));
    s.effects.push_back(20200 + 302);  // the blast of a tank of another character number
    s.player_at = {0, 0, 40, 1};
    s.player_yaw = 0x8000;
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  void SetUp() override {
    EnemyScene::SetUp();
    ForgetSounds(_Ec212SoundData.data(), EC212_SOUND_NUM);
  }
  // A tank that stands, never fires (limit -1), never sweeps (close range 0) and turns its turret
  // 10 degrees a frame without a limit.
  static fixture::EnemyPackage Tank(const std::function<void(R&)>& edit = {}) {
    fixture::EnemyPackage p;
    const fixture::ColRecord trunk = fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f);
    p.extra_at = {{4, fixture::EnemyAttackShape({0, 0, 0}, 10.0f)}, {5, fixture::EnemyAttackShape({0, 0, 0}, 1.0f)},
                  {6, Shape("KHIT", trunk)},                          {7, Shape("KBOD", trunk)},
                  {8, fixture::EnemyAttackShape({0, 0, 0}, 10.0f)}};
    for (auto& d : p.difficulty) {
      fixture::EnemyGroup& g = d[0];
      R& r = g.performance;
      r.bytes.resize(W(64), 0);
      r.Int(W(35), -1);
      r.Int(W(36), 1);
      r.Int(W(37), 60);
      r.Int(W(38), 5);
      r.Int(W(39), 10);
      r.Int(W(40), 30);
      r.Int(W(41), -1);
      r.Int(W(45), -1);
      r.Float(W(52), 4.0f);
      r.Float(W(53), 0.01f);
      r.Float(W(54), 10.0f);
      r.Float(W(58), 90.0f);
      r.Float(W(59), 0.5f);
      r.Float(W(60), 0.25f);
      g.powers.resize(3);
      g.powers[0].life = kShellPower;
      g.powers[1].life = kBlastPower;
      g.powers[1].damage_off_stop = 1;  // the attack walks on past its first victim
      g.powers[2].life = kSweepPower;
      g.powers[2].damage_off_stop = 1;
      if (edit) edit(r);
    }
    return p;
  }
  CEc212* SpawnTank(const fixture::EnemyPackage& p, KdPoint at = {0, 0, 0, 1}, s32 yaw = 0) {
    auto* e = dynamic_cast<CEc212*>(Spawn(212, Package(p), at, yaw));
    EXPECT_NE(e, nullptr);
    if (e) {
      EXPECT_TRUE(RunUntil([e] { return e->GetActive() && e->GetActionStep() == ENEMY_STEP_NORMAL; }, 30));
    }
    return e;
  }
  // The shake of a case before ends, so that the same shake shows again.
  void ClearShakes() {
    camMngGetManager()->ClrSwing();
    Frames(1);
    Forget();
  }
  static int AnimId(CEnemyBase* e) { return e->GetAnimation()->GetAnimationId(); }
  static std::vector<CEc212Shot*> Shells() {
    std::vector<CEc212Shot*> out;
    for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext())
      if (auto* b = dynamic_cast<CEc212Shot*>(t)) out.push_back(b);
    return out;
  }
};

}  // namespace tanktest
