// Renderer primitive packets: vertex lists appended as VU1 vertex blocks in sub-batches of one
// input buffer each, one packet per texture, all owned by a draw handle in the store buffer;
// and their drawing: the global parameters, the program, a set-up packet, then per packet a
// texture block and a CALL of its sub-batches.
#include <cstring>

#include "dma/dma.h"
#include "ee/memory.h"
#include "gravenor/gv_packet.h"
#include "gravenor/gv_prim.h"
#include "gravenor/gv_system.h"
#include "gravenor/gv_texture.h"
#include "gs/gs_regs.h"
#include "kaldo/kd_error.h"
#include "quova/qvMath.h"
#include "veldra/vd_primitive.h"
#include "vif/vif.h"

namespace {

// The program and vertex block type of each draw type (index = type).
const GvVuProgramBlock* const _gvpVuCodeTable[6] = {
    nullptr, &_gvpDrawPrimitiveEnter, &_gvpDrawPrimitiveEnter, &_gvpDrawPrimitiveEnter, &_gvpDrawPrimitiveEnter,
    &_gvptDrawParticleEnter};
// Index 0 is no draw type. Its block type of 0 is also what BlockType gives for a type outside the
// table.
constexpr u32 _gvp_packet_id_table[6] = {0, GVP_BLOCK_3D, GVP_BLOCK_3D, GVP_BLOCK_2D, GVP_BLOCK_2D, GVP_BLOCK_3D};

constexpr u32 kVifContinue = 0x17000000;
constexpr u32 kVifFlushe = 0x10000000;
constexpr u32 kPolygonQwords = 3;
constexpr u32 kParticleQwords = 4;

u32 F32Bits(f32 f) { return __builtin_bit_cast(u32, f); }

// Checks only the packet being filled. Earlier packets of the chain are not looked at.
bool Valid(const GvpDrawHandle* h) { return h && h->packet && h->packet->tag == GVP_PACKET_TAG; }

u32 BlockType(const GvpPacket* p) { return _gvp_packet_id_table[p->type < 6 ? p->type : 0]; }

GvVuMem* At(GvpPacket* p, u32 qw) { return p->top + qw; }

// The tag quadword at `top` is reserved at once, so both qwc and pb_qwc start at 1, not 0. The
// cleared prev_packet means "no vertex yet", and total_qwc carries the size of all packets before
// this one.
void InitPacket(GvpPacket* p, GvpDrawType type, GvBufferMode mode, u32 texture_id, u32 total_qwc) {
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  p->tag = GVP_PACKET_TAG;
  p->type = type;
  p->buffer_mode = mode;
  p->texture_id = texture_id;
  p->top = reinterpret_cast<GvVuMem*>(p) + GVP_PACKET_HEADER_QWORDS;
  p->dmatag = p->top;
  p->qwc = 1;
  p->pb_qwc = 1;
  p->total_qwc = total_qwc;
}

// Running size of the whole chain in quadwords, since total_qwc already holds the earlier packets
// with their headers. The handle's own quadwords are not counted.
unsigned HandleSize(const GvpPacket* p) { return p->qwc + GVP_PACKET_HEADER_QWORDS + p->total_qwc; }

// Completes the current sub-batch's DMA tag: CNT of its data, continue for every sub-batch but the
// first, and the UNPACK of its data into the program's input buffer (a zero word when empty).
void CloseSubBatch(GvpPacket* p) {
  // pb_qwc counts the tag itself, which the CNT must not: one polygon vertex makes pb_qwc 4 and
  // data 3.
  const u32 data = p->pb_qwc - 1;
  const u32 unpack = data > 0 ? vif::Code::Unpack(3, 0, data, 0, false, true) : 0;
  *p->dmatag = GvVuMem::Words(static_cast<u32>(dma::Tag::Make(dma::kCnt, data)), 0,
                              p->pb_count > 0 ? kVifContinue : 0, unpack);
}

// The RET that ends a packet's data.
void PutRet(GvpPacket* p, bool continue_program) {
  *At(p, p->qwc) = GvVuMem::Words(static_cast<u32>(dma::Tag::Make(dma::kRet, 0)), 0,
                                  continue_program ? kVifContinue : 0, continue_program ? kVifFlushe : 0);
  ++p->qwc;
}

// ORs into the flag word of the last vertex, which must still be writable in the buffer. Does
// nothing while the packet has no vertex.
void MarkLast(GvpPacket* p, u32 bits) {
  if (p->prev_packet) p->prev_packet->w[3] |= bits;
}

// Room for a vertex of `qwords`: the last block of another type is marked as ending its block.
GvVuMem* BeginVertex(GvpPacket* p) {
  if (p->prev_packet && (p->prev_packet->w[3] & GV_BLOCK_TYPE_MASK) != BlockType(p)) MarkLast(p, GV_EVENT_NEXT_BLOCK);
  return At(p, p->qwc);
}

// prev_packet is set first so that the sub-batch mark lands on this vertex. The limit is tested
// after the vertex is counted, so a sub-batch may pass it by up to qwords - 1.
void EndVertex(GvpPacket* p, GvVuMem* v, u32 qwords) {
  p->prev_packet = v;
  p->qwc += qwords;
  p->pb_qwc += qwords;
  if (p->pb_qwc < GVP_SUBBATCH_LIMIT) return;
  MarkLast(p, GVP_VERTEX_END_SUBBATCH);
  CloseSubBatch(p);
  // Counted only after the close, because CloseSubBatch reads pb_count to leave the continue off
  // the first tag. A continue runs the program on what the previous tag unpacked, and the first
  // tag has nothing before it.
  ++p->pb_count;
  p->dmatag = At(p, p->qwc);
  ++p->qwc;
  p->pb_qwc = 1;
}

GvVuMem ColorQword(const VdColor& c) {
  return GvVuMem::Words(GvpColorChannel(c.r), GvpColorChannel(c.g), GvpColorChannel(c.b), GvpColorChannel(c.a));
}

// Flags of vertex i of groups of `corner`: the first two draw nothing, the last ends the strip.
u32 CornerFlags(int i, int corner) {
  // With corner 4, vertices 0 and 1 do not draw, 3 ends the strip and 4 starts again at k = 0. A
  // corner of 0 makes one strip that is never ended here, and i restarts at 0 with each append
  // call.
  const int k = corner > 0 ? i % corner : i;
  u32 f = 0;
  if (k < 2) f |= GVP_VERTEX_NO_KICK;
  if (corner > 0 && k == corner - 1) f |= GVP_VERTEX_END_STRIP;
  return f;
}

// One engine for the polygon and textured appends: position, the second quadword, colour.
template <typename V, typename Second>
unsigned AppendTriangles(GvpDrawHandle* h, const V* v, int num_vertex, int num_corner, Second second) {
  if (!Valid(h)) {
    KdErrorPrint("GvPrim: Illegal Handle");
    return 0;
  }
  // Can be read once, because nothing in this loop replaces the handle's packet; the particle
  // append has to read it again for each vertex.
  GvpPacket* p = h->packet;
  const u32 type = BlockType(p);
  for (int i = 0; i < num_vertex; ++i) {
    GvVuMem* q = BeginVertex(p);
    q[0] = GvVuMem::Words(F32Bits(v[i].x), F32Bits(v[i].y), F32Bits(v[i].z), type | CornerFlags(i, num_corner));
    q[1] = second(v[i]);
    q[2] = ColorQword(v[i].col);
    EndVertex(p, q, kPolygonQwords);
  }
  return HandleSize(p);
}

}  // namespace

