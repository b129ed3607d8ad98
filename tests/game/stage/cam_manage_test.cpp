// The camera manager over an empty collision world: stored follow set-ups used once, the stage
// action's checks, the camera and point stacks, the target limit, the first delay's easing, the
// swing's decay, the angle helpers, and the follow camera placed behind a stand-in player.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../collision/col_fixture.h"
#include "game/game_pad.h"
#include "game/objects/object_base.h"
#include "game/stage/cam_manage.h"
#include "game/stage/map_arrange.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_task.h"

namespace {

// The manager with its working fields in reach.
class CamProbe : public CCameraManage {
 public:
  using CCameraManage::CCameraManage;
  const KdPoint& View() const { return _view[_pointTop]; }
  const KdPoint& Watch() const { return _watch[_pointTop]; }
  int CameraTop() const { return _cameraTop; }
  int PointTop() const { return _pointTop; }
  s16 SwingKind() const { return _swingKind; }
  s16 SwingFrames() const { return _swingFrames; }
  f32 SwingAmplitude() const { return _swingAmplitude; }
};

// A stand-in character: its wall contact, object id and lock-on point (10 above it) set by tests.
class TestCharacter : public CObjectBase {
 public:
  TestCharacter(TlTask* parent, int id) : CObjectBase(parent) { _ob_objectId = id; }
  int CheckWall() override { return wall; }
  void GetLockOnPosition(KdPoint* out) override {
    *out = *GetPosition();
    out->y += 10.0f;
  }
  int wall = 0;
};

CObjectBase* thePlayer = nullptr;
CObjectBase* theTarget = nullptr;
int theWallType = 0;
CObjectBase* StagePlayer() { return thePlayer; }
CObjectBase* LockedTarget(CObjectBase*) { return theTarget; }
int WallType(CObjectBase*) { return theWallType; }
const CamPlayerCalls kPlayerCalls = {StagePlayer, nullptr, nullptr, nullptr, LockedTarget, WallType};
// The player's pad drives it on port 0, L1 its camera button.
constexpr u64 kCameraButton = 0x400;
const CamPlayerCalls kPadPlayerCalls = {
    StagePlayer, [](CObjectBase*) { return 1; }, [](CObjectBase*) { return 0; },
    [](CObjectBase*, int entry) { return entry == CAM_PAD_CONFIG_BACKCAMERA ? kCameraButton : u64{0}; }, LockedTarget,
    WallType};
constexpr u64 kRightStickLeft = 0x1000000000ull;

class CameraManageTest : public CollisionTest {
 public:
  void SetUp() override {
    CollisionTest::SetUp();
    thePlayer = theTarget = nullptr;
    theWallType = 0;
    camMngSetPlayerCalls(nullptr);
    system_ = new TlTaskSystem;
    root_ = new TlTask(system_);
  }
  void TearDown() override {
    // A set-up stored without a manager is cleared when the active manager goes.
    new CCameraManage(root_);
    delete system_;
    camMngSetPlayerCalls(nullptr);
    thePlayer = theTarget = nullptr;
    perPad[0] = PerPad{};
    CollisionTest::TearDown();
  }
  // A parameter list of the values followed by an element naming it.
  MapElement* Element(const std::vector<f32>& values) {
    words_.assign(1 + values.size(), 0);
    words_[0] = static_cast<u32>(values.size());
    std::memcpy(words_.data() + 1, values.data(), values.size() * sizeof(f32));
    element_ = MapElement{};
    element_.params = reinterpret_cast<Parameters*>(words_.data());
    return &element_;
  }

