// Renderer primitives: vertex lists converted once into VU1-ready packets in the frame's store
// buffer (a draw handle owns the packets of one conversion, one packet per texture) and drawn
// later, possibly several times, with a matrix; and the primitive state the rendering layer's
// attributes set (blend, clamp and sampling modes).
#pragma once
#include "gravenor/gv_packet.h"
#include "gravenor/gv_system.h"
#include "gravenor/gv_types.h"
#include "gravenor/gv_vucode.h"

struct VdPolygonVertex;
struct VdTextureVertex;
struct VdParticleVertex;

enum GvpDrawType : u8 {
  GVP_PRIM_TYPE_TEXTURE3D = 1,
  GVP_PRIM_TYPE_POLYGON3D = 2,
  GVP_PRIM_TYPE_TEXTURE2D = 3,
  GVP_PRIM_TYPE_POLYGON2D = 4,
  GVP_PRIM_TYPE_PARTICLE = 5,
};

// Context ids of the primitive programs' set-up.
enum GvpContextType : u8 {
  GVP_CONTEXT_TYPE_TEXTURE_MODE = 2,
  GVP_CONTEXT_TYPE_BLENDING_MODE = 3,
  GVP_CONTEXT_TYPE_CLAMP_MODE = 4,
  GVP_CONTEXT_TYPE_FILTER_MODE = 5,
  GVP_CONTEXT_TYPE_FOG_MODE = 8,
  GVP_CONTEXT_TYPE_ALPHA_MODE = 9,
};

// Vertex block types of the primitive programs: 3D triangles and particles, 2D triangles.
enum : u32 {
  GVP_BLOCK_3D = 8,
  GVP_BLOCK_2D = 9,
};
// Vertex flags: emitted without a drawing kick; end of a strip (an event).
enum : u32 {
  GVP_VERTEX_NO_KICK = 0x4000,
  GVP_VERTEX_END_STRIP = GV_EVENT | GV_EVENT_END_STRIP,  // 0xA000
  GVP_VERTEX_END_SUBBATCH = GV_EVENT | GV_EVENT_END_PACKET,  // 0x9000
  GVP_VERTEX_END_TEXTURE = GV_EVENT | GV_EVENT_END_PACKET | GV_EVENT_END_BLOCK | 0x0400,  // 0x9C00
};

// One packet of a handle, a header in the store buffer followed by its DMA data.
struct GvpPacket {
  u32 tag;  // "GVPP" while valid
  GvpPacket* next;
  u32 qwc;        // quadwords written after the header, DMA tags included
  u32 total_qwc;  // size of all earlier packets of the handle, headers included
  u32 pb_count;   // sub-batches already closed
  u32 pb_qwc;     // quadwords of the current sub-batch, its DMA tag included
  GvpDrawType type;
  GvBufferMode buffer_mode;
  u32 texture_id;
  GvVuMem* top;          // first quadword after the header
  GvVuMem* dmatag;       // DMA tag slot of the current sub-batch
  GvVuMem* prev_packet;  // first quadword of the last block or vertex written, or null
};

struct GvpDrawHandle {
  GvStorePointer sptr;  // the open store pointer, already past the handle
  GvpPacket* packet_top;
  GvpPacket* packet;
};

inline constexpr u32 GVP_PACKET_TAG = 0x50505647;  // "GVPP"
// Quadwords of a handle and of a packet header in the store buffer.
inline constexpr u32 GVP_HANDLE_QWORDS = (sizeof(GvpDrawHandle) + 15) / 16;
inline constexpr u32 GVP_PACKET_HEADER_QWORDS = (sizeof(GvpPacket) + 15) / 16;
// A sub-batch is renewed once it holds this many quadwords, its DMA tag included.
inline constexpr u32 GVP_SUBBATCH_LIMIT = 65;

GvpDrawHandle* GvpStartDraw(GvpDrawType type, int trans);
unsigned GvpSetVdPolygonVertex(GvpDrawHandle* h, const VdPolygonVertex* v, int num_vertex, int num_corner);
unsigned GvpSetVdTextureVertex(GvpDrawHandle* h, const VdTextureVertex* v, int num_vertex, int num_corner);
unsigned GvpSetVdParticleVertex(GvpDrawHandle* h, const VdParticleVertex* v, int num_vertex);
unsigned GvpChangeTexture(GvpDrawHandle* h, unsigned texture_id);
unsigned GvpEndDraw(GvpDrawHandle* h);
void GvpDraw(GvpDrawHandle* h, const GvMatrix* matrix);
void GvpSendGlobalParameter(GvBufferMode mode);

// A vertex colour channel as the primitive programs take it: 0 -> 0, 127 -> 2048, 255 -> 4096.
constexpr u32 GvpColorChannel(u8 c) { return ((u32{c} + 1) & 0x1FE) * 16; }

void GvpSetBlendingParameter(unsigned mode);
void GvpSetClampMode(u64 clamp);
void GvpSetSamplingMode(unsigned mode);

// The primitive and particle programs' blocks, and their registration with the VU1 runtime
// (run by GvSystemInit).
extern const GvVuProgramBlock _gvpDrawPrimitiveEnter;
extern const GvVuProgramBlock _gvptDrawParticleEnter;
void _gvpInitVuPrograms();
