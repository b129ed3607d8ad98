// The heavy brute CEc208 (types 208 and 209): a ground enemy that cannot be knocked flying, lands
// its appearance with two ground-shaking blows, reacts to the player like the agile enemies,
// counters blows its guard stopped, and fights with two swings and a two-stage smash.
#pragma once
#include <array>

#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
class TlTask;

// The brute's own sounds: running step, blow landing, swing, smash wind-up, smash impact.
inline constexpr int EC208_SOUND_NUM = 5;
extern std::array<SSoundData, EC208_SOUND_NUM> _Ec208SoundData;

class CEc208 : public CEnemyBase {
 public:
  CEc208(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc208() override = default;

  void Main() override;
  // The ledge check while running, then the enemy's movement.
  void MainOut() override;
  void Draw() override { CEnemyBase::Draw(); }
  void DrawShadow() override;
  // A blow its guard stopped, in near range: the counter-attack by chance.
  void _callFunctionFlick(SPowerData* power, AngleCross cross) override;

  // The reaction and peculiarity sections of its performance record; null when it is shorter.
  u8* GetReactData();
  u8* GetPeculiarityData();
  void MainControlReactionPlayer();
};

// Type 209: the brute under a class of its own.
class CEc209 : public CEc208 {
 public:
  using CEc208::CEc208;
  ~CEc209() override = default;
};

class CEc208Animation : public CEnemyAnimationBase {
 public:
  CEc208Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int APPEAR(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  void SoundRequestRun(int base, int variant) override;

 private:
  // One blow of the appearance or the smash, the first frame at or after `frame`: the hit check
  // (power row and slot, or the row's when `power` is negative), its sound record and a vertical
  // camera shake of 30 frames.
  void _blow(s32* done, f32 frame, int power, int sound, f32 amplitude);

  CEc208* _ec_owner;
  s32 _ec_midSoundPlayed = 0;
  s32 _ec_firstBlowDone = 0;
  s32 _ec_secondBlowDone = 0;
};

TlTask* CreateEc208(const EnemyCreateArgs& args);
TlTask* CreateEc209(const EnemyCreateArgs& args);
