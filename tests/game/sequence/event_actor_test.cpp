// The event's actors built from its arrangement at the event's start: which elements become
// registered actors, their motion on the event clock, alpha, shadow offset and the scarf rule.
#include <cmath>

#include "../objects/object_fixture.h"
#include "event_fixture.h"
#include "game/sequence/event_actor.h"
#include "game/game_access.h"
#include "game/stage/stage_area.h"
#include "quova/qv_motion.h"
#include "game/objects/player_muffler.h"
#include "support/formats/archive_builder.h"
#include "support/formats/motion_builder.h"
#include "support/formats/parcel_builder.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_parcel.h"

namespace eventtest {
namespace {

constexpr u32 kFadeIn = 0x05020002;

// A package with a quad model and the 10-frame walk motion; with `extra`, a texture too.
ByteVec ActorPackage(bool extra, bool effect = false) {
  fixture::ModelPackage p;
  if (effect) p.extra = {EffectFile(901)};
  p.models = {fixture::BuildVmdl(fixture::UnlitQuadModel(true))};
  p.motions = {objtest::WalkMotion()};
  if (extra) {
    const texfix::PvrFile surface = texfix::Native8(16, 16, {{255, 0, 0, 0x80}}, std::vector<u8>(256, 0));
    p.textures = std::vector<ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(surface)})};
  }
  return fixture::BuildModelPackage(p);
}

fixture::ArrElementSpec Element(u16 id, const char* name, std::vector<u32> params = {}) {
  fixture::ArrElementSpec e;
  e.id = id;
  e.name = name;
  e.models = std::vector<u32>{0};
  e.motions = std::vector<u32>{0};
  if (!params.empty()) e.params = params;
  return e;
}

class EventActors : public EventRun {
 protected:
  void Begin(bool extra = false, std::vector<evdfix::Command> commands = {}, bool stage = false, u32 last = 200) {
    evdfix::Script s;
    s.events = {{.id = 7, .camera = stage ? 1u : 0u}};
    commands.push_back({last, kFadeIn, {}});
    s.modules = {commands};
    s.names = {{"ev.est", "ev.tlx"}};
    const ByteVec arrangement = fixture::ArrangeImage(
        3 << 11 | 1 << 6, {Element(4000, "EventObject"), Element(4001, "EventPlayer"),
                           Element(4002, "", {0, 0, 0, 0, 0, 150}), Element(3999, ""),
                           Element(5, "", {0, 0, 0, 1}), Element(106, ""), Element(4003, ""),
                           Element(4004, "")});
    ASSERT_TRUE(Start({{"ev.est", arrangement},
                       {"ev.tlx", ActorPackage(extra, effects_)},
                       {"ma03_01_02.est", fixture::ArrangeImage(3 << 11 | 1 << 6 | 2, {})},
                       {"ma03_01_02.tlx", ActorPackage(false)}}));
    if (effects_) {
      ASSERT_EQ(InitEffectSystem(2), 1);
    }
    if (stage) {
      ASSERT_NE(run_->Create(3, 1, 2, 0, 0xC0800000u), nullptr);
      ASSERT_TRUE(run_->RunUntil([] { return stgAreaGetCurrent() != nullptr; }, 100));
    }
    ASSERT_EQ(BootImage(evdfix::File(s)), 1);
    ASSERT_TRUE(RunUntilReady());
    ASSERT_EQ(ExecuteEventActionId(7), 1);
    ASSERT_TRUE(run_->RunUntil([] { return Event(0)->GetObjectManager() != nullptr; }, 100));
  }
  static EventObjectManager* Manager() { return Event(0)->GetObjectManager(); }
  bool effects_ = false;  // the package carries effect 901 and the effect system runs
  static EventAddObject* Actor(u32 id) { return dynamic_cast<EventAddObject*>(Manager()->GetTaskObject(id)); }
};

