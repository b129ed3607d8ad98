// Extended model packages sharing texture surfaces by file name through one link: one surface per
// file, counted; a package deleted first leaves the surface to the other, which still draws with
// it in the software GS frame; the link frees the surfaces.
#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_texture.h"

namespace {

using fixture::ByteVec;
using fixture::EeImage;

constexpr u32 kBackground = 0x204060;
// Colour of cell (x, y) of the 4 x 4 cells of the drawn texture (4 x 4 texels each).
u32 Cell(u32 x, u32 y) { return 0x0C0C0Cu * (y * 4 + x + 1) | 0x01u << (8 * (x % 3)); }

// A 16 x 16 8-bit texture with its 32-bit palette: index = cell number, palette entry = its colour.
// The file's palette is in GS memory order, where the CLUT's entries 8-15 and 16-23 of every 32
// change places.
ByteVec CellImage() {
  texfix::PvrFile f;
  f.type = 0x6C;
  f.width = 16;
  f.height = 16;
  for (u32 p = 0; p < 256; ++p) {
    const u32 i = (p & ~0x18u) | (p & 0x08u) << 1 | (p & 0x10u) >> 1;
    const u32 c = i < 16 ? 0x80000000u | Cell(i % 4, i / 4) : 0x80000000u;
    for (int b = 0; b < 4; ++b) f.image.push_back(static_cast<u8>(c >> (8 * b)));
  }
  for (u32 y = 0; y < 16; ++y) {
    for (u32 x = 0; x < 16; ++x) f.image.push_back(static_cast<u8>((y / 4) * 4 + x / 4));
  }
  return texfix::VtsfChunk(f);
}

// An extended package with one texture of one surface named "common.pvr" (FAT row 0).
ByteVec Package(u32 id, const ByteVec& image) {
  fixture::ModelPackage p;
  p.extended = true;
  p.id = id;
  p.models = {tltest::Model()};
  p.records = std::vector<fixture::TextureRecord>{{{{"common.pvr", 0}}}};
  p.fat = std::vector<fixture::FatRow>{{0, 0, 0}};
  p.images = std::vector<ByteVec>{image};
  return fixture::BuildModelPackage(p);
}

class SharedTextureName : public tltest::EffectScene {};

TEST_F(SharedTextureName, PackagesNamingOneFileShareOneSurfaceThatOutlivesTheFirst) {
  const ByteVec first_bytes = Package(1, CellImage());
  EeImage first_img(first_bytes);
  EeImage second_img(Package(2, tltest::Image(9)));  // its own image is never loaded
  const u32 row = fixture::ArchiveChunkOffset(first_bytes, 3, 0) + 16 + 4;  // same layout in both
  const u32 base_count = Sys()->_vd_texture_count;

  auto* link = new TlTextureNameFatLink;
  auto* first = new TlMultiModelData;
  TlMultiModelData second;
  first->SetTexFatLinkRoot(link);
  second.SetTexFatLinkRoot(link);
  ASSERT_EQ(first->Load(first_img.Data()), 1);
  ASSERT_EQ(second.Load(second_img.Data()), 1);
  TlTextureNameFat* entry = link->GetTop();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetUseCount(), 2u);
  EXPECT_EQ(entry->GetNextLink(), nullptr);
  EXPECT_EQ(second_img.Word(row + 8), first_img.Word(row + 8));
  EXPECT_EQ(ee::Addr(entry->GetPVdTexSurf()), first_img.Word(row + 8));
  EXPECT_EQ(Sys()->_vd_texture_count, base_count + 1);

  // The entry keeps its own copy of the name: the first package's image may go with it.
  delete first;
  std::memset(first_img.Data(), 0, first_img.Size());
  EXPECT_EQ(entry->CheckMatchFileName(ee::Ptr<TlEffectTextureFatTable>(ee::Addr(second_img.Data() + row))), 1);

  // The second package's texture draws the first package's texels.
  env().SetTexture(second.GetTexture(0), 0);
  const VdColor white = {255, 255, 255, 255};
  // x, y in -8..8 at z = -100: pixels 280..360, GS lines 92..132; each cell 20 pixels x 10 lines.
  const VdTextureVertex v[4] = {{-8, 8, -100, 0, 0, white}, {-8, -8, -100, 0, 1, white},
                                {8, 8, -100, 1, 0, white}, {8, -8, -100, 1, 1, white}};
  ASSERT_EQ(VdPolygon3DDrawStrip(v, 4, 0), 1);
  DrawFrame(kBackground);
  for (u32 ty = 0; ty < 4; ++ty) {
    for (u32 tx = 0; tx < 4; ++tx) EXPECT_EQ(Pixel(290 + 20 * tx, 97 + 10 * ty), Cell(tx, ty)) << tx << "," << ty;
  }

  delete link;  // frees the shared surface; the second package's set still holds the unit
  EXPECT_EQ(Sys()->_vd_texture_count, base_count + 1);
}

TEST_F(SharedTextureName, DeletingTheLinkReleasesEverySurface) {
  const u32 base_count = Sys()->_vd_texture_count;
  EeImage a(Package(1, tltest::Image(1)));
  EeImage b(Package(2, tltest::Image(2)));
  auto* link = new TlTextureNameFatLink;
  {
    TlMultiModelData pa, pb;
    pa.SetTexFatLinkRoot(link);
    pb.SetTexFatLinkRoot(link);
    ASSERT_EQ(pa.Load(a.Data()), 1);
    ASSERT_EQ(pb.Load(b.Data()), 1);
    EXPECT_EQ(Sys()->_vd_texture_count, base_count + 1);
  }
  EXPECT_EQ(Sys()->_vd_texture_count, base_count + 1);  // the link holds it after both packages
  delete link;
  EXPECT_EQ(Sys()->_vd_texture_count, base_count);
}

TEST_F(SharedTextureName, DifferentNamesAreAppendedInLoadOrder) {
  fixture::ModelPackage p;
  p.extended = true;
  p.records = std::vector<fixture::TextureRecord>{{{{"x.pvr", 0}, {"y.pvr", 1}, {"x.pvr", 2}}}};
  p.fat = std::vector<fixture::FatRow>{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
  p.images = std::vector<ByteVec>{tltest::Image(1), tltest::Image(2), tltest::Image(3)};
  EeImage img(fixture::BuildModelPackage(p));
  TlTextureNameFatLink link;
  TlMultiModelData pkg;
  pkg.SetTexFatLinkRoot(&link);
  ASSERT_EQ(pkg.Load(img.Data()), 1);
  TlTextureNameFat* x = link.GetTop();
  ASSERT_NE(x, nullptr);
  TlTextureNameFat* y = x->GetNextLink();
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->GetNextLink(), nullptr);
  EXPECT_EQ(x->GetUseCount(), 2u);
  EXPECT_EQ(y->GetUseCount(), 1u);
  const VdTexture* set = pkg.GetTexture(0);
  ASSERT_EQ(set->_vd_num_surface, 3);
  EXPECT_EQ(set->_vd_tu[0], set->_vd_tu[2]);
  EXPECT_EQ(set->_vd_tu[1], y->GetPVdTexSurf()->_vd_texunit);
}

}  // namespace
