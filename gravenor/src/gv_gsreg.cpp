// Single GS register writes into the store buffers, and the full-screen Z and frame-buffer
// alpha clears drawn as 64-pixel-wide sprite columns over the display area.
#include "gravenor/gv_system.h"
#include "gs/gs_regs.h"

namespace {

// GIF tags (low, high): PACKED A+D with EOP; the Z clear's set-up (A+D x3, PRIM); the alpha
// clear's set-up (A+D x5, PRIM); the column sprites (REGLIST XYZ2, XYZ2); the alpha clear's
// restore (A+D x2, EOP).
constexpr u64 kTagAdLo = 0x1000000000008001ull, kTagAdHi = 0xE;
constexpr u64 kTagZSetupLo = 0x4000000000000001ull, kTagZSetupHi = 0x0EEE;
constexpr u64 kTagAlphaSetupLo = 0x6000000000000001ull, kTagAlphaSetupHi = 0x0EEEEE;
constexpr u64 kTagColumnsLo = 0x2400000000000000ull, kTagColumnsHi = 0x55;
constexpr u64 kTagEop = 0x8000;
constexpr u64 kTagRestoreLo = 0x2000000000008001ull, kTagRestoreHi = 0xEE;

constexpr u64 kTestZOnly = 0x32001;    // alpha test NEVER with AFAIL ZB_ONLY, depth test ALWAYS
constexpr u64 kTestAlways = 0x30002;   // alpha test off, depth test ALWAYS
constexpr u64 kPrimSprite = 6;
constexpr u64 kAlphaOnlyMask = 0x00FFFFFFull;  // FRAME FBMSK: only the alpha byte is written
constexpr u64 kRgbaqAlpha80 = 0x80000000ull;

// The passes a mode stands for: BOTH is done once for OPAQUE and once for TRANS.
struct PassList {
  GvBufferMode pass[2];
  int count;
  const GvBufferMode* begin() const { return pass; }
  const GvBufferMode* end() const { return pass + count; }
};
PassList Passes(GvBufferMode mode) {
  switch (mode) {
    case GV_BUFFER_BOTH: return {{GV_BUFFER_OPAQUE, GV_BUFFER_TRANS}, 2};
    case GV_BUFFER_OPAQUE:
    case GV_BUFFER_TRANS: return {{mode, mode}, 1};
    default: return {{mode, mode}, 0};
  }
}

u64 ZMask(GvBufferMode pass) { return u64{_gvSystemContext.zbuf_mask[pass == GV_BUFFER_OPAQUE ? 0 : 1]}; }
u64 Zbuf(const GvFrameBufferInfo& fb) { return u64{fb.zbp} | u64{fb.zpsm} << 24; }
u64 Frame(const GvFrameBufferInfo& fb) { return u64{fb.fbp} | u64{fb.fbw} << 16 | u64{fb.fpsm} << 24; }
u64 Xyz(s32 x, s32 y) { return (static_cast<u64>(x) & 0xFFFF) | (static_cast<u64>(y) & 0xFFFF) << 16; }

// Writes quadwords into a reservation of the pass's store buffer and references them there.
class Packet {
 public:
  Packet(GvBufferMode pass, unsigned qwc) : pass_(pass), qwc_(qwc), q_(static_cast<u128*>(GvBufferAlloc(qwc, pass))) {}
  bool ok() const { return q_ != nullptr; }
  void Put(u64 lo, u64 hi) { q_[n_++] = u128{lo, hi}; }
  void Send() { GvBufferSetRefDirect(q_, qwc_, pass_); }

