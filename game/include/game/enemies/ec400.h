// The helicopter boss CEc400 (type 400, and type 310 as its variant 1) with its rotor and gun parts
// and its eight missiles: the think tables read by difficulty and chance, the tilt spring, the
// acceleration-limited turning, the step timers, the arena boundary tests, the action-step machine,
// and the missiles' flight from dock to burst.
#pragma once
#include "game/objects/object_math.h"
#include "game/objects/target_base.h"
#include "veldra/vd_attribute.h"

class CEc400;
class CHeliMissile;
class DrawBossGauge;
class TlMultiModelData;
class VdObject3D;
struct EnemyCreateArgs;

// ---- think tables, difficulty chunks and the tilt spring ----

// A think table: 4 rows (game level 0 to 3) of 8 columns (random choice 0 to 7).
inline constexpr int HELI_THINK_ROWS = 4;
inline constexpr int HELI_THINK_COLUMNS = 8;
using HeliThinkTable = s32[HELI_THINK_ROWS][HELI_THINK_COLUMNS];

// The selected difficulty (low byte); 4 and above read as 3.
int getGameLevel();
// A column of a think table: Rd(0, 7).
int getRandomSelectTableNo();
// 0 for no table, else table[getGameLevel()][getRandomSelectTableNo()].
int selectValue(const s32 table[][HELI_THINK_COLUMNS]);
// Extra-data chunk base + getGameLevel() of the package; 0 without data, for a base outside 0..8,
// or for a chunk the package does not hold.
void* getExtChunkWithGameLevel(TlMultiModelData* data, int base);
void* getExtObjectChunk(TlMultiModelData* data);
void* getExtAttackChunk(TlMultiModelData* data);
void* getExtParamChunk(TlMultiModelData* data);
// Extra-data chunk n, or 0 when the package holds no such chunk.
void* HeliExtChunk(TlMultiModelData* data, int n);
// Think table n of the variant (0 to 36 for type 400, 0 to 20 for type 310): the body of chunk
// n + 16 (n + 17); 0 when n is outside the range or the chunk is absent or shorter than a table.
const s32 (*HeliThinkTableOf(TlMultiModelData* data, int variant, int n))[HELI_THINK_COLUMNS];
// Stops the effect (group 0) whose handle the pointer holds and clears the handle.
void stopEffectByHandlePointer(unsigned int* handle);
// out = in with x, y and z made absolute.
void absPoint(KdPoint* in, KdPoint* out);
// The pitch (x) and roll (z) that lean a body facing `yaw` along v: out.x = kx * u.z, out.z = kz *
// -u.x with u the unit v in the body's frame; 0 and 0 for a nearly zero v. out.y is untouched.
void VectorXZtoRotateXZ(KdRotation* out, KdVector* v, int yaw, int kx, int kz);
// The tilt spring: tilt += velocity (x and z, wrapped, within +-HELI_TILT_MAX), then the velocity
// pulled back by tilt / 128 and damped by 1/8 (x) and 1/16 (z).
inline constexpr int HELI_TILT_MAX = 5461;
void joggle(KdRotation* tilt, KdRotation* velocity);
void joggleAccelerate(KdRotation* velocity, KdRotation* tilt);
void joggleBrake(KdRotation* velocity);
void jogglePower(KdRotation* velocity, KdRotation* force);
void joggleAccelerateAngle(int* velocity, int tilt);
void joggleBrakeAngle(int* velocity, int divisor);
void jogglePowerAngle(int* velocity, int force);

// ---- constant tables ----

