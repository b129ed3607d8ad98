// Render context: defaults, texture/fog/blend/colour modes, texture selection from a linked
// texture list, chunk texture and blend attributes, fog coefficients and the background colour.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dma/dma.h"
#include "ee/kernel.h"
#include "gs/gs.h"
#include "gs/libgraph.h"
#include "quova/qvChunk.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qv_texture.h"
#include "quova/xpsContext.h"
#include "quova/zgPS2.h"
#include "support/quova/texture_fixture.h"

namespace {

// Source and destination blend codes share the top six bits of a TSP word, three bits each. For
// 0x2C (101 100) this gives source 5 and destination 4. The source needs no mask because the shift
// is unsigned and leaves three bits.
u32 SrcOf(u32 tsp) { return tsp >> 29; }
u32 DstOf(u32 tsp) { return (tsp >> 26) & 7; }

class RenderContext : public ::testing::Test {
 protected:
  // Contexts and control flags are globals that outlive a test, so each test starts again from
  // reset hardware models, a fresh device and context 0.
  void SetUp() override {
    ee::ResetKernel();
    dma::Reset();
    gs::Reset();
    qvInitDevice();
    qvSetCurrentContext(0);
    xpsInitCtxMain();
    qvControl3D(0);
  }
  // ChunkBlendAttribute ends with a control flag still set; clearing it here keeps it from leaking
  // into whatever runs next.
  void TearDown() override { qvControl3D(0); }
  // Reads the global on each call, so it follows a context switch made in the middle of a test.
  QVS_CONTEXT& ctx() { return *_qv_current_ctx_; }
};

TEST_F(RenderContext, DefaultsAndSelection) {
  QVS_CONTEXT c{};
  // A marker in the padding field shows that initialising writes the named words and leaves this
  // one as it was.
  c._PAD1 = 0x5A5A;
  qvInitContext(&c);
  EXPECT_EQ(c._PCW, 0x808C0000u);
  EXPECT_EQ(c._ISP, 0xC8000000u);
  // Decoded by the fields used below: source 4, destination 5 and fog control 2.
  EXPECT_EQ(c._TSP, 0x949004C0u);
  EXPECT_EQ(c._TSP2, 0x949004C0u);
  EXPECT_EQ(c._COL, 0x00080012u);
  EXPECT_EQ(c._TEX, 0xFFFFFFFFu);
  EXPECT_EQ(c._BANK, 0xFFFFFFFFu);
  EXPECT_EQ(c._ISPM, 0x20000000u);
  EXPECT_EQ(c._TEXLIST, nullptr);
  EXPECT_EQ(c._PAD1, 0x5A5Au);

  // Record 3 is picked first so that a fallback to record 0 on a bad number would show up as a
  // change.
  qvSetCurrentContext(3);
  EXPECT_EQ(_qv_current_ctx_, &_qv_context_[3]);
  // Only six records exist: other numbers leave the selection alone.
  qvSetCurrentContext(6);
  qvSetCurrentContext(-1);
  EXPECT_EQ(_qv_current_ctx_, &_qv_context_[3]);
}

TEST_F(RenderContext, FogModes) {
  EXPECT_EQ(qvIsFogEnable(), 0);  // fog control 2 by default
  qvFogEnable();
  EXPECT_EQ(qvIsFogEnable(), 1);
  // Fog control sits in bits 22 and 23. This value puts 1 there, which reports as off, just like
  // the default 2.
  qvFogMode(0x400000);
  EXPECT_EQ(qvIsFogEnable(), 0);
  qvFogDisable();
  EXPECT_EQ(ctx()._TSP & 0x00C00000u, 0x00800000u);
  EXPECT_EQ(qvIsFogEnable(), 0);
}

TEST_F(RenderContext, FilterClampAndFlipFields) {
  const struct {
    void (*set)(int);
    u32 mask;
    int value;
  } cases[] = {
      {qvTextureFilterMode, 0x6000, 0x2000}, {qvTextureFilterMode, 0x6000, 0x6000},
      {qvTextureClampMode, 0x18000, 0x10000}, {qvTextureFlipMode, 0x60000, 0x60000},
  };
  for (const auto& c : cases) {
    // Taken afresh for each case, since the cases pile up on one context and only the field under
    // test may differ.
    const u32 before = ctx()._TSP;
    c.set(c.value | 0x1);  // bits outside the field are not taken
    EXPECT_EQ(ctx()._TSP & c.mask, static_cast<u32>(c.value));
    EXPECT_EQ(ctx()._TSP & ~c.mask, before & ~c.mask);
  }
}

TEST_F(RenderContext, BlendingModes) {
  // The two BOTH modes set source and destination together, so the first argument makes no
  // difference: the word is the same with 0 and with 1.
  qvColorBlendingMode(0, XK_BOTHINVSRCALPHA);
  const u32 a = ctx()._TSP;
  qvColorBlendingMode(1, XK_BOTHINVSRCALPHA);
  EXPECT_EQ(ctx()._TSP, a);
  EXPECT_EQ(a >> 26, 0x2Cu);
  EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_ALPHA].data, 0x01u);  // rebuilt: (Cd - Cs) x As + Cs
  EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_ALPHA].addr, 0x42u);
  qvColorBlendingMode(0, XK_BOTHSRCALPHA);
  EXPECT_EQ(ctx()._TSP >> 26, 0x25u);

  // Indexed by the mode number itself; entries below XK_DESTALPHA only keep the positions aligned
  // and are not read by the loop.
  const u32 codes[12] = {0, 0, 6, 2, 7, 3, 5, 3, 4, 2, 1, 0};
  for (int mode = XK_DESTALPHA; mode <= XK_ZERO; ++mode) {
    // Puts back a known 4 and 5 before each mode, so the checks can tell that setting the source
    // leaves the destination alone.
    qvColorBlendingMode(XK_BOTHSRCALPHA, XK_BOTHSRCALPHA);  // source 4, destination 5
    qvColorBlendingMode(0, mode);
    EXPECT_EQ(SrcOf(ctx()._TSP), codes[mode]) << mode;
    EXPECT_EQ(DstOf(ctx()._TSP), 5u) << mode;
    qvColorBlendingMode(1, mode);
    EXPECT_EQ(DstOf(ctx()._TSP), codes[mode]) << mode;
    // Everything under the six blend bits must still equal the default word, 0x949004C0 without
    // its top six bits.
    EXPECT_EQ(ctx()._TSP & 0x03FFFFFFu, 0x009004C0u);
  }
  qvColorBlendingMode(0, XK_ONE);
  EXPECT_EQ(SrcOf(ctx()._TSP), 1u);

  // Undefined modes are ignored.
  const u32 before = ctx()._TSP;
  qvColorBlendingMode(0, 12);
  qvColorBlendingMode(1, -1);
  EXPECT_EQ(ctx()._TSP, before);
}

