// The 3D-object back end of renderer models: node matrices come from a motion shot baked by the
// renderer and kept until the model, frame, link or a node override changes; overrides act through
// the renderer's node callbacks while the shot is baked.
#include <cstring>

#include "ee/memory.h"
#include "gravenor/gv_types.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_parcel.h"

namespace {

// The back end whose shot is being baked, the callback's owner, and its model's node count.
_VdObject3DFunctionSub_Gravenor* g_baking = nullptr;
// Upper bound for the index test in Registered. It is set together with g_baking and keeps its
// value after a bake, so Registered tests g_baking first, which is null between bakes.
u32 g_baking_nodes = 0;

// The override registered as `param`: an entry of the baking object's override array. A node of
// the model data may ask for the callback itself and hand over its own word, which names nothing
// of the object's and is ignored.
const VdObject3DNodeCalculateData* Registered(unsigned param) {
  // Zero is the word _calculateNodeMatrix registers for a node 0 that has no override: such a
  // callback only captures the top matrix.
  if (param == 0 || g_baking == nullptr || g_baking->_vd_node_calculate.ptr == nullptr) return nullptr;
  const u32 first = ee::Addr(g_baking->_vd_node_calculate.ptr);
  // The subtraction is unsigned and wraps when param lies below the array, so the test of param
  // against first has to stay. With 3 nodes, an offset of two whole entries gives index 2 and is
  // accepted, three give index 3 and are refused, and an offset into the middle of an entry fails
  // the remainder test.
  const u32 offset = param - first;
  if (param < first || offset % sizeof(VdObject3DNodeCalculateData) != 0 ||
      offset / sizeof(VdObject3DNodeCalculateData) >= g_baking_nodes)
    return nullptr;
  return ee::Ptr<VdObject3DNodeCalculateData>(param);
}

// Runs inside the shot functions, once the globals are set, and edits the node's matrix in place.
int NodeCallback(unsigned index, GvMatrix* matrix, unsigned, unsigned param) {
  auto* m = reinterpret_cast<f32*>(matrix);
  // The copy comes before the override is applied, so the pure top matrix keeps what the motion
  // alone gave node 0.
  if (index == 0 && g_baking) std::memcpy(g_baking->_vd_pure_top_node_matrix, m, 16 * sizeof(f32));
  if (const VdObject3DNodeCalculateData* data = Registered(param)) _vdObject3DApplyNodeCalculate(m, *data);
  return 1;
}

}  // namespace

// Edits n in place. Matrices are 16 floats with the translation in elements 12 to 14 and the
// rotation in the 3x3 block at r * 4 + k.
void _vdObject3DApplyNodeCalculate(f32* n, const VdObject3DNodeCalculateData& data) {
  const f32* c = data.Matrix;
  switch (data.Type) {
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY:
      KdMatrixMul(n, c, nullptr);
      break;
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET:
      std::memcpy(n, c, 16 * sizeof(f32));
      break;
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET_TRANSLATE:
      // Element 15 is forced to 1 as well; the 3x3 block keeps its values.
      n[12] = c[12], n[13] = c[13], n[14] = c[14], n[15] = 1;
      break;
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET_ROTATE:
      // Copies the 3x3 block only: r = 2, k = 1 is element 9, while elements 3, 7, 11 and the
      // translation row are not touched.
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) n[r * 4 + k] = c[r * 4 + k];
      break;
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_TRANSLATE:
      n[12] = n[13] = n[14] = 0;
      break;
    case VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_ROTATE:
      // Writing the identity block removes any scale held there along with the rotation.
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) n[r * 4 + k] = r == k ? 1.0f : 0.0f;
      break;
    default:
      break;
  }
}

// The unit matrix gives _getNodePureTopMatrix something defined to return before a first bake
// succeeds.
_VdObject3DFunctionSub_Gravenor::_VdObject3DFunctionSub_Gravenor(VdObject3D* owner) : _VdObject3DFunctionSub(owner) {
  SetTag('V3FG');
  KdMatrixUnit(_vd_pure_top_node_matrix);
}