TEST_F(EventActors, PlayerAndUnnamedElementsAreRegisteredEventObjectsAreNot) {
  Begin();
  EXPECT_EQ(Manager()->GetEntryCount(), 7u);
  for (u32 id : {4001u, 4002u, 3999u, 5u, 106u, 4003u, 4004u}) EXPECT_NE(Actor(id), nullptr) << id;
  EXPECT_NE(dynamic_cast<cEventPlayer*>(Manager()->GetTaskObject(4001)), nullptr);
  EXPECT_EQ(dynamic_cast<cEventPlayer*>(Manager()->GetTaskObject(4002)), nullptr);
  EXPECT_EQ(Manager()->GetTaskObject(4000), nullptr);
  int actors = 0;
  for (TlTask* t = Manager()->GetChild(); t; t = t->GetNext()) actors += dynamic_cast<EventAddObject*>(t) != nullptr;
  EXPECT_EQ(actors, 8) << "the EventObject element still gets its actor";
  // Created hidden, motion 0 at speed 1, blending later motions.
  EventAddObject* a = Actor(4002);
  EXPECT_FALSE(a->IsPermitDraw());
  EXPECT_EQ(a->GetMotionSpeed(), 1.0f);
  EXPECT_NE(a->CheckUserStatus(EACTOR_LINK), 0u);
  // Parameter 5 of 150: shadow 1.0 above the ground; parameter 3 non-zero: no shadow.
  EXPECT_NE(a->CheckUserStatus(EACTOR_SHADOW), 0u);
  EXPECT_EQ(a->GetShadowOffset(), 1.0f);
  EXPECT_EQ(Actor(5)->CheckUserStatus(EACTOR_SHADOW), 0u);
  // Alpha outside 0..1 stores 1.0.
  struct Case {
    f32 set, got;
  } const alphas[] = {{1.5f, 1.0f}, {-0.1f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}};
  for (const Case& c : alphas) {
    a->SetAlpha(c.set);
    EXPECT_EQ(a->GetAlpha(), c.got) << c.set;
  }
}

// The 10-frame walk: last frame 10; a motion that does not loop holds at 9 with status 16; a
// looping one wraps by 9; nothing advances while the event waits.
TEST_F(EventActors, MotionFollowsTheEventClockAndHoldsOnItsLastFrameMinusOne) {
  Begin();
  EventAddObject* hold = Actor(4002);
  EventAddObject* loop = Actor(3999);
  loop->SetUserStatus(EACTOR_LOOP);
  const f32 start = hold->GetMotionFrame();
  SetEventPrepareWaitStatus(1);
  Frame();
  EXPECT_EQ(hold->GetMotionFrame(), start) << "no advance while waiting";
  SetEventPrepareWaitStatus(0);
  for (int i = 0; i < 12 && hold->GetMotionSpeed() != 0.0f; ++i) Frame();
  EXPECT_EQ(hold->GetMotionFrame(), objtest::kWalkFrames - 1.0f);
  EXPECT_EQ(hold->GetMotionSpeed(), 0.0f);
  EXPECT_NE(hold->CheckUserStatus(EACTOR_MOTION_END), 0u);
  EXPECT_EQ(loop->CheckUserStatus(EACTOR_MOTION_END), 0u);
  EXPECT_LE(loop->GetMotionFrame(), 9.0f);
  EXPECT_EQ(loop->GetMotionSpeed(), 1.0f);
}

TEST_F(EventActors, APlayerHasAScarfOnlyWithAnExtraTexture) {
  for (bool extra : {false, true}) {
    SCOPED_TRACE(extra);
    Begin(extra);
    auto* player = dynamic_cast<cEventPlayer*>(Manager()->GetTaskObject(4001));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetMuffler() != nullptr, extra);
    const KdPoint wind{1.0f, 2.0f, 3.0f, 1.0f};
    player->SetWind(&wind);
    player->ResetMuffler(3);
    KdPoint got{};
    player->GetWind(&got);
    EXPECT_EQ(got.y, 2.0f);
    Frames(3);
    run_.reset();
  }
}

constexpr u32 kShow = 0x01010001, kHide = 0x01010002, kSetMotion = 0x01020003, kSetPos = 0x01030004,
              kSetWind = 0x01070008, kSetCamera = 0x03010001, kFreeCamera = 0x03000000, kSetCamPers = 0x03020002,
              kSetCamMot = 0x03010003, kEffectOn = 0x02010001, kSetBlend = 0x01040005, kSetShadow = 0x01050006,
              kResetMuffler = 0x01060007;

