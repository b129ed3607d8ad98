// The tank CEc212 (types 212 and 213): a tracked body that drives toward or away from the player
// and turns on the spot, a turret (node 2) that turns on its own within a yaw limit, fires shells
// (CEc212Shot) after a charge with a recoil, and sweeps sideways as a melee blow; two track belts
// (CCatapiraParts) scroll their texture and spin the road wheels; probes keep it from walls and
// ledges and keep the turret from walls.
#pragma once
#include <array>

#include "game/objects/enemy_animation.h"
#include "game/objects/enemy_base.h"
#include "game/objects/enemy_bullet.h"
#include "game/objects/object_sound.h"

struct EnemyCreateArgs;
class TlTask;
class VdObject3D;
class CEc212Shot;

// The tank's own sounds: track loop, shot, shell blast, wreck explosion, sweep, wreck bounce.
inline constexpr int EC212_SOUND_NUM = 6;
extern std::array<SSoundData, EC212_SOUND_NUM> _Ec212SoundData;

inline constexpr int EC212_SHOT_SLOTS = 8;

// A track belt: its own model drawn with the owner's matrix, its texture scrolled by the track
// state, and the owner's wheel nodes from the first to the last spun by the wheel angle.
class CCatapiraParts {
 public:
  // The position and rotation are not used.
  CCatapiraParts(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int model, int texture,
                 CObjectBase* owner, int firstNode, int lastNode);
  ~CCatapiraParts();
  CCatapiraParts(const CCatapiraParts&) = delete;
  CCatapiraParts& operator=(const CCatapiraParts&) = delete;

  void AddSharinAng(int d);
  void SetChatapiraState(int state) { _cp_state = state; }
  // The u offset moved by d and wrapped into 0..1.
  void AddCatapiraUv(f32 d);
  void Main();
  void Draw();

  int GetState() const { return _cp_state; }
  s32 GetSharinAng() const { return _cp_wheel; }
  f32 GetUv() const { return _cp_uv; }
  int GetFirstNode() const { return _cp_first; }
  int GetLastNode() const { return _cp_last; }
  int GetModelIndex() const { return _cp_model; }
  int GetTextureIndex() const { return _cp_texture; }

 private:
  int _cp_first;
  int _cp_last;
  s32 _cp_wheel = 0;
  alignas(16) f32 _cp_matrix[16];
  CObjectBase* _cp_owner;
  VdObject3D* _cp_object;
  int _cp_model;
  int _cp_texture;
  f32 _cp_uv = 0.0f;
  int _cp_state = -1;
  f32 _cp_uvSpeed = 0.04f;
};

class CEc212 : public CEnemyBase {
 public:
  CEc212(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait);
  ~CEc212() override;

  void Main() override;
  // The two track belts.
  void DrawCallbackSameEnv() override;
  // Blows of the tank and its shells do nothing; others hurt it.
  int CollisionCallDamage(SCollisionData* data) override;
  int CollisionCallHitObject(void* owner, unsigned int ownerType) override;
  // The hit node raised by 3.5.
  void GetHitPosition(KdPoint* out) override;
  void DrawShadow() override {}
  void _callFunctionHitEffect(SCollisionData* data) override;
  void _callFunctionDamageEffect(KdPoint* at, SPowerData* power, AngleCross cross) override;
  // Not while stopped, without the turn enabled or with the turret at a wall.
  void TurnToTarget(int instant) override;

  void SetDraw(int on);
  // 1 for the tank itself and its shells.
  bool IsMyAttack(const CObjectBase* o) const;

  // The frame's parts, in the order Main runs them.
  void HoudaiCalculateWithPlayer();
  void SetAttackState(int n);
  void ExeHoudai();
  int AddHoudaiAngle(int d);
  void SetHoudaiAngle(int a);
  int ClipHoudaiAngle(int clip);
  int CheckHoudaiHitWall(int a);
  void MapThinking();
  f32 ExeMoveAndTurn();
  void ExeCatapiraState(f32 speed);
  void ProcessCatapiraSound();
  void StopCatapiraSound();
  int CheckEnableShotFire();
  void ExeShotFire();
  void CheckShotFire();
  void CheckBullet();
  int GetFreeShotIdx();
  void StartShotBack();
  void ExecuteShotBack();
  void ExeThink();
  void CheckHitToAll(int power, int link, KdPoint* at, VdObject3D* model);
  // Tells the live shells that their tank is gone.
  void NoticeDeadToBullet();
  // The track parts deleted (at the wreck).
  void DeleteCatapira();
  void StopFireEffect();
  void SetDeadFlag() { _ec_dead = 1; }
  void SetShotDelayNone() { _ec_shotDelay = -1; }

