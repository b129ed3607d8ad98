// The renderer's texture selection on a running frame loop: which unit a texture id names under
// each selection, the GS context it yields (renderer mip-map L and K, palette place), residency
// set-up on selection, the store buffers a model's textures go to under forced blending, and the
// set-up and upload of a primitive's texture.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "gravenor/gv_model.h"
#include "gravenor/gv_system.h"
#include "gravenor/gv_texture.h"
#include "quova/qvTexMem.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_texture.h"

namespace {

using veldratest::FrameRunner;
using veldratest::PrintCapture;
using U = _vdTextureUnit;

// Palette addresses reach TEX0 in units of 256 bytes, so this one appears there as 0x2F00.
constexpr u32 kPaletteAddr = 0x2F0000;
// One MiB, placed at 0x300000 so that it ends with the 4 MiB of GS local memory. The palette
// address lies 64 KiB below its start.
constexpr u32 kArea = 0x100000;

// Gives each test a texture system with three units in a set and one unit on its own. The
// selection and the renderer blocks are globals, so the fixture saves, clears and restores them
// around each test.
class TextureSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two addresses and the management tables are in place before VdTextureSystemInit starts
    // the system that uses them.
    qvSetPaletteAddr(kPaletteAddr);
    qvSetTexAddr(0x400000 - kArea);
    qvInitTextureEx(manage_.data(), 64, system_.data(), 64);
    ASSERT_EQ(VdTextureSystemInit(nullptr), 1);
    // Tests write mip-map values and forced-blend flags straight into these blocks; the copies let
    // TearDown put them back.
    saved_context_ = _gvSystemContext;
    saved_parameter_ = _gvSystemParameter;
    GvTextureUnitSet(nullptr);
    for (auto& s : surfaces_) ASSERT_EQ(s.Create(32, 32, 0x2002, nullptr, nullptr, 0), 1);
    const VdTextureSurface* all[] = {&surfaces_[0], &surfaces_[1], &surfaces_[2]};
    ASSERT_EQ(set_.Create(all, 3), 1);
    ASSERT_EQ(single_.Create(32, 32, 0x2002, nullptr, nullptr, 0), 1);
  }
  // Takes things down in the reverse order of use: the selection goes before the units it may
  // name, and the set before the surfaces whose units it lists.
  void TearDown() override {
    GvTextureUnitSet(nullptr);
    _gvSystemContext = saved_context_;
    _gvSystemParameter = saved_parameter_;
    set_.Destroy();
    for (auto& s : surfaces_) s.Destroy();
    single_.Destroy();
    VdTextureSystemFinish();
    // The vectors are freed with the fixture, so the library must drop its pointers to them here.
    qvInitTextureEx(nullptr, 0, nullptr, 0);  // the tables are this fixture's
  }
  // Valid for 0 to 2, as nothing checks the index.
  U* Unit(int i) { return set_._vd_tu[i]; }
  // Runs `body` inside one render of one frame.
  void InFrame(const std::function<void()>& body) {
    runner_.Begin();
    runner_.Render(body);
    runner_.End();
  }
  // The answer for "no texture" is a context with all four registers zero.
  static bool IsZero(const GvTextureContext& c) { return !c.tex0 && !c.tex1 && !c.miptbp1 && !c.miptbp2; }

  // As a member it is built before SetUp runs, so the frame system is up when the texture system
  // starts. Being declared first, it is also destroyed after the other members.
  FrameRunner runner_;
  std::vector<QVS_TEXMANAGE> manage_ = std::vector<QVS_TEXMANAGE>(64);
  std::vector<QVS_TEXSYSTEM> system_ = std::vector<QVS_TEXSYSTEM>(64);
  GvSystemContext saved_context_{};
  GvSystemParameter saved_parameter_{};
  VdTextureSurface surfaces_[3];
  VdTextureSurface single_;
  VdTexture set_;
};

