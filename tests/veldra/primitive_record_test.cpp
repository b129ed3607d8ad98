// Recording 3D and 2D primitives: argument minimums, payloads, wire spheres and arrows, the
// primitive colour around a sphere, the texture unit a 2D strip keeps, and what the render does
// with an unknown kind.
#include <gtest/gtest.h>

#include <vector>

#include "primitive_fixture.h"
#include "gravenor/gv_prim.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_primitive.h"
#include "veldra/vd_texture.h"

namespace {

using veldratest::PrimitiveScene;
using veldratest::PrintCapture;

class PrimitiveRecord : public PrimitiveScene {
 protected:
  _vdEnvEntryPrimitive* Prim(int i) {
    return static_cast<_vdEnvEntryPrimitive*>(env().GetEntry(i)->_vd_entry_work->_vd_data);
  }
  _vdPolygon2DEntryPrimitive* Prim2D(int i) {
    return static_cast<_vdPolygon2DEntryPrimitive*>(env().GetEntry(i)->_vd_entry_work->_vd_data);
  }
};

TEST_F(PrimitiveRecord, CountAndCornerMinimums) {
  const VdPolygonVertex v[6] = {};
  const KdPoint pts[2] = {};
  struct Case {
    const char* what;
    int (*record)(const VdPolygonVertex*, const KdPoint*);
    int expected;
  };
  const Case cases[] = {
      {"list of 2", [](const VdPolygonVertex* p, const KdPoint*) { return VdPolygon3DDrawList(p, 2, 3, 0); }, 0},
      {"corner 2", [](const VdPolygonVertex* p, const KdPoint*) { return VdPolygon3DDrawList(p, 6, 2, 0); }, 0},
      {"one triangle", [](const VdPolygonVertex* p, const KdPoint*) { return VdPolygon3DDrawList(p, 3, 3, 0); }, 1},
      {"strip of 2", [](const VdPolygonVertex* p, const KdPoint*) { return VdPolygon3DDrawStrip(p, 2, 0); }, 0},
      {"null line strip", [](const VdPolygonVertex*, const KdPoint*) { return VdLine3DDrawStrip(nullptr, 2, 0); }, 0},
      {"empty line strip", [](const VdPolygonVertex*, const KdPoint* p) { return VdLine3DDrawStrip(p, 0, 0); }, 0},
      {"line of 1", [](const VdPolygonVertex*, const KdPoint* p) { return VdLine3DDrawStrip(p, 1, 0); }, 1},
      {"line list", [](const VdPolygonVertex* p, const KdPoint*) { return VdLine3DDrawList(p, 1, 1, 0); }, 1},
      {"no particles", [](const VdPolygonVertex*, const KdPoint* p) { return VdParticle3DDraw(p, 0, 0); }, 0},
  };
  int recorded = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(c.record(v, pts), c.expected) << c.what;
    recorded += c.expected;
    EXPECT_EQ(env().GetEntryNum(), recorded) << c.what;
  }
  EXPECT_EQ(Prim(0)->_vd_primitive_type, VD3D_PRIMITIVE3D_TYPE_POLYGON_LIST);
  EXPECT_EQ(Prim(0)->_vd_point_count, 3u);
  EXPECT_EQ(Prim(0)->_vd_point_corner, 3);
  EXPECT_EQ(Prim(1)->_vd_point_corner, 1);  // a line strip's corner is its count
}

TEST_F(PrimitiveRecord, PointParticlesDropTheTransparencyAndSpritesKeepItWithTheSet) {
  VdTexture set;
  env().SetTexture(&set);
  const KdPoint pts[1] = {{1, 2, 3, 1}};
  VdParticleVertex sprite = {};
  ASSERT_EQ(VdParticle3DDraw(pts, 1, 1), 1);
  ASSERT_EQ(VdParticle3DDraw(&sprite, 1, 1), 1);
  EXPECT_EQ(Prim(0)->_vd_transparency, 0);
  const auto* copied = static_cast<const QVS_POINT3*>(Prim(0)->_vd_point);
  EXPECT_EQ(copied[0].x, 1.0f);
  EXPECT_EQ(copied[0].z, 3.0f);
  EXPECT_EQ(Prim(1)->_vd_transparency, 1);
  EXPECT_EQ(Prim(1)->_vd_texture_set, &set);
  auto* h = static_cast<GvpDrawHandle*>(Prim(1)->_vd_point);
  EXPECT_EQ(h->packet_top->type, GVP_PRIM_TYPE_PARTICLE);
  EXPECT_EQ(h->packet_top->buffer_mode, GV_BUFFER_TRANS);
}

