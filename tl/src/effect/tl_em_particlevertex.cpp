// Sprite particles: the particle launches drawn as textured sprites that take the small effect's
// colour every frame and may grow in a window of frames; and the trailing form, one child task
// per sprite leaving a fading row of sprites and bouncing on y = 0, under a parent that sets the
// primitive size and blend mode around its children.
#include <new>

#include "kaldo/kd_matrix.h"
#include "tl/tl_effect_tasks.h"
#include "tl/tl_momentum.h"
#include "tl_em_launch.h"
#include "veldra/vd_env.h"

namespace {

// Records the sprites in the task's space, blend mode and texture, spun when an axis is given.
void DrawSprites(const f32* matrix, s32 mode, VdTexture* texture, s32 axis, s32 roll, const VdParticleVertex* v,
                 s32 n) {
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  env->PushMatrix();
  env->SetBlendMode(mode);
  env->SetCurrentMatrix(matrix);
  env->SetTexture(texture);
  // The spin gets its own matrix level, so the push and pop here must stay paired inside this
  // branch. An axis of 0 draws the sprites unturned.
  if (axis != 0) {
    env->PushMatrix();
    RotateXYZ(axis, roll);
    VdParticle3DDraw(v, n, 1);
    env->PopMatrix();
  } else {
    VdParticle3DDraw(v, n, 1);
  }
  env->PopMatrix();
  env->PopAttribute();
}

// The unsigned product wraps on large frame counts, where a signed one would be undefined.
s32 Roll(s32 speed, s32 c) { return static_cast<s32>(static_cast<u32>(speed) * static_cast<u32>(c)); }

VdColor SmallColour(const TlSmallEffect* small) {
  const VdColorReal argb = TlMB_SmallEffectArgbGet(small);
  VdColor c{};
  c.SetColorReal(&argb);
  return c;
}

// The start point of a sprite row: a node's point when asked for, else the offset itself.
KdPoint Start(TlEffect* effect, bool by_node, s32 node, const KdPoint& offset) {
  // w is forced to 1 afterwards, whichever source the point came from.
  KdPoint p = by_node ? Func_GetNodePos(effect, node, &offset) : offset;
  p.w = 1.0f;
  return p;
}

}  // namespace

// Sprite particles ----------------------------------------------------------------------------------

Tl_ParticleVertex::Tl_ParticleVertex(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small)
    : TlTask(parent), _pSEffect(small) {
  // The texture is fetched once here and kept for the task's life, while the colour is read again
  // every frame in Main.
  exTex = TlMB_SmallEffectTextureGet(small);
  _SetInfo(info, effect);
  TlET_InitByKind(this);
  KdMatrixCopy(_par_matrix, TlMB_GetPtrMasterMatrix(effect));
}

Tl_ParticleVertex::~Tl_ParticleVertex() {
  delete[] PVertex;
  delete[] vec;
}

void Tl_ParticleVertex::_SetInfo(TlMomentumInfo* info, TlEffect* effect) {
  _num = TlMB_ParamS32(info, 0);
  _type = TlMB_ParamS32(info, 1);
  TlET_ReadLaunch(info, &_vzero, &_a, &_aoption, &_gPower);
  _scale_x = TlMB_ParamF32(info, 15);
  _scale_y = TlMB_ParamF32(info, 16);
  _NodeNum = TlMB_ParamS32(info, 17);
  TlET_ReadPlacement(info, this);
  _sAnim_start = TlMB_ParamS32(info, 26);
  _sAnim_end = TlMB_ParamS32(info, 27);
  _sAnim_x = TlMB_ParamF32(info, 28);
  _sAnim_y = TlMB_ParamF32(info, 29);
  // There is no separate flag in this row: a node number of 0 or more asks for the node, and a
  // negative one uses the offset alone.
  _StartPos = Start(effect, _NodeNum >= 0, _NodeNum, _NodePos);
}

bool Tl_ParticleVertex::_InitHyVertex() {
  const s32 n = _num;
  // Held at 0 until both arrays are ready, so a failed allocation leaves a task that moves and
  // draws nothing.
  _num = 0;
  if (n <= 0) return false;
  PVertex = new (std::nothrow) VdParticleVertex[static_cast<u32>(n)]();
  vec = new (std::nothrow) KdVector[static_cast<u32>(n)]();
  if (!PVertex || !vec) return false;
  const VdColor colour = SmallColour(_pSEffect);
  for (s32 i = 0; i < n; ++i) {
    VdParticleVertex& p = PVertex[i];
    p.tex = 0;
    p.w = _scale_x;
    p.h = _scale_y;
    // Every sprite shows the full texture, from 0 to 1 on both axes.
    p.u0 = p.v0 = 0.0f;
    p.u1 = p.v1 = 1.0f;
    p.col = colour;
  }
  _num = n;
  return true;
}

