// The helicopter boss: construction of both variants with parts and missiles, the frame steps, the
// body and gun attacks, the action-step machine with its think-table picks, the circling move, the
// damage rules and the deaths.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "game/collision/col_link.h"
#include "game/enemies/ec400.h"
#include "game/enemies/enemy_factory.h"
#include "game/enemies/enemy_shared.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_object3d.h"

// The first four places are on the +x side and the last four mirror them on -x. The launch order
// table holds indices into this one, so the rows cannot be moved without changing that table too.
const KdPoint ec310_missile_dpos_tbl[HELI_MISSILES] = {
    {12.9f, -12.0f, 5.0f, 1.0f},  {12.9f, -14.2f, 5.0f, 1.0f},  {15.3f, -12.0f, 5.0f, 1.0f},  {15.3f, -14.2f, 5.0f, 1.0f},
    {-12.9f, -12.0f, 5.0f, 1.0f}, {-12.9f, -14.2f, 5.0f, 1.0f}, {-15.3f, -12.0f, 5.0f, 1.0f}, {-15.3f, -14.2f, 5.0f, 1.0f},
};
const KdRotation ec310_missile_ang_tbl[HELI_MISSILES] = {};
// Launches alternate between the -x and +x sides, and the lower row (y -14.2) goes before the
// upper one: slots 5, 1, 7, 3, then 4, 0, 6, 2.
const int ec310_missile_launch_order_tbl[HELI_MISSILES] = {5, 1, 7, 3, 4, 0, 6, 2};
// Used for the point where the shots meet the ground, not for the muzzle, which CalcGunPos takes
// from the gun part itself.
const KdPoint heli_gun_hit_start_dpos_tbl[HELI_GUNS] = {{-5.0f, 0.0f, 20.0f, 1.0f}, {5.0f, 0.0f, 20.0f, 1.0f}};

namespace {

// What differs between type 400 and type 310.
struct HeliVariantRow {
  int runSound;
  u32 runEffects[2];  // 0: none
  u32 gunFire, gunImpact;
  int gunSounds[2];
  int dashSound;
  u32 dashEffect;
  int effectChunk;
};
// Row 0 is type 400 and row 1 is type 310, matching _hc_variant.
constexpr HeliVariantRow kVariants[2] = {
    {22100, {0, 0}, 1400301, 1400302, {22102, 22103}, 22101, 1400310, 15},
    {21300, {1310090, 1310091}, 1310301, 1310302, {21302, 21303}, 21301, 1310310, 16},
};

constexpr HeliCollisionRow kCollisions[] = {
    {12, COL_KIND_ATTACK, COL_DATA_ATTACK0}, {13, COL_KIND_HIT, COL_DATA_WEAK}, {14, COL_KIND_BODY, COL_DATA_BODY}};

constexpr u32 kKeepEffect = 1000810;
constexpr u32 kDeath310 = 1310920, kWreck310 = 1310921;
constexpr u32 kDeath400 = 1400900, kDeath400BeKilled = 1400920;
constexpr int kDeathSound310 = 21306;
constexpr int kWreckModel = 1;
constexpr int kStartTilt = 11;
constexpr int kBlowTilt = 364;
constexpr int kFullTurn = 65536;
constexpr int kGunFireFrames = 6, kGunImpactFrames = 3;
// The raise slows as it goes: the step starts at 136, loses 2 a frame and never drops under 45.
// From 0 that is 134, 132 and so on to 46 (45 frames, 4050 in all), then 32 frames of 45, so the
// top of 5461, about 30 degrees, is reached on frame 77.
constexpr int kGunPitchTop = 5461, kGunPitchStart = 136, kGunPitchFloor = 45, kGunPitchSpeedDrop = 2;
// Firing lowers the pitch from 5461 by 60 a frame and ends once it is under 1821, which is on the
// 61st frame at 1801. The rest is lowered at the same rate in 31 more frames.
constexpr int kGunPitchDown = 60, kGunPitchEnd = 1821;
constexpr f32 kGunWalk = 5.0f;
constexpr int kMissileWait = 300;
constexpr f32 kWreckFadeFrame = 100.0f, kWreckGoneFrame = 130.0f, kWreckFade = 0.03f;
// Full climbing speed is reached after 60 frames.
constexpr f32 kClimbAccel = 1.0f / 60.0f, kClimbMax = 1.0f;
// Full descending speed is reached after 30 frames.
constexpr f32 kDescendAccel = -1.0f / 360.0f, kDescendMax = 1.0f / 12.0f;
constexpr f32 kSettleMin = 1.0f / 120.0f;
// Braking takes off a thirtieth of the speed each frame, which covers about 15 frames' worth of
// travel at the starting speed. The two constants belong together: changing one alone makes the
// boss brake too early or too late.
constexpr f32 kBrakeFrames = 30.0f, kArriveFrames = 15.0f;
constexpr f32 kStopSpeed = 1.0f / 120.0f;
constexpr f32 kReturnAccel = 1.0f / 180.0f, kReturnMax = 1.0f / 6.0f, kReturnBrake = 1.0f / 90.0f;
constexpr s16 kShakeFrames = 6;
constexpr f32 kShakeSmall = 0.5f, kShakeLarge = 2.0f;
constexpr int kShakeStep = 16384;
const KdPoint kHitOffset{0.0f, -11.5f, 22.0f, 1.0f};

// Any number other than 1 gives the type 400 row, so the index cannot leave the table.
const HeliVariantRow& Variant(int v) { return kVariants[v == 1 ? 1 : 0]; }

KdVector Forward(f32 length, int yaw) {
  KdVector v;
  uxRotateFloatZByAngleY(&v, length, yaw);
  return v;
}

}  // namespace

// ---- construction ----

