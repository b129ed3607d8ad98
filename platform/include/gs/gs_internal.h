// Internal state of the software GS shared by its source files (registers, vertex queue,
// CLUT buffer, transfer cursor, GIF path state). Not for use outside platform/gs.
#pragma once
#include <cstring>

#include "gs/gs.h"

namespace gs::detail {

// One queued vertex, as the vertex kick latched it.
struct Vertex {
  s32 x, y;  // 12.4 window coordinates (XYOFFSET removed)
  u32 z;
  u32 f;
  u32 r, g, b, a;
  f32 s, t, q;
  u32 u, v;  // 10.4 texel coordinates
};

// The host/local transfer in progress, with the BITBLTBUF, TRXPOS and TRXREG words that TRXDIR
// started it with: writes of those registers while it runs set up the next transfer.
struct Transfer {
  bool active = false;
  u32 dir = 0;  // 0 host->local, 1 local->host
  u64 bitbltbuf = 0, trxpos = 0, trxreg = 0;
  u32 x = 0, y = 0;
  u32 pending = 0;     // bits waiting for a whole pixel (24-bit host data)
  u32 pending_bits = 0;
};

// GIF state of one path (a packet may arrive over several transfers).
struct GifPath {
  GifTag tag{};
  u32 loops = 0;  // loops left
  u32 reg = 0;    // next register of the current loop
  bool in_packet = false;
};

struct State {
  u64 regs[kRegCount];
  // Names the words of every register but PRIM and the vertex ones (see IsVertexRegister):
  // each write of another register takes a new serial, never issued before, so state copied
  // whole keeps a serial that still names its words.
  u64 state_serial;
  u64 pmode, smode2, dispfb[2], display[2], bgcolor, csr, imr, siglblid;
  f32 packed_q;
  Vertex queue[3];
  u32 nvert;
  Transfer xfer;
  u16 clut[512];  // CLUT buffer: 16-bit entries, or 32-bit entries split low/high at +256
  u32 cbp0, cbp1;
  GifPath path[4];
};
extern State g;
extern u64 g_state_serials;  // the last serial issued
inline void NewStateSerial() { g.state_serial = ++g_state_serials; }
// PRIM and the registers a vertex kick latches: written several times a primitive, and
// leaving the serial as it is.
constexpr bool IsVertexRegister(u32 addr) {
  return addr == PRIM || addr == RGBAQ || addr == ST || addr == UV || addr == FOG || addr == XYZF2 ||
         addr == XYZ2 || addr == XYZF3 || addr == XYZ3;
}
extern u8 g_mem[kLocalMemorySize];

// Element layout of a storage mode: page geometry and per-page offset table.
struct Layout {
  u32 pw_shift, ph_shift;  // page width/height (log2)
  u32 page_units;          // elements per page
  u32 block_units;         // elements per block
  u32 unit_mask;           // elements in local memory - 1
  bool half_width;         // page is 128 wide: pages per row = bw / 2
  const u32* table;        // [y][x] within a page
};
const Layout& LayoutFor(u32 psm);
inline u32 ElementAddress(const Layout& l, u32 bp, u32 bw, u32 x, u32 y) {
  u32 ppr = l.half_width ? (bw >> 1) : bw;
  u32 page = (y >> l.ph_shift) * ppr + (x >> l.pw_shift);
  u32 in = l.table[((y & ((1u << l.ph_shift) - 1)) << l.pw_shift) | (x & ((1u << l.pw_shift) - 1))];
  return (bp * l.block_units + page * l.page_units + in) & l.unit_mask;
}
// Element addresses along one row of a buffer: ElementAddress with the row's part hoisted.
struct RowAddress {
  u32 base, page_units, pw_shift, x_mask, unit_mask;
  const u32* table;
  RowAddress(const Layout& l, u32 bp, u32 bw, s32 y) {
    u32 yy = u32(y) & 2047;
    u32 ppr = l.half_width ? (bw >> 1) : bw;
    base = bp * l.block_units + (yy >> l.ph_shift) * ppr * l.page_units;
    page_units = l.page_units;
    pw_shift = l.pw_shift;
    x_mask = (1u << l.pw_shift) - 1;
    unit_mask = l.unit_mask;
    table = l.table + ((yy & ((1u << l.ph_shift) - 1)) << l.pw_shift);
  }
  u32 At(s32 x) const {
    u32 xx = u32(x) & 2047;
    return (base + (xx >> pw_shift) * page_units + table[xx & x_mask]) & unit_mask;
  }
};

// Raw pixel value of a storage mode at element address e (see ElementAddress).
inline u32 LoadElement(u32 psm, u32 e) {
  u32 w;
  switch (psm) {
    case PSMCT24: case PSMZ24: std::memcpy(&w, g_mem + e * 4, 4); return w & 0xffffff;
    case PSMCT16: case PSMCT16S: case PSMZ16: case PSMZ16S: {
      u16 h;
      std::memcpy(&h, g_mem + e * 2, 2);
      return h;
    }
    case PSMT8: return g_mem[e];
    case PSMT4: return (g_mem[e >> 1] >> ((e & 1) * 4)) & 15;
    case PSMT8H: std::memcpy(&w, g_mem + e * 4, 4); return w >> 24;
    case PSMT4HL: std::memcpy(&w, g_mem + e * 4, 4); return (w >> 24) & 15;
    case PSMT4HH: std::memcpy(&w, g_mem + e * 4, 4); return w >> 28;
    default: std::memcpy(&w, g_mem + e * 4, 4); return w;
  }
}
void StoreElement(u32 psm, u32 e, u32 value);

// Bits per pixel of a storage mode as transferred (4, 8, 16, 24, 32).
u32 TransferBits(u32 psm);

// Rasteriser entry: draws the primitive formed by the queued vertices through the specialised
// pipeline of its drawing state, or the reference one where no specialisation applies.
void DrawPrimitive(u32 prim_type, const Vertex* v);
// DrawPrimitive's copy in use (SSE or AVX2, see ForceSsePipeline), called by the GIF's vertex
// loops without DrawPrimitive's test of the copy at every primitive.
using DrawPrimitiveFn = void (*)(u32 prim_type, const Vertex* v);
extern DrawPrimitiveFn g_draw_primitive;
// Draws everything through the reference rasteriser (the tests and the benchmark compare).
void UseReferenceRasteriser(bool on);
// The specialised pipeline has a baseline SSE copy and an AVX2 one, chosen at start-up: AVX2
// when the processor has it and the environment variable GS_FAST_ISA is not "sse".
bool Avx2PipelineChosen();
// Draws through the SSE copy even where AVX2 was chosen (on), or through the chosen copy (off).
void ForceSsePipeline(bool on);
// Draws the AVX2 copy's spans without their AVX-512 forms even where the processor has them
// (on), or with them where it has them (off).
void ForceAvx2Lanes(bool on);
// Frame pixels written by either rasteriser since start-up (pixels that passed every test).
extern u64 g_pixels_written;

// Write tracking of local memory in 8 KB pages, for the texture cache: every write path
// (transfers, drawing, WritePixel) bumps the page's version; LocalMemory() and Reset bump the
// whole memory's, and CLUT loads the CLUT's. Each of these also bumps the write serial, which
// lets the texture cache trust the texture it checked last while the serial stays the same;
// the specialised rasteriser marks a primitive's pages itself and bumps the serial only when
// they hold a page of that texture (see WatchedTexture).
constexpr u32 kPageShift = 13;
constexpr u32 kPageCount = kLocalMemorySize >> kPageShift;
extern u64 g_page_version[kPageCount];
extern u64 g_memory_version;
extern u64 g_clut_version;
extern u64 g_write_serial;
// Level-0 images the texture cache has decoded since start-up.
extern u64 g_textures_decoded;
inline void MarkPageWritten(u32 byte) {
  ++g_page_version[(byte >> kPageShift) & (kPageCount - 1)];
  ++g_write_serial;
}
inline void MarkAllWritten() {
  ++g_memory_version;
  ++g_write_serial;
}
inline void MarkClutLoaded() {
  ++g_clut_version;
  ++g_write_serial;
}
// Texture formats whose texels are CLUT indices, of 8 or 4 bits.
inline bool IsIndexed(u32 psm) {
  return psm == PSMT8 || psm == PSMT4 || psm == PSMT8H || psm == PSMT4HL || psm == PSMT4HH;
}
inline bool IsIndexed8(u32 psm) { return psm == PSMT8 || psm == PSMT8H; }
// CLUT load triggered by a TEX0/TEX2 write.
void LoadClut(const Tex0Reg& tex0);
// Host/local transfer stream (IMAGE data and HWREG writes) and TRXDIR start.
void StartTransfer(u32 xdir);
void TransferWrite(const u8* bytes, u32 n);
// Raises the GS interrupt line for the CSR events not masked by IMR.
void RaiseEvent(u64 csr_bit);
// The FINISH event of a FINISH register write, subject to the test hold (gs_finish_hold.cpp).
void FinishEvent();
void ResetFinishHold();

}  // namespace gs::detail
