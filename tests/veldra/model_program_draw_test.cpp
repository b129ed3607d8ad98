// The model VU1 programs end to end: a GVMD cluster drawn as a model body draw sends it
// (parameter and light blocks, program block, set-up and matrix packets, the cluster's packet,
// the terminate block) through VIF1 into the programs, and their PATH1 output into the GS.
// Checked as GIF output and as pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "dma/dma.h"
#include "gravenor/gv_light.h"
#include "gravenor/gv_model.h"
#include "gravenor/gv_packet.h"
#include "gravenor/gv_system.h"
#include "gravenor/gv_vucode.h"
#include "gs/gs.h"
#include "gs/gs_regs.h"
#include "support/formats/gvmd_builder.h"
#include "support/gif_recorder.h"
#include "support/hardware.h"
#include "support/veldra/frame_runner.h"

namespace {

using fixture::GvmdUnit;
using fixture::GvmdVertex;

// The 64 x 64 frame at 32 bits a pixel takes pages 0 and 1 (a page holds 64 x 32 such pixels), so
// a Z buffer from page 4 on does not overlap it.
constexpr u32 kZbp = 4;      // Z buffer page
constexpr u32 kScreen = 64;  // 64 x 64 frame, projection centre (32, 32), distance 32

// One vertex as the programs sent it.
struct OutVertex {
  // Already multiplied by q, as the GS expects for perspective: u = 0.25 at z = -10 arrives as s =
  // 0.025 with q = 0.1.
  f32 s, t, q;
  u32 r, g, b, a;
  // x and y are 12.4 fixed point around the 2048 origin, before XYOFFSET is taken off: pixel 48 is
  // 2064 x 16 = 33024.
  u32 x, y, z, f;
  // Set when the vertex enters the strip's queue without drawing the triangle it completes.
  bool adc;
};

// Word i (0 to 3) counted from the low end: i = 3 takes the high half shifted down by 32.
u32 W(const u128& q, int i) { return static_cast<u32>((i < 2 ? q.lo : q.hi) >> (32 * (i & 1))); }
f32 F(const u128& q, int i) { return __builtin_bit_cast(f32, W(q, i)); }

// The vertices of every PACKED ST/RGBAQ/XYZF2 packet of a PATH1 stream, in order.
std::vector<OutVertex> Vertices(const std::vector<u128>& s) {
  std::vector<OutVertex> out;
  // The loop has no step of its own: the tag moves i by one and each record moves it by nreg.
  for (size_t i = 0; i < s.size();) {
    const u64 tag = s[i].lo;
    // An NREG field of 0 stands for 16 registers in a GIF tag. With NLOOP 4 and NREG 3, twelve
    // data quadwords follow the tag.
    const u32 nloop = tag & 0x7FFF, nreg = static_cast<u32>(tag >> 60) ? static_cast<u32>(tag >> 60) : 16;
    // The whole upper half must match ST, RGBAQ, XYZF2 in that order. Register-setting packets
    // fail this test and are stepped over below, so a test sees vertices alone.
    const bool vertices = nreg == 3 && s[i].hi == (gs::ST | gs::RGBAQ << 4 | gs::XYZF2 << 8);
    ++i;
    // The bound keeps a record cut off by the end of the stream from being read.
    for (u32 k = 0; k < nloop && i + nreg <= s.size(); ++k, i += nreg) {
      if (!vertices) continue;
      const u128 &st = s[i], &c = s[i + 1], &p = s[i + 2];
      // PACKED XYZF2 keeps Z from bit 4 of its third word, fog from bit 4 of the fourth and ADC in
      // bit 15 of the fourth, hence the shifts and masks.
      out.push_back({F(st, 0), F(st, 1), F(st, 2), W(c, 0), W(c, 1), W(c, 2), W(c, 3), W(p, 0), W(p, 1),
                     W(p, 2) >> 4, (W(p, 3) >> 4) & 0xFF, (W(p, 3) & 0x8000) != 0});
    }
  }
  return out;
}

// The vertex colour, within a unit of the hand-worked channel values (0..1, x 255 untextured).
void ExpectRgb(const OutVertex& o, f32 r, f32 g, f32 b) {
  // The tolerance of one covers the conversion dropping the fraction: 0.5 x 255 = 127.5 is sent as
  // 127.
  EXPECT_NEAR(o.r, r * 255, 1.0);
  EXPECT_NEAR(o.g, g * 255, 1.0);
  EXPECT_NEAR(o.b, b * 255, 1.0);
}

// The offset goes into the fourth row, not the fourth column, so points multiply from the left as
// row vectors.
GvMatrix Translate(f32 x, f32 y, f32 z) {
  GvMatrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

// Sets the position alone; the other fields keep the builder's defaults. The lighting tests depend
// on the default normal pointing along +z, towards the viewer.
GvmdVertex Vp(f32 x, f32 y, f32 z) {
  GvmdVertex v;
  v.pos[0] = x, v.pos[1] = y, v.pos[2] = z;
  return v;
}

u32 Bits(f32 f) { return __builtin_bit_cast(u32, f); }
// Context data travels as raw words, so float parameters are stored by bit pattern and not
// converted to integers.
fixture::Qword Fq(f32 a, f32 b = 0, f32 c = 0, f32 d = 0) { return {Bits(a), Bits(b), Bits(c), Bits(d)}; }

// Draw builds and runs a DMA chain, Sent decodes what the programs put out through PATH1, and
// Pixel reads what the GS made of it. The transfer is over when Draw returns, so tests read both
// results straight away. Output piles up in gif_ until it is cleared.
class ModelProgramTest : public ::testing::Test {
 protected:
  // Tests with several cases call this again at the start of each one. That puts out the lights,
  // drops forced modes and blanks the frame left by the case before, so it has to come before a
  // case makes its own settings.
  void SetUp() override {
    testsupport::ResetHardware();
    GvSystemInit(static_cast<f32>(kScreen), static_cast<f32>(kScreen), GV_FRAME_BUFFER_MODE_FIELD);
    // With distance 32, x = 5 at z = -10 lands 32 x 5 / 10 = 16 pixels right of the centre, at
    // pixel 48.
    GvSetScreen3D(32, 32, 1, 1, 32);
    GvUpdateScreen();
    // Frame and offset are written directly because the set-up packet in Draw does not carry them.
    gs::WriteRegister(gs::FRAME_1, u64{1} << 16);  // FBP 0, FBW 1 (64 pixels), PSMCT32
    // The programs centre their output on 2048. Taking off 2016 (in 12.4, Y in the upper word)
    // brings that point to pixel 32.
    gs::WriteRegister(gs::XYOFFSET_1, u64{(2048 - 32) * 16} | u64{(2048 - 32) * 16} << 32);
    gif_.Clear();
  }
  void TearDown() override { testsupport::ResetHardware(); }

  // Draws one cluster of `units` with `program`, the given matrices in slots 0.., as a model body
  // draw does.
  void Draw(const GvVuProgramBlock& program, const std::vector<GvmdUnit>& units,
            const std::vector<GvMatrix>& matrices = {Translate(0, 0, -10)},
            const GvTextureContext* texture = nullptr) {
    fixture::GvmdModel m;
    m.nodes.resize(1);
    m.nodes[0].system_flag = 3u << 24;
    fixture::GvmdCluster c;
    c.units = units;
    m.nodes[0].opaque = fixture::GvmdBody{{{0, 0, 0, 1}}, {c}};
    // Held in a member because the cluster packet is sent from inside this image by address; it
    // must outlive the transfer.
    model_ = std::make_unique<fixture::EeImage>(fixture::BuildVmdl(m));
    GvModel* model = GvmCreateModel(model_->Data());
    // A failed ASSERT leaves Draw but not the calling test, which then fails on its own vertex
    // count. It also guards the dereferences on the next line.
    ASSERT_NE(model, nullptr);
    // Index 0 at each level suffices, since the model built above has one node with one opaque
    // body of one cluster.
    const void* cluster_packet = model->tree_top.get()[0].body_opaque.get()->cluster.get()[0].packet.get();

    // Both buffers get their full size up front: tags and packets are addressed inside them while
    // the chain is built, so growing either one would leave those addresses dangling.
    chain_.assign(256, GvVuMem{});
    data_.assign(256, GvVuMem{});
    u32 at = 0;
    // Copies qwc quadwords into VU1 memory at a fixed address. A cnt tag carries the data inline,
    // and its upper half holds the VIF codes: STCYCL 1/1, then UNPACK V4-32. The count also fills
    // the eight-bit NUM field, so it has to stay below 256.
    auto unpack = [&](const void* src, u32 qwc, u32 addr) {
      chain_[at++] = GvVuMem::Words(0x10000000u | qwc, 0, 0x01000101u, 0x6C000000u | qwc << 16 | addr);
      std::memcpy(&chain_[at], src, qwc * 16);
      at += qwc;
    };
    // A call tag carries no data itself: DMA runs the packet at p and comes back to the next
    // quadword here when that packet returns.
    auto call = [&](const void* p) { chain_[at++] = GvVuMem::Pair(dma::Tag::Make(dma::kCall, 0, ee::Addr(p)), 0); };
    unpack(&_gvSystemParameter, 24, GV_VU1_PARAMETER);
    // The two blocks take 1 + 24 and 1 + 48 quadwords, which puts the program's tag at index 74.
    // The re-init test reads that index, so changing what precedes it means changing the test.
    unpack(&_gvLightPack, 48, GV_VU1_LIGHT);
    // The writer is pointed at the chain's current end with a tag count of 0. GvSendVuCode stores
    // its tags there and leaves their number in num_tag, by which the chain index then advances.
    GvStorePointer sp{GV_BUFFER_OPAQUE, &chain_[at], nullptr, 0, 0};
    GvSendVuCode(&sp, &program);
    at += sp.num_tag;

    GvVuMem* setup = &data_[0];
    GvPacketOpen(setup);
    const GvVuMem regs[] = {GvVuMem::Pair(kZbp, gs::ZBUF_1), GvVuMem::Pair(_gvSystemContext.scissor_reg, gs::SCISSOR_1),
                            GvVuMem::Pair(_gvSystemContext.fog_color, gs::FOGCOL), GvVuMem::Pair(1, gs::COLCLAMP)};
    for (const GvVuMem& r : regs) GvPacketAddRegister(setup, &r);
    // Comes after the plain registers; the context command test checks this order write by write.
    // A null texture is passed by every test but that one.
    GvPacketAddTexture(setup, texture);
    const u32 setup_size = GvPacketClose(setup);
    call(setup);
    // The matrix packet starts right behind the closed set-up packet, whose size in quadwords
    // GvPacketClose returned.
    GvVuMem* mp = &data_[setup_size];
    GvPacketOpen(mp);
    // Matrix i goes to slot i. Slot 0 is the one vertices use without weights, so a single matrix
    // places the whole cluster.
    for (u32 i = 0; i < matrices.size(); ++i) GvPacketAddMatrix(mp, i, &matrices[i]);
    GvPacketClose(mp);
    call(mp);
    // Matrices must already be in VU1 memory when the cluster's vertices are worked on, and the
    // terminate block comes last because it sets PRMODECONT back to 1.
    call(cluster_packet);
    call(&_gvmDrawTerminate);
    chain_[at++] = GvVuMem::Pair(dma::Tag::Make(dma::kEnd, 0), 0);

    // Clears the record first, so that a fault reported below belongs to this transfer.
    dma::ClearFault();
    dma::StartChain(dma::Channel::kVif1, ee::Addr(chain_.data()), true);
    ASSERT_STREQ(dma::LastFault(), "");
  }

  // Covers everything since the last gif_.Clear(): two draws without a clear in between return
  // both sets of vertices.
  std::vector<OutVertex> Sent() const { return Vertices(gif_.Stream(1)); }
  // Drops the alpha byte, so an untouched pixel compares equal to 0 and a drawn one to Rgb().
  static u32 Pixel(u32 x, u32 y) { return gs::ReadPixel(gs::PSMCT32, 0, 1, x, y) & 0xFFFFFF; }
  static u32 Rgb(u32 r, u32 g, u32 b) { return r | g << 8 | b << 16; }

  testsupport::GifRecorder gif_;
  std::unique_ptr<fixture::EeImage> model_;
  std::vector<GvVuMem> chain_, data_;
};

// A quad of two triangles at z = -10 (screen 16..48), front-facing as a strip.
std::vector<GvmdVertex> Quad() {
  // The strip makes triangles 0-1-2 and 1-2-3. Screen y runs downwards, so vertex 0 is the lower
  // left corner (16, 48) and vertex 3 the upper right (48, 16).
  std::vector<GvmdVertex> v = {Vp(-5, -5, 0), Vp(5, -5, 0), Vp(-5, 5, 0), Vp(5, 5, 0)};
  for (size_t i = 0; i < v.size(); ++i) {
    // A different value in each channel and a u that grows with the index make swapped channels or
    // vertices show up in the results.
    v[i].color[0] = 1.0f, v[i].color[1] = 0.5f, v[i].color[2] = 0.25f, v[i].color[3] = 1.0f;
    v[i].uv[0] = 0.25f * static_cast<f32>(i), v[i].uv[1] = 0.75f;
  }
  return v;
}

TEST_F(ModelProgramTest, UnlitStripFollowsTheOutputFormulasAndDrawsBothTriangles) {
  // The first argument of Vertices selects the record form and has to go with the program: 3 for
  // VPCT here, 1 for VNPCT, 2 for VNPT and 4 for VPT.
  Draw(_gvmDraw_VPCT_N_Enter, {GvmdUnit().Context(10, {1, 0, 0, 0}).Vertices(3, false, Quad())});
  const std::vector<OutVertex> v = Sent();
  ASSERT_EQ(v.size(), 4u);
  const f32 xs[4] = {-5, 5, -5, 5}, ys[4] = {-5, -5, 5, 5};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Q = -1/z = 0.1; X = 2048 + 32 x Q, Y = 2048 - 32 y Q in 12.4; Z = 16777215 Q.
    EXPECT_FLOAT_EQ(v[i].q, 0.1f);
    EXPECT_FLOAT_EQ(v[i].s, 0.025f * static_cast<f32>(i));
    EXPECT_FLOAT_EQ(v[i].t, 0.075f);
    // For x = 5 this is (2048 + 16) x 16 = 33024, for x = -5 it is 32512.
    EXPECT_EQ(v[i].x, static_cast<u32>((2048 + 3.2f * xs[i]) * 16));
    EXPECT_EQ(v[i].y, static_cast<u32>((2048 - 3.2f * ys[i]) * 16));
    EXPECT_NEAR(v[i].z, 1677721.0, 1.0);
    EXPECT_EQ(v[i].f, 255u);  // nearer than the fog's near distance
    // Colour x 255 untextured, alpha x 128.
    EXPECT_EQ(v[i].r, 255u);
    EXPECT_EQ(v[i].g, 127u);
    EXPECT_EQ(v[i].b, 63u);
    EXPECT_EQ(v[i].a, 128u);
    EXPECT_FALSE(v[i].adc);
  }
  const u32 want = Rgb(255, 127, 63);
  EXPECT_EQ(Pixel(18, 45), want);  // only in the first triangle (near vertex 0)
  EXPECT_EQ(Pixel(45, 18), want);  // only in the second (near vertex 3)
  // On the diagonal both triangles share, so a gap between them would show here.
  EXPECT_EQ(Pixel(32, 32), want);
  EXPECT_EQ(Pixel(10, 32), 0u);
  EXPECT_EQ(Pixel(32, 52), 0u);
}

TEST_F(ModelProgramTest, ResidentProgramRestartsThroughTheReInitBlock) {
  Draw(_gvmDraw_VPCT_N_Enter, {GvmdUnit().Vertices(3, false, Quad())});
  // Only the recording is cleared. Calling SetUp here would reset the hardware and with it the
  // resident program this test is about.
  gif_.Clear();
  std::vector<GvmdVertex> q = Quad();
  // Green changes from 0.5 to 1, so the pixel check can tell the second quad from the first one
  // beneath it.
  for (GvmdVertex& v : q) v.color[1] = 1.0f;
  Draw(_gvmDraw_VPCT_N_Enter, {GvmdUnit().Vertices(3, false, q)});
  // The second body's program call went to the re-init block (after the 25 + 49 unpack quadwords).
  EXPECT_EQ(chain_[74].w[1], ee::Addr(&_gvVuPacketReInit));
  const std::vector<OutVertex> v = Sent();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].g, 255u);
  EXPECT_EQ(Pixel(32, 32), Rgb(255, 255, 63));
}