CEc400::CEc400(const KdPoint* position, const KdRotation* rotation, TlMultiModelData* data, int, int, int startWait,
               int variant)
    : CTargetBase(position, rotation, data) {
  SetMotion(-1);
  _hc_startWait = startWait;
  KdMatrixUnit(_hc_effectMatrix);
  _hc_pkg.Find(data, nullptr);
  if (_hc_pkg.object) SetObjectData(_hc_pkg.object);
  CreateCollisionAll(data);
  _hc_startLife = _ob_life;
  SetDraw(1);
  SetCollision(0);
  SetGravity(0);
  SetDrag(0);
  SetAirResist(0);
  SetAddVel(0);
  // The boss cannot be locked on, hit or damaged until the appear step is left, where these three
  // are turned on together.
  SetLockOk(0);
  SetHitOk(0);
  SetDamageOk(0);
  _hc_gauge = CreateBossGauge(this, _ob_life, 0);
  const HeliPackage& p = _hc_pkg;
  _hc_centre = {p.Float(HELI_PARAM_CENTRE_X), 0.0f, p.Float(HELI_PARAM_CENTRE_Z), 1.0f};
  _hc_tooFar = p.Float(HELI_PARAM_TOO_FAR);
  _hc_boundary = p.Float(HELI_PARAM_BOUNDARY);
  _hc_turnBack = p.Float(HELI_PARAM_TURN_BACK);
  _hc_radius = p.Float(HELI_PARAM_RADIUS);
  _hc_low = p.Float(HELI_PARAM_LOW);
  _hc_high = p.Float(HELI_PARAM_HIGH);
  _hc_dashSpeed = p.Float(HELI_PARAM_DASH_SPEED);
  const f32 dashFrames = p.Float(HELI_PARAM_DASH_FRAMES);
  // A dash time of zero gives no acceleration instead of a division by zero.
  _hc_dashAccel = dashFrames != 0.0f ? _hc_dashSpeed / dashFrames : 0.0f;
  // The count is capped because the missile step uses it as the end of its walk through the launch
  // order table.
  _hc_missileCount = std::min(p.Int(HELI_PARAM_MISSILES), HELI_MISSILES);
  _hc_missileInterval = p.Int(HELI_PARAM_MISSILE_INTERVAL);
  _hc_circleLimit = p.Int(HELI_PARAM_CIRCLE_LIMIT);
  // The spawn point is raised by the low height, while the climb and descent compare y with
  // _hc_low and _hc_high directly. The two agree when the boss is placed at height 0.
  _ob_position.y += _hc_low;
  // This only records the step; its ENTER message is sent by the first MainOut.
  SetActionStep(EC400_STEP_START_WAIT);
  // Set before the Variant lookups below, which choose the effect chunk, running effects and
  // running sound by it.
  _hc_variant = variant == 1 ? 1 : 0;
  if (IsEc310()) {
    MakePartsEc310();
  } else {
    MakePartsEc400();
  }
  const HeliVariantRow& v = Variant(_hc_variant);
  LoadEffect(v.effectChunk, v.effectChunk + 1);
  UpdateMatrix();
  for (int i = 0; i < 2; ++i) {
    if (v.runEffects[i]) _hc_effect[i] = RequestEffectDirect(this, v.runEffects[i]);
  }
  StartRunning();
}

CEc400::~CEc400() {
  // Effects following this object's matrices end with it.
  StopAllEffects();
  // The missiles are separate tasks and are not killed here. They are told to drop their pointer
  // to the boss so that they cannot reach it after it is gone.
  for (CHeliMissile*& m : _hc_missile) {
    if (m) m->ForgetHeli();
    m = nullptr;
  }
}

void CEc400::CreateCollisionAll(TlMultiModelData* data) {
  HeliCreateCollisions(this, data, kCollisions, static_cast<int>(std::size(kCollisions)));
}

// The running sound lives in slot 0, the slot the dash and the deaths silence with StopSound(0).
// The dash calls this again when it ends.
void CEc400::StartRunning() { uxSoundRequestTargetData(&_tb_sound[0], Variant(_hc_variant).runSound, this, 1); }

// Each table's count is also held to the size of the slot array, and slots past the count are not
// filled, so code that uses a rotor or gun has to test the pointer first.
void CEc400::MakeParts(const HeliPartsTables& rotors, const HeliPartsTables& guns) {
  TlMultiModelData* data = GetData();
  for (int i = 0; i < rotors.count && i < HELI_ROTORS; ++i)
    _hc_rotor[i] = new CEc400Parts(this, data, rotors.models[i], &rotors.vectors[i], &rotors.angles[i], &rotors.speeds[i]);
  for (int i = 0; i < guns.count && i < HELI_GUNS; ++i)
    _hc_gun[i] = new CEc400Parts(this, data, guns.models[i], &guns.vectors[i], &guns.angles[i], &guns.speeds[i]);
  for (int i = 0; i < HELI_MISSILES; ++i)
    _hc_missile[i] = new CHeliMissile(this, data, &ec310_missile_dpos_tbl[i], &ec310_missile_ang_tbl[i], &_hc_centre,
                                      _hc_tooFar);
}

void CEc400::MakePartsEc400() {
  MakeParts({ec400_parts_model_no_tbl, ec400_parts_vec_rel_tbl, ec400_parts_ang_tbl, ec400_parts_ang_spd_tbl, HELI_ROTORS},
            {ec400_gun_model_no_tbl, ec400_gun_vec_rel_tbl, ec400_gun_ang_tbl, ec400_gun_ang_spd_tbl, HELI_GUNS});
}

// This variant has a single rotor, in slot 0, and its death waits for that rotor to come to rest.
void CEc400::MakePartsEc310() {
  MakeParts({ec310_parts_model_no_tbl, ec310_parts_vec_rel_tbl, ec310_parts_ang_tbl, ec310_parts_ang_spd_tbl, 1},
            {ec310_gun_model_no_tbl, ec310_gun_vec_rel_tbl, ec310_gun_ang_tbl, ec310_gun_ang_spd_tbl, HELI_GUNS});
}

// A missile forgets the boss before it is killed, so its end does not call back. Slots are emptied
// as they go, which makes a second call harmless: type 310 calls this when it becomes a wreck and
// again in the last step.
void CEc400::KillParts() {
  for (CEc400Parts*& p : _hc_rotor) {
    if (p) p->Kill();
    p = nullptr;
  }
  for (CEc400Parts*& p : _hc_gun) {
    if (p) p->Kill();
    p = nullptr;
  }
  for (CHeliMissile*& m : _hc_missile) {
    if (m) {
      m->ForgetHeli();
      m->Kill();
    }
    m = nullptr;
  }
}