class ActorCommands : public EventActors {
 protected:
  static EventActionExecuter* Exec() { return Event(0) ? Event(0)->GetExecuter() : nullptr; }
  // Runs at least one frame, then until the frame that handled `clock` has run.
  bool ToClock(u32 clock) {
    return run_->RunUntil([clock] { return Exec() && Exec()->GetStep() == 1 && Exec()->GetFrame() > clock; }, 300);
  }
  static bool Runs(u32 id) {
    for (const EactCommandQueue* q = Exec()->GetRunning(); q; q = q->next) {
      if (q->work.id == id) return true;
    }
    return false;
  }
  static MapElement* Element(u32 id) { return Event(0)->GetArrange()->SearchElement(static_cast<u16>(id)); }
};

TEST_F(ActorCommands, ShowFadesInAndShowOrHideOnAStageElementOnlySwitchesItsDrawing) {
  Begin(false, {{1, kShow, {4002, 1}}, {1, kShow, {4001, 10}}, {1, kShow, {5, 10}}, {12, kHide, {106, 10}},
                {20, kHide, {5, 10}}});
  ASSERT_TRUE(ToClock(1));
  EXPECT_EQ(Actor(4002)->GetAlpha(), 1.0f) << "one fade frame: full alpha in the issuing frame";
  EXPECT_TRUE(Actor(4002)->IsPermitDraw());
  EXPECT_NEAR(Actor(4001)->GetAlpha(), 0.0f, 1e-6f);
  EXPECT_TRUE(Actor(4001)->IsPermitDraw());
  EXPECT_TRUE(Actor(5)->IsPermitDraw()) << "a stage element: its drawing only";
  EXPECT_EQ(Actor(5)->GetAlpha(), 1.0f);
  ASSERT_TRUE(ToClock(6));
  EXPECT_NEAR(Actor(4001)->GetAlpha(), 0.5f, 1e-5f);
  ASSERT_TRUE(ToClock(11));
  EXPECT_EQ(Actor(4001)->GetAlpha(), 1.0f);
  EXPECT_FALSE(Runs(kShow));
  ASSERT_TRUE(ToClock(12));
  EXPECT_FALSE(Actor(106)->IsPermitDraw());
  EXPECT_FALSE(Runs(kHide)) << "a stage element's Hide ends at once";
  ASSERT_TRUE(ToClock(20));
  EXPECT_FALSE(Actor(5)->IsPermitDraw());
  EXPECT_EQ(Actor(5)->GetAlpha(), 1.0f);
}

// A Show for an actor removes a running Hide of the same actor, not one of another actor.
TEST_F(ActorCommands, AShowRemovesARunningHideOfTheSameActorOnly) {
  Begin(false, {{1, kHide, {4003, 20}}, {1, kHide, {4004, 20}}, {5, kShow, {4003, 1}}});
  ASSERT_TRUE(ToClock(4));
  std::vector<u32> hides;
  for (const EactCommandQueue* q = Exec()->GetRunning(); q; q = q->next) hides.push_back(q->params[0]);
  EXPECT_EQ(hides.size(), 2u);
  ASSERT_TRUE(ToClock(5));
  std::vector<u32> targets;
  for (const EactCommandQueue* q = Exec()->GetRunning(); q; q = q->next) {
    u32 target;
    std::memcpy(&target, q->params, 4);
    targets.push_back(target);
  }
  EXPECT_EQ(targets, (std::vector<u32>{4004}));
  EXPECT_EQ(Actor(4003)->GetAlpha(), 1.0f);
  EXPECT_TRUE(Actor(4003)->IsPermitDraw());
  EXPECT_LT(Actor(4004)->GetAlpha(), 1.0f);
}

TEST_F(ActorCommands, SetPosMovesOverItsDurationAndTurnsAtOnce) {
  const u32 x = evdfix::FloatWord(10.0f), y = evdfix::FloatWord(20.0f), z = evdfix::FloatWord(-30.0f);
  const u32 a90 = evdfix::FloatWord(90.0f);
  Begin(false, {{1, kSetPos, {4002, x, y, z, 0, a90, 0, 10, 0}}});
  ASSERT_TRUE(ToClock(1));
  EXPECT_EQ(Actor(4002)->GetRotation().y, static_cast<s32>(90.0f * 182.04445f));
  ASSERT_TRUE(ToClock(6));
  EXPECT_NEAR(Actor(4002)->GetPosition().x, 5.0f, 1e-4f);
  EXPECT_NEAR(Actor(4002)->GetPosition().z, -15.0f, 1e-4f);
  ASSERT_TRUE(ToClock(11));
  EXPECT_EQ(Actor(4002)->GetPosition().y, 20.0f);
  EXPECT_FALSE(Runs(kSetPos));
}