TEST_F(RenderContext, ColourModes) {
  // Under 0x1000, bit 7 of PCW is set only for the mode with neither bit 20 nor bit 25. Flag
  // 0x0400 sets it even for a mode with bit 20, and prevails when both flags are on.
  const struct {
    u32 flags, mode, pcw7;
  } cases[] = {
      {0x1000, 0x00100000, 0}, {0x1000, 0x00000000, 1}, {0x1000, 0x02000000, 0},
      {0x0400, 0x00100000, 1}, {0x1400, 0x00100000, 1}, {0x0000, 0x00000000, 0},
  };
  for (const auto& c : cases) {
    qvControl3D(c.flags);
    qvSetxkColorMode(c.mode);
    EXPECT_EQ((ctx()._PCW >> 7) & 1, c.pcw7) << std::hex << c.flags << " " << c.mode;
    EXPECT_EQ(ctx()._COL, c.mode);
  }
  qvControl3D(0);
  // The mode is split up: bit 25 and the low byte go to PCW, bit 20 to TSP. Low byte 0xA5 becomes
  // 0x25 because bit 7 follows the control flags, giving 0x828C0025 in all.
  qvSetxkColorMode(0x021000A5);
  EXPECT_EQ(ctx()._PCW, (0x808C0000u & 0xFDFFFF00u) | 0x02000025u);  // bit 7 cleared
  EXPECT_EQ(ctx()._TSP & 0x00100000u, 0x00100000u);
  // A zero mode must take the earlier bits out again, which merely OR-ing new bits in would not
  // do.
  qvSetxkColorMode(0);
  EXPECT_EQ(ctx()._TSP & 0x00100000u, 0u);
  EXPECT_EQ(ctx()._PCW, 0x808C0000u & 0xFDFFFF00u);
}

