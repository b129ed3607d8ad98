// The pendulum follower, the movement record with its homing, and the boundary volumes.
#include "game/enemies/actionscript/ea_follow.h"

#include <cmath>

#include "kaldo/kd_math.h"

namespace {

constexpr f32 kPi = 3.1415927f;
// Strength of the pendulum's pull, kept in double as the step multiplies it.
constexpr double kFurikoForce = 0.08166666666666668;
// The push given near half a turn, where the sine vanishes.
constexpr f32 kHalfTurnPush = 1.0f / 180.0f;
// The band of the target difference (65536 units a turn) taken as "opposite".
constexpr int kHalfTurnLow = 30949;
constexpr int kHalfTurnHigh = 34588;
// Speeds below this (either sign) stop horizontal motion.
constexpr f32 kStopSpeed = 0.001f;
// Yaw differences (units) below this in size end the homing.
constexpr f32 kHomingDeadBand = 10.0f;
constexpr f32 kUnitsPerTurn = 65536.0f;

}  // namespace

void EaAu2TgtFuriko::CtrlParaSet(f32 a, f32 b) {
  if (!(a > 0.0f)) return;  // the step divides by a
  spread = a;
  damping = b;
}

void EaAu2TgtFuriko::AllParaSet(f32 c, f32 v, f32 t, f32 a, f32 b) {
  if (!(a > 0.0f)) return;
  current = c;
  velocity = v;
  target = t;
  spread = a;
  damping = b;
}

f32 EaAu2TgtFuriko::TaskProc() {
  if (!moving) return current;
  const f32 d = target - current;
  const int a = KdF32S32(d * kUnitsPerTurn) & 0xFFFF;
  f32 force = static_cast<f32>(kFurikoForce * static_cast<double>(std::sin(kPi * 2.0f * d)));
  if (a >= kHalfTurnLow && a < kHalfTurnHigh) force = force <= 0.0f ? -kHalfTurnPush : kHalfTurnPush;
  velocity = (velocity + force) * damping;
  current = current + velocity / (kPi * 2.0f * spread);
  return current;
}

void EaAu2Movement::Clear() { *this = EaAu2Movement(); }

void EaAu2Movement::AllPosSet(const GStXyz* p, const GStXyz* r, f32 s) {
  position = served_position = *p;
  direction = *r;
  h_speed = s;
  EaAu0Mc_SpeedFangToVec(s, r, &velocity);
  extra_vertical = 0.0f;
  target_angles = *r;
  DirFurikoInit();
}

void EaAu2Movement::HSpeedSet(f32 s) {
  h_speed = s;
  if (s > -kStopSpeed && s < kStopSpeed) {
    velocity.x = velocity.z = 0.0f;
    return;
  }
  GStXyz v;
  EaAu0Mc_SpeedFangToVec(s, &direction, &v);
  velocity.x = v.x;
  velocity.z = v.z;
}

void EaAu2Movement::Serv() {
  position.x += velocity.x;
  position.y += velocity.y + extra_vertical;
  position.z += velocity.z;
  served_position = position;
}

void EaAu2Movement::RealTrnSet(const GStXyz* p) { position = served_position = *p; }

void EaAu2Movement::TgtDirTuibi(const GStXyz* target, int reverse) {
  target_position = *target;
  EaAu0Mc_VectorGet(target, &position, &target_vector);
  if (reverse) {
    target_vector.x = -target_vector.x;
    target_vector.y = -target_vector.y;
    target_vector.z = -target_vector.z;
  }
  EaAu0Mc_Vector2FAng(&target_vector, &target_angles);
  // Not wrapped: the sine of the pendulum takes the short way round.
  const f32 d = target_angles.y - direction.y;
  if (d > -kHomingDeadBand && d < kHomingDeadBand) {
    direction.y = homing_yaw;
    return;
  }
  yaw_follower.SetTgt(d / kUnitsPerTurn);
  yaw_follower.CrntParaSet(0.0f);
  yaw_follower.MoveStart();
  const f32 v = yaw_follower.TaskProc();
  homing_yaw = direction.y + static_cast<f32>(KdF32S32(kUnitsPerTurn * v));
  direction.y = homing_yaw;
}

void EaAu2Movement::DirFurikoSet(f32 a, f32 b) {
  if (!(a > 0.0f)) return;
  dir_a = a;
  dir_b = b;
  yaw_follower.CtrlParaSet(a, b);
}

void EaAu2Movement::DirFurikoInit() {
  homing_yaw = direction.y;
  yaw_follower.AllParaSet(direction.y / kUnitsPerTurn, 0.0f, 0.0f, dir_a, dir_b);
}

void EaAu2BndMng::Form(StEeAu2BndInf* array, int n) {
  volumes = array;
  count = n > 0 ? n : 0;
  for (int i = 0; i < count; ++i) {
    volumes[i] = StEeAu2BndInf{};
    volumes[i].index = i;
  }
}

void EaAu2BndMng::Clear() {
  for (int i = 0; i < count; ++i) volumes[i].on = 0;
}

void EaAu2BndMng::BndSet(int index, const GStXyz* centre, f32 radius) {
  if (index < 0 || index >= count) return;
  StEeAu2BndInf& v = volumes[index];
  v.on = 1;
  v.centre = *centre;
  v.radius = radius;
}

int EaAu2BndMng::BndCheck(const GStXyz* p) {
  int found = -1;
  f32 smallest = 0.0f;
  for (int i = 0; i < count; ++i) {
    StEeAu2BndInf& v = volumes[i];
    v.hit = 0;
    if (!v.on) {
      v.distance = v.ratio = 0.0f;
      continue;
    }
    v.distance = EaAu0Mc_LengthGet(p, &v.centre);
    v.ratio = v.distance / v.radius;
    if (v.ratio <= 1.0f && (found < 0 || v.radius <= smallest)) {
      found = i;
      smallest = v.radius;
    }
  }
  if (found >= 0) volumes[found].hit = 1;
  return found;
}
