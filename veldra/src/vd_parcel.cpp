// Model and motion containers: "VMDL"/"VMOT" headers over a renderer payload ("GVMD", "GVMO") or
// a stream of graphics-library chunks found, relocated once and bounded here.
#include "veldra/vd_parcel.h"

#include <cstring>

#include "ee/memory.h"
#include "gravenor/gv_draw.h"
#include "gravenor/gv_model.h"
#include "gravenor/gv_motion.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_refusal.h"
#include "quova/qvChunk.h"
#include "quova/qv_motion.h"
#include "quova/qv_shape.h"
#include "veldra/vd_qv_chunk.h"

namespace {

// Container head: tag, payload size, payload offset, a word not read here.
struct ParcelHead {
  u32 tag, size, offset, reserved;
};

// Copies the head out, so the container needs no particular alignment here, but it must hold at
// least these 16 bytes.
ParcelHead HeadOf(const void* container) {
  ParcelHead h;
  std::memcpy(&h, container, sizeof h);
  return h;
}

u32 Unified(u32 tag) { return KdMemUnifyValue32(tag); }

// A chunk of the payload stream: its data once relocated, with the payload it lies in; null
// (and an empty extent) when there is none or it is smaller than the record read from it.
void* FindChunk(u8* payload, u32 size, u32 tag, u32 record_bytes, VdChunkExtent* extent) {
  // A size of 0 would make the search unbounded: no chunk head fits in it anyway.
  if (size < 8) return nullptr;
  auto* cnk = static_cast<u8*>(_vdQvSearchChunkSize(payload, tag, size));
  if (cnk == nullptr) return nullptr;
  // Bytes from the chunk's head to the payload's end. In a payload of 100 bytes a chunk at 20 has
  // room 80, and after its 8-byte head a length of up to 72 is accepted.
  const u32 room = size - static_cast<u32>(cnk - payload);
  u32 length;
  std::memcpy(&length, cnk + 4, 4);
  // Testing room < 8 first keeps room - 8 from wrapping to a huge limit.
  if (room < 8 || length > room - 8 || length < record_bytes) return nullptr;
  // Relocation follows the length tests, so a chunk that overruns the payload is refused before
  // its contents are changed.
  _vdQvResolveChunk(cnk, room);
  void* data = _vdQvGetChunkData(cnk);
  // On every failure extent is left as the caller passed it.
  if (data && extent) *extent = {static_cast<const u8*>(data), length};
  return data;
}

}  // namespace

// ---- VdModel ----

VdModel::VdModel() { SetTag('VMDL'); }

VdModel::~VdModel() { Destroy(); }

// Destroy runs first, so a failed model keeps nothing half set. The 0 returned lets Create end
// with a single return statement.
int VdModel::Fail(const char* message) {
  KdRefusalPrint("%s", message);
  Destroy();
  SetError();
  SetLastError(0);
  return 0;
}

// Can be called repeatedly, as Create, Fail and the destructor do: after one pass the pointers,
// type and version no longer ask for anything to be freed.
int VdModel::Destroy() {
  if (_vd_direct) KdHeapFree(_vd_direct, 0);
  if (_vd_type == VD_MODEL_TYPE_GRAVENOR || _vd_type == VD_MODEL_TYPE_GRAVENOR_COLLISION) {
    // Type and version decide whether the renderer is told, so they are read before being cleared
    // below.
    if (_vd_gv_version == 1 || _vd_gv_version == 2) GvmDestroyModel();
  }
  _vd_chunk = nullptr;
  _vd_node_count = 0;
  _vd_type = VD_MODEL_TYPE_NONE;
  _vd_gv_model = nullptr;
  _vd_model = nullptr;
  _vd_gv_version = 0;
  _vd_direct = nullptr;
  _vd_model_extent = {};
  return 1;
}