// Calls the context builder directly with made-up registers, so that each bit it replaces or keeps
// can be checked without a frame.
TEST_F(TextureSelection, UnitContextTakesTheRendererMipmapAndThePalettePlace) {
  std::vector<u16> colours(256, 0x7FFF);
  VdPalette pal(1, 256, colours.data());  // 16-bit colours: CPSM 2
  VdTextureSurface indexed;
  ASSERT_EQ(indexed.Create(32, 32, 0x900, nullptr, nullptr, 0), 1);
  ASSERT_EQ(indexed._vd_texunit->_setPalette(&pal), 1);
  struct Case {
    U* unit;
    u32 l, k;
    u64 tex0, tex1;
  };
  // All-ones input exposes bits that should have been cleared as well as bits that should be set.
  // In the indexed row, 0x2F00 << 37 and 2 << 51 fill an otherwise cleared field, giving 0x15E000
  // within the upper word 0xFF95E01F.
  const u64 ones = ~u64{0};
  const Case cases[] = {
      // Direct colour: TEX0 as the unit has it; TEX1 keeps bits 0-9, L at 19, K at 32.
      {single_._vd_texunit, 1, 0xF70, ones, 0x0000'0F70'0008'03FFull},
      {single_._vd_texunit, 0, 0, ones, 0x3FF},
      {single_._vd_texunit, 3, 0xFFF, ones, 0x0000'0FFF'0018'03FFull},
      // Indexed: CBP = 0x2F0000 / 256 at bit 37, CPSM 2 at bit 51, the rest of 37-54 cleared.
      {indexed._vd_texunit, 0, 0xF70, 0xFF95'E01F'FFFF'FFFFull, 0x0000'0F70'0000'03FFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    c.unit->_vd_texture_context = {ones, ones, 0x1234, 0x5678};
    // L and K are taken from the renderer context. For example, L 3 becomes 0x180000 at bit 19,
    // and K 0xFFF fills the bits from 32 up.
    _gvSystemContext.mipmap_l = c.l;
    _gvSystemContext.mipmap_k = c.k;
    GvTextureContext ctx{};
    _gvTextureGetTextureUnitContext(&ctx, c.unit);
    EXPECT_EQ(ctx.tex0, c.tex0);
    EXPECT_EQ(ctx.tex1, c.tex1);
    EXPECT_EQ(ctx.miptbp1, 0x1234u);
    EXPECT_EQ(ctx.miptbp2, 0x5678u);
  }
  // Drops the made-up register values so that they do not stay in the units after the test.
  indexed._vd_texunit->_vd_texture_context = {};
  single_._vd_texunit->_vd_texture_context = {};
}

// A selection changes what an id means. With the whole set the id is an index, with one surface
// chosen that surface becomes id 0 and others find nothing, and with a single unit the id is
// ignored.
TEST_F(TextureSelection, TextureIdNamesTheUnitOfTheSelection) {
  InFrame([&] {
    // Set-up gives each unit a nonzero TEX0, so a hit can be told from a zero context. Inside the
    // lambda a failed ASSERT leaves the lambda only, not the whole test.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Unit(i)->_setup(1), 1);
    ASSERT_EQ(single_._vd_texunit->_setup(1), 1);
    const U* none = nullptr;
    struct Case {
      const char* what;
      std::function<void()> select;
      int texid;
      const U* expect;
    };
    // The selections are stored as functions because they act on one global; each has to run just
    // before its own lookup and not while the table is built.
    const Case cases[] = {
        {"whole set, id 0", [&] { GvTextureSetPrimitive(&set_); }, 0, Unit(0)},
        {"whole set, id 2", [&] { GvTextureSetPrimitive(&set_); }, 2, Unit(2)},
        {"whole set, id past the set", [&] { GvTextureSetPrimitive(&set_); }, 3, none},
        {"whole set, negative id", [&] { GvTextureSetPrimitive(&set_); }, -1, none},
        {"surface 1, id 0", [&] { GvTextureSurfaceSet(&set_, 1); }, 0, Unit(1)},
        {"surface 1, id 1", [&] { GvTextureSurfaceSet(&set_, 1); }, 1, none},
        {"surface past the set", [&] { GvTextureSurfaceSet(&set_, 3); }, 0, none},
        {"negative surface reads the whole set", [&] { GvTextureSurfaceSet(&set_, -1); }, 1, Unit(1)},
        {"single unit, any id", [&] { GvTextureUnitSet(single_._vd_texunit); }, 7, single_._vd_texunit},
        {"model set", [&] { GvSetModelTexture(nullptr, &set_); }, 2, Unit(2)},
        {"nothing", [&] { GvTextureUnitSet(nullptr); }, 0, none},
        {"set cleared", [&] { GvTextureSetPrimitive(nullptr); }, 0, none},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      c.select();
      // Filled with ones, so the zero result must be written and cannot be left over.
      GvTextureContext ctx{1, 1, 1, 1};
      GvTextureGetContext(&ctx, c.texid);
      if (!c.expect) {
        EXPECT_TRUE(IsZero(ctx));
      } else {
        EXPECT_NE(ctx.tex0, 0u);
        EXPECT_EQ(ctx.tex0, c.expect->_vd_texture_context.gs_tex0);
      }
    }
  });
}

// Selecting a whole set loads nothing, since it is not yet known which ids will be used. Choosing
// one surface or one unit names the texture, so that one is set up at once and its neighbours are
// left alone.
TEST_F(TextureSelection, SelectingASurfaceOrUnitMakesItResident) {
  InFrame([&] {
    GvTextureSetPrimitive(&set_);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Unit(i)->Has(U::kLoaded)) << i;
    GvTextureSurfaceSet(&set_, 1);
    EXPECT_TRUE(Unit(1)->Has(U::kLoaded | U::kSettled));
    EXPECT_FALSE(Unit(0)->Has(U::kLoaded));
    EXPECT_FALSE(Unit(2)->Has(U::kLoaded));
    GvTextureUnitSet(single_._vd_texunit);
    EXPECT_TRUE(single_._vd_texunit->Has(U::kSettled));
  });
}

// Textures must go to the store buffer their bodies are drawn in, or a body could be drawn before
// its texture arrives. The mapping here matches the one that the model drawing tests check for
// bodies.
TEST_F(TextureSelection, ModelTexturesFollowTheirBodiesUnderForcedBlending) {
  std::vector<s16> opaque_list{0}, trans_list{1, 2};
  GvModel model{};
  model.num_texture_list_opaque = 1;
  model.texture_list_opaque = opaque_list.data();
  model.num_texture_list_trans = 2;
  model.texture_list_trans = trans_list.data();
  struct Case {
    bool force;
    u32 blend;
    bool opaque_to_trans, trans_to_opaque;
  };
  // The first row has mode 1 without the flag, showing that the mode counts only while forcing is
  // on. Mode 1 sends all to the translucent buffer, 0 and 2 send all to the opaque one, and 3
  // leaves the lists as they are.
  const Case cases[] = {
      {false, 1, false, false}, {true, 1, true, false}, {true, 0, false, true},
      {true, 2, false, true},   {true, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.force << " " << c.blend);
    _gvSystemParameter.control_flag = c.force ? u32{GV_CONTROL_BLEND} : 0u;
    _gvSystemParameter.control_blend = c.blend;
    InFrame([&] {
      GvSetModelTexture(&model, &set_);
      const U* opaque_unit = Unit(0);
      EXPECT_EQ(opaque_unit->Has(U::kQueuedOpaque), !c.opaque_to_trans);
      EXPECT_EQ(opaque_unit->Has(U::kQueuedTrans), c.opaque_to_trans);
      for (int i : {1, 2}) {
        EXPECT_EQ(Unit(i)->Has(U::kQueuedTrans), !c.trans_to_opaque) << i;
        EXPECT_EQ(Unit(i)->Has(U::kQueuedOpaque), c.trans_to_opaque) << i;
      }
      // The model's set is selected whole.
      GvTextureContext ctx{};
      GvTextureGetContext(&ctx, 2);
      EXPECT_EQ(ctx.tex0, Unit(2)->_vd_texture_context.gs_tex0);
      // Unloading makes the next row set up and queue the same units afresh.
      for (int i = 0; i < 3; ++i) Unit(i)->_unloadVram();
    });
  }
}

// The model lists texture 0 but gets no set to look it up in. That must be harmless, and it must
// also replace the earlier selection.
TEST_F(TextureSelection, ModelWithoutSetClearsTheSelectionAndQueuesNothing) {
  std::vector<s16> list{0};
  GvModel model{};
  model.num_texture_list_opaque = 1;
  model.texture_list_opaque = list.data();
  InFrame([&] {
    // Gives the model call something to clear; with nothing selected the zero context would prove
    // nothing.
    GvTextureUnitSet(single_._vd_texunit);
    GvSetModelTexture(&model, nullptr);
    GvTextureContext ctx{1, 1, 1, 1};
    GvTextureGetContext(&ctx, 0);
    EXPECT_TRUE(IsZero(ctx));
    EXPECT_FALSE(Unit(0)->Has(U::kLoaded));
  });
}

// A selected set that is destroyed leaves the selection: the set built after it in the same
// storage (as a new package's set takes a freed one's place) is not what texture 0 names.
TEST_F(TextureSelection, ADestroyedSetLeavesTheSelection) {
  // Covers the three ways a set can become the selection, as each has to be undone when that set
  // is destroyed.
  const std::pair<const char*, std::function<void(VdTexture*)>> selections[] = {
      {"whole set", [](VdTexture* s) { GvTextureSetPrimitive(s); }},
      {"surface 0", [](VdTexture* s) { GvTextureSurfaceSet(s, 0); }},
      {"model set", [](VdTexture* s) { GvSetModelTexture(nullptr, s); }},
  };
  const VdTextureSurface* all[] = {&surfaces_[0], &surfaces_[1], &surfaces_[2]};
  for (const auto& row : selections) {
    SCOPED_TRACE(row.first);
    // A plain reference: clang 14 does not let a lambda capture a structured binding.
    const std::function<void(VdTexture*)>& select = row.second;
    // Reusing one block gives both sets the same address, so a selection that kept its old pointer
    // would find the new set's unit 0.
    alignas(VdTexture) unsigned char storage[sizeof(VdTexture)];
    auto* gone = new (storage) VdTexture;
    ASSERT_EQ(gone->Create(all, 1), 1);
    InFrame([&] {
      select(gone);
      // Placement new needs an explicit destructor call, and this call is what must remove the set
      // from the selection.
      gone->~VdTexture();
      auto* next = new (storage) VdTexture;
      ASSERT_EQ(next->Create(all, 3), 1);
      ASSERT_EQ(next->_vd_tu[0]->_setup(1), 1);
      // Shows that unit 0 of the new set has a real context, so a zero result below can only mean
      // that nothing is selected.
      ASSERT_NE(next->_vd_tu[0]->_vd_texture_context.gs_tex0, 0u);
      GvTextureContext ctx{1, 1, 1, 1};
      GvTextureGetContext(&ctx, 0);
      EXPECT_TRUE(IsZero(ctx));
      next->~VdTexture();
    });
  }
}

TEST_F(TextureSelection, PrimitiveTextureIsSetUpAndQueuedInItsBuffer) {
  VdTextureSurface huge;  // 2 MiB: larger than the whole texture area
  ASSERT_EQ(huge.Create(1024, 512, 0x2002, nullptr, nullptr, 0), 1);
  InFrame([&] {
    GvTextureContext ctx{};
    GvTextureSetPrimitive(&set_);
    // Unlike the plain lookup, this call loads the unit that the id names and queues its upload in
    // the given buffer, all before returning the context.
    GvTextureGetContextPrimitive(&ctx, 1, GV_BUFFER_TRANS);
    EXPECT_TRUE(Unit(1)->Has(U::kLoaded | U::kQueuedTrans));
    EXPECT_FALSE(Unit(1)->Has(U::kQueuedOpaque));
    EXPECT_NE(ctx.tex0, 0u);
    EXPECT_EQ(ctx.tex0, Unit(1)->_vd_texture_context.gs_tex0);
    EXPECT_FALSE(Unit(0)->Has(U::kLoaded));

    GvTextureGetContextPrimitive(&ctx, 3, GV_BUFFER_OPAQUE);  // past the set
    EXPECT_TRUE(IsZero(ctx));

    GvTextureUnitSet(single_._vd_texunit);
    // Selecting the unit has already loaded it. Unloading it again leaves the set-up to the
    // primitive call, which is what this step checks.
    single_._vd_texunit->_unloadVram();
    GvTextureGetContextPrimitive(&ctx, 9, GV_BUFFER_OPAQUE);
    EXPECT_TRUE(single_._vd_texunit->Has(U::kQueuedOpaque));
    EXPECT_FALSE(single_._vd_texunit->Has(U::kQueuedTrans));
    EXPECT_EQ(ctx.tex0, single_._vd_texunit->_vd_texture_context.gs_tex0);

    GvTextureUnitSet(nullptr);
    ctx = {1, 1, 1, 1};
    GvTextureGetContextPrimitive(&ctx, 0, GV_BUFFER_OPAQUE);
    EXPECT_TRUE(IsZero(ctx));

    // A unit that cannot be loaded gives a zero context.
    PrintCapture out;
    // Starts the unit with empty registers, so the zero context below is not affected by old
    // contents.
    huge._vd_texunit->_vd_texture_context = {};
    GvTextureUnitSet(nullptr);
    GvTextureSetPrimitive(nullptr);
    ctx = {1, 1, 1, 1};
    _vdTextureUnit* hu = huge._vd_texunit;
    GvTextureUnitSet(hu);  // its own set-up fails too
    // The failed unit is still selected, so this call tries the set-up once more and has to return
    // zeros instead of a context without texture data behind it.
    GvTextureGetContextPrimitive(&ctx, 0, GV_BUFFER_OPAQUE);
    EXPECT_TRUE(IsZero(ctx));
    EXPECT_FALSE(hu->Has(U::kLoaded));
    EXPECT_NE(out.Text().find("GS local memory full."), std::string::npos);
  });
  // The large surface is local to this test and is destroyed on return, so the selection must let
  // go of its unit first.
  GvTextureUnitSet(nullptr);
}

}  // namespace
