// GS context register image: the start-up packet, texture selection into TEX0/TEX1/CLAMP with
// CLUT banks and embedded palettes, the blend and pixel-test tables, and the dirty-pair packet
// header in both send modes.
#include <gtest/gtest.h>

#include <vector>

#include "dma/dma.h"
#include "ee/kernel.h"
#include "ee/memory.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/libgraph.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qv_texture.h"
#include "quova/xpsContext.h"
#include "quova/zgPS2.h"
#include "support/quova/context_reset.h"

namespace {

// Checks the register image that the quova context layer keeps for the GS, first through the
// start-up packet and then through the setters that change it. A test calls a setter, then reads
// the image through xps_current_ctx_main or drains it with xpsSetCtxGIFtag, which writes changed
// registers as data-and-address pairs. The image, ZPS and the current context are globals, so the
// fixture resets the image before each test. GifRecord and RecordGif capture what the start-up
// test sends.
struct GifRecord {
  std::vector<int> paths;
  std::vector<u128> qwords;
};

// Copies the quadwords, so the record does not depend on the sender's buffer. One path is stored
// per call while the quadwords run together, so paths[0] belongs to the first transfer.
void RecordGif(int path, const u128* q, u32 qwc, void* user) {
  auto* r = static_cast<GifRecord*>(user);
  r->paths.push_back(path);
  r->qwords.insert(r->qwords.end(), q, q + qwc);
}

class XpsContext : public ::testing::Test {
 protected:
  void SetUp() override { quovatest::ResetContextImage(); }
  void TearDown() override { gs::SetGifTap(nullptr, nullptr); }

  // The category goes into the upper half of Type. lw and lh are base-2 logarithms and may
  // disagree with w and h, which the level-skip test relies on. nSize is the width in units of 64
  // pixels, at least 1: 128 gives 2.
  static QVS_TEXSURFACE Surface(u32 type, u32 psm, u32 w, u32 h, u32 lw, u32 lh, u32 block) {
    QVS_TEXSURFACE s{};
    s.Type = type << 16 | 2;
    s.BitDepth = psm;
    s.nWidth = w;
    s.nHeight = h;
    s.pSurface = block;
    s.lWidth = lw;
    s.lHeight = lh;
    s.nSize = w / 64 ? w / 64 : 1;
    return s;
  }
  static sceGsTex0 Tex0() { return sceGsTex0{{xps_current_ctx_main->reg[XPS_REG_TEX0].data}}; }
};

TEST_F(XpsContext, StartUpPacketSendsAlphaTexaAndDither) {
  GifRecord rec;
  gs::SetGifTap(RecordGif, &rec);
  xpsInitCtxMain();
  ASSERT_EQ(rec.qwords.size(), 4u);
  EXPECT_EQ(rec.paths[0], 3);
  // NLOOP is 3, EOP is bit 15 and NREG is 1; descriptor 0xE means that each following quadword
  // carries data in lo and a register address in hi.
  EXPECT_EQ(rec.qwords[0].lo, 0x1000000000008003u);
  EXPECT_EQ(rec.qwords[0].hi, 0xEu);
  EXPECT_EQ(rec.qwords[1].lo, 0x44u);
  EXPECT_EQ(rec.qwords[1].hi, 0x42u);
  EXPECT_EQ(rec.qwords[2].lo, 0x0000008100008000u);
  EXPECT_EQ(rec.qwords[2].hi, 0x3Bu);
  EXPECT_EQ(rec.qwords[3].lo, 0x6273041573621504u);
  EXPECT_EQ(rec.qwords[3].hi, 0x44u);
  EXPECT_EQ(gs::ReadRegister(0x42), 0x44u);
  EXPECT_EQ(gs::ReadRegister(0x44), 0x6273041573621504u);

  // Only ALPHA was dirty, and it has been sent: the next packet header carries nothing.
  alignas(16) u128 packet[10] = {};
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 1);
  EXPECT_EQ(packet[1].lo, 0u);
}