inline constexpr int HELI_ROTORS = 2;
inline constexpr int HELI_GUNS = 2;
inline constexpr int HELI_MISSILES = 8;
extern const int ec400_parts_model_no_tbl[HELI_ROTORS];
extern const KdVector ec400_parts_vec_rel_tbl[HELI_ROTORS];
extern const KdRotation ec400_parts_ang_tbl[HELI_ROTORS];
extern const KdRotation ec400_parts_ang_spd_tbl[HELI_ROTORS];
extern const int ec310_parts_model_no_tbl[1];
extern const KdVector ec310_parts_vec_rel_tbl[1];
extern const KdRotation ec310_parts_ang_tbl[1];
extern const KdRotation ec310_parts_ang_spd_tbl[1];
extern const int ec400_gun_model_no_tbl[HELI_GUNS];
extern const KdVector ec400_gun_vec_rel_tbl[HELI_GUNS];
extern const KdRotation ec400_gun_ang_tbl[HELI_GUNS];
extern const KdRotation ec400_gun_ang_spd_tbl[HELI_GUNS];
extern const int ec310_gun_model_no_tbl[HELI_GUNS];
extern const KdVector ec310_gun_vec_rel_tbl[HELI_GUNS];
extern const KdRotation ec310_gun_ang_tbl[HELI_GUNS];
extern const KdRotation ec310_gun_ang_spd_tbl[HELI_GUNS];
extern const KdRotation rot_gun_acl, rot_gun_spd;
extern const KdRotation rot_gun_acl_stop, rot_gun_spd_stop, rot_gun_stop;
extern const KdRotation rot_main_rotor_acl_stop, rot_main_rotor_spd_stop, rot_main_rotor_stop;
extern const KdPoint ec310_missile_dpos_tbl[HELI_MISSILES];
extern const KdRotation ec310_missile_ang_tbl[HELI_MISSILES];
extern const int ec310_missile_launch_order_tbl[HELI_MISSILES];
extern const KdPoint heli_gun_hit_start_dpos_tbl[HELI_GUNS];

// ---- the difficulty chunks of a helicopter package ----

// Parameter words the helicopter and its missiles read.
enum HeliParam : int {
  HELI_PARAM_TURN_LIMIT = 12,
  HELI_PARAM_CENTRE_X = 35,
  HELI_PARAM_CENTRE_Z = 36,
  HELI_PARAM_TOO_FAR = 37,
  HELI_PARAM_BOUNDARY = 38,
  HELI_PARAM_TURN_BACK = 39,
  HELI_PARAM_RADIUS = 40,
  HELI_PARAM_MISSILES = 41,
  HELI_PARAM_MISSILE_INTERVAL = 42,
  HELI_PARAM_LOW = 50,
  HELI_PARAM_HIGH = 51,
  HELI_PARAM_DASH_SPEED = 52,
  HELI_PARAM_DASH_FRAMES = 53,
  HELI_PARAM_CHASE_SPEED = 54,
  HELI_PARAM_CHASE_FRAMES = 55,
  HELI_PARAM_MISSILE_TURN = 70,
  HELI_PARAM_CIRCLE_LIMIT = 71,
  HELI_PARAM_WORDS = 72,
};
// Power rows of the helicopter's table.
enum : int { HELI_POWER_BODY = 0, HELI_POWER_GUN = 1, HELI_POWER_MISSILE = 2, HELI_POWER_BLAST = 3, HELI_POWER_ROWS = 4 };

// The bodies of the difficulty chunks at the playing level: object record (chunk 0 + level), power
// rows (4 + level) and parameter record (8 + level), each checked to be whole.
struct HeliPackage {
  const SObjectData* object = nullptr;
  SPowerData* power = nullptr;
  u32 powerRows = 0;
  const u8* param = nullptr;
  u32 paramSize = 0;

  // False (with the reason) unless all three are present and long enough for what is read.
  bool Find(TlMultiModelData* data, const char** why);
  s32 Int(int word) const;
  f32 Float(int word) const;
  // Row n; a row the table lacks is no attack.
  SPowerData* Power(int n) const;
};

// One collision shape of the package: made only when the chunk is present.
struct HeliCollisionRow {
  int chunk;
  unsigned int kind;
  _COL_DATA slot;
};
// The present shapes of the rows, then every collision slot off.
void HeliCreateCollisions(CObjectBase* object, TlMultiModelData* data, const HeliCollisionRow* rows, int count);

// ---- rotor and gun parts ----

enum HeliPartsSpeed : int { HELI_SPEED_CONSTANT = 0, HELI_SPEED_ACCELERATE = 1, HELI_SPEED_DECELERATE = 2, HELI_SPEED_STOP = 3 };

class CEc400Parts : public TlTask {
 public:
  CEc400Parts(CEc400* owner, TlMultiModelData* data, int index, const KdVector* relative, const KdRotation* angle,
              const KdRotation* speed);
  ~CEc400Parts() override;
  CEc400Parts(const CEc400Parts&) = delete;
  CEc400Parts& operator=(const CEc400Parts&) = delete;

