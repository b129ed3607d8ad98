// Renderer models: the GVMD records carried in a VMDL container (relocated in place once through
// POF0), node services on a loaded model, and the table of draw plug-ins that chooses the VU1
// program drawing a node.
#pragma once
#include "ee/memory.h"
#include "gravenor/gv_types.h"
#include "kaldo/kd_math.h"

struct GvBody;
struct GvCluster;

// Skeleton matrix made from a node: the bone's initial matrix, its parent and its own index.
struct GvBoneStore {
  ee::Ptr32<GvMatrix> initial_matrix;
  u32 bone_parent_index;
  u32 bone_index;
  u32 _padding_;
};
static_assert(sizeof(GvBoneStore) == 16);

// A node matrix (or work matrix) copied to a matrix slot of the VU1 program.
struct GvMatrixStore {
  u16 source;
  u16 destination;
};
static_assert(sizeof(GvMatrixStore) == 4);

// Rest posture of a node: translation, rotation quaternion, scale.
struct GvPosture {
  f32 tx, ty, tz, tw;
  f32 qx, qy, qz, qw;
  f32 sx, sy, sz, sw;
};
static_assert(sizeof(GvPosture) == 48);

// One set of geometry with a common texture: matrix stores, then the VU1 packet chain.
struct GvCluster {
  u32 num_store;
  ee::Ptr32<GvMatrixStore> store;
  s16 texture_id;
  s16 texture_id_2;
  ee::Ptr32<void> packet;
};
static_assert(sizeof(GvCluster) == 16);

// Geometry of a node in one pass: its bounding points and clusters.
inline constexpr u32 GV_BODY_WRAP_POINT_MAX = 32;
struct GvBody {
  u32 num_wrap_point;
  ee::Ptr32<KdPoint> wrap_point;
  u32 num_cluster;
  ee::Ptr32<GvCluster> cluster;
};
static_assert(sizeof(GvBody) == 16);

// system_flag of a node.
enum : u32 {
  GV_TREE_CALLBACK = 0x40000,         // set by GvAddCallback
  GV_TREE_CALLBACK_DATA = 0x80000,    // requested by the data
  GV_TREE_STORE_INVERSE = 0x20000000,
  GV_TREE_BONE_LIST = 0x40000000,
  GV_TREE_BONE_STORE = 0x80000000,
};
inline constexpr u32 GvTreeNodeFlags(u32 system_flag) { return (system_flag >> 8) & 0xFF; }
// Vertex format of a node's geometry (1 VNPCT, 2 VNPT, 3 VPCT, 4 VPT; 0 reads as 1).
inline constexpr u32 GvTreeVertexFormat(u32 system_flag) {
  const u32 f = (system_flag >> 24) & 0xF;
  return f == 0 ? 1 : f;
}

struct GvTree {
  u32 index;
  u32 system_flag;
  ee::Ptr32<GvBody> body_opaque;
  ee::Ptr32<GvBody> body_trans;
  ee::Ptr32<GvTree> parent;
  ee::Ptr32<GvTree> child;
  ee::Ptr32<GvTree> sibling;
  u32 parent_index;
  u32 num_bone_list;
  ee::Ptr32<u32> bone_list;
  u32 num_bone_store;
  ee::Ptr32<GvBoneStore> bone_store;
  u32 builtin_flag;
  u32 builtin_param;
  u32 user_flag;
  u32 user_param;
};
static_assert(sizeof(GvTree) == 64);

struct GvModel {
  u32 flag;  // bits 0-7 version; top nibble 3: a collision model
  ee::Ptr32<GvTree> tree_top;
  ee::Ptr32<GvPosture> posture_top;
  u32 num_tree;
  u32 num_matrix_work;
  u16 num_texture_list_opaque;
  u16 num_texture_list_trans;
  ee::Ptr32<s16> texture_list_opaque;
  ee::Ptr32<s16> texture_list_trans;
  u32 param;
  u32 draw_type;
  f32 d;
  f32 radius;
  u32 _reserved_[4];
};
static_assert(sizeof(GvModel) == 64);

inline constexpr u32 GvModelVersion(const GvModel* m) { return m->flag & 0xFF; }

// Model data.
unsigned GvmGetModelVersion(const void* chunk_data);
GvModel* GvmCreateModel(void* chunk_data);
void GvmDestroyModel();
unsigned GvGetModelNodeCount(const GvModel* model);
int GvAddCallback(GvModel* model, unsigned node_num, unsigned param);
int GvDeleteCallback(GvModel* model, unsigned node_num);
void GvCopyNodeFlag(u8* dst, const u8* src, unsigned num);
void GvBlendNodeFlag(u8* dst, const u8* src1, const u8* src2, unsigned num);

// Draw plug-ins: the VU1 programs of a model kind, indexed by vertex format (null: unsupported).
inline constexpr u32 GV_PLUGIN_FORMATS = 8;
struct GvmPluginEntry {
  u32 type_id;
  u32 flag;
  const void* reinit_code;
  const void* terminate_code;
  const void* code_noclip[GV_PLUGIN_FORMATS];
  const void* code_clip[GV_PLUGIN_FORMATS];
};

inline constexpr u32 GV_PLUGIN_SLOTS = 16;
struct GvmPluginSlot {
  u32 type_id;
  const GvmPluginEntry* entry;  // null: free
};

extern const GvmPluginEntry _default_plugin;
extern const GvmPluginEntry GvmPlugin_10;
extern const GvmPluginEntry GvmPlugin_11;
extern GvmPluginSlot _entry_table[GV_PLUGIN_SLOTS];

void GvmInitPlugin();
int GvmAddPlugin(const GvmPluginEntry* entry);
const GvmPluginEntry* GvmSelectPlugin(unsigned type_id);
// The plug-in of a model draw: version 2 and above selects by draw_type, version 1 the default.
const GvmPluginEntry* GvmSelectModelPlugin(const GvModel* model);
// The program of a node's body: the plug-in's array (with or without clipping) at the node's
// vertex format; null when the plug-in has none (the body is skipped).
const void* GvmGetBodyProgram(const GvmPluginEntry* plugin, u32 system_flag, int clip);
