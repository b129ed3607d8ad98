// Collision models drawn as debug geometry with the collision program, and display models drawn
// as shadow volumes with the volume programs; both reuse the model drawer's matrices and tests.
#include <vector>

#include "gravenor/gv_collision.h"
#include "gravenor/gv_draw.h"
#include "gravenor/gv_packet.h"
#include "gravenor/gv_vucode.h"
#include "gs/gs_regs.h"
#include "gvm_draw_internal.h"

namespace {

// Builds the DMA chains that draw collision bodies and shadow volumes. A model draw turns node
// postures into matrices in a Scratch, adds skeleton matrices if the model has work matrices,
// sends the parameter block and walks the nodes. A body that passes its view test gets a program,
// setup registers, matrices and a packet per cluster, then a terminate packet. Collision draws
// take their buffer mode as an argument, while volume draws read it from statics, so
// GvvSetVolumeParameter has to come before GvvVolumeDrawModel.
constexpr u64 kTestDepthGequal = 0x50000;
constexpr u64 kPrmodeGouraud = 0x8;
constexpr u64 kPrmodeBlend = 0x40;

// The shadow-volume statics: nothing but GvvSetVolumeParameter changes them.
GvBufferMode _gvvBufferMode = GV_BUFFER_NONE;
GvvBufferType _gvvBufferType = GVV_BUFFER_TYPE_32;
u32 _gvvColorDepth = 0;

// A cluster's matrix packet, called when it holds a block (an empty direct packet would unpack
// VIF's NUM 0, that is 256 quadwords).
void CollisionMatrices(GvStorePointer* p, const GvCollisionCluster& c, const GvMatrix* matrix, u32 num_matrix) {
  // The packet is built in place at p->data. When no store is accepted, size stays 2 and p->data
  // does not move, so the next packet overwrites the opened header.
  GvVuMem* packet = p->data;
  GvcPacketOpen(packet);
  const unsigned size = gvdraw::AddStores(packet, 2, c.store.get(), c.num_store, matrix, num_matrix, 0);
  if (size > 2) gvdraw::CallPacket(p, packet, GvcPacketCloseDirect(packet, GV_VU1_DIRECT_INPUT));
}

}  // namespace

void GvcdSendGlobalParameter(GvBufferMode mode) { gvdraw::SendParameterBlock(mode); }

void GvcdDrawModelBody(const GvCollisionBody* body, const GvMatrix* matrix, unsigned num_matrix,
                       const GvMatrix* wrap_matrix, GvBufferMode mode) {
  const KdPoint* points = body->wrap_point.get();
  const u32 count = points != nullptr ? body->num_wrap_point : 0;
  std::vector<KdPoint> work(count);
  // Leaving here needs no cleanup: no store pointer has been taken and no program called, so the
  // buffer's resident program still holds.
  if (GvCheckViewVolume(work.data(), wrap_matrix, points, count, &_gvSystemViewParam) == GV_VIEW_OUTSIDE) return;

  GvStorePointer p;
  GvGetStorePointer(&p, mode);
  gvdraw::Call(&p, &_gvcDrawEnter);
  // Z from the frame-buffer record, as the model drawer takes it.
  GvFrameBufferInfo fb;
  GvGetFrameBufferInfo(&fb, 0);
  // Base in the low bits, format from bit 24, write mask at bit 32. A zbp of 0x40 and a zpsm of 1
  // give 0x1000040 for the opaque buffer and 0x101000040 for another mode, where the mask bit
  // stops depth writes.
  const u64 zbuf = u64{fb.zbp} | u64{fb.zpsm} << 24 | u64{mode != GV_BUFFER_OPAQUE ? 1u : 0u} << 32;
  GvVuMem* setup = p.data;
  GvcPacketOpen(setup);
  const GvVuMem regs[] = {GvVuMem::Pair(zbuf, gs::ZBUF_1), GvVuMem::Pair(_gvSystemContext.scissor_reg, gs::SCISSOR_1),
                          GvVuMem::Pair(1, gs::COLCLAMP), GvVuMem::Pair(kTestDepthGequal, gs::TEST_1),
                          GvVuMem::Pair(kPrmodeGouraud, gs::PRMODE)};
  for (const GvVuMem& r : regs) GvcPacketAddRegister(setup, &r);
  gvdraw::CallPacket(&p, setup, GvcPacketCloseDirect(setup, GV_VU1_DIRECT_INPUT));
  const GvCollisionCluster* clusters = body->cluster.get();
  for (u32 c = 0; c < body->num_cluster && clusters != nullptr; ++c) {
    CollisionMatrices(&p, clusters[c], matrix, num_matrix);
    if (clusters[c].packet.get() != nullptr) gvdraw::Call(&p, clusters[c].packet.get());
  }
  gvdraw::Call(&p, &_gvcDrawTerminate);
  GvReleaseStorePointer(&p);
  // The collision program has replaced the buffer's resident one.
  GvInvalidateVuCode(mode);
}

void GvcdDrawModelTreeLoop(GvCollisionModel* model, GvMatrix* matrix, GvMatrix* matrix_sub, GvBufferMode mode) {
  const u32 n = model->num_tree + model->num_matrix_work;
  const GvCollisionTree* tree = model->tree_top.get();
  for (u32 i = 0; i < model->num_tree; ++i) {
    // This overwrites the matrices of the listed bones, so it has to run before the node's body is
    // drawn: the clusters may name those entries as store sources.
    gvdraw::RecomputeBones(tree[i], i, matrix, matrix_sub, n);
    if (tree[i].body.get() != nullptr) GvcdDrawModelBody(tree[i].body.get(), matrix, n, &matrix[i], mode);
  }
}