TEST_F(XpsContext, SelectionMarksAllSevenDirtyOnce) {
  QVS_TEXSURFACE s = Surface(0x6100, 0x00, 64, 64, 6, 6, 0x2000);
  alignas(16) u128 packet[10] = {};
  xpsSetTextureCxt(&s, _qv_current_ctx_->_TSP, 0, 0);
  // The result is 2 plus the number of pairs, here 2 + 7, because the tag sits in packet[1] and
  // the pairs start at packet[2]. With nothing dirty it is 1.
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 9);
  EXPECT_EQ(packet[1].lo, 0x1000000000000007u);  // NLOOP 7, EOP 0, PACKED, NREG 1
  EXPECT_EQ(packet[1].hi, 0xEu);
  const u64 order[7] = {0x06, 0x14, 0x08, 0x34, 0x36, 0x42, 0x47};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(packet[2 + i].hi, order[i]) << i;
  EXPECT_EQ(packet[8].lo, 0x5000Du);
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 1);

  // Send-always mode: the pairs stay dirty and go with every packet.
  qvSetContextSendModePS2(1);
  xpsSetTextureCxt(&s, _qv_current_ctx_->_TSP, 0, 0);
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 9);
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 9);
  qvSetContextSendModePS2(0);
  // Leaving send-always mode does not drop the marks: the pairs go out once more, and that send
  // clears them.
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 9);
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 1);
}

TEST_F(XpsContext, EightBitTextureWithClutBank) {
  ZPS.nPalAddr = 0x1A40;
  ZPS.nPalMode = 2;
  _qv_current_ctx_->_BANK = 3;
  QVS_TEXSURFACE s = Surface(0x6400, 0x13, 128, 64, 7, 6, 0x1B00);
  xpsSetTextureCxt(&s, 0x949004C0 | (1u << 13), 0, 1);
  const sceGsTex0 t = Tex0();
  EXPECT_EQ(t.TBP0(), 0x1B00u);  // base unchanged: the palette lies in the palette area
  EXPECT_EQ(t.TBW(), 2u);
  EXPECT_EQ(t.PSM(), 0x13u);
  EXPECT_EQ(t.TW(), 7u);
  EXPECT_EQ(t.TH(), 6u);
  EXPECT_EQ(t.TCC(), 1u);
  EXPECT_EQ(t.TFX(), 1u);
  // Palette base plus bank number, 0x1A40 + 3.
  EXPECT_EQ(t.CBP(), 0x1A43u);
  EXPECT_EQ(t.CPSM(), 2u);
  EXPECT_EQ(t.CSM(), 0u);
  EXPECT_EQ(t.CSA(), 0u);
  EXPECT_EQ(t.CLD(), 1u);
  const sceGsTex1 t1{{xps_current_ctx_main->reg[XPS_REG_TEX1].data}};
  EXPECT_EQ(t1.MMAG(), 1u);  // bilinear
  EXPECT_EQ(t1.MMIN(), 4u);
  EXPECT_EQ(t1.MXL(), 0u);
  EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_ALPHA].data, 0x44u);  // source 4, destination 5
}

// Category and pixel format together choose the palette. In the palette area CBP is nPalAddr plus
// the bank, 0x1A40 + 1, and TBP0 keeps the surface base. An embedded palette uses the surface base
// as CBP and pushes TBP0 past it, for 0x6C00 from 0x1000 to 0x1004. Its CPSM does not come from
// nPalMode: 0x6600 gives 2 while the mode is 0.
TEST_F(XpsContext, PaletteFieldsByCategory) {
  ZPS.nPalAddr = 0x1A40;
  ZPS.nPalMode = 0;
  _qv_current_ctx_->_BANK = 1;
  struct Case {
    u32 category, psm, cbp, cpsm, cld, tbp;
  } cases[] = {
      {0x6200, 0x14, 0x1A41, 0, 1, 0x1000},  // palette area
      {0x6600, 0x13, 0x1000, 2, 1, 0x1001},  // embedded 16-bit palette in front of the texels
      {0x6800, 0x13, 0x1000, 0, 1, 0x1001},
      {0x6A00, 0x14, 0x1000, 2, 1, 0x1002},
      {0x6C00, 0x14, 0x1000, 0, 1, 0x1004},
      {0x6700, 0x13, 0x1000, 2, 1, 0x1001},  // mipmapped form, widths equal: plain step
      {0x7000, 0x13, 0, 0, 0, 0x1000},       // unknown category: no palette
      {0x6400, 0x05, 0, 0, 0, 0x1000},       // unknown pixel format: no palette
      {0x6100, 0x00, 0, 0, 0, 0x1000},       // direct colour
  };
  for (const Case& c : cases) {
    QVS_TEXSURFACE s = Surface(c.category, c.psm, 64, 64, 6, 6, 0x1000);
    xpsSetTextureCxt(&s, 0, 0, 0);
    const sceGsTex0 t = Tex0();
    EXPECT_EQ(t.CBP(), c.cbp) << std::hex << c.category;
    EXPECT_EQ(t.CPSM(), c.cpsm) << std::hex << c.category;
    EXPECT_EQ(t.CLD(), c.cld) << std::hex << c.category;
    EXPECT_EQ(t.TBP0(), c.tbp) << std::hex << c.category;
  }
}

