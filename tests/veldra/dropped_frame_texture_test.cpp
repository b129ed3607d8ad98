// Textures first set up in a frame whose lists are dropped because the GS is still busy with the
// lists before them: the drop costs that frame's picture and nothing more. The units must not
// count as uploaded, and the next frame that reaches the GS uploads and shows them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gs/gs.h"
#include "primitive_fixture.h"
#include "veldra/vd_primitive.h"
#include "veldra/vd_texture.h"

namespace {

using U = _vdTextureUnit;

constexpr u32 kBackground = 0x204060;
constexpr u32 kBoth = U::kSettled | U::kQueuedOpaque | U::kQueuedTrans;
constexpr VdColor kWhite = {255, 255, 255, 255};

// Texel (x, y) of the 4 x 4 test images (R in the low byte): no texel is black.
u32 Texel(u32 x, u32 y) { return 0x400000u | (y * 48 + 40) << 8 | (x * 48 + 40); }

// Where a 256-entry 32-bit palette uploaded as a 16 x 16 image keeps entry i: the GS's CSM1
// arrangement swaps bits 3 and 4 of the index.
u32 ClutSlot(u32 i) { return (i & ~0x18u) | (i & 0x08u) << 1 | (i & 0x10u) >> 1; }

// Screen pixels 100..420 both ways (GS lines 50..210): each texel 80 pixels x 40 lines.
void Quad2D() {
  const VdTextureVertex v[4] = {{100, 100, -1.03f, 0, 0, kWhite}, {100, 420, -1.03f, 0, 1, kWhite},
                                {420, 100, -1.03f, 1, 0, kWhite}, {420, 420, -1.03f, 1, 1, kWhite}};
  ASSERT_EQ(VdPolygon2DDrawStrip(v, 4, 0), 1);
}

class DroppedFrameTexture : public veldratest::PrimitiveScene {
 protected:
  void SetUp() override {
    PrimitiveScene::SetUp();
    std::vector<u32> direct(16);
    std::vector<u8> indices(16 * 16);
    std::vector<u32> colours(256, 0x80000000u);
    for (u32 y = 0; y < 4; ++y) {
      for (u32 x = 0; x < 4; ++x) {
        direct[y * 4 + x] = 0x80000000u | Texel(x, y);
        colours[ClutSlot(y * 4 + x + 1)] = 0x80000000u | Texel(x, y);
      }
    }
    // The indexed image is 16 x 16, each 4 x 4 block one palette entry.
    for (u32 y = 0; y < 16; ++y) {
      for (u32 x = 0; x < 16; ++x) indices[y * 16 + x] = static_cast<u8>((y / 4) * 4 + x / 4 + 1);
    }
    ASSERT_EQ(direct_.Create(4, 4, 2, direct.data(), nullptr, 0), 1);
    ASSERT_EQ(indexed_.Create(16, 16, 0x900, indices.data(), nullptr, 0), 1);
    palette_ = std::make_unique<VdPalette>(2, 256, colours.data());
    ASSERT_EQ(indexed_._vd_texunit->_setPalette(palette_.get()), 1);
    const VdTextureSurface* list[1] = {&direct_};
    ASSERT_EQ(set_.Create(list, 1), 1);
  }
  void TearDown() override {
    gs::HoldFinish(false);
    env().SetTextureSurface(nullptr);
    env().SetTexture(nullptr);
    set_.Destroy();
    direct_.Destroy();
    indexed_.Destroy();
    palette_.reset();
    PrimitiveScene::TearDown();
  }

  static int GsStatus() { return _vdSystemGetIntcWork()->gs_status; }

  // Kicks the open frame's lists with FINISH held: the GS stays busy with them.
  void KeepTheGsBusy() {
    ASSERT_EQ(env().Render(0), 1);
    runner().End();
    gs::HoldFinish(true);
    runner().Begin();
    ASSERT_EQ(GsStatus(), 2);
  }
  // Renders `draw` in a frame whose lists the next frame start drops.
  void DropFrame(const std::function<void()>& draw) {
    draw();
    ASSERT_EQ(env().Render(0), 1);
    const u32 opaque = _vdSystemBufferGetStoreBuffer(0)->dbIndex;
    runner().End();
    runner().Begin();
    ASSERT_EQ(GsStatus(), 2);
    ASSERT_EQ(_vdSystemBufferGetStoreBuffer(0)->dbIndex, opaque);  // dropped: no flip
  }
  // The 4 x 4 texels, each at the centre of its cell of the quad [x0, x0 + 4 w) x [y0, y0 + 4 h).
  void ExpectTexels(u32 x0, u32 y0, u32 w, u32 h) const {
    for (u32 y = 0; y < 4; ++y) {
      for (u32 x = 0; x < 4; ++x) {
        EXPECT_EQ(Pixel(x0 + x * w + w / 2, y0 + y * h + h / 2), Texel(x, y)) << "texel " << x << "," << y;
      }
    }
  }