TEST_F(ModelProgramTest, CullingSendsTheCulledFacingWithAdc) {
  struct Case {
    const char* what;
    u32 culling;
    u32 flags3;  // vertex word bits of the fourth vertex
    u32 flags2;
    bool first, second;
  } cases[] = {
      {"back culling, all front", 1, 0, 0, true, true},
      {"back culling, second reversed", 1, 0x0010, 0, true, false},
      {"front culling, second reversed", 2, 0x0010, 0, false, true},
      {"no culling", 0, 0x0010, 0, true, true},
      {"data ADC on the third vertex", 0, 0, 0x4000, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    std::vector<GvmdVertex> q = Quad();
    // Bit 0x0010 marks the triangle this vertex completes as reversed: mode 1 then drops it, while
    // mode 2 keeps it and drops the other.
    q[3].flags = k.flags3;
    q[2].flags = k.flags2;
    Draw(_gvmDraw_VPCT_N_Enter, {GvmdUnit().Context(7, {k.culling, 0, 0, 0}).Vertices(3, false, q)});
    const std::vector<OutVertex> v = Sent();
    // Culled or not, all four vertices are sent, because the next triangle of the strip still
    // needs them.
    ASSERT_EQ(v.size(), 4u);
    // The third vertex completes the first triangle and the fourth the second, so each ADC bit
    // decides one triangle.
    EXPECT_EQ(v[2].adc, !k.first);
    EXPECT_EQ(v[3].adc, !k.second);
    EXPECT_EQ(Pixel(18, 45) != 0, k.first);
    EXPECT_EQ(Pixel(45, 18) != 0, k.second);
  }
}

TEST_F(ModelProgramTest, LightingOfNormalVertices) {
  const GvColor white = {1, 1, 1, 1};
  struct Case {
    const char* what;
    void (*lights)();
    u32 unlit;
    u32 specular;
    f32 r, g, b;
  } cases[] = {
      {"fixed light only, at 60 degrees",
       [] {
         // The normal (0, 0, 1) against this direction gives 0.5, which scales the colour (1, 0.6,
         // 0.2) to (0.5, 0.3, 0.1).
         GvLightParallel l{{0, -0.8660254f, -0.5f, 0}, {1.0f, 0.6f, 0.2f, 1}, {}};
         GvLightSetParallelFixed(&l);
         GvLightSwitchParallelFixed(1);
       },
       0, 0, 0.5f, 0.3f, 0.1f},
      {"one functional parallel light",
       [] {
         GvLightParallel l{{0, -0.6f, -0.8f, 0}, {0.5f, 1.0f, 0.25f, 1}, {}};
         GvLightSetParallel(2, &l);
         GvLightSwitchFunctional(2, 1);
       },
       0, 0, 0.4f, 0.8f, 0.2f},
      {"point light inside range_near",
       [] {
         // The light is 5 units from the vertex at (0, 0, -10), less than the near range of 6, so
         // its colour arrives undimmed.
         GvLightPoint l{{0, 0, -5, 1}, 6, 20, {0.3f, 0.6f, 0.9f, 1}, {}};
         GvLightSetPoint(0, &l);
         GvLightSwitchFunctional(0, 1);
       },
       0, 0, 0.3f, 0.6f, 0.9f},
      {"point light between near and far",
       [] {
         // At distance 5 with a near range of 2 the light falls to (2 / 5) squared = 0.16, and
         // blue to half of that.
         GvLightPoint l{{0, 0, -5, 1}, 2, 20, {1.0f, 1.0f, 0.5f, 1}, {}};
         GvLightSetPoint(7, &l);
         GvLightSwitchFunctional(7, 1);
       },
       0, 0, 0.16f, 0.16f, 0.08f},
      {"point light out of range",
       [] {
         // The far range of 4 ends short of the vertex at distance 5.
         GvLightPoint l{{0, 0, -5, 1}, 2, 4, {1, 1, 1, 1}, {}};
         GvLightSetPoint(1, &l);
         GvLightSwitchFunctional(1, 1);
       },
       0, 0, 0, 0, 0},
      {"specular with exponent bits 0x6000",
       [] {
         // Red is diffuse light alone, 0.25 x 0.8 = 0.2. Green and blue are specular alone: 0.8 to
         // the seventh power is 0.2097152, times 1 and 0.5.
         GvLightParallel l{{0, -0.6f, -0.8f, 0}, {0.25f, 0, 0, 1}, {0, 1.0f, 0.5f, 1}};
         GvLightSetParallel(4, &l);
         GvLightSwitchFunctional(4, 1);
       },
       0, 0x6000, 0.2f, 0.2097152f, 0.1048576f},
      {"ambient only",
       [] {
         const GvColor a = {0.2f, 0.4f, 0.6f, 1};
         GvLightSetAmbient(&a);
         GvLightSwitchAmbient(1);
       },
       0, 0, 0.2f, 0.4f, 0.6f},
      {"unlit",
       [] {
         // Were lighting applied, this dim light would give 0.1; the full vertex colour shows it
         // was bypassed.
         GvLightParallel l{{0, 0, -1, 0}, {0.1f, 0.1f, 0.1f, 1}, {}};
         GvLightSetParallelFixed(&l);
         GvLightSwitchParallelFixed(1);
       },
       1, 0, 1, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    k.lights();
    std::vector<GvmdVertex> tri = {Vp(-1, -1, 0), Vp(1, -1, 0), Vp(0, 1, 0)};
    for (GvmdVertex& v : tri) v.color[0] = v.color[1] = v.color[2] = v.color[3] = white.r;
    // On the axis the point light distance is exactly 5 and the view direction runs along the
    // normal, which keeps the expected values simple. The other two vertices lie elsewhere, so
    // only the first is checked.
    tri[0].pos[0] = tri[0].pos[1] = 0;  // the vertex read lies on the axis, at (0, 0, -10)
    GvmdUnit u;
    u.Contexts({{12, Fq(1, 1, 1, 0)}, {10, {k.unlit, 0, 0, 0}}, {11, {k.specular, 0, 0, 0}}});
    u.Vertices(1, false, tri);
    Draw(_gvmDraw_VNPCT_N_Enter, {u});
    const std::vector<OutVertex> v = Sent();
    ASSERT_EQ(v.size(), 3u);
    ExpectRgb(v[0], k.r, k.g, k.b);
  }
}

TEST_F(ModelProgramTest, ContextCommandsSendTheVariantsTheyChooseUnlessForced) {
  const u64 tex0 = 0x2000'0000'4321ull;  // TBP, TBW and a CBP; TCC and TFX are the block's
  const u64 k = u64{0x123} << 32;
  const GvTextureContext tex{tex0, k, 0xAAA, 0xBBB};
  // Bit 34 is TCC and bits 35 and 36 hold TFX, where 0 is MODULATE and 2 is HIGHLIGHT.
  const u64 modulate = tex0 | u64{1} << 34, highlight = modulate | u64{2} << 35;
  // Depth test on with GEQUAL; the second value adds an alpha test that passes from 64 upwards.
  const u64 depth = 0x50000, alpha_test = 0x50000 | 64 << 4 | 0xB;
  struct Case {
    const char* what;
    bool forced;
    u64 prmode, test;
  } cases[] = {
      {"as the commands say", false, 0x48, alpha_test},
      {"blending forced off", true, 0x08, depth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    GvControlBlending(c.forced, 0);
    GvmdUnit u;
    // The unit has no vertices, so the stream holds register writes alone. The last command
    // replaces K but must keep the filter bits chosen by the one before it.
    u.Contexts({{11, {0x4000, 0, 0, 0}}, {9, {2, 0, 0, 0}}, {5, {3, 0, 0, 0}}}).Context(18, {5, 0, 0, 0});
    Draw(_gvmDraw_VPCT_N_Enter, {u}, {Translate(0, 0, -10)}, &tex);
    // Compared as a whole, so an extra, missing or reordered write fails too. MMAG sits at bit 5
    // and MMIN at bit 6: filter 0 gives 2 << 6 = 0x80, filter 3 gives 0x20 + (5 << 6) = 0x160.
    const std::vector<std::pair<u32, u64>> want = {
        // Start: PRMODECONT 0, then texture mode, fog, ALPHA_1.
        {gs::PRMODECONT, 0}, {gs::PRMODE, 0x8}, {gs::PRMODE, 0x8}, {gs::ALPHA_1, 0},
        // The set-up packet's registers and texture block: filter 0 (MMAG 0, MMIN 2) with the
        // block's K, MODULATE, the depth test, the MIPTBP values.
        {gs::ZBUF_1, kZbp}, {gs::SCISSOR_1, _gvSystemContext.scissor_reg}, {gs::FOGCOL, 0xFFFFFF}, {gs::COLCLAMP, 1},
        {gs::TEX1_1, k | 0x80}, {gs::TEX0_1, modulate}, {gs::TEST_1, depth}, {gs::MIPTBP1_1, 0xAAA},
        {gs::MIPTBP2_1, 0xBBB},
        // Specular on: HIGHLIGHT; alpha with punch-through; filter 3 (MMAG 1, MMIN 5); K 5.
        {gs::TEX0_1, highlight}, {gs::PRMODE, c.prmode}, {gs::TEST_1, c.test}, {gs::TEX1_1, k | 0x160},
        {gs::TEX1_1, u64{5} << 32 | 0x160},
        // Terminate.
        {gs::PRMODECONT, 1},
    };
    EXPECT_EQ(veldratest::RegisterWrites(gif_.Stream(1)), want);
  }
}

TEST_F(ModelProgramTest, MaterialModifierChangesTheDiffuseColour) {
  struct Case {
    const char* what;
    unsigned flag;
    f32 r, g, b;
  } cases[] = {
      {"as given", 0, 0.2f, 0.2f, 0.2f},
      {"replaced", 0x100, 0.6f, 0.4f, 0.8f},
      {"replaced and offset", 0x500, 0.8f, 0.4f, 0.8f},
      {"scaled", 0x200, 0.1f, 0.2f, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Replacement, offset and coefficient are loaded for every case, so the flag alone decides
    // which take effect: 0x500 gives red 0.6 + 0.2 = 0.8, and 0x200 gives 0.2 x 0.5 = 0.1.
    const GvColor repl = {0.6f, 0.4f, 0.8f, 1}, ofs = {0.2f, 0, 0, 0};
    GvSetDiffuseReplacement(&repl);
    GvSetDiffuseOffset(&ofs);
    // Written into the parameter block itself, which Draw copies to VU1; a change after Draw would
    // not reach the program.
    _gvSystemParameter.diffuse_coefficient = GvColor{0.5f, 1, 1, 1};
    GvControlMaterial(0, c.flag);
    std::vector<GvmdVertex> tri = {Vp(-5, -5, 0), Vp(5, -5, 0), Vp(0, 5, 0)};
    // This vertex form has no colour of its own, so with lighting off the diffuse colour of
    // command 14 is what comes out.
    Draw(_gvmDraw_VPT_N_Enter, {GvmdUnit().Contexts({{14, Fq(0.2f, 0.2f, 0.2f, 1)}, {10, {1, 0, 0, 0}}}).Vertices(4, false, tri)});
    const std::vector<OutVertex> v = Sent();
    ASSERT_EQ(v.size(), 3u);
    ExpectRgb(v[0], c.r, c.g, c.b);
  }
}

TEST_F(ModelProgramTest, TextureCoordinatesFromEnvironmentMapAndScroll) {
  struct Case {
    const char* what;
    u32 mode;
    u32 scroll;
    f32 u, v;
  } cases[] = {
      {"texture quadword", 1, 0, 0.25f, 0.75f},
      {"scrolled", 1, 1, 0.5f, 1.25f},
      {"environment map from the normal", 2, 0, 0.8f, 0.1f},
      {"environment map, scrolled", 2, 1, 1.05f, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Set in every case; the scroll command in the unit decides whether it is added.
    GvSetUvScroll(0.25f, 0.5f);
    std::vector<GvmdVertex> tri = {Vp(0, 0, 0), Vp(5, -5, 0), Vp(0, 5, 0)};
    // Gives u = 0.3 + 0.5 = 0.8 and v = -0.4 + 0.5 = 0.1, far enough from the vertex's own (0.25,
    // 0.75) to show which source was used.
    tri[0].normal[0] = 0.6f, tri[0].normal[1] = 0.8f, tri[0].normal[2] = 0;
    tri[0].uv[0] = 0.25f, tri[0].uv[1] = 0.75f;
    GvmdUnit u;
    // Rectangle left 0, top 0, right 1, bottom 1: u = nx / 2 + 1/2, v = -ny / 2 + 1/2.
    u.Contexts({{2, {c.mode, 0, 0, 0}}, {6, Fq(0, 0, 1, 1)}, {16, {c.scroll, 0, 0, 0}}})
        .Context(10, {1, 0, 0, 0})
        .Vertices(2, false, tri);
    Draw(_gvmDraw_VNPT_N_Enter, {u});
    const std::vector<OutVertex> v = Sent();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0].s, c.u * 0.1f, 1e-6);
    EXPECT_NEAR(v[0].t, c.v * 0.1f, 1e-6);
    EXPECT_EQ(v[0].r, 128u);  // textured: colours scale to 128
  }
}

TEST_F(ModelProgramTest, WeightedVertexLandsBetweenItsMatrices) {
  std::vector<GvmdVertex> tri = {Vp(-5, -5, 0), Vp(5, -5, 0), Vp(0, 5, 0)};
  // Weights are fixed point with 0x800000 as 1. The low bits of the next one give the matrix by
  // quadword offset, 4 for slot 1, as a matrix fills four quadwords.
  tri[0].weights[0] = 0x400000;              // 0.5 of the current matrix (slot 0)
  tri[0].weights[1] = 0x400000 | 4;          // 0.5 of slot 1
  Draw(_gvmDraw_VPCT_N_Enter, {GvmdUnit().Vertices(3, true, tri)}, {Translate(0, 0, -10), Translate(10, 0, -10)});
  const std::vector<OutVertex> v = Sent();
  ASSERT_EQ(v.size(), 3u);
  // x = 0.5 (-5) + 0.5 (5) = 0: the projection centre.
  EXPECT_NEAR(v[0].x, 2048 * 16, 1.0);
  EXPECT_NEAR(v[0].y, (2048 + 16) * 16, 1.0);
  EXPECT_NEAR(v[1].x, (2048 + 16) * 16, 1.0);  // weight 1 on the current matrix  // weight 1 on the current matrix
}

TEST_F(ModelProgramTest, LightingCacheEntriesAreReusedWithinTheirArea) {
  GvLightParallel l{{0, 0, -1, 0}, {0.8f, 0.6f, 0.4f, 1}, {}};
  GvLightSetParallelFixed(&l);
  GvLightSwitchParallelFixed(1);
  struct Case {
    const char* what;
    u32 store, read;
    bool reused;
  } cases[] = {
      {"entry 5", 0x8005, 5, true},
      {"last entry inside the area", 0x8000 | 160, 160, true},
      {"entry reaching the input buffers", 0x8000 | 161, 161, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    // SetUp has just put the light out, so it is set again for each case.
    GvLightSetParallelFixed(&l);
    GvLightSwitchParallelFixed(1);
    std::vector<GvmdVertex> tri = {Vp(-5, -5, 0), Vp(5, -5, 0), Vp(0, 5, 0)};
    // Bit 0x8000 stores the finished vertex in the entry named by the low bits; the same number
    // without that bit, on the third vertex, asks for it back.
    tri[0].cache = k.store;
    tri[2].cache = k.read;
    tri[2].normal[2] = -1;  // facing away: unlit if computed
    Draw(_gvmDraw_VNPCT_N_Enter, {GvmdUnit().Context(7, {0, 0, 0, 0}).Vertices(1, false, tri)});
    const std::vector<OutVertex> v = Sent();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].r, 204u);
    if (k.reused) {
      EXPECT_EQ(v[2].r, v[0].r);
      EXPECT_EQ(v[2].g, v[0].g);
      // The third vertex's own x is 0 and the first one's -5, so equal values can come only from
      // the stored entry.
      EXPECT_EQ(v[2].x, v[0].x);  // the stored position too
    } else {
      EXPECT_EQ(v[2].r, 0u);
      EXPECT_EQ(v[2].x, static_cast<u32>(2048 * 16));
    }
  }
}

// Whether a pixel centre lies inside the convex polygon (screen pixels), and how far from its edges.
f32 InsideDistance(const std::vector<std::array<f32, 2>>& poly, f32 x, f32 y) {
  // Twice the signed area; its sign gives the winding, so corners may be listed in either
  // direction.
  f32 area = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % poly.size()];
    area += a[0] * b[1] - b[0] * a[1];
  }
  const f32 sign = area < 0 ? -1.0f : 1.0f;
  f32 d = 1e9f;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % poly.size()];
    const f32 ex = b[0] - a[0], ey = b[1] - a[1];
    const f32 len = std::sqrt(ex * ex + ey * ey);
    // The cross product over the edge length is the signed distance to the edge's line.
    // Neighbouring corners must differ, or the length is zero.
    const f32 s = (ex * (y - a[1]) - ey * (x - a[0])) / len;
    // The smallest value over all edges wins: positive means inside every edge, and one negative
    // edge is enough to put the point outside.
    d = std::min(d, s * sign);
  }
  return d;
}

