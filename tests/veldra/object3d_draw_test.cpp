// 3D objects of renderer models drawn end to end: recorded into an environment, rendered through
// the renderer's VU1 programs and read back as pixels. Screen: 640 x 448 in FRAME mode,
// projection distance 500 around (320, 224); a point at z = -100 lands at pixel x = 320 + 5 x
// and GS line 112 - 2.5 y.
#include <gtest/gtest.h>

#include <memory>

#include "primitive_fixture.h"
#include "quova/qv_motion.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/motion_builder.h"
#include "support/formats/parcel_builder.h"
#include "support/formats/tree_builder.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_parcel.h"

namespace {

using fixture::EeImage;

constexpr u32 kBackground = 0x204060;
constexpr u32 kColour = 255 | 127 << 8 | 63 << 16;

// The child's x runs from -5 at frame 0 to 5 at frame 1.
fixture::GvmoMotion Slide() {
  fixture::GvmoMotion m{1, {}};
  m.nodes.resize(2);
  m.nodes[1].channel[0] = {0, fixture::GvmoCurve::Sampled({-5, 5})};
  return m;
}

class Object3DDraw : public veldratest::PrimitiveScene {
 protected:
  void SetUp() override {
    PrimitiveScene::SetUp();
    model_img_ = std::make_unique<EeImage>(fixture::BuildVmdl(fixture::UnlitQuadModel()));
    motion_img_ = std::make_unique<EeImage>(fixture::BuildVmot(Slide()));
    ASSERT_EQ(model_.Create(model_img_->Data()), 1);
    ASSERT_EQ(motion_.Create(motion_img_->Data()), 1);
    // The debug environment renders last in every frame and leaves its screen to the renderer:
    // the whole screen at the start-up's projection, so that later frames draw as the first, with
    // its Z clear over the whole screen before the next frame.
    VdScreen* debug = _vdSystemGetDebugEnv()->GetScreen();
    debug->SetRect(0, 0, 640, 448);
    debug->_vd_distance = 500;
  }

  // Frames drawn one after another clear the depth buffer first.
  void NextFrame() { DrawFrame(kBackground, 0); }

  // Whether the quad covers the pixel at its centre x (line 112) and not 14 pixels either side.
  bool QuadAt(u32 x) const {
    return Pixel(x, 112) == kColour && Pixel(x - 8, 109) == kColour && Pixel(x - 14, 112) == kBackground &&
           Pixel(x + 14, 112) == kBackground;
  }

  std::unique_ptr<EeImage> model_img_, motion_img_;
  VdModel model_;
  VdMotion motion_;
};

TEST_F(Object3DDraw, PosedModelFollowsItsFrameOverFrames) {
  VdObject3D object(&model_, &motion_, nullptr);
  const KdPoint at = {0, 0, -100, 1};
  struct Step {
    f32 frame;
    u32 x;
  } steps[] = {{0, 295}, {1, 345}, {0.5f, 320}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.frame);
    object.SetFrameMotion(s.frame);
    ASSERT_EQ(object.Draw(&at, nullptr, nullptr), 1);
    NextFrame();
    EXPECT_TRUE(QuadAt(s.x));
  }
  // A node query bakes a motion shot, which the next draws use: the same picture.
  alignas(16) f32 node[16];
  ASSERT_EQ(object.GetNodeInfomation(node, 1), 1);
  EXPECT_FLOAT_EQ(node[12], 0.0f);
  ASSERT_EQ(object.Draw(&at, nullptr, nullptr), 1);
  NextFrame();
  EXPECT_TRUE(QuadAt(320));
}

TEST_F(Object3DDraw, PlacementsDrawTheModelOncePerMatrix) {
  VdObject3D object(&model_, nullptr);
  alignas(16) f32 place[2][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -6, 0, -100, 1},
                                  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 6, 0, -100, 1}};
  ASSERT_EQ(object.DrawMultitude(place, 2), 1);
  NextFrame();
  EXPECT_TRUE(QuadAt(290));
  EXPECT_TRUE(QuadAt(350));
  EXPECT_EQ(Pixel(320, 112), kBackground);
}

TEST_F(Object3DDraw, CameraMotionGivesTheLookAtView) {
  // Camera at (0, 0, 100) looking at the origin: the rest pose's quad (at x 0) is centred.
  fixture::MotionBuilder mb(QV_MOTION_POS | QV_MOTION_VECT, 2);
  auto* pos = mb.Keys<QVS_KEY_F3>({{0, {0, 0, 100}}});
  auto* vec = mb.Keys<QVS_KEY_F3>({{0, {0, 0, -1}}});
  mb.Node({pos, vec}, {1, 1});
  fixture::CameraSpec spec;
  spec.type = 1;  // the vector is a direction
  EeImage img(fixture::BuildParcel("VMOT", {{"QCAM", mb.Image(1)}, {"QVCA", fixture::CameraBytes(spec), false}}));
  VdMotion camera_motion;
  ASSERT_EQ(camera_motion.Create(img.Data()), 1);
  VdCameraMotion camera(&camera_motion);
  camera.Draw();
  env().SetCamera(&camera);
  VdObject3D object(&model_, nullptr);
  ASSERT_EQ(object.Draw(), 1);
  NextFrame();
  env().SetCamera(nullptr);
  EXPECT_TRUE(QuadAt(320));
}

}  // namespace