  // The speed step.
  void MainOut() override;
  void Draw() override;

  void SetData(TlMultiModelData* data) { _pt_data = data; }
  int SetModel(int n);
  int SetTexture(int n);
  const KdVector* GetRelativeVector() const { return &_pt_relative; }
  const KdRotation* GetAngle() const { return &_pt_angle; }
  const KdRotation* GetSpeed() const { return &_pt_speed; }
  int GetSpeedState() const { return _pt_state; }
  VdObject3D* GetObject() const { return _pt_object; }

  // Speeds up to the maximum (both required).
  void Accelerate(const KdRotation* acceleration, const KdRotation* maximum);
  // Slows to the minimum, then turns on to the stop angle and halts there (the first two required).
  void Stop(const KdRotation* acceleration, const KdRotation* minimum, const KdRotation* stopAngle);
  int IsSpeedChangeEnd() const { return _pt_state == HELI_SPEED_CONSTANT; }

  int DrawControlEnvStart();
  void DrawControlEnvEnd(int pushed);

 private:
  CEc400* _pt_owner;
  KdVector _pt_relative{};
  KdRotation _pt_angle{};
  KdRotation _pt_speed{};
  KdRotation _pt_max{};
  KdRotation _pt_min{};
  KdRotation _pt_accel{};
  KdRotation _pt_stopAngle{};
  s32 _pt_fog = 1;
  s32 _pt_material = 0;
  s32 _pt_blend = 0;
  s32 _pt_blendMode = 3;
  VdColorReal _pt_color{};
  VdObject3D* _pt_object = nullptr;
  TlMultiModelData* _pt_data;
  s32 _pt_state = HELI_SPEED_CONSTANT;
};

// ---- the helicopter ----

// One set of part tables: model, place, angle and spin speed of each part.
struct HeliPartsTables {
  const int* models;
  const KdVector* vectors;
  const KdRotation* angles;
  const KdRotation* speeds;
  int count;
};

// The action steps.
enum Ec400ActionStep : s8 {
  EC400_STEP_APPEAR = 0,
  EC400_STEP_HIGH_IDLE = 1,
  EC400_STEP_HIGH_MOVE = 2,
  EC400_STEP_HIGH_GUN = 3,
  EC400_STEP_HIGH_MISSILE = 4,
  EC400_STEP_NONE5 = 5,
  EC400_STEP_HIGH_TO_LOW = 6,
  EC400_STEP_LOW_IDLE = 7,
  EC400_STEP_LOW_MOVE = 8,
  EC400_STEP_LOW_DASH = 9,
  EC400_STEP_LOW_STOP = 10,
  EC400_STEP_LOW_ACTION_END = 11,
  EC400_STEP_LOW_TO_HIGH = 12,
  EC400_STEP_START_WAIT = 14,
  EC400_STEP_NONE15 = 15,
  EC400_STEP_DEAD_START = 16,
  EC400_STEP_DEAD = 17,
  EC400_STEP_DEAD_WAIT = 18,
  EC400_STEP_REAL_DEAD = 19,
  EC400_STEP_NUM = 20,
};
// Messages of an action step's handler.
enum : int { EC400_MSG_ENTER = 0, EC400_MSG_FRAME = 1, EC400_MSG_LEAVE = 2 };

class CEc400 : public CTargetBase {
 public:
  CEc400(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int tacticId, int appearId,
         int startWait, int variant);
  ~CEc400() override;

  void Main() override;
  void MainOut() override;
  void Draw() override { CTargetBase::Draw(); }
  void UpdateMatrix() override;
  int CollisionCallDamage(SCollisionData* data) override;
  void GetHitPosition(KdPoint* out) override;
  using CObjectBase::Damage;
  int Damage(KdPoint* at, SPowerData* power) override;
  void DrawShadow() override {}
  int CheckLive() override;
  int CheckRealDead() override;