// The end is exclusive, so the constructor's call with chunk and chunk + 1 loads one chunk. A
// chunk that is not in the package is passed over.
void CEc400::LoadEffect(int first, int end) {
  for (int i = first; i < end; ++i) {
    if (auto* chunk = static_cast<KdChunk*>(HeliExtChunk(GetData(), i))) LoadPackEffectData(chunk);
  }
}

// ---- missiles ----

int CEc400::GetMissileTblNo(const CObjectBase* object) const {
  // The answer is -1 both for null and for an object that is not one of this boss's missiles;
  // CollisionCallDamage then treats the attacker as an ordinary one.
  if (!object) return -1;
  for (int i = 0; i < HELI_MISSILES; ++i) {
    if (_hc_missile[i] && _hc_missile[i] == object) return i;
  }
  return -1;
}

// Lets this missile hurt the boss again. CollisionCallDamage sets the flag on the first damaging
// hit and refuses further ones until it is cleared here.
void CEc400::ClearMissileHitTbl(const CHeliMissile* missile) {
  const int i = GetMissileTblNo(missile);
  if (i >= 0) _hc_missileHit[i] = 0;
}

CHeliMissile* CEc400::MissilePointerGet(int n) const { return n >= 0 && n < HELI_MISSILES ? _hc_missile[n] : nullptr; }

// n is the turn in the launch order, not a slot: turn 0 launches slot 5. If that missile is
// already gone the turn passes without a launch.
void CEc400::MissileLaunch(int n) {
  if (n < 0 || n >= HELI_MISSILES) return;
  if (CHeliMissile* m = _hc_missile[ec310_missile_launch_order_tbl[n]]) m->Launch();
}

// True when each missile still held answers yes, and so also when none are left. Missiles that
// were not launched are asked too, which is why the missile step has a time limit beside this
// test.
int CEc400::IsMissileBombed() { return IsMissileCommandForAll(&CHeliMissile::IsBombed); }
void CEc400::MissileSelfBlasts() { MissileCommandForAll(&CHeliMissile::SelfBlasts); }

void CEc400::MissileCommandForAll(void (CHeliMissile::*command)()) {
  for (CHeliMissile* m : _hc_missile) {
    if (m) (m->*command)();
  }
}

int CEc400::IsMissileCommandForAll(int (CHeliMissile::*query)() const) {
  for (CHeliMissile* m : _hc_missile) {
    if (m && !(m->*query)()) return 0;
  }
  return 1;
}

void CEc400::ForgetMissile(const CHeliMissile* missile) {
  for (CHeliMissile*& m : _hc_missile) {
    if (m == missile) m = nullptr;
  }
}

// ---- frame steps ----

void CEc400::Main() {
  CTargetBase::Main();
  // The gauge is given the life on each frame, so damage code changes only _ob_life and leaves the
  // gauge alone.
  if (_hc_gauge) _hc_gauge->SetBossHP(_ob_life);
  CPlayer* player = GetStagePlayer();
  // One blow of the player's counts once: Damage sets _hc_blowTaken, and it is cleared only when
  // the player's motion changes. Without it a swing touching the boss for several frames would
  // take life on each of them.
  if (player && player->GetAnimation() && player->GetAnimation()->CheckChangeMotion()) _hc_blowTaken = 0;
  Attack();
  MainControlCalculate();
  // The status effect's colour is removed when its frames run out, but only on a living boss,
  // because the death steps use the same constant material to blacken and fade the body.
  if (CheckEndOfKeepCount(&_hc_keepFrames, &_hc_keepEffect) && CheckLive()) ResetConstantMaterial();
  if (_tb_beKilledDead && _tb_beKilledHold > 0) --_tb_beKilledHold;
  ++_hc_stepFrame;
}

void CEc400::MainOut() {
  // Step changes requested since the last MainOut take effect here: the old step gets LEAVE, the
  // new one ENTER, and then FRAME in the same call. Code that requests a change therefore finishes
  // its own frame first, and a step's setup and cleanup run outside the middle of another step.
  if (_hc_stepChanged) {
    if (_hc_prevStep != -1) Action(_hc_prevStep, EC400_MSG_LEAVE);
    Action(_hc_step, EC400_MSG_ENTER);
    _hc_stepChanged = 0;
  }
  Action(_hc_step, EC400_MSG_FRAME);
  CTargetBase::MainOut();
}

void CEc400::Attack() {
  if (!_hc_attacking) return;
  // Hit acceptance is off while the boss's own checks run, and afterwards goes back to the value
  // it had, which may have been off.
  const int hitOk = GetHitOk();
  SetHitOk(0);
  KdPoint at = _ob_position;
  uxRequestCheckHitToAll(&_ob_position, &_ob_rotation, _hc_pkg.Power(HELI_POWER_BODY),
                         GetCollisionLink(COL_DATA_ATTACK0), &at, this, _ob_object);
  if (_hc_gunFiring) CheckHitGun(_hc_pkg.Power(HELI_POWER_GUN));
  SetHitOk(hitOk);
}

// The muzzle goes through the full draw matrix, so it follows the body's tilt as of the last
// matrix update. If the gun part is gone, the type 400 table supplies the place.
void CEc400::CalcGunPos(KdPoint* out, int i) {
  CEc400Parts* gun = GetGun(i);
  const KdVector& v = gun ? *gun->GetRelativeVector() : ec400_gun_vec_rel_tbl[i & 1];
  const KdPoint rel{v.x, v.y, v.z, 1.0f};
  KdMatrixCalcPoint(out, _ob_drawMatrix, &rel);
}

// The impact point is turned by the heading alone, so body tilt does not shift it, and it is put
// on the ground at y 0. At scale 1 and a gun distance of 100, gun 0 lands 5 to the -x side and 120
// ahead.
void CEc400::CalcGunImpactPoint(KdPoint* out, int i) {
  const KdPoint& s = heli_gun_hit_start_dpos_tbl[i & 1];
  KdVector v{s.x * _ob_scale.x, s.y * _ob_scale.y, (s.z + _hc_gunDistance) * _ob_scale.z, 0.0f};
  KdVector turned;
  uxRotateVectorByAngleY(&turned, &v, _ob_rotation.y);
  *out = _ob_position;
  out->Add(&turned);
  out->y = 0.0f;
}

