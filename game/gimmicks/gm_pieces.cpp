// The breakable gimmicks' shared parts: flying pieces, the linked element counter and the direct
// box or sphere shape.
#include "game/gimmicks/gm_pieces.h"

#include <algorithm>

#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/stage/map_arrange.h"
#include "game/stage/stage_area.h"
#include "kaldo/kd_math.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_env.h"

// Helpers and two owning classes that gimmick objects build on. GmPieces holds n models from one
// package, of which the first k fly and the rest stay put: Create fills the arrays, Launch picks
// the velocities once, and Move then shifts the flying ones on each call. GmDirectShape owns one
// collision record and its link, which Create must make before a Place call can set the shape.
// gmNonZero turns 0 into 1 and leaves other values, negative ones included, as they are.
s32 gmNonZero(s32 value) { return value == 0 ? 1 : value; }

void gmIncElem(MapElement* element) {
  if (element) ++element->link;
}

bool gmBreakItemsFit(TlTask* parent, const MapElement* element, u32 i) {
  if (gmParamI(element, i) <= GM_BREAK_ITEM_MAX) return true;
  StageAreaElementRefused(parent);
  return false;
}

MapElement* gmSearchElement(MapArrange* arrange, s32 id) {
  return arrange ? arrange->SearchElement(static_cast<u16>(id & 0xFFFF)) : nullptr;
}

// The handle doubles as the state: while it is non-zero no second effect starts, so this can be
// called each frame with the current visibility. Position, rotation and scale count only when
// there is no model.
void gmIntactEffect(u32* handle, int visible, unsigned id, VdObject3D* model, f32* matrix, const KdPoint& at,
                    const KdRotation& rotation, const KdScale& scale) {
  if (visible && *handle == 0) {
    if (model) *handle = RequestEffect(id, 0, model, reinterpret_cast<f32(*)[16]>(matrix));
    else *handle = CreateEffect(id, nullptr, &at, &rotation, &scale);
  } else if (!visible && *handle != 0) {
    StopEffectByHanle(*handle, 0);
    *handle = 0;
  }
}

// Changes the environment without restoring it, so the caller has to bracket this and its drawing
// with PushAttribute and PopAttribute.
void gmBeginFade(VdEnv* env, const VdColorReal& colour) {
  env->SetControl(0xFFFFFFFFu, VD_CONTROL_DIFFUSE_REPLACE);
  if (colour.a != 1.0f) {
    env->SetControl(0xFFFFFFFFu, VD_CONTROL_FORCE_BLEND_PARAM | VD_CONTROL_BLEND_1);
    env->SetBlendMode(3);
  }
  env->SetModelMaterial(&colour);
}

// ---- pieces ----

GmPieces::~GmPieces() {
  for (s32 i = 0; i < _n; ++i) delete _objects[i];
  delete[] _objects;
  delete[] _positions;
  delete[] _velocities;
}

void GmPieces::Create(int package, s32 n, s32 k, VdObject3DDrawType type, const KdPoint& at) {
  const TlMultiModelData* p = GetGimmickTlx(package);
  // Model 0 is left out, as piece i uses model i + 1: a package of 6 models gives at most 5
  // pieces, so n = 8 and k = 7 both become 5.
  const s32 models = p && p->GetModelNum() > 1 ? p->GetModelNum() - 1 : 0;
  _n = std::clamp<s32>(n, 0, models);
  _k = std::clamp<s32>(k, 0, _n);
  if (_n == 0) return;
  _objects = new VdObject3D*[_n];
  _positions = new KdPoint[_n];
  _velocities = new KdVector[_n];
  for (s32 i = 0; i < _n; ++i) {
    _objects[i] = ::GetObject3D(package, i + 1, 0, 0, type);
    _positions[i] = at;
    _velocities[i] = KdVector{0, 0, 0, 0};
  }
}

void GmPieces::Launch(f32 speed) {
  // Whole degrees spread over a half circle: k = 4 gives 45, 90, 135 and 180, while k = 7 gives a
  // step of 25 and ends at 175.
  const s32 step = _k > 0 ? 180 / _k : 0;
  for (s32 i = 0; i < _n; ++i) {
    if (i >= _k) {
      _velocities[i] = KdVector{0, 0, 0, 0};
      continue;
    }
    const int angle = (i + 1) * step * GM_ANGLE_PER_DEGREE;
    const f32 r1 = KdRandom();
    const f32 r2 = KdRandom();
    const f32 r3 = KdRandom();
    _velocities[i] = KdVector{speed * KdCos(angle) * r1, speed * r2 / 2.0f, speed * KdSin(angle) * r3, 0.0f};
  }
}

// The velocities are not changed here, so the fall speeds up only if the caller raises t: with
// gravity 0.5, calls with t = 1, 2, 3 lower a piece by 0.5, 1 and 1.5, besides its own velocity.
void GmPieces::Move(f32 growth, f32 gravity, s32 t) {
  const f32 rate = 1.0f + growth * static_cast<f32>(t);
  for (s32 i = 0; i < _k; ++i) {
    _positions[i].x += _velocities[i].x * rate;
    _positions[i].y += _velocities[i].y * rate - gravity * static_cast<f32>(t);
    _positions[i].z += _velocities[i].z * rate;
  }
}

void GmPieces::Draw(s32 from, s32 to, const KdRotation& rotation, const KdScale& scale) const {
  for (s32 i = from; i < to; ++i) {
    if (_objects[i]) _objects[i]->Draw(&_positions[i], &rotation, &scale);
  }
}

void GmPieces::DrawFlying(const KdRotation& rotation, const KdScale& scale) const { Draw(0, _k, rotation, scale); }

void GmPieces::DrawRemains(const KdRotation& rotation, const KdScale& scale) const { Draw(_k, _n, rotation, scale); }

// ---- direct shape ----

int GmDirectShape::Create(u32 type, u32 kind) {
  Release();
  _format = ColDataFormat{};
  _format.type = type;
  _format.nodes = 1;
  _format.node = -1;
  _data = colDataCreate(&_format, &_format + 1);
  if (!_data) return 0;
  _link = colLinkCreateData(kind, 0, _data);
  if (!_link) {
    // Without a link the record is given back at once, so the Place methods need to test only the
    // link.
    scolDelete(nullptr, &_data);
    return 0;
  }
  return 1;
}

void GmDirectShape::Release() { scolDelete(&_link, &_data); }

int GmDirectShape::PlaceBox(VdObject3D* object, const KdPoint* position, const KdRotation* rotation,
                            const KdCollisionParahexa& box) {
  if (!_link) return 0;
  scolSetColPosition(_link, object, position, rotation, 1);
  return colDataSetDirectBox(_data, &box);
}

int GmDirectShape::PlaceSphere(VdObject3D* object, const KdPoint* position, const KdRotation* rotation,
                               const KdCollisionSphere& sphere) {
  if (!_link) return 0;
  scolSetColPosition(_link, object, position, rotation, 1);
  return colDataSetDirectSphere(_data, &sphere);
}
