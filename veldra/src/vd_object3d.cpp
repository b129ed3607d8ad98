// 3D objects: model, motion, link, frames and draw forms, recorded as model entries; the neutral
// back end and the node-memory blocks the back ends share.
#include "veldra/vd_object3d.h"

#include <cstring>
#include <new>

#include "kaldo/kd_heap.h"
#include "kaldo/kd_matrix.h"
#include "veldra/vd_attribute.h"
#include "veldra/vd_env.h"
#include "veldra/vd_parcel.h"

namespace {

// Reverses the bytes of a four-character constant, so 'V3FD', 0x56334644, becomes 0x44463356, the
// form in which SetModel compares it with GetTag().
u32 TagWord(u32 tag) { return __builtin_bswap32(tag); }

bool IsRenderer(const VdModel* m) {
  return m->_vd_type == VD_MODEL_TYPE_GRAVENOR || m->_vd_type == VD_MODEL_TYPE_GRAVENOR_COLLISION;
}

bool IsChunk(const VdModel* m) {
  return m->_vd_type == VD_MODEL_TYPE_QUOVA || m->_vd_type == VD_MODEL_TYPE_QUOVA_DIRECT ||
         m->_vd_type == VD_MODEL_TYPE_QUOVA_DIRECT_NOTEX;
}

}  // namespace

// ---- node memory ----

void* VdNodeBlock::Alloc(u32 size) {
  // The block must be empty on entry, since an earlier pointer would be overwritten without being
  // freed; _nodeCalculate tests ptr first for this reason. If the allocation fails, the block
  // stays as it was.
  VdEnv* env = VdEnvGet();
  KdHeap* from = env ? env->GetHeap() : nullptr;
  void* p = from ? from->Alloc(size, 0) : KdHeapAlloc(size, 0);
  if (p == nullptr) return nullptr;
  ptr = p;
  // The source heap is remembered, with null meaning the global one, because the current
  // environment may be a different one by the time Free runs.
  heap = from;
  return p;
}

void VdNodeBlock::Free() {
  if (ptr == nullptr) return;
  if (heap) heap->Free(ptr, 0);
  else KdHeapFree(ptr, 0);
  // Clearing both members makes a second Free do nothing and lets the block be allocated again.
  ptr = nullptr;
  heap = nullptr;
}

// ---- neutral back end ----

_VdObject3DFunctionSub::_VdObject3DFunctionSub(VdObject3D* owner) : _vd_object(owner) { SetTag('V3FD'); }
_VdObject3DFunctionSub::~_VdObject3DFunctionSub() = default;
void _VdObject3DFunctionSub::_callSetModel(const VdModel*) {}
void _VdObject3DFunctionSub::_callSetMotion(const VdMotion*) {}
void _VdObject3DFunctionSub::_callSetFrameMotion(f32) {}
void _VdObject3DFunctionSub::_callSetFrameShape(f32) {}
void _VdObject3DFunctionSub::_callSetLink(const VdMotion*, f32, f32, f32) {}
void _VdObject3DFunctionSub::_callResetLink(const VdMotion*) {}
// Returning 0 makes _drawMain turn the entry into a dummy.
int _VdObject3DFunctionSub::_callDraw(_vdEnvEntry*, const f32 (*)[16], int) { return 0; }
void _VdObject3DFunctionSub::_callDrawResetLink(const VdMotion*) {}
// Reports success without writing the matrix, so a caller that reads the result must fill it
// beforehand, as GetNodeConverted does with a unit matrix.
int _VdObject3DFunctionSub::_getNodeInfomation(f32*, int) { return 1; }
void _VdObject3DFunctionSub::_getNodePureTopMatrix(f32*) {}
VdMatrix16* _VdObject3DFunctionSub::_getNodeCalculateMatrix(int, VdObject3DNodeCalculateType) { return nullptr; }
void _VdObject3DFunctionSub::_setNodeCalculateMatrixType(int, VdObject3DNodeCalculateType) {}

// Valid nodes run from 0 to the node count less one; without a model no node is in range.
int _VdObject3DFunctionSub::_nodeInRange(int node) const {
  const VdModel* m = _vd_object->_vd_model;
  return m != nullptr && node >= 0 && node < m->_vd_node_count;
}

