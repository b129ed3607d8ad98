// Texture and palette upload chains decoded tag by tag: transfer registers, referenced image
// bytes, strips, mipmap placement and the closing.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "dma/dma.h"
#include "ee/memory.h"
#include "gs/gs_regs.h"
#include "quova/qvTexMem.h"
#include "veldra/vd_texture_dma.h"

namespace {

// Checks the DMA chains built by the texture and palette upload writers by parsing them back into
// plain values. A Chain owns the quadword buffer and the source image; a writer fills the buffer,
// and Decode walks it into one Transfer per upload, in chain order. Image bytes are referenced by
// address, not embedded, so expected addresses come from the live image vector. Decode itself
// raises failures for malformed packets, while the tests compare placement, format and size.
struct Transfer {
  bool trxpos;
  u32 dsax, dsay, dbp, dbw, psm, rrw, rrh, nloop;
  u32 ref_addr, ref_qwc;
};

bool operator==(const Transfer& a, const Transfer& b) {
  return a.trxpos == b.trxpos && a.dsax == b.dsax && a.dsay == b.dsay && a.dbp == b.dbp && a.dbw == b.dbw &&
         a.psm == b.psm && a.rrw == b.rrw && a.rrh == b.rrh && a.nloop == b.nloop && a.ref_addr == b.ref_addr &&
         a.ref_qwc == b.ref_qwc;
}
// GoogleTest finds this hook by name and uses it to print a mismatching transfer field by field.
void PrintTo(const Transfer& t, std::ostream* os) {
  *os << "{pos " << t.trxpos << " (" << t.dsax << "," << t.dsay << ") dbp " << t.dbp << " dbw " << t.dbw << " psm "
      << t.psm << " " << t.rrw << "x" << t.rrh << " nloop " << t.nloop << " ref " << t.ref_addr << "/" << t.ref_qwc
      << "}";
}

struct Decoded {
  std::vector<Transfer> transfers;
  // Counts the RET quadword too, so it compares directly with a writer's return value; stays 0
  // when no RET is found.
  int qwc = 0;
  bool closed = false;  // TEXFLUSH with EOP, then RET
};

// Follows a chain written by the upload writers: CNT packets with their REF, then the closing.
Decoded Decode(const VD_PS2_DMADATA* q) {
  Decoded out;
  // At the top of the loop i must sit on a CNT or RET tag, so each branch has to step over exactly
  // what it consumed.
  for (int i = 0; i < 4096;) {
    const dma::Tag tag{q[i].ul64[0]};
    if (tag.Id() == dma::kRet) {
      out.qwc = i + 1;
      return out;
    }
    EXPECT_EQ(tag.Id(), u32{dma::kCnt});
    // The tag's last word repeats its quadword count: a packet of 6 gives 0x51000006.
    EXPECT_EQ(q[i].ul32[3], 0x51000000u | tag.Qwc());
    const gs::GifTag gif{q[i + 1].ul64[0], q[i + 1].ul64[1]};
    // EOP marks the closing packet, which carries no image tag or REF and so must be handled
    // before the transfer parsing below.
    if (gif.EOP()) {
      EXPECT_EQ(q[i + 2].ul64[1], u64{gs::TEXFLUSH});
      out.closed = true;
      i += 1 + static_cast<int>(tag.Qwc());
      continue;
    }
    // Zeroed so that a transfer without TRXPOS reads as trxpos false at position 0,0.
    Transfer t{};
    for (u32 r = 0; r < gif.NLOOP(); ++r) {
      const u64 data = q[i + 2 + r].ul64[0];
      switch (q[i + 2 + r].ul64[1]) {
        case gs::TRXPOS: t.trxpos = true, t.dsax = gs::TrxposReg{data}.DSAX(), t.dsay = gs::TrxposReg{data}.DSAY(); break;
        case gs::BITBLTBUF: {
          const gs::BitbltbufReg b{data};
          t.dbp = b.DBP(), t.dbw = b.DBW(), t.psm = b.DPSM();
          EXPECT_EQ(b.SPSM(), b.DPSM());
          break;
        }
        case gs::TRXREG: t.rrw = gs::TrxregReg{data}.RRW(), t.rrh = gs::TrxregReg{data}.RRH(); break;
        // TRXDIR 0 selects the host-to-local direction, the one an upload needs.
        case gs::TRXDIR: EXPECT_EQ(data, 0u); break;
        default: ADD_FAILURE() << "unexpected register";
      }
    }
    // The packet's last quadword is the IMAGE tag, because the payload runs from i + 1 to i + Qwc.
    // Only its low half is needed for FLG and NLOOP.
    const gs::GifTag image{q[i + tag.Qwc()].ul64[0], 0};
    EXPECT_EQ(image.FLG(), u32{gs::kImage});
    t.nloop = image.NLOOP();
    i += 1 + static_cast<int>(tag.Qwc());
    const dma::Tag ref{q[i].ul64[0]};
    EXPECT_EQ(ref.Id(), u32{dma::kRef});
    EXPECT_EQ(q[i].ul32[3], 0x51000000u | ref.Qwc());
    t.ref_addr = ref.Addr();
    t.ref_qwc = ref.Qwc();
    // In IMAGE mode NLOOP counts quadwords, so it must match the REF length or the GIF would lose
    // step with the data.
    EXPECT_EQ(t.ref_qwc, t.nloop);
    out.transfers.push_back(t);
    i += 1;
  }
  ADD_FAILURE() << "chain without RET";
  return out;
}

QVS_TEXSURFACE Surface(u32 type, u32 pixel, u32 w, u32 h, u32 tbp, u32 mipmap) {
  QVS_TEXSURFACE s{};
  s.Type = type << 24 | pixel << 16 | 2;
  s.nWidth = w;
  s.nHeight = h;
  s.pSurface = tbp;
  // Buffer width in units of 64 pixels, at least 1: width 256 gives 4, width 16 gives 1.
  s.nSize = std::max(w / 64, 1u);
  s.MipMap = mipmap;
  // Deliberately implausible mipmap values, so a test can tell that the writer really overwrote
  // them.
  s.MipLevel = 99;
  s.Miptbp1 = s.Miptbp2 = ~u64{0};
  return s;
}

struct Chain {
  std::vector<VD_PS2_DMADATA> buf = std::vector<VD_PS2_DMADATA>(2048);
  std::vector<u8> image;
  // The image must not be resized after a chain is written, since the REF tags hold addresses into
  // it.
  explicit Chain(u32 bytes) : image(bytes) {}
  u32 At(u32 offset) const { return ee::Addr(image.data() + offset); }
};

TEST(TextureUploadChain, PalettedTextureSendsPaletteThenPageFormatImage) {
  Chain c(1024 + 256 * 256);
  QVS_TEXSURFACE s = Surface(0x6C, 0, 256, 256, 100, 0);
  const int q = _vdTextureSetDmaTagNormal(&s, c.image.data(), c.buf.data(), 0);
  const Decoded d = Decode(c.buf.data());
  // Two transfers of 8 quadwords (CNT tag, GIF tag, four registers, IMAGE tag, REF) plus 4 for the
  // closing packet and RET.
  EXPECT_EQ(q, 20);
  EXPECT_EQ(d.qwc, q);
  EXPECT_TRUE(d.closed);
  ASSERT_EQ(d.transfers.size(), 2u);
  // Palette: 16 x 16 PSMCT32 at the surface, 64 quadwords from the data's start. Image: 4 palette
  // blocks further, sent as PSMCT32 128 x 128 with DBW 4 >> 1.
  const Transfer want[] = {
      {true, 0, 0, 100, 1, 0, 16, 16, 64, c.At(0), 64},
      {true, 0, 0, 104, 2, 0, 128, 128, 4096, c.At(1024), 4096},
  };
  for (int i = 0; i < 2; ++i) EXPECT_EQ(d.transfers[i], want[i]) << i;
  EXPECT_EQ(s.MipLevel, 0u);
  EXPECT_EQ(s.Miptbp1, 0u);
  EXPECT_EQ(s.Miptbp2, 0u);
}

TEST(TextureUploadChain, MegabyteImageGoesInFourStripsWithTrxposOnlyOnTheFirst) {
  Chain c(1024 + 1024 * 1024);
  QVS_TEXSURFACE s = Surface(0x6C, 0, 1024, 1024, 100, 0);
  const int q = _vdTextureSetDmaTagNormal(&s, c.image.data(), c.buf.data(), 0);
  const Decoded d = Decode(c.buf.data());
  ASSERT_EQ(d.transfers.size(), 5u);
  EXPECT_EQ(q, 8 + 8 + 3 * 7 + 4);  // palette, first strip with TRXPOS, three without, closing
  EXPECT_GE(_vdTextureChainMaxQwc(&s, 0), q);
  for (int i = 1; i <= 4; ++i) {
    const Transfer& t = d.transfers[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(t.trxpos, i == 1);
    // Strips advance through the base pointer, not DSAY, which is why one TRXPOS is enough. Each
    // covers 512 x 128 x 4 = 0x40000 bytes, or 1024 blocks of 256 bytes, so the bases are 104,
    // 1128, 2152 and 3176.
    EXPECT_EQ(t.dbp, 104u + 1024u * (i - 1));
    EXPECT_EQ(t.dbw, 8u);
    EXPECT_EQ(t.psm, 0u);
    EXPECT_EQ(t.rrw, 512u);
    EXPECT_EQ(t.rrh, 128u);
    EXPECT_EQ(t.ref_qwc, 0x40000u / 16);
    EXPECT_EQ(t.ref_addr, c.At(1024 + 0x40000 * (i - 1)));
  }
}

TEST(TextureUploadChain, ImagesBelowThePageMinimumKeepTheirOwnFormat) {
  struct Case {
    u32 type, pixel, w, h;
    u32 psm, dbw, nloop;
  };
  const Case cases[] = {
      {0x64, 0, 64, 32, 19, 1, 64 * 32 * 8 / 128},    // 8-bit below 128 x 64
      {0x62, 0, 16, 16, 20, 1, 16 * 16 * 4 / 128},    // 4-bit, 128 bytes
      {0x60, 8, 32, 32, 2, 1, 32 * 32 * 16 / 128},    // 16-bit below 64 x 64
      {0x60, 9, 128, 64, 0, 2, 128 * 64 * 32 / 128},  // 32-bit never paged
  };
  for (const Case& k : cases) {
    // The trace number combines both values: type 0x64 at width 64 shows as 100064.
    SCOPED_TRACE(k.type * 1000 + k.w);
    Chain c(k.w * k.h * 4);
    QVS_TEXSURFACE s = Surface(k.type, k.pixel, k.w, k.h, 300, 0);
    _vdTextureSetDmaTagNormal(&s, c.image.data(), c.buf.data(), 0);
    const Decoded d = Decode(c.buf.data());
    ASSERT_EQ(d.transfers.size(), 1u);
    EXPECT_EQ(d.transfers[0].psm, k.psm);
    EXPECT_EQ(d.transfers[0].dbp, 300u);
    EXPECT_EQ(d.transfers[0].dbw, k.dbw);
    EXPECT_EQ(d.transfers[0].rrw, k.w);
    EXPECT_EQ(d.transfers[0].rrh, k.h);
    EXPECT_EQ(d.transfers[0].nloop, k.nloop);
    EXPECT_EQ(d.transfers[0].ref_addr, c.At(0));
  }
}

TEST(TextureUploadChain, RowLayoutIsNeverSentAsPages) {
  Chain c(256 * 256);
  QVS_TEXSURFACE s = Surface(0x64, 0, 256, 256, 0, 0);
  // The same size and type without 0x2000 goes out as PSMCT32 with DBW 2, as the mipmap test's
  // first level shows; here format, width and DBW stay those of the 8-bit image.
  _vdTextureSetDmaTagNormal(&s, c.image.data(), c.buf.data(), 0x2000);
  const Decoded d = Decode(c.buf.data());
  ASSERT_EQ(d.transfers.size(), 1u);
  EXPECT_EQ(d.transfers[0].psm, 19u);
  EXPECT_EQ(d.transfers[0].rrw, 256u);
  EXPECT_EQ(d.transfers[0].dbw, 4u);
}

TEST(TextureUploadChain, MipmappedTexturePlacesLevelsAndFillsMiptbp) {
  Chain c(0x20000);
  QVS_TEXSURFACE s = Surface(0x64, 0, 256, 256, 100, 1);
  const int q = _vdTextureSetDmaTagNormal(&s, c.image.data(), c.buf.data(), 0);
  EXPECT_GE(_vdTextureChainMaxQwc(&s, 0), q);
  const Decoded d = Decode(c.buf.data());
  ASSERT_EQ(d.transfers.size(), 6u);
  // The highest level index, not the number of levels: six levels give 5.
  EXPECT_EQ(s.MipLevel, 5u);
  // Levels 256 .. 8 at blocks 100, 356, 420, 436, 440, 441 (footprints 256, 64, 16, 4, 1, 1 blocks).
  const u32 tbp[6] = {100, 356, 420, 436, 440, 441};
  // Source levels are packed by byte size while their destinations round up to whole blocks: the
  // 16 x 16 level takes 256 bytes, so the 8 x 8 one starts at 87040 + 256 = 87296.
  const u32 data[6] = {0, 65536, 65536 + 16384, 86016, 87040, 87296};
  const u32 psm[6] = {0, 0, 19, 19, 19, 19};
  const u32 dbw[6] = {2, 1, 1, 1, 1, 1};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.transfers[i].dbp, tbp[i]);
    EXPECT_EQ(d.transfers[i].psm, psm[i]);
    EXPECT_EQ(d.transfers[i].dbw, dbw[i]);
    EXPECT_EQ(d.transfers[i].ref_addr, c.At(data[i]));
    EXPECT_EQ(d.transfers[i].trxpos, i == 0);
  }
  EXPECT_EQ(d.transfers[1].rrw, 64u);  // 128 x 128 8-bit as 64 x 64 32-bit
  EXPECT_EQ(d.transfers[5].rrw, 8u);
  const gs::MipTbpReg m1{s.Miptbp1}, m2{s.Miptbp2};
  EXPECT_EQ(m1.TBP(0), 356u);
  // MIPTBP keeps the width of the 8-bit texture, 128 / 64 = 2, although the same level was
  // uploaded as PSMCT32 with DBW 1.
  EXPECT_EQ(m1.TBW(0), 2u);
  EXPECT_EQ(m1.TBP(1), 420u);
  EXPECT_EQ(m1.TBP(2), 436u);
  EXPECT_EQ(m2.TBP(0), 440u);
  EXPECT_EQ(m2.TBP(1), 441u);
  // The second register covers levels 4 to 6; level 6 does not exist here, so its fields must be
  // cleared.
  EXPECT_EQ(m2.TBP(2), 0u);
  EXPECT_EQ(m2.TBW(2), 0u);
}

