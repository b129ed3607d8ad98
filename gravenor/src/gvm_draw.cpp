// Renderer model drawing: the five entry points (at rest, at many placements, posed by a motion,
// by a blend of two, by a motion shot), the global parameters, the tree loop choosing each body's
// pass and program, and the body's DMA chain in the store buffers.
#include <cstring>
#include <vector>

#include "dma/dma.h"
#include "ee/memory.h"
#include "gravenor/gv_draw.h"
#include "gravenor/gv_motion.h"
#include "gravenor/gv_packet.h"
#include "gravenor/gv_texture.h"
#include "gravenor/gv_vucode.h"
#include "gvm_draw_internal.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_error.h"

// Turns a model and a pose into DMA chains for the opaque and translucent buffers. The entry
// points fill a Scratch's matrix array from postures or baked matrices and hand it to Finish,
// which adds skeleton matrices where needed, sends the global parameters unless the caller already
// has, and runs the tree loop. The loop sets two shared values, the Z-buffer bits and the current
// plug-in, before any body is drawn, because _gvmDrawModelBody reads both. The gvdraw helpers
// build the packets and also serve the other drawers.
u64 _zbuf_zbp = 0;

namespace {

constexpr u32 kScratchpadSize = 0x4000;
// The division drops any remainder, so the structure has to stay a multiple of 16 bytes: at 100
// bytes this would count 6 quadwords, or 96 bytes, while the memcpy in SendParameterBlock copies
// all 100.
constexpr u32 kParameterQwords = sizeof(GvSystemParameter) / 16;
constexpr u32 kLightQwords = sizeof(GvLightPack) / 16;
constexpr u32 kMatrixSlots = 16;
constexpr u32 kMatrixItemQwords = 6;  // the most one matrix adds to a packet

// The draw-side current plug-in of the tree loop.
const GvmPluginEntry* _gvmDrawPlugin = &_default_plugin;

}  // namespace