// Creates the per-node array on first use and returns the same array afterwards. Its length is
// fixed by the model's node count at that first call, which is why SetModel swaps the back end
// when the count changes. Null means no model, no nodes or no memory.
VdObject3DNodeCalculateData* _VdObject3DFunctionSub::_nodeCalculate(VdNodeBlock& block) {
  if (block.ptr) return static_cast<VdObject3DNodeCalculateData*>(block.ptr);
  const VdModel* m = _vd_object->_vd_model;
  if (m == nullptr || m->_vd_node_count <= 0) return nullptr;
  const u32 n = static_cast<u32>(m->_vd_node_count);
  auto* data = static_cast<VdObject3DNodeCalculateData*>(block.Alloc(n * sizeof(VdObject3DNodeCalculateData)));
  if (data == nullptr) return nullptr;
  for (u32 i = 0; i < n; ++i) {
    // The block is raw memory, so each element is constructed in place; type NON with a unit
    // matrix is the neutral starting state.
    new (&data[i]) VdObject3DNodeCalculateData{};
    data[i].Type = VD3D_OBJECT3D_NODE_CALCULATE_TYPE_NON;
    KdMatrixUnit(data[i].Matrix);
  }
  return data;
}

// Copies the object's state at the moment of drawing, so frames and rate changed later do not
// alter an entry already recorded. A current environment is required, and _drawMain has checked
// for one before it calls _callDraw.
void _VdObject3DFunctionSub::_fillPayload(_vdEnvEntryModel* p) const {
  const VdObject3D* o = _vd_object;
  VdEnv* env = VdEnvGet();
  p->_vd_attribute = env->_useAttribute();
  p->_vd_light = env->_useLight();
  p->_vd_model = o->_vd_model;
  p->_vd_texture = o->_vd_texture;
  p->_vd_motion = o->_vd_motion;
  p->_vd_frame = o->_vd_frame;
  p->_vd_frame_shape = o->_vd_frame_shape;
  p->_vd_u = o->_vd_u;
  p->_vd_v = o->_vd_v;
  p->_vd_motion2 = o->_vd_motion2;
  p->_vd_frame2 = o->_vd_frame2;
  p->_vd_frame2_shape = o->_vd_frame2_shape;
  p->_vd_rate = o->_vd_rate;
  p->_vd_texture_surface_number = o->_vd_texture_surface_number;
}

// ---- VdObject3D ----

VdObject3D::VdObject3D() {
  SetTag('VOBJ');
  VdEnv* env = VdEnvGet();
  _vd_draw_type = env ? env->GetAttribute()->_vd_object3d_draw_type_default : VD3D_OBJECT3D_DRAW_TYPE_SIMPLE;
  // The neutral back end is in place from the start, so the other methods can call
  // _vd_function_sub without a null test, even before a model is set.
  _vd_function_sub = new _VdObject3DFunctionSub(this);
}

VdObject3D::VdObject3D(const VdModel* model, const VdTexture* texture) : VdObject3D() {
  Set(model, nullptr, texture);
}

VdObject3D::VdObject3D(const VdModel* model, const VdMotion* motion, const VdTexture* texture) : VdObject3D() {
  Set(model, motion, texture);
}

// Just the back end is owned; model, motions and texture are not freed here.
VdObject3D::~VdObject3D() { delete _vd_function_sub; }

int VdObject3D::Set(const VdModel* model, const VdMotion* motion, const VdTexture* texture) {
  // The model goes first because it may replace the back end, and the motion must be announced to
  // the one that stays.
  SetModel(model);
  SetMotion(motion);
  SetTexture(texture);
  return 1;
}

// The argument is constructed before this body runs, so the old and the new back end exist side by
// side for a moment.
void VdObject3D::_replaceFunctionSub(_VdObject3DFunctionSub* sub) {
  delete _vd_function_sub;
  _vd_function_sub = sub;
}

