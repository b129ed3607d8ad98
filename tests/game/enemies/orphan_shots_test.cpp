// Enemy shots whose enemy is removed while they fly, one case per family of shots: each flies on
// (or ends at once, where its kind ends with its enemy) and finishes on its own, reading nothing of
// the removed enemy. Under the address sanitizer any read of the freed enemy fails the case.
#include <gtest/gtest.h>

#include "game/enemies/ec100.h"
#include "game/enemies/ec103.h"
#include "game/enemies/ec105.h"
#include "game/enemies/ec107.h"
#include "game/enemies/ec200.h"
#include "game/enemies/ec210.h"
#include "game/enemies/ec212.h"
#include "game/enemies/ec214.h"
#include "game/enemies/ec217.h"
#include "game/enemies/ec218.h"
#include "game/enemies/ec225.h"
#include "game/enemies/ec330.h"
#include "game/enemies/ec340.h"
#include "game/enemies/ec370.h"
#include "game/enemies/ec380_bullet.h"
#include "game/enemies/ec440.h"
#include "game/enemies/ec460.h"
#include "game/enemies/ec470.h"
#include "game/game_access.h"
#include "game/stage/stage_chara.h"
#include "support/game/enemy_scene.h"
#include "tl/tl_task.h"

namespace {

// Far from the shots' path, waiting to appear for the whole case.
const KdPoint kOwnerAt{80, 0, 80, 1};
constexpr s16 kLongWait = 30000;
// Where each shot starts, flying +z toward the wall at z 30.
const KdPoint kShotAt{0, 5, 0, 1};
const KdRotation kAhead{0, 0, 0};
constexpr f32 kSpeed = 1.0f;
constexpr int kLife = 60;
// Frames any shot takes at most to end on its own.
constexpr int kEndLimit = 400;

using Fire = TlTask* (*)(CEnemyBase* owner);
using Record = void (*)(fixture::EnemyPerformanceRecord& r);

struct Family {
  const char* name;
  s16 type;  // the owner's factory type
  Fire fire;
  // The kind ends with its enemy rather than flying on.
  bool endsWithOwner = false;
  // Words of the owner's record the kind needs to end on its own.
  Record record = nullptr;
};

// The tank's blast lasts 5 frames.
void TankRecord(fixture::EnemyPerformanceRecord& r) {
  r.bytes.resize(4 * 64, 0);
  r.Int(4 * 38, 5);
}

// The flame boss's shots fly at 1 a frame up to 150 from the arena's centre; its blast lasts 5
// frames.
void FlameBossRecord(fixture::EnemyPerformanceRecord& r) {
  r.bytes.resize(288, 0);
  r.Int(156, 5);
  r.Float(208, 150.0f);
  r.Float(216, 1.0f);
  r.Float(220, 1.0f);
}

template <class T>
T* As(CEnemyBase* e) {
  auto* t = dynamic_cast<T*>(e);
  EXPECT_NE(t, nullptr);
  return t;
}

// The flame boss fires its shot itself, the only one then flying.
TlTask* FlameShot(CEnemyBase* e, bool large) {
  const KdPoint muzzle{0, 5, 0, 1};
  const KdVector aim{0, 0, 1, 0};
  As<CEc330>(e)->FireShot(large, &muzzle, &aim);
  return GetStageCharaBase()->GetEnemyBulletRoot()->GetChild();
}

const Family kFamilies[] = {
    {"thrown knife", 104, [](CEnemyBase* e) -> TlTask* { return new CEc104Bullet(e, &kShotAt, &kAhead, kSpeed, kLife); }},
    {"flyer's shot", 103, [](CEnemyBase* e) -> TlTask* { return new CEc103Bullet(e, &kShotAt, &kAhead, kSpeed, kLife); }},
    {"wall walker's shot", 105,
     [](CEnemyBase* e) -> TlTask* {
       return new CEc105Bullet(0, As<CEc105>(e), &kShotAt, &kAhead, kSpeed, kLife, fixture::EnemyPackageChunks::kAttack, 0);
     }},
    {"floater's shot", 107,
     [](CEnemyBase* e) -> TlTask* { return new CEc107Bullet(As<CEc107>(e), &kShotAt, &kAhead, kSpeed, kLife); }},
    {"gunner's shot", 200,
     [](CEnemyBase* e) -> TlTask* { return new CEc20XBullet(e, &kShotAt, &kAhead, kSpeed, kLife, 0, 0.0f); }},
    // It turns into a blast where it meets the wall.
    {"gunner's blast shot", 200,
     [](CEnemyBase* e) -> TlTask* {
       As<CEc200>(e)->SetAttackKind(2);
       return new CEc20XBullet(e, &kShotAt, &kAhead, kSpeed, kLife, 0, 0.0f);
     }},
    {"turret's shot", 210,
     [](CEnemyBase* e) -> TlTask* { return new CEc210Bullet(e, &kShotAt, &kAhead, kSpeed, kLife, 0, 0); }},
    {"turret's spread shot", 210,
     [](CEnemyBase* e) -> TlTask* { return new CEc210Bullet(e, &kShotAt, &kAhead, kSpeed, kLife, 1, 2); }},
    {"tank shell", 212, [](CEnemyBase* e) -> TlTask* { return new CEc212Shot(e, &kShotAt, &kAhead, kSpeed, kLife, 0); },
     false, TankRecord},
    {"wall clinger's shot", 214,
     [](CEnemyBase* e) -> TlTask* {
       return new CEc214Bullet(1, As<CEc214>(e), &kShotAt, &kAhead, kSpeed, kLife, fixture::EnemyPackageChunks::kAttack);
     }},
    {"diver's shot", 217, [](CEnemyBase* e) -> TlTask* { return new CEc217Bullet(e, &kShotAt, &kAhead, kSpeed, kLife); }},
    {"light flyer shot", 218,
     [](CEnemyBase* e) -> TlTask* { return new CEc218Bullet(e, &kShotAt, &kAhead, kSpeed, kLife); }},
    {"heavy flyer shot", 220,
     [](CEnemyBase* e) -> TlTask* { return new CEc220Bullet(e, &kShotAt, &kAhead, kSpeed, kLife); }},
    {"bomber's shot", 225,
     [](CEnemyBase* e) -> TlTask* { return new CEc225Bullet(As<CEc225>(e), &kShotAt, &kAhead, kSpeed, kLife); }},
    {"bomber's bomb", 225,
     [](CEnemyBase* e) -> TlTask* { return new CEc225Bomb(As<CEc225>(e), &kShotAt, &kAhead, 0.0f, kLife); }},
    {"flame boss's small shot", 330, [](CEnemyBase* e) { return FlameShot(e, false); }, false, FlameBossRecord},
    {"flame boss's large shot", 330, [](CEnemyBase* e) { return FlameShot(e, true); }, false, FlameBossRecord},
    {"summoner boss's shot", 340, [](CEnemyBase* e) -> TlTask* { return new CEc340Shot(e, e->GetData(), 0, 0, 0); },
     true},
    {"shuriken", 370,
     [](CEnemyBase* e) -> TlTask* { return new CEc370Shuriken(e, &kShotAt, &kAhead, kSpeed, kLife, 10, 8, 9, 0); }},
    {"three-form boss's missile", 100,
     [](CEnemyBase* e) -> TlTask* {
       return new CEc380Bullet(e, &kShotAt, &kAhead, kSpeed, kLife, EC380_BULLET_HOMING);
     }},
    {"three-form boss's phantom", 100,
     [](CEnemyBase* e) -> TlTask* { return new CEc380BulletPhantom(e, &kShotAt, &kAhead, EC380_BULLET_FAN); }, true},
    {"fire boss's straight fire", 440,
     [](CEnemyBase* e) -> TlTask* { return new CEc440Fire(As<CEc440>(e), &kShotAt, &kAhead, kSpeed, kLife, 0, 0); }},
    {"fire boss's homing fire", 440,
     [](CEnemyBase* e) -> TlTask* { return new CEc440Fire(As<CEc440>(e), &kShotAt, &kAhead, kSpeed, 20, 0, 1); }},
    {"sonic wave", 460,
     [](CEnemyBase* e) -> TlTask* { return new CEc460SonicWave(e, &kShotAt, &kAhead, kSpeed, kLife, 0); }, true},
    {"duellist's knife", 470,
     [](CEnemyBase* e) -> TlTask* { return new CEc470Bullet(e, &kShotAt, &kAhead, kSpeed, kLife); }},
};

class OrphanShots : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.walls = {{{-40, 30}, {40, 30}}};  // across the arena at z 30, facing -z
    s.player_at = {0, 0, -60, 1};
    s.player_package.object.life = 30000;
    s.voices = {{1013060, 20}};  // the fan phantom's
    return s;
  }
  // Attack shapes in every chunk a shot may take, and power rows for every row a shot may name.
  static fixture::EnemyPackage Owner(Record record) {
    fixture::EnemyPackage p;
    p.extra_at.push_back({40, fixture::EnemyAttackShape({0, 0, 0}, 2.0f)});
    for (auto& d : p.difficulty) {
      d[0].powers.resize(12);
      if (record) record(d[0].performance);
    }
    return p;
  }
};

