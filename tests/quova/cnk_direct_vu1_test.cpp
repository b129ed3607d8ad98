// The Direct VU1 programs end to end: chunk models compiled into Direct blocks, called into the
// store buffers with a program packet, a texture list and a draw environment, run by VU1 and
// drawn by the software GS; pixels checked against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "gs/gs.h"
#include "gs/gs_regs.h"
#include "quova/qvChunk.h"
#include "quova/qvCnkDirect.h"
#include "quova/qvCnkDirectPacket.h"
#include "quova/qvCnkMultiLight.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvContext.h"
#include "quova/qvMatrix.h"
#include "quova/qvStoreBuffer.h"
#include "quova/xpsContext.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/gif_recorder.h"
#include "support/quova/chunk_scene.h"
#include "support/quova/texture_fixture.h"
#include "vu/vu.h"

namespace {

using fixture::PolygonList;
using fixture::StripSpec;
using fixture::TreeImage;
using fixture::VertexList;

// Two 8x8 PSMCT32 textures at blocks 64 and 96 (pages 2 and 3), modulated, alpha from the texel.
constexpr u32 kTexBlock[2] = {64, 96};
constexpr u64 Tex0(u32 block) {
  return u64{block} | u64{1} << 14 | u64{3} << 26 | u64{3} << 30 | u64{1} << 34;
}
constexpr u32 kTexel0 = 0x80102030;  // texture 0: one colour
constexpr u32 kTexelLeft = 0x80C08040, kTexelRight = 0x80204080;  // texture 1: left and right half

enum : u32 { kNoFogPlain, kFog, kXy, kFogXy };
u128* Program(u32 which) {
  u128* const p[] = {_qv_ps2_vu1_code_, _qv_ps2_vu1_code_fog_, _qv_ps2_vu1_code_xy_, _qv_ps2_vu1_code_fog_xy_};
  return p[which];
}

u32 Channel(u32 c, int k) { return (c >> (8 * k)) & 0xFF; }

// A quad of one 4-vertex strip with normals toward the viewer (+z), corners (±h, ±h, z),
// coordinates s, t from 0 to 1 across it, texture 1 and a white material.
struct Quad {
  std::unique_ptr<TreeImage> tree;
  explicit Quad(f32 h = 1, f32 z0 = 0, f32 z1 = 0, u32 tex = 1) {
    VertexList v;
    v.Chunk(41, 0, 0);
    v.VN({-h, h, z0}, {0, 0, 1}).VN({-h, -h, z1}, {0, 0, 1}).VN({h, h, z0}, {0, 0, 1}).VN({h, -h, z1}, {0, 0, 1});
    StripSpec s{4, {0, 0, 0, 1, 0, 255, 2, 255, 0, 3, 255, 255}};
    PolygonList p;
    p.Material(0x11, 0, 0xFFFFFFFF).Texture(8, 0, static_cast<u16>(tex)).Strip(65, 0x00, {s});
    TreeImage::Node root{.flags = 0x07, .model = 0};
    tree = std::make_unique<TreeImage>(std::vector<TreeImage::Node>{root},
                                       std::vector<TreeImage::ModelSpec>{{v.Build(), p.Build(), {0, 0, 0}, 1}});
  }
  cnkobj* root() const { return tree->Root<cnkobj>(); }
};

class DirectVu1 : public ::testing::Test {
 protected:
  void SetUp() override {
    _qv_current_ctx_->_TEXLIST = &tex_.list;
    qvDirectRegisterVuPrograms();
    _qv_direct_debug_ = 0;
    qvControlDirect(0);
    qvSetDirectUvScroll(0, 0);
    qvSetDirectLightMode(QV_DIRECT_LIGHT_NONE);
    qvSetDirectLight(0, 0, -1);
    qvSetDirectLightIntensity(1, 0);
    qvSetDirectLightColor(1, 1, 1);
    for (u32 y = 0; y < 8; ++y) {
      for (u32 x = 0; x < 8; ++x) {
        gs::WritePixel(gs::PSMCT32, kTexBlock[0], 1, x, y, kTexel0);
        gs::WritePixel(gs::PSMCT32, kTexBlock[1], 1, x, y, x < 4 ? kTexelLeft : kTexelRight);
      }
    }
    // Two-qw texture list entries: TEX0, TEX1, MIPTBP1, MIPTBP2.
    std::memset(&texlist_, 0, sizeof texlist_);
    cnk::direct::WriteTexListTag(&texlist_, 4);
    for (u32 i = 0; i < 2; ++i) texlist_.texname.mipmap[i] = {Tex0(kTexBlock[i]), 0, 0, 0};
    OpenStoreBuffers();
    gs::WriteRegister(gs::TEST_1, 0x30000);  // depth test always, writes on
  }
  // The store buffers go down VIF1, whose programs draw the Direct blocks.
  void OpenStoreBuffers() {
    scene_.OpenStoreBuffers();
    qvSetStoreBufferDmaChannel(1);
  }
  void TearDown() override {
    _qv_current_ctx_->_TEXLIST = nullptr;
    _qv_direct_debug_ = 1;
    qvSetStoreBufferDmaChannel(2);
    qvControlDirect(0);
    qvSetDirectLightMode(QV_DIRECT_LIGHT_NONE);
  }

