// 2D polygon builders: untextured (Gouraud) and textured triangle strips in screen pixels,
// converted straight into a GIF packet in the scratchpad and sent at the end of each batch. One
// engine serves both builders and their fog forms through a table of rows.
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qv_graphics_ex.h"
#include "quova/xpsContext.h"
#include "qvImmediate.h"

namespace {

using namespace qvimm;

constexpr u32 kSprLimit = ee::kScratchpadBase + 0x3FF0;
constexpr u32 kStripSplit = 100;          // vertices under one primitive tag
constexpr u32 kGuardLo = 48 * 16;         // guard band of the 2D window, 12.4 fixed point
constexpr u32 kGuardHi = 4047 * 16;
constexpr u32 kAdcNoDraw = 0x8000;

enum Builder { kPoly = 0, kTex = 1 };

struct BuilderRow {
  u32 nreg;
  u64 prim;           // without translucency and fog
  u64 regs, regs_fog; // register descriptors, plain and fog form
  u32 room;           // scratchpad bytes claimed per vertex by the room check
};
constexpr BuilderRow kRows[2] = {
    {2, kPrimTriStrip | kPrimIip, u64{gs::RGBAQ} | u64{gs::XYZ2} << 4, u64{gs::RGBAQ} | u64{gs::XYZF2} << 4, 256},
    {3, kPrimTriStrip | kPrimIip | kPrimTme, u64{gs::ST} | u64{gs::RGBAQ} << 4 | u64{gs::XYZ2} << 8,
     u64{gs::ST} | u64{gs::RGBAQ} << 4 | u64{gs::XYZF2} << 8, 768},
};

// Batch state of the untextured builder (count without the DMA tag) ...
s32 trans_flg = 0;
u128* gpGifTag = nullptr;
u32 gTotalCnt = 0;
u128* gpLastGifTag = nullptr;  // null when this batch holds no strip
// ... and of the textured builder (count with the DMA tag).
s32 uTransFlag = 0;
u128* pCrtSPR = nullptr;
u32 uSPRCnt = 0;
u128* pCrtTagHeadSPR = nullptr;

// One builder's state seen through the same fields; Count() is the quadwords after the DMA tag
// whichever origin the builder's own counter has.
struct BatchState {
  s32& trans;
  u128*& ptr;
  u32& counter;
  u128*& last_tag;
  u32 counter_base;  // 1 when the counter includes the DMA tag
  u32 Count() const { return counter - counter_base; }
  void SetCount(u32 n) { counter = n + counter_base; }
  void AddCount(u32 n) { counter += n; }
};
// The context pairs at the head of the textured batch (DMA tag, GIF tag, pairs; see
// xpsSetCtxGIFtag), kept until the batch is sent: a head that is never sent marks its registers
// dirty again. g_ctx_used is 1 when no unsent head is held.
u128 g_ctx_head[2 + XPS_REG_COUNT];
int g_ctx_used = 1;

void DropContextHead() {
  if (g_ctx_used > 1) xpsRemarkCtxGIFtag(g_ctx_head, g_ctx_used);
  g_ctx_used = 1;
}

BatchState g_state[2] = {{trans_flg, gpGifTag, gTotalCnt, gpLastGifTag, 0},
                         {uTransFlag, pCrtSPR, uSPRCnt, pCrtTagHeadSPR, 1}};

void Start(Builder b, int trans) {
  BatchState& s = g_state[b];
  s.trans = trans ? 1 : 0;
  s.last_tag = nullptr;
  u128* q = SprBase();
  if (b == kPoly) {
    q[1] = AdTag(2);
    q[2] = AdQword(XPS_GS_ALPHA_1, kAlphaBlend);
    xpsSetTest(_qv_ps2_cnk_test_table_[s.trans]);
    q[3] = AdQword(xpsGetTestAddr(), xpsGetTest());
    s.SetCount(3);
  } else {
    // Texture function 0 (modulate), colour component by translucency, and the batch's test.
    DropContextHead();  // a batch started again without its end was never sent
    g_ctx_used = qvSetTexGIFtag(q, 0, static_cast<u32>(s.trans));
    for (int i = 0; i < g_ctx_used; ++i) g_ctx_head[i] = q[i];
    s.SetCount(static_cast<u32>(g_ctx_used) - 1);
  }
  s.ptr = q + 1 + s.Count();
}

// Sends the batch; a batch that holds no strip is not sent, and the context registers its head
// carried stay to be sent with the next batch.
void End(Builder b) {
  BatchState& s = g_state[b];
  if (!s.last_tag) {
    if (b == kTex) DropContextHead();
    return;
  }
  WriteEndTag(SprBase(), s.Count());
  SetEop(s.last_tag);
  qvSendDisplayList(SprBase(), static_cast<u32>(s.trans));
  qvWaitDisplayList(static_cast<u32>(s.trans));
  s.last_tag = nullptr;
  if (b == kTex) g_ctx_used = 1;  // the head went with the batch
}

u128* WritePrimTag(Builder b, bool fog, u32 nloop) {
  BatchState& s = g_state[b];
  const BuilderRow& row = kRows[b];
  const u64 prim = row.prim | (s.trans ? kPrimAbe : 0) | (fog ? kPrimFge : 0);
  u128* tag = s.ptr++;
  *tag = gs::MakeGifTag(nloop, false, true, prim, gs::kPacked, row.nreg, fog ? row.regs_fog : row.regs);
  s.AddCount(1);
  s.last_tag = tag;
  return tag;
}

// A vertex's screen position as GS 12.4 words, and whether it lies outside the guard band.
struct Screen {
  u32 x, y;
  bool outside;
};
Screen MapVertex(f32 x, f32 y) {
  Screen s;
  s.x = Fixed4(_qv_ps2_adjx2_ + _qv_aspect_2d_.ax * (x - _qv_screen_ps2_.w * 0.5f));
  s.y = Fixed4(_qv_ps2_adjy2_ + _qv_aspect_2d_.ay * (y - _qv_screen_ps2_.h * 0.5f));
  s.outside = s.x < kGuardLo || s.x > kGuardHi || s.y < kGuardLo || s.y > kGuardHi;
  return s;
}

struct VertexIn {
  f32 x, y, z, u, v;
  u32 col;
};
template <typename V>
VertexIn Read(const V& p);
template <>
VertexIn Read(const QVS_POLYGON_VTX& p) { return {p.x, p.y, p.z, 0.0f, 0.0f, p.col}; }
template <>
VertexIn Read(const QVS_TEXTURE_VTX& p) { return {p.x, p.y, p.z, p.u, p.v, p.col}; }

// Appends one strip of n vertices to a batch, splitting it every 100 vertices.
template <typename V>
void AppendStrip(Builder b, const V* in, int n, bool fog) {
  if (n <= 0 || !in) return;
  BatchState& s = g_state[b];
  const BuilderRow& row = kRows[b];
  const u64 claim = u64{ee::Addr(s.ptr)} + u64{static_cast<u32>(n)} * row.room + (b == kTex ? 16 : 0);
  if (b == kPoly ? claim >= kSprLimit : claim > kSprLimit) {
    End(b);
    Start(b, s.trans);
  }
  u128* tag = WritePrimTag(b, fog, static_cast<u32>(n));
  u32 under_tag = 0;
  // Outside flags of the two vertices written before this one; they carry across a split, where
  // the repeated vertices are judged again.
  bool out1 = false, out2 = false;
  for (int j = 0; j < n; ++j) {
    if (under_tag == kStripSplit) {
      // The new packet repeats the last two vertices so that the strip goes on without a gap.
      SetNloop(tag, kStripSplit);
      End(b);
      Start(b, s.trans);
      j -= 2;
      tag = WritePrimTag(b, fog, static_cast<u32>(n - j));
      under_tag = 0;
    }
    const VertexIn v = Read(in[j]);
    const Screen sc = MapVertex(v.x, v.y);
    // A triangle with any vertex outside the guard band is not drawn.
    const bool no_draw = sc.outside || out1 || out2;
    out2 = out1;
    out1 = sc.outside;

    if (b == kTex) *s.ptr++ = Words(FloatWord(v.u * v.z), FloatWord(v.v * v.z), FloatWord(v.z), 0);
    *s.ptr++ = Rgbaq(v.col, b == kTex);
    const f32 z = _qv_zbias_2d_ + v.z * _qv_zmult_2d_;
    u32 w3 = no_draw ? kAdcNoDraw : 0;
    if (fog && !no_draw) w3 = FogValue(_qv_fog_fa_ + v.z * _qv_fog_fb_) * 16;
    *s.ptr++ = Words(sc.x, sc.y, fog ? Fixed4(z) : static_cast<u32>(Trunc(z)), w3);
    s.AddCount(row.nreg);
    ++under_tag;
  }
}

}  // namespace

void qvDrawPolygon2DExStart(int in_trans) { Start(kPoly, in_trans); }

void qvDrawPolygon2DExSetData(QVS_POLYGON_VTX* in_polygon, int in_count) {
  if (qvIsFogEnable()) {
    qvDrawPolygon2DExSetDataFog(in_polygon, in_count);
    return;
  }
  AppendStrip(kPoly, in_polygon, in_count, false);
}

void qvDrawPolygon2DExSetDataFog(QVS_POLYGON_VTX* in_polygon, int in_count) {
  AppendStrip(kPoly, in_polygon, in_count, true);
}

void qvDrawPolygon2DExEnd() { End(kPoly); }

void qvDrawTexture2DExStart(int trans) { Start(kTex, trans); }

void qvDrawTexture2DExSetData(QVS_TEXTURE_VTX* p, int count) {
  if (qvIsFogEnable()) {
    qvDrawTexture2DExSetDataFog(p, count);
    return;
  }
  AppendStrip(kTex, p, count, false);
}

void qvDrawTexture2DExSetDataFog(QVS_TEXTURE_VTX* p, int count) { AppendStrip(kTex, p, count, true); }

void qvDrawTexture2DExEnd() { End(kTex); }
