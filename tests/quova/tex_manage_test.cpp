// Texture manager: packed texture addresses, shared manage entries, surface checks, palette
// banks and modes, selection, work memory and release.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quova/qvContext.h"
#include "quova/qvTexMem.h"
#include "quova/qv_texture.h"
#include "quova/xemal2.h"
#include "quova/zgPS2.h"

namespace {

// Tables of the test and a three-entry texture list.
class TexManage : public testing::Test {
 protected:
  void SetUp() override {
    saved_bankext_ = _qv_bankext_;
    _qv_bankext_ = 4;
    qvInitTextureEx(mng_, 4, sys_, 2);
    qvInitTextureErrStat();
    list_.textures = names_;
    list_.nbTexture = 3;
    for (QVS_TEXNAME& n : names_) n = QVS_TEXNAME{};
  }
  void TearDown() override {
    _qv_bankext_ = saved_bankext_;
    qvInitTextureEx(nullptr, 0, nullptr, 0);  // the tables are this fixture's
  }

  // Loads an image for entry n as the rendering layer does: claim, check, place, link.
  int Load(u32 n, u32 globalIndex, u32 type, u16 w, u16 h, u32 bank, u32 block) {
    QVS_TEXMANAGE* m = nullptr;
    QVS_TEXSYSTEM* s = nullptr;
    const int idx = qvGetTexManageNum(&m, &s);
    if (idx < 0) return idx;
    s->globalIndex = globalIndex;
    s->count = 1;
    m->texsys = s;
    m->bank = bank;
    m->count = 1;
    QVS_PVRHEADERDATA h8 = {type, w, h};
    EXPECT_EQ(qvCheckTextureFormatManageNum(idx, &h8), 1);
    s->texsurface.pSurface = block;
    qvSetTextureParamEx(m);
    qvLinkTexlist(&list_, static_cast<int>(n), idx);
    return idx;
  }