// Each gun checks a line from its muzzle to its ground point, with dir holding the whole span and
// not a unit vector. The hits of both guns are added up.
int CEc400::CheckHitGun(SPowerData* power) {
  int hits = 0;
  for (int i = 0; i < HELI_GUNS; ++i) {
    KdPoint start, impact;
    CalcGunPos(&start, i);
    CalcGunImpactPoint(&impact, i);
    KdVector dir{impact.x - start.x, impact.y - start.y, impact.z - start.z, 0.0f};
    SCollisionData cd;
    cd.Init(this, &start, power);
    hits += uxCheckHitAllLine(&cd, &start, &dir);
  }
  return hits;
}

void CEc400::GetHitPosition(KdPoint* out) {
  if (!out) return;
  KdPoint d;
  uxMatrixApplyPointZXY(&d, &_ob_rotation, &kHitOffset);
  *out = _ob_position;
  out->Add(&d);
}

// Steps on either side of the death range count as alive; only DEAD_START to REAL_DEAD do not.
int CEc400::CheckLive() { return _hc_step < EC400_STEP_DEAD_START || _hc_step > EC400_STEP_REAL_DEAD; }
int CEc400::CheckRealDead() { return _hc_step >= EC400_STEP_DEAD && _hc_step <= EC400_STEP_REAL_DEAD; }

// ---- action steps ----

void CEc400::SetActionStep(Ec400ActionStep step) {
  // Once the boss has started, an ordinary request can only repeat the current step or go to a
  // higher number. This keeps a late request from a fighting step from undoing a death, and a
  // second kill from restarting one. Moves back to a lower step have to go through
  // SetActionStepCompel.
  if (_hc_step >= EC400_STEP_START_WAIT && step < _hc_step) return;
  SetActionStepCompel(step);
}

void CEc400::SetActionStepCompel(Ec400ActionStep step) {
  // Kept so that the next MainOut knows which step to send LEAVE to.
  _hc_prevStep = _hc_step;
  _hc_step = step;
  _hc_stepFrame = 0;
  _hc_stepChanged = 1;
  // Every step starts at its first phase: a step whose entry does not set one must not resume the
  // phase the previous step ended in.
  _hc_phase = 0;
}

void CEc400::ZeroMotion() {
  _ob_velocity = {0.0f, 0.0f, 0.0f, 0.0f};
  _hc_accel = {0.0f, 0.0f, 0.0f, 0.0f};
}

// The acceleration is rebuilt from the current heading on each call, so turning during a dash
// bends its path, while the limit holds the total speed.
void CEc400::DashAccelerate(f32 acceleration, f32 limit) {
  _hc_accel = Forward(acceleration, _ob_rotation.y);
  uxAccelerateToLimit(&_ob_velocity, &_hc_accel, limit);
}

int CEc400::Climb() {
  // Phase 0 speeds up and phase 1 brakes; the answer is 1 only on the frame the top is reached.
  // The caller sets _hc_accel when it enters the step and relies on the phase having been reset to
  // 0.
  if (_hc_phase == 0) {
    _ob_velocity.Add(&_hc_accel);
    _ob_velocity.y = std::min(_ob_velocity.y, kClimbMax);
    Move();
    // At full speed 1 the mark is 15 below the top. The brake is then 1/30 a frame, and the 30
    // frames down to rest cover about 14.5.
    const f32 mark = std::min(_hc_high - kArriveFrames * _ob_velocity.y, _hc_high);
    if (_ob_position.y >= mark) {
      _hc_brake = {0.0f, -_ob_velocity.y / kBrakeFrames, 0.0f, 0.0f};
      _hc_phase = 1;
    }
    return 0;
  }
  _ob_velocity.Add(&_hc_brake);
  // The brake stops a little short of the top, so a smallest upward speed is kept. Without it the
  // boss could hang below _hc_high and the step would not end.
  _ob_velocity.y = std::max(_ob_velocity.y, kSettleMin);
  Move();
  if (_ob_position.y < _hc_high) return 0;
  _ob_position.y = _hc_high;
  ZeroMotion();
  return 1;
}

void CEc400::GunEffects(int fire, int impact) {
  const HeliVariantRow& v = Variant(_hc_variant);
  // The fire and impact effects are placed per gun, but the two impact sounds are played once per
  // call, outside this loop.
  for (int i = 0; i < HELI_GUNS; ++i) {
    if (fire) RequestEffectDirect(this, v.gunFire);
    if (impact) {
      KdPoint at;
      CalcGunImpactPoint(&at, i);
      alignas(16) f32 m[16];
      KdMatrixUnit(m);
      KdMatrixTranslate(m, &at);
      KdMatrixRotateY(m, _ob_rotation.y);
      RequestEffectStay(v.gunImpact, m);
    }
  }
  if (impact) {
    for (int s : v.gunSounds) uxSoundRequestTarget(s, this);
  }
}

void CEc400::Action(int step, int message) {
  // A number outside the table, or the unused 13, sends the boss to its death by force. LEAVE is
  // exempt because by then the next step has already been chosen.
  if (step < 0 || step >= EC400_STEP_NUM || step == 13) {
    if (message != EC400_MSG_LEAVE) SetActionStepCompel(EC400_STEP_DEAD_START);
    return;
  }
  if (step >= EC400_STEP_DEAD_START) {
    DeadAction(step, message);
    return;
  }
  ActionStep(step, message);
  // The sway runs here for the living steps, except the two empty ones; the death steps call it
  // themselves where they want it.
  if (message == EC400_MSG_FRAME && step != EC400_STEP_NONE5 && step != EC400_STEP_NONE15) Joggle();
}

