// 3D primitives that reach behind the eye: the primitive program clips their triangles against
// the near plane (z = -1 here) and draws exactly the part in front. Screen: 640 x 448 in FRAME
// mode, projection distance 500 around the centre (320, 224), so a point (x, y, z) lands on pixel
// x = 320 - 500 x / z and GS line 112 + 250 y / z.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "primitive_fixture.h"
#include "veldra/vd_primitive.h"
#include "veldra/vd_texture.h"

namespace {

constexpr u32 kBackground = 0x204060;
constexpr u32 kRed = 0x0000FF;  // R in the low byte
constexpr VdColor kRedVertex = {255, 255, 0, 0};

// The floor y = -20 between x = -20 and 20 seen up to z = -200: its far edge lies on GS line
// 112 + 5000 / 200 = 137, and line L > 137 shows it from x = 320 - 2 (L - 112) to 320 + 2 (L - 112).
// Lines 137..223 hold 23,664 of its pixels; nothing of it lies above line 137.
constexpr u32 kFarLine = 137;
u32 FloorWidth(u32 line) { return line < kFarLine ? 0 : 4 * (line - 112); }
constexpr u32 kFloorPixels = 23664;

VdPolygonVertex Floor(f32 x, f32 z) { return {x, -20, z, kRedVertex}; }

class PrimitiveNearPlane : public veldratest::PrimitiveScene {
 protected:
  // Pixels of GS line `line` not of the background (the debug environment's pixel (0, 0) aside).
  u32 DrawnOnLine(u32 line) const {
    u32 n = 0;
    for (u32 x = 0; x < 640; ++x) n += (x || line) && Pixel(x, line) != kBackground;
    return n;
  }
  u32 Drawn() const {
    u32 n = 0;
    for (u32 line = 0; line < 224; ++line) n += DrawnOnLine(line);
    return n;
  }
  // The floor's pixels and nothing else, up to the GS's edge rounding (two pixels a line).
  void ExpectTheFloor() const {
    u32 total = 0;
    for (u32 line = 0; line < 224; ++line) {
      const u32 drawn = DrawnOnLine(line);
      total += drawn;
      if (line < kFarLine - 1) {
        ASSERT_EQ(drawn, 0u) << "line " << line << " lies above the floor's far edge";
      } else if (line > kFarLine) {
        ASSERT_LE(std::abs(static_cast<int>(drawn) - static_cast<int>(FloorWidth(line))), 2) << "line " << line;
        ASSERT_EQ(Pixel(320, line), kRed) << "line " << line;
      }
    }
    EXPECT_NEAR(static_cast<double>(total), kFloorPixels, kFloorPixels * 0.01);
  }
};

struct FloorCase {
  const char* name;
  std::vector<VdPolygonVertex> vertices;
  int corner;  // 0: one strip of all the vertices
};

class FloorAcrossTheNearPlane : public PrimitiveNearPlane, public testing::WithParamInterface<FloorCase> {};

TEST_P(FloorAcrossTheNearPlane, DrawsExactlyItsPartInFront) {
  const FloorCase& c = GetParam();
  const int n = static_cast<int>(c.vertices.size());
  if (c.corner == 0) {
    ASSERT_EQ(VdPolygon3DDrawStrip(c.vertices.data(), n, 0), 1);
  } else {
    ASSERT_EQ(VdPolygon3DDrawList(c.vertices.data(), n, c.corner, 0), 1);
  }
  DrawFrame(kBackground);
  ExpectTheFloor();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FloorAcrossTheNearPlane,
    testing::Values(
        // From z = +50 behind the eye to -200: the first two vertices are behind.
        FloorCase{"StripFromBehindTheEye", {Floor(-20, 50), Floor(20, 50), Floor(-20, -200), Floor(20, -200)}, 0},
        // Starting on the eye plane itself (z = 0, where no projection exists).
        FloorCase{"StripFromTheEyePlane", {Floor(-20, 0), Floor(20, 0), Floor(-20, -200), Floor(20, -200)}, 0},
        // Far vertices first: the strip's later triangles complete behind the eye.
        FloorCase{"StripEndingBehindTheEye", {Floor(-20, -200), Floor(20, -200), Floor(-20, 50), Floor(20, 50)}, 0},
        // Three vertex pairs: behind the eye, between the eye and the near plane, far in front.
        FloorCase{"StripThroughTheNearZone",
                  {Floor(-20, 50), Floor(20, 50), Floor(-20, -0.5f), Floor(20, -0.5f), Floor(-20, -200), Floor(20, -200)},
                  0},
        // The same floor as separate triangles, one of them wholly behind the near plane.
        FloorCase{"SeparateTriangles",
                  {Floor(-20, 50), Floor(20, 50), Floor(-20, -200), Floor(20, 50), Floor(20, -200), Floor(-20, -200),
                   Floor(-20, 50), Floor(20, 50), Floor(0, 0.5f)},
                  3},
        // Two six-corner polygons, each drawn as a strip of its own, crossing the plane.
        FloorCase{"PolygonsOfSixCorners",
                  {Floor(-20, 50), Floor(0, 50), Floor(-20, -20), Floor(0, -20), Floor(-20, -200), Floor(0, -200),
                   Floor(0, 50), Floor(20, 50), Floor(0, -20), Floor(20, -20), Floor(0, -200), Floor(20, -200)},
                  6}),
    [](const testing::TestParamInfo<FloorCase>& i) { return std::string(i.param.name); });

TEST_F(PrimitiveNearPlane, PrimitivesWhollyBehindTheNearPlaneDrawNothing) {
  // Behind the eye, and in front of it but nearer than the near plane.
  const VdPolygonVertex behind[4] = {Floor(-20, 50), Floor(20, 50), Floor(-20, 5), Floor(20, 5)};
  const VdPolygonVertex near[4] = {Floor(-20, -0.9f), Floor(20, -0.9f), Floor(-20, -0.1f), Floor(20, -0.1f)};
  const VdPolygonVertex both[3] = {Floor(-20, -0.5f), Floor(20, 10), Floor(0, 0.5f)};
  ASSERT_EQ(VdPolygon3DDrawStrip(behind, 4, 0), 1);
  ASSERT_EQ(VdPolygon3DDrawStrip(near, 4, 0), 1);
  ASSERT_EQ(VdPolygon3DDrawList(both, 3, 3, 0), 1);
  DrawFrame(kBackground);
  EXPECT_EQ(Drawn(), 0u);
}

TEST_F(PrimitiveNearPlane, TriangleTouchingTheNearPlaneDrawsWhole) {
  // A vertex on the plane lies in front of it: the apex (0, 0.1, -1) lands on pixel 320, GS line
  // 112 - 25 = 87, the base at z = -100 on line 162 from pixel 220 to 420.
  const VdPolygonVertex v[3] = {{-20, -20, -100, kRedVertex}, {20, -20, -100, kRedVertex}, {0, 0.1f, -1, kRedVertex}};
  ASSERT_EQ(VdPolygon3DDrawList(v, 3, 3, 0), 1);
  DrawFrame(kBackground);
  EXPECT_EQ(Pixel(320, 88), kRed);
  EXPECT_EQ(Pixel(320, 86), kBackground);
  EXPECT_EQ(Pixel(225, 161), kRed);
  EXPECT_EQ(Pixel(415, 161), kRed);
  EXPECT_EQ(Pixel(320, 163), kBackground);
}

TEST_F(PrimitiveNearPlane, ClippedTexturedFloorKeepsItsTexelsInPerspective) {
  // A 4 x 4 texture, its upper half (v < 1/2) green, its lower half blue; v runs from 0 at
  // z = +50 to 1 at z = -200, so the border v = 1/2 lies at z = -75, on GS line 112 + 5000 / 75
  // = 178.7. Interpolated on the screen from the mirrored vertices it would lie elsewhere.
  std::vector<u32> texels(16, 0x8000FF00u);
  for (u32 i = 8; i < 16; ++i) texels[i] = 0x80FF0000u;
  VdTextureSurface surface;
  ASSERT_EQ(surface.Create(4, 4, 2, texels.data(), nullptr, 0), 1);
  env().SetTextureSurface(&surface);
  const VdColor white = {255, 255, 255, 255};
  const VdTextureVertex v[4] = {{-20, -20, 50, 0, 0, white}, {20, -20, 50, 1, 0, white},
                                {-20, -20, -200, 0, 1, white}, {20, -20, -200, 1, 1, white}};
  ASSERT_EQ(VdPolygon3DDrawStrip(v, 4, 0), 1);
  DrawFrame(kBackground);
  EXPECT_EQ(Pixel(320, 140), 0xFF0000u);
  EXPECT_EQ(Pixel(320, 175), 0xFF0000u);
  EXPECT_EQ(Pixel(320, 183), 0x00FF00u);
  EXPECT_EQ(Pixel(320, 220), 0x00FF00u);
  EXPECT_EQ(DrawnOnLine(kFarLine - 2), 0u);
  env().SetTextureSurface(nullptr);
  surface.Destroy();
}

}  // namespace
