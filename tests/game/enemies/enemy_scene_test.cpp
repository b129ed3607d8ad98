// The enemy scene harness itself: voices that end, the player hook seen by the enemies of the
// same frame, and the enemy sets on the external switches spawning through the factory.
#include "support/game/enemy_scene.h"

#include <gtest/gtest.h>

#include "cri/adxt.h"
#include "game/enemies/ec100.h"
#include "game/enemies/enemy_shared.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "kaldo/kd_matrix.h"
#include "game/stage/stage_chara.h"
#include "game/stage/ec_generate.h"
#include "game/stage/enemy_set.h"

namespace {

// Listed in Spec with a length of 20 frames, while kMissingVoice is left out of it on purpose, so
// that a request for it takes the error path.
constexpr u32 kShortVoice = 500001;
constexpr u32 kMissingVoice = 500002;
constexpr u32 kVoiceFrames = 20;
constexpr u32 kEffect = 1700001;  // a 30-frame effect of the scene

class Scene : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.voices = {{kShortVoice, kVoiceFrames}};
    s.effects = {kEffect};
    s.packages = {{"ec100.tld", fixture::EnemyPackage{}}};
    return s;
  }
};

// A request answers 2, and that same number is what the track status is read with afterwards.
TEST_F(Scene, AMissingVoiceEndsInTheNextFrameAndAShortOneSoonAfterItsLength) {
  ASSERT_EQ(EnemyVoiceAdxRequest(kMissingVoice, 0), 2);
  Frames(1);
  EXPECT_EQ(GetAdxTrackStatus(2), ADXT_STAT_ERROR);
  EXPECT_EQ(obAdxEndCheckEnemy(), 1);

  ASSERT_EQ(EnemyVoiceAdxRequest(kShortVoice, 0), 2);
  int playing = -1, ended = -1;
  // The bound of 200 frames turns a voice that never ends into a failure instead of a hang: ended
  // stays -1 and the length check below fails.
  for (int f = 1; f <= 200 && ended < 0; ++f) {
    Frames(1);
    const int status = GetAdxTrackStatus(2);
    if (status == ADXT_STAT_PLAYING && playing < 0) playing = f;
    if (status == ADXT_STAT_PLAYEND || status == ADXT_STAT_ERROR) ended = f;
    // The end check is expected to answer 0 only while the voice is unfinished, so the frame in
    // which it ends is left out.
    if (ended < 0) {
      EXPECT_EQ(obAdxEndCheckEnemy(), 0) << f;
    }
  }
  EXPECT_GT(playing, 0);
  EXPECT_EQ(GetAdxTrackStatus(2), ADXT_STAT_PLAYEND);
  EXPECT_GE(ended, static_cast<int>(kVoiceFrames));
  EXPECT_LE(ended, static_cast<int>(kVoiceFrames) + 10);
}

// Records what the player showed when the enemies stepped.
class Probe : public TlTask {
 public:
  // Each step adds one entry to every vector, so index n holds what was seen in the nth frame
  // after creation.
  explicit Probe(TlTask* parent) : TlTask(parent) {}
  void Main() override {
    CPlayer* p = GetStagePlayer();
    slash.push_back(p->GetJustSlash());
    jump.push_back(p->GetNowJump());
    z.push_back(p->GetPosition()->z);
  }
  std::vector<int> slash, jump;
  std::vector<f32> z;
};

TEST_F(Scene, AnEffectIsReportedOnceWhenItStartsNotAgainWhileItRunsAfterForget) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  ASSERT_NE(RequestEffectStay(kEffect, m), 0u);
  Frames(1);
  EXPECT_TRUE(EffectStarted(kEffect));
  // Clears the record of started effects. The 5 frames that follow stay well inside the effect's
  // 30, so a report there could only come from the old start.
  Forget();
  Frames(5);
  EXPECT_FALSE(EffectStarted(kEffect)) << "the same effect, still running";
  ASSERT_NE(RequestEffectStay(kEffect, m), 0u);
  Frames(1);
  EXPECT_TRUE(EffectStarted(kEffect)) << "a new start of it";
}

TEST_F(Scene, TheHookIsSeenByTheEnemiesOfTheSameFrame) {
  // Made under the enemy root, so it steps where the enemies do and reads the player as they
  // would.
  auto* probe = new Probe(GetStageCharaBase()->GetEnemyRoot());
  // A Just flag shows for a single frame, hence 1, 0, 0 over the three frames, while now_jump
  // holds until it is reset after the second.
  hook().Just(&CPlayer::SetJustSlash);
  hook().Place({0, 0, 25, 1}, 0x4000);
  hook().now_jump = 1;
  Frames(2);
  hook().now_jump.reset();
  Frames(1);
  EXPECT_EQ(probe->slash, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(probe->jump[0], 1);
  EXPECT_EQ(probe->jump[1], 1);
  EXPECT_FLOAT_EQ(probe->z[0], 25.0f);
  EXPECT_EQ(player()->GetRotation()->y, 0x4000);
}

TEST_F(Scene, TheSwitchSetsSpawnThroughTheFactoryAndWithdraw) {
  EcGenerate* g = StartEnemySets(SwitchSets(10000, {0, 0, 30}));
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->GetSetCount(), 3);
  EXPECT_EQ(GetActiveEnemyAtEneset(2), 0);
  EXPECT_EQ(RequestEnesetCheckIn(2, 1), 1);
  TlTask* first = GetStageCharaBase()->GetEnemyRoot()->GetChild();
  ASSERT_NE(first, nullptr);
  auto* e = dynamic_cast<CEc100*>(first);
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->GetPosition()->z, 30.0f);
  EXPECT_EQ(GetActiveEnemyAtEneset(2), 1);
  EXPECT_EQ(RequestEnesetCheckInWithdraw(3), 1);
  // The enemy may be gone by now, so the pointer is only handed to Alive and no longer
  // dereferenced.
  EXPECT_TRUE(RunUntil([e] { return !Alive(e); }, 300));
}

}  // namespace
