// The beam turret CEc210 (type 210): a stationary gun that may hover, aims its gun (model node 1)
// in yaw and pitch at the player's nearest after-image or the player, and by chance and range fires
// a single shot (CEc210Bullet) or sweeps a beam that hurts the player inside a window of motion
// frames and shows impacts on the player and on a wall.
#pragma once
#include <array>

#include "game/enemies/enemy_motion_frame.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/enemy_bullet.h"

struct EnemyCreateArgs;
class TlTask;

inline constexpr int EC210_SOUND_NUM = 3;
// 0 shot, 1 beam, 2 landing.
extern std::array<SSoundData, EC210_SOUND_NUM> _Ec210SoundData;
extern const KdPoint vTamaAppearOffsetPos;
extern const KdPoint org_p;
extern const s32 dead_land[2][3];
extern const KdPoint Ec210BulletOffset[3];
extern const s32 shot_time[2];

// Performance words (word n at byte 4n).
enum Ec210Word : int {
  EC210_TURN_IDLE = 12,
  EC210_HOVER = 20,
  EC210_GUN_LIMIT = 21,
  EC210_AXIS_MODE = 24,
  EC210_WAIT_A_MIN = 30,
  EC210_WAIT_A_MAX = 31,
  EC210_WAIT_B_MIN = 32,
  EC210_WAIT_B_MAX = 33,
  EC210_SHOT_CONE = 35,
  EC210_BEAM_CONE = 36,
  EC210_SHOT_LIFE = 37,
  EC210_CHANCE_1 = 39,  // shot, beam: range 1 (39, 40), 2 (41, 42), 3 and 4 (43, 44)
  EC210_BOB_AMPLITUDE = 50,
  EC210_BOB_SPEED = 51,
  EC210_SHOT_SPEED = 53,
  EC210_BEAM_FAR_YAW = 54,
  EC210_BEAM_FAR_PITCH = 55,
  EC210_BEAM_NEAR_YAW = 56,
  EC210_BEAM_NEAR_PITCH = 57,
  EC210_BEAM_FAR = 58,
};

// What the turret does.
enum Ec210State : int { EC210_STATE_IDLE = 0, EC210_STATE_SHOT = 1, EC210_STATE_BEAM = 2, EC210_STATE_DEAD = 3 };

