// The motion and camera momentum functions: motions of the graphic source started on the small
// effect's object or on the environment's camera motion, the camera shake, and the small effect
// turned toward the camera (look-at, billboards) and optionally pulled toward it.
#include <cmath>

#include "kaldo/kd_matrix.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_momentum.h"
#include "tl/tl_momentum_functions.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

namespace {

// Reads each row's parameter words and acts on one of three targets: the effect's motion fields,
// the environment's camera, or the small effect's inner matrix. The camera functions keep their
// running state in the row's momentum matrix, filled when the row counter is 0 and read on later
// calls. The turning functions take the world matrix from the copied and inner matrices, find the
// direction to the camera and write back to the inner matrix alone. They therefore see whatever
// was multiplied into that matrix before the call, and the optional approach comes last.
constexpr u32 kFacingXY = (1u << 6) | (1u << 7);

// Only the low 16 bits of the word count, read as signed: 0xFFFF asks for motion -1. An
// unregistered source gives null.
const VdMotion* SourceMotion(TlEffectSystem* system, const TlEffect* effect, s32 word) {
  TlEffectGraphicDataPacket* source = system->EffectSourceGet(effect->tleID);
  return source ? source->GetMotion(static_cast<s16>(word & 0xFFFF)) : nullptr;
}

VdCamera* Camera() {
  VdEnv* env = VdEnvGet();
  return env ? env->GetCamera() : nullptr;
}

struct Vec3 {
  f32 x, y, z;
};
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
f32 Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The unit vector; a zero vector stays zero (it has no direction).
Vec3 Unit(const Vec3& a) {
  const f32 l = KdSqrt(Dot(a, a));
  return l > 0.0f ? Vec3{a.x / l, a.y / l, a.z / l} : Vec3{0.0f, 0.0f, 0.0f};
}
// Four floats to a row: rows 0 to 2 are the axes and row 3, from m[12], is the translation.
Vec3 Row(const f32* m, int r) { return {m[4 * r], m[4 * r + 1], m[4 * r + 2]}; }

Vec3 CameraPosition(VdCamera* camera) {
  KdPoint p;
  camera->GetPosition(&p);
  return {p.x, p.y, p.z};
}

// The small effect's world matrix: the inner matrix carried by the copied one.
void World(f32* w, const TlSmallEffect* small) { KdMatrixMul(w, small->CopiedMatrix, small->InnerMatrix); }

// The approach step: the inner translation moves `distance` toward the camera along d, carried
// into the copied matrix's space first unless `world` is set.
void Approach(TlSmallEffect* small, f32 distance, Vec3 d, bool world) {
  if (distance == 0.0f) return;
  if (!world) {
    alignas(16) f32 inv[16];
    KdMatrixInvert(inv, small->CopiedMatrix);
    const KdVector v{d.x, d.y, d.z, 0.0f};
    KdVector out{};
    KdMatrixCalcVector(&out, inv, &v);
    d = {out.x, out.y, out.z};
  }
  // Unit length is taken after the change of space, so the distance is in the copied matrix's
  // units: with a copied scale of 2, a distance of 3 moves 6 in the world. A negative distance
  // moves away from the camera.
  d = Unit(d);
  small->InnerMatrix[12] += distance * d.x;
  small->InnerMatrix[13] += distance * d.y;
  small->InnerMatrix[14] += distance * d.z;
}

// Acts only when the row counter is 0. Speed, range and loop count are written to the effect, not
// the small effect, so small effects of one effect share them and the last writer wins.
int MotionStart(TlEffectSystem* system, TlEffect* effect, TlSmallEffect* small, TlMomentumInfo* row, bool ranged) {
  VdObject3D* obj = TlMB_GetPtrObject(small);
  if (!obj || TlMB_MyCounterGet(small, row) != 0) return 1;
  // Must come before GetFrameMotionMax, which supplies the default end frame from the motion just
  // set.
  obj->SetMotion(SourceMotion(system, effect, TlMB_ParamS32(row, 0)));
  effect->MotSpeed = TlMB_ParamF32(row, 1);
  effect->MotStartFrame = 0.0f;
  effect->MotEndFrame = obj->GetFrameMotionMax();
  effect->MotLoopNum = 0;
  if (ranged) {
    effect->MotStartFrame = TlMB_ParamF32(row, 2);
    small->MotionFrame = effect->MotStartFrame;
    // An end of -1 keeps the motion's own last frame.
    if (TlMB_ParamF32(row, 3) != -1.0f) effect->MotEndFrame = TlMB_ParamF32(row, 3);
    effect->MotLoopNum = TlMB_ParamU32(row, 4);
  }
  effect->Flags |= 1u;
  return 1;
}

// The rotation that takes unit a onto unit b by the shortest arc.
void RotationArc(f32* out, const Vec3& a, const Vec3& b) {
  // With angle t between a and b, s is 2cos(t/2), so c / s has length sin(t/2) and s / 2 is
  // cos(t/2). At 90 degrees s is 1.414 and both come to 0.707.
  const Vec3 c = Cross(a, b);
  f32 s = KdSqrt(2.0f * (1.0f + Dot(a, b)));
  if (s < 0.0001f) s = 0.0001f;
  const KdQuaternion q{c.x / s, c.y / s, c.z / s, s / 2.0f};
  KdQuaternionQuaternionToMatrix(out, &q);
}

}  // namespace