TEST_F(ModelProgramTest, ClippingProgramCoversTheNearClippedTriangle) {
  GvSetScreen3DNearClipping(-4);
  // Repeated because the call in SetUp ran before the near plane was moved.
  GvUpdateScreen();
  // A at z = -2 lies in front of the near plane; B and C behind it at z = -6.
  std::vector<GvmdVertex> tri = {Vp(-4, -3, 8), Vp(4, -3, 4), Vp(0, 3, 4)};
  Draw(_gvmDraw_VPCT_C_Enter, {GvmdUnit().Context(7, {0, 0, 0, 0}).Vertices(3, false, tri)});
  for (const OutVertex& v : Sent()) EXPECT_LE(v.q, 0.25f + 1e-6f);  // nothing nearer than z = -4
  // A-B and A-C cut at z = -4: (0, -3) and (-2, 0); in pixels (32, 56) and (16, 32); B (53.3, 48),
  // C (32, 16).
  const std::vector<std::array<f32, 2>> poly = {{32, 56}, {32 + 32 * 4 / 6.0f, 48}, {32, 16}, {16, 32}};
  u32 checked = 0;
  for (u32 y = 0; y < kScreen; ++y) {
    for (u32 x = 0; x < kScreen; ++x) {
      const f32 d = InsideDistance(poly, static_cast<f32>(x), static_cast<f32>(y));
      if (std::fabs(d) < 1.5f) continue;  // edge pixels aside
      ++checked;
      EXPECT_EQ(Pixel(x, y) != 0, d > 0) << x << "," << y;
    }
  }
  // Of 4096 pixels more than 3000 must really be compared, so that the edge skip cannot empty the
  // test.
  EXPECT_GT(checked, 3000u);
}

