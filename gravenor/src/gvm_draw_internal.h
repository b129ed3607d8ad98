// Pieces of the model drawer shared by the collision-model and shadow-volume drawers.
#pragma once
#include <functional>
#include <vector>

#include "gravenor/gv_model.h"
#include "gravenor/gv_system.h"

namespace gvdraw {

// A DMA CALL of `target` from the store pointer's chain.
void Call(GvStorePointer* p, const void* target);
// Takes a closed packet of `size` quadwords at p->data into the data area and calls it; a packet
// of fewer than 3 quadwords holds nothing and is neither kept nor called.
bool CallPacket(GvStorePointer* p, GvVuMem* packet, unsigned size);
// Adds a cluster's matrix stores (matrix[source] to slot destination) to an open packet of `size`
// quadwords, keeping `reserve` quadwords free; returns the size.
unsigned AddStores(GvVuMem* packet, unsigned size, const GvMatrixStore* stores, u32 num_store, const GvMatrix* matrix,
                   u32 num_matrix, u32 reserve);
// The view-volume result of a body's wrap points with matrix[node], tested again against the node's
// bone-list matrices for a skinned node (any other result gives 2). `matrix` has num_matrix entries.
unsigned ViewTestBones(const KdPoint* points, u32 count, const GvMatrix* matrix, u32 num_matrix, u32 node,
                       u32 system_flag, const u32* bone_list, u32 num_bone_list);
void RecomputeBonesOf(u32 system_flag, const u32* bone_list, u32 num_bone_list, u32 i, GvMatrix* matrix,
                      const GvMatrix* matrix_sub, u32 num_matrix);
// Display and collision trees keep system_flag and the bone list at the same places.
template <class Tree>
unsigned ViewTest(const KdPoint* points, u32 count, const GvMatrix* matrix, u32 num_matrix, u32 node,
                  const Tree& tree) {
  return ViewTestBones(points, count, matrix, num_matrix, node, tree.system_flag, tree.bone_list.get(),
                       tree.num_bone_list);
}
// matrix[b] = matrix_sub[b] . matrix[i] for each listed bone of a skinned node.
template <class Tree>
void RecomputeBones(const Tree& t, u32 i, GvMatrix* matrix, const GvMatrix* matrix_sub, u32 num_matrix) {
  RecomputeBonesOf(t.system_flag, t.bone_list.get(), t.num_bone_list, i, matrix, matrix_sub, num_matrix);
}
// For each node in order: a skinned node's bone matrices recomputed, then its opaque and
// translucent bodies whose pass target (targets[0], targets[1]) lies in `mode`, view-tested:
// fn(body, node, target, result) unless the result is 1.
using BodyVisitor = std::function<void(const GvBody* body, const GvTree& tree, GvBufferMode target, unsigned r)>;
void ForEachVisibleBody(GvModel* model, GvMatrix* matrix, GvMatrix* matrix_sub, GvBufferMode mode,
                        const GvBufferMode targets[2], const BodyVisitor& fn);
// The parameter block unpacked to VU1 quadword 32.
void SendParameterBlock(GvBufferMode mode);

// The two matrix arrays of a draw (n = num_tree + num_work each) and, when asked, the node-flag
// bytes: in the scratchpad when they fit by the drawer's rules, else in memory of their own.
struct Scratch {
  Scratch(u32 num_tree, u32 num_work, bool with_flags);
  u32 n;
  GvMatrix* matrix = nullptr;
  GvMatrix* sub = nullptr;
  u8* flags = nullptr;
  std::vector<GvMatrix> heap;
  std::vector<u8> heap_flags;
};

}  // namespace gvdraw
