// Simple per-strip render state: prim bits, texture function and pixel test by strip flags, the
// GIF tag writers of strips and fans, the strip colour table, and the ALPHA_1 setting of plain
// untextured strips.
#include <gtest/gtest.h>

#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimple.h"
#include "quova/qvContext.h"
#include "quova/xpsContext.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/cnk_list_builder.h"
#include "support/quova/chunk_scene.h"

namespace {

// TFX is the two-bit field at bits 35 and 36 of TEX0: 0 is MODULATE, 3 is HIGHLIGHT2. It is read
// from the context image, where a pending setting shows before it is sent to the GS.
u32 Tfx() { return static_cast<u32>(xps_current_ctx_main->reg[XPS_REG_TEX0].data >> 35) & 3; }
u64 PixelTest() { return xps_current_ctx_main->reg[XPS_REG_TEST].data; }

TEST(SimpleState, PrimTextureFunctionAndTestByFlags) {
  chunktest::ChunkScene scene;
  struct Case {
    u32 flags;
    f32 alpha;
    u32 control;
    u32 prim, tfx;
    u64 test;
  };
  // Prim 0x08 is Gouraud and 0x40 is blending, so 0x28 gives 0x40: flag 0x20 takes Gouraud away
  // and 0x08 adds blending. Test 0x5000D lets only alpha above 0 through, while 0x50002 leaves the
  // alpha test off; both keep the depth test at GEQUAL. Flag 0x08 gets the alpha test at alpha 1
  // but not at 0.5.
  const Case cases[] = {
      {0x00, 1.0f, 0, 0x08, 3, 0x50002},
      {0x08, 1.0f, 0, 0x48, 0, 0x5000D},
      {0x08, 0.5f, 0, 0x48, 0, 0x50002},
      {0x28, 1.0f, 0, 0x40, 0, 0x5000D},
      {0x04, 1.0f, 0, 0x08, 3, 0x50002},
      {0x0C, 1.0f, 0, 0x48, 3, 0x5000D},
      {0x02, 1.0f, 0, 0x08, 0, 0x50002},
      {0x08, 1.0f, QV_CTL_PUNCH_THROUGH, 0x48, 0, 0x5000D},
      {0x00, 1.0f, QV_CTL_PUNCH_THROUGH, 0x08, 3, 0x50002},
  };
  for (const Case& c : cases) {
    qvControl3D(c.control);
    const f32 argb[4] = {c.alpha, 1, 1, 1};
    const f32 spec[4] = {0, 0.3f, 0.6f, 0.9f};
    qvCnkSimpleVu0StartVertexIntensity(c.flags, argb, spec);
    EXPECT_EQ(_qv_simple_ps2_prim_flag_, c.prim) << c.flags;
    EXPECT_EQ(Tfx(), c.tfx) << c.flags;
    EXPECT_EQ(PixelTest(), c.test) << c.flags << " " << c.alpha;
    // Both input arrays start with alpha, while the vectors hold it in w. The four unequal
    // specular values show which element lands in x: 0.6 is element 2.
    EXPECT_FLOAT_EQ(_qv_simple_lspec_vec.x, 0.6f);
    EXPECT_EQ(_qv_simple_lcolor_vec.w, c.alpha);
  }
}

TEST(SimpleState, GifTagWriters) {
  chunktest::ChunkScene scene;
  _qv_simple_ps2_prim_flag_ = 0x08;
  struct Case {
    u128* (*write)(u128*, int, int);
    int n, fge;
    u32 prim, nreg;
    u64 regs;
  };
  // The fog bit 0x20 follows bit 1 of fge, not any non-zero value: 2 and 3 set it, 1 does not. Fan
  // 5 + Gouraud 8 + fog 0x20 gives 0x2D. The register list names XYZF2 (4) last even without fog.
  const Case cases[] = {
      {qvCnkSimplePolygonWriteGifTagFanEx, 5, 2, 0x2D, 2, 0x41},
      {qvCnkSimplePolygonWriteGifTagEx, 7, 0, 0x0C, 2, 0x41},
      {qvCnkSimpleTextureWriteGifTagEx, 3, 1, 0x1C, 3, 0x412},
      {qvCnkSimpleTextureWriteGifTagFanEx, 4, 3, 0x3D, 3, 0x412},
  };
  for (const Case& c : cases) {
    u128 q{};
    // The writer returns the address it was given, so a caller has to step past the tag itself.
    EXPECT_EQ(c.write(&q, c.n, c.fge), &q);
    const gs::GifTag t{q.lo, q.hi};
    EXPECT_EQ(t.NLOOP(), static_cast<u32>(c.n));
    EXPECT_FALSE(t.EOP());
    EXPECT_TRUE(t.PRE());
    EXPECT_EQ(t.PRIM(), c.prim);
    EXPECT_EQ(t.FLG(), 0u);
    EXPECT_EQ(t.NREG(), c.nreg);
    EXPECT_EQ(q.hi, c.regs);
  }
}

// The strip colour each kind of strip hands to the vector-unit set-up.
TEST(SimpleState, StripColourTable) {
  chunktest::ChunkScene scene;
  // Red and green tell lit from unlit, because the material is 1 there and the light is not. Blue
  // tells the material from white, because the light is 1 there.
  qvCnkSetSimpleLightColor(0.5f, 0.25f, 1.0f);
  // The polygon list is walked without a vertex list, so the test sets what a vertex reader would
  // leave: lit vertices rather than packed colours, and three of them counted.
  simple_vert_col_flag = 1;
  _qv_cnk_clip_vtx_ = 3;
  auto* vb = static_cast<QVS_CNK_VBUF*>(scene.Vbuf());
  struct Case {
    const char* what;
    u32 type;
    u8 flags;
    u32 control;
    f32 r, g, b;
  };
  // Material diffuse (a, r, g, b) = (0x80, 0xFF, 0xFF, 0x33) / 255.
  const f32 m = 0x33 / 255.0f;
  // The flag that turns the light colour off depends on the kind of strip: 0x04 for plain
  // untextured ones, 0x01 for environment-mapped and textured ones. The white switch replaces only
  // the material, so a lit strip keeps its light colour.
  const Case cases[] = {
      {"untextured, lit", 64, 0x00, 0, 0.5f, 0.25f, m},
      {"untextured, 0x01 still lit", 64, 0x01, 0, 0.5f, 0.25f, m},
      {"untextured, 0x04 unlit", 64, 0x04, 0, 1, 1, m},
      {"environment, 0x01 unlit", 64, 0x41, 0, 1, 1, m},
      {"environment, 0x04 lit", 64, 0x44, 0, 0.5f, 0.25f, m},
      {"textured, lit", 65, 0x00, 0, 0.5f, 0.25f, m},
      {"textured, 0x01 unlit", 66, 0x01, 0, 1, 1, m},
      {"textured, white", 65, 0x00, QV_CTL_VERTEX_COLOR_WHITE, 0.5f, 0.25f, 1},
      {"textured, white and unlit", 65, 0x01, QV_CTL_VERTEX_COLOR_WHITE, 1, 1, 1},
  };
  for (const Case& c : cases) {
    qvControl3D(c.control);
    fixture::PolygonList p;
    // Type 64 entries are bare vertex indices; the textured types take an index followed by two
    // texture coordinates.
    const std::vector<s16> e = c.type == 64 ? std::vector<s16>{0, 1, 2} : std::vector<s16>{0, 0, 0, 1, 0, 0, 2, 0, 0};
    p.Material(0x11, 0, 0x80FFFF33).Strip(c.type, c.flags, {{3, e}});
    fixture::EeImage img(p.Build());
    qvCnkSimplePlist(img.As<s16>(), 0, vb);
    EXPECT_FLOAT_EQ(_qv_simple_lcolor_vec.x, c.r) << c.what;
    EXPECT_FLOAT_EQ(_qv_simple_lcolor_vec.y, c.g) << c.what;
    EXPECT_FLOAT_EQ(_qv_simple_lcolor_vec.z, c.b) << c.what;
    EXPECT_FLOAT_EQ(_qv_simple_lcolor_vec.w, 0x80 / 255.0f) << c.what;
    // Bit 0x10 is set in the stored flags even though no case passes it.
    EXPECT_EQ(_qv_simple_strip_flag, c.flags | 0x10u) << c.what;
  }
}

TEST(SimpleState, AmbientAndFlatShadingByFlags) {
  chunktest::ChunkScene scene;
  qvCnkSetSimpleLightIntensity(1, 0.3f);
  simple_vert_col_flag = 1;
  _qv_cnk_clip_vtx_ = 3;
  struct Case {
    u8 flags;
    f32 amb;
    s32 flat;
  };
  // Flag 0x01 wins over 0x04: 0x05 gives ambient 1, where 0x04 alone gives 0. Without either, the
  // ambient set above (0.3) is used. Flat shading comes from 0x20 alone, as 0x05 leaves it off.
  for (const Case c : {Case{0x00, 0.3f, 0}, Case{0x04, 0, 0}, Case{0x05, 1, 0}, Case{0x21, 1, 1}}) {
    fixture::PolygonList p;
    p.Strip(64, c.flags, {{3, {0, 1, 2}}});
    fixture::EeImage img(p.Build());
    qvCnkSimplePlist(img.As<s16>(), 0, static_cast<QVS_CNK_VBUF*>(scene.Vbuf()));
    EXPECT_FLOAT_EQ(_qv_simple_uva_vec.w, c.amb) << int(c.flags);
    EXPECT_EQ(_qv_flat_model_flag_, c.flat) << int(c.flags);
  }
}

TEST(SimpleState, PlainUntexturedStripsSetAlphaOne) {
  chunktest::ChunkScene scene;
  simple_vert_col_flag = 1;
  _qv_cnk_clip_vtx_ = 3;
  // Blend attribute 0x05 in bits 8-13 of the material header's high byte.
  fixture::PolygonList p;
  p.Material(0x11, 0x05, 0xFFFFFFFF).Strip(64, 0x00, {{3, {0, 1, 2}}});
  fixture::EeImage img(p.Build());
  qvCnkSimplePlist(img.As<s16>(), 0, static_cast<QVS_CNK_VBUF*>(scene.Vbuf()));
  // No store buffers are open here, so the setting is written to the GS at once and can be read
  // back without a flush. The material's blend attribute, 5, is the index into the table.
  EXPECT_EQ(gs::ReadRegister(gs::ALPHA_1), _qv_blend_mode_table_ps2_[5]);
}

}  // namespace