  QVS_DIRECT_HEAD* Compile(cnkobj* root, u32 flag) {
    const u32 size = qvCnkDirectObjectCompileSizePS2(root, flag);
    blocks_.emplace_back(size / 16 + 2);
    return qvCnkDirectObjectCompilePS2(root, blocks_.back().data(), flag);
  }

  // One draw in the rendering layer's order at the current matrix, then the frame.
  void Draw(QVS_DIRECT_HEAD* head, u32 program, bool texlist = true) {
    envs_.emplace_back();
    QVS_DIRECT_ENV& env = envs_.back();
    std::memset(static_cast<void*>(&env), 0, sizeof env);
    qvDirectDrawObjectPS2(&env, head, nullptr, nullptr);
    qvSetStoreBufferDataCall(Program(program), 6);
    if (texlist) qvSetStoreBufferDataCall(&texlist_, 6);
    qvDirectSetStoreBuffer(&env, 6);
  }
  void Flush() { scene_.Flush(); }
  // Frame (page 0) and Z buffer (page 1) back to zero.
  static void ClearFrame() {
    for (u32 page = 0; page < 2; ++page) {
      for (u32 y = 0; y < 32; ++y) {
        for (u32 x = 0; x < 64; ++x) gs::WritePixel(gs::PSMCT32, 32 * page, 1, x, y, 0);
      }
    }
  }

  static u32 Pixel(u32 x, u32 y) { return chunktest::ChunkScene::Pixel(x, y) & 0xFFFFFF; }
  // texel × colour / 128 per channel.
  static u32 Modulate(u32 texel, u32 colour) {
    u32 r = 0;
    for (int k = 0; k < 3; ++k) r |= std::min<u32>(255, Channel(texel, k) * colour >> 7) << (8 * k);
    return r;
  }
  static void ExpectNear(u32 got, u32 want, const char* what) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(static_cast<int>(Channel(got, k)), static_cast<int>(Channel(want, k)), 1)
          << what << std::hex << ": got 0x" << got << " want 0x" << want;
    }
  }

  chunktest::ChunkScene scene_;
  quovatest::TextureFixture tex_;
  QVS_DIRECT_TEXLIST texlist_;
  std::vector<std::vector<u128>> blocks_;
  std::vector<QVS_DIRECT_ENV> envs_ = std::vector<QVS_DIRECT_ENV>();
};

