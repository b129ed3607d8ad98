// The dangling chain: its rest shape from the model's nodes, the per-frame follow with sag and
// forward limit, and the node matrices written for the draw.
#include "game/enemies/hairpiece.h"

#include "game/enemies/enemy_shared.h"
#include "game/objects/object_math.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_object3d.h"

const int top_node_tbl[HAIRPIECE_STRANDS] = {3, 6, 9};

namespace {

// The pull that makes a segment sag, as a share of its length.
constexpr f32 kSag = 0.125f;
// A quarter turn back about X: from a segment's direction to the rotation of the next offset.
constexpr int kQuarterTurnBack = -16384;

KdPoint Sum(const KdPoint& a, const KdVector& v) { return {a.x + v.x, a.y + v.y, a.z + v.z, 1.0f}; }
KdVector Diff(const KdPoint& a, const KdPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }

}  // namespace

CHairpiece::CHairpiece(CObjectBase* owner, int model, int node, const KdRotation* rotation)
    : CObjectBase(owner, owner ? owner->GetData() : nullptr) {
  SetStillPart(model, model);
  _hp_node = node >= 0 ? node : 0;
  if (rotation) {
    _hp_rotation = *rotation;
  } else {
    _hp_rotation.Init();
  }
  KdMatrixUnit(_hp_inverse);
  for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
    for (int i = 0; i < HAIRPIECE_NODES; ++i) {
      _hp_base[s][i].Init();
      _hp_rest[s][i].Init();
      _hp_restOffset[s][i].Init();
      _hp_position[s][i].Init();
      _hp_local[s][i].Init();
      _hp_length[s][i] = 0.0f;
    }
  }
  InitSet();
  CopyParentState();
  SetNodeMatrix();
}

CObjectBase* CHairpiece::Owner() const { return dynamic_cast<CObjectBase*>(GetParent()); }

int CHairpiece::HasModel() const { return _ob_object && _ob_object->GetModel() ? 1 : 0; }

void CHairpiece::UpdateMatrix() {
  CObjectBase* owner = Owner();
  if (!owner) return;
  KdMatrixUnit(_ob_drawMatrix);
  owner->GetNodeConverted(_ob_drawMatrix, _hp_node);
  KdMatrixRotate(_ob_drawMatrix, &_hp_rotation);
  KdMatrixInvert(_hp_inverse, _ob_drawMatrix);
}

void CHairpiece::CopyParentState() {
  CObjectBase* owner = Owner();
  if (!owner) return;
  SetDraw(owner->GetDraw());
  SetConstantMaterial(owner->GetConstantMaterial());
  SetConstantMaterialAlpha(owner->GetConstantMaterialAlpha());
  SetConstantMaterialRate(owner->GetConstantMaterialRate());
  SetConstantMaterialColor(owner->GetConstantMaterialColor());
}

void CHairpiece::InitSet() {
  if (HasModel()) {
    alignas(16) f32 unit[16];
    KdMatrixUnit(unit);
    alignas(16) f32 m[16];
    auto nodeAt = [&](int node) {
      KdPoint p;
      _ob_object->GetNodeConverted(m, unit, node);
      KdMatrixGetTranslate(&p, m);
      p.w = 1.0f;
      return p;
    };
    const f32 rootY = nodeAt(HAIRPIECE_ROOT_NODE).y;
    for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
      for (int i = 0; i < HAIRPIECE_NODES; ++i) _hp_base[s][i] = nodeAt(getTopNodeNo(s) + i);
      for (int i = 0; i < HAIRPIECE_NODES; ++i) {
        // Each node rests straight across from the one above it, at that one's height.
        _hp_rest[s][i] = _hp_base[s][i];
        _hp_rest[s][i].y = i == 0 ? rootY : _hp_base[s][i - 1].y;
        if (i == 0) {
          _hp_restOffset[s][i].Init();
        } else {
          const KdVector o = Diff(_hp_rest[s][i], _hp_base[s][i - 1]);
          _hp_restOffset[s][i].Set(o.x, o.y, o.z, 0.0f);
        }
        _hp_length[s][i] = VectorToLength(&_hp_rest[s][i], &_hp_base[s][i]);
        // The chain starts in its model's shape: no node is displaced before the first frame.
        _hp_local[s][i] = _hp_base[s][i];
      }
    }
  }
  UpdateMatrix();
  GetPosTblReal();
}