TEST_F(OrphanShots, EachFamilyOfShotsOutlivesItsRemovedEnemyAndEndsOnItsOwn) {
  TlMultiModelData* plain = Package(Owner(nullptr));
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    TlMultiModelData* package = f.record ? Package(Owner(f.record)) : plain;
    auto* owner = dynamic_cast<CEnemyBase*>(Spawn(f.type, package, kOwnerAt, 0, 0, 0, kLongWait));
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(BulletCount(), 0);
    TlTask* shot = f.fire(owner);
    ASSERT_NE(shot, nullptr);
    Frames(2);
    owner->SetActionStepCompel(ENEMY_STEP_REMOVE);
    ASSERT_TRUE(RunUntil([owner] { return !Alive(owner); }, 10));
    if (f.endsWithOwner) {
      EXPECT_TRUE(RunUntil([shot] { return !Alive(shot); }, 3)) << "it ends with its enemy";
    } else {
      ASSERT_TRUE(Alive(shot)) << "it flies on without its enemy";
      // Nothing new is made in the removed enemy's memory, which stays poisoned for the sanitizer.
      EXPECT_TRUE(RunUntil([shot] { return !Alive(shot); }, kEndLimit)) << "it ends at the wall or its life's end";
    }
    for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) t->Kill();
    ASSERT_TRUE(RunUntil([] { return BulletCount() == 0; }, 5));
    Frames(2);
  }
}

}  // namespace