// Program packets: ret tag with the QWC of the rest, NOP, then MPG chunks of 256 instructions
// at 0, 0x100, 0x200, 0x300 and the remainder at 0x400, each after a NOP so that its code
// starts on a 64-bit boundary: chunk k's MPG is word 1 + 4 + 514·(k − 1) + 512 for k ≥ 1.
TEST(DirectVu1Packets, RetTagAndMpgChunksSizedByTheInstructionCounts) {
  const struct {
    u32 which;
    u32 qwc;
    u32 last;  // instructions of the chunk at 0x400
  } cases[] = {{kNoFogPlain, 556, 83}, {kFog, 614, 200}, {kXy, 528, 27}, {kFogXy, 547, 65}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "program " << c.which);
    const u32* w = reinterpret_cast<const u32*>(Program(c.which));
    EXPECT_EQ(w[0], 0x60000000u | c.qwc);
    EXPECT_EQ(w[1], 0u);
    EXPECT_EQ(w[2], 0u);
    EXPECT_EQ(w[3], 0x4A000000u);
    for (u32 k = 1; k < 5; ++k) {
      const u32 at = 4 + 512 + 514 * (k - 1);
      EXPECT_EQ(w[at], 0u) << "chunk " << k;
      EXPECT_EQ(w[at + 1], 0x4A000000u | (k == 4 ? c.last << 16 : 0) | (0x100 * k)) << "chunk " << k;
    }
    const u32 end = 4 + 512 + 514 * 3 + 2 + 2 * c.last;  // words up to the last instruction
    EXPECT_EQ((end + 3) / 4, 1 + c.qwc);
  }
  EXPECT_NE(std::memcmp(_qv_ps2_vu1_code_ + 1, _qv_ps2_vu1_code_fog_ + 1, 256), 0) << "the code identifies the program";
}

// The quad at depth 4 covers frame pixels 24..39 x 8..23 (screen centre at pixel (32, 16),
// projection scale 32): s runs 0..1 left to right.
TEST_F(DirectVu1, TexturedQuadIsTexelTimesVertexColourAndTheSwapSelectsTheTexture) {
  envs_.reserve(4);
  Quad q;
  QVS_DIRECT_HEAD* h = Compile(q.root(), 0x50);
  ASSERT_NE(h, nullptr);
  scene_.Translate(0, 0, -4);
  Draw(h, kNoFogPlain);
  Flush();
  ExpectNear(Pixel(26, 12), Modulate(kTexelLeft, 128), "left half");
  ExpectNear(Pixel(37, 20), Modulate(kTexelRight, 128), "right half");
  EXPECT_EQ(Pixel(22, 16), 0u) << "outside the quad";
  EXPECT_EQ(Pixel(32, 6), 0u) << "outside the quad";
}

// A model of one strip chunk of the given vertices (x, y, z), normals +z, coordinates 0.
std::unique_ptr<TreeImage> StripModel(const std::vector<std::array<f32, 3>>& pts, int chunks = 1) {
  VertexList v;
  v.Chunk(41, 0, 0);
  StripSpec s{static_cast<s16>(pts.size()), {}};
  for (size_t i = 0; i < pts.size(); ++i) {
    v.VN(pts[i], {0, 0, 1});
    s.entries.insert(s.entries.end(), {static_cast<s16>(i), 0, 0});
  }
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Texture(8, 0, 0);
  for (int c = 0; c < chunks; ++c) p.Strip(65, 0x00, {s});
  TreeImage::Node root{.flags = 0x07, .model = 0};
  return std::make_unique<TreeImage>(std::vector<TreeImage::Node>{root},
                                     std::vector<TreeImage::ModelSpec>{{v.Build(), p.Build(), {0, 0, 0}, 1}});
}

// With the fog programs F = clamp(fa + fb·q): fb 512 gives F 128 at depth 4 and 64 at depth 8;
// the GS blends (F·C + (255 − F)·FOGCOL) / 256.
TEST_F(DirectVu1, FogProgramBlendsTowardTheFogColourByDepth) {
  envs_.reserve(8);
  const f32 saved_fa = _qv_fog_fa_, saved_fb = _qv_fog_fb_;
  _qv_fog_fa_ = 0;
  _qv_fog_fb_ = 512;
  const u32 fogcol = 0x0000FF;  // red
  Quad q;
  QVS_DIRECT_HEAD* h = Compile(q.root(), 0x50);
  const struct {
    f32 depth;
    u32 program;
    u32 f;
  } cases[] = {{4, kFog, 128}, {8, kFog, 64}, {4, kNoFogPlain, 255}, {4, kFogXy, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << " program " << c.program);
    OpenStoreBuffers();
    ClearFrame();
    gs::WriteRegister(gs::FOGCOL, fogcol);
    scene_.Translate(0, 0, -c.depth);
    Draw(h, c.program);
    Flush();
    const u32 texel = Modulate(kTexelLeft, 128);
    u32 want = 0;
    for (int k = 0; k < 3; ++k) {
      const u32 ch = c.f == 255 ? Channel(texel, k) : (c.f * Channel(texel, k) + (255 - c.f) * Channel(fogcol, k)) >> 8;
      want |= ch << (8 * k);
    }
    // The quad's upper-left quarter: pixel (30, 15) at either depth.
    ExpectNear(Pixel(30, 15), want, "fogged");
  }
  _qv_fog_fa_ = saved_fa;
  _qv_fog_fb_ = saved_fb;
}