  TlTaskSystem* system_ = nullptr;
  TlTask* root_ = nullptr;
  std::vector<u32> words_;
  MapElement element_{};
};

void ExpectPoint(const KdPoint& p, f32 x, f32 y, f32 z, f32 tolerance = 1e-3f) {
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
  EXPECT_NEAR(p.z, z, tolerance);
}

TEST_F(CameraManageTest, StoredFollowValuesAreUsedOnce) {
  EXPECT_EQ(camMngGetStatus(), 0);
  EXPECT_EQ(camMngSetModeFollow(4.0f, -30.0f, -1.0f, 20.0f), 0);
  CamProbe* m = new CamProbe(root_);
  EXPECT_EQ(camMngGetStatus(), 1);
  const CameraBase* first = m->GetCurrentWork();
  ExpectPoint(first->viewOffset, 0, 4, -30);
  EXPECT_FLOAT_EQ(first->lowerLimit, -1.0f);
  EXPECT_FLOAT_EQ(first->upperLimit, 20.0f);
  EXPECT_FLOAT_EQ(first->verticalStep, KdTan(768) * 30.0f);
  EXPECT_EQ(first->mode, CameraBase::MODE_FOLLOW);
  ExpectPoint(first->centerOffset, 0, 8, 0);
  ExpectPoint(first->watchOffset, 0, 6, 6);
  CameraBase next;
  CameraBase::_Init(&next, nullptr);
  ExpectPoint(next.viewOffset, 0, 6, -25);
  EXPECT_FLOAT_EQ(next.lowerLimit, -2.0f);
  EXPECT_FLOAT_EQ(next.upperLimit, 28.0f);
  // With a manager the current record takes the values at once.
  EXPECT_EQ(camMngSetModeFollow(3.0f, -12.0f, 0.0f, 9.0f), 1);
  ExpectPoint(m->GetCurrentWork()->viewOffset, 0, 3, -12);
}

TEST_F(CameraManageTest, CustomFollowNeedsFourValuesAFarDistanceAndOrderedLimits) {
  struct Case {
    const char* what;
    std::vector<f32> values;
    bool applied;
  } cases[] = {
      {"applied", {5.0f, -40.0f, -1.0f, 20.0f}, true},
      {"distance -3 exactly", {5.0f, -3.0f, -1.0f, 20.0f}, false},
      {"limits equal", {5.0f, -40.0f, 20.0f, 20.0f}, false},
      {"limits reversed", {5.0f, -40.0f, 21.0f, 20.0f}, false},
      {"three values", {5.0f, -40.0f, -1.0f}, false},
      {"five values", {5.0f, -40.0f, -1.0f, 20.0f, 1.0f}, false},
  };
  for (const Case& c : cases) {
    CamProbe* m = new CamProbe(root_);
    camCustomFollow(root_, nullptr, Element(c.values));
    const CameraBase* r = m->GetCurrentWork();
    if (c.applied) {
      ExpectPoint(r->viewOffset, 0, 5, -40);
      EXPECT_FLOAT_EQ(r->upperLimit, 20.0f) << c.what;
    } else {
      ExpectPoint(r->viewOffset, 0, 6, -25);
      EXPECT_FLOAT_EQ(r->upperLimit, 28.0f) << c.what;
    }
    delete m;
  }
  // No element or no parameter list: nothing.
  camCustomFollow(root_, nullptr, nullptr);
}

TEST_F(CameraManageTest, StacksHoldFiveEntriesAndPopOnlyWhatTheyHold) {
  CamProbe* m = new CamProbe(root_);
  const KdPoint watch{1, 2, 3, 1}, view{4, 5, 6, 1};
  m->GetCurrentWork()->SetModeFix(&watch, &view);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(m->PushCamera(), 1) << i;
    EXPECT_EQ(m->CameraTop(), i);
  }
  EXPECT_EQ(m->PushCamera(), 0);
  EXPECT_EQ(m->CameraTop(), 4);
  // Each pushed record started as a copy of the one below.
  EXPECT_EQ(m->GetCurrentWork()->mode, CameraBase::MODE_FIX);
  ExpectPoint(m->GetCurrentWork()->viewPoint, 4, 5, 6);
  EXPECT_EQ(m->PopCamera(5), 0);
  EXPECT_EQ(m->CameraTop(), 4);
  EXPECT_EQ(camMngPop(3), 1);  // the argument is not used: one record
  EXPECT_EQ(m->CameraTop(), 3);
  EXPECT_EQ(m->PopCamera(3), 1);
  EXPECT_EQ(m->PopCamera(1), 0);
  EXPECT_EQ(m->CameraTop(), 0);

  for (int i = 1; i <= 4; ++i) EXPECT_EQ(camMngPushPoint(), 1) << i;
  EXPECT_EQ(m->PushPoint(), 0);
  EXPECT_EQ(m->PointTop(), 4);
  EXPECT_EQ(camMngPopPoint(2), 1);
  EXPECT_EQ(m->PointTop(), 3);
  EXPECT_EQ(m->PopPoint(3), 1);
  EXPECT_EQ(m->PopPoint(1), 0);
  EXPECT_EQ(m->PointTop(), 0);
}

TEST_F(CameraManageTest, ANegativePopIsRefusedAndLeavesTheTop) {
  CamProbe* m = new CamProbe(root_);
  for (int i = 0; i < 4; ++i) m->PushCamera();
  for (int i = 0; i < 4; ++i) m->PushPoint();
  // A pop of -1 would lift the top past the last of the five entries.
  EXPECT_EQ(m->PopCamera(-1), 0);
  EXPECT_EQ(m->CameraTop(), 4);
  EXPECT_EQ(m->PopPoint(-1), 0);
  EXPECT_EQ(m->PointTop(), 4);
}