void Tl_ParticleVertex::_InitSpher() {
  s32 rows, columns;
  // Kinds 4 to 6 take the grid's count, here without the extra row that the point particles ask
  // for. _InitHyVertex then allocates by this _num, so it has to be stored first.
  _num = TlET_LaunchCount(&_vzero, _type, _num, _deg, false, &rows, &columns);
  if (!_InitHyVertex()) return;
  TlET_LaunchAll(&_vzero, _type, _deg, _num, columns, _StartPos, [&](s32 i, const KdVector& v, const KdPoint& at) {
    vec[i] = v;
    PVertex[i].x = at.x;
    PVertex[i].y = at.y;
    PVertex[i].z = at.z;
  });
  counter = 0;
}

void Tl_ParticleVertex::_InitCone() { _InitSpher(); }
void Tl_ParticleVertex::_InitSpherConst() { _InitSpher(); }

void Tl_ParticleVertex::Main() {
  const s32 c = counter;
  const f32 f = TlET_Factor(_a, _aoption, c);
  for (s32 i = 0; i < _num; ++i) TlET_Step(PVertex[i], f, vec[i], c, _gPower);
  _roll = Roll(_deg_speed, c);
  ++counter;
  // Tested after the counter has moved on, with both ends of the window included; outside it the
  // sprites keep their last size.
  if (_sAnim_start <= counter && counter <= _sAnim_end) {
    // The growth speeds up, since each frame adds the step times the frames since the start. With
    // a window of 10 to 13 and a step of 0.5, the frames add 0, 0.5, 1 and 1.5, so 3 in all. The
    // 64-bit difference cannot overflow.
    const f32 n = static_cast<f32>(s64{counter} - _sAnim_start);
    _scale_x += _sAnim_x * n;
    _scale_y += _sAnim_y * n;
    for (s32 i = 0; i < _num; ++i) {
      PVertex[i].tex = 0;
      PVertex[i].w = _scale_x;
      PVertex[i].h = _scale_y;
    }
  }
  // Written over all sprites each frame, outside the growth window too, so that fades of the small
  // effect show.
  const VdColor colour = SmallColour(_pSEffect);
  for (s32 i = 0; i < _num; ++i) PVertex[i].col = colour;
}

void Tl_ParticleVertex::Draw() {
  if (_num == 0) return;
  DrawSprites(_par_matrix, _mode, exTex, _rXYZ, _roll, PVertex, _num);
}

void relpellin_parver(TlSmallEffect* small) { TlET_KillTask(small); }

TL_MOMENTUM_FUNCTION(TlMF_CreateParticleVertex) {
  if (TlMB_MyCounterGet(small, row) != 0) return 1;
  TlET_StoreTask(small, new (std::nothrow) Tl_ParticleVertex(system->TaskPointerGet(), row, effect, small),
                 relpellin_parver);
  return 1;
}

// Trailing sprite particles ---------------------------------------------------------------------------

ParPVBkTask::ParPVBkTask(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small)
    : TlTask(parent) {
  _dMode = TlMB_ParamS32(info, 27) + 3;
  _pSize = TlMB_ParamF32(info, 15);
  // A parent in no tree would leave its children unlinked and never run: it makes none.
  if (!GetSystem()) return;
  // One child for each trailing sprite; a count of 0 or less makes none.
  const s32 n = TlMB_ParamS32(info, 0);
  for (s32 i = 0; i < n; ++i) {
    // The pointer is not kept, because the child is tied to this task through its parent argument.
    // A failed allocation ends the loop and the children already made carry on.
    if (!new (std::nothrow) Tl_ParticleVertexBlur(this, info, effect, small)) break;
  }
}

void ParPVBkTask::Main() {
  VdPrimitiveSetSize(_pSize);
  // The value returned is kept for DrawOut, which passes it back to ChangeDrawMode once the
  // children have had their turn.
  _sdMode = ChangeDrawMode(_dMode);
}

void ParPVBkTask::DrawOut() { ChangeDrawMode(_sdMode); }

Tl_ParticleVertexBlur::Tl_ParticleVertexBlur(TlTask* parent, TlMomentumInfo* info, TlEffect* effect,
                                             TlSmallEffect* small)
    : TlTask(parent) {
  exTex = TlMB_SmallEffectTextureGet(small);
  _SetInfo(info, effect);
  // Kinds below 3 launch by their own number, and any other is treated as the cone. Each child
  // launches a single point.
  if (_type < 3) {
    _InitSpher();
  } else {
    _InitCone();
  }
  point.w = 1.0f;
  counter = 0;
  _pSEffect = small;
  KdMatrixCopy(_par_matrix, TlMB_GetPtrMasterMatrix(effect));
}

Tl_ParticleVertexBlur::~Tl_ParticleVertexBlur() { delete[] PVertex; }

