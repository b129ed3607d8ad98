// Scripted objects in a running stage: the enemy stage harness (its area's boot task made the
// engine table and the script cache), test scripts registered under resource numbers for the test
// and restored afterwards, and makers of a scripted enemy and a scripted part.
#pragma once
#include <deque>
#include <memory>
#include <vector>

#include "../objects/enemy_fixture.h"
#include "ea_script_fixture.h"
#include "game/enemies/actionscript/ea_engine.h"
#include "game/enemies/actionscript/ea_tasks.h"

namespace eatest {

// The enemy package's collision images: body, weak shape, attack 0.
inline constexpr StEaColliInf kEnemyColli[] = {{fixture::EnemyPackageChunks::kAttack, COL_KIND_ATTACK, 0, {}},
                                               {fixture::EnemyPackageChunks::kWeak, COL_KIND_HIT, 5, {}},
                                               {fixture::EnemyPackageChunks::kBody, COL_KIND_BODY, 8, {}},
                                               {-1, 0, 0, {}}};
inline constexpr StEaColliInf kPartColli[] = {{fixture::EnemyPackageChunks::kAttack, COL_KIND_ATTACK, 0, {}},
                                              {-1, 0, 0, {}}};

// Resource numbers the tests use.
inline constexpr int kRscEnemy = 3;
inline constexpr int kRscPart = 6;

class EaStage : public enemytest::EnemyStage {
 protected:
  void SetUp() override {
    for (int i = 0; i < EA_RSC_LIST_WORDS; ++i) saved_[i] = TbEaRscGenList[i];
    EnemyStage::SetUp();
    data_ = LoadEnemy(Package());
  }
  void TearDown() override {
    EnemyStage::TearDown();
    for (int i = 0; i < EA_RSC_LIST_WORDS; ++i) TbEaRscGenList[i] = saved_[i];
  }
  // One variant with a few motion rows and two power rows.
  virtual fixture::EnemyPackage Package() {
    fixture::EnemyPackage p;
    for (auto& d : p.difficulty) {
      d[0].object.life = 100;
      for (s16 id : {0, 1, 2, 24, 25, 26, 27}) {
        fixture::EnemyMotionRow r;
        r.id = id;
        d[0].motions.push_back(r);
      }
    }
    return p;
  }
  // The script under the resource number (the cache's entry for it dropped first).
  void Register(int rsc, s32 kind, const ScriptBuilder& script, const StEaColliInf* colli = nullptr) {
    scripts_.push_back(script);
    descs_.push_back(StEaRscGenInf{kind, colli, scripts_.back().data()});
    EaMa1ActRsc_CompileFree(rsc);
    TbEaRscGenList[rsc] = &descs_.back();
  }
  EaMa3ATaskEnemy* Enemy(int rsc = kRscEnemy, int engine_id = 0, int v1 = 0, int v2 = 0, KdPoint at = {0, 0, 0, 1}) {
    auto* e = new EaMa3ATaskEnemy(0, 0, engine_id, "T", rsc, data_, nullptr, v1, v2, 1);
    const KdRotation none{0, 0, 0};
    if (e->Engine()->Usable()) e->Engine()->AllPosSet(&at, &none, 0.0f);
    return e;
  }
  EaMa3ATaskBullet* Part(EaMa2ATEngine* parent, int rsc = kRscPart, int engine_id = 0, int parent_id = 0,
                         KdPoint at = {0, 0, 0, 1}) {
    auto* b = new EaMa3ATaskBullet(parent_id, 0, engine_id, "P", rsc, data_, parent,
                                   GetStageCharaBase()->GetEnemyBulletRoot(), 0, 0, 0);
    const KdRotation none{0, 0, 0};
    if (b->Engine()->Usable()) b->Engine()->AllPosSet(&at, &none, 0.0f);
    return b;
  }
  // A script that only halts.
  static ScriptBuilder Idle() { return ScriptBuilder().R(0, EA_COM_LAB, {4}).R(0, EA_COM_HALT).End(); }
  static void Run(EaMa2ATEngine* e, s32 n, std::initializer_list<f32> args) {
    std::vector<f32> a(args);
    e->Dispatch(n, static_cast<s32>(a.size()), a.data());
  }

  TlMultiModelData* data_ = nullptr;
  std::deque<ScriptBuilder> scripts_;
  std::deque<StEaRscGenInf> descs_;

 private:
  const StEaRscGenInf* saved_[EA_RSC_LIST_WORDS] = {};
};

}  // namespace eatest
