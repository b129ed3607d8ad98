// The player's projectiles in a running stage: the thrown weapon sticking in a wall and fading,
// its unlimited life, the shockwave's growing homing gain, its flight once the target is dead,
// the shockwave a sword blow releases while charges remain, and the bullets going with their
// thrower.
#include "game/objects/player_bullet.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/objects/player_animation.h"
#include "game/objects/target_base.h"
#include "player_fixture.h"

namespace {

using fixture::PlayerPackage;

// A target that hangs where it is placed, since its gravity is off. Clearing `live` makes it
// report itself dead while the object still exists, which keeps that case apart from a deleted
// target.
class Target : public CTargetBase {
 public:
  Target(const KdPoint* at, TlMultiModelData* data) : CTargetBase(at, &KD_ZERO_ROTATION, data) { SetGravity(0); }
  int CheckLive() override { return live; }
  int live = 1;
};

class PlayerBullets : public playertest::PlayerStage {
 protected:
  // Reads the task's own flag, so it holds only until the stage's frames delete the task. After
  // that, look the task up by id.
  static bool Killed(TlTask* t) { return (t->GetCondition() & TL_TASK_KILLED) != 0; }
  // The wall tests need the whole step; tests that look only at life, gain or velocity call Main
  // alone.
  static void Step(CObjectBase* o) {
    o->Main();
    o->MainOut();
  }
  static f32 Length(const KdVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
};

TEST_F(PlayerBullets, AThrownWeaponSticksInAWallAndIsGoneTenFramesLater) {
  CPlayer* p = Make();
  WallAcross(12.0f);
  const KdRotation ahead{0, 0, 0};  // along +z
  // The 60 is the starting life and the 1 the model. The loop below runs at most 20 frames, so a
  // life of 10 afterwards can only come from sticking.
  auto* b = new CPlayerBullet(p, const_cast<KdRotation*>(&ahead), 60, 1);
  EXPECT_EQ(b->GetParent(), GetStageCharaBase()->GetBulletRoot());
  const u32 tag = b->GetTag();
  // Compares the tag's bytes in memory order, so the expected text depends on the platform's byte
  // order.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tag), 4), "SCPB");
  EXPECT_EQ(b->GetVelocity()->z, 2.0f);  // the record's speed
  EXPECT_EQ(b->GetModelId(), 1);
  int frames = 0;
  while (!b->GetStuck() && frames < 20) {
    Step(b);
    ++frames;
  }
  ASSERT_EQ(b->GetStuck(), 1);
  EXPECT_LE(b->GetPosition()->z, 12.0f);
  EXPECT_EQ(Length(*b->GetVelocity()), 0.0f);
  EXPECT_EQ(b->GetLife(), 10);
  const KdPoint stuckAt = *b->GetPosition();
  // Sticking left a life of 10: nine steps bring it to 1 with the weapon still there, and the
  // tenth ends it.
  for (int i = 0; i < 9; ++i) Step(b);
  EXPECT_FALSE(Killed(b));
  EXPECT_EQ(b->GetPosition()->z, stuckAt.z);
  Step(b);
  EXPECT_TRUE(Killed(b));
}

TEST_F(PlayerBullets, AThrownWeaponOfNoLifeNeverExpires) {
  CPlayer* p = Make();
  // A quarter turn about x (16384 of 65536) sends the throw upward, away from the ground, so only
  // its life could end it.
  const KdRotation up{-16384, 0, 0};
  auto* b = new CPlayerBullet(p, const_cast<KdRotation*>(&up), 0, 0);
  for (int i = 0; i < 500; ++i) b->Main();
  EXPECT_FALSE(Killed(b));
  EXPECT_EQ(b->GetLife(), 0);
  // The contrast to life 0: a life of 3 survives two frames and ends on the third.
  auto* timed = new CPlayerBullet(p, const_cast<KdRotation*>(&up), 3, 0);
  for (int i = 0; i < 2; ++i) timed->Main();
  EXPECT_FALSE(Killed(timed));
  timed->Main();
  EXPECT_TRUE(Killed(timed));
}

TEST_F(PlayerBullets, TheShockwaveHomesHarderEachFrameAndFliesOnWhenItsTargetDies) {
  CPlayer* p = Make();
  // Off to the side of a shockwave launched along +z, so any x velocity must come from homing.
  const KdPoint at{30, 5, 0, 1};
  auto* t = new Target(&at, p->GetData());
  const KdRotation ahead{0, 0, 0};
  auto* w = new CPlayerBulletSpell02(p, t, const_cast<KdRotation*>(&ahead), PLAYER_SHOCKWAVE_LIFE);
  EXPECT_EQ(w->GetPosition()->y, p->GetPosition()->y + 5.0f);
  EXPECT_EQ(w->GetGain(), 0.05f);
  EXPECT_EQ(w->GetLife(), 180);
  w->Main();
  // Both expected gains fit gain * 1.05 + 0.05: 0.05 gives 0.1025, and that gives 0.157625.
  EXPECT_NEAR(w->GetGain(), 0.1025f, 1e-6f);
  // Turned toward the target at +x, at the same speed.
  EXPECT_GT(w->GetVelocity()->x, 0.0f);
  EXPECT_NEAR(Length(*w->GetVelocity()), 2.0f, 1e-4f);
  w->Main();
  EXPECT_NEAR(w->GetGain(), 0.157625f, 1e-5f);
  // The target dies: the shockwave keeps its course and speed.
  t->live = 0;
  // A copy, because GetVelocity points at the shockwave's own vector, which the next Main may
  // change.
  const KdVector before = *w->GetVelocity();
  w->Main();
  EXPECT_EQ(w->GetVelocity()->x, before.x);
  EXPECT_EQ(w->GetVelocity()->z, before.z);
  // 180 less three frames: the life keeps counting down without a live target.
  EXPECT_EQ(w->GetLife(), 177);
}

TEST_F(PlayerBullets, TheShockwaveDiesAtTheMap) {
  CPlayer* p = Make();
  WallAcross(6.0f);
  const KdRotation ahead{0, 0, 0};
  // Without a target it flies straight. At speed 2 the wall is reached well within ten steps, long
  // before the life of 180 could run out.
  auto* w = new CPlayerBulletSpell02(p, nullptr, const_cast<KdRotation*>(&ahead), PLAYER_SHOCKWAVE_LIFE);
  for (int i = 0; i < 10 && !Killed(w); ++i) Step(w);
  EXPECT_TRUE(Killed(w));
  EXPECT_LT(w->GetPosition()->z, 6.0f);
}

TEST_F(PlayerBullets, ADeletedPlayersBulletsGoWithItAndLeaveNoCollisionBehind) {
  const s32 linksBefore = colLinkGetLinkCount();
  CPlayer* thrower = Make();
  CPlayer* other = Make();
  const s32 linksOfPlayers = colLinkGetLinkCount();
  const KdPoint at{30, 5, 0, 1};
  auto* t = new Target(&at, other->GetData());
  // The target outlives both players, so its share of the links is measured separately and added
  // back in the final count.
  const s32 linksOfTarget = colLinkGetLinkCount() - linksOfPlayers;
  const KdRotation up{-16384, 0, 0};
  auto* thrown = new CPlayerBullet(thrower, const_cast<KdRotation*>(&up), 0, 1);
  auto* wave = new CPlayerBulletSpell02(thrower, t, const_cast<KdRotation*>(&up), PLAYER_SHOCKWAVE_LIFE);
  auto* kept = new CPlayerBullet(other, const_cast<KdRotation*>(&up), 0, 0);
  // Ids are taken while the bullets exist, because the pointers can't be used once the stage has
  // deleted them.
  const u32 ids[] = {thrown->GetId(), wave->GetId()};
  const u32 keptId = kept->GetId();
  ASSERT_EQ(colLinkGetLinkCount(), linksOfPlayers + linksOfTarget + 3);  // one attack shape each
  // Only the thrower's bullets are marked killed, at once and before any frame runs; the other
  // player's bullet under the same root must stay.
  delete thrower;
  EXPECT_TRUE(Killed(thrown));
  EXPECT_TRUE(Killed(wave));
  EXPECT_FALSE(Killed(kept));
  delete other;  // its bullet goes too; the target stays
  EXPECT_TRUE(Killed(kept));
  // The stage's next frames delete them; their collisions leave the world with them.
  run_->Frame();
  run_->Frame();
  TlTask* root = GetStageCharaBase()->GetBulletRoot();
  for (u32 id : ids) EXPECT_EQ(root->CheckExist(id, root), nullptr);
  EXPECT_EQ(root->CheckExist(keptId, root), nullptr);
  EXPECT_EQ(colLinkGetLinkCount(), linksBefore + linksOfTarget);
}

TEST_F(PlayerBullets, TheShockwaveFliesOnWhenItsTargetIsDeletedAndAnotherTakesItsPlace) {
  CPlayer* p = Make();
  const KdPoint at{30, 5, 0, 1};
  auto* t = new Target(&at, p->GetData());
  const KdRotation ahead{0, 0, 0};
  auto* w = new CPlayerBulletSpell02(p, t, const_cast<KdRotation*>(&ahead), PLAYER_SHOCKWAVE_LIFE);
  EXPECT_EQ(w->GetTargetId(), t->GetId());
  w->Main();
  EXPECT_GT(w->GetVelocity()->x, 0.0f);
  delete t;
  // A new enemy on the other side, most likely in the freed one's memory: not the target.
  const KdPoint elsewhere{-30, 5, 0, 1};
  // Placed at -x, so a shockwave that took it for its target would lose some of the +x velocity it
  // has gained.
  auto* other = new Target(&elsewhere, p->GetData());
  const KdVector before = *w->GetVelocity();
  w->Main();
  EXPECT_EQ(w->GetVelocity()->x, before.x);
  EXPECT_EQ(w->GetVelocity()->z, before.z);
  delete other;
}

TEST_F(PlayerBullets, EachSwordBlowPastItsMarkSpendsAChargeOnAShockwave) {
  PlayerPackage k;
  fixture::PlayerMotionRow r;
  r.id = 31;
  r.loop = 0;
  // The last mark is the frame the blow must pass before it releases a shockwave.
  r.mark = {0, 0, 0, 0, 0, 4};
  k.motions.push_back(r);
  CPlayer* p = Make(k);
  p->Main();
  p->SetShockWaveCharges(2);
  // Counts only live bullets, since killed ones stay under the root until they are deleted.
  auto count = [] {
    int n = 0;
    for (TlTask* t = GetStageCharaBase()->GetBulletRoot()->GetChild(); t; t = t->GetNext()) n += !Killed(t);
    return n;
  };
  const int before = count();
  Pad(0x80, 0x80);
  p->Main();
  // The button is let go after one frame, so the same press can't start another blow.
  Pad(0, 0);
  ASSERT_EQ(p->GetAnimation()->GetAnimationId(), ANIM_ID_SLASH00);
  for (int i = 0; i < 4; ++i) p->Main();
  EXPECT_EQ(p->GetShockWaveCharges(), 2);  // not past frame 4 yet
  p->Main();
  p->Main();
  EXPECT_EQ(p->GetShockWaveCharges(), 1);
  EXPECT_EQ(count() - before, 1);
  // A charge is still left during these frames, so it is the limit of one per blow that holds back
  // a second shockwave, not an empty stock.
  for (int i = 0; i < 5; ++i) p->Main();
  EXPECT_EQ(p->GetShockWaveCharges(), 1);  // one release a blow
}

}  // namespace
