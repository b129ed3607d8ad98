// Point particles: a cloud launched from one start point by one of seven kinds, moved every frame
// under a velocity factor and a constant pull, spun about one axis and drawn in the small
// effect's colour.
#include <new>

#include "kaldo/kd_matrix.h"
#include "tl/tl_effect_tasks.h"
#include "tl_em_launch.h"
#include "tl/tl_momentum.h"
#include "veldra/vd_env.h"

Tl_Particle::Tl_Particle(TlTask* parent, TlMomentumInfo* info, TlEffect* effect, TlSmallEffect* small)
    : TlTask(parent), _pSEffect(small) {
  // The row comes first: the launch picks its kind from _type and reads the start point and launch
  // record set here.
  _SetInfo(info, effect);
  TlET_InitByKind(this);
  KdMatrixCopy(_par_matrix, TlMB_GetPtrMasterMatrix(effect));
}

Tl_Particle::~Tl_Particle() {
  delete[] point;
  delete[] vec;
}

void Tl_Particle::_SetInfo(TlMomentumInfo* info, TlEffect* effect) {
  _num = TlMB_ParamS32(info, 0);
  _type = TlMB_ParamS32(info, 1);
  TlET_ReadLaunch(info, &_vzero, &_a, &_aoption, &_gPower);
  _scale = TlMB_ParamF32(info, 15);
  _NodeFlag = TlMB_ParamS32(info, 16);
  _NodeNum = TlMB_ParamS32(info, 17);
  TlET_ReadPlacement(info, this);
  _StartPos = _NodeFlag == 1 ? Func_GetNodePos(effect, _NodeNum, &_NodePos) : _NodePos;
  _StartPos.w = 1.0f;
}

bool Tl_Particle::_alloc(s32 n) {
  // The count stays 0 until both arrays exist, so after a failure Main and Draw do nothing, and
  // the destructor frees whatever was made.
  _num = 0;
  if (n <= 0) return false;
  point = new (std::nothrow) KdPoint[static_cast<u32>(n)]();
  vec = new (std::nothrow) KdVector[static_cast<u32>(n)]();
  if (!point || !vec) return false;
  _num = n;
  return true;
}

void Tl_Particle::_InitSpher() {
  s32 rows, columns;
  // Kinds 4 to 6 replace the row's count with the grid's. The old _num is read for this argument
  // before _alloc clears it.
  if (!_alloc(TlET_LaunchCount(&_vzero, _type, _num, _deg, true, &rows, &columns))) return;
  TlET_LaunchAll(&_vzero, _type, _deg, _num, columns, _StartPos, [&](s32 i, const KdVector& v, const KdPoint& at) {
    vec[i] = v;
    point[i] = at;
  });
  counter = 0;
}

// All three launches share one body, because TlET_LaunchAll chooses by _type itself.
void Tl_Particle::_InitCone() { _InitSpher(); }
void Tl_Particle::_InitSpherConst() { _InitSpher(); }

void Tl_Particle::Main() {
  const s32 c = counter;
  const f32 f = TlET_Factor(_a, _aoption, c);
  for (s32 i = 0; i < _num; ++i) TlET_Step(point[i], f, vec[i], c, _gPower);
  // Multiplied as unsigned so that a long-lived task wraps instead of overflowing a signed
  // integer. A speed of 900 gives a roll of 2700 at frame 3.
  _roll = static_cast<s32>(static_cast<u32>(_deg_speed) * static_cast<u32>(c));
  ++counter;
}

void Tl_Particle::Draw() {
  if (_num == 0) return;
  // Read at each draw, so the cloud follows the small effect's colour as it changes.
  const VdColorReal argb = TlMB_SmallEffectArgbGet(_pSEffect);
  VdColor colour{};
  colour.SetColorReal(&argb);
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  env->PushMatrix();
  env->SetCurrentMatrix(_par_matrix);
  env->SetBlendMode(_mode);
  // The spin must come after the matrix is set, or it would be replaced; it turns the whole cloud
  // about the origin of that space, not each particle about itself.
  if (_rXYZ != 0) RotateXYZ(_rXYZ, _roll);
  DrawParticle(point, &colour, _scale, _num);
  env->PopMatrix();
  env->PopAttribute();
}

void relpellin_par(TlSmallEffect* small) { TlET_KillTask(small); }

TL_MOMENTUM_FUNCTION(TlMF_CreateParticle) {
  if (TlMB_MyCounterGet(small, row) != 0) return 1;
  // Made only when the row's counter is 0; the release function stored with the task ends it.
  TlET_StoreTask(small, new (std::nothrow) Tl_Particle(system->TaskPointerGet(), row, effect, small), relpellin_par);
  return 1;
}