// Carries the motion's current position, target and roll through the master matrix, then sets the
// view and perspective. The frame must already be set and drawn on q.
void _cameraMotionDraw(VdCameraMotion* q, const f32* master) {
  if (!q || !q->GetMotion()) return;
  alignas(16) f32 m[16];
  KdMatrixCopy(m, master);
  KdPoint position, target;
  int roll = 0, angle = 0;
  q->GetCurrentParam(&position, &target, &roll, &angle);
  KdMatrixCalcPoint(&position, m, &position);
  KdMatrixCalcPoint(&target, m, &target);
  KdPoint r;
  r.Set(0.0f, 0.0f, static_cast<f32>(roll), 1.0f);
  alignas(16) f32 turn[16];
  // The roll goes through the master without its translation, which would otherwise be added to
  // the angle. A master turned half round Y gives the roll the opposite sign.
  KdMatrixUnitTranslate(turn, m);
  KdMatrixCalcPoint(&r, turn, &r);
  q->SetLookAt(&position, &target, KdF32S32(r.z));
  VdScreen* screen = q->GetScreen();
  if (!screen && VdEnvGet()) screen = VdEnvGet()->GetScreen();
  if (screen) screen->SetPerspective(angle);
}

TL_MOMENTUM_FUNCTION(TlMF_MotionSet) { return MotionStart(system, effect, small, row, false); }
TL_MOMENTUM_FUNCTION(TlMF_MotionSet2) { return MotionStart(system, effect, small, row, true); }

