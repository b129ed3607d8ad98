// The player's scarf: per-character sizes, the anchors on the body's nodes, the cloth step and the
// three-pass strips drawn between neighbouring strands.
#include "game/objects/player_muffler.h"

#include <iterator>

#include "game/etc_util.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/objects/object_fade.h"
#include "game/objects/player.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_primitive.h"

namespace {

// Points per strand and segment length by character (0 also for numbers above 2).
struct MufflerSize {
  s32 points;
  f32 segment;
};
// The first point is the anchor, so 20 points of 0.5 hang 9.5 long, 10 of 0.4 hang 3.6 and 12 of
// 0.4 hang 4.4.
constexpr MufflerSize kSizes[] = {{20, 0.5f}, {10, 0.4f}, {12, 0.4f}};

// The strands' anchor nodes and their offsets in the anchor frame (node 19).
struct MufflerAnchor {
  int node;
  KdPoint offset;
};
// The index here is the strand number that kStrips refers to.
constexpr MufflerAnchor kAnchors[MUFFLER_STRANDS] = {
    {20, {-0.41f, -0.84f, 0.12f, 0.0f}}, {22, {0.02f, -0.82f, -0.44f, 0.0f}}, {21, {0.25f, -0.88f, -0.02f, 0.0f}},
    {13, {0.2f, -0.92f, 0.18f, 0.0f}},   {14, {0.13f, -1.0f, 0.62f, 0.0f}},
};
// The node the strips start from.
constexpr int kStripStartNode = 20;
// Strands paired by the strips; for the first two A takes the larger across coordinate.
struct Strip {
  int a, b;
  bool aLarger;
};
// From edge to edge the strands lie in the order 1, 2, 0, 3, 4. The flag keeps the texture
// continuous: strand 2 has the same across coordinate in the first and second strips.
constexpr Strip kStrips[] = {{2, 1, true}, {0, 2, true}, {0, 3, false}, {3, 4, false}};
// Sizes the vertex array in Draw, so it should not be less than the largest point count in kSizes.
constexpr int kMaxPoints = 20;
constexpr f32 kTexEnd = 0.99f;
constexpr int kBlendMode = 3;
constexpr unsigned kControlBits = 0x2000000;
constexpr unsigned kSortGroup = 131;

KdPoint Add(const KdPoint& p, const KdVector& v) { return {p.x + v.x, p.y + v.y, p.z + v.z, p.w}; }

}  // namespace

// The object, position, rotation and scale are kept as pointers into the owner, so the scarf
// follows its movement without copying, and the owner has to outlive it.
CPlayerMuffler::CPlayerMuffler(CPlayer* owner) {
  _initialize();
  _mf_owner = owner;
  if (!owner) return;
  _mf_object = owner->GetObject();
  _mf_position = owner->GetPosition();
  _mf_rotation = owner->GetRotation();
  _mf_scale = owner->GetScale();
  _mf_texture = owner->GetData() ? owner->GetData()->GetExtraTexture() : nullptr;
}

// Hangs a scarf on a bare object. There is no owner whose movement could drag it, and the softer
// damping replaces the values _initialize has just set.
CPlayerMuffler::CPlayerMuffler(VdObject3D* object, KdPoint* position, KdRotation* rotation, KdScale* scale,
                               VdTexture* texture) {
  _initialize();
  _mf_object = object;
  _mf_position = position;
  _mf_rotation = rotation;
  _mf_scale = scale;
  _mf_texture = texture;
  _mf_velocityDamping = MUFFLER_SOFT_DAMPING;
  _mf_forceDamping = MUFFLER_SOFT_DAMPING;
}

CPlayerMuffler::~CPlayerMuffler() {
  if (_mf_point) FreeHeap(reinterpret_cast<void**>(&_mf_point));
  if (_mf_velocity) FreeHeap(reinterpret_cast<void**>(&_mf_velocity));
}