void GvcdDrawModel(GvCollisionModel* model, GvBufferMode mode) {
  gvdraw::Scratch s(model->num_tree, model->num_matrix_work, true);
  const GvCollisionTree* tree = model->tree_top.get();
  for (u32 i = 0; i < model->num_tree; ++i) s.flags[i] = static_cast<u8>(GvTreeNodeFlags(tree[i].system_flag));
  GvcTRS2Matrix(s.matrix, model->posture_top.get(), model, s.flags, &_gvCurrentMatrix);
  // The skeleton matrices are computed from s.matrix, so they follow GvcTRS2Matrix and precede the
  // tree loop, where RecomputeBones reads them.
  if (model->num_matrix_work != 0) GvcMakeSkeletonMatrix(s.sub, model, s.matrix);
  GvcdSendGlobalParameter(mode);
  GvcdDrawModelTreeLoop(model, s.matrix, s.sub, mode);
}

void GvcFinishCollisionSystem() {}

// The values stay in force for later volume draws until the next call. Type and depth are read
// when a body's setup packet is built; the mode is read by GvvVolumeDrawModel and selects the
// passes.
void GvvSetVolumeParameter(GvBufferMode mode, GvvBufferType type, u32 color_depth) {
  _gvvBufferMode = mode;
  _gvvBufferType = type;
  _gvvColorDepth = color_depth;
}

void _gvvVolumeDrawBody(const GvBody* body, const GvMatrix* matrix, unsigned num_matrix, const void* program,
                        GvBufferMode mode) {
  GvStorePointer p;
  GvGetStorePointer(&p, mode);
  GvSendVuCode(&p, program);
  // The depth lands in the low byte, RGBAQ's red. For a 16-bit buffer it is scaled by 8: depth 3
  // becomes 24, and 31 becomes 248, the largest product that fits the byte.
  const u64 rgbaq = _gvvBufferType == GVV_BUFFER_TYPE_16 ? u64{_gvvColorDepth} * 8 : u64{_gvvColorDepth};
  GvVuMem* setup = p.data;
  GvPacketOpen(setup);
  // COLCLAMP 0 makes the GS wrap a blended colour instead of clamping it, so 250 plus 8 ends as 2.
  // PRMODECONT 0 makes primitives take their attributes from PRMODE, so the value written next
  // applies.
  const GvVuMem regs[] = {GvVuMem::Pair(_gvSystemContext.scissor_reg, gs::SCISSOR_1), GvVuMem::Pair(0, gs::COLCLAMP),
                          GvVuMem::Pair(0, gs::PRMODECONT), GvVuMem::Pair(kPrmodeBlend, gs::PRMODE),
                          GvVuMem::Pair(rgbaq, gs::RGBAQ)};
  for (const GvVuMem& r : regs) GvPacketAddRegister(setup, &r);
  gvdraw::CallPacket(&p, setup, GvPacketClose(setup));
  const GvCluster* clusters = body->cluster.get();
  for (u32 c = 0; c < body->num_cluster && clusters != nullptr; ++c) {
    GvVuMem* packet = p.data;
    GvPacketOpen(packet);
    const unsigned size =
        gvdraw::AddStores(packet, 2, clusters[c].store.get(), clusters[c].num_store, matrix, num_matrix, 0);
    if (size > 2) gvdraw::CallPacket(&p, packet, GvPacketClose(packet));
    if (clusters[c].packet.get() != nullptr) gvdraw::Call(&p, clusters[c].packet.get());
  }
  gvdraw::Call(&p, &_gvVuPacketTerminate);
  GvReleaseStorePointer(&p);
}

void _gvvVolumeDrawTreeLoop(GvModel* model, GvMatrix* matrix, GvMatrix* matrix_sub, GvBufferMode mode) {
  const u32 n = model->num_tree + model->num_matrix_work;
  // The pass targets are fixed: the effector mode and blend control that can redirect a model's
  // bodies in GvmDrawModelTreeLoop do not move a volume.
  const GvBufferMode buffers[2] = {GV_BUFFER_OPAQUE, GV_BUFFER_TRANS};
  gvdraw::ForEachVisibleBody(model, matrix, matrix_sub, mode, buffers,
                             [&](const GvBody* body, const GvTree&, GvBufferMode target, unsigned r) {
                               _gvvVolumeDrawBody(body, matrix, n,
                                                  r == GV_VIEW_CLIP ? &_gvvVolumeVP_C_Enter : &_gvvVolumeVP_N_Enter,
                                                  target);
                             });
}

void GvvVolumeDrawModel(GvModel* model) {
  gvdraw::Scratch s(model->num_tree, model->num_matrix_work, true);
  const GvTree* tree = model->tree_top.get();
  for (u32 i = 0; i < model->num_tree; ++i) s.flags[i] = static_cast<u8>(GvTreeNodeFlags(tree[i].system_flag));
  GvTRS2Matrix(s.matrix, model->posture_top.get(), tree, model->num_tree, s.flags, &_gvCurrentMatrix);
  if (model->num_matrix_work != 0) GvMakeSkeletonMatrix(s.sub, model, s.matrix);
  // The parameter block only, reserved even when the buffer mode draws nothing.
  gvdraw::SendParameterBlock(_gvvBufferMode);
  _gvvVolumeDrawTreeLoop(model, s.matrix, s.sub, _gvvBufferMode);
}
