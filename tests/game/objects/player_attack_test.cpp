// The player's attacks driven by presses inside the cancel windows: the sword combo with its
// finisher and guard break, the throw chain and its bullets, the eight-bullet air blast and the
// charged stab, on a player in a running stage locked on to a test target when asked.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/game_access.h"
#include "game/objects/object_sound.h"
#include "game/objects/player_animation.h"
#include "game/objects/player_bullet.h"
#include "game/objects/target_base.h"
#include "player_fixture.h"

namespace {

using fixture::PlayerPackage;

constexpr u64 kR1 = 0x800, kSquare = 0x80, kTriangle = 0x100;

class Target : public CTargetBase {
 public:
  Target(const KdPoint* at, TlMultiModelData* data) : CTargetBase(at, &KD_ZERO_ROTATION, data) {
    SetLockOk(1);
    SetGravity(0);
  }
};

// Rows of the attack motions: 30-frame poses; the sword blows' window from frame 5 to 25 takes a
// sword press and their hit window runs from frame 2 to 10; the throws release at frame 3; the
// stab charge is ready at frame 10.
PlayerPackage AttackCharacter() {
  PlayerPackage p;
  // No drain of the gauge, so the stab's cost is all that moves it.
  p.performance.Int(128, 0);
  p.performance.Int(132, 0);
  for (s16 id : {31, 32, 33, 34, 35, 59}) {
    fixture::PlayerMotionRow r;
    r.id = id;
    r.loop = 0;
    r.mark = {2, 10, 0, 0, 0, 0};
    r.cancel_start = 5;
    r.cancel_end = 25;
    r.cancel_sword = 1;
    p.motions.push_back(r);
  }
  for (s16 id : {38, 39, 40, 45, 46, 62}) {
    fixture::PlayerMotionRow r;
    r.id = id;
    r.loop = 0;
    r.mark = {static_cast<u16>(id == 45 ? 10 : 3), 20, 0, 0, 0, 0};
    p.motions.push_back(r);
  }
  return p;
}

class PlayerAttack : public playertest::PlayerStage {
 protected:
  void SetUp() override {
    PlayerStage::SetUp();
    SetPlayingPCNo(1);  // the sword awake: the stab needs a second value
  }
  void TearDown() override {
    SetPlayingPCNo(0);
    PlayerStage::TearDown();
  }
  void Place(bool target) {
    player_ = Make(AttackCharacter());
    if (target) {
      const KdPoint at{0, 0, 20, 1};
      target_ = new Target(&at, player_->GetData());
    }
    Step(0, 0);
  }
  // One step of the player with the pad state (R1 added while locking).
  void Step(u64 on, u64 press, s16 lx = 0, s16 ly = 0) {
    if (target_) target_->CalculateWithPlayer();
    const u64 lock = locking_ ? kR1 : 0;
    Pad(on | lock, press, lx, ly);
    player_->Main();
  }
  CPlayerAnimation* Anim() const { return static_cast<CPlayerAnimation*>(player_->GetAnimation()); }
  int State() const { return Anim()->GetAnimationId(); }
  int Motion() const { return Anim()->GetMotionId(); }
  // Steps until the blow's frame is inside its cancel window.
  void IntoWindow() {
    for (int i = 0; i < 40 && !Anim()->CheckCancelWindow(); ++i) Step(0, 0);
    ASSERT_TRUE(Anim()->CheckCancelWindow());
  }
  // Analog values that point the stick along `want` for a player facing +z.
  void StickFor(StickDiff want, s16* lx, s16* ly) {
    const KdPoint at{0, 0, -50, 1};
    const KdRotation none{0, 0, 0};
    auto* probe = new CPlayer(&at, &none, 0, player_->GetData());
    const s16 values[][2] = {{0, -100}, {0, 100}, {100, 0}, {-100, 0}};
    for (const auto& v : values) {
      Pad(0, 0, v[0], v[1]);
      probe->Main();
      if (probe->Stick1ToRotationDiff() == want) {
        *lx = v[0];
        *ly = v[1];
        break;
      }
    }
    probe->Kill();
    Pad(0, 0);
  }
  int Bullets() const {
    int n = 0;
    for (TlTask* t = GetStageCharaBase()->GetBulletRoot()->GetChild(); t; t = t->GetNext()) {
      if (!(t->GetCondition() & TL_TASK_KILLED)) ++n;
    }
    return n;
  }