TEST_F(PrimitiveRecord, SphereOfTwoBandsAndThreeSegments) {
  const VdColor before = {255, 1, 2, 3};
  const VdColor sphere_colour = {255, 200, 100, 50};
  env().SetPrimitiveColor(before);
  VdSphereData d = {};
  d.rad = KdVector{2.0f, 3.0f, 4.0f, 0.0f};
  d.col = sphere_colour;
  d.div_l = 2;
  d.div_s = 3;
  ASSERT_EQ(VdLine3DDrawSphere(&d, 0), 1);
  ASSERT_EQ(env().GetEntryNum(), 2);
  // The ring: 4 points around the equator and the closing one.
  EXPECT_EQ(Prim(0)->_vd_primitive_type, VD3D_PRIMITIVE3D_TYPE_LINE_LIST_CONVERTED);
  EXPECT_EQ(Prim(0)->_vd_point_count, 5u);
  EXPECT_EQ(Prim(0)->_vd_point_corner, 5);
  const auto* ring = static_cast<const QVS_POINT3*>(Prim(0)->_vd_point);
  // Segment k at k quarter turns: (rx sin, ry cos, 0).
  const f32 expected_ring[5][3] = {{0, 3, 0}, {2, 0, 0}, {0, -3, 0}, {-2, 0, 0}, {0, 3, 0}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(ring[k].x, expected_ring[k][0], 1e-5f) << k;
    EXPECT_NEAR(ring[k].y, expected_ring[k][1], 1e-5f) << k;
    EXPECT_NEAR(ring[k].z, expected_ring[k][2], 1e-5f) << k;
  }
  // Four meridians of three points: pole, equator, pole.
  EXPECT_EQ(Prim(1)->_vd_point_count, 12u);
  EXPECT_EQ(Prim(1)->_vd_point_corner, 3);
  const auto* m = static_cast<const QVS_POINT3*>(Prim(1)->_vd_point);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(m[k * 3].z, 4.0f);
    EXPECT_EQ(m[k * 3 + 2].z, -4.0f);
    EXPECT_NEAR(m[k * 3 + 1].x, expected_ring[k][0], 1e-5f);
  }
  // The entries carry the sphere's colour; the colour in effect is the one before.
  EXPECT_EQ(Prim(0)->_vd_attribute->_vd_prim_color.GetARGB(), sphere_colour.GetARGB());
  EXPECT_EQ(Prim(1)->_vd_attribute->_vd_prim_color.GetARGB(), sphere_colour.GetARGB());
  EXPECT_EQ(env().GetAttribute()->_vd_prim_color.GetARGB(), before.GetARGB());
}

TEST_F(PrimitiveRecord, DegenerateSpheresRecordNothingAndKeepTheColour) {
  const VdColor before = {255, 9, 8, 7};
  env().SetPrimitiveColor(before);
  const KdVector flat = {1.0f, 0.0f, 1.0f, 0.0f};
  const KdVector round = {1.0f, 1.0f, 1.0f, 0.0f};
  EXPECT_EQ(VdLine3DDrawSphere(&flat, 2, 3, 0), 0);
  EXPECT_EQ(VdLine3DDrawSphere(&round, 2, 0, 0), 0);
  EXPECT_EQ(env().GetEntryNum(), 0);
  EXPECT_EQ(env().GetAttribute()->_vd_prim_color.GetARGB(), before.GetARGB());
}

