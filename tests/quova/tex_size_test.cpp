// Texture size figures: levels, converted and file sizes, GS footprints and transfer counts.
#include <gtest/gtest.h>

#include "quova/qv_texture.h"
#include "quova/xm_texture.h"

namespace {

TEST(TexSize, ImageByteSizeTable) {
  for (u32 l = 0; l < 11; ++l) EXPECT_EQ(_qv_ImageByteSize[l], 2 * ((1u << (2 * (l + 1))) - 1) / 3 + 2) << l;
}

TEST(TexSize, Levels) {
  EXPECT_EQ(qvGetTextureLevel(256, 64), 6);
  EXPECT_EQ(qvGetTextureLevel(100, 64), 6);
  EXPECT_EQ(qvGetTextureLevel(100, 128), -1);
  EXPECT_EQ(qvGetTextureLevel(2048, 2048), -1);
  const u32 expected[11] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7};
  for (u32 l = 0; l <= 10; ++l) EXPECT_EQ(qvCalcMipmapLevelPS2(1u << l), expected[l]) << (1u << l);
  EXPECT_EQ(xmCalcMipmapMinWidthPS2(4), 0u);
  EXPECT_EQ(xmCalcMipmapMinWidthPS2(8), 8u);
  EXPECT_EQ(xmCalcMipmapMinWidthPS2(512), 8u);
  EXPECT_EQ(xmCalcMipmapMinWidthPS2(1024), 16u);
}

TEST(TexSize, MipmapChains) {
  EXPECT_EQ(qvCalcTextureSizePS2MM(256, 256, 16), 174720u);
  EXPECT_EQ(xmCalcTextureSizePS2MM(256, 256, 16, 8), 174592u);   // offset of the 8-wide level
  EXPECT_EQ(xmCalcTextureSizePS2MM(256, 256, 16, 128), 131072u);
  EXPECT_EQ(qvCalcTextureSizePS2MM(4, 4, 16), 0u);  // no level kept
  // 1024 wide: seven levels, the last 16 wide.
  u32 sum = 0;
  for (u32 w = 1024; w >= 16; w /= 2) sum += w * w * 2;
  EXPECT_EQ(qvCalcTextureSizePS2MM(1024, 1024, 16), sum);
  // GS chain of a 4-bit 128x128 texture: levels 128..8 raised to page width below 128.
  EXPECT_EQ(qvCalcTextureSizePS2MMLocalMemory(128, 128, 4, 0), 8192u + 2048u + 512u + 256u + 256u);
  EXPECT_EQ(qvCalcTextureSizePS2MMLocalMemory(128, 128, 4, 32), 8192u + 2048u);
}

struct SizeCase {
  u32 w, h, type;
  u32 main, file, gs;
};

TEST(TexSize, PerTypeTable) {
  const u32 mm16_256 = 174720, mm32_64 = 16384 + 4096 + 1024 + 256;
  const SizeCase cases[] = {
      {256, 256, 0x6201, 32768, 32768, 32768},
      {64, 32, 0x6201, 1024, 1024, 8192},        // raised to a 128x128 page
      {32, 32, 0x6401, 1024, 1024, 1024},        // square: not raised
      {32, 16, 0x6401, 512, 512, 8192},          // 128x64 page
      {16, 16, 0x6008, 512, 512, 512},
      {8, 8, 0x6C01, 64 + 1024, 64 + 1024, 256 + 1024},
      {8, 8, 0x6601, 32 + 32, 32 + 32, 256 + 256},
      {64, 64, 0x600A, 64 * 64 * 4, 64 * 64 * 3, 16384},
      {256, 256, 0x0201, mm16_256, mm16_256, 0},
      {64, 64, 0x0202, mm32_64, mm32_64, 0},
      {64, 64, 0x0102, 64 * 64 * 4, 64 * 64 * 4, 16384},
      {64, 64, 0x0101, 64 * 64 * 2, 64 * 64 * 2, 8192},
      {128, 128, 0x0500, 8192, 8192, 8192},
      {128, 128, 0x0701, 16384, 16384, 16384},
      {256, 256, 0x0601, (174764 + 4) / 4 + 26, (174764 + 4) / 4 + 26, 0},
      {256, 256, 0x0802, (174764 + 4) / 2 + 8, (174764 + 4) / 2 + 8, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type << std::dec << " " << c.w << "x" << c.h);
    EXPECT_EQ(qvCalcTextureSizePS2(c.w, c.h, c.type), c.main);
    EXPECT_EQ(qvCalcTextureSizePS2File(c.w, c.h, c.type), c.file);
    if (c.gs) {
      EXPECT_EQ(qvCalcTextureSizePS2LocalMemory(c.w, c.h, c.type), c.gs);
    }
  }
  // Mipmapped direct colour in GS memory, 16 and 32 bits.
  EXPECT_EQ(qvCalcTextureSizePS2LocalMemory(64, 64, 0x6108), 8192u + 2048u + 512u + 256u);
  EXPECT_EQ(qvCalcTextureSizePS2LocalMemory(64, 64, 0x6109), 16384u + 4096u + 1024u + 256u);
}

TEST(TexSize, LodFootprint) {
  EXPECT_EQ(qvCalcTextureSizePS2LocalMemoryLOD(64, 64, 0x6108, 128), 0u);  // narrower than the LOD
  EXPECT_EQ(qvCalcTextureSizePS2LocalMemoryLOD(64, 64, 0x6108, 0), qvCalcTextureSizePS2LocalMemory(64, 64, 0x6108));
  EXPECT_EQ(qvCalcTextureSizePS2LocalMemoryLOD(64, 64, 0x6108, 16), 8192u + 2048u);
  EXPECT_EQ(qvCalcTextureSizePS2LocalMemoryLOD(128, 128, 0x6D01, 32), 16384u + 4096u + 1024u);  // square levels
  EXPECT_EQ(qvCalcTextureSizePS2LocalMemoryLOD(64, 64, 0x6008, 16), 8192u);  // single level: whole
}

TEST(TexSize, TransferCounts) {
  QVS_PVRHEADERDATA h = {0x6009, 1024, 1024};
  EXPECT_EQ(qvCalcTextureTagNum(&h), 5);  // four halvings bring 4 MiB below 0x7FFF1 bytes
  h = {0x6008, 64, 64};
  EXPECT_EQ(qvCalcTextureTagNum(&h), 1);
  h = {0x6C01, 64, 64};
  EXPECT_EQ(qvCalcTextureTagNum(&h), 2);  // image and palette
  h = {0x6108, 256, 256};
  EXPECT_EQ(qvCalcTextureTagNum(&h), 6);  // six levels, each under one transfer
  h = {0x6109, 512, 512};  // 1 MiB top level: two halvings, then six small levels
  EXPECT_EQ(qvCalcTextureTagNum(&h), 3 + 6);
}

}  // namespace