int VdModel::Create(void* container) {
  Destroy();
  _vd_file.Take();
  const ParcelHead head = HeadOf(container);
  // The offset counts from the container's start and must be a multiple of 4.
  if (Unified(head.tag) != 'VMDL' || (head.offset & 3) != 0) return Fail("bad model chunk.");
  u8* payload = static_cast<u8*>(container) + head.offset;
  u32 first;
  std::memcpy(&first, payload, 4);
  // The payload's first word selects the path: a renderer model is handed over as the whole
  // container, anything else is searched for a model chunk.
  if (first == VdQvTag("GVMD")) {
    _vd_gv_version = GvmGetModelVersion(container);
    if (_vd_gv_version != 1 && _vd_gv_version != 2) {
      KdErrorPrint("Unknown model version.");
      // Leaves the type at NONE, so Create still ends in the common failure below.
      _vd_gv_version = 0;
    } else {
      _vd_gv_model = GvmCreateModel(container);
      // A model that could not be created has no flag word to type it by.
      if (_vd_gv_model) {
        _vd_node_count = static_cast<int>(GvGetModelNodeCount(_vd_gv_model));
        // The top four bits of the flag word pick the type: 0x30000001 shifted by 28 gives 3, a
        // collision model.
        _vd_type = (_vd_gv_model->flag >> 28) == 3 ? VD_MODEL_TYPE_GRAVENOR_COLLISION : VD_MODEL_TYPE_GRAVENOR;
      }
    }
  } else {
    VdChunkExtent extent;
    auto* model = static_cast<cnkobj*>(FindChunk(payload, head.size, VdQvTag("QVCM"), sizeof(cnkobj), &extent));
    if (model) {
      // The tree is checked against the chunk's bounds before the model is kept; the result is the
      // node count, or negative for a bad tree.
      const int nodes = _vdQvCheckModelTree(model, extent.base, extent.base + extent.size);
      if (nodes < 0) return Fail("bad model chunk.");
      _vd_model = model;
      _vd_model_extent = extent;
      _vd_type = VD_MODEL_TYPE_QUOVA;
      _vd_node_count = nodes;
    }
  }
  if (_vd_type == VD_MODEL_TYPE_NONE) return Fail("no model chunk.");
  _vd_chunk = container;
  return 1;
}

// A one-time conversion. It changes the type, so a second call is refused and _setUvOffset no
// longer edits the model's coordinates.
int VdModel::UseDirect(VdTexture* texture, KdHeap* heap, int flag) {
  if (_vd_direct) {
    KdErrorPrint("already compiled.");
    return 0;
  }
  if (_vd_type != VD_MODEL_TYPE_QUOVA) {
    KdErrorPrint("Only Quova supports DirectDraw.");
    return 0;
  }
  _vd_direct = _vdQvCompileDirectObject(_vd_model, texture, heap, flag);
  // On failure the type stays VD_MODEL_TYPE_QUOVA, so the model remains usable as it was and the
  // call can be repeated.
  if (_vd_direct == nullptr) return 0;
  _vd_type = flag ? VD_MODEL_TYPE_QUOVA_DIRECT : VD_MODEL_TYPE_QUOVA_DIRECT_NOTEX;
  return 1;
}

int VdModel::_setUvOffset(f32 u, f32 v) {
  if (_vd_type == VD_MODEL_TYPE_QUOVA && (u != _vd_u || v != _vd_v)) {
    // The coordinates already contain the previous offset, so both old and new are passed. Going
    // from 0.25 to 0.75 must move them by 0.5, not by 0.75.
    _vdQvOffsetObjectUv(_vd_model, u, v, _vd_u, _vd_v, _vd_model_extent.base + _vd_model_extent.size);
  }
  // Recorded for every model type, even where no coordinates were changed.
  _vd_u = u;
  _vd_v = v;
  return 1;
}

// ---- VdMotion ----

VdMotion::VdMotion() { SetTag('VMOT'); }

VdMotion::~VdMotion() { Destroy(); }

int VdMotion::Fail(const char* message) {
  KdRefusalPrint("%s", message);
  Destroy();
  SetError();
  SetLastError(0);
  return 0;
}

// Frees nothing itself: the chunk records lie inside the container, so only the pointers to them
// are dropped.
int VdMotion::Destroy() {
  _vd_chunk = nullptr;
  _vd_type = VD_MOTION_KIND_NONE;
  _vd_gv_motion = nullptr;
  _vd_motion = _vd_shape = _vd_cameramotion = nullptr;
  _vd_slist = nullptr;
  _vd_camera = nullptr;
  _vd_motion_extent = _vd_shape_extent = _vd_slist_extent = _vd_cameramotion_extent = {};
  return 1;
}

int VdMotion::Create(void* container) {
  Destroy();
  _vd_file.Take();
  const ParcelHead head = HeadOf(container);
  if (Unified(head.tag) != 'VMOT' || (head.offset & 3) != 0) return Fail("bad motion chunk.");
  u8* payload = static_cast<u8*>(container) + head.offset;
  u32 first;
  std::memcpy(&first, payload, 4);
  if (first == VdQvTag("GVMO")) {
    _vd_gv_motion = GvMotionCreate(container);
    // A renderer motion that could not be created leaves the kind at NONE and fails below.
    if (_vd_gv_motion) _vd_type = VD_MOTION_KIND_GRAVENOR;
  } else {
    const u32 size = head.size;
    // Each chunk is searched for from the payload's start, so their order does not matter and a
    // missing one is just null.
    _vd_motion = static_cast<QVS_MOTION*>(
        FindChunk(payload, size, VdQvTag("QMDM"), sizeof(QVS_MOTION), &_vd_motion_extent));
    _vd_shape = static_cast<QVS_MOTION*>(
        FindChunk(payload, size, VdQvTag("CPSM"), sizeof(QVS_MOTION), &_vd_shape_extent));
    _vd_slist = static_cast<QVS_CSHAPELIST*>(
        FindChunk(payload, size, VdQvTag("QVSL"), sizeof(QVS_CSHAPELIST), &_vd_slist_extent));
    _vd_cameramotion = static_cast<QVS_MOTION*>(
        FindChunk(payload, size, VdQvTag("QCAM"), sizeof(QVS_MOTION), &_vd_cameramotion_extent));
    _vd_camera = static_cast<QVS_CAMERA*>(FindChunk(payload, size, VdQvTag("QVCA"), sizeof(QVS_CAMERA), nullptr));
    // A shape needs its list and a camera motion its camera. A payload with only a shape chunk is
    // refused, but beside a body motion the lone shape pointer stays set, so users must test both
    // halves of a pair.
    if (_vd_motion || (_vd_shape && _vd_slist) || (_vd_cameramotion && _vd_camera)) _vd_type = VD_MOTION_KIND_QUOVA;
  }
  if (_vd_type == VD_MOTION_KIND_NONE) return Fail("no motion chunk.");
  _vd_chunk = container;
  return 1;
}