// The 10-frame walk motion: a loop without a duration ends the command at once and keeps looping;
// without loop and duration the command runs until the motion's end; a duration freezes the pose.
TEST_F(ActorCommands, SetMotionLoopAndDuration) {
  const u32 one = evdfix::FloatWord(1.0f);
  Begin(false, {{1, kSetMotion, {4002, 0, one, 0, 0, 1}}, {1, kSetMotion, {4003, 0, one, 0, 0, 0}},
                {1, kSetMotion, {4004, 0, one, 0, 4, 0}}, {1, kSetMotion, {3999, 0, one, 0, 4, 0}}});
  ASSERT_TRUE(ToClock(1));
  EXPECT_NE(Actor(4002)->CheckUserStatus(EACTOR_LOOP), 0u);
  std::vector<u32> ids;
  for (const EactCommandQueue* q = Exec()->GetRunning(); q; q = q->next) ids.push_back(q->work.word[0]);
  EXPECT_EQ(ids.size(), 2u) << "the looping one and the one on a stage element have finished";
  ASSERT_TRUE(ToClock(5));
  EXPECT_EQ(Actor(4004)->GetMotionSpeed(), 0.0f) << "frozen after 4 frames";
  EXPECT_EQ(Actor(4003)->GetMotionSpeed(), 1.0f);
  ASSERT_TRUE(ToClock(12));
  EXPECT_FALSE(Runs(kSetMotion)) << "ran until the motion's end";
  EXPECT_NE(Actor(4003)->CheckUserStatus(EACTOR_MOTION_END), 0u);
  EXPECT_EQ(Actor(4002)->GetMotionSpeed(), 1.0f);
}

TEST_F(ActorCommands, SetWindModeOneEasesToTheGivenWindAndSnapsBackOnItsLastFrame) {
  const u32 w = evdfix::FloatWord(6.0f);
  Begin(false, {{1, kSetWind, {4001, w, 0, 0, 1, 30, 0}}});
  auto* player = dynamic_cast<cEventPlayer*>(Manager()->GetTaskObject(4001));
  ASSERT_NE(player, nullptr);
  KdPoint wind{};
  ASSERT_TRUE(ToClock(16));
  player->GetWind(&wind);
  EXPECT_NEAR(wind.x, 3.0f, 1e-4f);
  ASSERT_TRUE(ToClock(30));
  player->GetWind(&wind);
  EXPECT_GT(wind.x, 5.5f) << "frame 29 of 30";
  ASSERT_TRUE(ToClock(31));
  player->GetWind(&wind);
  EXPECT_EQ(wind.x, 0.0f) << "back to the wind before";
  EXPECT_FALSE(Runs(kSetWind));
}

TEST_F(ActorCommands, CameraCommandsMoveTheStageCameraAndFreeCameraRemovesThem) {
  const u32 f0 = evdfix::FloatWord(0.0f), f10 = evdfix::FloatWord(10.0f), f100 = evdfix::FloatWord(100.0f);
  Begin(false, {{1, kSetCamera, {f0, f10, f100, f10, f0, f0, 10, 0, 1}}, {8, kFreeCamera, {}}}, true);
  VdCamera* camera = GetStageCntlCamera();
  const KdPoint p0{0, 0, 0, 1}, t0{0, 0, 1, 1};
  camera->SetLookAt(&p0, &t0);
  ASSERT_TRUE(ToClock(2));
  KdPoint p, t;
  camera->GetTarget(&t);
  EXPECT_EQ(t.x, 10.0f) << "mode 1: the target jumps";
  camera->GetPosition(&p);
  EXPECT_NEAR(p.z, 10.0f, 1e-3f);
  ASSERT_TRUE(ToClock(6));
  camera->GetPosition(&p);
  EXPECT_NEAR(p.z, 50.0f, 1e-3f) << "the position moves";
  ASSERT_TRUE(ToClock(8));
  EXPECT_FALSE(Runs(kSetCamera));
}