_VdObject3DFunctionSub_Gravenor::~_VdObject3DFunctionSub_Gravenor() {
  _vd_node_matrix.Free();
  _vd_node_calculate.Free();
}

void _VdObject3DFunctionSub_Gravenor::_callSetModel(const VdModel*) { _vd_node_matrix_invalid = 1; }

// The object already holds the new frame when this runs, so setting the same frame again keeps the
// shot.
void _VdObject3DFunctionSub_Gravenor::_callSetFrameMotion(f32 previous) {
  if (_vd_object->_vd_frame != previous) _vd_node_matrix_invalid = 1;
}

void _VdObject3DFunctionSub_Gravenor::_callSetLink(const VdMotion* previous, f32 frame2, f32 frame2_shape, f32 rate) {
  const VdObject3D* o = _vd_object;
  if (o->_vd_motion2 != previous || o->_vd_frame2 != frame2 || o->_vd_frame2_shape != frame2_shape ||
      o->_vd_rate != rate)
    _vd_node_matrix_invalid = 1;
}

// Dropping a link that did not exist changes no matrix, so the shot is kept unless a draw reset
// has been noted since the last draw.
void _VdObject3DFunctionSub_Gravenor::_callResetLink(const VdMotion* previous) {
  if (previous || _vd_draw_reset_link) {
    _vd_node_matrix_invalid = 1;
    _vd_draw_reset_link = 0;
  }
}

// Only notes the request: a later _callResetLink turns it into an invalidation, and a completed
// _callDraw forgets it.
void _VdObject3DFunctionSub_Gravenor::_callDrawResetLink(const VdMotion*) { _vd_draw_reset_link = 1; }

// Returns 1 when the buffer holds a current shot, baking one if needed, and 0 when there is no
// model, no buffer or the bake fails. The flag stays set on those failures, so the next call tries
// again.
int _VdObject3DFunctionSub_Gravenor::_calculateNodeMatrix() {
  VdObject3D* o = _vd_object;
  VdModel* model = o->_vd_model;
  if (model == nullptr) return 0;
  if (!_vd_node_matrix_invalid) return 1;
  if (_vd_node_matrix.ptr == nullptr && _vd_node_matrix.Alloc(_vdParcelGetMotionShotSize(model)) == nullptr) return 0;
  auto* calc = static_cast<VdObject3DNodeCalculateData*>(_vd_node_calculate.ptr);
  const int nodes = model->_vd_node_count;
  // The callback receives no object pointer, so the globals must be in place before a shot
  // function runs.
  g_baking = this;
  g_baking_nodes = nodes > 0 ? static_cast<u32>(nodes) : 0;
  _vdParcelSetCallbackFunction(NodeCallback);
  for (int i = 0; i < nodes; ++i) {
    const bool override = calc && calc[i].Type != VD3D_OBJECT3D_NODE_CALCULATE_TYPE_NON;
    // Node 0 is registered even without an override, to capture the top matrix. With one override
    // on node 2 of three, node 0 gets the word 0, node 2 gets the address of its entry, and node 1
    // gets no callback.
    if (i == 0 || override) _vdParcelAddCallback(model, static_cast<unsigned>(i), override ? ee::Addr(&calc[i]) : 0);
  }
  void* shot = _vd_node_matrix.ptr;
  int r;
  // A link needs both motions. With _vd_motion2 alone the last branch is taken and the model is
  // baked without motion.
  if (o->_vd_motion && o->_vd_motion2)
    r = _vdParcelGetMotionShotMotionLink(shot, model, o->_vd_motion2, o->_vd_frame2, o->_vd_motion, o->_vd_frame,
                                         o->_vd_rate);
  else if (o->_vd_motion) r = _vdParcelGetMotionShotMotion(shot, model, o->_vd_motion, o->_vd_frame);
  else r = _vdParcelGetMotionShotModel(shot, model);
  // A shot that could not be made stays invalid: nothing reads it.
  if (r) {
    ++_vd_shot_count;
    _vd_node_matrix_invalid = 0;
  }
  _vdParcelSetCallbackFunction(nullptr);
  for (int i = 0; i < nodes; ++i) {
    if (calc && calc[i].Type != VD3D_OBJECT3D_NODE_CALCULATE_TYPE_NON) _vdParcelDeleteCallback(model, static_cast<unsigned>(i));
  }
  // From here Registered returns null and NodeCallback captures nothing until the next bake.
  g_baking = nullptr;
  return r ? 1 : 0;
}