void CEc400::ActionStep(int step, int message) {
  const bool enter = message == EC400_MSG_ENTER, frame = message == EC400_MSG_FRAME,
             leave = message == EC400_MSG_LEAVE;
  const KdRotation zero{0, 0, 0};
  switch (step) {
    case EC400_STEP_START_WAIT:
      if (enter) {
        SetCollisionDisable(COL_DATA_ALL);
        _hc_tiltVelocity.x = kStartTilt;
        _hc_tiltVelocity.z = kStartTilt;
      }
      // The count is lowered before the test, so a wait of 0 or 1 both end on the first frame.
      if (frame && --_hc_startWait <= 0) SetActionStepCompel(EC400_STEP_APPEAR);
      if (leave) SetCollisionEnable(COL_DATA_ALL);
      break;
    case EC400_STEP_APPEAR:
      if (enter) SetCollisionEnable(COL_DATA_ALL);
      if (frame) SetActionStep(EC400_STEP_LOW_IDLE);
      // The fight opens on the way out of this step: from here the boss attacks and can be locked
      // on, hit and damaged.
      if (leave) {
        _hc_attacking = 1;
        SetLockOk(1);
        SetHitOk(1);
        SetDamageOk(1);
      }
      break;
    case EC400_STEP_LOW_IDLE:
      if (enter) {
        _hc_turnSpeed = 0;
        SelectTimerSet(0);
      }
      // The numbers given to the Select calls are think-table picks, not step numbers. Here the
      // boss's life decides which of two picks chooses the next step.
      if (frame && IsTimeGone()) SelectActionStepSetByLife(2, 1);
      break;
    case EC400_STEP_LOW_MOVE:
      if (enter) {
        SelectTimerSet(3);
        _hc_tiltForce = zero;
        _hc_tiltForce.x = 11;
      }
      if (frame) {
        TurnToPlayer(0);
        if (!IsTimeGone() && !IsBoundaryLineExceeded()) {
          // Acceleration and limit are both a quarter of the dash's, so top speed is reached in
          // the same number of frames.
          DashAccelerate(_hc_dashAccel / 4.0f, _hc_dashSpeed / 4.0f);
        } else {
          SetActionStep(EC400_STEP_LOW_STOP);
        }
        // The boss still moves on the frame that asks for the stop, since the new step begins at
        // the next MainOut.
        Move();
      }
      if (leave) _hc_tiltForce = zero;
      break;
    case EC400_STEP_LOW_DASH: {
      const HeliVariantRow& v = Variant(_hc_variant);
      if (enter) {
        _hc_tiltForce = zero;
        _hc_tiltForce.x = 45;
        // The running sound gives way to the dash sound, and the leave branch brings it back.
        StopSound(0);
        uxSoundRequestTarget(v.dashSound, this);
        // The dash effect follows _hc_effectMatrix, so the matrix is brought up to date before the
        // effect starts and again after each move.
        UpdateMatrixEffect();
        _hc_effect[2] = RequestEffect(v.dashEffect, _hc_effectMatrix);
        SelectTimerSet(4);
        _hc_phase = 0;
      }
      if (frame) {
        // The dash steers toward the player in phase 0 and lets its turning die down in phase 1,
        // at full thrust in both. Crossing the boundary cuts phase 0 short, and phase 1 too on the
        // next frame if the boss is still outside.
        if (_hc_phase == 0) {
          TurnToPlayer(0);
          DashAccelerate(_hc_dashAccel, _hc_dashSpeed);
          Move();
          if (IsTimeGone() || IsBoundaryLineExceeded()) {
            SelectTimerSet(5);
            _hc_phase = 1;
          }
        } else {
          TurnBrake();
          DashAccelerate(_hc_dashAccel, _hc_dashSpeed);
          Move();
          if (IsTimeGone() || IsBoundaryLineExceeded()) SetActionStep(EC400_STEP_LOW_STOP);
        }
        UpdateMatrixEffect();
      }
      if (leave) {
        _hc_tiltForce = zero;
        stopEffectByHandlePointer(&_hc_effect[2]);
        StopSound(0);
        StartRunning();
      }
      break;
    }
    case EC400_STEP_LOW_STOP:
      if (enter) {
        // A thirtieth of the entry velocity is taken off each frame: at speed 3 the brake is 0.1
        // and the boss stands after 30 frames. The body's tilt is worked out from the same brake.
        _hc_brake = _ob_velocity;
        _hc_brake.Mul(-1.0f / kBrakeFrames);
        if (VectorToLength(&_ob_velocity) <= kStopSpeed) {
          ZeroMotion();
          _hc_brake = {0.0f, 0.0f, 0.0f, 0.0f};
        }
        VectorXZtoRotateXZ(&_hc_tiltForce, &_hc_brake, _ob_rotation.y, 11, 11);
        _hc_turnSpeed = 0;
      }
      if (frame) {
        const f32 speed = VectorToLength(&_ob_velocity);
        // A boss that entered almost at rest has both velocity and brake zeroed, so it meets this
        // test at once and passes straight through the step.
        if (speed <= kStopSpeed && speed <= VectorToLength(&_hc_brake)) {
          ZeroMotion();
          _hc_brake = {0, 0, 0, 0};
          SetActionStep(EC400_STEP_LOW_ACTION_END);
        } else {
          _ob_velocity.Add(&_hc_brake);
          Move();
        }
      }
      if (leave) _hc_tiltForce = zero;
      break;
    case EC400_STEP_LOW_ACTION_END:
      if (enter) {
        // A boss already back far enough skips the return flight and goes directly to phase 2,
        // where the next step is picked.
        if (!IsTurnedBack()) {
          const KdVector ahead{0.0f, 0.0f, kReturnAccel, 0.0f};
          uxRotateVectorByVectorY(&_hc_accel, &ahead, &_hc_centre, &_ob_position);
          VectorXZtoRotateXZ(&_hc_tiltForce, &_hc_accel, _ob_rotation.y, 5, 5);
          _hc_phase = 0;
        } else {
          _hc_phase = 2;
        }
      }
      if (frame) {
        if (_hc_phase == 0) {
          uxAccelerateToLimit(&_ob_velocity, &_hc_accel, kReturnMax);
          Move();
          if (IsTurnedBack()) {
            // The thrust is turned round and doubled from 1/180 to 1/90, so the top return speed
            // of 1/6 is gone in about 15 frames.
            uxInvertVector(&_hc_accel);
            uxSetVectorLength(&_hc_accel, kReturnBrake);
            VectorXZtoRotateXZ(&_hc_tiltForce, &_hc_accel, _ob_rotation.y, 5, 5);
            _hc_phase = 1;
          }
        } else if (_hc_phase == 1) {
          _ob_velocity.Add(&_hc_accel);
          Move();
          if (VectorToLength(&_ob_velocity) <= kReturnBrake) _hc_phase = 2;
        }
        // Tested on its own and not as an else, so that a boss that finishes braking picks its
        // next step in the same frame.
        if (_hc_phase == 2) {
          ZeroMotion();
          _hc_tiltForce = zero;
          SelectActionStepSetByLife(6, 7);
        }
        TurnToPlayerForLowActionEnd();
      }
      if (leave) {
        ZeroMotion();
        _hc_tiltForce = zero;
      }
      break;
    case EC400_STEP_LOW_TO_HIGH:
      if (enter) {
        _hc_accel = {0.0f, kClimbAccel, 0.0f, 0.0f};
        _hc_turnSpeed = 0;
      }
      if (frame && Climb()) SelectActionStepSet(8);
      if (leave) ZeroMotion();
      break;
    case EC400_STEP_HIGH_IDLE:
      if (enter) {
        _hc_turnSpeed = 0;
        SelectTimerSet(10);
      }
      if (frame && IsTimeGone()) SelectActionStepSetByLife(11, 12);
      break;
    case EC400_STEP_HIGH_MOVE:
      if (enter) {
        SelectTimerSet(13);
        _hc_circleAccel = zero;
        _hc_circleSpeed = zero;
        // The circling direction is drawn at random, and its turning speed grows by one angle unit
        // a frame.
        _hc_circleAccel.y = Rd(0, 1) == 0 ? 1 : -1;
        _hc_lastMove = _ob_velocity;
        _hc_phase = 0;
      }
      if (frame) {
        TurnToPlayer(0);
        if (_hc_phase == 0) {
          // The absolute value lets the limit be given with either sign and keeps the clamp's
          // bounds in order.
          _hc_circleSpeed.y = std::clamp(_hc_circleSpeed.y + _hc_circleAccel.y, -std::abs(_hc_circleLimit),
                                         std::abs(_hc_circleLimit));
          HighMoveCalc();
          if (IsTimeGone()) {
            // When the time is up the same acceleration is reversed, so the circling slows at the
            // rate it built up. A speed of 30 takes 29 frames to fall to 1, and the next frame
            // ends the step.
            _hc_circleAccel.y = -_hc_circleAccel.y;
            _hc_phase = 1;
          }
        } else if (std::abs(_hc_circleSpeed.y) > std::abs(_hc_circleAccel.y)) {
          _hc_circleSpeed.y += _hc_circleAccel.y;
          HighMoveCalc();
        } else {
          _hc_circleSpeed.y = 0;
          SelectActionStepSetByLife(14, 15);
        }
      }
      if (leave) {
        _hc_circleAccel = zero;
        _hc_circleSpeed = zero;
        _hc_tiltForce = zero;
      }
      break;
    case EC400_STEP_HIGH_GUN:
      if (enter) {
        _hc_gunPitchSpeed.x = kGunPitchStart;
        _hc_phase = 0;
      }
      if (frame) {
        switch (_hc_phase) {
          case 0:
            TurnToPlayer(0);
            _hc_gunPitchSpeed.x = std::max(_hc_gunPitchSpeed.x - kGunPitchSpeedDrop, kGunPitchFloor);
            _hc_gunPitch.x = std::min(_hc_gunPitch.x + _hc_gunPitchSpeed.x, kGunPitchTop);
            // The raised guns wait through two timers. The boss keeps turning to the player during
            // the first and holds still during the second, so the aim is settled before the firing
            // begins.
            if (_hc_gunPitch.x >= kGunPitchTop) {
              SelectTimerSet(16);
              _hc_phase = 1;
            }
            break;
          case 1:
            TurnToPlayer(0);
            if (IsTimeGone()) {
              SelectTimerSet(17);
              _hc_phase = 2;
            }
            break;
          case 2:
            if (!IsTimeGone()) break;
            for (CEc400Parts* g : _hc_gun) {
              if (g) g->Accelerate(&rot_gun_acl, &rot_gun_spd);
            }
            // The line of fire starts close to the boss and walks away from it, 5 units a frame,
            // as the pitch comes down.
            _hc_gunDistance = 0.0f;
            GunEffects(1, 1);
            TimerSet(kGunFireFrames);
            Timer2Set(kGunImpactFrames);
            // Attack reads this flag in Main, so the gun's hit checks last exactly as long as it
            // is set.
            _hc_gunFiring = 1;
            _hc_phase = 3;
            break;
          case 3:
            TurnToPlayerForGun();
            _hc_gunDistance += kGunWalk;
            _hc_gunPitch.x -= kGunPitchDown;
            if (_hc_gunPitch.x < kGunPitchEnd) {
              for (CEc400Parts* g : _hc_gun) {
                if (g) g->Stop(&rot_gun_acl_stop, &rot_gun_spd_stop, &rot_gun_stop);
              }
              _hc_gunFiring = 0;
              _hc_phase = 4;
              break;
            }
            // Muzzle and impact effects run on separate timers, every 6 and every 3 frames, so
            // each is renewed without the other.
            if (IsTimeGone()) {
              GunEffects(1, 0);
              TimerSet(kGunFireFrames);
            }
            if (IsTime2Gone()) {
              GunEffects(0, 1);
              Timer2Set(kGunImpactFrames);
            }
            break;
          default:
            _hc_gunPitch.x -= kGunPitchDown;
            if (_hc_gunPitch.x <= 0) {
              _hc_gunPitch.x = 0;
              SelectActionStepSet(18);
            }
            break;
        }
      }
      if (leave) {
        // Cleared here as well as at the end of the burst, because a death can break in while the
        // guns are firing.
        _hc_gunFiring = 0;
        _hc_turnSpeed = 0;
      }
      break;
    case EC400_STEP_HIGH_MISSILE:
      if (enter) {
        SelectTimerSet(19);
        // In this step _hc_timer2 is no timer: it counts the launches and is the turn handed to
        // MissileLaunch.
        _hc_timer2 = 0;
        _hc_phase = 0;
      }
      if (frame) {
        if (_hc_phase == 0) {
          TurnToPlayer(0);
          if (IsTimeGone()) _hc_phase = 1;
        } else if (_hc_phase == 1) {
          if (IsTimeGone()) {
            MissileLaunch(_hc_timer2);
            ++_hc_timer2;
            // The count is tested after a launch, so a count of 3 launches turns 0, 1 and 2, and a
            // count of 0 or 1 still launches one. The interval separates launches; after the last,
            // the longer wait begins.
            if (_hc_timer2 < _hc_missileCount) {
              TimerSet(static_cast<unsigned int>(_hc_missileInterval));
            } else {
              TimerSet(kMissileWait);
              _hc_phase = 2;
            }
          }
        } else if (IsMissileBombed() || IsTimeGone()) {
          SelectActionStepSet(20);
        }
      }
      if (leave) _hc_turnSpeed = 0;
      break;
    case EC400_STEP_HIGH_TO_LOW:
      if (enter) {
        _hc_accel = {0.0f, kDescendAccel, 0.0f, 0.0f};
        _hc_turnSpeed = 0;
      }
      if (frame) {
        if (_hc_phase == 0) {
          _ob_velocity.Add(&_hc_accel);
          _ob_velocity.y = std::clamp(_ob_velocity.y, -kDescendMax, kDescendMax);
          Move();
          // The climb's braking rule turned upside down: at the full 1/12 a frame, braking starts
          // 1.25 above the low height.
          const f32 mark = std::max(_hc_low + kArriveFrames * -_ob_velocity.y, _hc_low);
          if (_ob_position.y <= mark) {
            _hc_brake = {0.0f, -_ob_velocity.y / kBrakeFrames, 0.0f, 0.0f};
            _hc_phase = 1;
          }
        } else {
          _ob_velocity.Add(&_hc_brake);
          // A smallest downward speed is kept so that the boss reaches the low height and the step
          // can end.
          _ob_velocity.y = std::min(_ob_velocity.y, -kSettleMin);
          Move();
          if (_ob_position.y <= _hc_low) {
            _ob_position.y = _hc_low;
            ZeroMotion();
            SelectActionStepSet(9);
          }
        }
      }
      if (leave) ZeroMotion();
      break;
    default: break;  // steps 5 and 15 do nothing
  }
}