TEST_F(DirectVu1, OneQuadwordSwapEntriesSelectTheTextureToo) {
  envs_.reserve(4);
  std::memset(&texlist_, 0, sizeof texlist_);
  cnk::direct::WriteTexListTag(&texlist_, 2);
  for (u32 i = 0; i < 2; ++i) texlist_.texname.plain[i] = {Tex0(kTexBlock[i]), 0};
  const struct {
    u32 tex;
    u32 left;
  } cases[] = {{0, kTexel0}, {1, kTexelLeft}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "texture " << c.tex);
    Quad q(1, 0, 0, c.tex);
    QVS_DIRECT_HEAD* h = Compile(q.root(), 0x30);
    OpenStoreBuffers();
    ClearFrame();
    scene_.Translate(0, 0, -4);
    Draw(h, kNoFogPlain);
    Flush();
    ExpectNear(Pixel(26, 12), Modulate(c.left, 128), "left half");
  }
}

// Multi-light: one light of the SimpleMulti store at the vertices (±1, ±1, −4) with normal +z,
// ambient 0.25, light colour 0.5: 128 × (0.25 + 0.5·c) truncated.
TEST_F(DirectVu1, MultiLightShadesByParallelAndPointLights) {
  const struct {
    const char* what;
    u32 flag;      // switch word of light 1
    f32 pos[3];    // direction or view position
    f32 frange, nrange;
    u32 colour;
  } cases[] = {
      {"parallel light against the normal", QV_CNK_LIGHT_ON | QV_CNK_LIGHT_LAST, {0, 0, -1}, 0, 0, 96},
      {"parallel light from behind", QV_CNK_LIGHT_ON | QV_CNK_LIGHT_LAST, {0, 0, 1}, 0, 0, 32},
      // d = (∓1, ∓1, 2): c = 2 / √6.
      {"point light inside the near range", QV_CNK_LIGHT_ON | QV_CNK_LIGHT_POINT | QV_CNK_LIGHT_LAST,
       {0, 0, -2}, 100, 100, 84},
      {"point light beyond the near range", QV_CNK_LIGHT_ON | QV_CNK_LIGHT_POINT | QV_CNK_LIGHT_LAST,
       {0, 0, -2}, 100, 3, 58},
      {"point light beyond the far range", QV_CNK_LIGHT_ON | QV_CNK_LIGHT_POINT | QV_CNK_LIGHT_LAST,
       {0, 0, -2}, 5, 3, 32},
  };
  envs_.reserve(8);
  Quad q;
  QVS_DIRECT_HEAD* h = Compile(q.root(), 0x50);
  const QVS_CNK_MULTILIGHT saved = _qv_cnk_simple_multilight_buffer_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QVS_CNK_MULTILIGHT& b = _qv_cnk_simple_multilight_buffer_;
    b = QVS_CNK_MULTILIGHT{};
    b.flag = c.flag;
    b.ambi[0] = b.ambi[1] = b.ambi[2] = 0.25f;
    b.work[0] = {c.pos[0], c.pos[1], c.pos[2], 1, c.frange, c.nrange, {0, 0}, {0.5f, 0.5f, 0.5f, 0}};
    OpenStoreBuffers();
    ClearFrame();
    scene_.Translate(0, 0, -4);
    qvSetDirectLightMode(QV_DIRECT_LIGHT_MULTI);
    Draw(h, kNoFogPlain);
    Flush();
    ExpectNear(Pixel(26, 12), Modulate(kTexelLeft, c.colour), "lit");
  }
  _qv_cnk_simple_multilight_buffer_ = saved;
}