TEST_F(ModelProgramTest, ClippingProgramDropsTrianglesOutsideTheScissor) {
  std::vector<GvmdVertex> tri = {Vp(20, -3, 4), Vp(30, -3, 4), Vp(25, 3, 4)};  // screen x 138..192
  Draw(_gvmDraw_VPCT_C_Enter, {GvmdUnit().Context(7, {0, 0, 0, 0}).Vertices(3, false, tri)});
  // Here the triangle is not sent at all, whereas culling in the other program sends its vertices
  // with ADC set.
  EXPECT_TRUE(Sent().empty());
  for (u32 y = 0; y < kScreen; y += 4)
    for (u32 x = 0; x < kScreen; x += 4) EXPECT_EQ(Pixel(x, y), 0u) << x << "," << y;
}

TEST_F(ModelProgramTest, PluginsReadTheirColourAndTextureForms) {
  struct Case {
    const char* what;
    const GvVuProgramBlock* program;
    bool integer;
  } cases[] = {
      {"plug-in 10, floats", &_gvmDrawEnter_VPCT_N_10, false},
      {"plug-in 11, integers", &_gvmDrawEnter_VPCT_N_11, true},
      {"plug-in 11 clipping", &_gvmDrawEnter_VPCT_C_11, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    // Back-facing as a strip, under the default back culling: the plug-ins draw it anyway.
    std::vector<GvmdVertex> tri = {Vp(-5, -5, 0), Vp(0, 5, 0), Vp(5, -5, 0)};
    for (GvmdVertex& v : tri) {
      // 128 / 255 comes to exactly 128 in the integer form, so the float and integer cases share
      // one expected value.
      v.color[0] = 1.0f, v.color[1] = 128.0f / 255.0f, v.color[2] = 0, v.color[3] = 1.0f;
      v.uv[0] = 1.0f, v.uv[1] = 0.5f;
      v.flags = 0x4000;  // no ADC bits either
    }
    Draw(*k.program, {GvmdUnit().Context(17, Fq(1, 1, 1, 0.5f)).Vertices(3, false, tri, k.integer)});
    const std::vector<OutVertex> v = Sent();
    ASSERT_EQ(v.size(), 3u);
    for (const OutVertex& o : v) {
      EXPECT_FALSE(o.adc);
      EXPECT_EQ(o.r, 255u);
      EXPECT_NEAR(o.g, 128, 1.0);
      EXPECT_EQ(o.b, 0u);
      EXPECT_EQ(o.a, 64u);  // alpha 1 x diffuse multiplier 0.5 x 128
      EXPECT_FLOAT_EQ(o.s, o.q);
      EXPECT_FLOAT_EQ(o.t, 0.5f * o.q);
    }
    // Green is masked out because it may be off by one.
    EXPECT_EQ(Pixel(32, 36) & 0xFF00FF, Rgb(255, 0, 0));
  }
}

TEST_F(ModelProgramTest, MalformedPacketsEndWithoutHarmAndTheNextOneDraws) {
  // Each bad unit is followed by a good strip in the next unit, which must still draw.
  auto bad_records = [] {
    // All fifty vertices share one point, so their triangles cover no area and a lit pixel can
    // come only from the good strip.
    GvmdUnit u;
    std::vector<GvmdVertex> many(50, Vp(0, 0, 0));
    u.Vertices(3, false, many);
    return u;
  };
  struct Case {
    const char* what;
    u32 index;  // quadword of the unit's data to overwrite, and its new fourth word
    u32 word;
  } cases[] = {
      {"records without events run to the end of the input half", 49 * 3, 0x8},
      {"an unknown block type", 0, 0x5},
      {"a matrix block of 200 matrices", 0, 0x3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    GvmdUnit bad = bad_records();
    std::vector<fixture::Qword> d = bad.Data();
    d[k.index][3] = k.word;
    // The matrix case needs its count in the first word as well; the others keep the one the
    // builder wrote.
    if (k.word == 0x3 && k.index == 0) d[0][0] = 200;
    // Rebuild the unit as raw context-free quadwords through a packet of our own.
    std::vector<fixture::Qword> pk;
    const u32 n = static_cast<u32>(d.size());
    // Same codes as the unpack in Draw, but bit 15 makes the address relative to the current input
    // buffer instead of fixed.
    pk.push_back({0x10000000u | n, 0, 0x01000101u, 0x6C008000u | (n & 0xFF) << 16});
    pk.insert(pk.end(), d.begin(), d.end());
    // A tag without data whose VIF code, MSCNT, lets the program run on over the quadwords just
    // unpacked.
    pk.push_back({0x10000000u, 0, 0, 0x17000000u});
    std::vector<fixture::Qword> good = fixture::GvmdPacket({GvmdUnit().Vertices(3, false, Quad())});
    pk.insert(pk.end(), good.begin(), good.end());
    std::vector<GvVuMem> raw(pk.size());
    std::memcpy(raw.data(), pk.data(), pk.size() * 16);

    // The good unit drawn alone gives the reference; here the bad one goes first.
    Draw(_gvmDraw_VPCT_N_Enter, {GvmdUnit().Context(0, {0, 0, 0, 0})});
    gif_.Clear();
    chain_.assign(8, GvVuMem{});
    chain_[0] = GvVuMem::Pair(dma::Tag::Make(dma::kCall, 0, ee::Addr(raw.data())), 0);
    chain_[1] = GvVuMem::Pair(dma::Tag::Make(dma::kCall, 0, ee::Addr(&_gvmDrawTerminate)), 0);
    chain_[2] = GvVuMem::Pair(dma::Tag::Make(dma::kEnd, 0), 0);
    dma::ClearFault();
    dma::StartChain(dma::Channel::kVif1, ee::Addr(chain_.data()), true);
    // EXPECT rather than ASSERT, so the pixel is still checked after a fault.
    EXPECT_STREQ(dma::LastFault(), "");
    EXPECT_EQ(Pixel(32, 32), Rgb(255, 127, 63));
  }
}

}  // namespace
