// The helicopter's motion model: think tables picked by difficulty and chance, the difficulty
// chunks of its package, the tilt spring, turning toward the player with capped acceleration, the
// step timers, the square arena boundaries, its matrices, and the rotor and gun parts.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/enemies/ec400.h"
#include "game/enemies/enemy_shared.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "tl/tl_texture_table.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

// Moves and poses a helicopter enemy and draws its spinning parts. MainControlCalculate stores
// where the player is, TurnToPlayer eases the yaw toward it, and HighMoveCalc circles the arena
// centre and turns the change in movement into a tilt force. Joggle feeds that force into a damped
// spring and writes pitch and roll, leaving yaw to the turning code. Steps and waits come from
// tables in the model package, where difficulty picks the row and chance the column. CEc400Parts
// builds on the owner's draw matrix, so that matrix must be up to date before a part draws.
const int ec400_parts_model_no_tbl[HELI_ROTORS] = {1, 2};
const KdVector ec400_parts_vec_rel_tbl[HELI_ROTORS] = {{0.0f, 0.0f, 0.0f, 0.0f}, {-1.3f, -1.0f, -49.8f, 0.0f}};
const KdRotation ec400_parts_ang_tbl[HELI_ROTORS] = {{0, 0, 0}, {0, 0, -2730}};
// A full turn is 65536 units, so 4369 is about 24 degrees a frame and a rotor comes round in about
// fifteen frames, the first about y and the second about x.
const KdRotation ec400_parts_ang_spd_tbl[HELI_ROTORS] = {{0, 4369, 0}, {4369, 0, 0}};
const int ec310_parts_model_no_tbl[1] = {2};
const KdVector ec310_parts_vec_rel_tbl[1] = {{0.0f, 0.0f, 0.0f, 0.0f}};
const KdRotation ec310_parts_ang_tbl[1] = {{0, 0, 0}};
const KdRotation ec310_parts_ang_spd_tbl[1] = {{0, 4369, 0}};
const int ec400_gun_model_no_tbl[HELI_GUNS] = {3, 3};
const KdVector ec400_gun_vec_rel_tbl[HELI_GUNS] = {{10.0f, -11.15f, 7.0f, 0.0f}, {-10.0f, -11.15f, 7.0f, 0.0f}};
const KdRotation ec400_gun_ang_tbl[HELI_GUNS] = {{0, 0, 0}, {0, 0, 0}};
const KdRotation ec400_gun_ang_spd_tbl[HELI_GUNS] = {{0, 0, 0}, {0, 0, 0}};
const int ec310_gun_model_no_tbl[HELI_GUNS] = {4, 4};
const KdVector ec310_gun_vec_rel_tbl[HELI_GUNS] = {{10.0f, -11.15f, 7.0f, 0.0f}, {-10.0f, -11.15f, 7.0f, 0.0f}};
const KdRotation ec310_gun_ang_tbl[HELI_GUNS] = {{0, 0, 0}, {0, 0, 0}};
const KdRotation ec310_gun_ang_spd_tbl[HELI_GUNS] = {{0, 0, 0}, {0, 0, 0}};
// In Accelerate's terms, a part at rest reaches 4368 after six frames of 728, and the seventh is
// cut back to 4369.
const KdRotation rot_gun_acl{0, 0, 728}, rot_gun_spd{0, 0, 4369};
// In Stop's terms, a speed of 4369 losing 72 a frame is held at 1092 from the 46th frame, and the
// part creeps on at that speed until it meets the stop angle.
const KdRotation rot_gun_acl_stop{0, 0, -72}, rot_gun_spd_stop{0, 0, 1092}, rot_gun_stop{0, 0, 0};
const KdRotation rot_main_rotor_acl_stop{0, -72, 0}, rot_main_rotor_spd_stop{0, 1092, 0}, rot_main_rotor_stop{0, 8192, 0};