  CPlayer* player_ = nullptr;
  Target* target_ = nullptr;
  bool locking_ = false;
};

TEST_F(PlayerAttack, SwordPressesInsideTheWindowsRunTheCombo) {
  struct Press {
    StickDiff stick;
    int motion;
  };
  struct Case {
    const char* what;
    bool locked;
    std::vector<Press> presses;
    std::vector<int> stored;  // the combo's memory after each press
  };
  const StickDiff N = STICKDIFF_NONE, F = STICKDIFF_FRONT, B = STICKDIFF_BACK;
  const Case cases[] = {
      {"four blows, then the second again", false, {{N, 31}, {N, 32}, {N, 33}, {N, 34}, {N, 32}}, {31, 32, 33, 34, 32}},
      {"locked, the stick forward on the third blow finishes", true, {{N, 31}, {N, 32}, {F, 35}, {N, 32}},
       {31, 32, 35, 32}},
      {"locked, the stick back breaks the guard and the combo goes on", true, {{N, 31}, {N, 32}, {B, 59}, {N, 33}},
       {31, 32, 32, 33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(c.locked);
    locking_ = c.locked;
    Step(0, 0);
    ASSERT_EQ(player_->CheckLocked(), c.locked ? 1 : 0);
    s16 front[2] = {0, 0}, back[2] = {0, 0};
    StickFor(STICKDIFF_FRONT, &front[0], &front[1]);
    StickFor(STICKDIFF_BACK, &back[0], &back[1]);
    for (size_t i = 0; i < c.presses.size(); ++i) {
      SCOPED_TRACE(i);
      if (i > 0) IntoWindow();
      const s16* stick = c.presses[i].stick == F ? front : c.presses[i].stick == B ? back : nullptr;
      Step(kSquare, kSquare, stick ? stick[0] : 0, stick ? stick[1] : 0);
      EXPECT_EQ(State(), ANIM_ID_SLASH00);
      EXPECT_EQ(Motion(), c.presses[i].motion);
      EXPECT_EQ(player_->GetSlashMotionId(), c.stored[i]);
      EXPECT_EQ(player_->GetNowGuardBreak(), c.presses[i].motion == 59 ? 1 : 0);
      EXPECT_EQ(player_->GetNowSlash(), c.presses[i].motion == 59 ? 0 : 1);
    }
    locking_ = false;
    if (target_) target_->Kill();
    target_ = nullptr;
  }
}

TEST_F(PlayerAttack, AComboEndsWhenItsBlowRunsOut) {
  Place(false);
  Step(kSquare, kSquare);
  ASSERT_EQ(Motion(), 31);
  for (int i = 0; i < 40 && State() == ANIM_ID_SLASH00; ++i) Step(0, 0);
  EXPECT_EQ(player_->GetSlashMotionId(), -1);
  Step(kSquare, kSquare);
  EXPECT_EQ(Motion(), 31);
}

TEST_F(PlayerAttack, AirSlashesCycleThroughTheirFourMotions) {
  PlayerPackage k = AttackCharacter();
  k.object.gravity = 0.0f;
  for (s16 id : {54, 55, 56, 57, 58}) {
    fixture::PlayerMotionRow r;
    r.id = id;
    r.loop = 0;
    r.cancel_start = 5;
    r.cancel_end = 25;
    r.cancel_sword = 1;
    k.motions.push_back(r);
  }
  player_ = Make(k, {0, 40, 0, 1});
  for (int i = 0; i < 6; ++i) {  // off the ground long enough to fly
    Step(0, 0);
    player_->MainOut();
  }
  ASSERT_EQ(State(), ANIM_ID_FALL_DOWN);
  // Not rising: the first air blow is 55; each press in the window takes the next; 58 starts over.
  for (int motion : {55, 56, 57, 58, 55}) {
    SCOPED_TRACE(motion);
    if (motion != 55 || State() == ANIM_ID_SLASH_JUMP00) IntoWindow();
    Step(kSquare, kSquare);
    EXPECT_EQ(State(), ANIM_ID_SLASH_JUMP00);
    EXPECT_EQ(Motion(), motion);
    EXPECT_EQ(player_->GetNowSlash(), 1);
  }
}

TEST_F(PlayerAttack, ThrowsChainAndSpendABulletEach) {
  struct Case {
    const char* what;
    s32 stock;
    std::vector<int> motions;
    std::vector<s32> after;  // the stock after each throw's release frame
    std::vector<int> shot;  // the one-frame shot flag of each throw's first frame
  };
  const Case cases[] = {
      {"three throws in a chain", 5, {38, 39, 40, 38}, {4, 3, 2, 1}, {1, 1, 1, 1}},
      {"the chained throw without bullets plays and releases nothing", 1, {38, 39}, {0, 0}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(false);
    player_->AddBulletStock(c.stock - player_->GetBulletStock());
    const int before = Bullets();
    Step(kTriangle, kTriangle);
    for (size_t i = 0; i < c.motions.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(State(), ANIM_ID_SHOT00);
      EXPECT_EQ(Motion(), c.motions[i]);
      EXPECT_EQ(player_->GetJustShot(), c.shot[i]);
      for (int f = 0; f < 5; ++f) Step(0, 0);
      EXPECT_EQ(player_->GetBulletStock(), c.after[i]);
      EXPECT_EQ(Anim()->GetShotReleased(), 1);
      if (i + 1 == c.motions.size()) break;
      // A press late in the throw chains the next one at its end.
      for (int f = 0; f < 18; ++f) Step(0, 0);
      Step(kTriangle, kTriangle);
      for (int f = 0; f < 20 && Motion() == c.motions[i]; ++f) Step(0, 0);
    }
    EXPECT_EQ(Bullets() - before, c.stock - c.after.back());
  }
}

TEST_F(PlayerAttack, TheAirBlastCostsEightBulletsAndOnlyWithEight) {
  struct Case {
    s32 stock;
    s32 after;
    bool fired;
  };
  for (const Case& c : {Case{7, 7, false}, Case{8, 0, true}, Case{9, 1, true}}) {
    SCOPED_TRACE(c.stock);
    Place(false);
    player_->AddBulletStock(c.stock - player_->GetBulletStock());
    Anim()->RequestAnimationUseList(ANIM_ID_SHOT_JUMP01);
    Step(0, 0);
    ASSERT_EQ(State(), ANIM_ID_SHOT_JUMP01);
    EXPECT_EQ(Motion(), 62);
    EXPECT_EQ(player_->GetGravity(), 0);
    _SoundData[22].current = 0;
    for (int f = 0; f < 5; ++f) Step(0, 0);
    EXPECT_EQ(player_->GetBulletStock(), c.after);
    EXPECT_EQ(_SoundData[22].current != 0, c.fired);
    EXPECT_EQ(Anim()->GetShotReleased(), 1);
  }
}

TEST_F(PlayerAttack, TheStabChargeEndsWithoutCostWhenLetGoEarly) {
  struct Case {
    const char* what;
    int held;  // frames the sword is held after the charge begins
    bool stab;
  };
  const Case cases[] = {{"let go before the charge mark", 4, false}, {"held past it", 14, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(true);
    locking_ = true;
    Step(0, 0);
    ASSERT_EQ(player_->CheckLocked(), 1);
    const s32 second = player_->GetSecond();
    ASSERT_GT(second, 100);
    Step(kSquare, 0);  // held, not newly pressed: the charge rather than a blow
    ASSERT_EQ(State(), ANIM_ID_STAB_START);
    EXPECT_EQ(Motion(), 45);
    for (int f = 0; f < c.held; ++f) Step(kSquare, 0);
    Step(0, 0);
    EXPECT_NE(State(), ANIM_ID_STAB_START);
    if (c.stab) Step(0, 0);
    EXPECT_EQ(State() == ANIM_ID_STAB, c.stab);
    EXPECT_EQ(player_->GetSecond(), c.stab ? second - 100 : second);
    EXPECT_EQ(player_->GetNowStab(), c.stab ? 1 : 0);
    locking_ = false;
    target_->Kill();
    target_ = nullptr;
  }
}

}  // namespace
