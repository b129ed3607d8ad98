// The player's animation table and movement states on a player standing in a running stage, its
// controller fed field by field: walking and running by tilt, jumps and the air rows, the air
// dash once per flight, landing, presses in one frame decided by priority and table order, a
// disabled pad, the standing pose after 300 idle frames, the dash's blink and after-image, the
// cancel window and motion ids missing from the motion table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/objects/player_after_image.h"
#include "game/objects/player_animation.h"
#include "game/objects/target_base.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "iop/input_source.h"
#include "support/formats/collision_builder.h"
#include "support/formats/player_package_builder.h"
#include "support/game/stage_run.h"
#include "tl/tl_model_data.h"

namespace {

// The controller as the test sets it between frames.
class HeldInput : public iop::InputSource {
 public:
  void Sample(int port, u64, iop::PadSample* out) override {
    *out = iop::PadSample{};
    if (port != 0) return;
    *out = state;
    out->type = iop::PadType::kDualShock2;
    out->buttons |= iop::kPadAnalog;
  }
  iop::PadSample state;
};

// Motion rows of the test character: every motion number of the movement states has a row and
// a 30-frame still pose; the looping ones loop.
constexpr int kMotionCount = 28;
constexpr int kLooping[] = {0, 3, 6, 9, 10, 11, 12, 13, 19, 20};
// Take-off at frame 2 of the jumps; the double jump is refused before frame 6 of the jump.
constexpr u16 kTakeOff = 2;
constexpr u16 kJumpGuard = 6;
// The dash's blink ends at frame 5.
constexpr u16 kDashMark = 5;

// The stick tilt limit of a walk, in the play input's analog units. Pushed up past the dead zone,
// the stick reads about 127 - ly: ly 60 is a tilt of 67, ly 30 one of 97.
constexpr s32 kWalkTilt = 80;
constexpr u8 kWalkPush = 60;
constexpr u8 kRunPush = 30;

class PlayerAnimationTest : public testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<gametest::StageRun>(gametest::StageDisc({fixture::StageAreaSpec{}}));
    ASSERT_TRUE(run_->started());
    // The stage run starts the console stand-in afresh, default controller included.
    input_.state = iop::PadSample{};
    iop::SetInputSource(&input_);
    StageCntl* c = run_->Create(1, 2, 0, STAGE_MODE_DEBUG, 0xC0000000u);
    ASSERT_TRUE(run_->RunUntilPlay(c));
    ASSERT_NE(GetStageCharaBase(), nullptr);
  }
  void TearDown() override {
    for (auto& [link, data] : meshes_) scolDelete(&link, &data);
    meshes_.clear();
    // The package's textures live on the game's heaps: the player and the package go before the
    // game system ends.
    for (TlTask* t = GetStageCharaBase()->GetAfterImageRoot()->GetChild(); t;) {
      TlTask* next = t->GetNext();
      delete t;
      t = next;
    }
    delete player_;
    player_ = nullptr;
    package_.reset();
    run_.reset();
    iop::SetInputSource(nullptr);
  }

  // The test character: gravity -0.1 a frame, no air resistance.
  static fixture::PlayerPackage Package() {
    fixture::PlayerPackage p;
    p.object.gravity = 100.0f;
    p.object.air_resist = 0.0f;
    p.performance.Int(fixture::PlayerPackage::kWalkTilt, kWalkTilt);
    p.performance.Float(60, 1.0f);  // take-off speed of the jump
    p.performance.Float(64, 0.8f);  // and of the double jump
    while (p.motion_data.size() < kMotionCount) p.motion_data.push_back(p.motion_data[0]);
    for (int id = 0; id < kMotionCount; ++id) {
      fixture::PlayerMotionRow r;
      r.id = static_cast<s16>(id);
      r.loop = 0;
      for (int l : kLooping) r.loop |= l == id;
      if (id >= 21 && id <= 27 && id != 24) r.mark = {kTakeOff, 4, kJumpGuard, 0, 0, 0};
      if (id >= 14 && id <= 18) r.mark[0] = kDashMark;
      p.motions.push_back(r);
    }
    return p;
  }

  // The player standing on a floor at y 0 (or at `y` above it).
  CPlayer* Make(const fixture::PlayerPackage& p, f32 y = 0.0f) {
    image_ = std::make_unique<fixture::EeImage>(fixture::BuildPlayerPackage(p));
    package_ = std::make_unique<TlMultiModelData>();
    EXPECT_EQ(package_->Load(image_->Data()), 1);
    EXPECT_EQ(CPlayer::CheckPerformanceData(package_.get()), 1);
    Floor(0.0f);
    const KdPoint at{0, y, 0, 1};
    const KdRotation none{0, 0, 0};
    player_ = new CPlayer(&at, &none, 0, package_.get());
    return player_;
  }

  void Floor(f32 y) {
    fixture::ColObjectSpec o;
    o.model = fixture::ColStripModel({{{-100, y, -100}, {-100, y, 100}, {100, y, -100}, {100, y, 100}}}, 0);
    images_.push_back(std::make_unique<fixture::EeImage>(fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {o})})));
    ColLinkData* link = nullptr;
    ColData* data = nullptr;
    ASSERT_TRUE(scolCreate(&link, &data, images_.back()->Data(), COL_KIND_FLOOR, 0, 1));
    meshes_.push_back({link, data});
    const KdPoint origin{0, 0, 0, 1};
    const KdRotation none{0, 0, 0};
    scolSetGrdPosition(link, nullptr, &origin, &none, 1);
  }

  CPlayerAnimation* Anim() const { return static_cast<CPlayerAnimation*>(player_->GetAnimation()); }
  int State() const { return Anim()->GetAnimationId(); }

  // Controller states for the following frames.
  void Stick(u8 ly) { input_.state.ly = ly; }
  void Buttons(u32 b) { input_.state.buttons = b; }
  void Release() { input_.state = iop::PadSample{}; }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) run_->Frame();
  }
  // Frames until the player sees the button held (the pad server passes states on a frame late).
  bool UntilHeld(PlayerPadConfig b, int limit = 10) {
    for (int i = 0; i < limit; ++i) {
      run_->Frame();
      if (player_->GetPadPress(b)) return true;
    }
    return false;
  }
  // Presses the buttons and runs to the frame on which the player sees the press.
  bool Press(u32 buttons, PlayerPadConfig seen) {
    Buttons(buttons);
    return UntilHeld(seen);
  }
  // Frames until the player stands on the floor.
  void Settle() {
    for (int i = 0; i < 30 && !player_->CheckLand(); ++i) run_->Frame();
    Frames(2);
  }
  int AfterImages() const {
    int n = 0;
    for (TlTask* t = GetStageCharaBase()->GetAfterImageRoot()->GetChild(); t; t = t->GetNext()) ++n;
    return n;
  }

  HeldInput input_;
  std::unique_ptr<gametest::StageRun> run_;
  std::unique_ptr<fixture::EeImage> image_;
  std::unique_ptr<TlMultiModelData> package_;
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
  std::vector<std::pair<ColLinkData*, ColData*>> meshes_;
  CPlayer* player_ = nullptr;
};