TEST(TextureUploadChain, FormatsWithoutUploadParametersWriteNothing) {
  struct Case {
    u32 type, pixel, w, mipmap;
  };
  // The last three rows differ only in width; 96 is not a power of two.
  const Case cases[] = {{0x60, 10, 64, 0}, {0x64, 0, 4, 1}, {0x64, 0, 2048, 1}, {0x64, 0, 96, 1}};
  for (const Case& k : cases) {
    Chain c(64 * 64 * 4);
    // A marker in the first quadword shows that a refused texture leaves the buffer untouched,
    // besides returning 0.
    c.buf[0].ul64[0] = 0x1234;
    QVS_TEXSURFACE s = Surface(k.type, k.pixel, k.w, 64, 0, k.mipmap);
    EXPECT_EQ(_vdTextureSetDmaTagNormal(&s, c.image.data(), c.buf.data(), 0), 0);
    EXPECT_EQ(c.buf[0].ul64[0], 0x1234u);
  }
}

TEST(TextureUploadChain, MacroBlockImageGoesColumnByColumn) {
  Chain c(640 * 448 * 4);
  QVS_TEXSURFACE s = Surface(0x60, 9, 640, 448, 200, 0);
  // Differs from 640 / 64 = 10 on purpose, so the DBW check below proves that the width comes from
  // nSize.
  s.nSize = 16;
  const int q = _vdTextureSetDmaTagMacroBlock(&s, c.image.data(), c.buf.data(), 0x3002);
  const Decoded d = Decode(c.buf.data());
  ASSERT_EQ(d.transfers.size(), 40u);
  EXPECT_EQ(q, 40 * 8 + 4);
  EXPECT_GE(_vdTextureChainMaxQwc(&s, 0x3002), q);
  for (u32 i = 0; i < 40; ++i) {
    const Transfer& t = d.transfers[i];
    // DSAX changes with each column, so TRXPOS has to be sent again every time, unlike the strips
    // above.
    EXPECT_TRUE(t.trxpos);
    EXPECT_EQ(t.dbp, 200u);
    EXPECT_EQ(t.dbw, 16u);
    EXPECT_EQ(t.dsax, 16 * i);
    EXPECT_EQ(t.dsay, 0u);
    EXPECT_EQ(t.rrw, 16u);
    EXPECT_EQ(t.rrh, 448u);
    // Columns lie one after another in memory, each 16 x 448 x 4 = 28672 bytes, so column 2 starts
    // at byte 57344.
    EXPECT_EQ(t.ref_addr, c.At(i * 16 * 448 * 4));
  }
  EXPECT_EQ(_vdTextureSetDmaTagMacroBlock(&s, c.image.data(), c.buf.data(), 0x3003), 0);
}

