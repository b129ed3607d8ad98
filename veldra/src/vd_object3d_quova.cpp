// The 3D-object back end of chunk models: node matrices computed on demand by walking the node
// tree with the graphics library's motion evaluation, only as far as the highest node asked for.
#include <cstring>

#include "kaldo/kd_matrix.h"
#include "quova/qvChunk.h"
#include "quova/qvMatrix.h"
#include "quova/qv_motion.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_parcel.h"

namespace {

alignas(16) const f32 kUnit[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Depth-first walk numbering nodes from 0 (node, children, siblings), up to `max`.
struct NodeWalk {
  // One matrix per node in walk order; entries up to computed are read, later ones are written.
  f32 (*stored)[16];
  f32* pure_top;
  const VdObject3DNodeCalculateData* calc;
  // Highest node whose stored matrix is still valid, or -1 for none.
  int computed;
  int max;
  int number = 0;
  int evaluated = 0;

  // Siblings are taken by the loop and children by recursion. A root with children A and B, where
  // A has a child C, is numbered root 0, A 1, C 2, B 3. Each node's push is matched by a pop, so a
  // sibling starts again from the parent's matrix.
  void Walk(cnkobj* node) {
    for (cnkobj* o = node; o != nullptr && number <= max; o = o->sibling) {
      const int idx = number++;
      qvPushMatrixEx();
      if (idx <= computed) {
        // A node already computed is not evaluated again, but its matrix must be current because
        // its children build on it.
        qvSetMatrix(nullptr, stored[idx]);
        // Steps the motion past this node's entry; without it the next evaluated node would read
        // the wrong one.
        qvSetNextMotionNodeEx();
      } else {
        qvMotionTransformEx(o);
        // Taken before the override, so it holds what the motion alone gives node 0.
        if (idx == 0) qvGetMatrix(pure_top);
        if (calc && calc[idx].Type != VD3D_OBJECT3D_NODE_CALCULATE_TYPE_NON) {
          _VdDrawMotionCallBackCalculateNode_Quova(&kUnit, &calc[idx].Matrix, calc[idx].Type);
        }
        // Stored after the override, which the children inherit too, since they are walked before
        // the pop.
        qvGetMatrix(stored[idx]);
        ++evaluated;
      }
      Walk(o->child);
      qvPopMatrixEx();
    }
  }
};

}  // namespace

_VdObject3DFunctionSub_Quova::_VdObject3DFunctionSub_Quova(VdObject3D* owner) : _VdObject3DFunctionSub(owner) {
  SetTag('V3FQ');
  KdMatrixUnit(_vd_pure_top_node_matrix);
}

_VdObject3DFunctionSub_Quova::~_VdObject3DFunctionSub_Quova() {
  _vd_node_matrix.Free();
  _vd_node_calculate.Free();
}

void _VdObject3DFunctionSub_Quova::_callSetModel(const VdModel*) { _vd_node_computed_num = -1; }

void _VdObject3DFunctionSub_Quova::_callSetFrameMotion(f32 previous) {
  if (_vd_object->_vd_frame != previous) _vd_node_computed_num = -1;
}

// Drops the matrices from this node on. Ancestors have lower numbers than their descendants, so
// those below node cannot depend on it. With 7 computed, node 3 leaves 2 and node 0 leaves -1;
// with 2 computed, node 3 changes nothing.
void _VdObject3DFunctionSub_Quova::_lowerComputed(int node) {
  if (_vd_node_computed_num >= node) _vd_node_computed_num = node - 1;
}

// Needs a motion with library data and an allocated matrix buffer, which _getNodeInfomation checks
// first. The caller records the new computed number.
void _VdObject3DFunctionSub_Quova::_computeUpTo(int max) {
  const VdObject3D* o = _vd_object;
  const VdMotion* motion = o->_vd_motion;
  qvPushMatrixEx();
  // Starting from the unit matrix keeps the caller's current transform out of the stored matrices.
  qvUnitMatrix(nullptr);
  motion->_boundMotion(0);
  qvStartMotionObj(motion->_vd_motion, o->_vd_frame);
  NodeWalk walk{static_cast<f32(*)[16]>(_vd_node_matrix.ptr), _vd_pure_top_node_matrix,
                static_cast<const VdObject3DNodeCalculateData*>(_vd_node_calculate.ptr), _vd_node_computed_num, max};
  walk.Walk(o->_vd_model->_vd_model);
  _vd_nodes_evaluated += walk.evaluated;
  qvPopMatrixEx();
}

int _VdObject3DFunctionSub_Quova::_getNodeInfomation(f32* out, int node) {
  const VdObject3D* o = _vd_object;
  // A renderer motion has no graphics-library node entries: no node matrices for it.
  if (!_nodeInRange(node) || o->_vd_motion == nullptr || o->_vd_motion->_vd_motion == nullptr) return 0;
  if (_vd_node_matrix.ptr == nullptr) {
    const u32 n = static_cast<u32>(o->_vd_model->_vd_node_count);
    if (_vd_node_matrix.Alloc(n * 64) == nullptr) return 0;
  }
  // With 2 computed and node 5 asked for, the walk reloads 0 to 2 and evaluates 3 to 5; a request
  // for node 1 is then a plain copy.
  if (_vd_node_computed_num < node) {
    _computeUpTo(node);
    _vd_node_computed_num = node;
  }
  if (out) std::memcpy(out, static_cast<f32(*)[16]>(_vd_node_matrix.ptr)[node], 64);
  return 1;
}

void _VdObject3DFunctionSub_Quova::_getNodePureTopMatrix(f32* out) {
  // Evaluating node 0 is what captures the top matrix. If that fails, out receives the earlier
  // capture or the constructor's unit matrix.
  if (_vd_node_computed_num < 0) _getNodeInfomation(nullptr, 0);
  std::memcpy(out, _vd_pure_top_node_matrix, sizeof _vd_pure_top_node_matrix);
}

int _VdObject3DFunctionSub_Quova::_callDraw(_vdEnvEntry* entry, const f32 (*)[16], int) {
  VdEnv* env = VdEnvGet();
  auto* p = static_cast<_vdEnvEntryModel_Quova*>(env->_getEntryWork(sizeof(_vdEnvEntryModel_Quova)));
  if (p == nullptr) return 0;
  _fillPayload(p);
  p->_vd_draw_type = _vd_object->_vd_draw_type;
  // The payload gets the override array itself, not a copy or baked matrices, so the array must
  // stay allocated while the entry is in use.
  p->_vd_node_calculate = static_cast<VdObject3DNodeCalculateData*>(_vd_node_calculate.ptr);
  entry->_vd_entry_work->_vd_data = p;
  return 1;
}

VdMatrix16* _VdObject3DFunctionSub_Quova::_getNodeCalculateMatrix(int node, VdObject3DNodeCalculateType type) {
  if (!_nodeInRange(node)) return nullptr;
  VdObject3DNodeCalculateData* calc = _nodeCalculate(_vd_node_calculate);
  if (calc == nullptr) return nullptr;
  calc[node].Type = type;
  // Done before the caller fills the matrix, since writes through the returned pointer cannot be
  // noticed; ask again for each later change.
  _lowerComputed(node);
  return &calc[node].Matrix;
}

void _VdObject3DFunctionSub_Quova::_setNodeCalculateMatrixType(int node, VdObject3DNodeCalculateType type) {
  if (!_nodeInRange(node)) return;
  VdObject3DNodeCalculateData* calc = _nodeCalculate(_vd_node_calculate);
  if (calc == nullptr) return;
  if (calc[node].Type != type) _lowerComputed(node);
  calc[node].Type = type;
}