TEST_F(CameraManageTest, TheEleventhTargetOfAFrameIsRefused) {
  CamProbe* m = new CamProbe(root_);
  KdPoint points[11] = {};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m->EntryTarget(&points[i]), 1) << i;
  EXPECT_EQ(m->EntryTarget(&points[10]), 0);
  m->MainOut();  // the frame ends: targets are entered anew
  EXPECT_EQ(m->EntryTarget(&points[10]), 1);
}

TEST_F(CameraManageTest, FirstDelayClosesAQuarterAThirdAHalfThenAll) {
  CamProbe* m = new CamProbe(root_);
  const KdPoint watch{0, 0, 8, 1}, view{8, 0, 0, 1};
  camMngSetModeFix(const_cast<KdPoint*>(&watch), const_cast<KdPoint*>(&view));
  EXPECT_EQ(camMngSetSw(1), 0);
  EXPECT_EQ(camMngSetFirstDelay(4), 1);
  const f32 expected[] = {2, 4, 6, 8, 8};
  for (f32 e : expected) {
    m->MainOut();
    ExpectPoint(m->View(), e, 0, 0);
    ExpectPoint(m->Watch(), 0, 0, e);
  }
  // Without the delay the points ease at the record's rates (0.2).
  const KdPoint view2{18, 0, 0, 1};
  camMngSetModeFix(const_cast<KdPoint*>(&watch), const_cast<KdPoint*>(&view2));
  m->MainOut();
  ExpectPoint(m->View(), 10, 0, 0);
  // Locked, the records are not evaluated.
  EXPECT_EQ(camMngSetLock(1), 0);
  m->MainOut();
  ExpectPoint(m->View(), 10, 0, 0);
}

TEST_F(CameraManageTest, ASwingLosesATenthInTheFirstFrameAndEndsInTheEleventh) {
  CamProbe* m = new CamProbe(root_);
  m->SetSw(1);
  m->SetLock(1);
  EXPECT_EQ(camMngRequestSwingV(10, 2.0f, 0x800), 1);
  m->MainOut();
  EXPECT_EQ(m->SwingKind(), 1);
  EXPECT_FLOAT_EQ(m->SwingAmplitude(), 1.8f);
  EXPECT_EQ(m->SwingFrames(), 9);
  for (int frame = 2; frame <= 10; ++frame) m->MainOut();
  EXPECT_EQ(m->SwingKind(), 1);
  EXPECT_EQ(m->SwingFrames(), 0);
  EXPECT_FLOAT_EQ(m->SwingAmplitude(), 0.0f);
  m->MainOut();
  EXPECT_EQ(m->SwingKind(), 0);
  // A push clears a running swing.
  EXPECT_EQ(camMngRequestSwingH(5, 1.0f, 0x800), 1);
  EXPECT_EQ(m->SwingKind(), 2);
  m->PushCamera();
  EXPECT_EQ(m->SwingKind(), 0);
}

TEST(CameraAngles, ClipRollAndMoveHelpers) {
  struct Clip {
    int angle, centre, limit, expected;
  } clips[] = {
      {0x9000, 0x4000, 0x3800, 0x7800},  // 0x5000 past the centre: held at centre + limit
      {0x0000, 0x4000, 0x3800, 0x0800},  // 0x4000 before it: centre - limit
      {0x6000, 0x4000, 0x3800, 0x6000},  // within the limit: unchanged
      {0xF000, 0x0800, 0x1000, 0xF800},  // across zero: 0x0800 - 0x1000 wrapped
  };
  for (const Clip& c : clips) EXPECT_EQ(_clipAngle(c.angle, c.centre, c.limit), c.expected) << std::hex << c.angle;
  EXPECT_EQ(_rollToRate(0x1000, 0, 0.5f), 0x800);
  // The shorter way round: from 0x10 toward 0xFFF0 is -0x20.
  EXPECT_EQ(_rollToRate(0xFFF0, 0x10, 0.5f), 0);
  EXPECT_EQ(_rollToRate(0xFFF0, 0x10, 1.0f), 0xFFF0);
  KdPoint p{0, 0, 0, 1};
  const KdPoint goal{10, -20, 4, 1};
  EXPECT_EQ(_moveToRate(&p, &goal, &p, 0.5f), 0);
  ExpectPoint(p, 5, -10, 2);
  EXPECT_EQ(_moveToRate(&p, &goal, &p, 1.0f), 1);
  ExpectPoint(p, 10, -20, 4);
}