// The body motion's length comes first and the camera motion's stands in for it; a motion with
// shapes alone gives 0.
f32 VdMotion::GetMaxMotionFrame() const {
  if (_vd_type == VD_MOTION_KIND_GRAVENOR) return _vd_gv_motion ? _vd_gv_motion->max_frame : 0.0f;
  if (_vd_type == VD_MOTION_KIND_QUOVA) {
    if (_vd_motion) return static_cast<f32>(_vd_motion->nbFrame);
    if (_vd_cameramotion) return static_cast<f32>(_vd_cameramotion->nbFrame);
  }
  return 0.0f;
}

// Unlike GetMaxMotionFrame, the body motion's length is not used when there is no camera motion.
f32 VdMotion::GetMaxCameraMotionFrame() const {
  if (_vd_type == VD_MOTION_KIND_GRAVENOR) return _vd_gv_motion ? _vd_gv_motion->max_frame : 0.0f;
  if (_vd_type == VD_MOTION_KIND_QUOVA && _vd_cameramotion) return static_cast<f32>(_vd_cameramotion->nbFrame);
  return 0.0f;
}

int VdMotion::GetLocalMatrix(f32* out, f32 frame, unsigned node) const {
  if (_vd_type != VD_MOTION_KIND_GRAVENOR || _vd_gv_motion == nullptr || _vd_gv_motion->num_node == 0) return 0;
  const GvMotion* m = _vd_gv_motion;
  // A node past the end is clamped to the last: with 10 nodes, 12 becomes 9. The test for zero
  // nodes above keeps num_node - 1 from wrapping.
  if (node > m->num_node - 1) node = m->num_node - 1;
  GvPosture posture;
  GvGetLocalPosture(&posture, m, frame, node);
  GvGetMatrixByPosture(reinterpret_cast<GvMatrix*>(out), &posture, m->node_flag.get()[node]);
  return 1;
}

// Counts the whole entries between the record's data and the end of its chunk. With base 0x1000,
// size 0x100, data at 0x1040 and 16-byte entries, 192 bytes remain and give 12. Data outside the
// chunk gives 0, and a partial last entry is dropped.
u32 _vdMotionEntryCount(const QVS_MOTION* record, const VdChunkExtent& extent, u32 entry_bytes) {
  if (record == nullptr || entry_bytes == 0) return 0;
  const u32 lo = ee::Addr(extent.base);
  const u32 hi = lo + extent.size;
  const u32 at = ee::Addr(record->mdata.get());
  if (at < lo || at >= hi) return 0;
  return (hi - at) / entry_bytes;
}

void VdMotion::_boundRecord(int slot, const QVS_MOTION* record, const VdChunkExtent& extent) {
  // An entry takes 8 bytes per element: with 3 elements it is 24 bytes, so 100 remaining bytes
  // hold 4 entries. A null record has 0 elements and so gets an entry count of 0.
  const u32 elements = record ? (record->inp_fn & QV_MOTION_INP_COUNT) : 0;
  qvSetMotionDataExtent(slot, extent.base, extent.size);
  qvSetMotionEntryCount(slot, _vdMotionEntryCount(record, extent, 8 * elements));
}

void VdMotion::_boundShape(int slot) const {
  qvSetShapeDataExtent(slot, _vd_shape_extent.base, _vd_shape_extent.size);
  // Shape entries have a fixed size, so no element count is needed; without a shape the count is
  // 0.
  qvSetShapeEntryCount(slot, _vdMotionEntryCount(_vd_shape, _vd_shape_extent, sizeof(QVS_SHAPE_NODE)));
}

void VdMotion::_boundShapeList(int link) const {
  // Both cases use the same extent; link only chooses which of the library's two list limits
  // receives it.
  if (link) qvSetShapeLinkListExtent(_vd_slist_extent.base, _vd_slist_extent.size);
  else qvSetShapeListExtent(_vd_slist_extent.base, _vd_slist_extent.size);
}
