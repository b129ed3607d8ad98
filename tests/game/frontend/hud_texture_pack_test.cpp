// The HUD texture pack's walk over built packs: the slots in pack order, and packs whose chunks do
// not all lie inside them leaving every slot empty.
#include "game/frontend/hud_texture_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../game_fixture.h"
#include "screen2d_fixture.h"
#include "support/formats/texture_container_builder.h"
#include "veldra/vd_texture.h"

namespace {

void** const kSlots[] = {&buff_ashvel, &buff_suuji, &buff_moji,   &buff_homura,
                         &buff_tama,   &buff_boss,  &buff_hpfire, &buff_hpbase};

// n containers of distinct sizes (image i holds 16 x (i + 1) bytes).
std::vector<fixture::ByteVec> Images(u32 n) {
  std::vector<fixture::ByteVec> images;
  for (u32 i = 0; i < n; ++i) images.push_back(texfix::VtexContainer({texfix::VtsfChunk(fixture::ByteVec(16 * (i + 1), u8(i)))}));
  return images;
}

class HudTexturePack : public testing::Test {
 protected:
  // A pack that fills every slot, so a refused pack must clear them.
  void FillSlots() {
    good_ = texfix::HudTexturePack(Images(8));
    SeparateTextureData(good_.data(), static_cast<u32>(good_.size()));
    for (void** s : kSlots) ASSERT_NE(*s, nullptr);
  }
  void ExpectAllNull(const char* what) {
    for (void** s : kSlots) EXPECT_EQ(*s, nullptr) << what;
  }
  void TearDown() override { SeparateTextureData(nullptr); }
  fixture::ByteVec good_;
};

TEST_F(HudTexturePack, EightChunksSetTheSlotsInPackOrder) {
  const std::vector<fixture::ByteVec> images = Images(8);
  fixture::ByteVec pack = texfix::HudTexturePack(images);
  // Extra bytes after the eighth chunk are not read.
  pack.resize(pack.size() + 32, 0xEE);
  SeparateTextureData(pack.data(), static_cast<u32>(pack.size()));
  size_t at = 16;
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(*kSlots[i], pack.data() + at) << i;
    at += images[i].size();
  }
}

TEST_F(HudTexturePack, PacksWhoseChunksDoNotLieInsideLeaveEverySlotEmpty) {
  const fixture::ByteVec eight = texfix::HudTexturePack(Images(8));
  struct Case {
    const char* what;
    fixture::ByteVec pack;
  };
  std::vector<Case> cases;
  cases.push_back({"seven chunks", texfix::HudTexturePack(Images(7))});
  cases.push_back({"last chunk cut short", fixture::ByteVec(eight.begin(), eight.end() - 1)});
  cases.push_back({"last chunk's header cut", fixture::ByteVec(eight.begin(), eight.end() - 16 * 8 - 40)});
  fixture::ByteVec huge = eight;
  huge[16 + 4] = 0xF0;  // the first chunk's body size runs past the pack
  huge[16 + 7] = 0xFF;
  cases.push_back({"body size past the end", huge});
  fixture::ByteVec header = eight;
  header[8] = 0xF0;  // the pack's header size points past the pack
  cases.push_back({"header size past the end", header});
  cases.push_back({"pack head only", fixture::ByteVec(eight.begin(), eight.begin() + 12)});
  for (Case& c : cases) {
    FillSlots();
    SeparateTextureData(c.pack.data(), static_cast<u32>(c.pack.size()));
    ExpectAllNull(c.what);
  }
}

TEST_F(HudTexturePack, NullPackLeavesEverySlotEmpty) {
  FillSlots();
  SeparateTextureData(nullptr);
  ExpectAllNull("null");
  FillSlots();
  SeparateTextureData(nullptr, 4096);
  ExpectAllNull("null with a size");
}

TEST_F(HudTexturePack, PackOutsideTheHeapHasNoSizeAndIsRefused) {
  FillSlots();
  SeparateTextureData(good_.data());
  ExpectAllNull("not a heap block");
}

// A pack in a heap block is bounded by its loaded image, not by the block: a file cut inside its
// last chunk is refused although the block's remaining bytes would complete it.
class HudTexturePackInHeap : public GameHeapTest {
 protected:
  void TearDown() override {
    SeparateTextureData(nullptr);
    GameHeapTest::TearDown();
  }
};

TEST_F(HudTexturePackInHeap, APackIsBoundedByItsImageNotItsBlock) {
  const fixture::ByteVec eight = texfix::HudTexturePack(Images(8));
  const u32 size = static_cast<u32>(eight.size());
  struct Case {
    const char* what;
    u32 image;
    bool taken;
  };
  const Case cases[] = {{"the whole pack", size, true}, {"the last chunk's last byte cut", size - 1, false}};
  for (const Case& c : cases) {
    void* block = nullptr;
    ASSERT_EQ(GetHeap(&block, size, 0), 1);
    std::memcpy(block, eight.data(), size);
    ASSERT_EQ(SetHeapImageSize(block, c.image), 1);
    SeparateTextureData(block);
    for (void** s : kSlots) EXPECT_EQ(*s != nullptr, c.taken) << c.what;
    SeparateTextureData(nullptr);
    FreeHeap(&block);
  }
}

// The cell sheets on a running rendering layer: every slot makes a texture of its sheet's size.
class HudCellSheets : public gametest::Screen2D {};

TEST_F(HudCellSheets, EverySlotMakesATexture) {
  fixture::EeImage pack(texfix::HudTexturePack(texfix::HudCellSheets()));
  SeparateTextureData(pack.Data(), pack.Size());
  const u32 widths[] = {128, 256, 256, 256, 32, 128, 128, 256};
  for (size_t i = 0; i < 8; ++i) {
    ASSERT_NE(*kSlots[i], nullptr) << i;
    VdTexture t;
    ASSERT_EQ(t.Create(*kSlots[i], 0), 1) << i;
    EXPECT_EQ(t._vd_tu[0]->_vd_texture_width, widths[i]) << i;
  }
  SeparateTextureData(nullptr);
}

}  // namespace
