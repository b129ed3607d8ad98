// Object sounds over the sound controller and the sound-driver stand-in: volumes falling with the
// depth and the stage's sound-distance factor, the object sound numbers, volume updates of a
// playing voice, the damage and death voices, the damage sounds and the configured pad keys.
#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <set>

#include "../sound_cont_fixture.h"
#include "ee/rand.h"
#include "game/objects/object_base.h"
#include "game/objects/object_sound.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "kaldo/kd_pad.h"
#include "support/game/stage_run.h"

namespace {

using kdsound_test::CommandsSince;
using kdsound_test::Drv;
using kdsound_test::Params;

// A blow of the damage sound kind and attack attribute.
SPowerData Blow(u8 soundKind, u8 attribute = ATTACK_ATTRI_BLOW1) {
  // Init comes first, so it cannot overwrite the two fields chosen here; whatever else the record
  // holds stays as Init leaves it.
  SPowerData p;
  p.Init();
  p.soundKind = soundKind;
  p.attribute = attribute;
  return p;
}

// Adds to the sound controller fixture a repeatable random sequence and a way to ask which SE a
// frame's requests left waiting.
class ObjectSound : public soundtest::SoundController {
 protected:
  void SetUp() override {
    SoundController::SetUp();
    Register(0);
    BindAll();
    // The death voices are drawn at random, so restarting the generator gives each test the same
    // draws on every run.
    ee::ResetRand();
  }
  // The SE spooled by the requests of one frame, -1 for none.
  s16 SpooledBy(const std::function<void()>& requests) {
    Frame(requests);
    return sc_->GetSpoolSlot(0).volume ? sc_->GetSpoolSlot(0).se : static_cast<s16>(-1);
  }
};

TEST_F(ObjectSound, OneShotVolumeFallsWithTheDepth) {
  struct Case {
    f32 depth;
    u8 volume;
  };
  // Sound 5 is SE 200, a one-shot; below distance 1 it plays at its base volume.
  for (const Case& c : {Case{0.0f, 127}, Case{0.5f, 127}, Case{-3.0f, 127}, Case{2.0f, 63}, Case{3.0f, 42}}) {
    SCOPED_TRACE(c.depth);
    SSoundData* r = nullptr;
    Frame([&] { r = SoundRequestEnemy(5, c.depth, 0); });
    ASSERT_EQ(r, &_SoundData[5]);
    EXPECT_EQ(r->current, c.volume);
    // A one-shot is only spooled in the frame that requests it and starts in the next one, so
    // counting begins after the first frame.
    const size_t base = Drv().commands.size();
    Frame();
    const auto starts = Starts(base);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(Params(starts[0])[3], c.volume);
  }
  // 127 / 200 is below 1 and drops to 0.
  EXPECT_EQ(_soundCalcVolumeFromDepth(127, 200.0f), 0);
  EXPECT_EQ(_soundCalcVolumeFromDepth(600, 2.0f), 44);  // 300 kept to its low 8 bits
}

TEST_F(ObjectSound, SoundNumbersPlayTheirSEAndNumbersPastTheTableNothing) {
  struct Case {
    int n;
    s16 se;
  };
  // The cases mostly sit at the ends of runs in which number and SE rise together: 46 to 105 give
  // 300 to 359, and 106 to 144 give 400 to 438. The last numbers keep no such order, as 172 gives
  // 269 after 170 gave 272.
  for (const Case& c : {Case{4, 10}, Case{5, 200}, Case{39, 234}, Case{40, 237}, Case{46, 300}, Case{105, 359},
                        Case{106, 400}, Case{144, 438}, Case{145, 440}, Case{159, 454}, Case{160, 457},
                        Case{162, 263}, Case{163, 266}, Case{165, 267}, Case{166, 268}, Case{168, 270},
                        Case{170, 272}, Case{172, 269}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(SpooledBy([&] { SoundRequestPlayer(c.n, 0.0f, 0); }), c.se);
  }
  for (int n : {173, 200, -1}) {
    SCOPED_TRACE(n);
    // Starts as a valid pointer, so the null check below passes only if the request really
    // returned null.
    SSoundData* r = &_SoundData[0];
    EXPECT_EQ(SpooledBy([&] { r = SoundRequestPlayer(n, 0.0f, 0); }), -1);
    EXPECT_EQ(r, nullptr);
    const size_t base = Drv().commands.size();
    Frame();
    EXPECT_TRUE(Starts(base).empty());
  }
}

TEST_F(ObjectSound, VolumeUpdatesReachThePlayingVoiceOnlyWhenTheVolumeChanges) {
  // Sound 0 is SE 6, which loops and so starts at once with a voice.
  SSoundData* r = SoundRequestPlayer(0, 1.0f, 0);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->handle, 0xFFFFFFFFu);
  EXPECT_EQ(r->bank, 0u);
  // Sends what the start of the sound queued, so the commands counted from here on come from the
  // volume updates alone.
  KdSoundSysServer();
  size_t base = Drv().commands.size();
  // Depth 0.5 is still below distance 1, so the volume stays the same and nothing is sent. The
  // call returns 1 all the same: its result does not tell whether the volume changed.
  EXPECT_EQ(SoundSetVolume(r, 0.5f), 1);  // still 127
  KdSoundSysServer();
  EXPECT_TRUE(CommandsSince(base).empty());
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_VOLUME), 0u);

  EXPECT_EQ(SoundSetVolume(r, 2.0f), 1);
  EXPECT_EQ(r->current, 63);
  KdSoundSysServer();
  EXPECT_FALSE(CommandsSince(base).empty());
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_VOLUME), 1u);
  // The same depth again gives 63 again, so the counter stays at 1.
  EXPECT_EQ(SoundSetVolume(r, 2.0f), 1);
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_VOLUME), 1u);

  EXPECT_EQ(SoundPlayStopPlayer(r), 1);
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_STOP), 1u);
  EXPECT_EQ(SoundPlayStopEnemy(nullptr), 0);
  EXPECT_EQ(SoundSetVolume(nullptr, 1.0f), 0);
}

