// The wall-clinging CEc214 (type 214): it lies flat on a sticky wall, turns its head along the wall
// toward the player and strikes with its head, blows the ground before it, spits an accelerating
// shot (CEc214Bullet) and sweeps its tail; its armoured shell (CEc214sub) turns blows aside.
#pragma once
#include <array>

#include "game/enemies/enemy_wall.h"
#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/enemy_bullet.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
class TlTask;
class CEc214sub;

// Its own sounds: the death, the appearance, the strikes, the shot and its burst, the voices.
inline constexpr int EC214_SOUND_NUM = 16;
extern std::array<SSoundData, EC214_SOUND_NUM> _Ec214SoundData;

// Performance words it reads (word k at byte 4k).
enum Ec214Word : int {
  EC214_TURN = 12,
  EC214_RING_DISTANCE = 13,  // to 15
  EC214_RING_ANGLE = 16,     // to 18
  EC214_LANDING_SHOT = 20,
  EC214_DASH_END_SHOT = 21,
  EC214_REST_MIN = 23,
  EC214_REST_MAX = 24,
  EC214_NEAR_REST = 25,
  EC214_NEAR_WEIGHTS = 26,  // head, ground, shot, tail
  EC214_FAR_REST = 30,
  EC214_FAR_WEIGHTS = 31,
  EC214_BULLET_LIFE = 36,
  EC214_TAIL_NODE = 39,
  EC214_TAIL_CHECK = 40,
  EC214_SHOT_CHECK = 41,
  EC214_GROUND_HIT = 45,
  EC214_RELATIVE_LIMIT = 50,  // degrees
  EC214_HEADING_LIMIT = 51,   // degrees
  EC214_BULLET_SPEED = 52,
  EC214_TAIL_RANGE = 53,
  EC214_HEAD_RANGE = 54,
  EC214_GROUND_RANGE = 56,
  EC214_BULLET_ACCEL = 58,
  EC214_BULLET_TOP = 59,
  EC214_BLOW_OFFSET = 67,  // x, y, z
};

// The attack steps: head, ground, shot, tail.
inline constexpr EnemyActionStep EC214_STEP_HEAD = ENEMY_STEP_ATTACK00;
inline constexpr EnemyActionStep EC214_STEP_GROUND = EnemyActionStep{15};
inline constexpr EnemyActionStep EC214_STEP_SHOT = EnemyActionStep{16};
inline constexpr EnemyActionStep EC214_STEP_TAIL = EnemyActionStep{17};
inline constexpr int EC214_ATTACK_NUM = 4;