  // Motion model.
  void Joggle();
  void TurnToPlayer(int immediate);
  void TurnToPlayer(int immediate, int limit);
  void TurnToPlayerForGun();
  void TurnToPlayerForLowActionEnd();
  void TurnBrake();
  void TimerSet(unsigned int n) { TimerSet(&_hc_timer, n); }
  void Timer2Set(unsigned int n) { TimerSet(&_hc_timer2, n); }
  void TimerSet(s32* timer, unsigned int n);
  int IsTimeGone() const { return IsTimeGone(&_hc_timer); }
  int IsTime2Gone() const { return IsTimeGone(&_hc_timer2); }
  int IsTimeGone(const s32* timer) const;
  // The think table n of the variant; 0 when n is outside its range or the chunk is absent or short.
  const s32 (*GetThinkTablePointer(int n) const)[HELI_THINK_COLUMNS];
  void SelectTimerSet(int n);
  void SelectActionStepSet(int n);
  // Table `high` while life is at least half the starting life, else table `low`.
  void SelectActionStepSetByLife(int high, int low);
  int IsToChangeAction() const;
  int IsBoundaryLineExceeded(f32 distance) const;
  int IsBoundaryLineExceeded() const { return IsBoundaryLineExceeded(_hc_boundary); }
  int IsTurnedBack() const { return !IsBoundaryLineExceeded(_hc_turnBack); }
  void UpdateMatrixEffect();
  void MainControlCalculate();
  void HighMoveCalc();

  // Action steps.
  void SetActionStep(Ec400ActionStep step);
  void SetActionStepCompel(Ec400ActionStep step);
  void Action(int step, int message);
  Ec400ActionStep GetActionStep() const { return _hc_step; }

  // Parts and missiles.
  void MakePartsEc400();
  void MakePartsEc310();
  void KillParts();
  void LoadEffect(int first, int end);
  int IsEc310() const { return _hc_variant == 1; }
  u8 GetAttackKilled() const { return static_cast<u8>(_hc_killKind); }
  void SetDamageCross(AngleCross c) { _hc_damageCross = c; }
  AngleCross GetDamageCross() const { return static_cast<AngleCross>(_hc_damageCross); }
  int IsMissile(const CObjectBase* object) const { return GetMissileTblNo(object) >= 0; }
  int GetMissileTblNo(const CObjectBase* object) const;
  void ClearMissileHitTbl(const CHeliMissile* missile);
  int GetMissileHit(int n) const { return n >= 0 && n < HELI_MISSILES ? _hc_missileHit[n] : 0; }
  CHeliMissile* MissilePointerGet(int n) const;
  void MissileLaunch(int n);
  int IsMissileBombed();
  void MissileSelfBlasts();
  void MissileCommandForAll(void (CHeliMissile::*command)());
  // 1 when every present missile answers 1.
  int IsMissileCommandForAll(int (CHeliMissile::*query)() const);
  // A missile being destroyed: its slot no longer points at it.
  void ForgetMissile(const CHeliMissile* missile);

  CEc400Parts* GetRotor(int i) const { return i >= 0 && i < HELI_ROTORS ? _hc_rotor[i] : nullptr; }
  CEc400Parts* GetGun(int i) const { return i >= 0 && i < HELI_GUNS ? _hc_gun[i] : nullptr; }
  const HeliPackage& GetPackage() const { return _hc_pkg; }
  DrawBossGauge* GetBossGauge() const { return _hc_gauge; }
  s32 GetStartLife() const { return _hc_startLife; }
  s32 GetStartWait() const { return _hc_startWait; }
  s32 GetPhase() const { return _hc_phase; }
  s32 GetTimer() const { return _hc_timer; }
  s32 GetStepFrameCount() const { return _hc_stepFrame; }
  s32 GetTurnSpeed() const { return _hc_turnSpeed; }
  void SetTurnSpeed(s32 v) { _hc_turnSpeed = v; }
  s32 GetTurnAcceleration() const { return _hc_turnAccel; }
  s32 GetYawToPlayer() const { return _hc_yawToPlayer; }
  void SetYawToPlayer(s32 v) { _hc_yawToPlayer = v; }
  KdRotation* GetTilt() { return &_hc_tilt; }
  KdRotation* GetTiltVelocity() { return &_hc_tiltVelocity; }
  KdRotation* GetTiltForce() { return &_hc_tiltForce; }
  KdRotation* GetGunPitch() { return &_hc_gunPitch; }
  const KdPoint* GetArenaCentre() const { return &_hc_centre; }
  f32 GetTooFar() const { return _hc_tooFar; }
  f32 GetLowAltitude() const { return _hc_low; }
  f32 GetHighAltitude() const { return _hc_high; }
  int GetMissileCount() const { return _hc_missileCount; }
  int GetAttacking() const { return _hc_attacking; }
  int GetGunFiring() const { return _hc_gunFiring; }
  int GetBlowTaken() const { return _hc_blowTaken; }
  s32 GetKeepFrames() const { return _hc_keepFrames; }
  u32 GetEffectHandle(int i) const { return i >= 0 && i < 3 ? _hc_effect[i] : 0; }
  const f32* GetEffectMatrix() const { return _hc_effectMatrix; }
  // The world start of gun i's line and its impact point.
  void CalcGunPos(KdPoint* out, int i);
  void CalcGunImpactPoint(KdPoint* out, int i);