TEST(TextureUploadChain, PaletteChainSendsColoursToThePaletteArea) {
  struct Case {
    unsigned mode;
    int count;
    u32 psm, w, h, qwc;
  };
  // Sizes follow from colour count and depth: 256 colours of 4 bytes make 64 quadwords, 16 colours
  // of 2 bytes make 2.
  const Case cases[] = {{9, 256, 0, 16, 16, 64}, {8, 256, 2, 16, 16, 32}, {9, 16, 0, 8, 2, 4}, {8, 16, 2, 8, 2, 2}};
  for (const Case& k : cases) {
    Chain c(1024);
    const int q = _vdTextureSetPaletteDmaTagData(k.mode, k.count, c.image.data(), c.buf.data());
    EXPECT_EQ(q, 12);
    const Decoded d = Decode(c.buf.data());
    EXPECT_EQ(d.qwc, 12);
    ASSERT_EQ(d.transfers.size(), 1u);
    // DBP counts blocks of 256 bytes, hence the division of the palette address.
    EXPECT_EQ(d.transfers[0].dbp, qvGetPaletteAddr() / 256);
    EXPECT_EQ(d.transfers[0].dbw, 1u);
    EXPECT_EQ(d.transfers[0].psm, k.psm);
    EXPECT_EQ(d.transfers[0].rrw, k.w);
    EXPECT_EQ(d.transfers[0].rrh, k.h);
    EXPECT_EQ(d.transfers[0].ref_qwc, k.qwc);
    EXPECT_EQ(d.transfers[0].ref_addr, c.At(0));
  }
  Chain c(64);
  EXPECT_EQ(_vdTextureSetPaletteDmaTagData(7, 16, c.image.data(), c.buf.data()), 0);
}

}  // namespace