class CEc214 : public CEnemyBase {
 public:
  CEc214(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc214() override = default;

  void Main() override;
  // Never pushed against other characters.
  int CollisionCallHitObject(void* owner, unsigned int ownerType) override;
  void GetHitPosition(KdPoint* out) override { *out = _ec_mouth; }
  void DrawShadow() override {}
  AngleCross _callFunctionDamageCalculateCross(KdPoint* at) override;
  void _callFunctionDamageEffect(KdPoint* at, SPowerData* power, AngleCross cross) override;
  // The heading on the wall toward the target heading, by at most the turn limit.
  void TurnToTarget(int instant) override;

  // The first sticky wall within the probe of the eight directions; see EnemyFitNearWallAround.
  WallFitResult FitNearWallAround(int snap);
  // Force clears the attack wait; the step is taken only once the wait has run out.
  void SetState(EnemyActionStep step, int force);
  // The player seen from the mouth on the wall, and the player's relation to the mouth.
  void RootCalculateWithPlayer(const KdPoint* mouth, const KdRotation* wall);
  // The attacks in reach, in the order head, ground, shot, tail; their number.
  int GetEnableHitAttackId();
  void myRangeCheck();
  // Angle limit of a degrees word in angle units.
  s32 LimitAngle(int word) const;

  // The enemy whose wall angles the checks read: itself.
  CEc214* GetRoot() const { return _ec_root; }
  const KdPoint* GetMouth() const { return &_ec_mouth; }
  const KdPoint* GetHead() const { return &_ec_head; }
  KdRotation* GetWallRotation() { return &_ec_wall; }
  const KdRotation* GetPlayerAngles() const { return &_ec_playerAngles; }
  f32 GetWallPlaneDistance() const { return _ec_planeDistance; }
  s32 GetAttackWait() const { return _ec_attackWait; }
  void SetAttackWait(s32 frames) { _ec_attackWait = frames; }
  const s8* GetEnableAttacks() const { return _ec_enabled; }
  s32 GetEnableAttackNum() const { return _ec_enabledNum; }
  s32 GetRootNode() const { return _ec_rootNode; }
  CEc214sub* GetShell() const { return _ec_shell; }
  s32 GetGroundBlowPending() const { return _ec_groundPending; }
  void SetGroundBlowPending(s32 on) { _ec_groundPending = on; }
  s32 GetShotFired() const { return _ec_shotFired; }
  void SetShotFired(s32 on) { _ec_shotFired = on; }
  // The frame-list sound state the states share.
  s32* GetSoundCounter() { return &_ec_soundCounter; }
  s32* GetSoundFlags() { return _ec_soundFlags; }
  s32* GetVoiceFlag() { return &_ec_voiceFlag; }
  void ClearSoundFlags();
  f32* GetDamageEffectMatrix() { return _ec_damageMatrix; }
  s32 WordInt(int word) const { return PerformanceInt(4u * static_cast<u32>(word)); }
  f32 WordFloat(int word) const { return PerformanceFloat(4u * static_cast<u32>(word)); }

 private:
  // The attack choice of the idle step and the shot answering a landing or a dash's end.
  void _chooseAttack();
  void _reactToPlayer();

  CEc214* _ec_root;
  KdPoint _ec_head{};
  s32 _ec_attackWait = 0;
  s32 _ec_rootNode = 1;
  alignas(16) f32 _ec_damageMatrix[16] = {};
  KdPoint _ec_mouth{};
  s32 _ec_shotFired = 0;
  s32 _ec_soundCounter = 0;
  s32 _ec_soundFlags[4] = {};
  s32 _ec_voiceFlag = 0;
  KdRotation _ec_wall{};
  KdRotation _ec_playerAngles{};
  f32 _ec_planeDistance = 0.0f;
  s8 _ec_enabled[EC214_ATTACK_NUM] = {};
  s32 _ec_enabledNum = 0;
  s32 _ec_groundPending = 0;
  CEc214sub* _ec_shell = nullptr;
};

class CEc214Animation : public CEnemyAnimationBase {
 public:
  CEc214Animation(CEnemyBase* enemy, SMotionData* table);

  int IDLE(int message, int param) override;
  int APPEAR(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  int ESCAPE(int message, int param) override;
  int LOST(int message, int param) override;
  int ATTACK00(int message, int param) override;
  int ATTACK01(int message, int param) override;
  int ATTACK02(int message, int param) override;
  int ATTACK03(int message, int param) override;
  int PARALYZE(int message, int param) override;

  u32 GetAttackEffect() const { return _ec_effect; }

 private:
  // One frame of a frame list: the entry at the counter, once reached, plays its record (the
  // first record plus `step` times the entry); answers whether it played.
  int _soundList(const f32* frames, int record, int step, const f32* depth);
  // The voice of a state, once its frame is reached.
  void _voice(f32 frame, int record, const f32* depth);
  // The return of an attack: idle against the player, step 26 against an after-image.
  void _attackEnd();
  // Between marks a and b (a < frame <= b).
  int _between(int a, int b) const;

  CEc214* _ec_owner;
  u32 _ec_effect = 0;
};

// The shell: a hit shape on the parent's model that turns blows aside.
class CEc214sub : public CObjectBase {
 public:
  CEc214sub(CEc214* parent, const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data);
  ~CEc214sub() override = default;

  void Main() override {}
  void MainOut() override { UpdateCollisionPosition(); }
  void Draw() override {}
  int CollisionCallDamage(SCollisionData* data) override;
  void UpdateCollisionPosition() override;
  // Takes no more hits.
  void Dead();

 private:
  CEc214* _ec_parent;
};

class CEc214Bullet : public CEnemyBulletBase {
 public:
  // `kind` is not read.
  CEc214Bullet(int kind, CEc214* enemy, const KdPoint* mouth, const KdRotation* wall, f32 speed, int life, int shape);
  ~CEc214Bullet() override;

  void Main() override;

  const KdRotation* GetShotRotation() const { return &_ec_shot; }
  f32 GetSpeed() const { return _ec_speed; }

 private:
  u32 _ec_trail = static_cast<u32>(-1);
  KdRotation _ec_shot{};
  f32 _ec_speed;
  f32 _ec_accel;
  f32 _ec_top;
  alignas(16) f32 _ec_matrix[16] = {};
};

TlTask* CreateEc214(const EnemyCreateArgs& args);