void CHairpiece::GetPosTblReal() {
  if (!HasModel()) return;
  alignas(16) f32 m[16];
  for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
    for (int i = 0; i < HAIRPIECE_NODES; ++i) {
      _ob_object->GetNodeConverted(m, _ob_drawMatrix, getTopNodeNo(s) + i);
      KdMatrixGetTranslate(&_hp_position[s][i], m);
      _hp_position[s][i].w = 1.0f;
    }
  }
}

void CHairpiece::GetPosNew(int s, int i, const KdPoint* anchor, KdPoint* out) {
  if (!isSaneHV(s, i) || !anchor || !out) return;
  const f32 length = _hp_length[s][i];
  KdPoint a;
  KdMatrixCalcPoint(&a, _ob_drawMatrix, anchor);
  // Toward where the node was, pulled down a little, at the segment's length from the anchor.
  KdVector v = Diff(_hp_position[s][i], a);
  v.y -= kSag * length;
  uxSetVectorLength(&v, length);
  *out = Sum(a, v);
  KdPoint& local = _hp_local[s][i];
  KdMatrixCalcPoint(&local, _hp_inverse, out);
  local.w = 1.0f;
  // A node ahead of its rest place is swung back about X onto it.
  const f32 h = local.z - _hp_base[s][i].z;
  if (h > 0.0f) {
    KdVector w = Diff(local, *anchor);
    const KdRotation turn{KdArcTan2(h, -w.y), 0, 0};
    KdVector turned;
    MatrixApplyVector(&turned, &turn, &w);
    local = Sum(*anchor, turned);
    KdMatrixCalcPoint(out, _ob_drawMatrix, &local);
    out->w = 1.0f;
  }
}

void CHairpiece::GetPosTblNew() {
  KdPoint next[HAIRPIECE_STRANDS][HAIRPIECE_NODES];
  for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
    KdPoint p = _hp_rest[s][0];
    GetPosNew(s, 0, &p, &next[s][0]);
    for (int i = 1; i < HAIRPIECE_NODES; ++i) {
      // The next node hangs off the one above along the rest offset, turned as that segment is.
      const KdVector d = Diff(_hp_local[s][i - 1], p);
      const KdRotation back{kQuarterTurnBack, 0, 0};
      KdVector dd;
      MatrixApplyVector(&dd, &back, &d);
      KdRotation r;
      VectorToRotation(&r, &dd);
      const KdVector offset = _hp_restOffset[s][i];
      KdVector e;
      MatrixApplyVector(&e, &r, &offset);
      p = Sum(_hp_local[s][i - 1], e);
      GetPosNew(s, i, &p, &next[s][i]);
    }
  }
  for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
    for (int i = 0; i < HAIRPIECE_NODES; ++i) _hp_position[s][i] = next[s][i];
  }
}

void CHairpiece::SetNodeMatrix() {
  if (!HasModel()) return;
  for (int s = 0; s < HAIRPIECE_STRANDS; ++s) {
    KdVector previous{0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < HAIRPIECE_NODES; ++i) {
      const KdVector displacement = Diff(_hp_local[s][i], _hp_base[s][i]);
      // Node matrices are hierarchical: each node moves by what its parent has not moved already.
      const KdVector move = displacement - previous;
      previous = displacement;
      VdMatrix16* m = _ob_object->GetNodeCalculateMatrix(getTopNodeNo(s) + i, 2, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY);
      if (m) KdMatrixTranslate(*m, &move);
    }
  }
}

void CHairpiece::MainOut() {
  CopyParentState();
  CObjectBase::MainOut();
  GetPosTblNew();
  SetNodeMatrix();
}
