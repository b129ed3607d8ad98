// "player00.tld" of the demo: the jointed figure with its hands and sword, the atlas, and a motion
// for every motion id the player code asks for, keyed in code. Ids without a motion of their own
// reuse the nearest one (the table below). Root motion, frame counts and loops stay as the player
// code and the demo walk expect them: walk 0.3, run 0.6, dashes 1.2 and the slowed walk 0.15 per
// frame along +z.
#include <cmath>
#include <numbers>

#include "demo_data.h"
#include "demo_figure.h"

namespace demo {
namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr f32 kTurn = 2 * kPi;

enum class Kind : u8 {
  kIdle, kWalk, kRun, kStrafeLeft, kStrafeRight, kWalkBack, kDash, kJump, kDoubleJump, kFall, kLanding,
  kSlashAcross, kSlashBack, kSlashDown, kThrust, kSpin, kThrow, kHurt, kFlung, kDown, kCast, kWall,
};

struct MotionRow {
  Kind kind;
  u16 frames;
  f32 step;  // root motion per frame along +z
};

// One row per motion id, 0 to 81.
constexpr MotionRow kMotions[] = {
    {Kind::kIdle, 30, 0},    // 0 idle (breathing)
    {Kind::kWall, 30, 0},    // 1 side wall, right: stand (reuses the wall pose)
    {Kind::kWall, 30, 0},    // 2 side wall, left: stand
    {Kind::kIdle, 30, 0},    // 3 locked-on idle
    {Kind::kIdle, 30, 0},    // 4 standing
    {Kind::kWall, 30, 0},    // 5 back wall: idle
    {Kind::kRun, 30, 0.6f},  // 6 run
    {Kind::kRun, 30, 0},     // 7 side wall, right: run
    {Kind::kRun, 30, 0},     // 8 side wall, left: run
    {Kind::kWalk, 30, 0.3f},  // 9 walk
    {Kind::kWalk, 30, 0.3f},  // 10 locked walk, front
    {Kind::kStrafeLeft, 30, 0},   // 11 locked walk, side (negative)
    {Kind::kStrafeRight, 30, 0},  // 12 locked walk, side (positive)
    {Kind::kWalkBack, 30, 0},     // 13 locked walk, back
    {Kind::kDash, 16, 1.2f},  // 14 locked dash, front
    {Kind::kDash, 30, 0},     // 15 locked dash, side (negative)
    {Kind::kDash, 30, 0},     // 16 locked dash, side (positive)
    {Kind::kDash, 30, 0},     // 17 locked dash, back
    {Kind::kDash, 16, 1.2f},  // 18 dash
    {Kind::kWalk, 30, 0.15f},  // 19 slowed walk
    {Kind::kFall, 30, 0},      // 20 fall; off a wall
    {Kind::kJump, 30, 0},      // 21 jump, no stick
    {Kind::kJump, 30, 0},      // 22 jump, front or sides
    {Kind::kJump, 30, 0},      // 23 jump, back
    {Kind::kLanding, 30, 0},   // 24 landing
    {Kind::kDoubleJump, 30, 0},  // 25 double jump, no stick
    {Kind::kDoubleJump, 30, 0},  // 26 double jump, front or sides
    {Kind::kDoubleJump, 30, 0},  // 27 double jump, back
    {Kind::kJump, 30, 0},        // 28 side wall, right: jump
    {Kind::kJump, 30, 0},        // 29 side wall, left: jump
    {Kind::kJump, 30, 0},        // 30 back wall: jump
    {Kind::kSlashAcross, 30, 0},  // 31 sword combo: first blow
    {Kind::kSlashBack, 30, 0},    // 32 second
    {Kind::kSlashDown, 30, 0},    // 33 third
    {Kind::kThrust, 30, 0},       // 34 fourth
    {Kind::kSpin, 30, 0},         // 35 finisher
    {Kind::kSlashAcross, 30, 0},  // 36 side wall, right: slash
    {Kind::kSlashBack, 30, 0},    // 37 side wall, left: slash
    {Kind::kThrow, 30, 0},        // 38 throw
    {Kind::kThrow, 30, 0},        // 39 throw, next
    {Kind::kThrow, 30, 0},        // 40 throw, next
    {Kind::kThrow, 30, 0},        // 41 side wall, right: throw
    {Kind::kThrow, 30, 0},        // 42 side wall, left: throw
    {Kind::kThrow, 30, 0},        // 43 back wall: throw right
    {Kind::kThrow, 30, 0},        // 44 back wall: throw left
    {Kind::kCast, 30, 0},         // 45 stab charge
    {Kind::kThrust, 30, 0},       // 46 stab
    {Kind::kCast, 30, 0},         // 47-51 spells
    {Kind::kCast, 30, 0},
    {Kind::kCast, 30, 0},
    {Kind::kCast, 30, 0},
    {Kind::kCast, 30, 0},
    {Kind::kSlashAcross, 30, 0},  // 52 back wall: slash right
    {Kind::kSlashBack, 30, 0},    // 53 back wall: slash left
    {Kind::kSlashDown, 30, 0},    // 54 air slash, rising
    {Kind::kSlashAcross, 30, 0},  // 55 air slash, falling
    {Kind::kSlashBack, 30, 0},    // 56 air slash, next
    {Kind::kSlashDown, 30, 0},    // 57 air slash, next
    {Kind::kSpin, 30, 0},         // 58 air slash, last
    {Kind::kSlashDown, 30, 0},    // 59 guard break
    {Kind::kThrow, 30, 0},        // 60 air throw
    {Kind::kThrow, 30, 0},        // 61 air throw, next
    {Kind::kCast, 30, 0},         // 62 air blast
    {Kind::kHurt, 30, 0},         // 63 damage
    {Kind::kHurt, 30, 0},         // 64-67 knock-backs by side
    {Kind::kHurt, 30, 0},
    {Kind::kHurt, 30, 0},
    {Kind::kHurt, 30, 0},
    {Kind::kFlung, 30, 0},        // 68 knocked flying
    {Kind::kDown, 30, 0},         // 69 landing from it
    {Kind::kFlung, 30, 0},        // 70 against a wall
    {Kind::kSlashBack, 30, 0},    // 71 flick
    {Kind::kDown, 30, 0},         // 72-81 down, dead and spare ids
    {Kind::kDown, 30, 0},
    {Kind::kDown, 30, 0},
    {Kind::kDown, 30, 0},
    {Kind::kIdle, 30, 0},
    {Kind::kIdle, 30, 0},
    {Kind::kIdle, 30, 0},
    {Kind::kIdle, 30, 0},
    {Kind::kIdle, 30, 0},
    {Kind::kIdle, 30, 0},
};
constexpr s16 kMotionIds = static_cast<s16>(sizeof kMotions / sizeof kMotions[0]);

// Motion ids whose rows loop: standing, idling, walking, running and the locked-on walks.
bool Loops(s16 id) { return id <= 13 || id == 19; }

f32 Ease(f32 t) { return t <= 0 ? 0 : t >= 1 ? 1 : t * t * (3 - 2 * t); }
// From a to b over the part of t from t0 to t1.
f32 Span(f32 t, f32 t0, f32 t1, f32 a, f32 b) { return a + (b - a) * Ease((t - t0) / (t1 - t0)); }

// The resting pose: arms a little out from the body, elbows and knees eased.
Pose Rest() {
  Pose p;
  p.joint[kShoulderR] = {0.05f, 0, -0.12f};
  p.joint[kShoulderL] = {0.05f, 0, 0.12f};
  p.joint[kElbowR] = {-0.25f, 0, 0};
  p.joint[kElbowL] = {-0.25f, 0, 0};
  p.joint[kKneeR] = {0.06f, 0, 0};
  p.joint[kKneeL] = {0.06f, 0, 0};
  return p;
}

// A stride: legs swing by `leg`, knees bend up to `knee`, arms swing against the legs by `arm`,
// two steps a cycle.
Pose Stride(f32 t, f32 leg, f32 knee, f32 arm, f32 lean, f32 bob) {
  Pose p = Rest();
  const f32 s = std::sin(kTurn * t), c = std::cos(kTurn * t);
  p.joint[kHipR][0] = -leg * s;
  p.joint[kHipL][0] = leg * s;
  p.joint[kKneeR][0] = knee * std::max(0.0f, -c) + 0.1f;
  p.joint[kKneeL][0] = knee * std::max(0.0f, c) + 0.1f;
  p.joint[kAnkleR][0] = -0.3f * leg * s;
  p.joint[kAnkleL][0] = 0.3f * leg * s;
  p.joint[kShoulderR][0] = arm * s;
  p.joint[kShoulderL][0] = -arm * s;
  p.joint[kChest][0] = -lean;
  p.joint[kChest][1] = 0.12f * arm * s;
  p.joint[kHips][1] = -0.1f * leg * s;
  p.lift = -bob * std::abs(std::cos(kTurn * t));
  return p;
}

Pose Idle(f32 t) {
  Pose p = Rest();
  const f32 b = std::sin(kTurn * t);
  p.joint[kChest][0] = 0.04f * b;
  p.joint[kNeck][0] = -0.03f * b;
  p.joint[kShoulderR][2] -= 0.04f * b;
  p.joint[kShoulderL][2] += 0.04f * b;
  p.lift = -0.03f * (1 + b);
  return p;
}

// Sideways steps: the legs swing apart and together about z.
Pose Strafe(f32 t, f32 side) {
  Pose p = Rest();
  const f32 s = std::abs(std::sin(kTurn * t));
  p.joint[kHipR][2] = -side * 0.35f * s;
  p.joint[kHipL][2] = side * 0.35f * s;
  p.joint[kKneeR][0] = 0.2f;
  p.joint[kKneeL][0] = 0.2f;
  p.joint[kShoulderR][0] = -0.5f;  // sword arm forward, on guard
  p.joint[kElbowR][0] = -0.8f;
  p.joint[kChest][1] = side * 0.2f;
  p.lift = -0.1f * s;
  return p;
}

// Crouch, spring up with arms raised, tuck at the top.
Pose Jump(f32 t) {
  Pose p = Rest();
  const f32 crouch = t < 0.15f ? Span(t, 0, 0.15f, 0, 1) : Span(t, 0.15f, 0.3f, 1, 0);
  const f32 tuck = Span(t, 0.3f, 0.6f, 0, 1);
  for (FigureNode hip : {kHipR, kHipL}) p.joint[hip][0] = -0.5f * crouch - 0.9f * tuck;
  for (FigureNode knee : {kKneeR, kKneeL}) p.joint[knee][0] = 1.0f * crouch + 1.4f * tuck;
  p.joint[kHipL][0] += 0.4f * tuck;
  p.joint[kShoulderR] = {-0.3f - 2.0f * (1 - crouch) * Span(t, 0.1f, 0.3f, 0, 1), 0, -0.3f};
  p.joint[kShoulderL] = {-0.3f - 2.0f * (1 - crouch) * Span(t, 0.1f, 0.3f, 0, 1), 0, 0.3f};
  p.joint[kChest][0] = -0.3f * crouch - 0.2f * tuck;
  p.lift = -0.8f * crouch;
  return p;
}

// A forward somersault over the motion, tucked.
Pose DoubleJump(f32 t) {
  Pose p = Rest();
  const f32 tuck = std::sin(kPi * std::min(1.0f, t * 1.4f));
  for (FigureNode hip : {kHipR, kHipL}) p.joint[hip][0] = -1.6f * tuck;
  for (FigureNode knee : {kKneeR, kKneeL}) p.joint[knee][0] = 2.0f * tuck;
  p.joint[kShoulderR][0] = p.joint[kShoulderL][0] = -1.2f * tuck;
  p.joint[kHips][0] = kTurn * Ease(std::min(1.0f, t * 1.4f));
  p.lift = 0.6f * tuck;
  return p;
}

Pose Fall(f32 t) {
  Pose p = Rest();
  const f32 w = 0.1f * std::sin(kTurn * 2 * t);
  p.joint[kShoulderR] = {-0.4f, 0, -1.1f - w};
  p.joint[kShoulderL] = {-0.4f, 0, 1.1f + w};
  p.joint[kHipR][0] = -0.5f;
  p.joint[kKneeR][0] = 0.9f;
  p.joint[kHipL][0] = 0.1f;
  p.joint[kKneeL][0] = 0.4f;
  return p;
}

Pose Landing(f32 t) {
  Pose p = Rest();
  const f32 k = t < 0.2f ? Span(t, 0, 0.2f, 0.4f, 1) : Span(t, 0.2f, 0.9f, 1, 0);
  for (FigureNode hip : {kHipR, kHipL}) p.joint[hip][0] = -0.9f * k;
  for (FigureNode knee : {kKneeR, kKneeL}) p.joint[knee][0] = 1.6f * k;
  for (FigureNode ankle : {kAnkleR, kAnkleL}) p.joint[ankle][0] = -0.7f * k;
  p.joint[kChest][0] = -0.5f * k;
  p.joint[kShoulderR][2] = -0.5f * k - 0.12f;
  p.joint[kShoulderL][2] = 0.5f * k + 0.12f;
  p.lift = -1.0f * k;
  return p;
}

// A lunge that holds low and leaning, then rises again as the dash fades out.
Pose Dash(f32 t) {
  Pose p = Rest();
  const f32 k = t < 0.15f ? Span(t, 0, 0.15f, 0, 1) : Span(t, 0.6f, 1.0f, 1, 0);
  p.joint[kChest][0] = -0.7f * k;
  p.joint[kNeck][0] = 0.5f * k;
  p.joint[kHipR][0] = -1.0f * k;
  p.joint[kKneeR][0] = 1.2f * k;
  p.joint[kHipL][0] = 0.6f * k;
  p.joint[kKneeL][0] = 0.5f * k;
  p.joint[kShoulderR] = {1.1f * k, 0, -0.3f};
  p.joint[kShoulderL] = {1.1f * k, 0, 0.3f};
  p.lift = -0.7f * k;
  return p;
}

// A sword blow: wind up to `from` (shoulder x, z and chest yaw), strike through to `to`, recover.
struct Swing {
  std::array<f32, 3> from, to;
};
Pose Blow(f32 t, const Swing& s) {
  Pose p = Rest();
  const f32 wind = Span(t, 0, 0.25f, 0, 1), strike = Span(t, 0.25f, 0.45f, 0, 1), back = Span(t, 0.65f, 1.0f, 0, 1);
  const f32 k = wind * (1 - back);
  for (int a = 0; a < 3; ++a) {
    const f32 v = s.from[a] + (s.to[a] - s.from[a]) * strike;
    if (a < 2) p.joint[kShoulderR][a] = p.joint[kShoulderR][a] * (1 - k) + v * k;
    else p.joint[kChest][1] = v * k;
  }
  p.joint[kElbowR][0] = -0.4f * k;
  p.joint[kHipR][0] = -0.5f * k;
  p.joint[kKneeR][0] = 0.5f * k;
  p.joint[kHipL][0] = 0.3f * k;
  p.joint[kShoulderL][2] = 0.5f * k;
  p.lift = -0.4f * k;
  return p;
}

Pose Spin(f32 t) {
  Pose p = Blow(t, {{-1.6f, -1.5f, 0.0f}, {-1.5f, -1.5f, 0.0f}});
  p.joint[kHips][1] = kTurn * Span(t, 0.2f, 0.7f, 0, 1);
  return p;
}

Pose Throw(f32 t) {
  Pose p = Rest();
  const f32 back = Span(t, 0, 0.3f, 0, 1), fling = Span(t, 0.3f, 0.45f, 0, 1), rest = Span(t, 0.6f, 1.0f, 0, 1);
  const f32 k = back * (1 - rest);
  p.joint[kShoulderR] = {(-2.6f + 1.8f * fling) * k - 0.05f * (1 - k) + 0.1f, 0, -0.2f};
  p.joint[kElbowR][0] = -1.2f * k * (1 - fling);
  p.joint[kChest][1] = (0.5f - 0.9f * fling) * k;
  p.joint[kShoulderL][0] = -0.8f * k;
  p.joint[kHipL][0] = -0.5f * k;
  p.joint[kKneeL][0] = 0.4f * k;
  return p;
}

Pose Hurt(f32 t) {
  Pose p = Rest();
  const f32 k = t < 0.2f ? Span(t, 0, 0.2f, 0, 1) : Span(t, 0.4f, 1.0f, 1, 0);
  p.joint[kChest][0] = 0.5f * k;
  p.joint[kNeck][0] = 0.4f * k;
  p.joint[kShoulderR] = {0.5f * k, 0, -0.6f * k - 0.12f};
  p.joint[kShoulderL] = {0.5f * k, 0, 0.6f * k + 0.12f};
  p.joint[kKneeR][0] = p.joint[kKneeL][0] = 0.4f * k;
  p.lift = -0.3f * k;
  return p;
}

Pose Flung(f32 t) {
  Pose p = Hurt(0.3f);
  p.joint[kHips][0] = 0.8f * Span(t, 0, 0.5f, 0, 1);
  p.joint[kHipR][0] = p.joint[kHipL][0] = -0.4f;
  return p;
}

Pose Down(f32 t) {
  Pose p = Rest();
  p.joint[kHips][0] = 1.4f * Span(t, 0, 0.3f, 0, 1);
  p.joint[kShoulderR][2] = -1.2f;
  p.joint[kShoulderL][2] = 1.2f;
  p.lift = -2.2f * Span(t, 0, 0.3f, 0, 1);
  return p;
}

Pose Cast(f32 t) {
  Pose p = Rest();
  const f32 k = t < 0.3f ? Span(t, 0, 0.3f, 0, 1) : Span(t, 0.7f, 1.0f, 1, 0);
  const f32 glow = 0.1f * std::sin(kTurn * 3 * t);
  p.joint[kShoulderR] = {-2.6f * k, 0, -0.4f * k - glow};
  p.joint[kShoulderL] = {-2.6f * k, 0, 0.4f * k + glow};
  p.joint[kChest][0] = 0.2f * k;
  p.joint[kNeck][0] = 0.3f * k;
  return p;
}

// Against a wall: leaning, one arm out to it.
Pose Wall(f32 t) {
  Pose p = Idle(t);
  p.joint[kChest][2] = 0.2f;
  p.joint[kShoulderL][2] = 1.3f;
  p.joint[kHipR][2] = -0.2f;
  return p;
}

Pose Posed(Kind kind, f32 t) {
  switch (kind) {
    case Kind::kIdle: return Idle(t);
    case Kind::kWalk: return Stride(t, 0.55f, 0.7f, 0.45f, 0.05f, 0.12f);
    case Kind::kRun: return Stride(t, 0.95f, 1.5f, 0.9f, 0.3f, 0.3f);
    case Kind::kStrafeLeft: return Strafe(t, 1);
    case Kind::kStrafeRight: return Strafe(t, -1);
    case Kind::kWalkBack: return Stride(1 - t, 0.4f, 0.6f, 0.3f, -0.05f, 0.1f);
    case Kind::kDash: return Dash(t);
    case Kind::kJump: return Jump(t);
    case Kind::kDoubleJump: return DoubleJump(t);
    case Kind::kFall: return Fall(t);
    case Kind::kLanding: return Landing(t);
    case Kind::kSlashAcross: return Blow(t, {{-1.5f, 1.2f, 0.6f}, {-1.4f, -1.1f, -0.7f}});
    case Kind::kSlashBack: return Blow(t, {{-1.4f, -1.1f, -0.7f}, {-1.5f, 1.1f, 0.6f}});
    case Kind::kSlashDown: return Blow(t, {{-3.0f, 0.0f, 0.2f}, {-0.6f, 0.0f, -0.1f}});
    case Kind::kThrust: return Blow(t, {{-0.6f, 0.3f, 0.5f}, {-1.6f, 0.0f, -0.4f}});
    case Kind::kSpin: return Spin(t);
    case Kind::kThrow: return Throw(t);
    case Kind::kHurt: return Hurt(t);
    case Kind::kFlung: return Flung(t);
    case Kind::kDown: return Down(t);
    case Kind::kCast: return Cast(t);
    case Kind::kWall: return Wall(t);
  }
  return Rest();
}

}  // namespace