// The death may go on when the boss is not in a be-killed sequence, or when that sequence has
// really finished.
int CEc400::NotHeld() const { return !GetBeKilled() || GetBeKilledDeadReal(); }

void CEc400::StopAllEffects() {
  for (u32& h : _hc_effect) stopEffectByHandlePointer(&h);
  if (_ob_object) StopAttachEffect(_ob_object);
}

void CEc400::DeadAction(int step, int message) {
  const bool enter = message == EC400_MSG_ENTER, frame = message == EC400_MSG_FRAME;
  switch (step) {
    case EC400_STEP_DEAD_START:
      // Missiles still around are blown up as soon as the boss starts to die.
      if (enter) MissileSelfBlasts();
      if (frame) {
        if (!GetConstantMaterial()) {
          SetConstantMaterial(1);
          SetConstantMaterialColorR(0.0f);
          SetConstantMaterialColorG(0.0f);
          SetConstantMaterialColorB(0.0f);
        }
        if (!GetBeKilled()) {
          CStageChara* chara = GetStageCharaBase();
          // A kill by one of the two blow attributes waits here while the stage character's
          // CheckBeKilledRemove answers no, leaving time for a be-killed sequence to take the
          // boss. Other kills, or having no stage character, go on at once.
          const bool pending = chara && !chara->CheckBeKilledRemove() &&
                               (_hc_killKind == ATTACK_ATTRI_BLOW1 || _hc_killKind == ATTACK_ATTRI_BLOW2);
          if (!pending) SetActionStep(EC400_STEP_DEAD);
        } else if (GetBeKilledDead()) {
          SetActionStep(EC400_STEP_DEAD);
        }
        if (!IsEc310()) Joggle();
      }
      break;
    case EC400_STEP_DEAD:
      if (enter) {
        if (IsEc310()) {
          stopEffectByHandlePointer(&_hc_effect[0]);
          _hc_effect[0] = RequestEffectDirect(this, kDeath310);
          if (_hc_rotor[0]) _hc_rotor[0]->Stop(&rot_main_rotor_acl_stop, &rot_main_rotor_spd_stop, &rot_main_rotor_stop);
          StopSound(0);
          uxSoundRequestTarget(kDeathSound310, this);
        } else {
          StopAllEffects();
          if (GetBeKilled()) {
            camMngRequestSwingV(kShakeFrames, kShakeSmall, kShakeStep);
            _hc_effect[0] = RequestEffectDirect(this, kDeath400BeKilled);
          } else {
            _hc_effect[0] = RequestEffectDirect(this, kDeath400);
          }
          StopSound(0);
        }
        SetBeKilledRealDead();
      }
      if (frame) {
        if (IsEc310()) {
          const bool rotorStopped = !_hc_rotor[0] || _hc_rotor[0]->IsSpeedChangeEnd();
          // The wreck appears only when the death effect is over, the rotor stands still and the
          // boss is no longer held. A missing rotor counts as stopped, or the death would not end.
          if (CheckEffectLives(_hc_effect[0]) || !rotorStopped || !NotHeld()) break;
          SetModel(kWreckModel);
          SetTexture(kWreckModel);
          // The wreck's motion also times its fade: the next step reads the motion frame to know
          // when to begin.
          SetMotion(0);
          _hc_effect[1] = RequestEffectDirect(this, kWreck310);
          KillParts();
          camMngRequestSwingV(kShakeFrames, kShakeLarge, kShakeStep);
          SetActionStep(EC400_STEP_DEAD_WAIT);
        } else {
          Joggle();
          if (NotHeld()) SetActionStep(EC400_STEP_DEAD_WAIT);
        }
      }
      break;
    case EC400_STEP_DEAD_WAIT:
      if (enter) {
        if (IsEc310()) {
          SetConstantMaterial(1);
          SetConstantMaterialAlpha(1);
          SetConstantMaterialRate(3);
        } else {
          // Type 400 leaves by flying up with the same Climb as the living boss, and is removed
          // once it gets to _hc_high.
          _hc_accel = {0.0f, kClimbAccel, 0.0f, 0.0f};
        }
        _hc_phase = 0;
      }
      if (frame) {
        if (IsEc310()) {
          if (_hc_phase == 0) {
            const f32 f = GetFrameMotion();
            f32 a = GetConstantMaterialColor()->a;
            // Alpha falls by 0.03 a frame from motion frame 100. Thirty such steps would leave 0.1
            // of a full alpha of 1, so from frame 130 it is set to 0 outright.
            if (f >= kWreckGoneFrame) {
              a = 0.0f;
            } else if (f >= kWreckFadeFrame) {
              a -= kWreckFade;
            }
            a = std::max(a, 0.0f);
            SetConstantMaterialColorA(a);
            if (a <= 0.0f) _hc_phase = 1;
          } else if (!CheckEffectLives(_hc_effect[1])) {
            // The invisible wreck stays until its effect has ended, because the effect follows
            // this object.
            StopAllEffects();
            SetActionStep(EC400_STEP_REAL_DEAD);
          }
        } else if (Climb()) {
          StopAllEffects();
          SetActionStep(EC400_STEP_REAL_DEAD);
        }
      }
      if (message == EC400_MSG_LEAVE && !IsEc310()) ZeroMotion();
      break;
    default:
      if (frame) {
        // The parts are tasks of their own, so they have to be ended before the boss is.
        KillParts();
        Kill();
      }
      break;
  }
}

