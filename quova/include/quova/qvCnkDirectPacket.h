// Packet encoders of the Direct compiled block. Every packet is quadword aligned; tags through
// dma::Tag, VIF codes through vif::Code. Each writer returns the bytes it covers, so that the
// compiler's counting pass and writing pass share the sizes.
#pragma once
#include "dma/dma.h"
#include "ee/types.h"
#include "quova/qvCnkDirect.h"
#include "vif/vif.h"

namespace cnk::direct {

// Block layout.
inline constexpr u32 kCallListOffset = 48;
inline constexpr u32 kOpaqueStartOffset = 96;
inline constexpr u32 kFirstPacketOffset = 112;
inline constexpr u32 kListStartMark = 0x8000;

// VU1 data addresses (quadwords).
inline constexpr u32 kVuStripBuf0 = 0x000;
inline constexpr u32 kVuStripBuf1 = 0x200;
inline constexpr u32 kVuContext = 0x1F0;
inline constexpr u32 kVuMaterial = 0x1FF;
inline constexpr u32 kVuTexList = 0x3D0;
inline constexpr u32 kVuCommands = 0x3FF;

// Compile flag bits.
inline constexpr u32 kFlagLayoutShift = 2;
inline constexpr u32 kFlagMarkTail = 0x10;
inline constexpr u32 kFlagSwapShift = 5;
inline constexpr u32 kFlagConstTexAttr = 0x80;
inline constexpr u32 kFlagAntialias = 0x100;
inline constexpr u32 kFlagAllOpaque = 0x200;

// GS primitive bits of the strip GIF tags.
inline constexpr u32 kPrimStripGouraudTextured = 0x1C;
inline constexpr u32 kPrimFan = 0x01;  // turns the strip type 4 into fan type 5
inline constexpr u32 kPrimIip = 0x08;
inline constexpr u32 kPrimFge = 0x20;
inline constexpr u32 kPrimAbe = 0x40;
inline constexpr u32 kPrimAa1 = 0x80;
inline constexpr u64 kStripRegs = 0x412;  // ST, RGBAQ, XYZF2

// Vertex layouts: one for the whole compiled model.
enum Layout : u32 { kVNCT = 0, kVNT = 1, kVCT = 2, kVT = 3 };
struct LayoutRow {
  u32 size;     // quadwords per vertex
  bool normal;  // qw 1 is the normal
  bool colour;  // a colour qw follows the position (and normal)
  bool entry_alpha;  // unless material alpha applies: entry alpha (else 128)
};
inline constexpr LayoutRow kLayouts[4] = {
    {4, true, true, false}, {3, true, false, false}, {3, false, true, true}, {2, false, false, false}};
inline Layout LayoutOf(u32 compile_flag) { return Layout((compile_flag >> kFlagLayoutShift) & 3); }

// Strip commands at VU1 0x3FF.
struct StripCommands {
  u32 layout;
  u32 swap;    // texture swap mode (compile flag bits 5-6)
  u32 envmap;  // 1: environment-mapped or no texture coordinates
  u32 nmask;   // all bits: the strip may be lit
};

// One 64-byte vertex work entry: position (w 1), unit normal (w 0), colour (0..255 scale).
struct WorkEntry {
  f32 pos[4];
  f32 nrm[4];
  f32 col[4];
  f32 pad[4];
};
static_assert(sizeof(WorkEntry) == 64);

void PutQw(u8* p, u64 lo, u64 hi);

// List start: ref tag (the draw rewrites it to cnt), NOP, MARK 0x8000.
u32 WriteListStart(u8* p);
// End qw closing a list without strip packets.
u32 WriteEndQw(u8* p);
// Call list: call opaque, call trans, end.
u32 WriteCallList(u8* p, u32 opaque, u32 trans);
// Turns the tag at p into ret, keeping its other bits.
void MakeRet(u8* p);

// Context record with n data quadwords (1..9) at p + 32 filled by the caller.
inline u32 ContextRecordBytes(u32 n) { return 112 + 16 * n; }
u32 WriteContextFrame(u8* p, u32 n, const f32 colour[4], const StripCommands& cmd);
// The first data quadword: texture number and unchanged flag; the context image's changed
// registers follow as a GIF tag (EOP set) and A+D pairs. Returns n.
u32 FillContextData(u8* data, u32 texnum, u32 unchanged);

// High word of the strip GIF tag for the strip primitive flags.
u32 StripTagHigh(u32 prim_flags);
// Strip packet head (80 bytes) of num vertices of size qw, unpacked to addr under MARK mark.
inline u32 StripPacketBytes(u32 num, u32 size) { return 96 + 16 * num * size; }
u32 WriteStripHead(u8* p, u32 num, u32 size, u32 mark, u32 addr, u32 prim_flags);
// Strip tail: MARK + continue (mark_tail) or FLUSH + continue + FLUSHE.
u32 WriteStripTail(u8* p, bool mark_tail, u32 mark);

// One vertex record of the layout from a work entry; colour times the material diffuse, alpha
// 128 x diffuse alpha when material_alpha. Returns the bytes written.
u32 WriteVertex(u8* p, Layout layout, const WorkEntry& e, const f32 diffuse[4],
                bool material_alpha, f32 s, f32 t);

// Texture list tag: ret with QWC k, UNPACK of k qw to 0x3D0.
void WriteTexListTag(QVS_DIRECT_TEXLIST* list, u32 k);

}  // namespace cnk::direct