 private:
  void Attack();
  int CheckHitGun(SPowerData* power);
  void ActionStep(int step, int message);
  void DeadAction(int step, int message);
  void MakeParts(const HeliPartsTables& rotors, const HeliPartsTables& guns);
  void CreateCollisionAll(TlMultiModelData* data);
  void StartRunning();
  void GunEffects(int fire, int impact);
  void DashAccelerate(f32 acceleration, f32 limit);
  void Move() { _ob_position.Add(&_ob_velocity); }
  // Climb as from low to high; 1 at the high altitude.
  int Climb();
  void StopAllEffects();
  void DamageEffect(SPowerData* power);
  int NotHeld() const;
  void ZeroMotion();

  HeliPackage _hc_pkg;
  CEc400Parts* _hc_rotor[HELI_ROTORS] = {};
  CEc400Parts* _hc_gun[HELI_GUNS] = {};
  CHeliMissile* _hc_missile[HELI_MISSILES] = {};
  s32 _hc_missileHit[HELI_MISSILES] = {};
  KdPoint _hc_centre{0, 0, 0, 1};
  f32 _hc_tooFar = 0, _hc_boundary = 0, _hc_turnBack = 0, _hc_radius = 0;
  f32 _hc_low = 0, _hc_high = 0;
  f32 _hc_dashSpeed = 0, _hc_dashAccel = 0;
  s32 _hc_missileCount = 0, _hc_missileInterval = 0;
  s32 _hc_circleLimit = 0;
  s32 _hc_variant = 0;
  s32 _hc_startLife = 0;
  DrawBossGauge* _hc_gauge = nullptr;
  s32 _hc_startWait = 0;
  s32 _hc_blowTaken = 0;
  u8 _hc_damageCross = 0;
  s32 _hc_keepFrames = 0;
  s32 _hc_attacking = 0;
  s32 _hc_gunFiring = 0;
  f32 _hc_gunDistance = 0;
  Ec400ActionStep _hc_step = static_cast<Ec400ActionStep>(-1);
  Ec400ActionStep _hc_prevStep = static_cast<Ec400ActionStep>(-1);
  s32 _hc_stepFrame = 0, _hc_phase = 0, _hc_stepChanged = 0;
  s32 _hc_timer = 0, _hc_timer2 = 0;
  KdRotation _hc_circleAccel{}, _hc_circleSpeed{};
  KdVector _hc_lastMove{};
  KdRotation _hc_gunPitch{}, _hc_gunPitchSpeed{};
  KdRotation _hc_tiltForce{}, _hc_tiltVelocity{}, _hc_tilt{};
  s8 _hc_killKind = 0;
  u32 _hc_effect[3] = {};
  u32 _hc_keepEffect = 0;
  alignas(16) f32 _hc_effectMatrix[16];
  CObjectBase* _hc_player = nullptr;
  f32 _hc_playerDistance = 0;
  s32 _hc_yawToPlayer = 0;
  KdRotation _hc_playerRelative{};
  s32 _hc_turnSpeed = 0, _hc_turnAccel = 0;
  KdVector _hc_accel{}, _hc_brake{};
};

// ---- the missile ----