  int GetActive() const { return _ec_active; }
  int GetAttackState() const { return _ec_attackState; }
  int GetAttackWait() const { return _ec_attackWait; }
  void SetAttackWait(int v) { _ec_attackWait = v; }
  int GetStopFlg() const { return _ec_stop; }
  void SetStopFlg(int v) { _ec_stop = v; }
  int GetEnableMoveFlg() const { return _ec_enableMove; }
  void SetEnableMoveFlg(int v) { _ec_enableMove = v; }
  int GetEnableTurnFlg() const { return _ec_enableTurn; }
  void SetEnableTurnFlg(int v) { _ec_enableTurn = v; }
  int GetEscapeCharaFlg() const { return _ec_escape; }
  void SetEscapeCharaFlg(int v) { _ec_escape = v; }
  s32 GetHoudaiAngle() const { return _ec_houdai; }
  int GetHoudaiRotSpeed() const { return _ec_houdaiRotSpeed; }
  void SetHoudaiRotSpeed(int v) { _ec_houdaiRotSpeed = v; }
  int GetTamaCnt() const { return _ec_tamaCount; }
  void SetTamaCnt(int v) { _ec_tamaCount = v; }
  void IncTamaCnt() { ++_ec_tamaCount; }
  int GetTamaExistMax() const { return _ec_tamaExistMax; }
  void SetTamaExistMax(int v) { _ec_tamaExistMax = v; }
  int GetTamaShotTimeRange() const { return _ec_tamaShotTimeRange; }
  void SetTamaShotTimeRange(int v) { _ec_tamaShotTimeRange = v; }
  int GetTamaLifeTime() const { return _ec_tamaLifeTime; }
  void SetTamaLifeTime(int v) { _ec_tamaLifeTime = v; }
  f32 GetTamaSpeed() const { return _ec_tamaSpeed; }
  void SetTamaSpeed(f32 v) { _ec_tamaSpeed = v; }
  int GetCatapiraState() const { return _ec_catapiraState; }
  void SetCatapiraState(int v) { _ec_catapiraState = v; }
  int GetUseDeadMotionId() const { return _ec_useDeadMotionId; }
  void SetUseDeadMotionId(int v) { _ec_useDeadMotionId = v; }
  CCatapiraParts* GetCatapira(int i) const { return _ec_track[i]; }
  int GetWallFlag(int i) const { return _ec_wall[i]; }
  int GetGroundFlag(int i) const { return _ec_ground[i]; }
  int GetTurretWallFlag(int i) const { return _ec_turretWall[i]; }
  int GetShotDelay() const { return _ec_shotDelay; }
  int GetRecoilCount() const { return _ec_recoilCount; }
  int GetSweepPhase() const { return _ec_sweepPhase; }
  int GetSpinSpeed() const { return _ec_spinSpeed; }
  int GetWreckTimer() const { return _ec_wreckTimer; }
  void SetWreckTimer(int v) { _ec_wreckTimer = v; }
  int GetFrameCount() const { return _ec_frameCount; }
  f32 GetPlayerDistance() const { return _ec_playerDistance; }
  const KdRotation* GetPlayerOffset() const { return &_ec_playerOffset; }
  CEc212Shot* GetShot(int i) const { return _ec_shot[i]; }
  u32 GetShotTaskId(int i) const { return _ec_shotId[i]; }
  int GetDead() const { return _ec_dead; }

 private:
  // Node 2's local translation.
  KdPoint TurretLocal();
  // The turret frame: the turret position, turned by the body's pitch and roll and the yaw a.
  void TurretFrame(f32 m[16], int a);
  void RotateTurretNode();
  int Word(int w) const;
  f32 Fword(int w) const;