  VdTextureSurface direct_, indexed_;
  std::unique_ptr<VdPalette> palette_;
  VdTexture set_;
};

TEST_F(DroppedFrameTexture, DroppedListsTakeBackOnlyTheMarksOfTheUploadsTheyCarried) {
  VdTextureSurface kicked, half, fresh, frame_buffer;
  ASSERT_EQ(kicked.Create(16, 16, 2, nullptr, nullptr, 0), 1);
  ASSERT_EQ(half.Create(16, 16, 2, nullptr, nullptr, 0), 1);
  ASSERT_EQ(fresh.Create(16, 16, 2, nullptr, nullptr, 0), 1);
  ASSERT_EQ(frame_buffer.Create(0, 0, kVdTextureKindFrameBuffer, nullptr, nullptr, 0), 1);
  const VdTextureSurface* members[2] = {&fresh, &direct_};
  VdTexture set;
  ASSERT_EQ(set.Create(members, 2), 1);
  U* const k = kicked._vd_texunit;
  U* const h = half._vd_texunit;
  _vdPaletteUnit* const p = palette_->_vd_palette_unit;
  // Frame 1, kicked: one unit uploaded for both lists, one for the opaque list only.
  ASSERT_EQ(k->_setup(1), 1);
  ASSERT_EQ(h->_setup(0), 1);
  ASSERT_EQ(h->_sendVram(2), 1);
  KeepTheGsBusy();
  // Frame 2, dropped: the second unit's translucent upload, a set, a palette and a frame buffer.
  DropFrame([&] {
    ASSERT_EQ(h->_sendVram(4), 1);
    EXPECT_TRUE(h->Has(U::kSettled));
    ASSERT_EQ(set._setup(1), 1);
    ASSERT_EQ(indexed_._vd_texunit->_setup(1), 1);
    EXPECT_TRUE(p->GetStatus() & _vdPaletteUnit::kStatusUploaded);
    ASSERT_EQ(frame_buffer._vd_texunit->_setup(1), 1);
  });
  EXPECT_EQ(k->GetStatus() & kBoth, kBoth);         // its upload reached the GS before
  EXPECT_EQ(h->GetStatus() & kBoth, U::kQueuedOpaque);  // the opaque upload was kicked
  for (s32 i = 0; i < set._vd_num_surface; ++i) {
    EXPECT_EQ(set._vd_tu[i]->GetStatus() & (kBoth | U::kLoaded), U::kLoaded) << i;
  }
  EXPECT_FALSE(p->GetStatus() & _vdPaletteUnit::kStatusUploaded);
  // A frame-buffer texture sends nothing: the drop leaves it as it was.
  EXPECT_EQ(frame_buffer._vd_texunit->GetStatus() & kBoth, kBoth);

  // The next frame that reaches the GS sends them again; the one after sends nothing more.
  gs::HoldFinish(false);
  ASSERT_EQ(set._setup(1), 1);
  ASSERT_EQ(h->_sendVram(4), 1);
  for (s32 i = 0; i < set._vd_num_surface; ++i) EXPECT_EQ(set._vd_tu[i]->GetStatus() & kBoth, kBoth) << i;
  EXPECT_EQ(h->GetStatus() & kBoth, kBoth);
  set.Destroy();
}

class DroppedFrameTextureCase;

struct DroppedCase {
  const char* name;
  // Records the drawing of the case in the environment.
  void (*draw)(DroppedFrameTextureCase&);
  // The unit the drawing sets up.
  U* (*unit)(DroppedFrameTextureCase&);
  // The marks the unit carries once its upload reached the GS: both lists, or the one it draws in.
  u32 drawn_marks;
  // Where the texels land: quad origin and cell size in pixels and GS lines.
  u32 x0, y0, w, h;
};

class DroppedFrameTextureCase : public DroppedFrameTexture, public testing::WithParamInterface<DroppedCase> {
 public:
  VdEnv& Env() { return env(); }
  VdTextureSurface& Direct() { return direct_; }
  VdTextureSurface& Indexed() { return indexed_; }
  VdTexture& Set() { return set_; }
};

TEST_P(DroppedFrameTextureCase, ShowsInTheNextFrameThatReachesTheGs) {
  const DroppedCase& c = GetParam();
  U* unit = c.unit(*this);
  KeepTheGsBusy();
  DropFrame([&] { c.draw(*this); });
  // The set-up's upload went with the dropped lists: the unit keeps its GS memory but is not
  // marked as uploaded for either list.
  EXPECT_TRUE(unit->Has(U::kLoaded));
  EXPECT_FALSE(unit->Has(U::kSettled));
  EXPECT_FALSE(unit->Has(U::kQueuedOpaque));
  EXPECT_FALSE(unit->Has(U::kQueuedTrans));

  gs::HoldFinish(false);  // the GS finishes the lists before
  EXPECT_EQ(GsStatus(), 3);
  c.draw(*this);
  DrawFrame(kBackground);
  EXPECT_EQ(unit->GetStatus() & (U::kSettled | U::kQueuedOpaque | U::kQueuedTrans), c.drawn_marks);
  ExpectTexels(c.x0, c.y0, c.w, c.h);

  // Settled now: the next frame draws it again without another upload.
  c.draw(*this);
  DrawFrame(kBackground);
  ExpectTexels(c.x0, c.y0, c.w, c.h);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DroppedFrameTextureCase,
    testing::Values(
        // The graphics library's 2D path sets the unit up with its upload for both lists.
        DroppedCase{"Surface2D",
                    [](DroppedFrameTextureCase& s) {
                      s.Env().SetIgnoreCamera();
                      s.Env().SetTextureSurface(&s.Direct());
                      Quad2D();
                    },
                    [](DroppedFrameTextureCase& s) { return s.Direct()._vd_texunit; },
                    kBoth, 100, 50, 80, 40},
        // An indexed image whose colours come from a palette uploaded at every set-up.
        DroppedCase{"IndexedSurfaceWithPalette",
                    [](DroppedFrameTextureCase& s) {
                      s.Env().SetIgnoreCamera();
                      s.Env().SetTextureSurface(&s.Indexed());
                      Quad2D();
                    },
                    [](DroppedFrameTextureCase& s) { return s.Indexed()._vd_texunit; },
                    kBoth, 100, 50, 80, 40},
        // The renderer's 3D strip: x, y in -8..8 at z = -100 cover pixels 280..360, lines 92..132.
        DroppedCase{"Surface3D",
                    [](DroppedFrameTextureCase& s) {
                      s.Env().SetTextureSurface(&s.Direct());
                      const VdTextureVertex v[4] = {{-8, 8, -100, 0, 0, kWhite}, {-8, -8, -100, 0, 1, kWhite},
                                                    {8, 8, -100, 1, 0, kWhite}, {8, -8, -100, 1, 1, kWhite}};
                      ASSERT_EQ(VdPolygon3DDrawStrip(v, 4, 0), 1);
                    },
                    [](DroppedFrameTextureCase& s) { return s.Direct()._vd_texunit; },
                    kBoth, 280, 92, 20, 10},
        // A particle of a texture set: the renderer loads the unit without sending and then
        // queues the upload for the list it draws in.
        DroppedCase{"SetParticle",
                    [](DroppedFrameTextureCase& s) {
                      s.Env().SetTexture(&s.Set());
                      // Half extents 8 x 8 at z = -100 around the centre: pixels 280..360, lines 92..132.
                      const VdParticleVertex p[1] = {{0, 0, -100, 8, 8, 0, 0, 1, 1, kWhite, 0, 0}};
                      ASSERT_EQ(VdParticle3DDraw(p, 1, 0), 1);
                    },
                    [](DroppedFrameTextureCase& s) { return s.Set()._vd_tu[0]; },
                    U::kQueuedOpaque, 280, 92, 20, 10}),
    [](const testing::TestParamInfo<DroppedCase>& i) { return std::string(i.param.name); });

}  // namespace
