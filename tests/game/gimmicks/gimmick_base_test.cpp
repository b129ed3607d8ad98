// The gimmick base in a running stage: its package and model from the area's pool, the checked
// package parameter, the clip modes' drawing and collision switching, distance volumes, motion
// wrap and the attack record set-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_system.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/sound_cont.h"
#include "gimmick_fixture.h"
#include "support/error_lines.h"
#include "support/formats/texture_container_builder.h"
#include "veldra/vd_object3d.h"

namespace {

using namespace gimmicktest;

constexpr u16 kShapes = kFirstTestElement;  // package 11 at the origin
constexpr u16 kMotion = kFirstTestElement + 1;  // package 12
constexpr u16 kShortList = kFirstTestElement + 2;  // a list of six values: no parameter 7
// This list ends before parameter 7, so the package lookup must treat the parameter as absent and
// not read on into the data behind it.
constexpr u16 kAfterShort = kFirstTestElement + 5;  // its list follows: a package id past the short one
constexpr u16 kNoPackage = kFirstTestElement + 3;  // parameter 7 is 0
constexpr u16 kUnknown = kFirstTestElement + 4;  // parameter 7 names no pool package

// The stage fixture holds one element for each way parameter 7 can turn out: two packages in the
// pool, a list too short to have it, zero, and an id the pool lacks. Tests pick an element by its
// id and make the gimmick themselves.
class GimmickBase : public GimmickStage {
 protected:
  void SetUp() override {
    // The order matters here, not the ids: kAfterShort has to stand directly behind kShortList, so
    // that an unchecked read past the short list would meet a real package id.
    Start({Element(kShapes, Params(kShapesPackage)), Element(kMotion, Params(kMotionPackage)),
           Element(kShortList, {0, 0, 0, 0, 0, 0}), Element(kAfterShort, {kShapesPackage}), Element(kNoPackage, Params(0)), Element(kUnknown, Params(99))});
  }
  // A gimmick with every shape of the shapes package, always drawable.
  GM_ObjectBase* Shaped(s32 clip) {
    ElementOf(kShapes)->status |= MAP_STATUS_ALWAYS_DRAW;
    auto* g = Make<GM_ObjectBase>(kShapes);
    // The shapes must exist before a test looks at the slots, because the collision tests assert a
    // link in the slots they switch.
    EXPECT_EQ(g->Gm_CreateCollision(0), 1);
    g->SetClipMode(clip);
    return g;
  }
};

TEST_F(GimmickBase, ThePoolHoldsThePackagesOfItsElementByTheirIds) {
  const GimmickTlxEntry* pool = GetGimmickTlxPool();
  ASSERT_NE(pool, nullptr);
  // The first entry's word equals the number of packages in the pool, here the shapes and the
  // motion package.
  EXPECT_EQ(pool[0].word, 2u);
  ASSERT_NE(GetGimmickTlx(kShapesPackage), nullptr);
  ASSERT_NE(GetGimmickTlx(kMotionPackage), nullptr);
  EXPECT_EQ(GetGimmickTlx(kShapesPackage)->GetID(), kShapesPackage);
  EXPECT_EQ(GetGimmickTlx(99), nullptr);
  // An id outside the pool gives a null object instead of a failure, just as the package lookup
  // does.
  EXPECT_EQ(GetObject3D(99, 0, 0, 0, VD3D_OBJECT3D_DRAW_TYPE_EASY), nullptr);
  VdObject3D* o = GetObject3D(kMotionPackage, 0, 0, 0, VD3D_OBJECT3D_DRAW_TYPE_EASY);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetMotion(), GetGimmickTlx(kMotionPackage)->GetMotion(0));
  EXPECT_EQ(o->GetDrawType(), VD3D_OBJECT3D_DRAW_TYPE_EASY);
  // The object belongs to whoever asked for it, so the test deletes it.
  delete o;
}