TEST_F(ObjectSound, DamageSoundsFollowBlowCharacterKindAndMaterial) {
  struct Case {
    u8 kind;
    u8 material;
    u8 soundKind;
    int dead;
    // An SE of 0 stands for no sound.
    u16 se;
  };
  const Case cases[] = {
      {1, 0, 0, 1, 219},   // a killing blow on character kind 1
      {1, 3, 0, 0, 218},   {2, 0, 0, 1, 0},    // kind 2 on material 0: none
      {2, 1, 0, 0, 414},   {3, 5, 1, 1, 123},  {2, 6, 0, 0, 0},   {0, 3, 0, 0, 0},   {4, 1, 0, 0, 0},
      {4, 2, 0, 0, 116},   {9, 5, 2, 1, 123},  {7, 3, 6, 0, 118}, {2, 4, 6, 1, 254}, {1, 0, 10, 1, 262},
      {1, 0, 11, 0, 225},  {2, 3, 11, 1, 426}, {5, 5, 11, 0, 426},
      {1, 0, 12, 0, 0},    {1, 0, 127, 1, 0},  {1, 0, DAMAGE_SOUND_NONE, 0, 0},  // past the table, none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " " << int(c.material) << " " << int(c.soundKind));
    SPowerData p = Blow(c.soundKind);
    // This is only a lookup from kind, material, sound kind and the dead flag; it needs no frame
    // and requests nothing.
    EXPECT_EQ(SoundGetDamageSeId(c.kind, c.material, &p, c.dead), c.se);
  }
  SPowerData kill = Blow(0);
  EXPECT_EQ(SpooledBy([&] { SoundRequestDamageSe(SoundGetDamageSeId(1, 0, &kill, 1), 0.0f); }), 219);
  SSoundData* r = &_sound_data;
  // The lookup gives 0 here, and the request must take that as nothing to play: null comes back
  // and no SE is spooled.
  EXPECT_EQ(SpooledBy([&] { r = SoundRequestDamageSe(SoundGetDamageSeId(2, 0, &kill, 1), 0.0f); }), -1);
  EXPECT_EQ(r, nullptr);
}

TEST_F(ObjectSound, DamageSoundOfAnObjectUsesItsKindAndMaterial) {
  TlTaskSystem tasks;
  TlTask* root = new TlTask(&tasks);
  auto* object = new CObjectBase(root);
  SObjectData d{};
  d.scale = 1.0f;
  d.defence.Init();
  d.materialAttribute = 4;
  d.characterKind = 3;
  object->SetObjectData(&d);
  SPowerData p = Blow(2);
  // The object overload must read kind 3 and material 4 from the data set above; a null object
  // gives 0, the same answer as no sound.
  EXPECT_EQ(SoundGetDamageSeId(object, &p, 0), 417);
  EXPECT_EQ(SoundGetDamageSeId(nullptr, &p, 0), 0);
}

TEST_F(ObjectSound, DamageVoicesByKindSideAndAttribute) {
  struct Case {
    int kind;
    AngleCross side;
    u8 attribute;
    s16 se;  // -1: none
  };
  const Case cases[] = {
      {1, ANGLE_CROSS_FRONT, ATTACK_ATTRI_BLOW1, 23000},
      {1, ANGLE_CROSS_BACK, ATTACK_ATTRI_BLOW1, 23001},
      {15, ANGLE_CROSS_NEGATIVE, ATTACK_ATTRI_BLOW2, 21606},
      {14, ANGLE_CROSS_POSITIVE, ATTACK_ATTRI_NONE, 21503},
      {1, ANGLE_CROSS_BACK, ATTACK_ATTRI_BLOW3, 23003},
      {23, ANGLE_CROSS_FRONT, ATTACK_ATTRI_BLOW3, 22405},
      {1, ANGLE_CROSS_FRONT, ATTACK_ATTRI_BLOW4, 23002},
      {24, ANGLE_CROSS_FRONT, ATTACK_ATTRI_BLOW1, 289},
      {0, ANGLE_CROSS_FRONT, ATTACK_ATTRI_BLOW1, -1},
      {26, ANGLE_CROSS_FRONT, ATTACK_ATTRI_BLOW1, -1},  // past the table
      {-1, ANGLE_CROSS_FRONT, ATTACK_ATTRI_BLOW1, -1},
      {1, static_cast<AngleCross>(4), ATTACK_ATTRI_BLOW1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << int(c.side) << " " << int(c.attribute));
    SPowerData p = Blow(0, c.attribute);
    SSoundData* r = &_SoundData[0];
    EXPECT_EQ(SpooledBy([&] { r = SoundRequestDamageVoice(c.kind, 0.0f, c.side, &p); }), c.se);
    // Unlike the numbered sounds, which return their own entry of _SoundData, every voice returns
    // the one shared _sound_data, so a caller cannot tell two voices apart by the pointer.
    EXPECT_EQ(r, c.se == -1 ? nullptr : &_sound_data);
  }
}