TEST_F(XpsContext, MipmappedLevelSkipWhenTheGsWidthDiffers) {
  // A 256-wide stored image whose selected level is 64 wide starts past the larger levels.
  QVS_TEXSURFACE s = Surface(0x6100, 0x00, 256, 256, 6, 6, 0x1000);
  s.fSurfaceFlags = 0x80000000;
  xpsSetTextureCxt(&s, 0, 0, 0);
  const u32 skip = qvCalcTextureSizePS2LocalMemoryLOD(256, 256, 0x6109, 64) / 256;
  // A skip of zero would let the next check pass even if the base had not moved.
  EXPECT_GT(skip, 0u);
  EXPECT_EQ(Tex0().TBP0(), 0x1000u + skip);

  // No surface flag is set here, so the category itself has to bring about the skip.
  QVS_TEXSURFACE e = Surface(0x6B00, 0x13, 256, 256, 6, 6, 0x1000);
  xpsSetTextureCxt(&e, 0, 0, 0);
  EXPECT_EQ(Tex0().CBP(), 0x1000u);  // the palette is taken before the base moves
  EXPECT_EQ(Tex0().TBP0(), 0x1000u + qvCalcTextureSizePS2LocalMemoryLOD(256, 256, 0x6B00, 64) / 256);
}

TEST_F(XpsContext, ClampFilterAndMipLevels) {
  QVS_TEXSURFACE s = Surface(0x6100, 0x00, 64, 64, 6, 6, 0x1000);
  const struct {
    u32 clamp, value;
  } clamps[] = {{0, 0}, {2, 1}, {1, 4}, {3, 5}};
  // The two clamp bits land crosswise: bit 15 sets the T mode (value 4) and bit 16 the S mode
  // (value 1).
  for (const auto& c : clamps) {
    xpsSetTextureCxt(&s, c.clamp << 15, 0, 0);
    EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_CLAMP].data, c.value) << c.clamp;
  }
  // Indexed by the two-bit filter field at bit 13; only filter 0 magnifies with the nearest texel.
  const u32 mmag[4] = {0, 1, 1, 1}, mmin[4] = {4, 4, 3, 5};
  s.MipLevel = 2;
  s.Miptbp1 = 0x1234;
  s.Miptbp2 = 0x5678;
  // Set once before the loop: L and K must survive every later selection that has mip levels.
  qvSetMipmapParamPS2(1, 0x7F0);
  for (u32 f = 0; f < 4; ++f) {
    xpsSetTextureCxt(&s, f << 13, 0, 0);
    const sceGsTex1 t1{{xps_current_ctx_main->reg[XPS_REG_TEX1].data}};
    EXPECT_EQ(t1.MMAG(), mmag[f]);
    EXPECT_EQ(t1.MMIN(), mmin[f]);
    EXPECT_EQ(t1.MXL(), 2u);
    EXPECT_EQ(t1.L(), 1u);
    EXPECT_EQ(t1.K(), 0x7F0u);
  }
  EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_MIPTBP1].data, 0x1234u);
  EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_MIPTBP2].data, 0x5678u);
  // Without mip levels the MIPTBP values stay as they were.
  s.MipLevel = 0;
  // Zeroed so that a copy made in spite of MipLevel 0 would show up as a lost 0x1234.
  s.Miptbp1 = 0;
  xpsSetTextureCxt(&s, 0, 0, 0);
  // Comparing the whole register, 0x100, also proves that L, K and MXL are zero without mip
  // levels, although the mipmap parameters are still set.
  EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_TEX1].data, (0u << 5) | (4u << 6));
  EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_MIPTBP1].data, 0x1234u);

  // Arguments follow the register layout: S mode, T mode, then minimum and maximum U, then minimum
  // and maximum V.
  qvSetClampParamPS2(2, 1, 3, 100, 5, 200);
  EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_CLAMP].data,
            2u | (1u << 2) | (3u << 4) | (100u << 14) | (5ull << 24) | (200ull << 34));
  EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_CLAMP].addr, 0x08u);
}