// Strips without texture coordinates are environment-mapped: S = 0.5 + 0.5·n'.x, so normal +z
// samples the texture's middle column (right half) and a normal turned to −x the left half.
TEST_F(DirectVu1, EnvironmentMappedStripsSampleFromTheNormal) {
  const struct {
    std::array<f32, 3> n;
    u32 texel;
  } cases[] = {{{0, 0, 1}, kTexelRight}, {{-0.6f, 0, 0.8f}, kTexelLeft}};
  envs_.reserve(4);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "normal x " << c.n[0]);
    VertexList v;
    v.Chunk(41, 0, 0);
    v.VN({-1, 1, 0}, c.n).VN({-1, -1, 0}, c.n).VN({1, 1, 0}, c.n).VN({1, -1, 0}, c.n);
    PolygonList p;
    p.Material(0x11, 0, 0xFFFFFFFF).Texture(8, 0, 1).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
    TreeImage tree({{.flags = 0x07, .model = 0}}, {{v.Build(), p.Build(), {0, 0, 0}, 1}});
    QVS_DIRECT_HEAD* h = Compile(tree.Root<cnkobj>(), 0x50);
    OpenStoreBuffers();
    ClearFrame();
    scene_.Translate(0, 0, -4);
    Draw(h, kNoFogPlain);
    Flush();
    for (const u32 x : {26u, 37u}) ExpectNear(Pixel(x, 16), Modulate(c.texel, 128), "sampled");
  }
}

TEST_F(DirectVu1, UvScrollShiftsTheTexels) {
  envs_.reserve(4);
  Quad q;
  QVS_DIRECT_HEAD* h = Compile(q.root(), 0x50);
  scene_.Translate(0, 0, -4);
  qvControlDirect(QV_DIRECT_CTRL_UV_SCROLL);
  qvSetDirectUvScroll(0.5f, 0);
  Draw(h, kNoFogPlain);
  Flush();
  ExpectNear(Pixel(26, 12), Modulate(kTexelRight, 128), "left half shows the right texels");
  ExpectNear(Pixel(37, 20), Modulate(kTexelLeft, 128), "right half shows the left texels");
}

TEST_F(DirectVu1, SingleLightShadesByTheNormalAndTheAmbientFloor) {
  const struct {
    f32 lx, ly, lz, inten, ambient;
    u32 colour;  // 128 × min(max(N·L, ambient), 1), truncated
  } cases[] = {
      {0, 0, -1, 0.5f, 0.2f, 64},   // facing the light
      {1, 0, 0, 0.5f, 0.2f, 25},    // light along the surface: the ambient floor
      {0, 0, -1, 2.0f, 0.0f, 128},  // the factor stops at 1
  };
  envs_.reserve(8);
  Quad q;
  QVS_DIRECT_HEAD* h = Compile(q.root(), 0x50);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "light " << c.lx << "," << c.ly << "," << c.lz << " x " << c.inten);
    OpenStoreBuffers();
    ClearFrame();
    scene_.Translate(0, 0, -4);
    qvSetDirectLightMode(QV_DIRECT_LIGHT_SINGLE);
    qvSetDirectLight(c.lx, c.ly, c.lz);
    qvSetDirectLightIntensity(c.inten, c.ambient);
    Draw(h, kNoFogPlain);
    Flush();
    ExpectNear(Pixel(26, 12), Modulate(kTexelLeft, c.colour), "lit");
  }
}