std::vector<fixture::ByteVec> EnemyFigureMotions(f32 run_step) {
  // By id: idle, lost, appear, escape, run, 5-6, strafes, fall, 10, landing, 12-13, the attack
  // rows 14 to 19, avoids, 22, guard, knock-backs, knocked flying with its landings, dying, 33-35.
  constexpr Kind kKinds[] = {Kind::kIdle, Kind::kIdle, Kind::kLanding, Kind::kWalkBack, Kind::kRun, Kind::kWalk,
                             Kind::kDash, Kind::kStrafeRight, Kind::kStrafeLeft, Kind::kFall, Kind::kJump,
                             Kind::kLanding, Kind::kIdle, Kind::kIdle, Kind::kSlashAcross, Kind::kSlashBack,
                             Kind::kSlashDown, Kind::kThrust, Kind::kThrow, Kind::kSpin, Kind::kDash, Kind::kDash,
                             Kind::kJump, Kind::kWall, Kind::kHurt, Kind::kHurt, Kind::kHurt, Kind::kHurt,
                             Kind::kFlung, Kind::kDown, Kind::kFlung, Kind::kDown, Kind::kDown, Kind::kDown,
                             Kind::kDown, Kind::kDown};
  std::vector<fixture::ByteVec> out;
  for (Kind k : kKinds) {
    const bool loops = k == Kind::kIdle || k == Kind::kRun || k == Kind::kWalk || k == Kind::kStrafeLeft ||
                       k == Kind::kStrafeRight || k == Kind::kWall;
    const f32 step = k == Kind::kRun ? run_step : k == Kind::kWalk ? run_step / 2 : 0.0f;
    out.push_back(fixture::BuildVmot(FigureMotion(30, step, [&](f32 t) { return Posed(k, loops ? t : t * 30.0f / 29.0f); })));
  }
  return out;
}