void CPlayerMuffler::_initialize() {
  const u8 pc = GetPlayingPCNo();
  // Character numbers past the table use the first size.
  const MufflerSize& size = kSizes[pc < std::size(kSizes) ? pc : 0];
  _mf_points = size.points;
  _mf_segment = size.segment;
  _mf_strands = MUFFLER_STRANDS;
  _mf_gravity = MUFFLER_GRAVITY;
  _mf_velocityDamping = MUFFLER_VELOCITY_DAMPING;
  _mf_forceDamping = MUFFLER_FORCE_DAMPING;
  ResetWind();
  // The buffers hold points times points entries while strands times points are used: 100 against
  // 50 for 10 points. A size with fewer points than the 5 strands would therefore be too small.
  const u32 entries = static_cast<u32>(_mf_points * _mf_points);
  void* p = nullptr;
  void* v = nullptr;
  if (EtcHeapAlloc(&p, entries * sizeof(KdPoint), 0) == 1) _mf_point = static_cast<KdPoint*>(p);
  if (EtcHeapAlloc(&v, entries * sizeof(KdVector), 0) == 1) _mf_velocity = static_cast<KdVector*>(v);
}

// Strands lie one after another in a flat array: with 10 points each, point 3 of strand 2 is entry
// 23. Out-of-range numbers give null.
const KdPoint* CPlayerMuffler::GetPoint(int strand, int point) const {
  if (!_mf_point || strand < 0 || strand >= _mf_strands || point < 0 || point >= _mf_points) return nullptr;
  return &_mf_point[strand * _mf_points + point];
}

const KdVector* CPlayerMuffler::GetVelocity(int strand, int point) const {
  if (!_mf_velocity || strand < 0 || strand >= _mf_strands || point < 0 || point >= _mf_points) return nullptr;
  return &_mf_velocity[strand * _mf_points + point];
}

// The matrix starts as unit, and the answer is 0 without an object or when the node cannot be
// converted.
int CPlayerMuffler::_node(f32 m[16], int node) {
  KdMatrixUnit(m);
  return _mf_object && _mf_object->GetNodeConverted(m, _mf_position, _mf_rotation, _mf_scale, node);
}

int CPlayerMuffler::_anchorFrame(f32 m[16]) { return _node(m, MUFFLER_ANCHOR_FRAME_NODE); }

int CPlayerMuffler::GetAnchor(int strand, KdPoint* out) {
  if (strand < 0 || strand >= _mf_strands) return 0;
  alignas(16) f32 frame[16];
  alignas(16) f32 node[16];
  // A body without the scarf's nodes has nowhere to hang it.
  if (!_anchorFrame(frame) || !_node(node, kAnchors[strand].node)) return 0;
  KdPoint at;
  KdMatrixGetTranslate(&at, node);
  // The offset is turned by the common anchor frame and added to the position of the strand's own
  // node, so the offsets share one orientation.
  const KdVector offset{kAnchors[strand].offset.x, kAnchors[strand].offset.y, kAnchors[strand].offset.z, 0.0f};
  KdVector turned;
  KdMatrixCalcVector(&turned, frame, &offset);
  *out = Add(at, turned);
  out->w = 1.0f;
  return 1;
}

// Lets each strand hang straight down from where its first point stands, at rest. With a segment
// of 0.4, point 3 ends up 1.2 below the first.
void CPlayerMuffler::ResetMufflerPosition() {
  if (!_mf_point || !_mf_velocity) return;
  for (int s = 0; s < _mf_strands; ++s) {
    KdPoint* p = &_mf_point[s * _mf_points];
    KdVector* v = &_mf_velocity[s * _mf_points];
    v[0] = KdVector{0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 1; i < _mf_points; ++i) {
      p[i] = KdPoint{p[0].x, p[0].y - _mf_segment * static_cast<f32>(i), p[0].z, 1.0f};
      v[i] = KdVector{0.0f, 0.0f, 0.0f, 0.0f};
    }
  }
}

