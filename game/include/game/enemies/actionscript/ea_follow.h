// Followers of the enemy-action engine: the damped pendulum that smooths turning, the movement
// record (position, direction, velocity, homing) and the boundary volumes scripts branch on.
#pragma once
#include "game/enemies/actionscript/ea_math.h"

// A damped pendulum drawing a value toward a target, in turns (1.0 = 65536 units). A new follower
// is all zero.
class EaAu2TgtFuriko {
 public:
  void MoveStart() { moving = 1; }
  void SetTgt(f32 t) { target = t; }
  void CrntParaSet(f32 c) { current = c; }
  // Spread a and damping b; a spread at or below 0 (or NaN) is refused, the old values kept.
  void CtrlParaSet(f32 a, f32 b);
  // All five at once; refused as a whole when a is at or below 0.
  void AllParaSet(f32 c, f32 v, f32 t, f32 a, f32 b);
  // One step toward the target; the current value, unchanged while not moving.
  f32 TaskProc();

  s32 moving = 0;
  f32 current = 0.0f;
  f32 velocity = 0.0f;
  f32 target = 0.0f;
  f32 spread = 0.0f;   // A
  f32 damping = 0.0f;  // B
};

// The turning parameters a movement record starts with.
inline constexpr f32 EA_DIR_FURIKO_A = 0.35f;
inline constexpr f32 EA_DIR_FURIKO_B = 0.45f;

// Position, direction and velocity of a scripted object, and its homing on a target. A new record
// is cleared.
class EaAu2Movement {
 public:
  // Everything zero, the turning parameters 0.35 and 0.45 (given to the yaw follower too).
  void Clear();
  // Places the object and aims its velocity along its direction at speed s.
  void AllPosSet(const GStXyz* p, const GStXyz* r, f32 s);
  // Aims the horizontal velocity along the direction; |s| < 0.001 stops it. Vertical stays.
  void HSpeedSet(f32 s);
  void VSpeedSet(f32 v) { velocity.y = v; }
  // One frame of motion.
  void Serv();
  void RealTrnSet(const GStXyz* p);
  // Turns the yaw a pendulum step toward the target (away from it when reverse is not 0).
  void TgtDirTuibi(const GStXyz* target, int reverse);
  // Refused (old values kept) when a is at or below 0.
  void DirFurikoSet(f32 a, f32 b);
  // The yaw follower stopped at the current yaw, velocity and target 0.
  void DirFurikoInit();

  GStXyz position;
  GStXyz direction;
  GStXyz velocity;
  f32 h_speed = 0.0f;
  f32 extra_vertical = 0.0f;
  f32 roll_offset = 0.0f;
  GStXyz served_position;
  GStXyz target_position;
  GStXyz target_vector;
  GStXyz target_angles;
  EaAu2TgtFuriko yaw_follower{0, 0.0f, 0.0f, 0.0f, EA_DIR_FURIKO_A, EA_DIR_FURIKO_B};
  f32 homing_yaw = 0.0f;
  f32 dir_a = EA_DIR_FURIKO_A;
  f32 dir_b = EA_DIR_FURIKO_B;
};

// One boundary volume: a sphere that can be switched on, with the result of the last test.
struct StEeAu2BndInf {
  s32 on = 0;
  s32 index = 0;
  GStXyz centre;
  f32 radius = 0.0f;
  f32 distance = 0.0f;
  f32 ratio = 0.0f;  // distance / radius
  s32 hit = 0;
};

// The volumes of one engine, over an array it owns.
class EaAu2BndMng {
 public:
  // Takes the array, clears it and numbers the volumes 0 to count-1.
  void Form(StEeAu2BndInf* volumes, int count);
  // Every volume off.
  void Clear();
  // Switches volume `index` on; an index outside the array is ignored.
  void BndSet(int index, const GStXyz* centre, f32 radius);
  // The smallest volume holding p (the later one among equal radii), or -1.
  int BndCheck(const GStXyz* p);

  StEeAu2BndInf* volumes = nullptr;
  s32 count = 0;
};