// A floor at view height -0.25 from depth 8 to depth 0.5 with a middle row at depth 2: on screen
// depth 8 is row 17, depth 2 row 20, depth 1 row 24; nothing nearer may reach rows 25 and on.
TEST_F(DirectVu1, FloorCrossingTheNearPlaneIsCutAtDepthOneOrDropped) {
  envs_.reserve(4);
  auto floor = StripModel({{-2, -0.25f, -4}, {2, -0.25f, -4}, {-2, -0.25f, 2}, {2, -0.25f, 2},
                           {-2, -0.25f, 3.5f}, {2, -0.25f, 3.5f}});
  QVS_DIRECT_HEAD* h = Compile(floor->Root<cnkobj>(), 0x50);
  for (const bool scissor : {true, false}) {
    SCOPED_TRACE(scissor ? "clipped" : "dropped");
    OpenStoreBuffers();
    ClearFrame();
    scene_.Translate(0, 0, -4);
    qvControlDirect(scissor ? 0 : QV_DIRECT_CTRL_NO_SCISSOR);
    Draw(h, kNoFogPlain);
    Flush();
    for (u32 y = 17; y <= 19; ++y) EXPECT_NE(Pixel(32, y), 0u) << "row " << y << " in front of depth 2";
    for (u32 y = 21; y <= 23; ++y) {
      if (scissor) {
        EXPECT_NE(Pixel(32, y), 0u) << "row " << y << " between depth 2 and 1";
      } else {
        EXPECT_EQ(Pixel(32, y), 0u) << "row " << y << " of a dropped crossing triangle";
      }
    }
    for (u32 y = 25; y < 32; ++y) EXPECT_EQ(Pixel(32, y), 0u) << "row " << y << " nearer than depth 1";
  }
}

// A triangle whose third vertex lands at screen x = 2100 (model x 262.5 at depth 4).
TEST_F(DirectVu1, GuardBandTriangleDropsWithoutXyClippingAndIsCutWithIt) {
  envs_.reserve(8);
  auto tri = StripModel({{-1, 1, 0}, {-1, -1, 0}, {262.5f, 0, 0}});
  QVS_DIRECT_HEAD* h = Compile(tri->Root<cnkobj>(), 0x50);
  const struct {
    u32 program;
    u32 light;
    bool drawn;
  } cases[] = {
      {kNoFogPlain, QV_DIRECT_LIGHT_NONE, false},
      {kXy, QV_DIRECT_LIGHT_NONE, true},
      {kXy, QV_DIRECT_LIGHT_MULTI, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "program " << c.program << " light mode " << c.light);
    OpenStoreBuffers();
    ClearFrame();
    scene_.Translate(0, 0, -4);
    qvSetDirectLightMode(c.light);
    Draw(h, c.program);
    Flush();
    EXPECT_EQ(Pixel(20, 16), 0u) << "left of the triangle";
    for (const u32 x : {26u, 40u, 63u}) EXPECT_EQ(Pixel(x, 16) != 0, c.drawn) << "column " << x;
  }
}

TEST_F(DirectVu1, UnchangedTextureSendsNoContextAndAPieceBehindKicksAnEmptyPacket) {
  envs_.reserve(4);
  auto model = StripModel({{-1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {1, -1, 0}}, 2);
  QVS_DIRECT_HEAD* h = Compile(model->Root<cnkobj>(), 0x50);
  scene_.Translate(0, 0, 4);  // behind the eye
  Draw(h, kNoFogPlain);
  testsupport::GifRecorder rec;
  Flush();
  u32 contexts = 0, empty = 0, other = 0;
  for (const testsupport::GifChunk& c : rec.Chunks()) {
    if (c.path != 1) continue;
    const gs::GifTag t{c.qwords[0].lo, c.qwords[0].hi};
    if (t.NREG() == 1 && t.REG(0) == gs::kDescAD) {
      ++contexts;
    } else if (t.NLOOP() == 0 && t.EOP() && c.qwords.size() == 1) {
      ++empty;
    } else {
      ++other;
    }
  }
  EXPECT_EQ(contexts, 1u) << "the second record keeps the first one's context";
  EXPECT_EQ(empty, 2u) << "one empty packet per piece";
  EXPECT_EQ(other, 0u);
}

TEST_F(DirectVu1, MarkTailsAndFlushTailsDrawTheSameFrame) {
  envs_.reserve(4);
  Quad q;
  std::vector<u32> frames[2];
  const u32 flags[2] = {0x50, 0x40};
  for (u32 i = 0; i < 2; ++i) {
    QVS_DIRECT_HEAD* h = Compile(q.root(), flags[i]);
    OpenStoreBuffers();
    ClearFrame();
    scene_.Translate(0, 0, -4);
    Draw(h, kNoFogPlain);
    Flush();
    for (u32 y = 0; y < 32; ++y) {
      for (u32 x = 0; x < 64; ++x) frames[i].push_back(Pixel(x, y));
    }
  }
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_NE(frames[0][16 * 64 + 32], 0u);
}

}  // namespace