TEST_F(GimmickBase, TheModelComesFromParameter7AndAMissingParameter7NamesNoPackage) {
  struct Case {
    u16 element;
    // Whether a model and its package are expected. The three false cases reach the same result by
    // different routes: no parameter 7, a zero, and an id that is not in the pool.
    bool model;
  } cases[] = {{kShapes, true}, {kMotion, true}, {kShortList, false}, {kNoPackage, false}, {kUnknown, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    MapElement* e = ElementOf(c.element);
    ASSERT_NE(e, nullptr);
    // Both values are spoiled first, so the checks below prove that making the gimmick resets
    // them, with or without a model.
    e->link = 77;
    e->status |= MAP_STATUS_DRAW_OFF;
    auto* g = Make<GM_ObjectBase>(c.element);
    EXPECT_EQ(g->GetModelInstance() != nullptr, c.model);
    EXPECT_EQ(g->GetPackage() != nullptr, c.model);
    // The link value is reset and the element may be drawn.
    EXPECT_EQ(e->link, 0u);
    EXPECT_EQ(e->status & MAP_STATUS_DRAW_OFF, 0u);
    EXPECT_EQ(g->GetFogMultiplier(), 50.0f);
    EXPECT_EQ(g->GetSkipCollision(), 1);
    delete g;
  }
}

TEST_F(GimmickBase, ParametersPastTheListReadAsMinusZeroAndZero) {
  const MapElement* e = ElementOf(kShortList);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(gmParamCount(e), 6u);
  // The next element's list (a package id) lies right after this one.
  for (u32 i : {6u, 7u, 8u, 20u}) {
    SCOPED_TRACE(i);
    const f32 f = gmParamF(e, i);
    // The bits are compared because -0.0f == 0.0f holds in floating point, so a comparison by
    // value could not tell the missing-parameter mark from a plain zero.
    EXPECT_EQ(Bits(f), MAP_PARAM_NONE);
    EXPECT_EQ(gmParamI(e, i), 0);
  }
  EXPECT_EQ(gmParamF(nullptr, 8), -0.0f);
  // Values past the integer range stay defined.
  EXPECT_EQ(gmTruncate(3e9f), 0x7FFFFFFF);
  EXPECT_EQ(gmTruncate(-3e9f), static_cast<s32>(0x80000000u));
  EXPECT_EQ(gmTruncate(-2.9f), -2);
}

TEST_F(GimmickBase, DistanceClipDrawsUpTo200) {
  CPlayer* player = MakePlayer();
  GM_ObjectBase* g = Shaped(3);
  // The limit is inclusive: 200 is drawn and 200.01 is not. The last case returns to 0 to show
  // that a hidden gimmick becomes visible again.
  for (auto [x, visible] : {std::pair{200.0f, 1}, {200.01f, 0}, {0.0f, 1}}) {
    SCOPED_TRACE(x);
    Place(player, {x, 0, 0, 1});
    // Visibility is worked out in Main from the player's current place, so each move needs a frame
    // before the check.
    g->Main();
    EXPECT_EQ(g->GetVisible(), visible);
  }
  // A mode of 10 or more is mode 0: always drawn.
  g->SetClipMode(10);
  // At 500 the distance mode would hide the gimmick, so being visible here shows that mode 10 did
  // not keep the old mode 3.
  Place(player, {500, 0, 0, 1});
  g->Main();
  EXPECT_EQ(g->GetVisible(), 1);
}

TEST_F(GimmickBase, NearShapesWorkOnlyWithin20AndTheWeakShapeFollowsVisibility) {
  CPlayer* player = MakePlayer();
  GM_ObjectBase* g = Shaped(0);
  const CStageObject::Slot distance[] = {CStageObject::SLOT_BODY, CStageObject::SLOT_AREA, CStageObject::SLOT_ATTACK,
                                         CStageObject::SLOT_WALL, CStageObject::SLOT_FLOOR};
  struct Case {
    s32 clip;
    f32 x;
    bool far;
    bool weakOff;
  } cases[] = {{0, 25.0f, true, false}, {0, 19.9f, false, false}, {3, 250.0f, true, true}, {3, 10.0f, false, false}};
  // One gimmick runs through all the cases, so shapes switched off at 25 must come back on at
  // 19.9. The weak shape goes off only in the third case, where mode 3 hides the gimmick at 250;
  // at 25 in mode 0 the gimmick is still visible and keeps it.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clip << " at " << c.x);
    g->SetClipMode(c.clip);
    Place(player, {c.x, 0, 0, 1});
    g->Main();
    for (auto s : distance) {
      ASSERT_NE(g->GetSlot(s).link, nullptr) << s;
      EXPECT_EQ(Disabled(g->GetSlot(s)), c.far) << s;
    }
    EXPECT_EQ(Disabled(g->GetSlot(CStageObject::SLOT_WEAK)), c.weakOff);
    // The ceiling is never switched.
    EXPECT_FALSE(Disabled(g->GetSlot(CStageObject::SLOT_CEILING)));
  }
}

TEST_F(GimmickBase, ModeNineFollowsThePassBitAtAnyDistance) {
  CPlayer* player = MakePlayer();
  GM_ObjectBase* g = Shaped(9);
  const CStageObject::Slot six[] = {CStageObject::SLOT_BODY, CStageObject::SLOT_AREA, CStageObject::SLOT_ATTACK,
                                    CStageObject::SLOT_WALL, CStageObject::SLOT_FLOOR, CStageObject::SLOT_WEAK};
  for (bool pass : {true, false}) {
    // The bit is changed on the element after the gimmick was made, so the gimmick has to read it
    // again in Main. With the bit clear the shapes stay on even at 500, where the 20-unit rule
    // would switch off all but the weak one.
    if (pass) ElementOf(kShapes)->status |= MAP_STATUS_PASSABLE;
    else ElementOf(kShapes)->status &= ~MAP_STATUS_PASSABLE;
    for (f32 x : {0.0f, 500.0f}) {
      SCOPED_TRACE(testing::Message() << pass << " at " << x);
      Place(player, {x, 0, 0, 1});
      g->Main();
      for (auto s : six) EXPECT_EQ(Disabled(g->GetSlot(s)), pass) << s;
    }
  }
}

