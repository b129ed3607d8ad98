// Doors in a running stage: enemy doors with and without enemies and approach areas, the opening
// and three-times-slower closing, the close wait, the door reopening from where it was, and the
// loop sound while it moves with the sound it makes as it shuts.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/game_system.h"
#include "game/gimmicks/gm_door.h"
#include "game/sound_cont.h"
#include "gimmick_fixture.h"
#include "veldra/vd_object3d.h"

namespace {

using namespace gimmicktest;

constexpr u32 kDoorPackage = 13;  // quad, 30-frame motion, every shape (an approach area among them)
constexpr u16 kApproachDoor = kFirstTestElement;
constexpr u16 kNoListDoor = kFirstTestElement + 1;   // enemy door, list of 12 entries, no approach area
constexpr u16 kShortDoor = kFirstTestElement + 2;    // enemy door, list of 10 entries
constexpr u16 kListedDoor = kFirstTestElement + 3;   // enemy door waiting for enemies 2 and 5
constexpr u16 kAreaEnemyDoor = kFirstTestElement + 4;  // enemy door with an approach area
constexpr u16 kSoundingDoor = kFirstTestElement + 6;   // approach door with loop sound 106, shut sound 129

fixture::ByteVec DoorPackage() {
  fixture::GvmoMotion m{static_cast<u32>(kMotionFrames), {}};
  m.nodes.resize(1);
  fixture::ModelPackage p;
  p.id = kDoorPackage;
  p.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(fixture::UnlitQuadModel())};
  p.motions = std::vector<fixture::ByteVec>{fixture::BuildVmot(m)};
  p.extra = std::vector<fixture::ByteVec>{AllShapesImage()};
  return fixture::BuildModelPackage(p);
}

// A door whose single node rises one unit a motion frame, its body (a box of 2 around the origin)
// on that node, its approach area standing.
constexpr u32 kRisingPackage = 15;
constexpr u16 kRisingDoor = kFirstTestElement + 5;

fixture::ByteVec RisingDoorPackage() {
  std::vector<f32> ys;
  for (u32 f = 0; f <= static_cast<u32>(kMotionFrames); ++f) ys.push_back(static_cast<f32>(f));
  fixture::GvmoMotion m{kMotionFrames, {}};
  m.nodes.resize(1);
  m.nodes[0].channel[1] = {0, fixture::GvmoCurve::Sampled(ys)};
  const fixture::ColRecord body = fixture::ColBox({-1, -1, -1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, 0);
  const fixture::ColRecord area = fixture::ColBox({-3, -1, -3}, {6, 0, 0}, {0, 2, 0}, {0, 0, 6});
  fixture::ModelPackage p;
  p.id = kRisingPackage;
  p.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(fixture::UnlitQuadModel())};
  p.motions = std::vector<fixture::ByteVec>{fixture::BuildVmot(m)};
  p.extra = std::vector<fixture::ByteVec>{fixture::ColImage(fixture::ColfChunk({{"KBOD", {body}}, {"KARE", {area}}}), {})};
  return fixture::BuildModelPackage(p);
}

class GimmickDoor : public GimmickStage {
 protected:
  void SetUp() override {
    // Parameters 8 to 11: clip mode, opening speed, loop and shut sounds; then the enemy list.
    Start({Element(kApproachDoor, Params(kDoorPackage, {0, 3, 0, 0})),
           Element(kNoListDoor, Params(kMotionPackage, {0, 3, 0, 0})),
           Element(kShortDoor, Params(kMotionPackage, {0, 3})),
           Element(kListedDoor, Params(kMotionPackage, {0, 3, 0, 0, 2, 5})),
           Element(kAreaEnemyDoor, Params(kDoorPackage, {0, 3, 0, 0})),
           Element(kRisingDoor, Params(kRisingPackage, {0, 3, 0, 0})),
           Element(kSoundingDoor, Params(kDoorPackage, {0, 3, 106, 129}))},
          {DoorPackage(), RisingDoorPackage()});
  }
  PutDoor* Door(u16 id) {
    MapElement* e = ElementOf(id);
    return id == kApproachDoor || id == kRisingDoor || id == kSoundingDoor ? MG_PutDoor(area_, map_, e) : MG_PutDoorByEnemy(area_, map_, e);
  }
  // One frame with the player in the approach area or not.
  static void Step(PutDoor* d, bool in) {
    if (in) d->CallApproach(nullptr);
    d->Main();
    d->MainOut();
  }
  // Frames until the door leaves the state.
  static int FramesIn(PutDoor* d, s32 state, bool in) {
    int n = 0;
    while (d->GetState() == state && n < 1000) {
      Step(d, in);
      ++n;
    }
    return n;
  }
};

