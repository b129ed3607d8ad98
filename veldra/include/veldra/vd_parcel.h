// Models and motions over "VMDL" and "VMOT" containers loaded by the game: the payload decides the
// back end (a renderer model or motion, or graphics-library chunks), and the type recorded by
// Create decides how they are drawn and how frames and node matrices are read.
#pragma once
#include "ee/types.h"
#include "kaldo/kd_base.h"
#include "kaldo/kd_refusal.h"

struct GvModel;
struct GvMotion;
struct QVS_MOTION;
struct QVS_CSHAPELIST;
struct QVS_CAMERA;
struct cnkobj;
class VdTexture;
class KdHeap;

enum : u32 {
  VD_MODEL_TYPE_NONE = 0,
  VD_MODEL_TYPE_QUOVA = 1,
  VD_MODEL_TYPE_QUOVA_DIRECT = 2,
  VD_MODEL_TYPE_GRAVENOR = 3,
  VD_MODEL_TYPE_QUOVA_DIRECT_NOTEX = 4,
  VD_MODEL_TYPE_GRAVENOR_COLLISION = 5,
};

enum : u32 {
  VD_MOTION_KIND_NONE = 0,
  VD_MOTION_KIND_QUOVA = 1,
  VD_MOTION_KIND_GRAVENOR = 3,
};

using VdMotionType = u8;
enum : VdMotionType {
  VD_MOTION_TYPE_UNKNOWN = 0,
  VD_MOTION_TYPE_ONESHOT = 1,
  VD_MOTION_TYPE_LOOP = 2,
};

// Where one chunk of a container lies: its payload.
struct VdChunkExtent {
  const u8* base = nullptr;
  u32 size = 0;
};

class VdModel : public KdBase {
 public:
  VdModel();
  ~VdModel();
  VdModel(const VdModel&) = delete;
  VdModel& operator=(const VdModel&) = delete;

  int Create(void* container);
  int Destroy();
  int UseDirect(VdTexture* texture, KdHeap* heap, int flag);
  int _setUvOffset(f32 u, f32 v);

  u32 GetType() const { return _vd_type; }
  int GetNodeCount() const { return _vd_node_count; }

  void* _vd_chunk = nullptr;
  int _vd_node_count = 0;
  u64 _vd_id = 0;
  f32 _vd_u = 0, _vd_v = 0;
  u32 _vd_type = VD_MODEL_TYPE_NONE;
  GvModel* _vd_gv_model = nullptr;
  u32 _vd_gv_version = 0;
  cnkobj* _vd_model = nullptr;
  void* _vd_direct = nullptr;
  // The chunk-model chunk's payload, which bounds the walks over its polygon lists.
  VdChunkExtent _vd_model_extent;
  // The file whose data the last Create took, which names the model's refusals at a draw.
  KdRefusalName _vd_file;

 private:
  int Fail(const char* message);
};

class VdMotion : public KdBase {
 public:
  VdMotion();
  ~VdMotion();
  VdMotion(const VdMotion&) = delete;
  VdMotion& operator=(const VdMotion&) = delete;

  int Create(void* container);
  int Destroy();
  f32 GetMaxMotionFrame() const;
  f32 GetMaxCameraMotionFrame() const;
  int GetLocalMatrix(f32* out, f32 frame, unsigned node) const;

  u32 GetType() const { return _vd_type; }

  // The motion data stores no lengths: before each start of one of this motion's records in a
  // graphics-library evaluation slot, these give the slot the entry count and bytes its chunk
  // bounds (for that start only).
  void _boundMotion(int slot) const { _boundRecord(slot, _vd_motion, _vd_motion_extent); }
  void _boundCameraMotion(int slot) const { _boundRecord(slot, _vd_cameramotion, _vd_cameramotion_extent); }
  // The same for the shape motion in shape slot `slot`, and the shape list's bytes (as the list
  // or, with `link`, as the link list; call after setting the list).
  void _boundShape(int slot) const;
  void _boundShapeList(int link) const;

  void* _vd_chunk = nullptr;
  u64 _vd_id = 0;
  u32 _vd_type = VD_MOTION_KIND_NONE;
  GvMotion* _vd_gv_motion = nullptr;
  QVS_MOTION* _vd_motion = nullptr;
  QVS_MOTION* _vd_shape = nullptr;
  QVS_CSHAPELIST* _vd_slist = nullptr;
  QVS_MOTION* _vd_cameramotion = nullptr;
  QVS_CAMERA* _vd_camera = nullptr;
  VdChunkExtent _vd_motion_extent, _vd_shape_extent, _vd_slist_extent, _vd_cameramotion_extent;
  // The file whose data the last Create took, which names the motion's refusals at a draw.
  KdRefusalName _vd_file;

 private:
  int Fail(const char* message);
  static void _boundRecord(int slot, const QVS_MOTION* record, const VdChunkExtent& extent);
};

// Node entries of `entry_bytes` each that lie wholly inside the extent from the record's first
// entry on (0 when the entries start outside it).
u32 _vdMotionEntryCount(const QVS_MOTION* record, const VdChunkExtent& extent, u32 entry_bytes);
