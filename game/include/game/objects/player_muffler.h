// CPlayerMuffler: the player's long scarf. Five strands of chained points hang from nodes of the
// body's model; a small cloth step each frame (anchors, gravity, a length constraint, damped
// velocities, the body's map push and an optional wind) moves them, and they are drawn as
// textured strips between neighbouring strands.
#pragma once
#include "kaldo/kd_math.h"

class CPlayer;
class VdObject3D;
class VdTexture;

inline constexpr int MUFFLER_STRANDS = 5;
inline constexpr int MUFFLER_ANCHOR_FRAME_NODE = 19;
inline constexpr f32 MUFFLER_GRAVITY = -0.05f;
inline constexpr f32 MUFFLER_VELOCITY_DAMPING = 0.24f;
inline constexpr f32 MUFFLER_FORCE_DAMPING = 0.4f;
// Damping of the event figure's scarf (both factors).
inline constexpr f32 MUFFLER_SOFT_DAMPING = 0.1f;
// Part of the body's map push that drags the free points.
inline constexpr f32 MUFFLER_DRIFT = 0.9f;

class CPlayerMuffler {
 public:
  // The player's scarf: its body, and the extra texture of its model package.
  explicit CPlayerMuffler(CPlayer* owner);
  // A scarf on another body (the event figure), with soft damping.
  CPlayerMuffler(VdObject3D* object, KdPoint* position, KdRotation* rotation, KdScale* scale, VdTexture* texture);
  ~CPlayerMuffler();
  CPlayerMuffler(const CPlayerMuffler&) = delete;
  CPlayerMuffler& operator=(const CPlayerMuffler&) = delete;

  // Every strand hangs straight down from its anchor, one segment a point, at rest.
  void ResetMufflerPosition();
  void ResetWind() { _mf_wind = KdVector{0.0f, 0.0f, 0.0f, 0.0f}; }
  // The wind of the next step only.
  void SetWind(const KdVector* wind) { _mf_wind = *wind; }
  void Main();
  void Draw();

  int GetPointsPerStrand() const { return _mf_points; }
  int GetStrands() const { return _mf_strands; }
  f32 GetSegmentLength() const { return _mf_segment; }
  f32 GetVelocityDamping() const { return _mf_velocityDamping; }
  f32 GetForceDamping() const { return _mf_forceDamping; }
  // Point p of strand s; null outside the strands.
  const KdPoint* GetPoint(int strand, int point) const;
  const KdVector* GetVelocity(int strand, int point) const;
  // The world position of a strand's anchor now; 0 when the body lacks its nodes.
  int GetAnchor(int strand, KdPoint* out);
  // 1 once a step found every anchor on the body (until then nothing is drawn).
  int GetHung() const { return _mf_hung; }

 private:
  void _initialize();
  int _anchorFrame(f32 m[16]);
  int _node(f32 m[16], int node);

  CPlayer* _mf_owner = nullptr;
  KdPoint* _mf_point = nullptr;
  KdVector* _mf_velocity = nullptr;
  s32 _mf_points = 0;
  s32 _mf_strands = MUFFLER_STRANDS;
  f32 _mf_segment = 0.0f;
  f32 _mf_gravity = MUFFLER_GRAVITY;
  f32 _mf_velocityDamping = MUFFLER_VELOCITY_DAMPING;
  f32 _mf_forceDamping = MUFFLER_FORCE_DAMPING;
  KdVector _mf_wind{0.0f, 0.0f, 0.0f, 0.0f};
  VdObject3D* _mf_object = nullptr;
  KdPoint* _mf_position = nullptr;
  KdRotation* _mf_rotation = nullptr;
  KdScale* _mf_scale = nullptr;
  VdTexture* _mf_texture = nullptr;
  s32 _mf_hung = 0;
};