namespace gvdraw {

void Call(GvStorePointer* p, const void* target) {
  *p->tag = GvVuMem::Pair(dma::Tag::Make(dma::kCall, 0, ee::Addr(target)), 0);
  ++p->tag;
  ++p->num_tag;
}

bool CallPacket(GvStorePointer* p, GvVuMem* packet, unsigned size) {
  // A packet that holds nothing (header and close only) is not sent.
  if (size < 3) return false;
  p->data += size;
  p->num_data += size;
  Call(p, packet);
  return true;
}

unsigned AddStores(GvVuMem* packet, unsigned size, const GvMatrixStore* stores, u32 num_store, const GvMatrix* matrix,
                   u32 num_matrix, u32 reserve) {
  for (u32 k = 0; k < num_store && stores != nullptr; ++k) {
    // Sources outside the draw's matrices and slots beyond the program's sixteen are skipped,
    // as are stores that would overrun the program's input buffer.
    if (stores[k].source >= num_matrix || stores[k].destination >= kMatrixSlots) continue;
    // Callers pass 2 for a freshly opened packet, so with no reserve the first test is 6 against
    // the limit; at a size of 14 it is 18. Stopping here drops the remaining stores too, whereas a
    // bad index skips just one.
    if (size - 2 + kMatrixItemQwords + reserve > GV_VU_INPUT_QWORDS) break;
    size = GvPacketAddMatrix(packet, stores[k].destination, &matrix[stores[k].source]);
  }
  return size;
}

unsigned ViewTestBones(const KdPoint* points, u32 count, const GvMatrix* matrix, u32 num_matrix, u32 node,
                       u32 system_flag, const u32* bone_list, u32 num_bone_list) {
  if (points == nullptr) count = 0;
  KdPoint local[GV_BODY_WRAP_POINT_MAX];
  std::vector<KdPoint> large;
  KdPoint* work = local;
  if (count > GV_BODY_WRAP_POINT_MAX) {
    large.resize(count);
    work = large.data();
  }
  const GvSystemViewParam* view = &_gvSystemViewParam;
  const unsigned first = GvCheckViewVolume(work, &matrix[node], points, count, view);
  if (!(system_flag & GV_TREE_BONE_LIST) || bone_list == nullptr) return first;
  unsigned r = first;
  for (u32 k = 0; k < num_bone_list; ++k) {
    const u32 b = bone_list[k];
    if (b >= num_matrix) continue;
    // Agreement keeps the first result, and one differing bone settles it as GV_VIEW_CLIP. A node
    // outside with one bone inside is therefore still drawn, while outside for all of them lets
    // the caller skip the body.
    if (GvCheckViewVolume(work, &matrix[b], points, count, view) != first) r = GV_VIEW_CLIP;
  }
  return r;
}

void RecomputeBonesOf(u32 system_flag, const u32* bone_list, u32 num_bone_list, u32 i, GvMatrix* matrix,
                      const GvMatrix* matrix_sub, u32 num_matrix) {
  if (!(system_flag & GV_TREE_BONE_LIST) || bone_list == nullptr) return;
  for (u32 k = 0; k < num_bone_list; ++k) {
    const u32 b = bone_list[k];
    // Node 3 listing bone 10 stores matrix_sub[10] times matrix[3] in matrix[10]. The entry is
    // overwritten, so a bone listed by two nodes holds the later node's product once that node is
    // reached.
    if (b < num_matrix) GvMulMatrix(&matrix[b], &matrix_sub[b], &matrix[i]);
  }
}

void ForEachVisibleBody(GvModel* model, GvMatrix* matrix, GvMatrix* matrix_sub, GvBufferMode mode,
                        const GvBufferMode targets[2], const BodyVisitor& fn) {
  const u32 n = model->num_tree + model->num_matrix_work;
  const GvTree* tree = model->tree_top.get();
  for (u32 i = 0; i < model->num_tree; ++i) {
    const GvTree& t = tree[i];
    RecomputeBones(t, i, matrix, matrix_sub, n);
    const GvBody* bodies[2] = {t.body_opaque.get(), t.body_trans.get()};
    for (int pass = 0; pass < 2; ++pass) {
      const GvBody* body = bodies[pass];
      if (!(mode & targets[pass]) || body == nullptr) continue;
      const unsigned r = ViewTest(body->wrap_point.get(), body->num_wrap_point, matrix, n, i, t);
      if (r != GV_VIEW_OUTSIDE) fn(body, t, targets[pass], r);
    }
  }
}

void SendParameterBlock(GvBufferMode mode) {
  void* p = GvBufferAlloc(kParameterQwords, mode);
  if (p == nullptr) return;
  // The copy fixes the parameters as they are now: the buffer refers to p, not to
  // _gvSystemParameter, so later changes do not reach this block.
  std::memcpy(p, &_gvSystemParameter, sizeof _gvSystemParameter);
  GvBufferSetRefUnpack(GV_VU1_PARAMETER, p, kParameterQwords, mode);
}

Scratch::Scratch(u32 num_tree, u32 num_work, bool with_flags) : n(num_tree + num_work) {
  u8* const pad = static_cast<u8*>(ee::Scratchpad());
  u32 room = 0;  // bytes of the scratchpad free for the matrix arrays
  if (with_flags) {
    if (num_tree <= kScratchpadSize) {
      // Flags sit at the top of the scratchpad, rounded down to 64 bytes. For 20 nodes this is
      // 16320, leaving 64 bytes, which also covers the 24 that GvBlendNodeFlag writes.
      const u32 at = (kScratchpadSize - num_tree) & ~63u;
      flags = pad + at;
      room = at;
    } else {
      heap_flags.resize((num_tree + 7) / 8 * 8);
      flags = heap_flags.data();
    }
    // An entry needs 128 bytes, one matrix in each array. Room of 16320 holds 127 entries, so an n
    // of 128 moves the matrices to the heap while the flags stay in the scratchpad; without flags,
    // 128 still fits.
    if (room / 128 < n) room = 0;
  } else if (n <= 128) {
    room = kScratchpadSize;
  }
  if (room != 0) {
    // Scratch objects placed here start at the same address, so two alive at once would overwrite
    // each other.
    matrix = reinterpret_cast<GvMatrix*>(pad);
  } else {
    heap.resize(2 * static_cast<size_t>(n));
    matrix = heap.data();
  }
  sub = matrix + n;
}

}  // namespace gvdraw

using gvdraw::Scratch;

void GvmSendGlobalParameter(GvBufferMode mode) {
  gvdraw::SendParameterBlock(mode);
  void* l = GvBufferAlloc(kLightQwords, mode);
  if (l == nullptr) return;
  std::memcpy(l, &_gvLightPack, sizeof _gvLightPack);
  GvBufferSetRefUnpack(GV_VU1_LIGHT, l, kLightQwords, mode);
}