// ---- damage ----

int CEc400::CollisionCallDamage(SCollisionData* data) {
  if (!data) return 1;
  const int n = GetMissileTblNo(data->attacker);
  if (n >= 0) {
    int answer = HIT_STATE_NONE;
    // The boss's own missile hurts it only if its GetBDamageBomb says so, and only once until
    // ClearMissileHitTbl. Other touches are still reported back, with HIT_STATE_NONE, and take no
    // life.
    if (_hc_missile[n]->GetBDamageBomb() && !_hc_missileHit[n]) {
      _hc_missileHit[n] = 1;
      answer = Damage(data->at, data->power);
    }
    data->Damage(this, 1, static_cast<HitState>(answer));
    return 1;
  }
  const int answer = Damage(data->at, data->power);
  data->Damage(this, 1, static_cast<HitState>(answer));
  return 1;
}

void CEc400::DamageEffect(SPowerData* power) {
  const u32 id = DamageEffectId(power->attribute, GetCharacterKind());
  // The effect appears at the player's item drain position and not on the boss, so without a
  // player there is nothing to place.
  CPlayer* player = GetStagePlayer();
  if (!id || !player) return;
  KdPoint at;
  player->GetItemDrainPosition(&at);
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  KdMatrixTranslate(m, &at);
  RequestEffectStay(id, m);
}