namespace {

// A chunk model of three nodes without geometry, posed by a motion: every draw form of the graphics
// library's drawers runs through a render (object, motion, link; single and multi-light; Wire and
// Toon) without a fault.
TEST_F(Object3DDraw, ChunkModelEntriesRenderInEveryForm) {
  std::vector<fixture::TreeImage::Node> nodes(3);
  nodes[0].child = 1;
  nodes[1].sibling = 2;
  EeImage model_img(fixture::BuildParcel("VMDL", {{"QVCM", fixture::TreeBytes(nodes, {})}}));
  fixture::MotionBuilder mb(QV_MOTION_POS, 1);
  auto* key = mb.Keys<QVS_KEY_F3>({{0, {1, 0, 0}}, {10, {2, 0, 0}}});
  for (int i = 0; i < 3; ++i) mb.Node({key}, {2});
  EeImage motion_img(fixture::BuildParcel("VMOT", {{"QMDM", mb.Image(10)}}));
  VdModel model;
  VdMotion motion;
  ASSERT_EQ(model.Create(model_img.Data()), 1);
  ASSERT_EQ(motion.Create(motion_img.Data()), 1);
  const VdObject3DDrawType types[] = {VD3D_OBJECT3D_DRAW_TYPE_SIMPLE, VD3D_OBJECT3D_DRAW_TYPE_FORCE_EASY_MULTI,
                                      VD3D_OBJECT3D_DRAW_TYPE_WIRE, VD3D_OBJECT3D_DRAW_TYPE_TOON};
  const KdPoint at = {0, 0, -100, 1};
  for (VdObject3DDrawType type : types) {
    SCOPED_TRACE(static_cast<int>(type));
    VdObject3D still(&model, nullptr);
    VdObject3D moving(&model, &motion, nullptr);
    still.SetDrawType(type);
    moving.SetDrawType(type);
    moving.SetFrameMotion(5);
    ASSERT_EQ(still.Draw(&at, nullptr, nullptr), 1);
    ASSERT_EQ(moving.Draw(&at, nullptr, nullptr), 1);
    moving.SetLink(&motion, 2, 0, 0.5f);
    ASSERT_EQ(moving.Draw(&at, nullptr, nullptr), 1);
    NextFrame();
    alignas(16) f32 node[16];
    ASSERT_EQ(moving.GetNodeInfomation(node, 2), 1);
    EXPECT_FLOAT_EQ(node[12], 1.5f + 1.5f);  // the root's and its own x at frame 5
  }
}

}  // namespace

namespace {

// A one-node model whose quad carries texture coordinates, drawn with a texture set whose left
// half is red and right half green.
TEST_F(Object3DDraw, TexturedModelShowsItsTextureSet) {
  std::vector<u32> pixels(256);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) pixels[y * 16 + x] = 0x80000000u | (x < 8 ? 0x0000FFu : 0x00FF00u);
  VdTextureSurface surface;
  ASSERT_EQ(surface.Create(16, 16, 2, pixels.data(), nullptr, 0), 1);
  const VdTextureSurface* list[1] = {&surface};
  VdTexture set;
  ASSERT_EQ(set.Create(list, 1), 1);

  fixture::GvmdModel m;
  m.texture_opaque = {0};
  m.nodes.resize(1);
  m.nodes[0].system_flag = 3u << 24;
  auto vertex = [](f32 x, f32 y, f32 u, f32 v) {
    fixture::GvmdVertex p;
    p.pos[0] = x, p.pos[1] = y;
    p.uv[0] = u, p.uv[1] = v;
    return p;
  };
  fixture::GvmdCluster c;
  c.stores = {{0, 0}};
  c.texture_id = 0;
  c.units.push_back(fixture::GvmdUnit()
                        .Contexts({{2, {1, 0, 0, 0}}, {10, {1, 0, 0, 0}}})
                        .Vertices(3, false, {vertex(-4, -4, 0, 1), vertex(4, -4, 1, 1), vertex(-4, 4, 0, 0), vertex(4, 4, 1, 0)}));
  m.nodes[0].opaque = fixture::GvmdBody{{{-4, -4, 0, 1}, {4, -4, 0, 1}, {-4, 4, 0, 1}, {4, 4, 0, 1}}, {c}};
  EeImage img(fixture::BuildVmdl(m));
  VdModel model;
  ASSERT_EQ(model.Create(img.Data()), 1);
  VdObject3D object(&model, &set);
  const KdPoint at = {0, 0, -100, 1};
  ASSERT_EQ(object.Draw(&at, nullptr, nullptr), 1);
  NextFrame();
  // x from -4 to 4: pixels 300 to 340.
  EXPECT_EQ(Pixel(310, 112), 0x0000FFu);
  EXPECT_EQ(Pixel(330, 112), 0x00FF00u);
  EXPECT_EQ(Pixel(290, 112), kBackground);
}

}  // namespace