// A camera motion of 100 frames: position z 10 a frame from 0, target (0, 0, -1) throughout.
class CameraMotionCommands : public ActorCommands {
 protected:
  static constexpr u32 kFrames = 100, kMotionId = 9;
  void BeginWith(std::vector<evdfix::Command> commands) {
    Begin(false, std::move(commands), true, 300);
    fixture::MotionBuilder mb(QV_MOTION_POS | QV_MOTION_VECT, 2);
    auto* pos = mb.Keys<QVS_KEY_F3>({{0, {0, 0, 0}}, {kFrames, {0, 0, 10.0f * kFrames}}});
    auto* vec = mb.Keys<QVS_KEY_F3>({{0, {0, 0, -1}}, {kFrames, {0, 0, -1}}});
    mb.Node({pos, vec}, {2, 2});
    image_ = std::make_unique<fixture::EeImage>(
        fixture::BuildParcel("VMOT", {{"QCAM", mb.Image(kFrames)}, {"QVCA", fixture::CameraBytes({}), false}}));
    motion_ = std::make_unique<VdMotion>();
    ASSERT_EQ(motion_->Create(image_->Data()), 1);
    ASSERT_EQ(Manager()->addCameraMotion(kMotionId, motion_.get()), 1);
  }
  void TearDown() override {
    ActorCommands::TearDown();
    motion_.reset();
    image_.reset();
  }
  static KdPoint Position() {
    KdPoint p{};
    GetStageCntlCamera()->GetPosition(&p);
    return p;
  }
  static KdPoint Target() {
    KdPoint t{};
    GetStageCntlCamera()->GetTarget(&t);
    return t;
  }
  static std::vector<u32> RunningIds() {
    std::vector<u32> ids;
    for (const EactCommandQueue* q = Exec()->GetRunning(); q; q = q->next) ids.push_back(q->work.id);
    return ids;
  }
  std::unique_ptr<fixture::EeImage> image_;
  std::unique_ptr<VdMotion> motion_;
};

// Issued on clock 2 with the offset (5, 0, 0): without a duration the command runs to the motion's
// last frame less one (clocks 2..100, 99 frames); with 200 it runs clocks 2..201 and holds frame 100
// from clock 102 on. The offset moves position and target alike.
TEST_F(CameraMotionCommands, SetCamMotRunsToTheMotionsEndLessOneOrForItsDuration) {
  const u32 f5 = evdfix::FloatWord(5.0f);
  struct Case {
    u32 duration, lastRunning;
  } const cases[] = {{0, 100}, {200, 201}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    BeginWith({{2, kSetCamMot, {f5, 0, 0, kMotionId, 0, c.duration}}});
    ASSERT_TRUE(ToClock(2));
    EXPECT_TRUE(Runs(kSetCamMot));
    EXPECT_FLOAT_EQ(Position().x, 5.0f);
    EXPECT_FLOAT_EQ(Position().z, 0.0f) << "frame 0 in the issuing frame";
    EXPECT_FLOAT_EQ(Target().x, 5.0f);
    EXPECT_FLOAT_EQ(Target().z, -1.0f);
    ASSERT_TRUE(ToClock(52));
    EXPECT_NEAR(Position().z, 500.0f, 1e-2f);
    ASSERT_TRUE(ToClock(99));
    EXPECT_NEAR(Position().z, 970.0f, 1e-2f);
    ASSERT_TRUE(ToClock(c.lastRunning));
    EXPECT_TRUE(Runs(kSetCamMot));
    if (c.duration != 0) {
      EXPECT_NEAR(Position().z, 1000.0f, 1e-2f) << "the motion's last frame held";
    }
    ASSERT_TRUE(ToClock(c.lastRunning + 1));
    EXPECT_FALSE(Runs(kSetCamMot));
    const KdPoint still = Position();
    ASSERT_TRUE(ToClock(c.lastRunning + 3));
    EXPECT_EQ(Position().z, still.z) << "the camera no longer follows the motion";
    run_.reset();
  }
}

