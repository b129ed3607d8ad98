// Effect graphic sources: list numbers in table order, textures shared through the controller's
// link and released by the destructor, the getters, refused archives, and the id read from an
// image without changing it.
#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "kaldo/kd_chunk.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_effect_texture.h"
#include "veldra/vd_parcel.h"
#include "veldra/vd_texture.h"

namespace {

using fixture::ByteVec;
using fixture::EeImage;

// Each test gets a fresh instance, so link_ starts without rows. As a fixture member it also
// outlives every source declared in a test body, and those sources release their textures into it
// when destroyed.
class GraphicSource : public tltest::EffectScene {
 protected:
  TlEffectTextureFatLink link_;
};

// A source of `textures` textures of one surface each, over as many rows and images; row i has the
// id 0x1_0000_0000 * id_high + i.
fixture::GraphicSource Textured(u32 id, u32 textures, u32 id_high = 1) {
  // Row, record and image i belong together: record i has one texture that names FAT row i, and
  // image i is filled with the value i. With textures = 2 and id_high = 1 the row ids are
  // 0x1_0000_0000 and 0x1_0000_0001. Two sources built with the same id_high therefore name the
  // same rows, even when their own ids differ.
  fixture::GraphicSource s;
  s.id = id;
  s.records.emplace();
  s.fat.emplace();
  s.images.emplace();
  for (u32 i = 0; i < textures; ++i) {
    s.records->push_back({{{"t.pvr", i}}});
    s.fat->push_back({id_high, i, 0});
    s.images->push_back(tltest::Image(static_cast<u8>(i)));
  }
  return s;
}

TEST_F(GraphicSource, TexturesOnlyTakeListsOneToThree) {
  const ByteVec bytes = fixture::BuildGraphicSource(Textured(42, 1));
  EeImage img(bytes);
  TlEffectGraphicDataPacket src;
  EXPECT_EQ(src.GetTag(), KdTag("EGDP"));
  src.SetTexFatLinkRoot(&link_);
  ASSERT_EQ(src.Load(img.Data()), 1);
  // The first chunk's data starts after a 16-byte chunk header, and the list numbers start 8 bytes
  // into that data, one 32-bit word each.
  const u32 table = fixture::ArchiveChunkOffset(bytes, 0, 0) + 16;
  // The source has records, FAT rows and images but neither models nor motions. The three lists
  // present are numbered 1 to 3 without gaps, and the two absent kinds hold -1 instead of using up
  // a number.
  const s32 want[] = {1, -1, -1, 2, 3};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(static_cast<s32>(img.Word(table + 8 + 4 * i)), want[i]) << i;
  EXPECT_EQ(src.GetID(), 42u);
  EXPECT_EQ(src.CheckChunkImage(), 1);
  EXPECT_EQ(src.GetModel(), nullptr);
  EXPECT_EQ(src.GetMotion(0), nullptr);
  ASSERT_NE(src.GetModelTexture(), nullptr);
  // Equal texture units show that the model texture draws from the surface held by the link's top
  // row, not from a copy of its own.
  EXPECT_EQ(src.GetModelTexture()->_vd_tu[0], link_.GetTop()->GetPVdTexSurf()->_vd_texunit);
}

TEST_F(GraphicSource, ExtraTextureIsTheSecondOfSeveral) {
  for (u32 n : {1u, 3u}) {
    SCOPED_TRACE(n);
    EeImage img(fixture::BuildGraphicSource(Textured(1, n)));
    // The link is declared before the source so that it is destroyed after it. A new one per pass
    // also keeps the rows of the first count out of the second.
    TlEffectTextureFatLink link;
    TlEffectGraphicDataPacket src;
    src.SetTexFatLinkRoot(&link);
    ASSERT_EQ(src.Load(img.Data()), 1);
    ASSERT_EQ(src.GetTextureNum(), n);
    // Texture t is made of row t's surface; rows enter the fresh link in order.
    TlEffectTextureFat* row = link.GetTop();
    // With three textures the extra one is texture 1, whose surface is in the second row. With a
    // single texture it falls back to texture 0, so the top row is the right one to compare.
    if (n == 3) row = row->GetNextLink();
    ASSERT_NE(src.GetExtraTexture(), nullptr);
    EXPECT_EQ(src.GetExtraTexture()->_vd_tu[0], row->GetPVdTexSurf()->_vd_texunit);
    EXPECT_EQ(src.GetExtraTexture() == src.GetModelTexture(), n == 1);
  }
  // Without a link no texture is built.
  EeImage img(fixture::BuildGraphicSource(Textured(1, 2)));
  TlEffectGraphicDataPacket bare;
  // A missing link does not fail the load: it answers 1 and only the textures stay null.
  ASSERT_EQ(bare.Load(img.Data()), 1);
  EXPECT_EQ(bare.GetExtraTexture(), nullptr);
  EXPECT_EQ(bare.GetModelTexture(), nullptr);
}

TEST_F(GraphicSource, ModelsAndMotionsByIndex) {
  fixture::GraphicSource s;
  s.id = 5;
  s.models = std::vector<ByteVec>{tltest::Model()};
  s.motions = tltest::Repeat(tltest::Motion(), 2);
  EeImage img(fixture::BuildGraphicSource(s));
  TlEffectGraphicDataPacket src;
  // Asking before Load must answer null, since there is no motion yet to fall back on.
  EXPECT_EQ(src.GetMotion(0), nullptr);
  ASSERT_EQ(src.Load(img.Data()), 1);
  ASSERT_NE(src.GetModel(), nullptr);
  EXPECT_EQ(src.GetModel()->GetType(), VD_MODEL_TYPE_GRAVENOR);
  VdMotion* first = src.GetMotion(0);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(src.GetMotion(1), first);
  // Two motions make 0 and 1 the valid indices. Both 2 and -1 lie outside and answer motion 0, so
  // a caller gets null only when the source has no motions.
  EXPECT_EQ(src.GetMotion(2), first);
  EXPECT_EQ(src.GetMotion(-1), first);
  EXPECT_EQ(src.GetExtraTexture(), nullptr);
}

TEST_F(GraphicSource, SourcesSharingAnIdShareOneSurfaceUntilBothAreGone) {
  const u32 base_count = Sys()->_vd_texture_count;
  EeImage a_img(fixture::BuildGraphicSource(Textured(1, 1, 7)));
  EeImage b_img(fixture::BuildGraphicSource(Textured(2, 1, 7)));
  // Both sources are on the heap so that the test can choose when each destructor runs and look at
  // the link in between.
  auto* a = new TlEffectGraphicDataPacket;
  auto* b = new TlEffectGraphicDataPacket;
  a->SetTexFatLinkRoot(&link_);
  b->SetTexFatLinkRoot(&link_);
  ASSERT_EQ(a->Load(a_img.Data()), 1);
  ASSERT_EQ(b->Load(b_img.Data()), 1);
  // The source ids are 1 and 2, but both FAT rows have the id 0x7_0000_0000. The second load finds
  // the first one's row and raises its use count to 2, so the texture system gains one surface,
  // not two.
  EXPECT_EQ(link_.GetTop()->GetUseCount(), 2u);
  EXPECT_EQ(a->GetModelTexture()->_vd_tu[0], b->GetModelTexture()->_vd_tu[0]);
  EXPECT_EQ(Sys()->_vd_texture_count, base_count + 1);
  delete a;
  EXPECT_EQ(link_.GetTop()->GetUseCount(), 1u);
  EXPECT_EQ(Sys()->_vd_texture_count, base_count + 1);
  delete b;
  // The last release drops the surface but keeps the row: GetTop still answers a row, now without
  // substance and with no other behind it.
  EXPECT_EQ(link_.GetTop()->CheckSubstance(), 0);
  EXPECT_EQ(link_.GetTop()->GetNextLink(), nullptr);
  EXPECT_EQ(Sys()->_vd_texture_count, base_count);
}

TEST_F(GraphicSource, RefusedArchivesBuildNothing) {
  fixture::GraphicSource few = Textured(3, 1);
  few.drop_lists = 1;
  fixture::GraphicSource empty_fat;
  empty_fat.empty_fat_list = true;
  ByteVec wrong_tag = fixture::BuildGraphicSource(Textured(3, 1));
  std::memcpy(wrong_tag.data() + fixture::ArchiveChunkOffset(wrong_tag, 0, 0), "TLD0", 4);
  const fixture::GraphicSource base = Textured(3, 2);
  const ByteVec good = fixture::BuildGraphicSource(base);
  const u32 list = fixture::ArchiveChunkOffset(good, 1, 0);
  // Copies the good archive and overwrites the low `bytes` bytes of value at one offset, so each
  // patched case differs from a loadable archive in a single field.
  auto patched = [&](u32 at, u32 value, u32 bytes) {
    ByteVec b = good;
    std::memcpy(b.data() + at, &value, bytes);
    return b;
  };
  // Record 1 is the last of two, so the damage is met only after record 0 has proved valid. Its
  // texture count is the 16-bit field at +4. The 32-bit FAT index is at +16, where 2 is the first
  // value past rows 0 and 1.
  const u32 rec1 = list + fixture::TextureRecordOffset(*base.records, 1);
  fixture::GraphicSource few_images = base;
  // Two FAT rows stay but only one image, which leaves row 1 without a surface to load.
  few_images.images->pop_back();
  struct Case {
    const char* what;
    ByteVec bytes;
  } cases[] = {
      {"too few lists", fixture::BuildGraphicSource(few)},
      {"empty texture FAT list", fixture::BuildGraphicSource(empty_fat)},
      {"first chunk not TLE0", wrong_tag},
      {"nbTex too large", patched(rec1 + 4, 30, 2)},
      {"texaddr past the FAT", patched(rec1 + 16, 2, 4)},
      {"more FAT rows than images", fixture::BuildGraphicSource(few_images)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EeImage img(k.bytes);
    const u32 head = fixture::ArchiveChunkOffset(k.bytes, 0, 0);
    // These 48 bytes span the chunk header and the five list numbers, which end at byte 44.
    // Comparing them afterwards shows that a refused load leaves the table as it found it.
    const ByteVec table_before = tltest::Slice(img, head, 48);
    TlEffectGraphicDataPacket src;
    src.SetTexFatLinkRoot(&link_);
    EXPECT_EQ(src.Load(img.Data()), 0);
    EXPECT_EQ(src.GetID(), 0xFFFFFFFFu);
    EXPECT_EQ(src.CheckChunkImage(), 0);
    EXPECT_EQ(src.GetModelTexture(), nullptr);
    EXPECT_EQ(tltest::Slice(img, head, 48), table_before);
  }
  // All cases used the same link, so an empty top row here means that no refused load left a
  // surface behind.
  EXPECT_EQ(link_.GetTop()->CheckSubstance(), 0);
  TlEffectGraphicDataPacket none;
  EXPECT_EQ(none.Load(nullptr), 0);
}

TEST_F(GraphicSource, IdOfAnImageIsReadWithoutChangingIt) {
  EeImage img(fixture::BuildGraphicSource(Textured(314, 1)));
  TlEffectGraphicDataPacket reader;
  EXPECT_EQ(reader.GetID(nullptr), 0xFFFFFFFFu);
  const ByteVec unresolved = img.Bytes();
  EXPECT_EQ(reader.GetID(img.Data()), 314u);
  EXPECT_EQ(img.Bytes(), unresolved);

  // An image already in use (resolved) answers the same and stays resolved.
  ASSERT_EQ(KdKDCA_Initialize(img.As<KdChunk>()), 1);
  const ByteVec resolved = img.Bytes();
  EXPECT_EQ(reader.GetID(img.Data()), 314u);
  EXPECT_EQ(img.Bytes(), resolved);

  // Not a source: -1.
  fixture::ModelPackage p;
  p.models = {tltest::Model()};
  EeImage pkg(fixture::BuildModelPackage(p));
  EXPECT_EQ(reader.GetID(pkg.Data()), 0xFFFFFFFFu);
  // The copy was taken before KdKDCA_Initialize ran on the image, so the damaged word is still in
  // its unresolved form.
  ByteVec cut = unresolved;
  cut[16 + 8] = 0xF0;  // list 0 starts past the image
  EeImage bad(cut);
  EXPECT_EQ(reader.GetID(bad.Data()), 0xFFFFFFFFu);

  // A loaded source answers its own id whatever image is passed.
  EeImage own(fixture::BuildGraphicSource(Textured(8, 1)));
  TlEffectGraphicDataPacket loaded;
  ASSERT_EQ(loaded.Load(own.Data()), 1);
  // The image passed holds 314, yet the answer is 8: once loaded, the argument no longer matters.
  EXPECT_EQ(loaded.GetID(img.Data()), 8u);
}

}  // namespace