TEST_F(GimmickBase, CameraClipHidesTheSideAheadOfTheCameraOnlyBeyond20) {
  CPlayer* player = MakePlayer();
  *cntl_->GetCameraPos() = KdPoint{0, 0, 0, 1};
  *cntl_->GetCameraCos() = 1.0f;  // yaw 0: d = z - camera z
  *cntl_->GetCameraSin() = 0.0f;
  struct Case {
    f32 z;
    f32 playerX;
    // With the camera at the origin and yaw 0, d is simply z. At a distance of 50, d = 10 and d =
    // 0 are hidden and d = -10 is drawn; the last case has d = 10 again but is drawn because the
    // player is only 5 away.
    s32 visible;
  } cases[] = {{10.0f, 50.0f, 0}, {0.0f, 50.0f, 0}, {-10.0f, 50.0f, 1}, {10.0f, 5.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.z << " " << c.playerX);
    MapElement* e = ElementOf(kNoPackage);
    e->position[2] = c.z;
    auto* g = Make<GM_ObjectBase>(kNoPackage);
    g->SetClipMode(7);
    // The player shares the gimmick's z, so the distance between them is playerX alone and does
    // not change with the side being tested.
    Place(player, {c.playerX, 0, c.z, 1});
    g->Main();
    EXPECT_EQ(g->GetVisible(), c.visible);
    delete g;
  }
}

TEST_F(GimmickBase, VolumesFallWithDistanceAndAreZeroBeyond200) {
  CPlayer* player = MakePlayer();
  auto* g = Make<GM_ObjectBase>(kNoPackage);
  Place(player, {0, 0, 0, 1});
  g->Main();
  // The expected volumes fit 127 divided by the distance, truncated and held at 127: 127 / 0.5 =
  // 254 gives 127, and 127 / 10 = 12.7 gives 12.
  EXPECT_EQ(g->GM_GetVolume(0.5f), 127);
  EXPECT_EQ(g->GM_GetVolume(10.0f), 12);
  Place(player, {200.5f, 0, 0, 1});
  g->Main();
  // The distance measured in Main silences the gimmick whatever distance is passed in, even 0.
  for (f32 d : {0.0f, 0.5f, 10.0f}) EXPECT_EQ(g->GM_GetVolume(d), 0) << d;
  // A far loop never starts.
  g->GM_LoopSoundRequest(106);
  EXPECT_EQ(g->GetLoopPlaying(), 0);

  SoundCont* sc = gameSystem->GetSoundCont();
  ASSERT_NE(sc, nullptr);
  for (auto [d, volume] : {std::pair{0.5f, 127}, {10.0f, 12}}) {
    SCOPED_TRACE(d);
    // The spool is emptied for each case, so the request is found in slot 0.
    InitSESpoolReqCmd();
    wSoundRequest(129, d);
    EXPECT_EQ(sc->GetSpoolSlot(0).se, 129);
    EXPECT_EQ(sc->GetSpoolSlot(0).volume, volume);
  }
}

TEST_F(GimmickBase, ForwardMotionWrapsAtTheLastFrame) {
  auto* g = Make<GM_ObjectBase>(kMotion);
  ASSERT_NE(g->GetModelInstance(), nullptr);
  ASSERT_EQ(g->GetModelInstance()->GetFrameMotionMax(), kMotionFrames);
  // 29.5 + 1 passes the end of the motion and restarts at exactly 0; the excess is not carried
  // over. The model instance must show the same frame as the gimmick's own counter.
  for (auto [from, to] : {std::pair{28.5f, 29.5f}, {29.5f, 0.0f}, {0.0f, 1.0f}}) {
    g->SetMotionFrame(from);
    g->ForwardMotion(1.0f);
    EXPECT_EQ(g->GetMotionFrame(), to) << from;
    EXPECT_EQ(g->GetModelInstance()->GetFrameMotion(), to) << from;
  }
}