class CEc210 : public CEnemyBase {
 public:
  CEc210(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc210() override = default;

  void Main() override;
  void MainOut() override { CEnemyBase::MainOut(); }
  AngleCross _callFunctionDamageCalculateCross(KdPoint* at) override;
  void TurnToTarget(int idle) override { TurnToTargetHoudai(idle); }

  void ChangeState(int n);
  // Drawing, and with it the turret's activity.
  void SetDraw(int on);
  void SetStopFlg(int on) { _ec_stop = on; }
  void SetDeadState() { _ec_state = EC210_STATE_DEAD; }
  int GetHitGroundFlg() const { return _ec_onGround; }
  void CheckGround();
  void ExeShotFire(int spread, int index);
  void GetShotPos(KdPoint* out);
  void AddHoudaiAngX(int step);
  void AddHoudaiAngY(int step);
  void ClipHoudaiAngX();
  void ClipHoudaiAngY();
  // Steps the gun toward the target: by the idle limit (nonzero) or by the beam's aim speeds (0).
  void TurnToTargetHoudai(int idle);
  void HoudaiCalculateWithPlayer(KdPoint* from, KdRotation* rotation);
  // The beam's aim limits (angle units per frame) at the target distance.
  void BeamAimLimits(int* yaw, int* pitch) const;

  s32 Word(int n) const { return PerformanceInt(4u * static_cast<u32>(n)); }
  f32 WordF(int n) const { return PerformanceFloat(4u * static_cast<u32>(n)); }
  int GetActive() const { return _ec_active; }
  int GetStop() const { return _ec_stop; }
  int GetState() const { return _ec_state; }
  s32 GetAttackWait() const { return _ec_attackWait; }
  void SetAttackWait(s32 v) { _ec_attackWait = v; }
  s32 GetBobPhase() const { return _ec_bobPhase; }
  void SetBobPhase(s32 v) { _ec_bobPhase = v; }
  int GetAxisMode() const { return _ec_axisMode; }
  void SetAxisMode(int m) { _ec_axisMode = m; }
  s32 GetShotCount() const { return _ec_shotCount; }
  void SetShotCount(s32 n) { _ec_shotCount = n; }
  const KdPoint* GetHomePosition() const { return &_ec_home; }
  KdRotation* GetGunRotation() { return &_ec_gunRot; }
  const KdRotation* GetGunHomeRotation() const { return &_ec_gunHome; }
  const KdPoint* GetGunPosition() const { return &_ec_gunPos; }
  const KdRotation* GetGunTargetRotation() const { return &_ec_targetRot; }
  const KdRotation* GetGunTargetOffset() const { return &_ec_targetOffset; }
  f32 GetGunTargetDistance() const { return _ec_targetDistance; }
  s32 GetFrameCount() const { return _ec_frameCount; }
  int FrameReached(f32 value) const { return _ec_frames.Reached(GetAnimation(), value); }

 private:
  static int Degrees(f32 degrees);
  void ClipHoudai(s32 KdRotation::*axis);

  s32 _ec_active = 0;
  s32 _ec_stop = 0;
  s32 _ec_onGround = 0;
  s32 _ec_attackWait = 0;
  s32 _ec_state = EC210_STATE_IDLE;
  KdPoint _ec_groundPoint{};
  s32 _ec_bobPhase = 0;
  KdRotation _ec_gunHome{};
  s32 _ec_axisMode = 0;
  s32 _ec_shotCount = 0;
  KdPoint _ec_home{};
  KdRotation _ec_gunRot{};
  KdPoint _ec_gunPos{};
  KdRotation _ec_targetRot{};
  KdRotation _ec_targetOffset{};
  f32 _ec_targetDistance = 0.0f;
  s32 _ec_frameCount = 0;
  MotionFrameWatch _ec_frames;
};

class CEc210Animation : public CEnemyAnimationBase {
 public:
  CEc210Animation(CEnemyBase* enemy, SMotionData* table);
  ~CEc210Animation() override;

  int IDLE(int message, int param) override;
  int APPEAR(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  int DEAD_WAIT(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int PARALYZE(int message, int param) override;

  u32 GetImpactHandle(int i) const { return _ec_impact[i & 1]; }
  const f32* GetImpactMatrix(int i) const { return _ec_impactMatrix[i & 1]; }
  int GetWallHit() const { return _ec_wallHit; }
  const KdPoint* GetWallPoint() const { return &_ec_wallPoint; }
  s32 GetDeadType() const { return _ec_deadType; }
  s32 GetMark() const { return _ec_mark; }

 private:
  void StopImpacts();
  // The impact effect i started at the point, or moved there while it lives.
  void PlaceImpact(int i, const KdPoint* at);
  void BeamFrame();

  CEc210* _ec_owner;
  u32 _ec_charge = 0;
  u32 _ec_impact[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  s32 _ec_wallHit = 0;
  KdPoint _ec_wallPoint{};
  alignas(16) f32 _ec_impactMatrix[2][16];
  s32 _ec_beamSoundGap = 35;
  s32 _ec_beamSoundFrame = 35;
  s32 _ec_mark = 0;
  s32 _ec_deadType = 0;
  s32 _ec_appeared = 0;
};

class CEc210Bullet : public CEnemyBulletBase {
 public:
  CEc210Bullet(CEnemyBase* parent, const KdPoint* at, const KdRotation* rotation, f32 speed, int life, int spread,
               int index);
  ~CEc210Bullet() override;

  void Main() override;
  void Draw() override {}
  void _callKillOrder() override;

  u32 GetEffect(int i) const { return i >= 0 && i < 4 ? _ec_effect[i] : 0xFFFFFFFFu; }
  const f32* GetEffectMatrix(int i) const { return _ec_matrix[i & 3]; }

 private:
  void PlaceEffects();

  u32 _ec_effect[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  KdPoint _ec_offset[4] = {};
  alignas(16) f32 _ec_matrix[4][16];
};

// Stops the effect when the handle is not -1, and sets it to -1.
void Ec210StopEff(unsigned int* handle);

TlTask* CreateEc210(const EnemyCreateArgs& args);