TEST_F(GimmickDoor, AnEnemyDoorWithNoEnemiesOpensOnItsFirstFrame) {
  struct Case {
    u16 id;
    s32 enemies;
    s32 state;  // after the first frame
  } cases[] = {{kNoListDoor, 0, PutDoor::OPENING}, {kShortDoor, 0, PutDoor::OPENING}, {kListedDoor, 2, PutDoor::CLOSED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    PutDoor* d = Door(c.id);
    EXPECT_EQ(d->GetKind(), PutDoor::KIND_ENEMY);
    EXPECT_EQ(d->GetEnemyCount(), c.enemies);
    Step(d, false);
    EXPECT_EQ(d->GetState(), c.state);
    // Enemies of no generator are never killed.
    if (c.enemies) {
      for (int i = 0; i < 50; ++i) Step(d, true);
      EXPECT_EQ(d->GetState(), PutDoor::CLOSED);
    }
    delete d;
  }
}

TEST_F(GimmickDoor, AnEnemyDoorWithoutAnApproachAreaStaysOpenAndOneWithItTurnsApproachDoor) {
  PutDoor* plain = Door(kNoListDoor);
  PutDoor* area = Door(kAreaEnemyDoor);
  EXPECT_EQ(plain->GetSlot(CStageObject::SLOT_AREA).link, nullptr);
  ASSERT_NE(area->GetSlot(CStageObject::SLOT_AREA).link, nullptr);
  for (int i = 0; i < 11; ++i) {
    Step(plain, false);
    Step(area, true);
  }
  EXPECT_EQ(plain->GetState(), PutDoor::OPEN);
  EXPECT_EQ(area->GetState(), PutDoor::OPEN);
  EXPECT_EQ(area->GetKind(), PutDoor::KIND_APPROACH);
  for (int i = 0; i < 300; ++i) Step(plain, false);
  EXPECT_EQ(plain->GetState(), PutDoor::OPEN);
  EXPECT_EQ(plain->GetKind(), PutDoor::KIND_ENEMY);
  Step(area, false);
  EXPECT_EQ(area->GetState(), PutDoor::WAIT_CLOSE);
}

TEST_F(GimmickDoor, ClosingTakesThreeTimesTheFramesOfOpeningAfterTheCloseWait) {
  PutDoor* d = Door(kApproachDoor);
  ASSERT_EQ(d->GetModelInstance()->GetFrameMotionMax(), kMotionFrames);
  EXPECT_EQ(d->GetSpeed(), 3.0f);
  Step(d, true);
  ASSERT_EQ(d->GetState(), PutDoor::OPENING);
  // Frames 3, 6 .. 27, then 30 beyond the last frame 29.
  EXPECT_EQ(FramesIn(d, PutDoor::OPENING, true), 10);
  EXPECT_EQ(d->GetState(), PutDoor::OPEN);
  EXPECT_EQ(d->GetMotionFrame(), 29.0f);
  EXPECT_EQ(d->GetObject3D()->GetFrameMotion(), 29.0f);
  // While the player stays, the door stays open and the wait does not count.
  for (int i = 0; i < 300; ++i) Step(d, true);
  EXPECT_EQ(d->GetState(), PutDoor::OPEN);
  Step(d, false);
  EXPECT_EQ(d->GetState(), PutDoor::WAIT_CLOSE);
  EXPECT_EQ(FramesIn(d, PutDoor::WAIT_CLOSE, false), GM_DOOR_CLOSE_WAIT - 1);
  EXPECT_EQ(d->GetState(), PutDoor::CLOSING);
  // 29 down by 1 a frame until below 0.
  EXPECT_EQ(FramesIn(d, PutDoor::CLOSING, false), 30);
  EXPECT_EQ(d->GetState(), PutDoor::CLOSED);
  EXPECT_EQ(d->GetMotionFrame(), 0.0f);
}

TEST_F(GimmickDoor, ThePlayerComingBackDuringTheCloseReopensFromTheCurrentFrame) {
  PutDoor* d = Door(kApproachDoor);
  Step(d, true);
  FramesIn(d, PutDoor::OPENING, true);
  FramesIn(d, PutDoor::OPEN, false);
  FramesIn(d, PutDoor::WAIT_CLOSE, false);
  for (int i = 0; i < 6; ++i) Step(d, false);
  ASSERT_EQ(d->GetState(), PutDoor::CLOSING);
  std::vector<f32> frames{d->GetMotionFrame()};
  std::vector<s32> states{d->GetState()};
  for (int i = 0; i < 4; ++i) {
    Step(d, true);
    frames.push_back(d->GetMotionFrame());
    states.push_back(d->GetState());
  }
  EXPECT_EQ(frames, (std::vector<f32>{23, 23, 26, 29, 29}));
  EXPECT_EQ(states, (std::vector<s32>{PutDoor::CLOSING, PutDoor::OPENING, PutDoor::OPENING, PutDoor::OPENING,
                                      PutDoor::OPEN}));
}

// The body follows the animated model: it stands in the doorway while the door is shut and has
// risen out of it once the door is open, and comes back down as it closes.
TEST_F(GimmickDoor, TheShutDoorFillsTheDoorwayAndTheOpenOneLeavesItFree) {
  PutDoor* d = Door(kRisingDoor);
  const ColLinkData* body = d->GetSlot(CStageObject::SLOT_BODY).link;
  ASSERT_NE(body, nullptr);
  const KdPoint doorway{0, 0, 0, 1};
  auto blocked = [&] {
    for (ColLinkData* l = colLinkCheckPointKind(COL_KIND_BODY, &doorway); l;
         l = colLinkCheckPointKindContinue(COL_KIND_BODY, &doorway)) {
      if (l == body) return true;
    }
    return false;
  };
  EXPECT_TRUE(blocked());
  Step(d, true);
  FramesIn(d, PutDoor::OPENING, true);
  ASSERT_EQ(d->GetState(), PutDoor::OPEN);
  EXPECT_FALSE(blocked());
  FramesIn(d, PutDoor::OPEN, false);
  FramesIn(d, PutDoor::WAIT_CLOSE, false);
  FramesIn(d, PutDoor::CLOSING, false);
  ASSERT_EQ(d->GetState(), PutDoor::CLOSED);
  EXPECT_TRUE(blocked());
}

// The loop sound plays while the door moves, opening or closing, and stops when it is open or shut;
// the shut sound plays once, as it shuts, at the player's distance (10: volume 127 / 10).
TEST_F(GimmickDoor, TheLoopSoundStopsWhenTheDoorStopsAndTheShutSoundPlaysOnce) {
  ASSERT_NO_FATAL_FAILURE(LoadEffectBank());
  MakePlayer({10, 0, 0, 1});
  PutDoor* d = Door(kSoundingDoor);
  SoundCont* sc = gameSystem->GetSoundCont();
  ASSERT_NE(sc, nullptr);
  KdSoundSysServer();
  struct Seen {
    s32 state;  // after the frame
    std::vector<s32> codes;
    bool shut;  // the shut sound was asked for in it
  };
  std::vector<Seen> frames;
  bool in = true;
  for (int f = 0; f < 400 && !(f > 0 && d->GetState() == PutDoor::CLOSED); ++f) {
    if (d->GetState() == PutDoor::OPEN) in = false;
    InitSESpoolReqCmd();
    Seen fr;
    for (const auto& r : VoiceCommands([&] { Step(d, in); })) fr.codes.push_back(r.code);
    fr.state = d->GetState();
    fr.shut = sc->GetSpoolSlot(0).volume != 0;
    if (fr.shut) {
      EXPECT_EQ(sc->GetSpoolSlot(0).se, 129);
      EXPECT_EQ(sc->GetSpoolSlot(0).volume, 12);
    }
    frames.push_back(fr);
  }
  ASSERT_EQ(d->GetState(), PutDoor::CLOSED);
  // Starts (with their ramps) and stops, with the state each came with.
  std::vector<std::pair<s32, s32>> starts, stops;
  int shuts = 0;
  for (const Seen& fr : frames) {
    for (s32 code : fr.codes) {
      if (code == KD_SOUND_CMD_SE_START) starts.push_back({fr.state, code});
      if (code == KD_SOUND_CMD_SE_STOP) stops.push_back({fr.state, code});
    }
    if (fr.shut) {
      ++shuts;
      EXPECT_EQ(fr.state, PutDoor::CLOSED);
    }
  }
  const std::vector<std::pair<s32, s32>> wantStarts{{PutDoor::OPENING, KD_SOUND_CMD_SE_START},
                                                    {PutDoor::CLOSING, KD_SOUND_CMD_SE_START}};
  const std::vector<std::pair<s32, s32>> wantStops{{PutDoor::OPEN, KD_SOUND_CMD_SE_STOP},
                                                   {PutDoor::CLOSED, KD_SOUND_CMD_SE_STOP}};
  EXPECT_EQ(starts, wantStarts);
  EXPECT_EQ(stops, wantStops);
  EXPECT_EQ(shuts, 1);
  EXPECT_EQ(d->GetLoopPlaying(), 0);
  // Nothing more once shut.
  for (int f = 0; f < 30; ++f) EXPECT_TRUE(VoiceCommands([&] { Step(d, false); }).empty());
}

}  // namespace
