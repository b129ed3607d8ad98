// The effect texture link: surfaces shared by 64-bit id with use counts, entries numbered as they
// are appended, released one by one with the list never left empty.
#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "tl/tl_effect_texture.h"
#include "veldra/vd_texture.h"

namespace {

using fixture::EeImage;

class EffectTextureLink : public tltest::EffectScene {
 protected:
  // Rows of the given ids, each naming its own image chunk.
  std::vector<TlEffectTextureFatTable> Rows(std::initializer_list<u64> ids) {
    std::vector<TlEffectTextureFatTable> rows;
    for (u64 id : ids) {
      images_.push_back(std::make_unique<EeImage>(tltest::Image(static_cast<u8>(id))));
      rows.push_back({static_cast<u32>(id >> 32), static_cast<u32>(id), images_.back()->Addr()});
    }
    return rows;
  }
  static int Entries(const TlEffectTextureFatLink& link) {
    int n = 0;
    for (TlEffectTextureFat* e = link.GetTop(); e; e = e->GetNextLink()) ++n;
    return n;
  }
  std::vector<std::unique_ptr<EeImage>> images_;
};

TEST_F(EffectTextureLink, OneIdIsOneSurfaceUntilItsLastRelease) {
  const u32 base_count = Sys()->_vd_texture_count;
  TlEffectTextureFatLink link;
  EXPECT_EQ(link.GetTag(), KdTag("ETFL"));
  auto a = Rows({0x0000000500000007ull});
  auto b = Rows({0x0000000500000007ull});
  ASSERT_EQ(link.LoadTexFat(a.data(), 1), 1);
  ASSERT_EQ(link.LoadTexFat(b.data(), 1), 1);
  EXPECT_EQ(a[0].texImageInfo, b[0].texImageInfo);
  ASSERT_EQ(Entries(link), 1);
  EXPECT_EQ(link.GetTop()->GetUseCount(), 2u);
  EXPECT_EQ(Sys()->_vd_texture_count, base_count + 1);

  EXPECT_EQ(link.ReleaseTexFat(a.data(), 1), 1);
  EXPECT_EQ(link.GetTop()->GetUseCount(), 1u);
  EXPECT_EQ(Sys()->_vd_texture_count, base_count + 1);
  EXPECT_EQ(link.ReleaseTexFat(b.data(), 1), 1);
  EXPECT_EQ(Sys()->_vd_texture_count, base_count);
  ASSERT_EQ(Entries(link), 1);  // one empty entry
  EXPECT_EQ(link.GetTop()->CheckSubstance(), 0);
  // The id is no longer held.
  EXPECT_EQ(link.ReleaseTexFat(b.data(), 1), 0);
}

TEST_F(EffectTextureLink, FirstTextureFillsTheEmptyEntryAndLaterOnesAreAppendedWithTheirIndex) {
  TlEffectTextureFatLink link;
  auto rows = Rows({1, 2, 3});
  ASSERT_EQ(link.LoadTexFat(rows.data(), 3), 1);
  TlEffectTextureFat* e = link.GetTop();
  for (u32 i = 0; i < 3; ++i) {
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetIndex(), i);
    EXPECT_EQ(ee::Addr(e->GetPVdTexSurf()), rows[i].texImageInfo);
    e = e->GetNextLink();
  }
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(link.GetFreeIndex(), 3u);

  // Releasing the first makes the second the first.
  TlEffectTextureFat* second = link.GetTop()->GetNextLink();
  EXPECT_EQ(link.ReleaseTexFat(rows.data(), 1), 1);
  EXPECT_EQ(link.GetTop(), second);
  EXPECT_EQ(Entries(link), 2);
  // A middle entry is unlinked from its neighbours.
  auto more = Rows({4});
  ASSERT_EQ(link.LoadTexFat(more.data(), 1), 1);
  EXPECT_EQ(link.ReleaseTexFat(&rows[2], 1), 1);
  EXPECT_EQ(link.GetTop()->GetNextLink()->GetIndex(), 3u);
  EXPECT_EQ(Entries(link), 2);
}

TEST_F(EffectTextureLink, EveryRowIsProcessedAndNoRowsAnswerOne) {
  TlEffectTextureFatLink link;
  EXPECT_EQ(link.LoadTexFat(nullptr, 0), 1);
  EXPECT_EQ(link.ReleaseTexFat(nullptr, 0), 1);
  auto held = Rows({10, 11});
  ASSERT_EQ(link.LoadTexFat(held.data(), 2), 1);
  // One unknown id among them: 0, but the known ones are released all the same.
  auto mixed = Rows({10, 99, 11});
  mixed[0] = held[0];
  mixed[2] = held[1];
  EXPECT_EQ(link.ReleaseTexFat(mixed.data(), 3), 0);
  EXPECT_EQ(Entries(link), 1);
  EXPECT_EQ(link.GetTop()->CheckSubstance(), 0);
}

}  // namespace
