// CEnemyAnimationBase: the animation state machine every enemy shares. It turns the enemy's action
// step into requests through Enemy_AnimationTable and runs the common states: the start wait, the
// appearance, idling, running with footsteps by ground material, falling and landing, dodging,
// guarding, knock-back, knock-fly, paralysis, the dying sequence with its fade and the escape.
#pragma once
#include "game/objects/animation_base.h"

class CEnemyBase;

class CEnemyAnimationBase : public CAnimationBase {
 public:
  // The motion table is the enemy's; the row search never reads past the rows the package check
  // found before its -1 row.
  CEnemyAnimationBase(CEnemyBase* enemy, SMotionData* table);

  // Posts the enemy's request-table row of `id`; 0 when the table has none.
  int RequestAnimationUseList(int id);
  // The action step's animation, once a frame.
  void CreateRequestAnimation() override;
  // Footsteps of a run motion: the four mark flags cleared, and the marks passed sounded.
  void StartRun();
  void ProcessRun();

  int STARTWAIT(int message, int param) override;
  int APPEAR(int message, int param) override;
  int IDLE(int message, int param) override;
  int LOST(int message, int param) override;
  int RUN(int message, int param) override;
  int RUNR(int message, int param) override;
  int RUNL(int message, int param) override;
  int FALL_DOWN(int message, int param) override;
  int LANDING(int message, int param) override;
  int DEFEND(int message, int param) override;
  int AVOID(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int KNOCK_FLY(int message, int param) override;
  int PARALYZE(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  int DEAD_WAIT(int message, int param) override;
  int ESCAPE(int message, int param) override;

  // Virtual operations added after the state handlers, in slot order.
  virtual void SoundRequestRun(int base, int variant);
  virtual void _callAppearEffectStart();
  virtual void _callAppearSoundStart();
  virtual void _callEscapeSoundStart();

  CEnemyBase* GetEnemy() const { return _ea_enemy; }

 protected:
  // 1 once the motion frame has reached mark i.
  int ReachedMark(int i) const;
  int _strafe(int message, int motion, int step);

  CEnemyBase* _ea_enemy;
  u32 _ea_paralyzeEffect = 0;
  f32 _ea_savedMotionSpeed = 1.0f;
  s32 _ea_savedGravity = 0;
  f32 _ea_savedLinkSpeed = 0.0f;
  s32 _ea_deathFog = 0;
  s32 _ea_appearCollision = 0;
  s32 _ea_avoidDamage = 0;
  s32 _ea_footstep[4] = {};
};

// The footstep sound base of a ground material (bits 4 to 7 of the land record's attribute); -1
// for materials without footsteps.
int EnemyFootstepBase(int material);