// A SetCamera (same group) removes a running SetCamMot, whose motion no longer moves the camera; it
// leaves SetCamPers (another group) running. FreeCamera removes every camera command.
TEST_F(CameraMotionCommands, SetCameraRemovesASetCamMotAndFreeCameraRemovesEveryCameraCommand) {
  const u32 f0 = evdfix::FloatWord(0.0f), f60 = evdfix::FloatWord(60.0f),
            f7 = evdfix::FloatWord(7.0f);
  BeginWith({{2, kSetCamMot, {f0, f0, f0, kMotionId, 0, 0}},
             {2, kSetCamPers, {f60, 100, 0}},
             {10, kSetCamera, {f7, f7, f7, f0, f0, f0, 0, 0, 0}},
             {12, kSetCamMot, {f0, f0, f0, kMotionId, 0, 0}},
             {12, kSetCamera, {f7, f7, f7, f0, f0, f0, 50, 0, 0}},
             {14, kFreeCamera, {}}});
  ASSERT_TRUE(ToClock(9));
  EXPECT_EQ(RunningIds(), (std::vector<u32>{kSetCamMot, kSetCamPers}));
  EXPECT_NEAR(Position().z, 70.0f, 1e-2f);
  ASSERT_TRUE(ToClock(10));
  EXPECT_EQ(RunningIds(), (std::vector<u32>{kSetCamPers}));
  EXPECT_FLOAT_EQ(Position().z, 7.0f);
  ASSERT_TRUE(ToClock(11));
  EXPECT_FLOAT_EQ(Position().z, 7.0f) << "the removed motion moves the camera no more";
  ASSERT_TRUE(ToClock(12));
  EXPECT_EQ(RunningIds(), (std::vector<u32>{kSetCamPers, kSetCamera})) << "the later SetCamera removed the motion";
  ASSERT_TRUE(ToClock(14));
  EXPECT_TRUE(RunningIds().empty());
}

// The view angle in degrees as a 16-bit angle: at once below 2 frames; over 10 frames with curve 0
// from 30 degrees it is halfway after 5, and exactly the end on frame 10.
TEST_F(CameraMotionCommands, SetCamPersSetsOrMovesTheViewAngle) {
  const u32 f30 = evdfix::FloatWord(30.0f), f60 = evdfix::FloatWord(60.0f), f90 = evdfix::FloatWord(90.0f);
  constexpr s32 k30 = 0x10000 / 12, k60 = 0x10000 / 6, k90 = 0x10000 / 4;
  BeginWith({{2, kSetCamPers, {f30, 1, 0}}, {4, kSetCamPers, {f90, 10, 0}}, {20, kSetCamPers, {f60, 0, 0}}});
  ASSERT_TRUE(ToClock(2));
  EXPECT_NEAR(GetStageCntlScreen()->GetPerspective(), k30, 1);
  EXPECT_TRUE(RunningIds().empty());
  ASSERT_TRUE(ToClock(9));
  EXPECT_NEAR(GetStageCntlScreen()->GetPerspective(), (k30 + k90) / 2, 2);
  EXPECT_EQ(RunningIds(), (std::vector<u32>{kSetCamPers}));
  ASSERT_TRUE(ToClock(14));
  EXPECT_NEAR(GetStageCntlScreen()->GetPerspective(), k90, 1);
  EXPECT_TRUE(RunningIds().empty());
  ASSERT_TRUE(ToClock(20));
  EXPECT_NEAR(GetStageCntlScreen()->GetPerspective(), k60, 1);
}

// An effect attached to an actor follows its placement matrix; deleting the actor (as the object
// manager does after the event) stops the effect, which must not read the actor afterwards.
TEST_F(ActorCommands, AnEffectAttachedToAnActorStopsWhenTheActorIsDeleted) {
  effects_ = true;
  Begin(false, {{1, kEffectOn, {901, 4002, 1}}}, false, 10);
  ASSERT_TRUE(ToClock(1));
  ASSERT_EQ(LiveEventEffects(), 1);
  ASSERT_NE(Actor(4002), nullptr);
  ASSERT_NE(Actor(4002)->GetObject3D(), nullptr);
  const u32 id = Actor(4002)->GetId();
  // The event ends and its actors are deleted; the effect is gone in that same frame.
  ASSERT_TRUE(run_->RunUntil([this, id] { return run_->root()->CheckExist(id, nullptr) == nullptr; }, 400));
  EXPECT_EQ(LiveEventEffects(), 0);
  ASSERT_TRUE(run_->RunUntil([] { return CheckExistCurrentEvent() == 0; }, 100));
  PargeEventActionCtrlToSystem();
  Frames(6);
  ExitEffectSystem();
}