  QVS_TEXMANAGE mng_[4];
  QVS_TEXSYSTEM sys_[2];
  QVS_TEXNAME names_[3];
  QVS_TEXLIST list_;
  u32 saved_bankext_ = 0;
};

TEST_F(TexManage, InitClearsBothTables) {
  for (const QVS_TEXMANAGE& m : mng_) {
    EXPECT_EQ(m.bank, QV_NO_INDEX);
    EXPECT_EQ(m.texsys, nullptr);
    EXPECT_EQ(m.count, 0);
  }
  for (const QVS_TEXSYSTEM& s : sys_) {
    EXPECT_EQ(s.globalIndex, QV_NO_INDEX);
    EXPECT_EQ(s.texsurface.Type, 0u);
  }
}

TEST_F(TexManage, PackedAddressesWithBothBankExtensions) {
  struct Case {
    u32 bankext, attr, texaddr, gi, bank;
  };
  const Case cases[] = {
      {4, QV_TEXATTR_GINDEX_BANK, 0x0C000123, 0x123, 3},
      {8, QV_TEXATTR_GINDEX_BANK, 0x0C000123, 0x000123, 12},
      {4, QV_TEXATTR_GINDEX, 0x0C000123, 0x0C000123, QV_NO_INDEX},
      {4, 0, 0x0C000123, QV_NO_INDEX, 3},
      {0, 0, 0xFF000000, QV_NO_INDEX, 0xFF},
  };
  for (const Case& c : cases) {
    _qv_bankext_ = c.bankext;
    names_[0] = {};
    names_[0].attr = c.attr;
    names_[0].texaddr = c.texaddr;
    u32 gi = 0, bank = 0;
    EXPECT_EQ(qvCheckAttrGlobalIndex(&list_, 0, &gi, &bank), 0);
    EXPECT_EQ(gi, c.gi) << std::hex << c.texaddr;
    EXPECT_EQ(bank, c.bank) << std::hex << c.texaddr;
  }
}

TEST_F(TexManage, SameImageEntriesShareOneManageEntry) {
  const int first = Load(0, 0x77, 0x0501, 64, 64, 0, 0x1234);
  ASSERT_EQ(first, 0);
  for (u32 n = 1; n <= 2; ++n) {
    names_[n].attr = QV_TEXATTR_SAME_IMAGE;
    names_[n].texaddr = 2u << 26;  // bank 2
    u32 gi = 0, bank = 0;
    EXPECT_EQ(qvCheckAttrGlobalIndex(&list_, n, &gi, &bank), 1) << n;
  }
  EXPECT_EQ(names_[1].texaddr, names_[2].texaddr);
  QVS_TEXMANAGE* shared = ee::Ptr<QVS_TEXMANAGE>(names_[1].texaddr);
  EXPECT_EQ(shared, &mng_[1]);
  EXPECT_EQ(shared->count, 2);
  EXPECT_EQ(shared->bank, 2u);
  EXPECT_EQ(shared->texsys, &sys_[0]);
  EXPECT_EQ(sys_[0].count, 3);  // the first entry's use and two more
  EXPECT_EQ((shared->texparam >> 21) & 0x3F, 2u);  // its own palette selector
  EXPECT_EQ(shared->texparam & 0x7FFFF, 0x1234u & 0x7FFFF);
  EXPECT_EQ(qvSearchTexManageBank(0x77, 2), 1);
  EXPECT_EQ(qvSearchTexManageBank(0x77, 5), -1);
}

TEST_F(TexManage, SameImageNeedsALinkedPredecessor) {
  // At index 0 there is no previous entry: an ordinary entry.
  names_[0].attr = QV_TEXATTR_SAME_IMAGE | QV_TEXATTR_GINDEX_BANK;
  names_[0].texaddr = 0x04000055;
  u32 gi = 0, bank = 0;
  EXPECT_EQ(qvCheckAttrGlobalIndex(&list_, 0, &gi, &bank), 0);
  EXPECT_EQ(gi, 0x55u);
  EXPECT_EQ(bank, 1u);
  // The previous entry still holds a packed index, not a manage entry: not followed.
  names_[1].attr = QV_TEXATTR_SAME_IMAGE;
  names_[1].texaddr = 3u << 26;
  EXPECT_EQ(qvCheckAttrGlobalIndex(&list_, 1, &gi, &bank), 0);
  EXPECT_EQ(gi, QV_NO_INDEX);
  EXPECT_EQ(bank, 3u);
  // A link bit over an address that is no manage entry of the table is not followed either.
  names_[0].attr |= QV_TEXATTR_LINKED;
  EXPECT_EQ(qvCheckAttrGlobalIndex(&list_, 1, &gi, &bank), 0);
  // Out of the list.
  EXPECT_EQ(qvCheckAttrGlobalIndex(&list_, 3, &gi, &bank), -1);
}

TEST_F(TexManage, NoFreeEntry) {
  QVS_TEXMANAGE* m = nullptr;
  QVS_TEXSYSTEM* s = nullptr;
  ASSERT_EQ(Load(0, 1, 0x0901, 8, 8, QV_NO_INDEX, 0), 0);
  ASSERT_EQ(Load(1, 2, 0x0901, 8, 8, QV_NO_INDEX, 0), 1);
  // Manage entries left, no system entry: -1, texerr 7, the manage entry still reported.
  EXPECT_EQ(qvGetTexManageNum(&m, &s), -1);
  EXPECT_EQ(_qv_texerr_.texerr, 7);
  EXPECT_EQ(m, &mng_[2]);
  EXPECT_EQ(s, nullptr);
  // No manage entry at all.
  mng_[2].texsys = &sys_[0];
  mng_[3].texsys = &sys_[0];
  qvInitTextureErrStat();
  EXPECT_EQ(qvGetTexManageNum(&m, nullptr), -1);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(_qv_texerr_.texerr, 7);
  // A same-image entry that needs an entry of its own gets -1 and stays unlinked.
  names_[2].attr = QV_TEXATTR_SAME_IMAGE;
  names_[2].texaddr = 9u << 26;
  u32 gi, bank;
  EXPECT_EQ(qvCheckAttrGlobalIndex(&list_, 2, &gi, &bank), -1);
  EXPECT_EQ(names_[2].texaddr, 9u << 26);
  EXPECT_EQ(names_[2].attr & QV_TEXATTR_LINKED, 0u);
}

TEST_F(TexManage, FormatCheck) {
  QVS_TEXMANAGE* m = nullptr;
  QVS_TEXSYSTEM* s = nullptr;
  const int idx = qvGetTexManageNum(&m, &s);
  m->texsys = s;
  struct Case {
    u32 type;
    u16 w, h;
    int status;
    u32 depth, pixel, flags;
  };
  const Case cases[] = {
      {0x0301, 64, 32, 4, 2, 0, QV_SURF_VQ | 3 << 3 | 2},            // VQ must be square
      {0x0901, 64, 32, 1, 2, 0, QV_SURF_NOT_TWIDDLED | 3 << 3 | 2},  // a rectangle need not be
      {0x6009, 1024, 1024, 1, 0, 2u << 27, QV_SURF_NOT_TWIDDLED | 7 << 3 | 7},
      {0x1101, 32, 32, 1, 2, 0, QV_SURF_MIPMAP | QV_SURF_VQ | 2 << 3 | 2},
      {0x0B00, 16, 8, 1, 2, 0, QV_SURF_NOT_TWIDDLED | QV_SURF_STRIDE | 1 << 3},
      {0x0801, 32, 32, 1, 0x13, 6u << 27, QV_SURF_MIPMAP | QV_SURF_PALETTE | 2 << 3 | 2},
      {0x6C01, 64, 64, 1, 0x13, 10u << 27, QV_SURF_NOT_TWIDDLED | 3 << 3 | 3},
      {0x600A, 8, 8, 1, 1, 1u << 27, QV_SURF_NOT_TWIDDLED},
      {0x0105, 8, 8, 4, 2, 1u << 27, 0},  // unsupported format: PixelFormat left as it was
      {0x0901, 4, 8, 4, 2, 0, QV_SURF_NOT_TWIDDLED | 0},  // no size code for 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type << std::dec << " " << c.w << "x" << c.h);
    QVS_PVRHEADERDATA h = {c.type, c.w, c.h};
    EXPECT_EQ(qvCheckTextureFormatManageNum(idx, &h), c.status);
    const QVS_TEXSURFACE& sf = s->texsurface;
    EXPECT_EQ(sf.Type, c.type << 16 | ((c.type >> 8) == 0x11 ? 3u : 2u));
    EXPECT_EQ(sf.BitDepth, c.depth);
    EXPECT_EQ(sf.PixelFormat, c.pixel);
    EXPECT_EQ(sf.fSurfaceFlags, c.flags);
    EXPECT_EQ(sf.MipMap, (c.flags & QV_SURF_MIPMAP) ? 1u : 0u);
    EXPECT_EQ(sf.TextureSize, qvCalcTextureSizePS2LocalMemory(c.w, c.h, c.type));
  }
  EXPECT_EQ(s->texsurface.nSize, 1u);
  QVS_PVRHEADERDATA big = {0x6009, 1024, 1024};
  qvCheckTextureFormatManageNum(idx, &big);
  EXPECT_EQ(s->texsurface.nSize, 16u);
  EXPECT_EQ(s->texsurface.lWidth, 10u);
  EXPECT_EQ(qvCheckPaletteType(0x0501), 1);
  EXPECT_EQ(qvCheckPaletteType(0x6501), 1);
  EXPECT_EQ(qvCheckPaletteType(0x6601), 0);
  EXPECT_EQ(qvCheckPaletteType(0x1501), 1);
}

TEST_F(TexManage, ParametersAndPaletteBanks) {
  ASSERT_EQ(Load(0, 5, 0x0701, 64, 32, 0x25, 0x0ABC), 0);
  // 8-bit: selector = bank & 0x30 in bits 21-26; pixel class 6 in bits 27-29.
  EXPECT_EQ(mng_[0].texparam, 0x0ABCu | 0x20u << 21 | 6u << 27);
  EXPECT_EQ(mng_[0].tspparam, 3u << 3 | 2u);
  qvSetPaletteBankLN(&mng_[0], 0x13);
  EXPECT_EQ((mng_[0].texparam >> 21) & 0x3F, 0x10u);
  EXPECT_EQ(mng_[0].bank, 0x13u);

  ASSERT_EQ(Load(1, 6, 0x0501, 32, 32, 0x25, 0x0100), 1);
  EXPECT_EQ((mng_[1].texparam >> 21) & 0x3F, 0x25u);
  qvSetTexture(&list_);
  qvSetPaletteBankNum(1, 0x07);
  EXPECT_EQ((mng_[1].texparam >> 21) & 0x3F, 0x07u);

  // Direct colour: no palette; the source control-word flags come from the surface's low bits.
  qvInitTextureEx(mng_, 4, sys_, 2);
  ASSERT_EQ(Load(0, 7, 0x0201, 32, 32, QV_NO_INDEX, 0x40), 0);  // size codes 2, 2: flags 0x12
  const u32 fl = sys_[0].texsurface.fSurfaceFlags;
  EXPECT_EQ(fl & 0x3F, 0x12u);
  EXPECT_EQ(mng_[0].texparam, 0x40u | 1u << 26 | 1u << 25);  // bit 2 clear: inverted; bit 4 set
  const u32 before = mng_[0].texparam;
  qvSetPaletteBankLN(&mng_[0], 3);
  EXPECT_EQ(mng_[0].texparam, before);
  EXPECT_EQ(mng_[0].bank, QV_NO_INDEX);
}

TEST_F(TexManage, PaletteModes) {
  struct Case {
    u32 mode, xk, clut;
  };
  const Case cases[] = {{0, 0, 2}, {1, 1, 2}, {2, 2, 2}, {6, 3, 0}, {7, 0, 2}, {8, 4, 2}, {9, 5, 0}};
  for (const Case& c : cases) {
    qvSetPaletteMode(c.mode);
    EXPECT_EQ(xm_palettemode, c.xk) << c.mode;
    EXPECT_EQ(ZPS.nPalMode, c.clut) << c.mode;
  }
  qvSetPaletteMode(0);
}

TEST_F(TexManage, SelectionFollowsTheImage) {
  ASSERT_EQ(Load(0, 0x10, 0x0901, 64, 64, QV_NO_INDEX, 0x200), 0);
  ASSERT_EQ(Load(1, 0x11, 0x0501, 64, 64, 4, 0x300), 1);
  names_[2].attr = QV_TEXATTR_SAME_IMAGE;
  names_[2].texaddr = 6u << 26;
  u32 gi, bank;
  ASSERT_EQ(qvCheckAttrGlobalIndex(&list_, 2, &gi, &bank), 1);

  QVS_CONTEXT* ctx = _qv_current_ctx_;
  ctx->_TEX = QV_NO_INDEX;
  EXPECT_EQ(qvSetTexture(&list_), 1);
  EXPECT_EQ(ctx->_TEXLIST, &list_);
  EXPECT_EQ(qvSetTextureNum(1), 1);
  EXPECT_EQ(ctx->_TEX, 0x11u);
  EXPECT_EQ(ctx->_BANK, 4u);
  EXPECT_EQ(ctx->_TCW, mng_[1].texparam);
  // Entry 2 shows the same image with another bank: nothing changes.
  EXPECT_EQ(qvSetTextureNum(2), 1);
  EXPECT_EQ(ctx->_BANK, 4u);
  EXPECT_EQ(qvSetTextureNum(0), 1);
  EXPECT_EQ(ctx->_TEX, 0x10u);
  EXPECT_EQ(ctx->_TCW, mng_[0].texparam);
  // Out of the list: refused, nothing changes.
  EXPECT_EQ(qvSetTextureNum(3), 0);
  EXPECT_EQ(ctx->_TEX, 0x10u);
  qvSetTexture(nullptr);
}

// An entry whose load failed keeps the file's attribute word, link bit included, and a texaddr
// that is no manage entry of the table (here one that looks like a manage entry, and a freed
// one): no selection call takes it for a loaded texture.
TEST_F(TexManage, SelectionRefusesEntriesNotLinkedToTheTable) {
  ASSERT_EQ(Load(0, 0x10, 0x0501, 64, 64, 4, 0x200), 0);
  QVS_TEXMANAGE decoy = mng_[0];
  decoy.bank = 9;
  decoy.texparam = 0x1234;
  names_[1].attr = QV_TEXATTR_LINKED;
  names_[1].texaddr = ee::Addr(&decoy);
  names_[2].attr = QV_TEXATTR_LINKED;
  names_[2].texaddr = ee::Addr(&mng_[3]);  // free: no image
  QVS_CONTEXT* ctx = _qv_current_ctx_;
  ctx->_TEX = QV_NO_INDEX;
  ctx->_BANK = QV_NO_INDEX;
  qvSetTexture(&list_);
  for (u32 n : {1u, 2u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(qvSetTextureNum(n), 0);
    EXPECT_EQ(qvSetxkTextureNum(n), 0);
    EXPECT_EQ(qvSetxkCnkTextureNum(0, n), 0);
    qvSetPaletteBankNum(n, 0x07);
    EXPECT_EQ(ctx->_TEX, QV_NO_INDEX);
    EXPECT_EQ(ctx->_BANK, QV_NO_INDEX);
  }
  EXPECT_EQ(decoy.texparam, 0x1234u);
  EXPECT_EQ(decoy.bank, 9u);
  // The loaded entry is still selected.
  EXPECT_EQ(qvSetTextureNum(0), 1);
  EXPECT_EQ(ctx->_TEX, 0x10u);
  qvSetTexture(nullptr);
}

TEST_F(TexManage, ExitFreesGsMemory) {
  qvSetPaletteAddr(0x100000);
  qvSetTexAddr(0x104000);
  const u32 all = qvCalcTexture(0);
  ASSERT_EQ(Load(0, 1, 0x0901, 64, 64, QV_NO_INDEX, 0), 0);
  int* addr = zgTexMalloc(8192);
  ASSERT_NE(addr, nullptr);
  sys_[0].texsurface.pSurface = static_cast<u32>(reinterpret_cast<uintptr_t>(addr)) / 256;
  EXPECT_EQ(qvCalcTexture(0), all - 8192);
  _qv_tex_count = 1;
  _qv_current_ctx_->_TEX = 1;
  qvExitTexture();
  EXPECT_EQ(qvCalcTexture(0), all);
  EXPECT_EQ(_qv_tex_count, 0);
  EXPECT_EQ(_qv_current_ctx_->_TEX, QV_NO_INDEX);
  EXPECT_EQ(sys_[0].globalIndex, QV_NO_INDEX);
  EXPECT_EQ(mng_[0].texsys, nullptr);
}

TEST_F(TexManage, WorkMemory) {
  alignas(16) static u8 buffer[1024];
  _qv_textureworkbuffer_ptr_ = buffer;
  _qv_textureworkbuffer_rptr_ = buffer;
  _qv_textureworkbuffer_size_ = sizeof(buffer);
  _qv_textureworkbuffer_rsize_ = sizeof(buffer);
  _qv_textureworkbuffer_start_ = buffer;
  _qv_textureworkbuffer_end_ = buffer + sizeof(buffer);
  void* a = qvTexWorkMalloc(256);
  void* b = qvTexWorkMalloc(512);
  EXPECT_EQ(a, buffer);
  EXPECT_EQ(b, buffer + 256);
  EXPECT_EQ(_qv_textureworkbuffer_rsize_, 256u);
  // 256 is not strictly smaller than what is left: the system heap, with a warning.
  testing::internal::CaptureStdout();
  void* c = qvTexWorkMalloc(256);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning ------- malloc texture work \nsize      :0x100\nnokori    :0x100\n");
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c >= static_cast<void*>(buffer) && c < static_cast<void*>(buffer + sizeof(buffer)));
  qvTexWorkFree(c);
  qvTexWorkFree(b);
  EXPECT_EQ(_qv_textureworkbuffer_rsize_, 768u);
  qvTexWorkFree(a);
  EXPECT_EQ(_qv_textureworkbuffer_rptr_, buffer);
  EXPECT_EQ(_qv_textureworkbuffer_rsize_, 1024u);
  _qv_textureworkbuffer_ptr_ = _qv_textureworkbuffer_rptr_ = nullptr;
  _qv_textureworkbuffer_start_ = _qv_textureworkbuffer_end_ = nullptr;
  _qv_textureworkbuffer_size_ = _qv_textureworkbuffer_rsize_ = 0;
}

// Names built in code are read by the list linker as a file's names are: a plain global index,
// or an index packed with a palette bank (bank in the top 6 bits with four banks below the
// textures). A texture description fills only the image, type and size.
TEST_F(TexManage, NamesAndInfo) {
  static u8 image[4];
  qvSetTextureName(&names_[0], image, 0x42, QV_TEXATTR_GINDEX);
  qvSetTextureName(&names_[1], image, (5u << 26) | 0x43, QV_TEXATTR_GINDEX_BANK);
  EXPECT_EQ(names_[0].filename.get(), image);
  u32 gi = 0, bank = 0;
  ASSERT_EQ(qvCheckAttrGlobalIndex(&list_, 0, &gi, &bank), 0);
  EXPECT_EQ(gi, 0x42u);
  EXPECT_EQ(bank, QV_NO_INDEX);
  ASSERT_EQ(qvCheckAttrGlobalIndex(&list_, 1, &gi, &bank), 0);
  EXPECT_EQ(gi, 0x43u);
  EXPECT_EQ(bank, 5u);

  QVS_TEXINFO info{};
  std::memset(&info.texsurface, 0xA5, sizeof info.texsurface);
  qvSetTextureInfo(&info, reinterpret_cast<signed char*>(image), 0x0901, 16, 8);
  EXPECT_EQ(info.texaddr, reinterpret_cast<signed char*>(image));
  EXPECT_EQ(info.texsurface.Type, 0x0901u);
  EXPECT_EQ(info.texsurface.nWidth, 16u);
  EXPECT_EQ(info.texsurface.nHeight, 8u);
  EXPECT_EQ(info.texsurface.BitDepth, 0xA5A5A5A5u);  // the rest is the loader's
  EXPECT_EQ(info.texsurface.pSurface, 0xA5A5A5A5u);
}

}  // namespace