TEST_F(RenderContext, TextureSelectionFromALinkedList) {
  quovatest::TextureFixture tex;
  ctx()._TEXLIST = &tex.list;
  alignas(16) u128 packet[10] = {};

  EXPECT_EQ(qvSetxkTextureNum(1), 1);
  EXPECT_EQ(ctx()._TEX, 100u);
  EXPECT_EQ(ctx()._BANK, 1u);
  // The default word has zeros in these six bits, so 0x1C can only have come with the selection.
  EXPECT_EQ(ctx()._TSP & 0x3Fu, 0x1Cu);
  EXPECT_EQ(ctx()._TCW, 0xABC01u);
  // Nine quadwords means rebuilt registers were waiting. Building the packet uses up that state,
  // so the next call returns 1 unless something changes in between.
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 9);

  // Already selected: no rebuild, nothing to send.
  EXPECT_EQ(qvSetxkTextureNum(1), 1);
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 1);
  // The same image with another bank is a new selection.
  EXPECT_EQ(qvSetxkTextureNum(0), 1);
  EXPECT_EQ(ctx()._BANK, 0u);
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 9);

  // Past the end of the list, or an entry never linked: ignored.
  EXPECT_EQ(qvSetxkTextureNum(6), 0);
  EXPECT_EQ(qvSetxkTextureNum(4), 0);
  EXPECT_EQ(ctx()._BANK, 0u);
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 1);
  ctx()._TEXLIST = nullptr;
  EXPECT_EQ(qvSetxkTextureNum(0), 0);
}

// Numbers outside the six contexts, the twelve blending modes or the texture list change
// nothing and are reported; a list without an entry array is simply not selected from.
TEST_F(RenderContext, OutOfRangeValuesAreIgnoredAndReported) {
  quovatest::TextureFixture tex;
  ctx()._TEXLIST = &tex.list;
  // A valid selection first gives image 100 and bank 1, values that a wrongly accepted call would
  // disturb.
  ASSERT_EQ(qvSetxkTextureNum(1), 1);
  const QVS_CONTEXT* const selected = _qv_current_ctx_;
  const u32 tsp = ctx()._TSP;
  const u64 alpha = xps_current_ctx_main->reg[XPS_REG_ALPHA].data;
  // The lambdas capture nothing, which lets them convert to plain function pointers. In the last
  // case the number is the low 13 bits of the second word: 0xFFFF & 0x1FFF = 8191.
  const struct {
    void (*call)();
    const char* message;
  } cases[] = {
      {[] { qvSetCurrentContext(6); }, "qvSetCurrentContext() : context 6 out of range"},
      {[] { qvSetCurrentContext(-1); }, "qvSetCurrentContext() : context -1 out of range"},
      {[] { qvColorBlendingMode(0, 12); }, "qvColorBlendingMode() : blending mode 12 out of range"},
      {[] { qvColorBlendingMode(1, -1); }, "qvColorBlendingMode() : blending mode -1 out of range"},
      {[] { EXPECT_EQ(qvSetxkTextureNum(6), 0); },
       "qvSetxkTextureNum() : texture number 6 out of range (6 textures)"},
      {[] { EXPECT_EQ(qvSetxkCnkTextureNum(0x3F00, 0xFFFF), 0); },
       "qvSetxkCnkTextureNum() : texture number 8191 out of range (6 textures)"},
  };
  // Output is captured per call, so a message cannot be credited to the wrong case, and the state
  // is compared after each one.
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    c.call();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(_qv_current_ctx_, selected) << c.message;
    EXPECT_EQ(ctx()._TSP, tsp) << c.message;
    EXPECT_EQ(ctx()._TEX, 100u) << c.message;
    EXPECT_EQ(ctx()._BANK, 1u) << c.message;
    EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_ALPHA].data, alpha) << c.message;
  }

  // An unlinked entry is not selected, quietly.
  testing::internal::CaptureStdout();
  EXPECT_EQ(qvSetxkTextureNum(4), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  QVS_TEXLIST empty{};
  // The count lets index 0 pass the range check, so the refusal has to come from the null entry
  // array.
  empty.nbTexture = 3;  // a count without an entry array
  ctx()._TEXLIST = &empty;
  EXPECT_EQ(qvSetxkTextureNum(0), 0);
  EXPECT_EQ(qvSetxkCnkTextureNum(0, 0), 0);
  EXPECT_EQ(ctx()._TEX, 100u);
}