int CEc400::Damage(KdPoint* at, SPowerData* power) {
  if (!power) return HIT_STATE_NO_EFFECT;
  // A blow takes life only if damage is on, the player's current motion has not already landed
  // one, and the power is not of rate class 1.
  const bool counts = GetDamageOk() && !_hc_blowTaken && power->rateClass != 1;
  KdPoint hit = at ? *at : _ob_position;
  KdRotation r;
  VectorToRotation(&r, &hit, &_ob_position);
  // The side the hit came from, relative to the heading, picks one of four defence rates.
  const AngleCross cross = AngleToCross(AngleCalculateDifference(r.y, _ob_rotation.y, kFullTurn));
  bool killed = false;
  if (counts) {
    _hc_blowTaken = 1;
    const f32 rate = _ob_defence.rate[cross & 3];
    if (rate != 0.0f) {
      // The loss is cut to a whole number and life stops at 0: a power of 50 at rate 0.75 takes
      // 37. At rate 0 no life is lost, yet the blow is still used up, sounds and rocks the body.
      _ob_life = std::max(0, _ob_life - static_cast<s32>(static_cast<f32>(power->life) * rate));
      _ob_second = std::max(0, _ob_second - static_cast<s32>(static_cast<f32>(power->second) * rate));
    }
    killed = _ob_life < 1;
    SoundRequestDamageSe(SoundGetDamageSeId(this, power, killed), _tb_distance);
    KdVector dir{hit.x - _ob_position.x, 0.0f, hit.z - _ob_position.z, 0.0f};
    KdRotation kick{0, 0, 0};
    VectorXZtoRotateXZ(&kick, &dir, _ob_rotation.y, kBlowTilt, kBlowTilt);
    _hc_tiltVelocity.x += kick.x;
    _hc_tiltVelocity.z += kick.z;
  }
  if (killed) {
    SetActionStep(EC400_STEP_DEAD_START);
    // DeadAction reads the kind of the killing blow to decide whether to wait for a be-killed
    // sequence.
    _hc_killKind = static_cast<s8>(power->attribute);
    _hc_attacking = 0;
    SetCollisionDisable(COL_DATA_ALL);
    DamageEffect(power);
    return HIT_STATE_KILL;
  }
  if (!counts) return HIT_STATE_NO_EFFECT;
  _hc_damageCross = cross;
  DamageEffect(power);
  if (power->rateClass == 2) {
    // A new blow of class 2 sets the frame count again, but the effect and colour start only if
    // none is running, so they do not stack. A scaled count under 1 starts nothing.
    _hc_keepFrames = static_cast<s32>(static_cast<f32>(power->statusFrames) * _ob_classRate[1]);
    if (_hc_keepFrames > 0 && !_hc_keepEffect) {
      _hc_keepEffect = RequestEffect(this, kKeepEffect, 0);
      SetConstantMaterial(ATTACK_ATTRI_BLOW2);
    }
  }
  return HIT_STATE_DAMAGE;
}

// ---- factory ----

TlTask* CreateEc400(const EnemyCreateArgs& a) {
  HeliPackage p;
  const char* why = nullptr;
  // The package is checked before anything is built, because the constructor searches it again
  // without asking for a reason and cannot report a failure.
  if (!p.Find(a.model, &why)) {
    KdErrorPrint("helicopter package: %s.\n", why);
    return nullptr;
  }
  return new CEc400(a.position, a.rotation, a.model, a.digit1, a.digit2, a.extra, a.variant);
}
