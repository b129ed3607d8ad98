// Numeric layer under the enemy-action engine: its vector type, vector and angle helpers, and the
// engine's own random stream (a fixed table read cyclically). Angles are 65536 units a turn, held
// in floats.
#pragma once
#include "kaldo/kd_types.h"

// Positions, vectors and angle triples (pitch x, yaw y, roll z).
struct GStXyz {
  f32 x = 0.0f;
  f32 y = 0.0f;
  f32 z = 0.0f;
};

// out = a - b.
void EaAu0Mc_VectorGet(const GStXyz* a, const GStXyz* b, GStXyz* out);
// The length of a - b.
f32 EaAu0Mc_LengthGet(const GStXyz* a, const GStXyz* b);
// Pitch and yaw (signed, -32768 to 32767) of a vector, roll 0; a zero vector gives 0, 0.
void EaAu0Mc_Vector2FAng(const GStXyz* vector, GStXyz* out);
// The point (0, 0, speed) turned by the angles (converted toward zero) in X-Y-Z order.
void EaAu0Mc_SpeedFangToVec(f32 speed, const GStXyz* angles, GStXyz* out);

inline constexpr u32 EA_RAND_TB_SIZE = 2048;
// The values the stream reads, each below 2048.
extern const u32 rand_tb[EA_RAND_TB_SIZE];

// The engine's random stream: table entries read one after another, wrapping at the end.
class EaAu1Random {
 public:
  // The entry at the next index; the index then advances.
  u32 Get();
  // Both indices := n modulo the table size.
  void SeedCrntSet(int n);

  s32 last_index = 0;
  s32 next_index = 0;
  s32 last_value = 0;
};

// The one stream every script random choice draws from.
extern EaAu1Random rand_sys;

u32 EaAu1Random_Get();
// 0 to n-1 (0 for n = 0): n times the next value, in unsigned 32 bits, shifted right by 11.
u32 EaAu1Random_MaxGet(u32 n);
void EaAu1Random_SeedCrntSet(int n);
