// The blinking fighter CEc211 (type 211): a tough, small enemy that moves in its own frame under
// gravity one frame at a time, dodges shots aimed at it and slashes with a blinking side-step or
// back-step, strikes after every dodge, and fights with two attacks whose hit windows come from
// its data.
#pragma once
#include "game/enemies/enemy_motion_frame.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"

struct EnemyCreateArgs;
class TlTask;

class CEc211 : public CEnemyBase {
 public:
  CEc211(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc211() override = default;

  void Main() override;
  // The enemy's movement, then the velocity cleared: every move lasts one frame.
  void MainOut() override;
  void Draw() override { CEnemyBase::Draw(); }

  // The velocity, replaced by (x, y, z) in the enemy's own horizontal frame.
  void AddVectorEC(f32 x, f32 y, f32 z);
  // Gradual 1: the yaw toward the target by at most the turn speed; else at once toward the
  // player's hit position lowered by 4.0.
  void TurnPlayer(int gradual);
  // With chance 1 in chance + 1 (never at 0): the step, and the dodge's mode (1 back, 0 aside).
  void SetActionStepAvoid(int chance, EnemyActionStep step, int mode);
  // The periodic choice by index 0 (no range last frame) or 1.
  void Ec211SetActionStep(int index);

  f32 GetdSpeed() const { return _ec_moveSpeed; }
  s32 GetAvoidMode() const { return _ec_avoidMode; }
  s32 GetAtStartFrame(int i) const { return static_cast<s32>(_ec_hitStart[i]); }
  s32 GetAtEndFrame(int i) const { return static_cast<s32>(_ec_hitEnd[i]); }
  int FrameReached(f32 value) const { return _ec_frames.Reached(GetAnimation(), value); }

 private:
  f32 _ec_moveSpeed;
  s32 _ec_avoidMode = 0;
  f32 _ec_hitStart[2];
  f32 _ec_hitEnd[2];
  s32 _ec_attack0Chance[2];
  s32 _ec_attack1Chance[2];
  s32 _ec_runChance[2];
  s32 _ec_sideStepChance[2];
  s32 _ec_backStepChance[2];
  s32 _ec_idleChance[2];
  s32 _ec_strafeChance[2];
  MotionFrameWatch _ec_frames;
};

class CEc211Animation : public CEnemyAnimationBase {
 public:
  CEc211Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int RUN(int message, int param) override;
  int RUNR(int message, int param) override;
  int RUNL(int message, int param) override;
  int APPEAR(int message, int param) override;
  int AVOID(int message, int param) override;
  int DEAD(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int PARALYZE(int message, int param) override;

  s32 GetDodgeKind() const { return _ec_dodgeKind; }
  s32 GetDodgeFrames() const { return _ec_dodgeFrames; }

 private:
  int _move(int message, EnemyActionStep own, f32 x, f32 z);
  int _attack(int message, int which);

  CEc211* _ec_owner;
  s32 _ec_dodgeKind = 0;
  s32 _ec_dodgeFrames = 0;
};

TlTask* CreateEc211(const EnemyCreateArgs& args);