TEST_F(PrimitiveRecord, ArrowIsAShaftAndATenVertexHeadBehindTheTip) {
  const KdPoint p0 = {0, 0, 0, 1}, p1 = {0, 0, 10, 1};
  ASSERT_EQ(VdLine3DDrawArrow(&p0, &p1, 0), 1);
  ASSERT_EQ(env().GetEntryNum(), 2);
  EXPECT_EQ(Prim(0)->_vd_primitive_type, VD3D_PRIMITIVE3D_TYPE_LINE_STRIP_CONVERTED);
  EXPECT_EQ(Prim(0)->_vd_point_count, 2u);
  EXPECT_EQ(static_cast<const QVS_POINT3*>(Prim(0)->_vd_point)[1].z, 10.0f);
  EXPECT_EQ(Prim(1)->_vd_primitive_type, VD3D_PRIMITIVE3D_TYPE_POLYGON_STRIP);
  EXPECT_EQ(Prim(1)->_vd_point_count, 10u);
  // The head's matrix stands at the tip, unrotated for an arrow along +z.
  const f32* local = env().GetEntry(1)->_vd_matrix[0];
  EXPECT_EQ(local[12], 0.0f);
  EXPECT_EQ(local[14], 10.0f);
  EXPECT_NEAR(local[0], 1.0f, 1e-6f);
  EXPECT_NEAR(local[10], 1.0f, 1e-6f);
  // Head vertices: the tip, then (0, 1.5, -2), (1.5, 0, -2), ... around the shaft 2 behind it.
  const GvVuMem* q = static_cast<GvpDrawHandle*>(Prim(1)->_vd_point)->packet_top->top;
  const f32 expected[10][3] = {{0, 0, 0}, {0, 1.5f, -2}, {0, 0, 0}, {1.5f, 0, -2}, {0, 0, 0},
                               {0, -1.5f, -2}, {0, 0, 0}, {-1.5f, 0, -2}, {0, 0, 0}, {0, 1.5f, -2}};
  for (int i = 0; i < 10; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(__builtin_bit_cast(f32, q[1 + i * 3].w[c]), expected[i][c], 1e-5f) << i;
  }
  EXPECT_EQ(env().GetMatrixStack()->GetDepth(), 0);
}

TEST_F(PrimitiveRecord, TexturedStripKeepsTheUnitCurrentAtRecording) {
  VdTextureSurface a, b;
  ASSERT_EQ(a.Create(4, 4, 2, std::vector<u32>(16).data(), nullptr, 0), 1);
  ASSERT_EQ(b.Create(4, 4, 2, std::vector<u32>(16).data(), nullptr, 0), 1);
  env().SetTextureSurface(&a);
  const VdTextureVertex v[4] = {};
  ASSERT_EQ(VdPolygon2DDrawStrip(v, 4, 0), 1);
  env().SetTextureSurface(&b);
  const _vdPolygon2DEntryPrimitive* p = Prim2D(0);
  EXPECT_EQ(p->_vd_pTextureUnit, a._vd_texunit);
  EXPECT_EQ(p->_vd_primType, 3);
  EXPECT_EQ(p->_vd_nbVertexOnList, 4);
  EXPECT_EQ(p->_pDrwHdl->packet_top->type, GVP_PRIM_TYPE_TEXTURE2D);
}

TEST_F(PrimitiveRecord, TexturedListOfSixIsOnePacketOfTwoTriangles) {
  const VdTextureVertex v[6] = {};
  ASSERT_EQ(VdPolygon2DDrawList(v, 6, 3, 1), 1);
  const _vdPolygon2DEntryPrimitive* p = Prim2D(0);
  const GvpPacket* packet = p->_pDrwHdl->packet_top;
  EXPECT_EQ(packet->next, nullptr);
  EXPECT_EQ(packet->buffer_mode, GV_BUFFER_TRANS);
  int strips = 0;
  for (int i = 0; i < 6; ++i) strips += (packet->top[1 + i * 3].w[3] & 0xA000) == 0xA000;
  EXPECT_EQ(strips, 2);
  // The size the vertex append returned: its DMA tag slot and 18 quadwords of vertices.
  EXPECT_EQ(p->_size, 1 + 18 + GVP_PACKET_HEADER_QWORDS);
}

TEST_F(PrimitiveRecord, AnUnknownKindIsReportedAndDrawsNothing) {
  const KdPoint pts[2] = {{0, 0, -10, 1}, {1, 0, -10, 1}};
  ASSERT_EQ(VdLine3DDrawStrip(pts, 2, 0), 1);
  Prim(0)->_vd_primitive_type = static_cast<_vdPrimitiveType>(30);
  PrintCapture out;
  EXPECT_EQ(env().Render(0), 0);
  EXPECT_NE(out.Text().find("unknown prim type 30"), std::string::npos);
}

}  // namespace