void Tl_ParticleVertexBlur::_SetInfo(TlMomentumInfo* info, TlEffect* effect) {
  // A trail of fewer than one sprite has nothing to draw (and its alpha step would divide by 0).
  const s32 n = TlMB_ParamS32(info, 26);
  _num = 0;
  // _num is the length of the trail here, not a count of particles, and stays 0 if the allocation
  // fails; the loops and Draw then have nothing to do.
  if (n >= 1) PVertex = new (std::nothrow) VdParticleVertex[static_cast<u32>(n)]();
  if (PVertex) _num = n;
  _type = TlMB_ParamS32(info, 1);
  TlET_ReadLaunch(info, &_vzero, &_a, &_aoption, &_gPower);
  _scale = TlMB_ParamF32(info, 15);
  _NodeFlag = TlMB_ParamS32(info, 16);
  _NodeNum = TlMB_ParamS32(info, 17);
  _NodePos.Set(TlMB_ParamF32(info, 18), TlMB_ParamF32(info, 19), TlMB_ParamF32(info, 20), 1.0f);
  UV = {TlMB_ParamF32(info, 22), TlMB_ParamF32(info, 23), TlMB_ParamF32(info, 24), TlMB_ParamF32(info, 25)};
  _mode = TlMB_ParamS32(info, 27) + 3;
  _collision = TlMB_ParamS32(info, 28);
  _hane_x = TlMB_ParamF32(info, 29);
  _hane_y = TlMB_ParamF32(info, 30);
  _hane_z = TlMB_ParamF32(info, 31);
  _rXYZ = TlMB_ParamS32(info, 32);
  _deg_speed = TlET_Units(TlMB_ParamS32(info, 33), kTlSpinUnits);
  _StartPos = Start(effect, _NodeFlag == 1, _NodeNum, _NodePos);
  // The trail begins stacked on the start point. Main feeds the moving point in at slot 0, so the
  // sprites leave the stack one by one.
  for (s32 i = 0; i < _num; ++i) {
    VdParticleVertex& p = PVertex[i];
    p.tex = 0;
    p.w = p.h = _scale;
    p.u0 = UV.u0;
    p.v0 = UV.v0;
    p.u1 = UV.u1;
    p.v1 = UV.v1;
    p.x = _StartPos.x;
    p.y = _StartPos.y;
    p.z = _StartPos.z;
    p.rz = 0;
  }
  _roll = 0;
}

void Tl_ParticleVertexBlur::_InitSpher() { vec = TlET_Launch(&_vzero, _type, _StartPos, &point); }
void Tl_ParticleVertexBlur::_InitCone() { vec = TlET_Launch(&_vzero, 3, _StartPos, &point); }

void Tl_ParticleVertexBlur::Main() {
  const s32 c = counter;
  // The pull counts for nothing at counter 0 and grows by one share a frame until a bounce resets
  // it.
  TlET_Step(point, TlET_Factor(_a, _aoption, c), vec, c, _gPower);
  // On a bounce each axis of the velocity is scaled by its own factor: a vertical speed of -4 with
  // a factor of -0.5 becomes 2. The point is put back on the plane, and clearing the counter drops
  // the pull built up so far, which is not part of vec.
  if (point.y < 0.0f && _collision == 1) {
    vec.x *= _hane_x;
    vec.y *= _hane_y;
    vec.z *= _hane_z;
    point.y = 0.0f;
    counter = 0;
  }
  // Moves positions from the tail forward so that none is overwritten before it is copied. Size,
  // texture corners and colour stay with their slots.
  for (s32 i = _num - 1; i > 0; --i) {
    PVertex[i].x = PVertex[i - 1].x;
    PVertex[i].y = PVertex[i - 1].y;
    PVertex[i].z = PVertex[i - 1].z;
  }
  if (_num > 0) {
    PVertex[0].x = point.x;
    PVertex[0].y = point.y;
    PVertex[0].z = point.z;
  }
  // Uses the counter and not c, so the roll also starts again from 0 on the frame of a bounce.
  _roll = Roll(_deg_speed, counter);
  ++counter;
}

void Tl_ParticleVertexBlur::Draw() {
  if (_num == 0) return;
  VdColor colour = SmallColour(_pSEffect);
  // The fade runs from the small effect's own alpha: 200 over 5 sprites steps by 40, giving 200,
  // 160, 120, 80 and 40. With an alpha below the sprite count the step is 0 and the trail does not
  // fade. The return above keeps the divisor from being 0.
  const s32 a = colour.a, step = a / _num;
  for (s32 i = 0; i < _num; ++i) {
    const s32 alpha = a - i * step;
    colour.a = static_cast<u8>(alpha > 0 ? alpha : 0);
    PVertex[i].col = colour;
  }
  DrawSprites(_par_matrix, _mode, exTex, _rXYZ, _roll, PVertex, _num);
}

void relpellin_parverblur(TlSmallEffect* small) { TlET_KillTask(small); }

TL_MOMENTUM_FUNCTION(TlMF_CreateParticleVertexBlur) {
  if (TlMB_MyCounterGet(small, row) != 0) return 1;
  // Only the parent is stored in the small effect's slot; the sprites hang below it as its child
  // tasks.
  TlET_StoreTask(small, new (std::nothrow) ParPVBkTask(system->TaskPointerGet(), row, effect, small),
                 relpellin_parverblur);
  return 1;
}
