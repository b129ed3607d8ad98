// Floods in a running stage: the level cycle and its loops, the drawn and the published heights,
// the ground following the player, the height kept while the player is dead, track 1 shared with
// other streams, and an object riding the published height.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/adx_control.h"
#include "game/game_system.h"
#include "game/gimmicks/gm_flood.h"
#include "gimmick_fixture.h"

namespace {

using namespace gimmicktest;

constexpr u32 kFloodPackage = 14;  // quad; an effect ground in extension data 0
constexpr u16 kOneLevel = kFirstTestElement;
constexpr u16 kTwoLevels = kFirstTestElement + 1;
constexpr u16 kNoLevels = kFirstTestElement + 2;
constexpr u16 kNoRise = kFirstTestElement + 3;
constexpr u16 kRider = kFirstTestElement + 4;
constexpr u16 kLostRider = kFirstTestElement + 5;

// The ground lies flat at local height 0, 100 units on a side around its origin, so the position
// of its link is the centre and the height of the surface.
fixture::ByteVec FloodPackage() {
  fixture::ColObjectSpec o;
  o.model = fixture::ColStripModel({{{-50, 0, -50}, {-50, 0, 50}, {50, 0, -50}, {50, 0, 50}}}, 0x00020001);
  fixture::ModelPackage p;
  p.id = kFloodPackage;
  p.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(fixture::UnlitQuadModel())};
  p.extra = std::vector<fixture::ByteVec>{fixture::ColImage({}, {fixture::ColMeshChunk("CGEF", {o})})};
  return fixture::BuildModelPackage(p);
}

// PutObject's parameters 8 to 14 left 0, the flood's element id as parameter 15.
std::vector<u32> RiderParams(u16 flood) { return Params(kShapesPackage, {0, 0, 0, 0, 0, 0, 0, static_cast<f32>(flood)}); }

// All the elements stand ready after SetUp, but a flood exists only once a test makes it and moves
// only when the test calls Main. No player is made here, so a test that needs one calls
// MakePlayer.
class GimmickFlood : public GimmickStage {
 protected:
  // A level's value counts in steps of 5 units and is absolute: value 2 gives height 10 although
  // the element stands at y 7. The element's own height counts only when the list has no levels.
  void SetUp() override {
    // Parameters 8 to 10: levels, rise frames, collision offset; then value and hold of each level.
    Start({Element(kOneLevel, Params(kFloodPackage, {1, 4, 0, 2, 3}), {0, 7, 0}),
           Element(kTwoLevels, Params(kFloodPackage, {2, 4, 3, 0, 2, 4, 2})),
           Element(kNoLevels, Params(kFloodPackage, {0, 4, 0}), {0, 7, 0}),
           Element(kNoRise, Params(kFloodPackage, {2, 0, 0, 0, 1, 2, 1})),
           Element(kRider, RiderParams(kTwoLevels), {5, 1, 5}), Element(kLostRider, RiderParams(99), {5, 1, 5})},
          {FloodPackage()});
    // Read after Start, because the game system is up only once the stage has been booted.
    adx_ = gameSystem->GetAdxControll();
    ASSERT_NE(adx_, nullptr);
  }
  PutKouzui* Flood(u16 id) { return MG_PutKouzui(area_, map_, ElementOf(id)); }
  // Null when the track has no task, which tells a free track from one streaming another file.
  const char* Track1() const {
    AdxPlayerTask* t = adx_->GetTrack(GM_FLOOD_TRACK);
    return t ? t->GetFileName() : nullptr;
  }
  AdxControll* adx_ = nullptr;
};