void _gvmDrawModelBody(const GvBody* body, const GvMatrix* matrix, unsigned num_matrix, const void* program,
                       GvBufferMode target) {
  GvStorePointer p;
  GvGetStorePointer(&p, target);
  GvSendVuCode(&p, program);

  const GvSystemContext& sys = _gvSystemContext;
  GvVuMem* setup = p.data;
  GvPacketOpen(setup);
  const GvVuMem regs[] = {
      GvVuMem::Pair(_zbuf_zbp | u64{sys.zbuf_mask[target == GV_BUFFER_OPAQUE ? 0 : 1]} << 32, gs::ZBUF_1),
      GvVuMem::Pair(sys.scissor_reg, gs::SCISSOR_1), GvVuMem::Pair(sys.fog_color, gs::FOGCOL),
      GvVuMem::Pair(1, gs::COLCLAMP)};
  for (const GvVuMem& r : regs) GvPacketAddRegister(setup, &r);
  GvPacketAddTexture(setup, nullptr);
  gvdraw::CallPacket(&p, setup, GvPacketClose(setup));

  s32 texture = -1;
  const GvCluster* clusters = body->cluster.get();
  for (u32 c = 0; c < body->num_cluster && clusters != nullptr; ++c) {
    const GvCluster& cl = clusters[c];
    GvVuMem* packet = p.data;
    GvPacketOpen(packet);
    const bool new_texture = cl.texture_id != texture;
    // Space for a new texture is held back because it is added after the matrices; when room runs
    // short, stores are dropped and not the texture.
    unsigned size = gvdraw::AddStores(packet, 2, cl.store.get(), cl.num_store, matrix, num_matrix,
                                      new_texture ? u32{GV_TEXTURE_QWORDS} : 0u);
    if (new_texture) {
      GvTextureContext ctx;
      GvTextureGetContext(&ctx, cl.texture_id);
      size = GvPacketAddTexture(packet, &ctx);
      texture = cl.texture_id;
    }
    gvdraw::CallPacket(&p, packet, size < 3 ? size : GvPacketClose(packet));
    if (cl.packet.get() != nullptr) gvdraw::Call(&p, cl.packet.get());
  }
  gvdraw::Call(&p, _gvmDrawPlugin->terminate_code);
  GvReleaseStorePointer(&p);
}

void GvmDrawModelTreeLoop(GvModel* model, GvMatrix* matrix, GvMatrix* matrix_sub, GvBufferMode mode) {
  GvBufferMode opaque = GV_BUFFER_OPAQUE, trans = GV_BUFFER_TRANS;
  const GvSystemParameter& prm = _gvSystemParameter;
  // Both bodies can be steered to one buffer: effector drawing and control_blend 0 or 2 choose the
  // opaque one, control_blend 1 the translucent one. Other values keep them apart. A target
  // missing from mode drops its bodies, so a translucent-only draw with control_blend 0 draws
  // nothing.
  if (_gvSystemContext.draw_effector_mode != 0) {
    trans = GV_BUFFER_OPAQUE;
  } else if (prm.control_flag & GV_CONTROL_BLEND) {
    if (prm.control_blend == 1) opaque = GV_BUFFER_TRANS;
    if (prm.control_blend == 0 || prm.control_blend == 2) trans = GV_BUFFER_OPAQUE;
  }
  GvFrameBufferInfo fb;
  GvGetFrameBufferInfo(&fb, 0);
  _zbuf_zbp = u64{fb.zbp} | u64{fb.zpsm} << 24;
  _gvmDrawPlugin = GvmSelectModelPlugin(model);

  const u32 n = model->num_tree + model->num_matrix_work;
  const GvBufferMode targets[2] = {opaque, trans};
  gvdraw::ForEachVisibleBody(model, matrix, matrix_sub, mode, targets,
                             [&](const GvBody* body, const GvTree& t, GvBufferMode target, unsigned r) {
                               const void* program = GvmGetBodyProgram(_gvmDrawPlugin, t.system_flag, r == GV_VIEW_CLIP);
                               if (program != nullptr) _gvmDrawModelBody(body, matrix, n, program, target);
                             });
}

