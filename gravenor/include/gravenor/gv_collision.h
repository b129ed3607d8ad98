// Renderer collision models (a GVMD payload whose model flag has 3 in its top nibble) drawn as
// debug geometry by the collision program, and the shadow-volume drawer of display models.
#pragma once
#include "ee/memory.h"
#include "gravenor/gv_model.h"
#include "gravenor/gv_system.h"

struct GvCollisionCluster {
  u32 num_store;
  ee::Ptr32<GvMatrixStore> store;
  u32 attribute;
  ee::Ptr32<void> packet;  // DMA chain of the collision program, ending with RET
};
static_assert(sizeof(GvCollisionCluster) == 16);

struct GvCollisionBody {
  u32 num_wrap_point;
  ee::Ptr32<KdPoint> wrap_point;
  u32 num_cluster;
  ee::Ptr32<GvCollisionCluster> cluster;
};
static_assert(sizeof(GvCollisionBody) == 16);

struct GvCollisionTree {
  u32 index;
  u32 system_flag;
  ee::Ptr32<GvCollisionBody> body;
  f32 radius;
  ee::Ptr32<GvCollisionTree> parent;
  ee::Ptr32<GvCollisionTree> child;
  ee::Ptr32<GvCollisionTree> sibling;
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
static_assert(sizeof(GvCollisionTree) == 64);

struct GvCollisionModel {
  u32 flag;  // top nibble 3
  ee::Ptr32<GvCollisionTree> tree_top;
  ee::Ptr32<GvPosture> posture_top;
  u32 num_tree;
  u32 num_matrix_work;
  u32 _reserved_[3];
  u32 param;
  u32 draw_type;
  f32 d;
  f32 radius;
  u32 _reserved2_[4];
};
static_assert(sizeof(GvCollisionModel) == 64);

void GvcdDrawModel(GvCollisionModel* model, GvBufferMode mode);
void GvcdSendGlobalParameter(GvBufferMode mode);
void GvcdDrawModelTreeLoop(GvCollisionModel* model, GvMatrix* matrix, GvMatrix* matrix_sub, GvBufferMode mode);
void GvcdDrawModelBody(const GvCollisionBody* body, const GvMatrix* matrix, unsigned num_matrix,
                       const GvMatrix* wrap_matrix, GvBufferMode mode);
void GvcTRS2Matrix(GvMatrix* mat, const GvPosture* trs, const GvCollisionModel* model, const u8* node_flag,
                   const GvMatrix* cur_mat);
void GvcMakeSkeletonMatrix(GvMatrix* matrix_sub, const GvCollisionModel* model, const GvMatrix* matrix);
void GvcFinishCollisionSystem();

// Shadow volumes. The three statics start at 0 (nothing drawn); GvvSetVolumeParameter sets them.
enum GvvBufferType : u32 { GVV_BUFFER_TYPE_32 = 0, GVV_BUFFER_TYPE_16 = 1 };
void GvvSetVolumeParameter(GvBufferMode mode, GvvBufferType type, u32 color_depth);
void GvvVolumeDrawModel(GvModel* model);
void _gvvVolumeDrawTreeLoop(GvModel* model, GvMatrix* matrix, GvMatrix* matrix_sub, GvBufferMode mode);
void _gvvVolumeDrawBody(const GvBody* body, const GvMatrix* matrix, unsigned num_matrix, const void* program,
                        GvBufferMode mode);