GvpDrawHandle* GvpStartDraw(GvpDrawType type, int trans) {
  if (type < GVP_PRIM_TYPE_TEXTURE3D || type > GVP_PRIM_TYPE_PARTICLE) return nullptr;
  GvStorePointer sp;
  const GvBufferMode mode = trans ? GV_BUFFER_TRANS : GV_BUFFER_OPAQUE;
  GvGetStorePointer(&sp, mode);
  auto* h = reinterpret_cast<GvpDrawHandle*>(sp.data);
  sp.data += GVP_HANDLE_QWORDS;
  sp.num_data += GVP_HANDLE_QWORDS;
  // Saved before the packet is counted: GvpEndDraw adds the packets' full size, headers included,
  // and releases the pointer taken here.
  h->sptr = sp;
  auto* p = reinterpret_cast<GvpPacket*>(sp.data);
  InitPacket(p, type, mode, 0, 0);
  h->packet_top = h->packet = p;
  return h;
}

unsigned GvpSetVdPolygonVertex(GvpDrawHandle* h, const VdPolygonVertex* v, int num_vertex, int num_corner) {
  // Without texture coordinates the second quadword is still written as zeros, because the program
  // steps three quadwords per record.
  return AppendTriangles(h, v, num_vertex, num_corner, [](const VdPolygonVertex&) { return GvVuMem{}; });
}

unsigned GvpSetVdTextureVertex(GvpDrawHandle* h, const VdTextureVertex* v, int num_vertex, int num_corner) {
  return AppendTriangles(h, v, num_vertex, num_corner,
                         [](const VdTextureVertex& t) { return GvVuMem::Words(F32Bits(t.u), F32Bits(t.v), 0, 0); });
}