// The lock-on marker's picture (the package's last texture set, drawn on a quad spinning over the
// target): a gold sight of 64 x 64, a ring with four ticks pointing in at its centre and a dot
// there; everything else is transparent (palette entry 0).
fixture::ByteVec LockOnSight() {
  constexpr int kSide = 64;
  constexpr f32 kCentre = (kSide - 1) / 2.0f;
  const std::vector<texfix::Rgba> palette = {{0, 0, 0, 0}, {0xF0, 0xB0, 0x30, 0x80}, {0xFF, 0xF0, 0xA0, 0x80}};
  std::vector<u8> texels(kSide * kSide, 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const f32 dx = static_cast<f32>(x) - kCentre, dy = static_cast<f32>(y) - kCentre;
      const f32 r = std::sqrt(dx * dx + dy * dy);
      const bool ring = r >= 22.0f && r <= 28.0f;
      const bool tick = (std::abs(dx) <= 1.5f && r >= 10.0f && r < 22.0f) || (std::abs(dy) <= 1.5f && r >= 10.0f && r < 22.0f);
      const bool dot = r <= 3.0f;
      if (ring || tick) texels[static_cast<size_t>(y * kSide + x)] = r >= 24.0f && r <= 26.0f ? 2 : 1;
      if (dot) texels[static_cast<size_t>(y * kSide + x)] = 2;
    }
  }
  return texfix::VtexContainer({texfix::VtsfChunk(texfix::Native8(kSide, kSide, palette, texels))});
}