TEST_F(CameraManageTest, FollowPlacesTheCameraBehindThePlayer) {
  thePlayer = new CObjectBase(root_);
  thePlayer->GetPosition()->Set(10, 0, 5, 1);
  thePlayer->GetRotation()->Set(0, 0x4000, 0);  // facing +x
  camMngSetPlayerCalls(&kPlayerCalls);
  CamProbe* m = new CamProbe(root_);
  m->SetSw(1);
  m->MainOut();
  // View reset behind the facing: centre (10, 8, 5) + (0, 6, -25) turned to +x = (-25, 6, 0).
  ExpectPoint(m->View(), -15, 14, 5, 1e-2f);
  // Watch: player + (0, 6, 6) turned = (6, 6, 0).
  ExpectPoint(m->Watch(), 16, 6, 5, 1e-2f);
  // Without a player the record looks from the origin's centre.
  camMngSetPlayerCalls(nullptr);
  m->ResetViewPos();
  m->MainOut();
  ExpectPoint(m->View(), 0, 14, -25, 1e-2f);
}

TEST_F(CameraManageTest, WithoutAPlayerTheWatchPointFollowsThisFramesTargetPoint) {
  thePlayer = new CObjectBase(root_);
  thePlayer->GetPosition()->Set(10, 0, 5, 1);
  camMngSetPlayerCalls(&kPlayerCalls);
  CamProbe* m = new CamProbe(root_);
  m->SetSw(1);
  m->MainOut();
  // The player goes: the target point falls back to the origin this very frame, and the
  // watch point, (0, 6, 6) turned about y from the centre, with it.
  camMngSetPlayerCalls(nullptr);
  m->MainOut();
  const CameraBase* r = m->GetCurrentWork();
  ExpectPoint(r->targetPoint, 0, 0, 0);
  EXPECT_NEAR(r->watchPoint.y, 6.0f, 1e-2f);
  EXPECT_NEAR(std::hypot(r->watchPoint.x, r->watchPoint.z), 6.0f, 1e-2f);
}

TEST_F(CameraManageTest, APlayerOnAWallTurnsTheCameraAlongIt) {
  struct Case {
    int wallType;
    int goal;  // goal yaw once the camera (looking along yaw 0) is clipped to 0x3800 of the wall angle
    bool easing;
  } cases[] = {
      {0, 0, false},       // no wall type: nothing
      {1, 0x0800, true},   // wall angle 0x4000: 0x4000 - 0x3800
      {2, 0xF800, true},   // wall angle -0x4000: -0x4000 + 0x3800
  };
  for (const Case& c : cases) {
    TestCharacter* player = new TestCharacter(root_, 0);
    player->GetPosition()->Set(0, 0, 0, 1);
    player->wall = 1;
    thePlayer = player;
    theWallType = c.wallType;
    camMngSetPlayerCalls(&kPlayerCalls);
    CamProbe* m = new CamProbe(root_);
    m->SetSw(1);
    m->MainOut();
    const CameraBase* r = m->GetCurrentWork();
    EXPECT_EQ(r->goalRotation.y & 0xFFFF, c.goal) << c.wallType;
    EXPECT_EQ(r->yawEase, c.easing ? 1 : 0) << c.wallType;
    if (c.easing) {
      // The current yaw starts toward the goal at the rotation rate (0.05 of 0x800 is 102.4).
      const int d = static_cast<s16>(r->currentRotation.y - 0);
      EXPECT_NEAR(std::abs(d), 102.4, 1.0) << c.wallType;
    }
    delete m;
    delete player;
  }
}

TEST_F(CameraManageTest, ALockedTargetCentresTheCameraBetweenItAndThePlayer) {
  struct Case {
    const char* what;
    int id;
    f32 radius;       // half the distance between the two targets
    KdPoint centre;   // their midpoint
  } cases[] = {
      {"position", 100, 5.0f, {5, 0, 0, 1}},
      // The lock-on point (10 up) lowered by 6: (10, 4, 0).
      {"lowered lock-on point", 1350000, std::sqrt(116.0f) / 2.0f, {5, 2, 0, 1}},
      {"other lowered id", 1320000, std::sqrt(116.0f) / 2.0f, {5, 2, 0, 1}},
  };
  for (const Case& c : cases) {
    TestCharacter* player = new TestCharacter(root_, 0);
    player->GetPosition()->Set(0, 0, 0, 1);
    TestCharacter* target = new TestCharacter(root_, c.id);
    target->GetPosition()->Set(10, 0, 0, 1);
    thePlayer = player;
    theTarget = target;
    camMngSetPlayerCalls(&kPlayerCalls);
    CamProbe* m = new CamProbe(root_);
    m->SetSw(1);
    m->MainOut();
    const CameraBase* r = m->GetCurrentWork();
    EXPECT_EQ(r->lockOn, 1) << c.what;
    EXPECT_NEAR(r->targetRadius, c.radius, 1e-4f) << c.what;
    // The player is still the target point; the watch point is the centre + (0, 6, 6).
    ExpectPoint(r->targetPoint, 0, 0, 0);
    ExpectPoint(r->watchPoint, c.centre.x, c.centre.y + 6, 6, 1e-2f);
    delete m;
    delete target;
    delete player;
  }
}