TEST_F(XpsContext, BlendTable) {
  const struct {
    u32 src, dst;
    u64 alpha;
  } rows[] = {
      {0, 1, 0x6A}, {0, 5, 0x46}, {1, 0, 0x80000000A8}, {1, 1, 0x8000000068}, {4, 5, 0x44},
      {5, 4, 0x01}, {6, 7, 0x54}, {7, 6, 0x11}, {2, 3, 0x8A}, {0, 0, 0x8A}, {3, 3, 0x8A},
  };
  for (const auto& r : rows) {
    // Source sits in bits 29 to 31 and destination in bits 26 to 28, so the pair 4,5 becomes
    // 0x94000000.
    xpsSetAlphaBlend(static_cast<int>((r.src << 29) | (r.dst << 26)));
    EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_ALPHA].data, r.alpha) << r.src << "," << r.dst;
    EXPECT_EQ(xps_current_ctx_main->reg[XPS_REG_ALPHA].addr, 0x42u);
  }
  int listed = 0;
  // 0x8A is the value of unlisted pairs. The rows above check eight listed entries by value; this
  // count guards the size of the whole set.
  for (u64 v : _qv_blend_mode_table_ps2_) listed += v != 0x8A;
  EXPECT_EQ(listed, 19);
}

TEST_F(XpsContext, PixelTestFollowsPunchThrough) {
  for (int pt : {0, 1}) {
    _qv_punchthrough_mode_ = pt;
    // The argument alone decides the value, the same for both punch-through settings: 1 enables
    // the alpha test (greater than 0), 0 disables it, and both keep the depth test at
    // greater-or-equal.
    qvxpsSetTest(1);
    EXPECT_EQ(xpsGetTest(), 0x5000Du);
    EXPECT_EQ(xpsGetTestAddr(), 0x47u);
    qvxpsSetTest(0);
    EXPECT_EQ(xpsGetTest(), 0x50002u);
  }
  alignas(16) u128 packet[4] = {};
  // Four calls to the setter still make one pair. The stored address doubles as the dirty mark:
  // 0x47 while waiting, 0 once sent.
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 3);
  EXPECT_EQ(xpsGetTestAddr(), 0u);
}

TEST_F(XpsContext, SettersForgetTheSelectedTexture) {
  _qv_current_ctx_->_TEX = 5;
  _qv_current_ctx_->_BANK = 0;
  // 6 & 3 leaves 2.
  xpsSetTextureFunction(6);  // only the low two bits count
  EXPECT_EQ(Tex0().TFX(), 2u);
  EXPECT_EQ(_qv_current_ctx_->_TEX, 0xFFFFFFFFu);
  EXPECT_EQ(_qv_current_ctx_->_BANK, 0xFFFFFFFFu);
  xpsSetColorComponent(0);
  EXPECT_EQ(Tex0().TCC(), 0u);

  alignas(16) u128 packet[6] = {};
  EXPECT_EQ(xpsSetCtxGIFtag(packet), 3);  // TEX0 only
  EXPECT_EQ(packet[2].hi, 0x06u);

  // The 2D texture header: function, colour component and test by translucency.
  EXPECT_EQ(qvSetTexGIFtag(packet, 1, 1), 4);
  EXPECT_EQ(Tex0().TFX(), 1u);
  EXPECT_EQ(Tex0().TCC(), 1u);
  EXPECT_EQ(packet[3].lo, 0x5000Du);
  EXPECT_EQ(qvSetTexGIFtag(packet, 0, 0), 4);
  EXPECT_EQ(Tex0().TCC(), 0u);
  EXPECT_EQ(packet[3].lo, 0x50002u);
}

TEST_F(XpsContext, ScratchpadRoom) {
  const struct {
    u32 addr;
    int result;
  } cases[] = {{0x70000000, 1}, {0x70003FF0, 1}, {0x70003FF1, 0}, {0x6FFFFFF0, 0}, {0x00100000, 0}};
  // A result of 1 means there is room: 0x70003FF0 is the last address with a full quadword before
  // the 16 KB scratchpad ends.
  for (const auto& c : cases) EXPECT_EQ(qvChkSPROverFlow(ee::Ptr<void>(c.addr)), c.result) << std::hex << c.addr;
}

}  // namespace
