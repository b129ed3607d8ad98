// The tank's shell in a running stage: the burst near the player on its first frame, an
// after-image that counts instead of the player, the pass through its living tank and the hit on it
// once told the tank is gone, the blast's two powers, and shells that outlive their tank.
#include <gtest/gtest.h>

#include <vector>

#include "game/enemies/ec212.h"
#include "game/enemies/ec218.h"
#include "game/enemies/enemy_factory.h"
#include "game/objects/player_after_image.h"
#include "tank_scene.h"

namespace {

using namespace tanktest;

class TankShells : public Tanks {
 protected:
  // A tank whose shells stay at the turret node (no muzzle offset, no speed) for `life` frames.
  CEc212* Gunner(int life = 5000, const std::function<void(R&)>& edit = {}) {
    return SpawnTank(Tank([&](R& r) {
      r.Int(W(35), 5);
      r.Int(W(37), life);
      r.Float(W(52), 0.0f);
      r.Float(W(53), 0.0f);
      if (edit) edit(r);
    }));
  }
  // The next shell the tank fires.
  CEc212Shot* NextShell() {
    const size_t before = Shells().size();
    if (!RunUntil([&] { return Shells().size() > before; }, 400)) return nullptr;
    return Shells().back();
  }
};

TEST_F(TankShells, APlayerInsideTheProximityRadiusBurstsTheShellOnItsFirstFrame) {
  struct Case {
    f32 radius;
    bool burst;
  };
  const Case cases[] = {{5.0f, true}, {2.0f, false}, {0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    CEc212* e = SpawnTank(Tank([&](R& r) { r.Float(W(56), c.radius); }));
    // 3 from the player, out of reach of its body.
    const KdPoint at{0, 0, 37, 1};
    const KdRotation r{0, 0, 0};
    auto* shell = new CEc212Shot(e, &at, &r, 0.0f, 100, 0);
    Frames(1);
    EXPECT_EQ(shell->GetShellState(), c.burst ? 1 : 0);
    if (c.burst) {
      EXPECT_TRUE(EffectStarted(Effect(302)));
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    shell->Kill();
    Frames(2);
  }
}

TEST_F(TankShells, InModeOneAnAfterImageCountsNotThePlayer) {
  struct Case {
    const char* why;
    s32 mode;
    bool image;
    bool burst;
  };
  const Case cases[] = {
      {"mode 1, an after-image 3 away, the player 20 away", 1, true, true},
      {"mode 0, the same after-image", 0, true, false},
      {"mode 1 without an after-image, the player 20 away", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CEc212* e = SpawnTank(Tank([&](R& r) {
      r.Float(W(56), 5.0f);
      r.Int(W(49), c.mode);
    }));
    const KdPoint at{0, 0, 20, 1};
    CPlayerAfterImage* image = nullptr;
    if (c.image) {
      image = new CPlayerAfterImage(player(), STICKDIFF_FRONT, 60);
      *image->GetPosition() = KdPoint{0, 0, 23, 1};
    }
    const KdRotation r{0, 0, 0};
    auto* shell = new CEc212Shot(e, &at, &r, 0.0f, 100, 0);
    Frames(1);
    EXPECT_EQ(shell->GetShellState(), c.burst ? 1 : 0);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    shell->Kill();
    if (image) image->Kill();
    Frames(2);
  }
}

TEST_F(TankShells, AShellPassesThroughItsLivingTankAndHitsItOnceToldItIsGone) {
  CEc212* e = Gunner();
  CEc212Shot* shell = NextShell();
  ASSERT_NE(shell, nullptr);
  const s32 life = e->GetLife();
  Frames(5);
  EXPECT_EQ(shell->GetShellState(), 0);
  EXPECT_EQ(e->GetLife(), life);
  shell->ParentDead();
  Frames(1);
  EXPECT_EQ(shell->GetShellState(), 1);
  // The tank's own shells never hurt it.
  EXPECT_EQ(e->GetLife(), life);
}

TEST_F(TankShells, AShotMadeWhereAnEndedShellWasIsNotTakenForTheTanksOwn) {
  CEc212* e = Gunner();
  CEc212* other = SpawnTank(Tank(), {40, 0, -40, 1});
  ASSERT_NE(other, nullptr);
  CEc212Shot* shell = NextShell();
  ASSERT_NE(shell, nullptr);
  int slot = -1;
  for (int i = 0; i < EC212_SHOT_SLOTS; ++i)
    if (e->GetShot(i) == shell) slot = i;
  ASSERT_GE(slot, 0);
  // The shell ends in its own step, after the tank's: the tank still holds it in its slot.
  shell->DestoryBomb();
  ASSERT_TRUE(RunUntil([&] { return !Alive(shell); }, 20));
  ASSERT_NE(e->GetShotTaskId(slot), 0u);
  // The other tank's shell, made now, usually takes the ended shell's place in memory (the outcome
  // holds whether or not it does): it is not the tank's own, and its blow lands.
  const KdPoint away{-40, 1, -40, 1};
  const KdRotation none{0, 0, 0};
  auto* stranger = new CEc212Shot(other, &away, &none, 0.0f, 5000, 0);
  EXPECT_FALSE(e->IsMyAttack(stranger));
  SPowerData blow;
  blow.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
  SCollisionData record;
  record.Init(stranger, e->GetPosition(), &blow);
  const s32 life = e->GetLife();
  e->CollisionCallDamage(&record);
  EXPECT_EQ(life - e->GetLife(), 10);
  stranger->Kill();
  Frames(1);
}

TEST_F(TankShells, TheBlastHurtsThePlayerWithTheShellsRowAndEnemiesWithTheBlastRow) {
  CEc212* e = Gunner();
  auto* other = dynamic_cast<CEc218*>(Spawn(218, Package(fixture::EnemyPackage{}), {6, 0, 20, 1}));
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(RunUntil([other] { return other->GetActionStep() == ENEMY_STEP_NORMAL; }, 300));
  hook().Place({0, 0, 20, 1}, 0);
  CEc212Shot* shell = NextShell();
  ASSERT_NE(shell, nullptr);
  // Between the player and the other enemy, 3 from each: out of the flight shape's reach.
  *shell->GetPosition() = KdPoint{3, 1, 20, 1};
  Frames(1);
  const s32 playerLife = player()->GetLife();
  const s32 otherLife = other->GetLife();
  const s32 tankLife = e->GetLife();
  shell->DestoryShot();
  Frames(1);
  EXPECT_EQ(playerLife - player()->GetLife(), kShellPower);
  EXPECT_EQ(otherLife - other->GetLife(), kBlastPower);
  EXPECT_EQ(e->GetLife(), tankLife);
  EXPECT_TRUE(Played(_Ec212SoundData[2]));
  EXPECT_EQ(shell->GetBlastPower()->life, kBlastPower);
}

TEST_F(TankShells, TheBlastLastsItsFramesAndEndsEarlierOnAnObject) {
  CEc212* e = Gunner(5000, [](R& r) { r.Int(W(38), 4); });
  (void)e;
  CEc212Shot* shell = NextShell();
  ASSERT_NE(shell, nullptr);
  *shell->GetPosition() = KdPoint{-40, 1, -40, 1};
  Frames(1);
  ASSERT_EQ(shell->GetShellState(), 0);
  ClearShakes();
  shell->DestoryShot();
  int frames = 0;
  while (Alive(shell) && frames < 20) {
    Frames(1);
    ++frames;
  }
  // Four frames of blast, the frame that ends it and the frame the task goes.
  EXPECT_EQ(frames, 5);
  ASSERT_FALSE(swings().empty());
  EXPECT_EQ(swings().front().frames, 20);
  EXPECT_EQ(swings().front().amplitude, 0.5f);
}

TEST_F(TankShells, ShellsOutliveTheirEscapingTankAndBlastUnderItsObjectId) {
  CEc212* e = Gunner();
  std::vector<CEc212Shot*> shells;
  for (int i = 0; i < 2; ++i) {
    CEc212Shot* s = NextShell();
    ASSERT_NE(s, nullptr);
    shells.push_back(s);
  }
  fixture::EnemyPackage other = Tank();
  for (auto& d : other.difficulty) d[0].object.object_id = 20200;
  TlMultiModelData* otherData = Package(other);
  e->Escape();
  ASSERT_TRUE(RunUntil([e] { return !Alive(e); }, 60));
  // Another tank of another character number, made now, usually takes the gone tank's place in
  // memory (the outcome below holds whether or not it does).
  const KdPoint at{0, 0, -60, 1};
  const KdRotation none{0, 0, 0};
  ASSERT_NE(CreateEnemyTask(212, 0, 0, 1, const_cast<KdPoint*>(&at), const_cast<KdRotation*>(&none), otherData),
            nullptr);
  Forget();
  for (CEc212Shot* s : shells) {
    ASSERT_TRUE(Alive(s));
    EXPECT_EQ(s->GetParentDead(), 1);
    EXPECT_EQ(s->GetShellState(), 0);
    s->DestoryShot();
  }
  Frames(1);
  // The blast effect under the tank's object id, kept from before it went.
  EXPECT_TRUE(EffectStarted(Effect(302)));
  EXPECT_FALSE(EffectStarted(20200 + 302));
  ASSERT_TRUE(RunUntil([&] { return !Alive(shells[0]) && !Alive(shells[1]); }, 20));
}

TEST_F(TankShells, ADyingTankTellsOnlyItsLiveShellsThatItIsGone) {
  CEc212* e = Gunner();
  std::vector<CEc212Shot*> shells;
  for (int i = 0; i < 2; ++i) {
    CEc212Shot* s = NextShell();
    ASSERT_NE(s, nullptr);
    shells.push_back(s);
  }
  // Killed without a dying motion: the wreck stays 70 frames, its shells no longer counted.
  KdPoint at = *e->GetPosition();
  SPowerData kill;
  kill.Set(10000, ATTACK_ATTRI_BLOW3, 127, 0);
  ASSERT_EQ(e->Damage(&at, &kill), HIT_STATE_KILL);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_DEAD; }, 60));
  // The first shell ends while the tank still holds it in its slot.
  shells[0]->DestoryBomb();
  ASSERT_TRUE(RunUntil([&] { return !Alive(shells[0]); }, 5));
  Frames(1);
  // A shell of no slot made now usually takes the freed shell's place in memory: the tank must not
  // tell it of its end through the old slot (the outcome holds whether or not it does).
  const KdPoint away{-40, 1, -40, 1};
  const KdRotation none{0, 0, 0};
  auto* stranger = new CEc212Shot(e, &away, &none, 0.0f, 5000, 0);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_DEAD; }, 100));
  EXPECT_EQ(shells[1]->GetParentDead(), 1);
  EXPECT_EQ(stranger->GetParentDead(), 0);
  stranger->Kill();
  shells[1]->Kill();
  Frames(1);
}

}  // namespace
