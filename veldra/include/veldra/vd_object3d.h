// 3D objects: a model with texture set, motion and frame, a one-draw link motion, UV offset and
// draw type, recorded as a model entry of the current environment. A back end chosen by the
// model's kind keeps the node matrices: renderer models bake a motion shot, chunk models compute
// nodes on demand; both carry per-node overrides.
#pragma once
#include "kaldo/kd_base.h"
#include "kaldo/kd_math.h"
#include "veldra/vd_model_draw.h"

class VdModel;
class VdMotion;
class VdTexture;
class VdObject3D;
class KdHeap;
struct _vdEnvEntry;

// A block of node memory with the allocator it came from (an environment's heap, or the system
// allocator when null), so it goes back there whatever environment is current when it is freed.
struct VdNodeBlock {
  void* ptr = nullptr;
  KdHeap* heap = nullptr;
  // From the current environment's allocator; null without memory.
  void* Alloc(u32 size);
  void Free();
};

// The neutral back end: no model.
class _VdObject3DFunctionSub : public KdBase {
 public:
  explicit _VdObject3DFunctionSub(VdObject3D* owner);
  virtual ~_VdObject3DFunctionSub();
  _VdObject3DFunctionSub(const _VdObject3DFunctionSub&) = delete;
  _VdObject3DFunctionSub& operator=(const _VdObject3DFunctionSub&) = delete;

  virtual void _callSetModel(const VdModel* previous);
  virtual void _callSetMotion(const VdMotion* previous);
  virtual void _callSetFrameMotion(f32 previous);
  virtual void _callSetFrameShape(f32 previous);
  virtual void _callSetLink(const VdMotion* previous, f32 frame2, f32 frame2_shape, f32 rate);
  virtual void _callResetLink(const VdMotion* previous);
  virtual int _callDraw(_vdEnvEntry* entry, const f32 (*matrices)[16], int count);
  virtual void _callDrawResetLink(const VdMotion* link);
  virtual int _getNodeInfomation(f32* out, int node);
  virtual void _getNodePureTopMatrix(f32* out);
  virtual VdMatrix16* _getNodeCalculateMatrix(int node, VdObject3DNodeCalculateType type);
  virtual void _setNodeCalculateMatrixType(int node, VdObject3DNodeCalculateType type);

  VdObject3D* _vd_object;

 protected:
  // The override array of the model's nodes (every Type NON, every Matrix unit when new); null
  // without memory or model.
  VdObject3DNodeCalculateData* _nodeCalculate(VdNodeBlock& block);
  int _nodeInRange(int node) const;
  void _fillPayload(_vdEnvEntryModel* p) const;
};

// Renderer models: node matrices from a cached motion shot.
class _VdObject3DFunctionSub_Gravenor : public _VdObject3DFunctionSub {
 public:
  explicit _VdObject3DFunctionSub_Gravenor(VdObject3D* owner);
  ~_VdObject3DFunctionSub_Gravenor() override;

  void _callSetModel(const VdModel* previous) override;
  void _callSetFrameMotion(f32 previous) override;
  void _callSetLink(const VdMotion* previous, f32 frame2, f32 frame2_shape, f32 rate) override;
  void _callResetLink(const VdMotion* previous) override;
  int _callDraw(_vdEnvEntry* entry, const f32 (*matrices)[16], int count) override;
  void _callDrawResetLink(const VdMotion* link) override;
  int _getNodeInfomation(f32* out, int node) override;
  void _getNodePureTopMatrix(f32* out) override;
  VdMatrix16* _getNodeCalculateMatrix(int node, VdObject3DNodeCalculateType type) override;
  void _setNodeCalculateMatrixType(int node, VdObject3DNodeCalculateType type) override;

  int _calculateNodeMatrix();

  VdNodeBlock _vd_node_matrix;  // the motion shot block
  int _vd_node_matrix_invalid = 1;
  int _vd_draw_reset_link = 0;
  VdNodeBlock _vd_node_calculate;
  alignas(16) f32 _vd_pure_top_node_matrix[16];
  // Motion shots computed, for the caching rules.
  int _vd_shot_count = 0;
};

// Chunk models: node matrices computed on demand up to the node asked for.
class _VdObject3DFunctionSub_Quova : public _VdObject3DFunctionSub {
 public:
  explicit _VdObject3DFunctionSub_Quova(VdObject3D* owner);
  ~_VdObject3DFunctionSub_Quova() override;