// With a hold of 3, the third Main starts the move and the next four carry it out, so the seventh
// is holding again. The speed is (10 - 10) / 4 = 0, and a move that does not go up takes the fall
// loop.
TEST_F(GimmickFlood, OneLevelMovesToItselfAtSpeedZeroAndHoldsAgain) {
  PutKouzui* f = Flood(kOneLevel);
  EXPECT_EQ(f->GetHeight(), 10.0f);
  struct Frame {
    s32 state;
    s8 loop;
  } frames[] = {{PutKouzui::HOLDING, PutKouzui::LOOP_HOLD}, {PutKouzui::HOLDING, PutKouzui::LOOP_HOLD},
                {PutKouzui::MOVING, PutKouzui::LOOP_FALL},  {PutKouzui::MOVING, PutKouzui::LOOP_FALL},
                {PutKouzui::MOVING, PutKouzui::LOOP_FALL},  {PutKouzui::MOVING, PutKouzui::LOOP_FALL},
                {PutKouzui::HOLDING, PutKouzui::LOOP_HOLD}, {PutKouzui::HOLDING, PutKouzui::LOOP_HOLD}};
  for (size_t i = 0; i < std::size(frames); ++i) {
    f->Main();
    SCOPED_TRACE(i);
    EXPECT_EQ(f->GetState(), frames[i].state);
    EXPECT_EQ(f->GetLoop(), frames[i].loop);
    EXPECT_EQ(f->GetSpeed(), 0.0f);
    EXPECT_EQ(f->GetHeight(), 10.0f);
  }
}

// Values 0 and 4 are heights 0 and 20, so a rise of 4 frames moves 5 a frame. The frame that ends
// a hold already switches the loop but leaves the height: the second frame has loop 0 at height 0,
// and 5 comes on the third.
TEST_F(GimmickFlood, TwoLevelsRiseAndFallInTheirFramesWithTheirLoops) {
  PutKouzui* f = Flood(kTwoLevels);
  std::vector<f32> heights;
  std::vector<int> loops;
  for (int i = 0; i < 13; ++i) {
    f->Main();
    heights.push_back(f->GetHeight());
    loops.push_back(f->GetLoop());
  }
  EXPECT_EQ(heights, (std::vector<f32>{0, 0, 5, 10, 15, 20, 20, 20, 15, 10, 5, 0, 0}));
  EXPECT_EQ(loops, (std::vector<int>{1, 0, 0, 0, 0, 1, 1, 2, 2, 2, 2, 1, 1}));
}

TEST_F(GimmickFlood, TheDrawnSurfaceFollowsTheLevelAndThePublishedHeightAddsWaveAndOffset) {
  PutKouzui* f = Flood(kTwoLevels);
  MapElement* e = ElementOf(kTwoLevels);
  // A full cycle is 2 + 4 + 2 + 4 = 12 frames, so 40 frames pass through both holds and both moves
  // more than three times.
  for (int i = 0; i < 40; ++i) {
    f->Main();
    SCOPED_TRACE(i);
    EXPECT_EQ(f->GetDrawPosition().y, f->GetHeight());
    const f32 published = gmLinkHeight(e);
    EXPECT_EQ(published, f->GetCollisionHeight());
    // Offset 3, wave of 0.5 at most, none on the first frame.
    if (i == 0) {
      EXPECT_EQ(published, 3.0f);
    }
    EXPECT_LE(std::fabs(published - f->GetHeight() - 3.0f), 0.5f);
  }
}

TEST_F(GimmickFlood, TheGroundFollowsThePlayerAndADeadPlayerLeavesThePublishedHeight) {
  PutKouzui* f = Flood(kTwoLevels);
  ASSERT_NE(f->GetGroundLink(), nullptr);
  EXPECT_EQ(f->GetGroundLink()->kind, static_cast<u32>(COL_KIND_EFFECT_GROUND));
  CPlayer* player = MakePlayer({30, 0, -40, 1});
  for (int i = 0; i < 3; ++i) f->Main();
  EXPECT_EQ(f->GetGroundLink()->position.x, 30.0f);
  EXPECT_EQ(f->GetGroundLink()->position.y, f->GetCollisionHeight());
  EXPECT_EQ(f->GetGroundLink()->position.z, -40.0f);
  // After three frames the level is 5, so the kept height is about 8. Four more frames bring the
  // level to 20 and the collision height to about 23, too far apart for the wave of 0.5 to make
  // them equal.
  const f32 kept = gmLinkHeight(ElementOf(kTwoLevels));
  player->SetLife(0);
  for (int i = 0; i < 4; ++i) f->Main();
  EXPECT_NE(f->GetCollisionHeight(), kept);
  EXPECT_EQ(gmLinkHeight(ElementOf(kTwoLevels)), kept);
}

