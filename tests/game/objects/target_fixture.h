// Targets in a running stage: the object scene (rendering layer, heaps, collision world, a small
// character package) with the sound controller over the sound-driver stand-in and a stage control
// whose registry holds the targets, the after-images and the player.
#pragma once
#include <memory>

#include "../../kaldo/kd_sound_fixture.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/objects/target_base.h"
#include "game/sound_cont.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "object_fixture.h"
#include "support/formats/sound_builder.h"

namespace objtest {

// A target whose geometry, life and flags a test sets.
class TestTarget : public CTargetBase {
 public:
  TestTarget(const KdPoint* position, TlMultiModelData* data) : CTargetBase(position, &KD_ZERO_ROTATION, data) {
    SetGravity(0);
    SetAirResist(0);
    SetDrag(0);
  }
  int CheckLive() override { return live_; }
  int CheckCanUseBeKilled() override { return canBeKilled_; }
  void SetLive(int v) { live_ = v; }
  void SetCanBeKilled(int v) { canBeKilled_ = v; }
  void SetObjectId(s32 id) { _ob_objectId = id; }
  void SetEndWinAction(int v) { _tb_endWinAction = v; }
  // As seen from the player: distance and direction relative to the player's facing.
  void SetSeen(f32 distance, s32 pitch, s32 yaw) {
    _tb_distance = distance;
    _tb_rotFromPlayerDiff.Set(pitch, yaw, 0);
  }
  // The obstacle answer of this frame, as if the map had been probed.
  void SetHidden(int hidden) {
    _tb_obstacleCheck = 0;
    _tb_obstacle = hidden;
  }

 private:
  int live_ = 1;
  int canBeKilled_ = 1;
};

// The player's hit and the target's lock-on positions are their own positions.
class TestPlayer : public CPlayer {
 public:
  TestPlayer(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data)
      : CPlayer(position, rotation, 0, data) {
    SetGravity(0);
    SetAirResist(0);
    SetDrag(0);
  }
  void GetHitPosition(KdPoint* out) override { *out = *GetPosition(); }
};

class TargetScene : public ObjectScene {
 protected:
  void SetUp() override {
    ObjectScene::SetUp();
    ASSERT_GT(kdsound_test::StartDriver(), 0);
    ASSERT_EQ(KdSoundInitialize(128, 1, 1, 8, 8, 1, 48), KD_SOUND_SUCCESS);
    sc_ = new SoundCont;
    gameSystem->_SetSoundCont(sc_);
    bank_ = std::make_unique<fixture::EeImage>(
        fixture::TltFile({fixture::ByteVec(64, 1), fixture::ByteVec(256, 2), {}}), 64);
    TltInfo info{TLT_KIND_SE, 0, {}};
    ASSERT_EQ(EntrySoundTlt(reinterpret_cast<KdChunk*>(bank_->Data()), &info, 0), 1);
    kdsound_test::RunUntilTransferred();
    ASSERT_EQ(CheckSoundTransferEnd(), 1);
    gameSystem->_SetPlayerConfigBlock(&config_block_);
    cntl_ = new StageCntl(root_, 1, 0, 0);
    chara_ = GetStageCharaBase();
    ASSERT_NE(chara_, nullptr);
  }
  void TearDown() override {
    delete cntl_;
    cntl_ = nullptr;
    gameSystem->_SetPlayerConfigBlock(nullptr);
    gameSystem->_SetSoundCont(nullptr);
    delete sc_;
    kdsound_test::ShutDown();
    ObjectScene::TearDown();
  }

  TestTarget* Target(f32 x, f32 y, f32 z) {
    const KdPoint p{x, y, z, 1};
    return new TestTarget(&p, package_.get());
  }
  // The stage's player, registered with the registry.
  TestPlayer* Player(f32 x, f32 y, f32 z, s32 yaw = 0) {
    const KdPoint p{x, y, z, 1};
    const KdRotation r{0, yaw, 0};
    auto* player = new TestPlayer(&p, &r, package_.get());
    SetPlayerToStage(player);
    return player;
  }

  SoundCont* sc_ = nullptr;
  SPlayerConfig config_block_{};
  std::unique_ptr<fixture::EeImage> bank_;
  StageCntl* cntl_ = nullptr;
  CStageChara* chara_ = nullptr;
};

}  // namespace objtest