void VdObject3D::SetModel(const VdModel* model) {
  VdModel* previous = _vd_model;
  // Stored before a back end is created, so that the new one finds the new model in its owner.
  _vd_model = const_cast<VdModel*>(model);
  const u32 tag = _vd_function_sub->GetTag();
  // A back end may hold arrays sized by node count, so it is kept just when the family and the
  // count both match. Going from 20 nodes to another 20 within a family keeps it; going to 24, or
  // coming from no model, builds a new one.
  const bool same_count = previous && model && previous->_vd_node_count == model->_vd_node_count;
  if (model == nullptr) {
    if (tag != TagWord('V3FD')) _replaceFunctionSub(new _VdObject3DFunctionSub(this));
  } else if (IsRenderer(model)) {
    if (tag != TagWord('V3FG') || !same_count) _replaceFunctionSub(new _VdObject3DFunctionSub_Gravenor(this));
  } else if (IsChunk(model)) {
    if (tag != TagWord('V3FQ') || !same_count) _replaceFunctionSub(new _VdObject3DFunctionSub_Quova(this));
  }
  _vd_function_sub->_callSetModel(previous);
}

void VdObject3D::SetMotion(const VdMotion* motion) {
  VdMotion* old = _vd_motion;
  // The outgoing motion and its frames are saved for SetLink(rate), which can blend from them. The
  // current frame itself is not reset for the new motion.
  _vd_motion_old = old;
  _vd_frame_old = _vd_frame;
  _vd_frame_shape_old = _vd_frame_shape;
  _vd_motion = const_cast<VdMotion*>(motion);
  _vd_function_sub->_callSetMotion(old);
}

void VdObject3D::SetTexture(const VdTexture* texture) {
  _vd_texture = const_cast<VdTexture*>(texture);
  // The surface number belonged to the previous texture and must not carry over.
  _vd_texture_surface_number = -1;
}

void VdObject3D::SetFrameMotion(f32 frame) {
  const f32 old = _vd_frame;
  // The back end is called after the new value is stored: it can read the new frame from its owner
  // and receives the old one as argument.
  _vd_frame = frame;
  _vd_function_sub->_callSetFrameMotion(old);
}

void VdObject3D::SetFrameShape(f32 frame) {
  const f32 old = _vd_frame_shape;
  _vd_frame_shape = frame;
  _vd_function_sub->_callSetFrameShape(old);
}

f32 VdObject3D::GetFrameMotionMax() const { return _vd_motion ? _vd_motion->GetMaxMotionFrame() : 0.0f; }

// The link serves one draw, because _drawMain clears it afterwards, so a blend over several frames
// needs a new call before each draw. A rate outside 0 to 1 is cut to the nearer limit.
void VdObject3D::SetLink(const VdMotion* link, f32 frame2, f32 frame2_shape, f32 rate) {
  const VdMotion* old = _vd_motion2;
  const f32 old_frame2 = _vd_frame2, old_frame2_shape = _vd_frame2_shape, old_rate = _vd_rate;
  _vd_motion2 = const_cast<VdMotion*>(link);
  _vd_frame2 = frame2;
  _vd_frame2_shape = frame2_shape;
  _vd_rate = rate < 0 ? 0.0f : rate > 1 ? 1.0f : rate;
  _vd_function_sub->_callSetLink(old, old_frame2, old_frame2_shape, old_rate);
}

void VdObject3D::SetLink(f32 rate) {
  // Blends from the motion that was replaced last. After motion A at frame 12 gives way to B,
  // SetLink(0.25f) links A at frame 12 with rate 0.25. A link already set explicitly takes
  // precedence and is left alone.
  if (_vd_motion2 == nullptr) SetLink(_vd_motion_old, _vd_frame_old, _vd_frame_shape_old, rate);
}

void VdObject3D::ResetLink() {
  const VdMotion* old = _vd_motion2;
  _vd_motion2 = nullptr;
  _vd_function_sub->_callResetLink(old);
}