// While no loop of its own is playing, the flood waits for a free track. Once one has played, a
// change of loop takes the track from whatever stream is on it.
TEST_F(GimmickFlood, ABusyTrackDelaysTheFirstLoopButNotTheLaterOnes) {
  PutKouzui* f = Flood(kTwoLevels);
  MakePlayer();
  ASSERT_EQ(AdxRequest("other.adx", 1, 1, GM_FLOOD_TRACK), GM_FLOOD_TRACK);
  f->Main();
  EXPECT_STREQ(Track1(), "other.adx");
  EXPECT_EQ(f->GetPlaying(), PutKouzui::LOOP_NONE);
  AdxTrackDelete(GM_FLOOD_TRACK);
  f->Main();  // the rise starts
  EXPECT_STREQ(Track1(), GM_FloodLoopTbl[0]);
  ASSERT_EQ(AdxRequest("other.adx", 1, 1, GM_FLOOD_TRACK), GM_FLOOD_TRACK);
  // The level passes 5, 10 and 15 with the loop unchanged, so nothing is requested and the other
  // stream stays.
  for (int i = 0; i < 3; ++i) f->Main();
  EXPECT_STREQ(Track1(), "other.adx");
  f->Main();  // the level is reached
  EXPECT_STREQ(Track1(), GM_FloodLoopTbl[1]);
  EXPECT_EQ(f->GetPlaying(), PutKouzui::LOOP_HOLD);
}

// Five frames include the change from hold to rise, so neither the first loop nor a later change
// may start a stream.
TEST_F(GimmickFlood, WithoutAPlayerNoLoopPlays) {
  PutKouzui* f = Flood(kTwoLevels);
  for (int i = 0; i < 5; ++i) f->Main();
  EXPECT_EQ(Track1(), nullptr);
  EXPECT_EQ(f->GetPlaying(), PutKouzui::LOOP_NONE);
}

TEST_F(GimmickFlood, FloodsOfNoLevelsOrNoRiseFramesStayWhole) {
  PutKouzui* none = Flood(kNoLevels);
  for (int i = 0; i < 10; ++i) none->Main();
  EXPECT_EQ(none->GetHeight(), 7.0f);
  EXPECT_EQ(none->GetState(), PutKouzui::HOLDING);
  // Rise frames of 0 are one frame: levels 0 and 10 each held 1 frame.
  PutKouzui* quick = Flood(kNoRise);
  // Each hold of 1 ends on the frame that counts it, and the next frame makes the whole move of
  // 10, so each height shows twice after the first change.
  std::vector<f32> heights;
  for (int i = 0; i < 6; ++i) {
    quick->Main();
    heights.push_back(quick->GetHeight());
  }
  EXPECT_EQ(heights, (std::vector<f32>{0, 10, 10, 0, 0, 10}));
}

// The flood steps before its rider, so the rider is compared with the height of the same frame. Id
// 99 belongs to no element, so that rider finds no flood and stays at its element's y of 1.
TEST_F(GimmickFlood, ARiderFloatsAtThePublishedHeightAndOneWithoutItsFloodKeepsItsOwn) {
  PutKouzui* f = Flood(kTwoLevels);
  PutKouzuiC* r = MG_PutKouzuiC(area_, map_, ElementOf(kRider));
  PutKouzuiC* l = MG_PutKouzuiC(area_, map_, ElementOf(kLostRider));
  EXPECT_EQ(r->GetFogMultiplier(), 1.0f);
  EXPECT_EQ(l->GetFlood(), nullptr);
  for (int i = 0; i < 8; ++i) {
    f->Main();
    r->Main();
    l->Main();
    EXPECT_EQ(r->GetPosition().y, f->GetCollisionHeight()) << i;
    EXPECT_EQ(r->GetPosition().x, 5.0f);
    EXPECT_EQ(l->GetPosition().y, 1.0f);
  }
}

}  // namespace