// One cloth step. Each strand is worked from the anchor outward, so a point is placed against a
// neighbour that has already moved in this step.
void CPlayerMuffler::Main() {
  if (!_mf_point || !_mf_velocity) return;
  KdVector drift{0.0f, 0.0f, 0.0f, 0.0f};
  // The owner's movement and the wind shift the points directly; the anchor is exempt because it
  // is taken from the body.
  if (_mf_owner) drift = *_mf_owner->GetAdjustMoved() * MUFFLER_DRIFT;
  drift += _mf_wind;
  for (int s = 0; s < _mf_strands; ++s) {
    KdPoint* p = &_mf_point[s * _mf_points];
    KdVector* v = &_mf_velocity[s * _mf_points];
    KdPoint anchor;
    // Without an anchor the step stops before _mf_hung is set, so a scarf that has never completed
    // a step is not drawn.
    if (!GetAnchor(s, &anchor)) return;
    p[0] = anchor;
    KdVector f{0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 1; i < _mf_points; ++i) {
      const KdPoint& q = p[i - 1];
      const KdVector u = v[i - 1];
      p[i] = Add(p[i], drift);
      // The pull is carried along the strand: each point inherits the damped sum of those before
      // it and adds gravity, its neighbour's velocity and its own offset.
      f *= _mf_forceDamping;
      f.x += u.x + (p[i].x - q.x);
      f.y += _mf_gravity + u.y + (p[i].y - q.y);
      f.z += u.z + (p[i].z - q.z);
      const KdPoint old = p[i];
      KdVector dir = f;
      dir.Unit();
      // Puts the point exactly one segment from its neighbour along the pull. The velocity added
      // below can stretch or shorten that distance again.
      p[i] = Add(q, dir * _mf_segment);
      // The correction becomes velocity: a point moved from y -1.0 to -0.4 gains -0.6 before
      // damping.
      v[i].Add(old.x - p[i].x, old.y - p[i].y, old.z - p[i].z);
      v[i] *= _mf_velocityDamping;
      p[i] = Add(p[i], v[i] + u);
    }
  }
  _mf_hung = 1;
  // Wind acts for one step and has to be given again for the next.
  ResetWind();
}

void CPlayerMuffler::Draw() {
  VdEnv* env = VdEnvGet();
  if (!_mf_point || !env || !_mf_hung) return;
  env->PushAttribute();
  env->SetTexture(_mf_texture, 0);
  env->SetTextureFilterMode(1);
  env->SetBlendMode(kBlendMode);
  env->SetControl(0xFFFFFFFFu, kControlBits);
  env->SetSortGroup(kSortGroup);
  const u8 alpha = ConstantMaterialFade(env, _mf_owner);
  KdPoint start{0.0f, 0.0f, 0.0f, 1.0f};
  alignas(16) f32 node[16];
  _node(node, kStripStartNode);
  KdMatrixGetTranslate(&start, node);

  // The strip array has room for kMaxPoints per side, so longer strands would be cut off here.
  const int n = _mf_points < kMaxPoints ? _mf_points : kMaxPoints;
  // Five strands leave four strips, each 0.2475 of the texture wide.
  const f32 across = kTexEnd / static_cast<f32>(_mf_strands - 1);
  VdTextureVertex strip[2 * (kMaxPoints + 1)];
  for (int k = 0; k < static_cast<int>(std::size(kStrips)); ++k) {
    const Strip& s = kStrips[k];
    const KdPoint* a = &_mf_point[s.a * _mf_points];
    const KdPoint* b = &_mf_point[s.b * _mf_points];
    const f32 lo = static_cast<f32>(k) * across, hi = static_cast<f32>(k + 1) * across;
    const f32 ua = s.aLarger ? hi : lo, ub = s.aLarger ? lo : hi;
    // Half the gap between the two anchors; the passes use it to shift side A.
    const KdVector half{(a[0].x - b[0].x) / 2.0f, (a[0].y - b[0].y) / 2.0f, (a[0].z - b[0].z) / 2.0f, 0.0f};
    for (int pass = 0; pass < 3; ++pass) {
      // Each strip is drawn three times, with side A in place, then moved half the gap away from
      // B, then half the gap toward it. Side B stays put.
      const f32 sign = pass == 0 ? 0.0f : pass == 1 ? 1.0f : -1.0f;
      auto vertex = [&](const KdPoint& p, f32 u, f32 v) {
        VdTextureVertex t{};
        t.x = p.x;
        t.y = p.y;
        t.z = p.z;
        t.u = u;
        t.v = v;
        t.col.SetARGB(alpha, 255, 255, 255);
        return t;
      };
      // Both sides begin at the same point, so the strips fan out from one node of the body.
      strip[0] = vertex(start, ua, 0.0f);
      strip[1] = vertex(start, ub, 0.0f);
      for (int j = 0; j < n; ++j) {
        // The shared start has 0, so point j gets j + 1 shares: with 10 points the first has 0.099
        // and the last 0.99.
        const f32 v = kTexEnd * static_cast<f32>(j + 1) / static_cast<f32>(_mf_points);
        strip[2 + 2 * j] = vertex(Add(a[j], half * sign), ua, v);
        strip[3 + 2 * j] = vertex(b[j], ub, v);
      }
      // The start adds one pair to the points: 10 points make 22 vertices.
      VdPolygon3DDrawStrip(strip, 2 * (n + 1), 1);
    }
  }
  env->PopAttribute();
}
