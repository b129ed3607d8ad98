// Wall running on a player in a running stage moving into a wall across its path: which walls are
// entered and as which side, dropping off at the wall's foot, turning about along the wall, the
// back wall's frame limit and the push of the wall jump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "game/objects/player_animation.h"
#include "game/objects/target_base.h"
#include "player_fixture.h"

namespace {

using fixture::PlayerPackage;

constexpr u32 kRunnable = 0x8000;
constexpr f32 kWallZ = 4.0f, kHeight = 20.0f;
constexpr u64 kR1 = 0x800, kCircle = 0x20, kTriangle = 0x100;

class Target : public CTargetBase {
 public:
  Target(const KdPoint* at, TlMultiModelData* data) : CTargetBase(at, &KD_ZERO_ROTATION, data) {
    SetLockOk(1);
    SetGravity(0);
  }
};

PlayerPackage WallCharacter(s32 backWallLimit = -1) {
  PlayerPackage p;
  p.object.gravity = 0.0f;
  p.object.air_resist = 0.0f;
  p.performance.Int(84, backWallLimit);
  fixture::PlayerMotionRow jump;
  jump.id = 22;
  jump.loop = 0;
  jump.mark = {2, 4, 6, 0, 0, 0};
  p.motions.push_back(jump);
  // The wall poses loop.
  for (s16 id : {1, 2, 5, 7, 8}) p.motions.push_back({.id = id});
  return p;
}

class PlayerWall : public playertest::PlayerStage {
 protected:
  // The player in the air, moving toward a wall ahead at a constant speed (locked on first to a
  // target beyond it when asked); answers the state once the player is on the wall (or after 30
  // frames).
  int MoveIntoWall(const PlayerPackage& p, u32 attribute, bool locked) {
    player_ = Make(p, {0, kHeight, 0, 1});
    if (locked) {
      const KdPoint at{0, kHeight, 20, 1};
      target_ = new Target(&at, player_->GetData());
      locking_ = true;
      Step(0, 0);
      Step(0, 0);
      EXPECT_EQ(player_->CheckLocked(), 1);
    }
    WallAcross(kWallZ, attribute);
    player_->GetVelocity()->Set(0.0f, 0.0f, 0.5f, 0.0f);
    for (int i = 0; i < 30 && !player_->CObjectBase::CheckWall(); ++i) Step(0, 0);
    return State();
  }
  void Step(u64 on, u64 press, s16 lx = 0, s16 ly = 0) {
    if (target_) target_->CalculateWithPlayer();
    Pad(on | (locking_ ? kR1 : 0), press, lx, ly);
    player_->Main();
    player_->MainOut();
  }
  int State() const { return player_->GetAnimation()->GetAnimationId(); }
  // The wall, the player and the target gone before the next case, so no body stays in the way.
  void Clear() {
    for (auto& [link, data] : meshes_) scolDelete(&link, &data);
    meshes_.clear();
    delete target_;
    target_ = nullptr;
    delete player_;
    player_ = nullptr;
    GetStageCharaBase()->SetPlayer(nullptr);
    locking_ = false;
  }