TEST_F(RenderContext, ChunkTextureAttributes) {
  quovatest::TextureFixture tex;
  ctx()._TEXLIST = &tex.list;
  // 0xE005 holds index 5 in its low 13 bits and the super-sample and filter bits in the top three.
  // 0x3F00 fills D adjust and clamp and leaves the two flip bits at the top clear.
  const int type = qvSetxkCnkTextureNum(0x3F00, 0xE005);
  EXPECT_EQ(type, 0x6600);
  EXPECT_EQ(ctx()._TEX, 101u);
  const u32 tsp = ctx()._TSP;
  EXPECT_EQ((tsp >> 8) & 0xF, 0xFu);   // mipmap D adjust
  EXPECT_EQ((tsp >> 15) & 3, 3u);      // clamp
  EXPECT_EQ((tsp >> 12) & 1, 1u);      // super-sample
  EXPECT_EQ((tsp >> 13) & 3, 3u);      // filter
  EXPECT_EQ((tsp >> 17) & 3, 0u);      // flip
  // The GS registers follow the new word: trilinear filter, clamp in both directions.
  EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_CLAMP].data, 5u);
  EXPECT_EQ(sceGsTex1{{xps_current_ctx_main->reg[XPS_REG_TEX1].data}}.MMIN(), 5u);

  // Already selected: the attributes still apply and the registers are rebuilt.
  alignas(16) u128 packet[10] = {};
  // Uses up the first rebuild, so the 9 after the next selection is due to that call alone.
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 9);
  // Same texture with other attributes: flip goes from 0 to 3 and filter from 3 to 0, so old
  // attribute bits are replaced, not merged.
  EXPECT_EQ(qvSetxkCnkTextureNum(0xC000, 0x0005), 0x6600);
  EXPECT_EQ((ctx()._TSP >> 17) & 3, 3u);
  EXPECT_EQ((ctx()._TSP >> 13) & 3, 0u);
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 9);

  EXPECT_EQ(qvSetxkCnkTextureNum(0, 0x1FFF), 0);  // index past the list: ignored
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 1);
}

TEST_F(RenderContext, ChunkBlendAttribute) {
  const u32 low = ctx()._TSP & 0x00FFFFFFu;
  // Bits 8 to 13 of the attribute land in TSP bits 26 to 31, and its top two bits in TSP bits 24
  // and 25.
  qvSetxkCnkBlendMode(0x2D00);
  EXPECT_EQ(ctx()._TSP >> 26, 0x2Du);
  EXPECT_EQ((ctx()._TSP >> 24) & 3, 0u);
  EXPECT_EQ(ctx()._TSP & 0x00FFFFFFu, low);
  qvSetxkCnkBlendMode(0xC000);
  EXPECT_EQ((ctx()._TSP >> 24) & 3, 3u);

  // With the force flag on, this stored attribute wins over the chunk's own: 0x2D00 is passed
  // below, yet 0x09 is applied.
  qvSetCnkBlendMode(0x0900);  // source 1, destination 1
  qvControl3D(QV_CTL_CNK_BLEND_FORCE);
  qvSetxkCnkBlendMode(0x2D00);
  EXPECT_EQ(ctx()._TSP >> 26, 0x09u);
}