 private:
  GvBufferMode pass_;
  unsigned qwc_;
  u128* q_;
  unsigned n_ = 0;
};

// The display area in 12.4 primitive coordinates, in 64-pixel columns.
struct Columns {
  u32 count;
  s32 x0, y0, y1;
};
Columns DisplayColumns() {
  const GvSystemContext& c = _gvSystemContext;
  const s32 w = KdF32S32(c.display_size_x);
  s32 h = KdF32S32(c.display_size_y);
  const s32 ox = KdF32S32(c.display_offset_x);
  s32 oy = KdF32S32(c.display_offset_y);
  if (c.frame_buffer_mode == GV_FRAME_BUFFER_MODE_FRAME) {
    h /= 2;
    oy /= 2;
  }
  Columns col;
  col.count = w > 0 ? static_cast<u32>((w + 63) / 64) : 0;
  col.x0 = (2048 - w / 2 + ox) * 16;
  col.y0 = (2048 - h / 2 + oy) * 16;
  col.y1 = col.y0 + h * 16;
  return col;
}

void PutColumns(Packet* p, const Columns& col) {
  for (u32 i = 0; i < col.count; ++i) {
    p->Put(Xyz(col.x0 + static_cast<s32>(i) * 1024, col.y0), Xyz(col.x0 + static_cast<s32>(i + 1) * 1024, col.y1));
  }
}

}  // namespace

void GvSetGsRegister(u64 gsreg, u64 val, GvBufferMode mode) {
  for (GvBufferMode pass : Passes(mode)) {
    Packet p(pass, 2);
    if (!p.ok()) continue;
    p.Put(kTagAdLo, kTagAdHi);
    p.Put(val, gsreg);
    p.Send();
  }
}

void GvSetGsZbuf(GvBufferMode mode) {
  GvFrameBufferInfo fb;
  GvGetFrameBufferInfo(&fb, 0);
  for (GvBufferMode pass : Passes(mode)) GvSetGsRegister(gs::ZBUF_1, Zbuf(fb) | ZMask(pass) << 32, pass);
}

void GvSetGsZbufRegister(u64 val, GvBufferMode mode) {
  for (GvBufferMode pass : Passes(mode)) GvSetGsRegister(gs::ZBUF_1, (val & 0xFFFFFFFFull) | ZMask(pass) << 32, pass);
}

void GvSetGsScissor(GvBufferMode mode) { GvSetGsRegister(gs::SCISSOR_1, _gvSystemContext.scissor_reg, mode); }

void GvClearZBuffer(GvBufferMode mode) {
  GvFrameBufferInfo fb;
  GvGetFrameBufferInfo(&fb, 0);
  const Columns col = DisplayColumns();
  for (GvBufferMode pass : Passes(mode)) {
    Packet p(pass, 6 + col.count + 2);
    if (!p.ok()) continue;
    p.Put(kTagZSetupLo, kTagZSetupHi);
    p.Put(kTestZOnly, gs::TEST_1);
    p.Put(Zbuf(fb), gs::ZBUF_1);
    p.Put(1, gs::PRMODECONT);
    p.Put(kPrimSprite, 0);
    p.Put(kTagColumnsLo | col.count, kTagColumnsHi);
    PutColumns(&p, col);
    p.Put(kTagAdLo, kTagAdHi);
    p.Put(Zbuf(fb) | ZMask(pass) << 32, gs::ZBUF_1);
    p.Send();
  }
}

void GvClearFBAlpha(GvBufferMode mode) {
  GvFrameBufferInfo other, draw;
  GvGetFrameBufferInfo(&other, 1);
  GvGetFrameBufferInfo(&draw, 0);
  const Columns col = DisplayColumns();
  for (GvBufferMode pass : Passes(mode)) {
    Packet p(pass, 8 + col.count + 3);
    if (!p.ok()) continue;
    p.Put(kTagAlphaSetupLo, kTagAlphaSetupHi);
    p.Put(kTestAlways, gs::TEST_1);
    p.Put(Zbuf(other) | u64{1} << 32, gs::ZBUF_1);
    p.Put(Frame(other) | kAlphaOnlyMask << 32, gs::FRAME_1);
    p.Put(1, gs::PRMODECONT);
    p.Put(kRgbaqAlpha80, gs::RGBAQ);
    p.Put(kPrimSprite, 0);
    p.Put(kTagColumnsLo | kTagEop | col.count, kTagColumnsHi);
    PutColumns(&p, col);
    p.Put(kTagRestoreLo, kTagRestoreHi);
    p.Put(Zbuf(draw) | ZMask(pass) << 32, gs::ZBUF_1);
    p.Put(Frame(draw), gs::FRAME_1);
    p.Send();
  }
}
