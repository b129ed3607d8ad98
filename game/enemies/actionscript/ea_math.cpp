// Vector and angle helpers of the enemy-action engine, and its random stream over the fixed table.
#include "game/enemies/actionscript/ea_math.h"

#include "kaldo/kd_math.h"
#include "kaldo/kd_matrix.h"

namespace {

// An angle in units, any sign, as a signed value of one turn: -32768 to 32767.
f32 SignedTurn(int a) {
  const int u = a & 0xFFFF;
  return static_cast<f32>(u >= 0x8000 ? u - 0x10000 : u);
}

}  // namespace

void EaAu0Mc_VectorGet(const GStXyz* a, const GStXyz* b, GStXyz* out) {
  out->x = a->x - b->x;
  out->y = a->y - b->y;
  out->z = a->z - b->z;
}

f32 EaAu0Mc_LengthGet(const GStXyz* a, const GStXyz* b) {
  GStXyz d;
  EaAu0Mc_VectorGet(a, b, &d);
  return KdSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void EaAu0Mc_Vector2FAng(const GStXyz* vector, GStXyz* out) {
  // The angles of the direction the vector comes from, turned half a turn in yaw: the
  // convention the engine's rotations use for "facing along".
  const f32 x = -vector->x;
  const f32 y = -vector->y;
  const f32 z = -vector->z;
  const f32 h = KdSqrt(x * x + z * z);
  const int pitch = (y == 0.0f && h == 0.0f) ? 0 : KdArcTan2(y, h);
  const int yaw = (x == 0.0f && z == 0.0f) ? 0 : KdArcTan2(x, z) + 0x8000;
  out->x = SignedTurn(pitch);
  out->y = SignedTurn(yaw);
  out->z = 0.0f;
}

void EaAu0Mc_SpeedFangToVec(f32 speed, const GStXyz* angles, GStXyz* out) {
  f32 m[16];
  KdMatrixUnit(m);
  KdMatrixRotateXYZ(m, KdF32S32(angles->x), KdF32S32(angles->y), KdF32S32(angles->z));
  KdVector v;
  v.Set(0.0f, 0.0f, speed, 0.0f);
  KdMatrixCalcVector(&v, m, &v);
  out->x = v.x;
  out->y = v.y;
  out->z = v.z;
}

EaAu1Random rand_sys;

u32 EaAu1Random::Get() {
  last_index = next_index;
  last_value = static_cast<s32>(rand_tb[next_index]);
  next_index = (next_index + 1) & static_cast<s32>(EA_RAND_TB_SIZE - 1);
  return static_cast<u32>(last_value);
}

void EaAu1Random::SeedCrntSet(int n) {
  last_index = next_index = n & static_cast<int>(EA_RAND_TB_SIZE - 1);
}

u32 EaAu1Random_Get() { return rand_sys.Get(); }

u32 EaAu1Random_MaxGet(u32 n) { return (n * rand_sys.Get()) >> 11; }

void EaAu1Random_SeedCrntSet(int n) { rand_sys.SeedCrntSet(n); }