unsigned GvpSetVdParticleVertex(GvpDrawHandle* h, const VdParticleVertex* v, int num_vertex) {
  if (!Valid(h)) {
    KdErrorPrint("GvPrim: Illegal Handle");
    return 0;
  }
  for (int i = 0; i < num_vertex; ++i) {
    if (v[i].tex != h->packet->texture_id) GvpChangeTexture(h, v[i].tex);
    // Read after the texture change, which may have closed the old packet and put a new one in the
    // handle.
    GvpPacket* p = h->packet;
    GvVuMem* q = BeginVertex(p);
    // No corner flags are needed: the particle program builds and ends a four-vertex strip for
    // each record.
    q[0] = GvVuMem::Words(F32Bits(v[i].x), F32Bits(v[i].y), F32Bits(v[i].z), GVP_BLOCK_3D);
    q[1] = GvVuMem::Words(F32Bits(v[i].w), F32Bits(v[i].h), F32Bits(qvCos(v[i].rz)), F32Bits(qvSin(v[i].rz)));
    q[2] = ColorQword(v[i].col);
    q[3] = GvVuMem::Words(F32Bits(v[i].u0), F32Bits(v[i].v0), F32Bits(v[i].u1), F32Bits(v[i].v1));
    EndVertex(p, q, kParticleQwords);
  }
  return HandleSize(h->packet);
}

unsigned GvpChangeTexture(GvpDrawHandle* h, unsigned texture_id) {
  if (!Valid(h)) {
    KdErrorPrint("GvPrim: Illegal Handle");
    return 0;
  }
  GvpPacket* p = h->packet;
  if (p->texture_id == texture_id) return HandleSize(p);
  // A packet without vertices just takes the new texture, so the first change after GvpStartDraw,
  // whose packet has texture 0, starts no second packet.
  if (!p->prev_packet) {
    p->texture_id = texture_id;
    return HandleSize(p);
  }
  MarkLast(p, GVP_VERTEX_END_TEXTURE);
  CloseSubBatch(p);
  // The RET continues the program only if the last sub-batch holds data. When a vertex has just
  // filled a sub-batch, pb_qwc is 1 and the empty CNT already carries the continue for it.
  PutRet(p, p->pb_qwc >= 2);
  auto* next = reinterpret_cast<GvpPacket*>(At(p, p->qwc));
  // Must follow PutRet, so that both the new packet's place and its total_qwc take in the RET.
  InitPacket(next, p->type, p->buffer_mode, texture_id, HandleSize(p));
  p->next = next;
  h->packet = next;
  return HandleSize(next);
}

namespace {

unsigned _gvpEndDraw(GvpPacket* p) {
  MarkLast(p, GV_EVENT_NEXT_BLOCK);
  GvVuMem* q = At(p, p->qwc);
  q[0] = GvVuMem::Words(1, 0, 0, GV_BLOCK_REGISTER | GV_EVENT_NEXT_BLOCK);
  // Sets PRMODECONT back to 1 after the program's start wrote 0.
  q[1] = GvVuMem::Pair(1, gs::PRMODECONT);
  q[2] = GvVuMem::Words(0, 0, 0, GV_BLOCK_END | GV_EVENT_LAST_BLOCK);
  p->prev_packet = &q[2];
  p->qwc += 3;
  p->pb_qwc += 3;
  CloseSubBatch(p);
  // Can always continue, because the three quadwords just added mean the last sub-batch is never
  // empty.
  PutRet(p, true);
  return HandleSize(p);
}

}  // namespace

unsigned GvpEndDraw(GvpDrawHandle* h) {
  if (!Valid(h)) {
    KdErrorPrint("Illegal Primitive Output");
    return 0;
  }
  const unsigned size = _gvpEndDraw(h->packet);
  // The handle's store pointer already stands past the handle itself.
  h->sptr.data += size;
  h->sptr.num_data += size;
  GvReleaseStorePointer(&h->sptr);
  return size;
}

// Queues a copy of the parameters, so later changes to _gvSystemParameter do not reach batches
// already queued. The address 32 must match kParameter in the VU1 programs. If the allocation
// fails, nothing is sent.
void GvpSendGlobalParameter(GvBufferMode mode) {
  constexpr u32 kQwords = sizeof(GvSystemParameter) / 16;
  constexpr u32 kVuAddress = 32;
  void* data = GvBufferAlloc(kQwords, mode);
  if (!data) return;
  std::memcpy(data, &_gvSystemParameter, sizeof _gvSystemParameter);
  GvBufferSetRefUnpack(kVuAddress, data, kQwords, mode);
}