namespace {

void StaticFlags(u8* flags, const GvModel* model) {
  const GvTree* tree = model->tree_top.get();
  for (u32 i = 0; i < model->num_tree; ++i) flags[i] = static_cast<u8>(GvTreeNodeFlags(tree[i].system_flag));
}

// Skeleton, global parameters and the tree loop, shared by every entry point.
void Finish(GvModel* model, Scratch& s, GvBufferMode mode, bool parameters = true) {
  // In the motion draws s.sub holds postures up to this point. GvTRS2Matrix has already consumed
  // them, so the skeleton matrices can take their place.
  if (model->num_matrix_work != 0) GvMakeSkeletonMatrix(s.sub, model, s.matrix);
  if (parameters) GvmSendGlobalParameter(mode);
  GvmDrawModelTreeLoop(model, s.matrix, s.sub, mode);
}

}  // namespace

void GvmDrawModel(GvModel* model, GvBufferMode mode) {
  Scratch s(model->num_tree, model->num_matrix_work, true);
  StaticFlags(s.flags, model);
  GvTRS2Matrix(s.matrix, model->posture_top.get(), model->tree_top.get(), model->num_tree, s.flags,
               &_gvCurrentMatrix);
  Finish(model, s, mode);
}

void GvmDrawModelMultitude(GvModel* model, const GvMatrix* place_matrix, unsigned num_model, GvBufferMode mode) {
  Scratch s(model->num_tree, model->num_matrix_work, true);
  StaticFlags(s.flags, model);
  // Sent once for all placements, which is why Finish is told not to send them again; they go out
  // even when num_model is 0.
  GvmSendGlobalParameter(mode);
  for (unsigned k = 0; k < num_model; ++k) {
    GvMatrix base;
    GvMulMatrix(&base, &_gvCurrentMatrix, &place_matrix[k]);
    GvTRS2Matrix(s.matrix, model->posture_top.get(), model->tree_top.get(), model->num_tree, s.flags, &base);
    Finish(model, s, mode, false);
  }
}

void GvmDrawMotion(GvModel* model, const GvMotion* motion, f32 frame, GvBufferMode mode) {
  Scratch s(model->num_tree, model->num_matrix_work, false);
  std::vector<u8> flags((model->num_tree + 7) / 8 * 8);
  _gvMotionNodeFlags(flags.data(), model, motion);
  // The sub array doubles as the posture buffer, which relies on num_tree postures fitting in its
  // n matrices. It cannot be s.matrix, which GvTRS2Matrix writes while reading the postures.
  auto* postures = reinterpret_cast<GvPosture*>(s.sub);
  _gvMotionPostures(postures, model, motion, frame);
  GvTRS2Matrix(s.matrix, postures, model->tree_top.get(), model->num_tree, flags.data(), &_gvCurrentMatrix);
  Finish(model, s, mode);
}

void GvmDrawMotionLink(GvModel* model, const GvMotion* m1, f32 frame1, const GvMotion* m2, f32 frame2, f32 rate,
                       GvBufferMode mode) {
  Scratch s(model->num_tree, model->num_matrix_work, true);
  const u32 padded = (model->num_tree + 7) / 8 * 8;
  std::vector<u8> f1(padded), f2(padded);
  _gvMotionNodeFlags(f1.data(), model, m1);
  _gvMotionNodeFlags(f2.data(), model, m2);
  GvBlendNodeFlag(s.flags, f1.data(), f2.data(), model->num_tree);
  auto* a = reinterpret_cast<GvPosture*>(s.matrix);
  auto* b = reinterpret_cast<GvPosture*>(s.sub);
  _gvMotionPostures(a, model, m1, frame1);
  _gvMotionPostures(b, model, m2, frame2);
  // The blend is written over b, in s.sub, because s.matrix, where a lies, receives the output of
  // the next step.
  GvGetMotionLink(b, a, b, model->num_tree, rate);
  GvTRS2Matrix(s.matrix, b, model->tree_top.get(), model->num_tree, s.flags, &_gvCurrentMatrix);
  Finish(model, s, mode);
}

int GvmDrawMotionShot(GvModel* model, const GvMotionShot* shot, GvBufferMode mode) {
  if (shot->num_node != model->num_tree) {
    KdErrorPrint("Motion shot mismatched.");
    return 0;
  }
  Scratch s(model->num_tree, model->num_matrix_work, false);
  const GvMatrix* baked = shot->matrix.get();
  // The shot's matrices replace the posture step, so no node flags are needed. The num_node check
  // above keeps i within the shot's own count.
  for (u32 i = 0; i < model->num_tree; ++i) GvMulMatrix(&s.matrix[i], &_gvCurrentMatrix, &baked[i]);
  Finish(model, s, mode);
  return 1;
}