  CPlayer* player_ = nullptr;
  Target* target_ = nullptr;
  bool locking_ = false;
};

TEST_F(PlayerWall, OnlyRunnableWallsAreEnteredAndTheLockChoosesTheBackWall) {
  struct Case {
    const char* what;
    u32 attribute;
    bool locked;
    bool entered;
    bool back;
  };
  const Case cases[] = {
      {"a runnable wall: a side wall", kRunnable, false, true, false},
      {"a runnable wall while locked on: the back wall", kRunnable, true, true, true},
      {"a wall without the bit is never entered", 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int state = MoveIntoWall(WallCharacter(), c.attribute, c.locked);
    if (!c.entered) {
      EXPECT_EQ(player_->CObjectBase::CheckWall(), 0);
      EXPECT_EQ(player_->GetWallType(), WALLTYPE_NONE);
    } else if (c.back) {
      EXPECT_EQ(state, ANIM_ID_WALL_LOCKED_IDLE);
      EXPECT_EQ(player_->GetWallType(), WALLTYPE_BACK);
      // Back to the wall: facing away from it, toward -z.
      EXPECT_EQ(player_->GetVelocity()->z, 0.0f);
      EXPECT_EQ(std::abs(player_->GetRotation()->y) % 65536, 32768);
    } else {
      EXPECT_TRUE(state == ANIM_ID_WALL_L_IDLE || state == ANIM_ID_WALL_R_IDLE) << state;
      EXPECT_EQ(player_->GetWallType(), state == ANIM_ID_WALL_L_IDLE ? WALLTYPE_LEFT : WALLTYPE_RIGHT);
      // Facing along the wall.
      EXPECT_EQ(std::abs(player_->GetRotation()->y) % 32768, 16384);
      EXPECT_EQ(player_->GetGravity(), 0);
      EXPECT_EQ(player_->GetVelocity()->z, 0.0f);
    }
    Clear();
  }
}

TEST_F(PlayerWall, TheWallsFootDropsThePlayerOff) {
  const int state = MoveIntoWall(WallCharacter(), kRunnable, false);
  ASSERT_TRUE(state == ANIM_ID_WALL_L_IDLE || state == ANIM_ID_WALL_R_IDLE);
  Step(0, 0);
  ASSERT_EQ(State(), state);
  // Ground 3 below: the land length is under 5.
  Quad(COL_KIND_FLOOR, "CGFL", {{-50, kHeight - 3, -50}, {-50, kHeight - 3, 50}, {50, kHeight - 3, -50}, {50, kHeight - 3, 50}});
  Step(0, 0);
  Step(0, 0);
  EXPECT_EQ(State(), state == ANIM_ID_WALL_L_IDLE ? ANIM_ID_WALL_L_OUT : ANIM_ID_WALL_R_OUT);
  EXPECT_EQ(player_->CObjectBase::CheckWall(), 0);
}

TEST_F(PlayerWall, PushingTheStickBackAlongTheWallTurnsAboutOntoTheOtherSide) {
  const int idle = MoveIntoWall(WallCharacter(), kRunnable, false);
  ASSERT_TRUE(idle == ANIM_ID_WALL_L_IDLE || idle == ANIM_ID_WALL_R_IDLE);
  // Find a push that runs along the wall the way the player faces.
  const s16 pushes[][2] = {{0, -100}, {0, 100}, {100, 0}, {-100, 0}};
  const int run = idle + 1;
  s16 lx = 0, ly = 0;
  for (const auto& push : pushes) {
    Step(0, 0, push[0], push[1]);
    Step(0, 0, push[0], push[1]);
    if (State() == run && player_->GetAnimation()->GetMotionId() == (run == ANIM_ID_WALL_L_RUN ? 8 : 7)) {
      lx = push[0];
      ly = push[1];
      break;
    }
    Step(0, 0);
    Step(0, 0);
  }
  ASSERT_TRUE(lx != 0 || ly != 0);
  const int yaw = player_->GetRotation()->y;
  // The opposite push: about turn onto the other side's run in one frame.
  Step(0, 0, static_cast<s16>(-lx), static_cast<s16>(-ly));
  Step(0, 0, static_cast<s16>(-lx), static_cast<s16>(-ly));
  EXPECT_EQ(State(), run == ANIM_ID_WALL_L_RUN ? ANIM_ID_WALL_R_RUN : ANIM_ID_WALL_L_RUN);
  EXPECT_EQ(std::abs(player_->GetRotation()->y - yaw) % 65536, 32768);
  EXPECT_EQ(player_->GetWallType(), run == ANIM_ID_WALL_L_RUN ? WALLTYPE_RIGHT : WALLTYPE_LEFT);
}

TEST_F(PlayerWall, TheBackWallHoldsForItsFrameLimitOrForeverWhenNegative) {
  struct Case {
    s32 limit;
    int frames;
    int state;
  };
  for (const Case& c : {Case{5, 10, ANIM_ID_WALL_LOCKED_OUT}, Case{-1, 60, ANIM_ID_WALL_LOCKED_IDLE}}) {
    SCOPED_TRACE(c.limit);
    ASSERT_EQ(MoveIntoWall(WallCharacter(c.limit), kRunnable, true), ANIM_ID_WALL_LOCKED_IDLE);
    for (int i = 0; i < c.frames; ++i) Step(0, 0);
    EXPECT_EQ(State(), c.state);
    Clear();
  }
}

TEST_F(PlayerWall, TheWallJumpPushesOneAwayFromTheWall) {
  const int idle = MoveIntoWall(WallCharacter(), kRunnable, false);
  ASSERT_TRUE(idle == ANIM_ID_WALL_L_IDLE || idle == ANIM_ID_WALL_R_IDLE);
  Step(kCircle, kCircle);
  ASSERT_EQ(State(), idle == ANIM_ID_WALL_L_IDLE ? ANIM_ID_WALL_L_JUMP : ANIM_ID_WALL_R_JUMP);
  EXPECT_EQ(player_->CObjectBase::CheckWall(), 0);
  // Up to the take-off at frame 2, stepping only the frame step so the velocity is as set.
  for (int i = 0; i < 4 && player_->GetVelocity()->y == 0.0f; ++i) player_->Main();
  EXPECT_EQ(player_->GetVelocity()->y, 1.0f);
  // The wall faces -z: away from it is -z.
  EXPECT_NEAR(player_->GetVelocity()->z, -1.0f, 1e-4f);
  EXPECT_NEAR(player_->GetVelocity()->x, 0.0f, 1e-4f);
}

TEST_F(PlayerWall, AThrowFromASideWallEndsWithItsState) {
  PlayerPackage p = WallCharacter();
  for (s16 id : {41, 42}) p.motions.push_back({.id = id, .loop = 0, .mark = {3, 0, 0, 0, 0, 0}});
  const int idle = MoveIntoWall(p, kRunnable, false);
  ASSERT_TRUE(idle == ANIM_ID_WALL_L_IDLE || idle == ANIM_ID_WALL_R_IDLE);
  const s32 stock = player_->GetBulletStock();
  Step(kTriangle, kTriangle);
  const int shot = idle == ANIM_ID_WALL_L_IDLE ? ANIM_ID_WALL_L_SHOT : ANIM_ID_WALL_R_SHOT;
  ASSERT_EQ(State(), shot);
  EXPECT_EQ(player_->GetAnimation()->GetMotionId(), idle == ANIM_ID_WALL_L_IDLE ? 42 : 41);
  EXPECT_EQ(player_->GetNowShot(), 1);
  for (int i = 0; i < 40 && State() == shot; ++i) Step(0, 0);
  EXPECT_EQ(State(), idle);
  EXPECT_EQ(player_->GetBulletStock(), stock - 1);
  // No longer throwing once back at the wall idle.
  EXPECT_EQ(player_->GetNowShot(), 0);
}

TEST_F(PlayerWall, ASpellOrTheMultiKillPoseOnASideWallReturnsToIt) {
  struct Case {
    const char* what;
    bool spell;
  };
  for (const Case& c : {Case{"a spell", true}, Case{"the multi-kill pose", false}}) {
    SCOPED_TRACE(c.what);
    const int idle = MoveIntoWall(WallCharacter(), kRunnable, false);
    ASSERT_TRUE(idle == ANIM_ID_WALL_L_IDLE || idle == ANIM_ID_WALL_R_IDLE);
    const bool left = idle == ANIM_ID_WALL_L_IDLE;
    if (c.spell) {
      Step(1ull << 40, 1ull << 40);  // L2: magic
      ASSERT_EQ(State(), left ? ANIM_ID_SPELL_WALL_L : ANIM_ID_SPELL_WALL_R);
      EXPECT_EQ(player_->GetAnimation()->GetMotionId(), left ? 49 : 48);
      EXPECT_EQ(player_->CObjectBase::CheckWall(), 1);
    } else {
      player_->StartBeKilled(BeKilledLevel{1});
      EXPECT_EQ(player_->GetBeKilledPose(), left ? 77 : 76);
      Step(0, 0);
      ASSERT_EQ(State(), ANIM_ID_BEKILLED);
      player_->EndBeKilled();
    }
    for (int i = 0; i < 40 && State() != idle; ++i) Step(0, 0);
    EXPECT_EQ(State(), idle);
    EXPECT_EQ(player_->CObjectBase::CheckWall(), 1);
    EXPECT_EQ(player_->GetGravity(), 0);
    Clear();
  }
}

}  // namespace