  s32 _ec_active = 0;
  s32 _ec_attackWait = 0;
  s32 _ec_attackState = -1;
  s32 _ec_spinSpeed = 0;
  s32 _ec_catapiraState = 0;
  CCatapiraParts* _ec_track[2] = {nullptr, nullptr};
  s32 _ec_enableTurn = 1;
  s32 _ec_escape = 0;
  s32 _ec_stop = 0;
  s32 _ec_enableMove = 1;
  s32 _ec_wall[2] = {0, 0};
  s32 _ec_ground[2] = {1, 1};
  s32 _ec_turretWall[3] = {0, 0, 0};
  s32 _ec_houdai = 0;
  s32 _ec_prevHoudai = 0;
  s32 _ec_sweepPhase = 0;
  s32 _ec_sweepBase = 0;
  s32 _ec_tamaCount = 0;
  s32 _ec_tamaExistMax = 5;
  s32 _ec_tamaLifeTime = 60;
  s32 _ec_tamaShotTimeRange = 10;
  f32 _ec_tamaSpeed = 1.0f;
  s32 _ec_houdaiRotSpeed = 91;
  s32 _ec_useDeadMotionId = 0;
  s32 _ec_soundGap = 30;
  s32 _ec_soundFrame = -30;
  KdPoint _ec_soundPosition;
  CEc212Shot* _ec_shot[EC212_SHOT_SLOTS] = {};
  u32 _ec_shotId[EC212_SHOT_SLOTS] = {};
  u32 _ec_fireEffect = 0;
  s32 _ec_frameCount = 0;
  s32 _ec_wreckTimer = 0;
  s32 _ec_prevYaw = 0;
  s32 _ec_recoilCount = -1;
  f32 _ec_recoilAmplitude = 0.0f;
  s32 _ec_recoilPhase = 0;
  s32 _ec_recoilStep = 0;
  s32 _ec_recoilYaw = 0;
  alignas(16) f32 _ec_damageMatrix[16];
  f32 _ec_muzzle[3] = {0.0f, 0.0f, 0.0f};
  KdPoint _ec_turretPosition;
  KdRotation _ec_playerDirection{0, 0, 0};
  KdRotation _ec_playerOffset{0, 0, 0};
  f32 _ec_playerDistance = 0.0f;
  s32 _ec_shotDelay = -1;
  s32 _ec_dead = 0;
};

class CEc212Animation : public CEnemyAnimationBase {
 public:
  CEc212Animation(CEnemyBase* enemy, SMotionData* table);

  // The wreck's rows play the wreck model and texture without a loop; the package's rows stay.
  SMotionData* _searchMotion(int id) override;

  int IDLE(int message, int param) override;
  int APPEAR(int message, int param) override;
  int KNOCK_BACK(int message, int param) override;
  int DEAD_START(int message, int param) override;
  int DEAD(int message, int param) override;
  int DEAD_WAIT(int message, int param) override;
  int ESCAPE(int message, int param) override;

 private:
  // Every dying state: stop set, the shot delay cleared.
  void Dying();

  CEc212* _ec_owner;
  s32 _ec_bomIndex = 0;
  s32 _ec_boundIndex = 0;
  s32 _ec_blackSet = 0;
  s32 _ec_wreck = 0;  // the wreck row stands for the dying motion
  SMotionData _ec_wreckRow{};
  // The row of no motion and whether it loops.
  SMotionData _ec_stillRow{};
  s32 _ec_stillLoop = 1;
};

// The tank's shell: it flies straight with its flight effect, bursts on the map, an object, the
// end of its life or near the player (or an after-image), and then blasts for a while with a
// larger shape that hurts the player and the other enemies.
class CEc212Shot : public CEnemyBulletBase {
 public:
  CEc212Shot(CEnemyBase* parent, const KdPoint* position, const KdRotation* rotation, f32 speed, int life, int slot);
  ~CEc212Shot() override;

  void Main() override;
  // Passes through its living tank; anything else ends the flight.
  int CollisionCallHit(SCollisionData* data) override;
  // The shell ends itself through its own states.
  void _callKillOrder() override {}
  void _callCheckHit() override;

  // The tank is gone: the shell never touches it again.
  void ParentDead() { _es_parentDead = 1; }
  // The blast starts.
  void DestoryShot();
  // The blast ends.
  void DestoryBomb();

  int GetShellState() const { return _es_state; }
  int GetSlot() const { return _es_slot; }
  int GetParentDead() const { return _es_parentDead; }
  const SPowerData* GetBlastPower() const { return &_es_blastPower; }
  f32 GetProximityRadius() const { return _es_radius; }

 private:
  CEnemyBase* _es_parent;
  u32 _es_flightEffect = 0;
  s32 _es_state = 0;
  alignas(16) f32 _es_matrix[16];
  s32 _es_slot;
  s32 _es_parentDead = 0;
  f32 _es_radius;
  s32 _es_mode;
  s32 _es_blastFrames;
  SPowerData _es_blastPower;
  // What the shell keeps of its tank, read at construction: it may outlive the tank.
  s32 _es_parentObjectId;
  TlMultiModelData* _es_data;
};

TlTask* CreateEc212(const EnemyCreateArgs& args);
