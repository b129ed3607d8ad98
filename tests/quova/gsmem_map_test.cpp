// GS memory map: texture and palette areas, palette banks, the fixed texture area, the free
// figures, and the frame-buffer records of the double-buffer set-up.
#include <gtest/gtest.h>

#include <cstdint>

#include "gs/libgraph.h"
#include "quova/qvTexMem.h"
#include "quova/zgPS2.h"

namespace {

// Checks how the 4 MB of GS memory is divided into palette area, texture area and frame buffers.
// Addresses are set in bytes, while ZPS.nPalAddr and the fixed-area result count 256-byte blocks.
// The texture allocator and the globals carry over from test to test, so each test first sets the
// addresses or records it depends on.
std::uintptr_t U(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(GsMemMap, TextureAreaRunsToTheTop) {
  for (u32 a : {0x1A8000u, 0x280000u}) {
    qvSetTexAddr(a);
    EXPECT_EQ(ZPS.nTexAddr, a);
    int t = 0, m = 0;
    zgTexFixedAreaSize(&t, &m);
    EXPECT_EQ(static_cast<u32>(t), 0x400000u - a);
    EXPECT_EQ(static_cast<u32>(m), 0x400000u - a);
    EXPECT_EQ(qvCalcTexture(0), 0x400000u - a);
    EXPECT_EQ(qvCalcTexture(1), 0x400000u - a);
  }
  // Setting the area again forgets every allocation.
  ASSERT_NE(zgTexMalloc(0x1000), nullptr);
  qvSetTexAddr(0x280000);
  EXPECT_EQ(qvCalcTexture(0), 0x180000u);
}

TEST(GsMemMap, CalcTextureFigures) {
  qvSetTexAddr(0x300000);
  ASSERT_NE(zgTexMalloc(0x1000), nullptr);
  int* mid = zgTexMalloc(0x1000);
  // The third block keeps the freed middle one from merging with the tail. Total free is then
  // 0xFE000, but the largest block is only 0xFD000.
  ASSERT_NE(zgTexMalloc(0x1000), nullptr);
  zgTexFree(mid);
  _qv_tex_max_free_size = 0xABCD;
  EXPECT_EQ(qvCalcTexture(0), 0x100000u - 0x2000u);
  EXPECT_EQ(qvCalcTexture(1), 0x100000u - 0x3000u);
  EXPECT_EQ(qvCalcTexture(3), 0x100000u - 0x3000u);
  EXPECT_EQ(qvCalcTexture(2), 0xABCDu);
}

TEST(GsMemMap, FixedArea) {
  qvSetTexAddr(0x1A8000);
  int* s = nullptr;
  // The size is rounded up to a multiple of 256, so 0x1001 takes 0x1100. The pointer returned
  // holds a block number, 0x1A80, and must not be dereferenced.
  EXPECT_EQ(qvTexMallocFixedArea(0x1001, &s), 1);
  EXPECT_EQ(U(s), 0x1A8000u / 256);
  EXPECT_EQ(qvCalcTexture(0), 0x400000u - 0x1A8000u - 0x1100u);
  EXPECT_EQ(qvTexFreeFixedArea(), 1);
  EXPECT_EQ(qvCalcTexture(0), 0x400000u - 0x1A8000u);
  // A marker value, to show that a refused request leaves the output alone.
  int* untouched = reinterpret_cast<int*>(0x77);
  EXPECT_EQ(qvTexMallocFixedArea(0x400000, &untouched), -1);
  EXPECT_EQ(U(untouched), 0x77u);
}

TEST(GsMemMap, PaletteAddressAndBanks) {
  qvSetPaletteAddr(0x1A40FF);
  EXPECT_EQ(qvGetPaletteAddr(), 0x1A4000u);
  EXPECT_EQ(ZPS.nPalAddr, 0x1A40u);
  qvSetTexAddr(0x1A4000 + 0x4000);
  // One bank step per 0x1000 bytes between palette and texture start. Either setter recomputes it,
  // as the next call shows.
  EXPECT_EQ(_qv_bankext_, 4u);
  qvSetPaletteAddr(0x1A0000);
  EXPECT_EQ(_qv_bankext_, 8u);
}

TEST(GsMemMap, StartAtTheTopLeavesTheAllocatorAlone) {
  qvSetTexAddr(0x300000);
  qvSetTexAddr(0x400000);  // empty area: refused by the allocator
  EXPECT_EQ(qvCalcTexture(0), 0x100000u);
}

TEST(GsMemMap, FrameBufferRecords) {
  sceGsDBuff db{};
  sceGsSetDefDBuff(&db, SCE_GS_PSMCT32, 640, 224, 0, SCE_GS_PSMZ24, 1);
  ZPS.db = db;
  const struct {
    // fbh is the base-2 logarithm of the height rounded up, and never below 8: 257 gives 9, 100
    // gives 8.
    int fbmode, h, fbh;
  } kCases[] = {{SCE_GS_PSMCT32, 224, 8}, {SCE_GS_PSMCT32, 257, 9}, {SCE_GS_PSMCT16, 448, 9},
                {SCE_GS_PSMCT16S, 480, 9}, {SCE_GS_PSMCT32, 512, 9}, {SCE_GS_PSMCT32, 513, 10},
                {SCE_GS_PSMCT16, 100, 8}};
  for (const auto& c : kCases) {
    zgSetFbGlobal(c.fbmode, c.h);
    EXPECT_EQ(_qv_fbh_, c.fbh) << c.h;
    EXPECT_EQ(_qv_fb_bitdepth_, c.fbmode);
  }
  EXPECT_EQ(_qv_fbp_[0], static_cast<s32>(db.disp[0].dispfb.FBP()));
  EXPECT_EQ(_qv_fbp_[1], static_cast<s32>(db.disp[1].dispfb.FBP()));
  EXPECT_NE(_qv_fbp_[0], _qv_fbp_[1]);
  // 640 pixels in units of 64.
  EXPECT_EQ(_qv_fbw_, 10);
  EXPECT_EQ(_qv_fb_nsize_, 10);
  // The scene counter selects the buffer by its low bit.
  _qv_sys_fr_ = 0;
  EXPECT_EQ(zgEndScene(), 0);
  // The first call raises the counter to 1, which selects buffer 1; the second makes it 2 and
  // returns to buffer 0.
  EXPECT_EQ(_qv_fbp_current_, _qv_fbp_[1]);
  zgEndScene();
  EXPECT_EQ(_qv_sys_fr_, 2);
  EXPECT_EQ(_qv_fbp_current_, _qv_fbp_[0]);
}

}  // namespace