enum HeliMissileState : int {
  HELI_MISSILE_DOCKED = 0,
  HELI_MISSILE_LAUNCH = 1,
  HELI_MISSILE_DROP = 2,
  HELI_MISSILE_CHASE = 3,
  HELI_MISSILE_HIT = 4,
  HELI_MISSILE_GROUND = 5,
  HELI_MISSILE_SHOT_DOWN = 6,
  HELI_MISSILE_BLAST = 7,
  HELI_MISSILE_TOO_FAR = 8,
  HELI_MISSILE_SELF_BLAST = 9,
};

class CHeliMissile : public CTargetBase {
 public:
  CHeliMissile(CEc400* heli, TlMultiModelData* data, const KdPoint* mount, const KdRotation* mountAngle,
               const KdPoint* centre, f32 tooFar);
  ~CHeliMissile() override;

  void Main() override;
  void MainOut() override;
  void Draw() override { CTargetBase::Draw(); }
  int CollisionCallHit(SCollisionData* data) override;
  int CollisionCallDamage(SCollisionData* data) override;
  void DrawShadow() override {}
  int CheckCanUseBeKilled() override { return 0; }

  void Launch();
  int IsBombed() const { return _hm_state == HELI_MISSILE_DOCKED; }
  void SelfBlasts();
  int GetBDamageBomb() const { return _hm_blasting; }
  void DisableDamage();
  void SetCaseHit() { SetCase(HELI_MISSILE_HIT); }
  void SetCaseFire() { SetCase(HELI_MISSILE_GROUND); }
  void SetCaseDamage() { SetCase(HELI_MISSILE_SHOT_DOWN); }
  void SetCaseTooFar() { SetCase(HELI_MISSILE_TOO_FAR); }
  int CheckHit(KdPoint* at, SPowerData* power);
  int CheckHit(KdPoint* at, SPowerData* power, ColLinkData* link, VdObject3D* model);
  int CheckHitToEnemy(KdPoint* at, SPowerData* power);
  int CheckHitToEnemy(KdPoint* at, SPowerData* power, ColLinkData* link, VdObject3D* model);

  // The helicopter is gone: the missile no longer refers to it.
  void ForgetHeli() { _hm_heli = nullptr; }
  CEc400* GetHeli() const { return _hm_heli; }
  int GetState() const { return _hm_state; }
  void SetState(int s) { _hm_state = s; }
  int GetLaunched() const { return _hm_launched; }
  f32 GetForwardSpeed() const { return _hm_speed; }
  f32 GetFallSpeed() const { return _hm_fallSpeed; }
  u32 GetBurstEffect() const { return _hm_burstEffect; }
  u32 GetSmokeEffect() const { return _hm_smokeEffect; }
  int GetHitCount() const { return _hm_hitCount; }

 private:
  void Action();
  void Attack();
  void FollowHeli();
  void Chase();
  int IsGround() const { return _ob_position.y <= 0.0f; }
  int IsTooFar() const;
  void Impact();
  void SetCase(int state);
  void MainControlCalculate();
  int IsOwnSide(const CObjectBase* object) const;

  HeliPackage _hm_pkg;
  CObjectBase* _hm_player = nullptr;
  f32 _hm_playerDistance = 0;
  KdRotation _hm_rotToPlayer{}, _hm_playerRelative{};
  KdPoint _hm_centre{0, 0, 0, 1};
  f32 _hm_tooFar = 0;
  f32 _hm_chaseAccel = 0, _hm_chaseSpeed = 0;
  s32 _hm_turnLimit = 0;
  CEc400* _hm_heli;
  // The helicopter's kind, read at construction: the effects stay those of its kind once it is gone.
  s32 _hm_variant;
  s32 _hm_state = HELI_MISSILE_DOCKED;
  s32 _hm_hitCount = 0;
  f32 _hm_accel = 0, _hm_speed = 0, _hm_speedLimit = 0;
  f32 _hm_fallAccel = 0, _hm_fallSpeed = 0, _hm_fallLimit = 0;
  s32 _hm_launched = 0;
  s32 _hm_blasting = 0;
  u32 _hm_smokeEffect = 0, _hm_burstEffect = 0;
};

// The factory's creators: type 400 (variant 0) and type 310 (variant 1).
TlTask* CreateEc400(const EnemyCreateArgs& args);