namespace {

constexpr int kLevels = 4;
constexpr int kLastChunkBase = 8;
// Integer division means a tilt under 128 units, about 0.7 degrees, gets no pull back to level.
constexpr int kTiltSpring = 128;
constexpr int kPitchDamping = 8;
constexpr int kRollDamping = 16;
// Angle units per degree and degrees per angle unit.
constexpr f32 kUnitsPerDegree = 182.04445f;
constexpr f32 kDegreesPerUnit = 0.005493164f;
constexpr int kEighthTurn = 8192;
constexpr int kBrakeDivisor = 15;
// The circling tilt gain at the speed limit.
constexpr int kCircleGain = 11;
// Think tables of each variant: the first chunk and the number of tables.
constexpr int kThinkFirstChunk[2] = {16, 17};
constexpr int kThinkTables[2] = {37, 21};

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// ---- free functions ----

int getGameLevel() {
  // The result is a table row and a chunk offset, so it must stay within 0 to 3; the mask turns a
  // negative level into a large one, which then lands on 3.
  const int level = GetGameLevel() & 0xFF;
  return level >= kLevels ? kLevels - 1 : level;
}

int getRandomSelectTableNo() { return Rd(0, HELI_THINK_COLUMNS - 1); }

int selectValue(const s32 table[][HELI_THINK_COLUMNS]) {
  if (!table) return 0;
  const int row = getGameLevel();
  return table[row][getRandomSelectTableNo()];
}

void* HeliExtChunk(TlMultiModelData* data, int n) {
  // The package answers chunk 0 for an index past its chunks: an absent chunk must stay absent.
  if (!data || n < 0 || n >= data->GetExtDataNum()) return nullptr;
  return data->GetExtData(static_cast<s16>(n));
}

// Chunks lie in groups of four, one per level: base 4 at level 2 gives chunk 6. The highest index
// reachable is 8 + 3 = 11.
void* getExtChunkWithGameLevel(TlMultiModelData* data, int base) {
  if (!data || base < 0 || base > kLastChunkBase) return nullptr;
  return HeliExtChunk(data, base + getGameLevel());
}
void* getExtObjectChunk(TlMultiModelData* data) { return getExtChunkWithGameLevel(data, 0); }
void* getExtAttackChunk(TlMultiModelData* data) { return getExtChunkWithGameLevel(data, 4); }
void* getExtParamChunk(TlMultiModelData* data) { return getExtChunkWithGameLevel(data, 8); }

void stopEffectByHandlePointer(unsigned int* handle) { uxStopEffectByHandlePointer(handle, 0); }

void absPoint(KdPoint* in, KdPoint* out) {
  if (!in || !out) return;
  out->x = std::fabs(in->x);
  out->y = std::fabs(in->y);
  out->z = std::fabs(in->z);
}

// Turns the direction of v, seen in the body's own axes, into a pitch and roll of at most kx and
// kz; the length of v has no effect. With yaw 0 and v along +z, x becomes kx and z becomes 0.
// out->y is left as it was.
void VectorXZtoRotateXZ(KdRotation* out, KdVector* v, int yaw, int kx, int kz) {
  if (!out || !v) return;
  const f32 length = VectorToLength(v);
  if (uxIsNearlyZero(length)) {
    out->x = 0;
    out->z = 0;
    return;
  }
  KdVector u{v->x / length, v->y / length, v->z / length, 0.0f};
  KdVector body;
  uxRotateVectorByAngleY(&body, &u, -yaw);
  out->x = static_cast<int>(static_cast<f32>(kx) * body.z);
  out->z = static_cast<int>(static_cast<f32>(kz) * -body.x);
}

void joggleAccelerateAngle(int* velocity, int tilt) {
  if (velocity) *velocity -= tilt / kTiltSpring;
}
void joggleBrakeAngle(int* velocity, int divisor) {
  if (velocity && divisor) *velocity -= *velocity / divisor;
}
void jogglePowerAngle(int* velocity, int force) {
  if (velocity) *velocity += force;
}

void joggleAccelerate(KdRotation* velocity, KdRotation* tilt) {
  if (!velocity || !tilt) return;
  joggleAccelerateAngle(&velocity->x, tilt->x);
  joggleAccelerateAngle(&velocity->z, tilt->z);
}
void joggleBrake(KdRotation* velocity) {
  if (!velocity) return;
  joggleBrakeAngle(&velocity->x, kPitchDamping);
  joggleBrakeAngle(&velocity->z, kRollDamping);
}
void jogglePower(KdRotation* velocity, KdRotation* force) {
  if (!velocity || !force) return;
  jogglePowerAngle(&velocity->x, force->x);
  jogglePowerAngle(&velocity->z, force->z);
}

// One frame of the spring: tilt moves by the old velocity, then the new tilt pulls the velocity
// back, then damping shrinks it. From tilt 0 and velocity 160, tilt becomes 160 and the pull
// leaves 159; damping then leaves 140 for pitch or 150 for roll.
void joggle(KdRotation* tilt, KdRotation* velocity) {
  if (!tilt || !velocity) return;
  for (s32 KdRotation::*axis : {&KdRotation::x, &KdRotation::z}) {
    tilt->*axis = ClampInt(uxRoundAngle(AngleAddWrapped(tilt->*axis, velocity->*axis)), -HELI_TILT_MAX, HELI_TILT_MAX);
  }
  joggleAccelerate(velocity, tilt);
  joggleBrake(velocity);
}

// ---- difficulty chunks and think tables ----

const s32 (*HeliThinkTableOf(TlMultiModelData* data, int variant, int n))[HELI_THINK_COLUMNS] {
  // Any variant other than 1 uses the first set. There table 36 is the last and sits in chunk 52;
  // an index past the set gives null instead of running into unrelated chunks.
  const int v = variant == 1 ? 1 : 0;
  if (n < 0 || n >= kThinkTables[v]) return nullptr;
  auto* chunk = static_cast<KdChunk*>(HeliExtChunk(data, kThinkFirstChunk[v] + n));
  u32 size = 0;
  u8* body = chunk ? TlChunkData(chunk, sizeof(HeliThinkTable), &size) : nullptr;
  return reinterpret_cast<const s32(*)[HELI_THINK_COLUMNS]>(body);
}

// Fills the three records in order and stops at the first one missing or short, so after a false
// return the later fields still hold their earlier values. why may be null.
bool HeliPackage::Find(TlMultiModelData* data, const char** why) {
  auto body = [data](int base, u32 minBytes, u32* size) -> u8* {
    auto* chunk = static_cast<KdChunk*>(getExtChunkWithGameLevel(data, base));
    return chunk ? TlChunkData(chunk, minBytes, size) : nullptr;
  };
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  u32 size = 0;
  object = reinterpret_cast<const SObjectData*>(body(0, sizeof(SObjectData), &size));
  if (!object) return fail("object record missing or short");
  power = reinterpret_cast<SPowerData*>(body(4, HELI_POWER_ROWS * sizeof(SPowerData), &size));
  if (!power) return fail("power table missing or short");
  // The row count comes from the real chunk size, so a table may be longer than the required
  // minimum, and Power checks against this count.
  powerRows = size / sizeof(SPowerData);
  param = body(8, HELI_PARAM_WORDS * 4, &paramSize);
  if (!param) return fail("parameter record missing or short");
  return true;
}

s32 HeliPackage::Int(int word) const {
  // Reading past the record gives 0, so a caller cannot tell a missing word from a stored zero;
  // Float returns 0.0 in the same case.
  if (!param || word < 0 || static_cast<u32>(word) * 4 + 4 > paramSize) return 0;
  s32 v;
  std::memcpy(&v, param + 4 * word, 4);
  return v;
}

f32 HeliPackage::Float(int word) const {
  const s32 bits = Int(word);
  f32 v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Does not return null. A bad index yields one shared static record, cleared again on every miss,
// so nothing written to it lasts.
SPowerData* HeliPackage::Power(int n) const {
  static SPowerData none;
  if (power && n >= 0 && static_cast<u32>(n) < powerRows) return &power[n];
  none.Init();
  return &none;
}

// Rows whose chunk is absent are skipped. The shapes end up disabled, so the code that needs one
// must enable it.
void HeliCreateCollisions(CObjectBase* object, TlMultiModelData* data, const HeliCollisionRow* rows, int count) {
  for (int i = 0; i < count; ++i) {
    if (const void* image = HeliExtChunk(data, rows[i].chunk)) object->CreateCollision(image, rows[i].kind, rows[i].slot);
  }
  object->ActionCollisionCreated();
  object->SetCollisionDisable(COL_DATA_ALL);
}

// ---- CEc400: motion ----

void CEc400::Joggle() {
  jogglePower(&_hc_tiltVelocity, &_hc_tiltForce);
  joggle(&_hc_tilt, &_hc_tiltVelocity);
  // Pitch and roll are rebuilt from the spring and the gun pitch each time, so anything else
  // written to these two axes is lost here.
  _ob_rotation.x = _hc_tilt.x + _hc_gunPitch.x;
  _ob_rotation.z = _hc_tilt.z + _hc_gunPitch.z;
}

void CEc400::TurnToPlayer(int immediate) { TurnToPlayer(immediate, _hc_pkg.Int(HELI_PARAM_TURN_LIMIT)); }
void CEc400::TurnToPlayerForGun() { TurnToPlayer(0, _hc_pkg.Int(HELI_PARAM_TURN_LIMIT) / 8); }
void CEc400::TurnToPlayerForLowActionEnd() { TurnToPlayer(0, _hc_pkg.Int(HELI_PARAM_TURN_LIMIT) / 4); }

// Eases the yaw by changing a stored turn speed, so successive calls depend on each other. A
// smaller limit lowers both the top speed and the acceleration, which is how the gun and
// low-action versions turn more slowly.
void CEc400::TurnToPlayer(int immediate, int limit) {
  if (immediate) {
    _ob_rotation.y = _hc_yawToPlayer;
    return;
  }
  const int d = AngleCalculateDifference(_hc_yawToPlayer, _ob_rotation.y, limit);
  // Reversing may use twice the acceleration: with a limit of 800 the cap is 100 while the speed
  // already points the right way and 200 while it does not.
  const int cap = (d >= 0) == (_hc_turnSpeed >= 0) ? limit / 8 : limit / 4;
  _hc_turnAccel = ClampInt(d, -std::abs(cap), std::abs(cap));
  _hc_turnSpeed += _hc_turnAccel;
  int speedCap = std::abs(limit);
  const int remaining = std::abs(uxRoundAngle(_hc_yawToPlayer - _ob_rotation.y));
  // Within 45 degrees the top speed shrinks in proportion to the angle left, so the turn does not
  // swing past the player. With a limit of 800 and 22.5 degrees left, the cap is about 400; at
  // zero it is 0.
  if (remaining < kEighthTurn) {
    const f32 limitDeg = static_cast<f32>(limit) * kDegreesPerUnit;
    const f32 remainingDeg = static_cast<f32>(remaining) * kDegreesPerUnit;
    speedCap = std::abs(static_cast<int>(kUnitsPerDegree * (limitDeg * remainingDeg / 45.0f)));
  }
  _hc_turnSpeed = ClampInt(_hc_turnSpeed, -speedCap, speedCap);
  _ob_rotation.y = uxRoundAngle(_ob_rotation.y + _hc_turnSpeed);
}

void CEc400::TurnBrake() {
  if (_hc_turnSpeed == 0) return;
  // Taking the smaller value keeps the brake from pushing the speed through zero. With a limit of
  // 750 the brake is 50, so a speed of 120 goes to 70, 20 and then 0.
  const int brake = std::min(std::abs(_hc_turnSpeed), std::abs(_hc_pkg.Int(HELI_PARAM_TURN_LIMIT) / kBrakeDivisor));
  _hc_turnSpeed += _hc_turnSpeed > 0 ? -brake : brake;
  _ob_rotation.y += _hc_turnSpeed;
}

void CEc400::TimerSet(s32* timer, unsigned int n) {
  // A timer holds the step frame at which it ends, not a countdown: 60 set at frame 30 stores 90,
  // and IsTimeGone is true from 90 on.
  if (timer) *timer = _hc_stepFrame + static_cast<s32>(n);
}

int CEc400::IsTimeGone(const s32* timer) const { return timer && _hc_stepFrame >= *timer; }

const s32 (*CEc400::GetThinkTablePointer(int n) const)[HELI_THINK_COLUMNS] {
  return HeliThinkTableOf(GetData(), _hc_variant, n);
}

// A missing table selects 0, so the wait is set to no frames at all.
void CEc400::SelectTimerSet(int n) { TimerSet(static_cast<unsigned int>(selectValue(GetThinkTablePointer(n)))); }

void CEc400::SelectActionStepSet(int n) {
  const auto table = GetThinkTablePointer(n);
  // Without a table there is no step to choose, so the helicopter goes to its death step instead
  // of a made-up one.
  if (!table) {
    SetActionStep(EC400_STEP_DEAD_START);
    return;
  }
  // The low byte is read as signed, so a table value of 0xFF means step -1.
  SetActionStep(static_cast<Ec400ActionStep>(static_cast<s8>(selectValue(table) & 0xFF)));
}

void CEc400::SelectActionStepSetByLife(int high, int low) { SelectActionStepSet(IsToChangeAction() ? low : high); }

// True only strictly below half, with the half rounded down: from a start of 101, 50 is still high
// life and 49 is low.
int CEc400::IsToChangeAction() const { return _ob_life < _hc_startLife / 2; }

// Each axis is tested alone, which makes the area square: with distance 100, an offset of 80 on
// both axes is inside although it is 113 away. Standing on the line counts as exceeded.
int CEc400::IsBoundaryLineExceeded(f32 distance) const {
  return std::fabs(_ob_position.x - _hc_centre.x) >= distance || std::fabs(_ob_position.z - _hc_centre.z) >= distance;
}

void CEc400::UpdateMatrix() {
  KdMatrixUnit(_ob_drawMatrix);
  KdMatrixTranslate(_ob_drawMatrix, &_ob_position);
  uxMatrixRotateZXY(_ob_drawMatrix, &_ob_rotation, nullptr);
  KdMatrixScale(_ob_drawMatrix, &_ob_scale);
}

// Uses yaw only and height 0, so whatever is placed with this matrix stays level on the ground
// while the body tilts and climbs.
void CEc400::UpdateMatrixEffect() {
  KdPoint ground = _ob_position;
  ground.y = 0.0f;
  KdMatrixUnit(_hc_effectMatrix);
  KdMatrixTranslate(_hc_effectMatrix, &ground);
  KdMatrixRotateY(_hc_effectMatrix, _ob_rotation.y);
  KdMatrixScale(_hc_effectMatrix, &_ob_scale);
}

void CEc400::MainControlCalculate() {
  CalculateWithPlayer();
  _hc_player = GetStagePlayer();
  _hc_playerDistance = _tb_distance;
  _hc_yawToPlayer = _tb_rotToPlayer.y;
  _hc_playerRelative = _tb_rotToPlayerDiff;
}

// Moves one frame round a circle of _hc_radius about the centre, drifting back to it when off it.
// Both the new position and the tilt force for Joggle come from here.
void CEc400::HighMoveCalc() {
  const f32 r = _hc_radius;
  if (_hc_circleSpeed.y == 0 || uxIsNearlyZero(r)) return;
  KdVector o{_ob_position.x - _hc_centre.x, 0.0f, _ob_position.z - _hc_centre.z, 0.0f};
  f32 l = VectorToLength(&o);
  // At the exact centre there is no direction to rotate, so a point on the circle along +x stands
  // in for the offset.
  if (uxIsNearlyZero(l)) {
    o = {r, 0.0f, 0.0f, 0.0f};
    l = r;
  }
  KdVector o2;
  uxRotateVectorByAngleY(&o2, &o, _hc_circleSpeed.y);
  KdVector a = o2, b = o;
  uxSetVectorLength(&a, r);
  uxSetVectorLength(&b, r);
  // The chord between the old and new directions at full radius gives the step length, so speed
  // stays the same however far off the circle the helicopter is.
  KdVector chord = a - b;
  const f32 d = VectorToLength(&chord);
  // t is 0 on the circle, positive inside and negative outside. With radius 100 and distance 50 it
  // is 0.5, mixing equal parts outward and along the circle; at 150 it is -0.5, which points the
  // outward part inward.
  const f32 t = std::clamp((r - l) / r, -1.0f, 1.0f);
  KdVector out = o;
  uxSetVectorLength(&out, d);
  KdVector step{out.x * t + chord.x * (1.0f - t), out.y * t + chord.y * (1.0f - t), out.z * t + chord.z * (1.0f - t),
                0.0f};
  uxSetVectorLength(&step, d);
  _ob_position.Add(&step);
  // The tilt follows the change in movement, not the movement itself, so steady flight in a
  // straight line would give no force.
  KdVector change = step - _hc_lastMove;
  const int gain = _hc_circleLimit > 0 ? std::abs(_hc_circleSpeed.y) * kCircleGain / _hc_circleLimit : 0;
  VectorXZtoRotateXZ(&_hc_tiltForce, &change, _ob_rotation.y, gain, gain);
  _hc_lastMove = step;
}

// ---- CEc400Parts ----

CEc400Parts::CEc400Parts(CEc400* owner, TlMultiModelData* data, int index, const KdVector* relative,
                         const KdRotation* angle, const KdRotation* speed)
    : TlTask(owner), _pt_owner(owner), _pt_data(data) {
  _pt_color.SetARGB(1.0f, 1.0f, 1.0f, 1.0f);
  // With a negative index or no package the part starts with an empty object, which Draw skips
  // while it has no model.
  if (index >= 0 && data) {
    _pt_object = new VdObject3D(data->GetModel(static_cast<s16>(index)), data->GetTexture(static_cast<s16>(index)));
  } else {
    _pt_object = new VdObject3D();
  }
  if (relative) _pt_relative = *relative;
  if (angle) _pt_angle = *angle;
  if (speed) {
    _pt_speed = *speed;
    _pt_max = *speed;
  }
}

CEc400Parts::~CEc400Parts() { delete _pt_object; }

int CEc400Parts::SetModel(int n) {
  _pt_object->SetModel(n >= 0 && _pt_data ? _pt_data->GetModel(static_cast<s16>(n)) : nullptr);
  return 1;
}

int CEc400Parts::SetTexture(int n) {
  _pt_object->SetTexture(n >= 0 && _pt_data ? _pt_data->GetTexture(static_cast<s16>(n)) : nullptr);
  return 1;
}

void CEc400Parts::Accelerate(const KdRotation* acceleration, const KdRotation* maximum) {
  if (!acceleration || !maximum) return;
  _pt_accel = *acceleration;
  _pt_max = *maximum;
  _pt_state = HELI_SPEED_ACCELERATE;
}

// Begins a two-stage stop carried out by MainOut. The acceleration must run against the present
// spin, and a null stopAngle keeps the one set before.
void CEc400Parts::Stop(const KdRotation* acceleration, const KdRotation* minimum, const KdRotation* stopAngle) {
  if (!acceleration || !minimum) return;
  _pt_accel = *acceleration;
  _pt_min = *minimum;
  if (stopAngle) _pt_stopAngle = *stopAngle;
  uxRoundRotation(&_pt_stopAngle);
  _pt_state = HELI_SPEED_STOP;
}

void CEc400Parts::MainOut() {
  switch (_pt_state) {
    case HELI_SPEED_ACCELERATE:
      _pt_speed.Add(&_pt_accel);
      uxLimitMaxRotation(&_pt_speed, &_pt_max);
      uxRotateLoop(&_pt_angle, &_pt_speed);
      if (uxIsEqualRotation(&_pt_speed, &_pt_max)) _pt_state = HELI_SPEED_CONSTANT;
      break;
    case HELI_SPEED_DECELERATE:
      _pt_speed.Add(&_pt_accel);
      uxLimitMinRotation(&_pt_speed, &_pt_min);
      uxRotateLoop(&_pt_angle, &_pt_speed);
      if (uxIsEqualRotation(&_pt_speed, &_pt_min)) _pt_state = HELI_SPEED_CONSTANT;
      break;
    case HELI_SPEED_STOP:
      _pt_speed.Add(&_pt_accel);
      uxLimitMinRotation(&_pt_speed, &_pt_min);
      // Until the minimum speed is reached the part just slows down. After that it turns at the
      // minimum, and the stop angle is tested each frame until the speed is zero; the constant
      // state then holds it still.
      if (!uxIsEqualRotation(&_pt_speed, &_pt_min)) {
        uxRotateLoop(&_pt_angle, &_pt_speed);
      } else {
        uxRotateStopIfPass(&_pt_angle, &_pt_speed, &_pt_stopAngle);
        if (uxIsZeroRotation(&_pt_speed)) _pt_state = HELI_SPEED_CONSTANT;
      }
      break;
    default: uxRotateLoop(&_pt_angle, &_pt_speed); break;
  }
}

void CEc400Parts::Draw() {
  if (!_pt_owner || !_pt_object->GetModel()) return;
  const int pushed = DrawControlEnvStart();
  alignas(16) f32 m[16];
  KdMatrixCopy(m, _pt_owner->GetDrawMatrix());
  // The offset comes before the spin, so the part turns about its own mounting point and not about
  // the helicopter's origin.
  KdMatrixTranslate(m, &_pt_relative);
  KdMatrixRotateY(m, _pt_angle.y);
  KdMatrixRotateZ(m, _pt_angle.z);
  KdMatrixRotateX(m, _pt_angle.x);
  _pt_object->Draw(m);
  DrawControlEnvEnd(pushed);
}

// Returns 1 only when the attributes were pushed. That value must go to DrawControlEnvEnd so that
// pushes and pops stay paired. Blending is applied only together with the material colour.
int CEc400Parts::DrawControlEnvStart() {
  if (!_pt_fog && !_pt_material) return 0;
  VdEnv* env = VdEnvGet();
  if (!env) return 0;
  env->PushAttribute();
  if (_pt_fog) env->EnableFog();
  if (_pt_material) {
    env->SetControl(0xFFFFFFFFu, VD_CONTROL_DIFFUSE_REPLACE);
    env->SetModelMaterial(&_pt_color);
    if (_pt_blend) {
      env->SetControl(0xFFFFFFFFu, VD_CONTROL_FORCE_BLEND_PARAM | VD_CONTROL_BLEND_1);
      env->SetBlendMode(_pt_blendMode);
    }
  }
  return 1;
}

void CEc400Parts::DrawControlEnvEnd(int pushed) {
  if (!pushed) return;
  if (VdEnv* env = VdEnvGet()) env->PopAttribute();
}