// SetBlend and SetShadow through the scheduler: blend 1 to 3 give modes 4 to 6 and any other
// value the default 3; shadow 1 switches the ground shadow on and any other value off. Ids that
// name no actor or a stage element change nothing.
TEST_F(ActorCommands, SetBlendAndSetShadowSetTheActorsModeAndShadow) {
  Begin(false, {{1, kSetBlend, {4002, 1}}, {2, kSetBlend, {4002, 2}}, {3, kSetBlend, {4002, 3}},
                {4, kSetBlend, {4002, 7}}, {5, kSetShadow, {4002, 0}}, {6, kSetShadow, {4002, 1}},
                {7, kSetShadow, {4002, 2}}, {8, kSetBlend, {9999, 1}}, {8, kSetShadow, {5, 1}}});
  EventAddObject* a = Actor(4002);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->CheckUserStatus(EACTOR_SHADOW), 0u) << "an element whose parameter 3 is 0 starts with its shadow";
  const struct {
    u32 clock;
    s32 blend;
    bool shadow;
  } steps[] = {{1, 4, true}, {2, 5, true}, {3, 6, true}, {4, 3, true}, {5, 3, false}, {6, 3, true}, {7, 3, false}};
  for (const auto& k : steps) {
    ASSERT_TRUE(ToClock(k.clock));
    EXPECT_EQ(a->GetBlendMode(), k.blend) << k.clock;
    EXPECT_EQ(a->CheckUserStatus(EACTOR_SHADOW) != 0, k.shadow) << k.clock;
  }
  ASSERT_TRUE(ToClock(8));
  EXPECT_EQ(a->GetBlendMode(), 3);
  EXPECT_EQ(a->CheckUserStatus(EACTOR_SHADOW), 0u);
}

// ResetMuffler through the scheduler hangs a player's scarf straight down from its first point
// again, wherever its points were; on an actor that is not a player it does nothing.
TEST_F(ActorCommands, ResetMufflerHangsTheScarfStraightAgain) {
  Begin(true, {{10, kResetMuffler, {4001, 0}}, {11, kResetMuffler, {4002, 0}}});
  auto* player = dynamic_cast<cEventPlayer*>(Manager()->GetTaskObject(4001));
  ASSERT_NE(player, nullptr);
  CPlayerMuffler* scarf = player->GetMuffler();
  ASSERT_NE(scarf, nullptr);
  const int last = scarf->GetPointsPerStrand() - 1;
  ASSERT_GT(last, 0);
  ASSERT_TRUE(ToClock(8));
  // Throw the scarf's last point aside, as a gust would.
  auto* end = const_cast<KdPoint*>(scarf->GetPoint(0, last));
  const KdPoint top = *scarf->GetPoint(0, 0);
  *end = KdPoint{top.x + 50.0f, top.y + 50.0f, top.z - 50.0f, 1.0f};
  ASSERT_TRUE(ToClock(10));
  const KdPoint* p = scarf->GetPoint(0, last);
  const f32 below = scarf->GetSegmentLength() * static_cast<f32>(last);
  EXPECT_NEAR(p->x, scarf->GetPoint(0, 0)->x, 1e-3f);
  EXPECT_NEAR(p->y, scarf->GetPoint(0, 0)->y - below, 1e-3f);
  EXPECT_NEAR(p->z, scarf->GetPoint(0, 0)->z, 1e-3f);
  ASSERT_TRUE(ToClock(11));  // on an actor that is no player: nothing happens
  EXPECT_NEAR(scarf->GetPoint(0, last)->y, scarf->GetPoint(0, 0)->y - below, 1e-3f);
}

}  // namespace
}  // namespace eventtest
