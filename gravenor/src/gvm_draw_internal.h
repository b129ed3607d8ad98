// Pieces of the model drawer shared by the collision-model and shadow-volume drawers.
#pragma once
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
unsigned ViewTest(const KdPoint* points, u32 count, const GvMatrix* matrix, u32 num_matrix, u32 node,
                  const GvTree& tree);
// matrix[b] = matrix_sub[b] . matrix[i] for each listed bone of a skinned node.
void RecomputeBones(const GvTree& t, u32 i, GvMatrix* matrix, const GvMatrix* matrix_sub, u32 num_matrix);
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