TEST_F(CameraManageTest, ANewPlayerResetsTheCameraViewAndUnlocksIt) {
  scoreResetStage();
  CStageChara* chara = new CStageChara(root_, 0);
  thePlayer = new TestCharacter(root_, 0);
  thePlayer->GetPosition()->Set(0, 0, 0, 1);
  thePlayer->GetRotation()->Set(0, 0x8000, 0);  // facing -z
  camMngSetPlayerCalls(&kPlayerCalls);
  CamProbe* m = new CamProbe(root_);
  m->SetSw(1);
  m->MainOut();
  ExpectPoint(m->View(), 0, 14, 25, 1e-2f);
  m->SetLock(1);
  thePlayer->GetRotation()->Set(0, 0, 0);  // the new player faces +z
  chara->SetPlayer(nullptr);
  EXPECT_EQ(m->GetLock(), 0);
  m->MainOut();
  ExpectPoint(m->View(), 0, 14, -25, 1e-2f);
  delete chara;
  scoreResetStage();
}

TEST_F(CameraManageTest, TheRightStickAndTheCameraButtonTurnTheCamera) {
  perPad[0] = PerPad{};
  thePlayer = new TestCharacter(root_, 0);
  thePlayer->GetPosition()->Set(0, 0, 0, 1);
  thePlayer->GetRotation()->Set(0, 0, 0);
  camMngSetPlayerCalls(&kPadPlayerCalls);
  CamProbe* m = new CamProbe(root_);
  m->SetSw(1);
  m->MainOut();  // the view reset behind the player
  CameraBase* r = m->GetCurrentWork();
  EXPECT_EQ(r->goalRotation.y, 0);
  // Stick half right (X2 = 64): the goal turns 768 x 64 / 128 = 384 and is eased toward.
  perPad[0].on = kRightStickLeft;
  perPad[0].analog[1] = 64;
  m->MainOut();
  EXPECT_EQ(r->goalRotation.y, 384);
  EXPECT_EQ(r->yawEase, 1);
  // Stick full down (Y2 = 127): the view rises by the vertical step a frame up to the upper
  // limit, 28 less the centre height 8.
  perPad[0].analog[1] = 0;
  perPad[0].analog[3] = 127;
  m->MainOut();
  EXPECT_NEAR(r->viewOffset.y, 6.0f + KdTan(768) * 25.0f * 127.0f / 128.0f, 1e-4f);
  for (int i = 0; i < 20; ++i) m->MainOut();
  EXPECT_FLOAT_EQ(r->viewOffset.y, 20.0f);
  // The player turned a quarter; the camera button pressed: a 10-frame linear move to its yaw.
  perPad[0] = PerPad{};
  thePlayer->GetRotation()->Set(0, 0x4000, 0);
  perPad[0].on = perPad[0].press = kCameraButton;
  m->MainOut();
  EXPECT_EQ(r->goalRotation.y, 0x4000);
  EXPECT_EQ(r->linear, 1);
  EXPECT_EQ(r->linearCount, 9);
  EXPECT_EQ(r->currentRotation.y, 0x4000);
}

TEST_F(CameraManageTest, OnlyTheNewestManagerStaysActive) {
  CamProbe* first = new CamProbe(root_);
  CamProbe* second = new CamProbe(root_);
  EXPECT_EQ(camMngGetManager(), second);
  first->MainOut();
  EXPECT_TRUE(first->GetCondition() & TL_TASK_KILLED);
  second->MainOut();
  EXPECT_FALSE(second->GetCondition() & TL_TASK_KILLED);
  delete second;
  EXPECT_EQ(camMngGetStatus(), 0);
  EXPECT_EQ(camMngSetSw(1), 0);
  EXPECT_EQ(camMngPush(), 0);
}

}  // namespace