  void _callSetModel(const VdModel* previous) override;
  void _callSetFrameMotion(f32 previous) override;
  int _callDraw(_vdEnvEntry* entry, const f32 (*matrices)[16], int count) override;
  int _getNodeInfomation(f32* out, int node) override;
  void _getNodePureTopMatrix(f32* out) override;
  VdMatrix16* _getNodeCalculateMatrix(int node, VdObject3DNodeCalculateType type) override;
  void _setNodeCalculateMatrixType(int node, VdObject3DNodeCalculateType type) override;

  VdNodeBlock _vd_node_matrix;  // node count x 16 floats
  int _vd_node_computed_num = -1;
  VdNodeBlock _vd_node_calculate;
  alignas(16) f32 _vd_pure_top_node_matrix[16];
  // Nodes whose matrix was computed (not copied), for the on-demand rules.
  int _vd_nodes_evaluated = 0;

 private:
  void _computeUpTo(int max);
  void _lowerComputed(int node);
};

class VdObject3D : public KdBase {
 public:
  VdObject3D();
  VdObject3D(const VdModel* model, const VdTexture* texture);
  VdObject3D(const VdModel* model, const VdMotion* motion, const VdTexture* texture);
  virtual ~VdObject3D();
  VdObject3D(const VdObject3D&) = delete;
  VdObject3D& operator=(const VdObject3D&) = delete;

  int Set(const VdModel* model, const VdMotion* motion, const VdTexture* texture);
  void SetModel(const VdModel* model);
  void SetMotion(const VdMotion* motion);
  void SetTexture(const VdTexture* texture);
  void SetTextureSurfaceNumber(int n) { _vd_texture_surface_number = n; }
  int GetTextureSurfaceNumber() const { return _vd_texture_surface_number; }
  VdModel* GetModel() const { return _vd_model; }
  VdMotion* GetMotion() const { return _vd_motion; }
  VdTexture* GetTexture() const { return _vd_texture; }
  void SetFrameMotion(f32 frame);
  f32 GetFrameMotion() const { return _vd_frame; }
  f32 GetFrameMotionMax() const;
  void SetFrameShape(f32 frame);
  f32 GetFrameShape() const { return _vd_frame_shape; }
  void SetDrawType(VdObject3DDrawType type) { _vd_draw_type = type; }
  VdObject3DDrawType GetDrawType() const { return _vd_draw_type; }
  void SetUvOffset(f32 u, f32 v) { _vd_u = u; _vd_v = v; }
  void GetUvOffset(f32* u, f32* v) const { *u = _vd_u; *v = _vd_v; }
  void SetLink(const VdMotion* link, f32 frame2, f32 frame2_shape, f32 rate);
  void SetLink(f32 rate);
  void ResetLink();
  int Draw();
  int Draw(const KdPoint* p, const KdRotation* r, const KdScale* s);
  int Draw(const f32* m);
  int DrawMultitude(const f32 (*array)[16], int count);
  int GetNodeInfomation(f32* out, int node);
  int GetNodeConverted(f32* out, const KdPoint* p, const KdRotation* r, const KdScale* s, int node);
  int GetNodeConverted(f32* out, const f32* m, int node);
  VdMatrix16* GetNodeCalculateMatrix(int node, int reset, VdObject3DNodeCalculateType type);
  void SetNodeCalculateMatrixType(int node, VdObject3DNodeCalculateType type);

  enum DrawKind { kDrawNormal, kDrawVolume, kDrawVolumeEffector };
  int _drawMain(DrawKind kind, const f32 (*matrices)[16], int count);

  _VdObject3DFunctionSub* _vd_function_sub;
  VdObject3DDrawType _vd_draw_type;
  VdModel* _vd_model = nullptr;
  VdTexture* _vd_texture = nullptr;
  VdMotion* _vd_motion = nullptr;
  f32 _vd_frame = 0, _vd_frame_shape = 0;
  VdMotion* _vd_motion2 = nullptr;
  f32 _vd_frame2 = 0, _vd_frame2_shape = 0;
  f32 _vd_rate = 0;
  VdMotion* _vd_motion_old = nullptr;
  f32 _vd_frame_old = 0, _vd_frame_shape_old = 0;
  f32 _vd_u = 0, _vd_v = 0;
  int _vd_texture_surface_number = -1;

 private:
  void _replaceFunctionSub(_VdObject3DFunctionSub* sub);
};

// Applies a node override to a node's model-space matrix n (before its children are computed).
void _vdObject3DApplyNodeCalculate(f32* n, const VdObject3DNodeCalculateData& data);

int _VdObject3dSystemInitialize();
int _VdObject3dSystemTerminate();
