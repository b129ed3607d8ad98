// Chunk-model common code shared by every chunk-renderer family: the 3D control flags, the
// constant attribute masks and material, the material-chunk reader, the bounding-sphere model
// clip, the plain object-tree walker and the colour packer. Chunk models and object trees are
// used in place in relocated model data, so their pointer fields are 4-byte words.
#pragma once
#include "ee/memory.h"
#include "ee/types.h"
#include "quova/qvMatrix.h"

// A colour as four floats in the order a, r, g, b.
struct QVS_ARGB {
  f32 a, r, g, b;
};

// 3D control flags (_qv_control_3d_flag_).
enum : u32 {
  QV_CTL_CONST_MATERIAL = 0x00000010,    // material diffuse replaced by the constant material
  QV_CTL_ADD_MATERIAL = 0x00000020,      // constant material added to the material diffuse
  QV_CTL_DEPTH_CUE = 0x00000040,         // multi-light renderers: depth-cue vertex readers
  QV_CTL_MODEL_CLIP = 0x00000100,        // draw-model entries test the bounding sphere
  QV_CTL_VERTEX_COLOR_WHITE = 0x00000200,
  QV_CTL_FORCE_PCW7 = 0x00000400,        // colour mode: force _PCW bit 7
  QV_CTL_CONST_ATTR = 0x00000800,        // polygon attributes through the constant masks
  QV_CTL_PCW7_UNLESS_ALPHA = 0x00001000, // colour mode: _PCW bit 7 unless the mode uses alpha
  QV_CTL_PUNCH_THROUGH = 0x00004000,     // punch-through mode while a model is drawn
  QV_CTL_CNK_BLEND_FORCE = 0x00008000,   // chunk blend attribute replaced by the stored one
  QV_CTL_OWN_NEAR_CLIP = 0x00010000,
  QV_CTL_ENVMAP_SCROLL = 0x00020000,
  QV_CTL_INVERT_CULL = 0x80000000,
};

// Evaluation flags of an object-tree node.
enum : u32 {
  QV_EVAL_UNIT_POS = 0x0001,
  QV_EVAL_UNIT_ANG = 0x0002,
  QV_EVAL_UNIT_SCL = 0x0004,
  QV_EVAL_HIDE = 0x0008,
  QV_EVAL_BREAK = 0x0010,
  QV_EVAL_ZXY_ANG = 0x0020,
  QV_EVAL_SKIP = 0x0040,
  QV_EVAL_SHAPE_SKIP = 0x0080,
  QV_EVAL_CLIP = 0x0100,
  QV_EVAL_QUATERNION = 0x0400,
  QV_EVAL_SAVE_MATRIX = 0x0800,
  QV_EVAL_LOAD_MATRIX = 0x1000,
};

// A chunk model: vertex chunk list, polygon chunk list (16-bit words) and bounding sphere.
struct QVS_CNK_MODEL {
  ee::Ptr32<u32> vlist;
  ee::Ptr32<u16> plist;
  QVS_POINT3 center;
  f32 r;
};
static_assert(sizeof(QVS_CNK_MODEL) == 24);

// One node of an object tree, 56 bytes as stored in model data.
struct cnkobj {
  u32 evalflags;
  ee::Ptr32<QVS_CNK_MODEL> model;
  f32 pos[3];
  s32 ang[3];  // 65536 = one turn; with QV_EVAL_QUATERNION the imaginary part as floats
  f32 scl[3];
  ee::Ptr32<cnkobj> child;
  ee::Ptr32<cnkobj> sibling;
  f32 re_quat;
};
static_assert(sizeof(cnkobj) == 56);

// Draw-model function of a renderer family: takes the node's model, returns non-zero when the
// model was not drawn.
using QV_CNK_DRAW_FUNC = int (*)(QVS_CNK_MODEL* model);

// Per-node motion callback of the motion drawers (null: none); cleared at device start.
using QV_MOTION_CALLBACK = void (*)(cnkobj* node);
extern QV_MOTION_CALLBACK _qv_motion_callback_;

extern u32 _qv_control_3d_flag_;
extern u32 _qv_constant_attr_and_;
extern u32 _qv_constant_attr_or_;
extern QVS_ARGB _qv_constant_material_;
extern void* _qv_vertex_buf_;
extern s32 _qv_clip_xy_;
// The walker's one saved matrix (evaluation flags 0x800 save, 0x1000 load).
alignas(16) extern f32 _qv_cnk_saved_matrix_[16];

void qvInit3D(void* vbuf);
void qvControl3D(u32 flag);
void qvSetConstantAttr(u32 and_attr, u32 or_attr);
void qvSetConstantMaterial(const QVS_ARGB* mat);
u32 qvRgbPack(const QVS_ARGB* c);
void qvCnkSetMaterial(u32 data, const u16* plist, QVS_ARGB* diff, QVS_ARGB* ambi, QVS_ARGB* spec);
int qvCnkModelClip(const QVS_CNK_MODEL* model);
void qvCnkTransformObject(cnkobj* obj, QV_CNK_DRAW_FUNC func);
void _qvSetRotate(const f32* m);

// XY-clip status the VU0 clip code leaves in its integer register vi13.
extern s32 _qv_cnk_vu0_vi13_;
int qvCnkPs2GetXYClipStat();

// Bookkeeping every chunk-renderer family shares.
inline constexpr int QV_CNK_POLYGON_CACHE_MAX = 125;
// Polygon-list cache: positions stored by cache chunks, replayed by draw-cache chunks.
extern const u16* _qv_cnk_polygon_cache_tbl_[QV_CNK_POLYGON_CACHE_MAX];
extern s32 _qv_cnk_plist_stack_cnt_;
// Clip counters of the current model: near vertices, counted vertices, guard-band status sum.
extern s32 _qv_cnk_clip_num_;
extern s32 _qv_cnk_clip_vtx_;
extern s32 _qv_cnk_clip_num_xy_;
extern s32 _qv_calc_vertex_;  // running count of transformed vertices
extern s32 _qv_flat_model_flag_;
extern s32 _qv_ps2_max_strip_vertices_;  // most vertices drawn of one strip (150)
// Bytes of the vertex work buffer at _qv_vertex_buf_ (qvSetLineVertexBufSize sets it).
extern u32 _qv_vertex_buf_size_;

// One side of the guard square for the screen-space clip routines.
struct QVS_CNK_CLIP_PLANE {
  u32 mask;
  u32 xyz;
  f32 sgn;
  u32 selfmask;
};
extern const QVS_CNK_CLIP_PLANE _qv_cnk_clip_plane_[4];

// Texture-coordinate scroll of environment maps (3D control flag 0x20000).
extern f32 _qv_uv_scroll_u_;
extern f32 _qv_uv_scroll_v_;
// Depth-queue parameters of the multi-light families.
extern f32 _qv_depth_near_;
extern f32 _qv_depth_far_;
extern f32 _qv_depth_range_;
extern s32 _qv_depth_enable_;