int _VdObject3DFunctionSub_Gravenor::_callDraw(_vdEnvEntry* entry, const f32 (*matrices)[16], int count) {
  // A shot is baked for drawing only if node matrices or overrides have been asked for before;
  // otherwise, or when the bake fails, the payload carries a null shot.
  const bool shot = (_vd_node_matrix.ptr || _vd_node_calculate.ptr) && _calculateNodeMatrix();
  VdEnv* env = VdEnvGet();
  auto* p = static_cast<_vdEnvEntryModel_Gravenor*>(env->_getEntryWork(sizeof(_vdEnvEntryModel_Gravenor)));
  if (p == nullptr) return 0;
  _fillPayload(p);
  p->_vd_motion_shot = shot ? _vd_node_matrix.ptr : nullptr;
  // Only the pointer is stored, so the caller's matrices must outlive the use of this entry.
  p->_vd_matrix_array = const_cast<f32(*)[16]>(matrices);
  p->_vd_matrix_array_number = count;
  entry->_vd_entry_work->_vd_data = p;
  _vd_draw_reset_link = 0;
  return 1;
}

// A null out is allowed and just brings the shot up to date; 64 bytes are the 16 floats of one
// matrix.
int _VdObject3DFunctionSub_Gravenor::_getNodeInfomation(f32* out, int node) {
  if (!_nodeInRange(node)) return 0;
  const int r = _calculateNodeMatrix();
  if (r && out) std::memcpy(out, _vdParcelGetMotionShotMatrix(_vd_node_matrix.ptr, static_cast<unsigned>(node)), 64);
  return r;
}

// The result of the bake is not tested: after a failure out receives the last captured matrix, or
// the unit matrix from the constructor.
void _VdObject3DFunctionSub_Gravenor::_getNodePureTopMatrix(f32* out) {
  _calculateNodeMatrix();
  std::memcpy(out, _vd_pure_top_node_matrix, sizeof _vd_pure_top_node_matrix);
}

// Returns the entry's own matrix for the caller to fill. The shot is marked stale here because
// later writes through the pointer cannot be noticed, so ask for the matrix again for each change
// and write it before the next bake.
VdMatrix16* _VdObject3DFunctionSub_Gravenor::_getNodeCalculateMatrix(int node, VdObject3DNodeCalculateType type) {
  if (!_nodeInRange(node)) return nullptr;
  VdObject3DNodeCalculateData* calc = _nodeCalculate(_vd_node_calculate);
  if (calc == nullptr) return nullptr;
  calc[node].Type = type;
  _vd_node_matrix_invalid = 1;
  return &calc[node].Matrix;
}

void _VdObject3DFunctionSub_Gravenor::_setNodeCalculateMatrixType(int node, VdObject3DNodeCalculateType type) {
  if (!_nodeInRange(node)) return;
  VdObject3DNodeCalculateData* calc = _nodeCalculate(_vd_node_calculate);
  if (calc == nullptr) return;
  // Setting the type a node already has keeps the shot; the entry's matrix is not changed either
  // way.
  if (calc[node].Type != type) _vd_node_matrix_invalid = 1;
  calc[node].Type = type;
}