namespace {

// Appends a closed VU packet at the store pointer's data and a CALL of it at its tags.
void CallPacket(GvStorePointer* sp, GvVuMem* packet) {
  // Closing gives the packet's size, and the data pointer moves past it so that the next packet
  // does not overwrite what the CALL refers to.
  const unsigned size = GvPacketClose(packet);
  sp->data += size;
  sp->num_data += size;
  *sp->tag = GvVuMem::Pair(dma::Tag::Make(dma::kCall, 0, ee::Addr(packet)), 0);
  ++sp->tag;
  ++sp->num_tag;
}

GvVuMem Quad(u64 lo) { return GvVuMem::Pair(lo, 0); }

void _gvpDrawPacket(GvpPacket* pp, const GvMatrix* matrix) {
  if (!pp || pp->tag != GVP_PACKET_TAG) {
    KdErrorPrint("Illegal Primitive Output");
    return;
  }
  GvSystemParameter& par = _gvSystemParameter;
  const GvBufferMode mode = pp->buffer_mode;
  // The modes must be set before GvpSendGlobalParameter copies the block. A forced blend of 3 or
  // more falls back to 0.
  if (par.control_flag & GV_CONTROL_BLEND) par.mode_alpha_prim = par.control_blend < 3 ? par.control_blend : 0;
  else par.mode_alpha_prim = mode == GV_BUFFER_OPAQUE ? 0 : 1;
  // Odd types are textured: type 3 gives 1 and type 4 gives 0.
  par.mode_texture_prim = pp->type & 1;
  GvpSendGlobalParameter(mode);

  GvStorePointer sp;
  GvGetStorePointer(&sp, mode);
  GvSendVuCode(&sp, _gvpVuCodeTable[pp->type < 6 ? pp->type : 1]);
  GvFrameBufferInfo fb;
  GvGetFrameBufferInfo(&fb, 0);
  const GvSystemContext& ctx = _gvSystemContext;
  const u64 zmask = ctx.zbuf_mask[mode == GV_BUFFER_OPAQUE ? 0 : 1];
  GvVuMem* setup = sp.data;
  GvPacketOpen(setup);
  const GvVuMem regs[] = {
      GvVuMem::Pair(u64{fb.zbp} | u64{fb.zpsm} << 24 | zmask << 32, gs::ZBUF_1),
      GvVuMem::Pair(ctx.scissor_reg, gs::SCISSOR_1),
      GvVuMem::Pair(ctx.fog_color, gs::FOGCOL),
      GvVuMem::Pair(1, gs::COLCLAMP),
  };
  for (const GvVuMem& r : regs) GvPacketAddRegister(setup, &r);
  GvPacketAddMatrix(setup, 0, matrix);
  const GvVuMem zero{};
  // Context 1 selects the matrix offset, here 0, where the matrix was just added.
  GvPacketAddContext(setup, 1, &zero);
  const GvVuMem blend = Quad(ctx.prim_blending), clamp = Quad(ctx.prim_clamp);
  GvPacketAddContext(setup, GVP_CONTEXT_TYPE_BLENDING_MODE, &blend);
  GvPacketAddContext(setup, GVP_CONTEXT_TYPE_CLAMP_MODE, &clamp);
  CallPacket(&sp, setup);
  GvReleaseStorePointer(&sp);

  for (GvpPacket* p = pp; p; p = p->next) {
    GvTextureContext tex;
    GvTextureGetContextPrimitive(&tex, p->texture_id, p->buffer_mode);
    GvGetStorePointer(&sp, p->buffer_mode);
    // The texture block is called before the vertices so that its registers are set when they
    // draw. The vertices are called in place, not copied, so their buffer must stay intact until
    // the DMA has read them.
    GvVuMem* packet = sp.data;
    GvPacketOpen(packet);
    GvPacketAddTexture(packet, &tex);
    CallPacket(&sp, packet);
    *sp.tag = GvVuMem::Pair(dma::Tag::Make(dma::kCall, 0, ee::Addr(p->top)), 0);
    ++sp.tag;
    ++sp.num_tag;
    GvReleaseStorePointer(&sp);
  }
}

}  // namespace

// Needs GvpEndDraw first, which writes the last sub-batch's tag and the RET that each CALL relies
// on to come back. Drawing starts at packet_top, because `packet` is only the last of the chain.
void GvpDraw(GvpDrawHandle* h, const GvMatrix* matrix) {
  if (!h) {
    KdErrorPrint("Illegal Primitive Output");
    return;
  }
  _gvpDrawPacket(h->packet_top, matrix);
}