TL_MOMENTUM_FUNCTION(TlMF_CameraMotionSet) {
  // The environment's camera is taken to be a camera motion, as the effect data that names this
  // function requires.
  auto* q = static_cast<VdCameraMotion*>(Camera());
  if (!q) return 1;
  f32& speed = mm->f32_[0];
  f32& restart = mm->f32_[1];
  f32& frame = mm->f32_[2];
  f32& end = mm->f32_[3];
  s32& plays = mm->s32_[4];
  f32* master = TlMB_GetPtrMasterMatrix(effect);
  if (!TlES_IsInCallingTime(small, row)) {
    // Past the window, Flags bit 1 holds the camera on the stored frame without advancing it;
    // otherwise the camera is left alone.
    if (row->Flags & 2) {
      q->SetFrame(frame);
      q->Draw();
      _cameraMotionDraw(q, master);
    }
    return 1;
  }
  if (TlMB_MyCounterGet(small, row) == 0) {
    q->SetMotion(SourceMotion(system, effect, TlMB_ParamS32(row, 0)));
    speed = TlMB_ParamF32(row, 1);
    restart = TlMB_ParamF32(row, 2);
    frame = restart;
    end = TlMB_ParamF32(row, 3) == -1.0f ? q->GetFrameMotionMax() : TlMB_ParamF32(row, 3);
    // A play count of 0 becomes -1, which is never counted down and so loops without end.
    plays = TlMB_ParamS32(row, 4) == 0 ? -1 : TlMB_ParamS32(row, 4);
  }
  q->SetFrame(frame);
  q->Draw();
  _cameraMotionDraw(q, master);
  // The frame is advanced after drawing, so the new value shows on the next call. Once plays
  // reaches 0 the frame stays at the end.
  if (plays != 0) {
    frame += speed;
    if (frame > end) {
      // With restart 10, end 30 and speed 1, frame 31 becomes 41, fmod gives 11 and taking 1 off
      // lands on 10, the restart frame.
      frame += restart;
      if (plays > 0) --plays;
      if (plays != 0) {
        // An end of 0 or less has no length to wrap by: the play starts over.
        frame = end > 0.0f ? std::fmod(frame, end) - 1.0f : restart;
        if (frame < 0.0f) frame = 0.0f;
      } else {
        frame = end;
      }
    }
  }
  return 1;
}

// Each axis has three words from word 2 on: two bounds and a decay. The drawn offset is kept
// between updates and applied again every frame.
TL_MOMENTUM_FUNCTION(TlMF_CameraTranslateRandom) {
  VdCamera* camera = Camera();
  if (!camera || !TlES_IsInCallingTime(small, row)) return 1;
  f32* a = &mm->f32_[0];
  f32* b = &mm->f32_[3];
  f32* e = &mm->f32_[6];
  const u32 c = static_cast<u32>(TlMB_MyCounterGet(small, row));
  if (c == 0) {
    for (u32 i = 0; i < 3; ++i) {
      a[i] = TlMB_ParamF32(row, 2 + 3 * i);
      b[i] = TlMB_ParamF32(row, 3 + 3 * i);
      e[i] = 0.0f;
    }
  }
  // An interval of 0 updates every frame, as 1 does.
  u32 interval = TlMB_ParamU32(row, 0);
  if (interval == 0) interval = 1;
  if (c % interval == 0) {
    for (u32 i = 0; i < 3; ++i) {
      const f32 decay = TlMB_ParamF32(row, 4 + 3 * i);
      // The decay applies from the first update on: bounds of 10 and -10 with decay 0.5 draw
      // between 5 and -5 at once, then between 2.5 and -2.5.
      a[i] *= decay;
      b[i] *= decay;
      e[i] = b[i] + (a[i] - b[i]) * KdRandom();
    }
  }
  const u32 target = TlMB_ParamU32(row, 1);
  if (target & 1) camera->TranslateLocalPosition(e[0], e[1], e[2]);
  if (target & 2) camera->TranslateLocalTarget(e[0], e[1], e[2]);
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_TurnCameraLook) {
  VdCamera* camera = Camera();
  if (!camera || !TlES_IsInCallingTime(small, row)) return 1;
  alignas(16) f32 w[16];
  World(w, small);
  const Vec3 cam = CameraPosition(camera);
  // Taken before the inner matrix is turned, so the approach follows the line from the effect's
  // position to the camera.
  const Vec3 d = Sub(cam, Row(w, 3));
  alignas(16) f32 inv[16];
  KdMatrixInvert(inv, w);
  KdPoint l;
  l.Set(cam.x, cam.y, cam.z, 1.0f);
  KdMatrixCalcPoint(&l, inv, &l);
  // Angles are measured in the effect's own space, where +Z is to face the camera: a camera at
  // local (1, 0, 1) gives a yaw of 45 degrees and no pitch. The pitch is negated because a
  // positive turn about X tips +Z downward.
  const int yaw = KdArcTan2(l.x, l.z);
  const int pitch = KdArcTan2(l.y, KdHypot(l.x, l.z));
  KdMatrixRotateY(small->InnerMatrix, yaw);
  KdMatrixRotateX(small->InnerMatrix, -pitch);
  Approach(small, TlMB_ParamF32(row, 0), d, false);
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_TurnCamera) {
  if (!TlES_IsInCallingTime(small, row)) {
    if (!(row->Flags & 2)) small->SEI.Flags &= ~kFacingXY;
    return 1;
  }
  // Set before the camera is looked up, so the facing bits hold even when there is no camera and
  // the approach is skipped.
  small->SEI.Flags |= kFacingXY;
  VdCamera* camera = Camera();
  if (!camera) return 1;
  alignas(16) f32 w[16];
  World(w, small);
  Approach(small, TlMB_ParamF32(row, 0), Sub(CameraPosition(camera), Row(w, 3)), false);
  return 1;
}