TEST_F(RenderContext, VertexFogCoefficients) {
  // Planes are given as negative view depths and kept as positive distances; the last two
  // arguments are the fog values at the far and near plane.
  qvSetVertexFogParam(-1.0f, -2000.0f, 0.0f, 255.0f);
  EXPECT_FLOAT_EQ(_qv_fog_near_, 1.0f);
  EXPECT_FLOAT_EQ(_qv_fog_far_, 2000.0f);
  EXPECT_NEAR(_qv_fog_fa_, -255.0f / 1999.0f, 1e-5);
  EXPECT_NEAR(_qv_fog_fb_, 2000.0f * 255.0f / 1999.0f, 1e-3);
  EXPECT_NEAR(_qv_fog_fa_ + _qv_fog_fb_ / 1.0f, 255.0f, 1e-3);
  EXPECT_NEAR(_qv_fog_fa_ + _qv_fog_fb_ / 2000.0f, 0.0f, 1e-4);

  // Fog is fa + fb / depth. Here fb = 192 x 100 x 300 / 200 = 28800 and fa = 224 - 288 = -64, so
  // depth 300 gives -64 + 96 = 32.
  qvSetVertexFogParam(-100.0f, -300.0f, 32.0f, 224.0f);
  EXPECT_NEAR(_qv_fog_fa_ + _qv_fog_fb_ / 100.0f, 224.0f, 1e-3);
  EXPECT_NEAR(_qv_fog_fa_ + _qv_fog_fb_ / 300.0f, 32.0f, 1e-3);
  qvSetFogMode(7);
  EXPECT_EQ(_qv_fog_mode_, 7);
}

TEST_F(RenderContext, BackColourGoesToBothClearPackets) {
  qvSetBackColor(0xFF204060, 0x12345678, 0x9ABCDEF0);
  // Red is the lowest byte, then green, blue and alpha, with Q = 1.0f in the upper word. Alpha
  // 0xFF is halved to 0x7F, and the other two arguments leave no trace here.
  EXPECT_EQ(ZPS.db.clear0.rgbaq.v, 0x3F8000007F604020u);
  EXPECT_EQ(ZPS.db.clear1.rgbaq.v, 0x3F8000007F604020u);
  qvSetBackColor(0x00000000, 0xFFFFFFFF, 0xFFFFFFFF);
  EXPECT_EQ(ZPS.db.clear0.rgbaq.v, 0x3F80000000000000u);
}

TEST_F(RenderContext, FogColourWithoutAStoreBufferGoesStraightToTheGs) {
  int opaque = 0, trans = 0;
  // The selection is global, so it is saved here and restored at the end for later tests.
  qvGetCurrentStoreBuffer(&opaque, &trans);
  qvSetCurrentStoreBuffer(-1, -1);
  qvSetFogColor(0xFF204060);
  EXPECT_EQ(gs::ReadRegister(0x3D), 0x604020u);  // FCR, FCG, FCB; alpha dropped
  qvSetCurrentStoreBuffer(opaque, trans);
}

TEST_F(RenderContext, IntrinsicEntries) {
  f32 s = 0, c = 0;
  // Angles run to 0x10000 for a full turn, so 0x4000 is 90 degrees: sine 1, cosine 0.
  fsca(0x4000, &s, &c);
  EXPECT_FLOAT_EQ(s, 1.0f);
  EXPECT_NEAR(c, 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(fsrra(4.0f), 0.5f);
  prefetch();

  alignas(32) static u8 stack[64 * 4 + 32];
  qvInitMatrix(stack, 4);
  alignas(16) f32 m[16], out[16];
  // Sixteen different values make a transposed or shifted copy visible in the comparisons.
  for (int i = 0; i < 16; ++i) m[i] = static_cast<f32>(i + 1);
  ld_ext(m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(_qv_current_matrix_ptr_[i], m[i]);
  st_ext(out);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], m[i]);
}

}  // namespace