TEST_F(GimmickBase, ALoopSoundRampsOver100MsFollowsTheDistanceAndStops) {
  // A fatal failure inside a helper returns only from that helper, so this wrapper is needed to
  // end the test when the bank does not load.
  ASSERT_NO_FATAL_FAILURE(LoadEffectBank());

  CPlayer* player = MakePlayer({10, 0, 0, 1});
  auto* g = Make<GM_ObjectBase>(kNoPackage);
  g->Main();
  KdSoundSysServer();
  auto started = VoiceCommands([&] { g->GM_LoopSoundRequest(106); });
  // Starting takes two commands in this order: the start itself, then a ramp to the volume for
  // distance 10, which is 12.
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].code, KD_SOUND_CMD_SE_START);
  EXPECT_TRUE(Ramped(started[1], 12, 100));
  EXPECT_EQ(g->GetLoopPlaying(), 1);
  EXPECT_EQ(g->GetLoopVolume(), 12);
  // Playing already: nothing more starts.
  EXPECT_TRUE(VoiceCommands([&] { g->GM_LoopSoundRequest(106); }).empty());
  // Nearer: ramped to the new volume once.
  Place(player, {5, 0, 0, 1});
  // Main refreshes the distance that the volume call uses; at 5 the volume is 127 / 5 = 25.4, cut
  // to 25. A second call at the same distance sends nothing, because the volume has not changed.
  g->Main();
  auto nearer = VoiceCommands([&] { g->GM_LoopSoundSetVolume(); });
  ASSERT_EQ(nearer.size(), 1u);
  EXPECT_TRUE(Ramped(nearer[0], 25, 100));
  EXPECT_TRUE(VoiceCommands([&] { g->GM_LoopSoundSetVolume(); }).empty());
  // Out of hearing: stopped.
  Place(player, {250, 0, 0, 1});
  g->Main();
  auto stopped = VoiceCommands([&] { g->GM_LoopSoundSetVolume(); });
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].code, KD_SOUND_CMD_SE_STOP);
  EXPECT_EQ(g->GetLoopPlaying(), 0);
  EXPECT_EQ(g->GetLoopVolume(), 0);
  delete g;
}

TEST(GimmickAttack, InitAttackParamSetsTheRecordAndKeepsThePush) {
  SPowerData p;
  p.Init();
  p.push = 1.5f;
  // The fields are filled with values the call must overwrite, so a field it left alone would
  // show. Only push is expected to survive.
  p.knockFly = p.guardBreak = p.hitAvoid = 1;
  p.second = 9;
  InitAttackParam(&p, 10, 3, 2);
  EXPECT_EQ(p.life, 10);
  EXPECT_EQ(p.second, 0);
  EXPECT_EQ(p.attribute, 3);
  EXPECT_EQ(p.rateClass, 2);
  EXPECT_EQ(p.knockFly, 0);
  EXPECT_EQ(p.damageOffStop, 1);
  EXPECT_EQ(p.guardBreak, 0);
  EXPECT_EQ(p.hitAvoid, 0);
  EXPECT_EQ(p.soundKind, 0);
  EXPECT_EQ(p.statusFrames, 0);
  EXPECT_EQ(p.push, 1.5f);
}

// Zero serves as the null handle: creating id 0 returns it, and deleting it, or a null pointer,
// reports 0. No stage is started for this.
TEST(GimmickEffect, EffectsOfIdZeroAndZeroHandlesDoNothing) {
  EXPECT_EQ(CreateEffect(0, nullptr, nullptr, nullptr, nullptr), 0u);
  u32 handle = 0;
  EXPECT_EQ(DeleteEffect(&handle), 0);
  EXPECT_EQ(DeleteEffect(nullptr), 0);
}

// The pool's packages are data of the area's arrangement file: what their load refuses is named by
// that file, not by the area's package, which is loaded just before.
TEST_F(GimmickStage, WhatThePoolsPackagesRefuseIsNamedByTheArrangementFile) {
  fixture::ModelPackage damaged;
  damaged.id = 13;
  // A texture container built from an empty list is what makes the load report a missing texture
  // chunk.
  damaged.textures = std::vector<fixture::ByteVec>{texfix::VtexContainer({})};
  Boot({}, {fixture::BuildModelPackage(damaged)});
  // The collector is set up before Play so that it is in place for the lines the area's load
  // writes.
  testsupport::ErrorLines lines;
  Play();
  ASSERT_NE(area_->GetArrangeName(), nullptr);
  ASSERT_NE(area_->GetPackageName(), nullptr);
  // The refused textures do not cost the package its place in the pool.
  ASSERT_NE(GetGimmickTlx(13), nullptr);
  EXPECT_EQ(lines.Count(std::string(area_->GetArrangeName()) + ": no texture chunk."), 1);
  EXPECT_EQ(lines.Count(std::string(area_->GetPackageName()) + ": no texture chunk."), 0);
  // Count has to match whole lines, since the named line counted above contains this text too.
  // Zero here means that no message came out without a file name.
  EXPECT_EQ(lines.Count("no texture chunk."), 0);
}

}  // namespace