TEST_F(PlayerAnimationTest, StickTiltWalksOrRunsAndCentredStands) {
  Make(Package());
  Settle();
  EXPECT_EQ(State(), ANIM_ID_IDLE);
  EXPECT_EQ(player_->GetMotionId(), 0);
  struct Case {
    const char* what;
    u8 ly;
    int state;
    int motion;
  };
  const Case cases[] = {
      {"a push below the walk tilt walks", kWalkPush, ANIM_ID_WALK, 9},
      {"past it: the walk ends and the run starts", kRunPush, ANIM_ID_RUN, 6},
      {"back below it: the run ends and the walk starts", kWalkPush, ANIM_ID_WALK, 9},
      {"a full push runs", 0, ANIM_ID_RUN, 6},
      {"a centred stick stands", 128, ANIM_ID_IDLE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stick(c.ly);
    Frames(4);
    EXPECT_EQ(State(), c.state);
    EXPECT_EQ(player_->GetMotionId(), c.motion);
  }
}

TEST_F(PlayerAnimationTest, ARunningPlayerMovesAndAWalkerSlower) {
  Make(Package());
  Settle();
  // Ten frames each of a walk and a run, straight on: the run's speed is twice the walk's.
  f32 moved[2] = {};
  const u8 pushes[2] = {kWalkPush, kRunPush};
  for (int i = 0; i < 2; ++i) {
    Stick(pushes[i]);
    Frames(4);
    const KdPoint from = *player_->GetPosition();
    Frames(10);
    const KdPoint* to = player_->GetPosition();
    moved[i] = std::sqrt((to->x - from.x) * (to->x - from.x) + (to->z - from.z) * (to->z - from.z));
  }
  EXPECT_GT(moved[0], 0.5f);
  EXPECT_GT(moved[1], moved[0] * 1.5f);
}

TEST_F(PlayerAnimationTest, JumpTakesOffAtItsMarkAndLandsWhenFalling) {
  Make(Package());
  Settle();
  ASSERT_TRUE(Press(iop::kPadCircle, PPC_JUMP));
  EXPECT_EQ(State(), ANIM_ID_JUMP);
  EXPECT_EQ(player_->GetMotionId(), 21);  // no stick: the standing take-off
  EXPECT_EQ(player_->GetNowJump(), 1);
  Release();
  // Until the take-off mark the player stays down.
  int frames = 0;
  while (player_->GetVelocity()->y <= 0.0f && frames < 10) {
    Frames(1);
    ++frames;
  }
  EXPECT_EQ(Anim()->GetJumpStart(), 1);
  EXPECT_GT(player_->GetVelocity()->y, 0.5f);
  // Up and down again: the landing follows only once the player is back on the floor.
  int landing = -1;
  for (int i = 0; i < 60 && landing < 0; ++i) {
    Frames(1);
    if (State() == ANIM_ID_LANDING) landing = i;
    if (landing < 0) {
      EXPECT_TRUE(State() == ANIM_ID_JUMP || State() == ANIM_ID_FALL_DOWN) << State();
    }
  }
  ASSERT_GE(landing, 0);
  EXPECT_EQ(player_->CheckLand(), 1);
  EXPECT_EQ(player_->GetNowJump(), 0);
  EXPECT_EQ(player_->GetMotionId(), 24);
  // The landing ends with its motion and the player idles.
  Frames(35);
  EXPECT_EQ(State(), ANIM_ID_IDLE);
}

TEST_F(PlayerAnimationTest, AJumpPressedEarlyInAFallIsTheGroundJumpAndLaterTheDoubleJump) {
  // Presses after more and more frames of a fall; the frame on which the player sees the press
  // decides: up to its fourth frame off the ground the ground jump, from the fifth the air rows.
  bool sawFour = false, sawFive = false;
  for (int delay = 0; delay < 7; ++delay) {
    SCOPED_TRACE(delay);
    TearDown();
    SetUp();
    Make(Package(), 50.0f);
    Frames(delay);
    Buttons(iop::kPadCircle);
    ASSERT_TRUE(UntilHeld(PPC_JUMP));
    const int air = player_->GetFlyCount();
    sawFour |= air == 4;
    sawFive |= air == 5;
    EXPECT_EQ(State(), air < PLAYER_FLY_FRAMES ? ANIM_ID_JUMP : ANIM_ID_DOUBLE_JUMP) << "air frames " << air;
  }
  EXPECT_TRUE(sawFour);
  EXPECT_TRUE(sawFive);
}

TEST_F(PlayerAnimationTest, OneAirDashAFlight) {
  Make(Package(), 150.0f);
  Frames(6);
  ASSERT_EQ(State(), ANIM_ID_FALL_DOWN);
  ASSERT_TRUE(Press(iop::kPadCross, PPC_DASH));
  EXPECT_EQ(State(), ANIM_ID_DASH_JUMP);
  EXPECT_EQ(player_->GetJumpDush(), 1);
  EXPECT_EQ(player_->GetNowDash(), 1);
  Release();
  // The dash ends with its motion; the fall goes on.
  Frames(35);
  EXPECT_EQ(State(), ANIM_ID_FALL_DOWN);
  EXPECT_EQ(player_->GetNowDash(), 0);
  ASSERT_TRUE(Press(iop::kPadCross, PPC_DASH));
  EXPECT_EQ(State(), ANIM_ID_FALL_DOWN) << "a second air dash is refused";
  EXPECT_EQ(player_->GetNowDash(), 0);
}

TEST_F(PlayerAnimationTest, PressesInOneFrameGoByPriorityThenTableOrder) {
  struct Case {
    const char* what;
    u32 buttons;
    PlayerPadConfig seen;
    int state;
  };
  const Case cases[] = {
      {"jump beats dash", iop::kPadCircle | iop::kPadCross, PPC_JUMP, ANIM_ID_JUMP},
      {"sword beats throw", iop::kPadSquare | iop::kPadTriangle, PPC_ZAP, ANIM_ID_SLASH00},
      {"sword beats jump", iop::kPadSquare | iop::kPadCircle, PPC_ZAP, ANIM_ID_SLASH00},
      {"dash alone", iop::kPadCross, PPC_DASH, ANIM_ID_DASH},
      {"throw alone", iop::kPadTriangle, PPC_SHOOT, ANIM_ID_SHOT00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Make(Package());
    Settle();
    ASSERT_TRUE(Press(c.buttons, c.seen));
    EXPECT_EQ(State(), c.state);
  }
}

TEST_F(PlayerAnimationTest, WithThePadDisabledOnlyTheIdleRowsAct) {
  Make(Package());
  Settle();
  player_->PadDisable();
  Stick(0);
  Buttons(iop::kPadCircle | iop::kPadCross | iop::kPadSquare);
  for (int i = 0; i < 10; ++i) {
    Frames(1);
    EXPECT_EQ(State(), ANIM_ID_IDLE);
  }
  player_->PadEnable();
  Release();
  Frames(2);
  Stick(0);
  Frames(4);
  EXPECT_EQ(State(), ANIM_ID_RUN);
}

TEST_F(PlayerAnimationTest, StandingIsRequestedOnTheOneFrameTheIdleCountReaches300) {
  Make(Package());
  Settle();
  int entered = 0, previous = State();
  int enteredAtIdle = -1;
  for (int i = 0; i < 700; ++i) {
    const int idle = player_->GetIdleCount();
    Frames(1);
    if (State() == ANIM_ID_STANDING && previous != ANIM_ID_STANDING) {
      ++entered;
      enteredAtIdle = idle + 1;
    }
    previous = State();
  }
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(enteredAtIdle, PLAYER_STANDING_IDLE);
  // It holds its last frame, level 0 beating nothing the idle rows ask.
  EXPECT_EQ(State(), ANIM_ID_STANDING);
  EXPECT_EQ(player_->GetMotionId(), 4);
  // A push walks away from it.
  Stick(kWalkPush);
  Frames(4);
  EXPECT_EQ(State(), ANIM_ID_WALK);
}

TEST_F(PlayerAnimationTest, ADashBlinksLeavesOneAfterImageAndFadesIn) {
  fixture::PlayerPackage p = Package();
  p.performance.Int(fixture::PlayerPackage::kAfterImageLife, 1000);
  Make(p);
  Settle();
  ASSERT_TRUE(Press(iop::kPadCross, PPC_DASH));
  ASSERT_EQ(State(), ANIM_ID_DASH);
  EXPECT_EQ(player_->GetMotionId(), 18);
  EXPECT_EQ(player_->GetDraw(), 0);
  EXPECT_EQ(player_->GetHitOk(), 0);
  EXPECT_EQ(player_->GetGravity(), 0);
  EXPECT_EQ(AfterImages(), 1);
  Release();
  // Unhittable until mark 0 of the dash, invisible until its end.
  while (Anim()->GetFrameMotion() < kDashMark - 1) {
    EXPECT_EQ(player_->GetHitOk(), 0);
    Frames(1);
  }
  Frames(1);
  EXPECT_EQ(player_->GetHitOk(), 1);
  EXPECT_EQ(player_->GetDraw(), 0);
  while (State() == ANIM_ID_DASH) Frames(1);
  EXPECT_EQ(player_->GetDraw(), 1);
  EXPECT_EQ(player_->GetGravity(), 1);
  EXPECT_LT(player_->GetFadeInAlpha(), 0.05f);
  Frames(50);
  EXPECT_GT(player_->GetFadeInAlpha(), 0.4f);
  EXPECT_LT(player_->GetFadeInAlpha(), 0.6f);
  // A second dash from the same spot replaces the first after-image.
  ASSERT_TRUE(Press(iop::kPadCross, PPC_DASH));
  EXPECT_EQ(State(), ANIM_ID_DASH);
  Frames(1);
  EXPECT_EQ(AfterImages(), 1);
}

TEST_F(PlayerAnimationTest, ACancelWindowLetsAPressEndTheRunningStateAtOnce) {
  fixture::PlayerPackage p = Package();
  // The landing may be cut by a dash from frame 0 to 10.
  p.motions[24].cancel_start = 0;
  p.motions[24].cancel_end = 10;
  p.motions[24].cancel_dash = 1;
  Make(p, 5.0f);
  for (int i = 0; i < 40 && State() != ANIM_ID_LANDING; ++i) Frames(1);
  ASSERT_EQ(State(), ANIM_ID_LANDING);
  EXPECT_EQ(Anim()->CheckCancelWindow(), 1);
  ASSERT_TRUE(Press(iop::kPadCross, PPC_DASH));
  EXPECT_EQ(State(), ANIM_ID_DASH);
}

TEST_F(PlayerAnimationTest, WithoutACancelWindowTheLandingKeepsItsLevel) {
  Make(Package(), 5.0f);
  for (int i = 0; i < 40 && State() != ANIM_ID_LANDING; ++i) Frames(1);
  ASSERT_EQ(State(), ANIM_ID_LANDING);
  ASSERT_TRUE(Press(iop::kPadCross, PPC_DASH));
  EXPECT_EQ(State(), ANIM_ID_LANDING);
}

TEST_F(PlayerAnimationTest, AMotionMissingFromTheTableRunsOnTheBuiltInRow) {
  fixture::PlayerPackage p = Package();
  p.motions.erase(p.motions.begin() + 21, p.motions.begin() + 24);  // no jump motions
  Make(p);
  Settle();
  ASSERT_TRUE(Press(iop::kPadCircle, PPC_JUMP));
  ASSERT_EQ(State(), ANIM_ID_JUMP);
  ASSERT_NE(Anim()->GetMotion(), nullptr);
  EXPECT_EQ(Anim()->GetMotionId(), 21);
  const SPlayerMotionData* row = Anim()->GetMotionPlayer();
  EXPECT_EQ(row->cancelStart, 0);
  EXPECT_EQ(row->cancelEnd, 0);
  // The built-in row has no marks: the take-off comes at once and the jump still lands.
  Release();
  int landing = 0;
  for (int i = 0; i < 80 && !landing; ++i) {
    Frames(1);
    landing = State() == ANIM_ID_LANDING;
  }
  EXPECT_TRUE(landing);
}

TEST_F(PlayerAnimationTest, AThrowPressCountsAsTheNextAttackForTheRecordsFrames) {
  fixture::PlayerPackage p = Package();
  p.performance.Int(136, 6);  // frames within which a press is still the next attack
  // Without bullets no throw starts, so nothing takes the press.
  p.performance.Int(fixture::PlayerPackage::kBulletStart, 0);
  Make(p);
  Settle();
  ASSERT_TRUE(Press(iop::kPadTriangle, PPC_SHOOT));
  Release();
  // Honoured while the button has been free for fewer than 6 frames since the press.
  int counted = 0;
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const int honoured = Anim()->CheckNextAttack(PPC_SHOOT);
    EXPECT_EQ(honoured, player_->GetPadCountFree(PPC_SHOOT) < 6 ? 1 : 0);
    counted += honoured;
    Frames(1);
  }
  EXPECT_GE(counted, 6);
  EXPECT_EQ(Anim()->CheckNextAttack(PPC_SHOOT), 0);
  EXPECT_EQ(Anim()->CheckNextAttack(PPC_JUMP), 0);
}

TEST_F(PlayerAnimationTest, NoLifeStartsTheDyingState) {
  Make(Package());
  Settle();
  player_->SetLife(0);
  Frames(1);
  EXPECT_EQ(State(), ANIM_ID_DEAD_START);
}

// A live, lockable target standing where the test puts it.
class StandingTarget : public CTargetBase {
 public:
  StandingTarget(const KdPoint* at, TlMultiModelData* data) : CTargetBase(at, &KD_ZERO_ROTATION, data) {
    SetGravity(0);
    SetAirResist(0);
    SetDrag(0);
    SetLockOk(1);
  }
  int CheckLive() override { return 1; }
};

TEST_F(PlayerAnimationTest, LockedOnTheStickStrafesWhateverItsTilt) {
  Make(Package());
  Settle();
  const KdPoint ahead{0, 0, 10, 1};
  new StandingTarget(&ahead, package_.get());
  Buttons(iop::kPadR1);
  for (int i = 0; i < 10 && !player_->CheckLocked(); ++i) Frames(1);
  ASSERT_EQ(player_->CheckLocked(), 1);
  Frames(2);
  EXPECT_EQ(State(), ANIM_ID_LOCKED_IDLE);
  EXPECT_EQ(player_->GetMotionId(), 3);
  for (u8 push : {kWalkPush, kRunPush}) {
    SCOPED_TRACE(push);
    Stick(push);
    Frames(4);
    EXPECT_EQ(State(), ANIM_ID_LOCKED_WALK);
    EXPECT_GE(player_->GetMotionId(), 10);
    EXPECT_LE(player_->GetMotionId(), 13);
  }
  // Let go of the lock: the stick walks or runs again.
  Buttons(0);
  Frames(4);
  EXPECT_EQ(player_->CheckLocked(), 0);
  EXPECT_EQ(State(), ANIM_ID_RUN);
}

// A locked-on dash that began in the air is steered toward the target for as long as it runs,
// even once it touches the ground and the air dash is given back.
TEST_F(PlayerAnimationTest, ALockedAirDashKeepsSteeringTowardTheTargetAfterTouchingGround) {
  fixture::PlayerPackage p = Package();
  // The dash moves its root 2 units forward a frame.
  fixture::GvmoMotion dash = fixture::PlayerBodyPose(30);
  std::vector<f32> forward;
  for (int f = 0; f <= 30; ++f) forward.push_back(2.0f * static_cast<f32>(f));
  dash.nodes[0].channel[2].curve = fixture::GvmoCurve::Sampled(forward);
  p.motion_data[18] = fixture::BuildVmot(dash);
  Make(p, 30.0f);
  const KdPoint ahead{0, 30, 30, 1};
  StandingTarget* target = new StandingTarget(&ahead, package_.get());
  Frames(6);
  ASSERT_TRUE(Press(iop::kPadCross, PPC_DASH));
  ASSERT_EQ(State(), ANIM_ID_DASH_JUMP);
  ASSERT_EQ(player_->GetJumpDush(), 1);
  ASSERT_EQ(Anim()->GetDashOnGround(), 0);
  // The lock comes on during the dash; then the target drops far below the floor, so the dash
  // dives and meets the floor.
  Buttons(iop::kPadR1);
  for (int i = 0; i < 10 && !player_->CheckLocked(); ++i) Frames(1);
  ASSERT_EQ(player_->CheckLocked(), 1);
  target->GetPosition()->y = -60.0f;
  Frames(1);
  EXPECT_LT(player_->GetMotionMoved()->y, -0.5f);
  for (int i = 0; i < 20 && player_->GetJumpDush(); ++i) Frames(1);
  ASSERT_EQ(player_->GetJumpDush(), 0) << "the air dash is given back on the floor";
  ASSERT_EQ(State(), ANIM_ID_DASH_JUMP);
  Frames(1);
  ASSERT_EQ(player_->GetMotionId(), 18);
  // Still steered down toward the target, not along the player's level facing.
  const KdVector* moved = player_->GetMotionMoved();
  EXPECT_LT(moved->y, -0.5f) << moved->x << " " << moved->y << " " << moved->z;
}

}  // namespace