int VdObject3D::_drawMain(DrawKind kind, const f32 (*matrices)[16], int count) {
  // The early returns leave a pending link in place for a later draw.
  if (_vd_model == nullptr) return 0;
  VdEnv* env = VdEnvGet();
  if (env == nullptr) return 0;
  _vdEnvEntry* entry;
  _vdEnvEntryFunc func;
  switch (kind) {
    case kDrawVolume:
      entry = env->_getEntryVolume();
      func = _VdRealDrawModelVolume;
      break;
    case kDrawVolumeEffector:
      entry = env->_getEntryVolumeEffector();
      func = _VdRealDrawModel;
      break;
    default:
      entry = env->_getEntryEx(VD_ENTRY_TYPE_DRAW);
      func = _VdRealDrawModel;
      break;
  }
  if (entry == nullptr) return 0;
  // Set before _callDraw, so the back end starts from a defined function and empty data.
  entry->_vd_entry_work->_vd_func = func;
  entry->_vd_entry_work->_vd_data = nullptr;
  const int r = _vd_function_sub->_callDraw(entry, matrices, count);
  if (r == 0) {
    // The entry has already been taken from the environment, so a failed draw gives it the dummy
    // function instead of leaving a real one without its data.
    entry->_vd_entry_work->_vd_func = _VdRealDrawModelDummy;
    entry->_vd_entry_work->_vd_data = nullptr;
  }
  // Cleared after _callDraw, which still needs the link for recording, and cleared even when that
  // call returned 0.
  if (_vd_motion2) {
    const VdMotion* link = _vd_motion2;
    _vd_motion2 = nullptr;
    _vd_function_sub->_callDrawResetLink(link);
  }
  return r;
}

int VdObject3D::Draw() { return _drawMain(kDrawNormal, nullptr, 0); }

int VdObject3D::Draw(const KdPoint* p, const KdRotation* r, const KdScale* s) {
  // The push and pop keep the object's transform from reaching later draws. The order is
  // translate, rotate, scale, and a null argument skips its step.
  VdMatrixPush();
  if (p) VdMatrixTranslate(p);
  if (r) VdMatrixRotate(r);
  if (s) VdMatrixScale(s);
  const int result = _drawMain(kDrawNormal, nullptr, 0);
  VdMatrixPop();
  return result;
}

int VdObject3D::Draw(const f32* m) {
  VdMatrixPush();
  VdMatrixMul(m);
  const int result = _drawMain(kDrawNormal, nullptr, 0);
  VdMatrixPop();
  return result;
}

// The matrices go straight to the back end, and the current matrix is not changed here.
int VdObject3D::DrawMultitude(const f32 (*array)[16], int count) { return _drawMain(kDrawNormal, array, count); }

int VdObject3D::GetNodeInfomation(f32* out, int node) {
  const int r = _vd_function_sub->_getNodeInfomation(out, node);
  // On failure the caller still gets a usable matrix, the unit one; a null out is skipped here.
  if (r == 0 && out) KdMatrixUnit(out);
  return r;
}

int VdObject3D::GetNodeConverted(f32* out, const KdPoint* p, const KdRotation* r, const KdScale* s, int node) {
  alignas(16) f32 n[16];
  // Needed because the neutral back end reports success without writing, and the result is then
  // the object's transform alone.
  KdMatrixUnit(n);
  // Tested before out is written, so on failure the caller's matrix keeps its old content.
  if (!GetNodeInfomation(n, node)) return 0;
  KdMatrixUnit(out);
  if (p) KdMatrixTranslate(out, p);
  if (r) KdMatrixRotate(out, r);
  if (s) KdMatrixScale(out, s);
  KdMatrixMul(out, n, nullptr);
  return 1;
}

int VdObject3D::GetNodeConverted(f32* out, const f32* m, int node) {
  alignas(16) f32 n[16];
  KdMatrixUnit(n);
  if (!GetNodeInfomation(n, node)) return 0;
  std::memcpy(out, m, sizeof n);
  KdMatrixMul(out, n, nullptr);
  return 1;
}

VdMatrix16* VdObject3D::GetNodeCalculateMatrix(int node, int reset, VdObject3DNodeCalculateType type) {
  VdMatrix16* m = _vd_function_sub->_getNodeCalculateMatrix(node, type);
  // With reset zero the stored matrix keeps its content, so the caller can build on earlier
  // changes. Null from the back end is passed on.
  if (m && reset) KdMatrixUnit(*m);
  return m;
}

void VdObject3D::SetNodeCalculateMatrixType(int node, VdObject3DNodeCalculateType type) {
  _vd_function_sub->_setNodeCalculateMatrixType(node, type);
}

int _VdObject3dSystemInitialize() { return 1; }
int _VdObject3dSystemTerminate() { return 1; }