// Turns about one of the effect's own axes, chosen by mode: X or Y (0, 1) bring Z toward the
// camera, and Z (2) brings X.
TL_MOMENTUM_FUNCTION(TlMF_TurnCamera2) {
  const s32 mode = TlMB_ParamS32(row, 1);
  VdCamera* camera = Camera();
  // Modes other than 0 to 2 name no axes.
  if (!camera || mode < 0 || mode > 2 || !TlES_IsInCallingTime(small, row)) return 1;
  alignas(16) f32 w[16];
  World(w, small);
  const Vec3 d = Unit(Sub(CameraPosition(camera), Row(w, 3)));
  constexpr int kU[3] = {0, 1, 2}, kV[3] = {2, 2, 0};
  const Vec3 u = Row(w, kU[mode]);
  // Both forms give the part of d perpendicular to u, so the arc turns about u alone. With u (0,
  // 1, 0) and d (0.6, 0.8, 0), r is (1, 0, 0).
  const Vec3 r = Unit(mode == 1 ? Cross(Cross(u, d), u) : Cross(u, Cross(d, u)));
  const Vec3 v = Unit(Row(w, kV[mode]));
  alignas(16) f32 arc[16];
  RotationArc(arc, v, r);
  KdMatrixMul(small->InnerMatrix, arc, nullptr);
  Approach(small, TlMB_ParamF32(row, 0), d, false);
  return 1;
}

TL_MOMENTUM_FUNCTION(TlMF_TurnCamera3) {
  VdCamera* camera = Camera();
  if (!camera || !TlES_IsInCallingTime(small, row)) return 1;
  alignas(16) f32 w[16];
  World(w, small);
  const Vec3 p = Row(w, 3);
  alignas(16) f32 view[16];
  camera->GetMatrix(view);
  // Inverting the view matrix gives the camera's axes in world space; row 1 is its up.
  KdMatrixInvert(view);
  const Vec3 up = Unit(Row(view, 1));
  const Vec3 f = Unit(Sub(CameraPosition(camera), p));
  const Vec3 s = Unit(Cross(up, f));
  alignas(16) f32 n[16] = {s.x, s.y, s.z, 0.0f, up.x, up.y, up.z, 0.0f, f.x, f.y, f.z, 0.0f, p.x, p.y, p.z, 1.0f};
  alignas(16) f32 inv[16];
  KdMatrixInvert(inv, small->CopiedMatrix);
  // The inverse of the copied matrix cancels it, so the world matrix becomes n: position p is
  // kept, while the earlier inner rotation and scale are replaced.
  KdMatrixMul(small->InnerMatrix, inv, n);
  Approach(small, TlMB_ParamF32(row, 0), f, true);
  return 1;
}