TEST_F(ObjectSound, DeathVoicesDrawOneOfTheTwoColumnsAndSomeKindsHaveNone) {
  struct Case {
    int kind;
    int beKilled;
    std::set<s16> voices;
  };
  const Case cases[] = {
      {1, 1, {23004, 23005}}, {1, 0, {23006, 23007}}, {9, 0, {20305}}, {25, 1, {22901}},
      {12, 0, {}},            {12, 1, {}},            {0, 0, {}},      {30, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.beKilled);
    std::set<s16> heard;
    // One request shows only one column, so sixteen are made to let both turn up.
    for (int i = 0; i < 16; ++i) {
      const s16 se = SpooledBy([&] { SoundRequestDeadVoice(c.kind, 0.0f, c.beKilled); });
      // Silent draws are left out, so a kind without voices ends with an empty set.
      if (se != -1) heard.insert(se);
    }
    EXPECT_EQ(heard, c.voices);
  }
}

TEST_F(ObjectSound, ConfiguredButtonsGiveTheirPadKeys) {
  struct Case {
    u8 button;
    u64 key;
  };
  const Case cases[] = {
      {0, 0x100},         {1, 0x20},          {2, 0x10},  {3, 0x80},          {4, 0x400},         {5, 1ull << 40},
      {6, 1ull << 42},    {7, 0x800},         {8, 1ull << 41}, {9, 1ull << 43}, {10, 0},          {255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.button));
    // The argument of the conversion is a slot of key_config, not a button number; the button is
    // read from that slot. Buttons 5, 6, 8 and 9 give bits above the 32nd, so the key must stay 64
    // bits wide.
    GetPointerToGameSys()->key_config[5] = c.button;
    EXPECT_EQ(ConvertButtanToPadKey(5), c.key);
  }
}

TEST_F(ObjectSound, DebugPrintIn3DPrintsNothing) {
  KdPoint at{1, 2, 3, 1};
  testing::internal::CaptureStdout();
  // The call reports 1 even though nothing is written.
  EXPECT_EQ(DPrint3D(&at, 0.5f, "HP %5d\nAP %5d", 10, 20), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The stage's sound-distance factor scales the depth.
TEST(ObjectSoundStage, StageFactorScalesTheDepth) {
  // The factor belongs to the stage's character base, so this test needs a stage that has reached
  // play rather than the sound fixture.
  gametest::StageRun run(gametest::StageDisc({fixture::StageAreaSpec{}}));
  ASSERT_TRUE(run.started());
  StageCntl* c = run.Create(1, 2, 0, STAGE_MODE_DEBUG, 0xC0000000u);
  ASSERT_TRUE(run.RunUntilPlay(c));
  CStageChara* chara = GetStageCharaBase();
  ASSERT_NE(chara, nullptr);
  struct Case {
    f32 factor;
    f32 depth;
    u8 volume;
  };
  // The factor multiplies the depth before the division: 0.5 * 4 = 2 gives 63, 4 * 1 = 4 gives 31,
  // and 0.5 * 1.5 = 0.75 is below 1 and keeps 127. Factor 0 turns the falloff off at any depth.
  for (const Case& k : {Case{1.0f, 0.0f, 127}, Case{1.0f, 2.0f, 63}, Case{1.0f, 200.0f, 0}, Case{0.5f, 4.0f, 63},
                        Case{0.5f, 1.5f, 127}, Case{4.0f, 1.0f, 31}, Case{0.0f, 200.0f, 127}}) {
    SCOPED_TRACE(testing::Message() << k.factor << " " << k.depth);
    SStageData data{};
    data.gravity = STAGE_DEFAULT_GRAVITY;
    data.air_resist = STAGE_DEFAULT_AIR_RESIST;
    data.drag = STAGE_DEFAULT_DRAG;
    data.sound_attenuation = k.factor;
    chara->SetStageData(&data);
    EXPECT_EQ(_soundCalcVolumeFromDepth(127, k.depth), k.volume);
  }
}

}  // namespace