// The sword combo's motions and the power row their blows use.
constexpr s16 kFirstBlow = 31, kLastBlow = 35;
constexpr u8 kBlowPower = 1;
constexpr u16 kBlowFrom = 4, kBlowTo = 20;

fixture::PlayerPackage DemoPlayer() {
  fixture::PlayerPackage p;
  using P = fixture::PlayerPackage;
  // A push beyond the pads' dead zone (64) up to 100 walks; a stronger push runs.
  p.performance.Int(P::kWalkTilt, 100);
  // Every blow (sword and thrown weapon) takes 1 life; the sword combo's row more (below).
  for (fixture::PlayerPowerRow& r : p.powers) r.life = 1;
  // Stage 2 wakes the sword, which drains the slash gauge a point a frame and then the life: a
  // gauge of 3000 lasts through both halls of the demo road.
  p.object.second = 3000;
  // The figure's nodes for the hands, the neck, the thrown weapon and the item drain.
  p.object.hit_node = kChest;
  p.performance.Int(P::kHandRightNode, kHandR);
  p.performance.Int(P::kHandLeftNode, kHandL);
  p.performance.Int(P::kThrowNode, kHandR);
  p.performance.Int(P::kThrowNode + 4, kHandL);
  p.performance.Int(P::kNeckNode, kNeck);
  p.performance.Int(P::kDrainNode, kDrain);
  // Model 0 the body, 1 the thrown sword, 2 to 4 the left hands, 5 to 7 the right hands (with
  // the sword). Texture set n goes with model n: the atlas for all of them.
  p.models[0] = fixture::BuildVmdl(FigureBody());
  p.models[1] = fixture::BuildVmdl(FigureHand(false, true));
  for (u32 m = 2; m <= 7; ++m) p.models[m] = fixture::BuildVmdl(FigureHand(true, m >= 5));
  for (u32 t = 0; t <= 7; ++t) p.textures[t] = FigureAtlas();
  p.textures[8] = LockOnSight();
  p.motion_data.clear();
  p.motions.clear();
  for (s16 id = 0; id < kMotionIds; ++id) {
    const MotionRow& m = kMotions[id];
    const bool loops = Loops(id);
    p.motion_data.push_back(fixture::BuildVmot(FigureMotion(m.frames, m.step, [&](f32 t) {
      // A motion that does not loop ends on its last pose rather than wrapping to its first.
      return Posed(m.kind, loops ? t : t * static_cast<f32>(m.frames) / static_cast<f32>(m.frames - 1));
    })));
    fixture::PlayerMotionRow row;
    row.id = id;
    row.loop = loops ? 1 : 0;
    if (id >= kFirstBlow && id <= kLastBlow) {
      row.power = kBlowPower;
      row.mark = {kBlowFrom, kBlowTo};  // the frames in which a blow can land
    } else if (m.kind >= Kind::kSlashAcross && m.kind <= Kind::kSpin) {
      // Other sword blows land while they strike through (a quarter to nearly half of their frames).
      row.mark[0] = static_cast<u16>(m.frames / 4);
      row.mark[1] = static_cast<u16>(m.frames * 9 / 20);
    }
    p.motions.push_back(row);
  }
  // The sword combo's blows cut: enough to fell the hall's soldier at one stroke.
  p.powers[kBlowPower].life = 100;
  p.powers[kBlowPower].attribute = 1;  // a light blow
  // A blow lands once: the struck enemy takes no more of it until it recovers or the next blow.
  p.powers[kBlowPower].damage_off_stop = 1;
  return p;
}

}  // namespace demo
