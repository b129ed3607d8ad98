// 3D objects of renderer models drawn end to end: recorded into an environment, rendered through
// the renderer's VU1 programs and read back as pixels. Screen: 640 x 448 in FRAME mode,
// projection distance 500 around (320, 224); a point at z = -100 lands at pixel x = 320 + 5 x
// and GS line 112 - 2.5 y.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "primitive_fixture.h"
#include "quova/qvChunk.h"
#include "quova/qvDevice.h"
#include "quova/qvView.h"
#include "quova/qv_motion.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/motion_builder.h"
#include "support/formats/parcel_builder.h"
#include "support/formats/tree_builder.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_light.h"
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

// A chunk model of three nodes, the two leaves each a square of half-size 4 facing the viewer,
// drawn through the graphics library's chunk renderers in every form: without motion, posed by a
// motion, and linked between two motions; single-light (Simple), multi-light (EasyMulti), Wire and
// Toon, whose outline pass draws the square's back-facing copy pushed out along its normals.
// At z = -100 a unit is 5 pixels and 2.5 GS lines: a square centred at x lands on pixels
// 320 + 5 x -+ 20 and lines 112 -+ 10.
class ChunkModelForms : public Object3DDraw {
 protected:
  static constexpr u32 kEdge = 0x00FF00;  // the outline colour, R in the low byte

  void SetUp() override {
    Object3DDraw::SetUp();
    // The graphics library as the game's start-up leaves it: a vertex work buffer for the chunk
    // renderers, interlaced frames of a 640 x 448 screen (lines halved), the depth mapping of a
    // 24-bit Z buffer, and the screen applied.
    qvInit3D(work_.data());
    qvSetZParam3D(0.0f, 16777215.0f);
    saved_display_ = _qv_display_mode_;
    saved_field_ = _qv_field_mode_;
    saved_screen_ = _qv_screen_;
    _qv_display_mode_ = 4;
    _qv_field_mode_ = 0;
    _qv_screen_.w = 640;
    _qv_screen_.h = 448;
    _vdSystemGetDebugEnv()->GetScreen()->_settingToEnvironment();
    // The square's normals point away from the viewer and out of its centre; its front strip is
    // counter-clockwise as the viewer sees it. A back-facing copy (the other winding) lies one
    // unit behind it, as the far side of a solid would.
    const f32 k = 0.57735f;
    fixture::VertexList v;
    v.Chunk(41, 0, 0);
    for (f32 z : {0.0f, -1.0f}) {
      v.VN({-4, -4, z}, {-k, -k, -k}).VN({4, -4, z}, {k, -k, -k}).VN({-4, 4, z}, {-k, k, -k}).VN({4, 4, z}, {k, k, -k});
    }
    fixture::PolygonList pl;
    pl.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{4, {0, 1, 2, 3}}, {4, {5, 4, 7, 6}}});
    std::vector<fixture::TreeImage::Node> nodes(3);
    nodes[0].child = 1;
    // The leaves take their position from the node (evaluation flags: unit angle and scale only).
    nodes[1] = {.flags = 0x6, .model = 0, .pos = {-6, 0, 0}, .sibling = 2};
    nodes[2] = {.flags = 0x6, .model = 0, .pos = {6, 0, 0}};
    fixture::TreeImage::ModelSpec square{v.Build(), pl.Build(), {0, 0, 0}, 6};
    model_img_q_ = std::make_unique<EeImage>(
        fixture::BuildParcel("VMDL", {{"QVCM", fixture::TreeBytes(nodes, {square})}}));
    // Motion: the leaves from x -20 and 0 at frame 0 to 0 and 20 at frame 10 (at frame 5: -10 and
    // 10); the second motion holds them at -14 and 14. Linked half-way: -12 and 12.
    motion_img_q_ = std::make_unique<EeImage>(Motion({0, 0}, {-20, 0}, {0, 20}));
    motion2_img_q_ = std::make_unique<EeImage>(Motion({0, 0}, {-14, -14}, {14, 14}));
    ASSERT_EQ(model_q_.Create(model_img_q_->Data()), 1);
    ASSERT_EQ(motion_q_.Create(motion_img_q_->Data()), 1);
    ASSERT_EQ(motion2_q_.Create(motion2_img_q_->Data()), 1);

    const VdColorReal white{1, 1, 1, 1}, edge{1, 0, 1, 0}, face{1, 0.8f, 0.8f, 0.8f}, shadow{1, 0.2f, 0.2f, 0.2f};
    ambient_.SetLightAmbient(&white, 0.5f);
    ambient_.SetToon(&edge, 2.0f, &face, &shadow);
    const KdVector down{0, -1, 0, 0};
    parallel_.SetLightParallel(&down, &white);
    env().SetLightAmbient(&ambient_);
    env().SetLight(&parallel_, 0);
  }
  void TearDown() override {
    env().SetLightAmbient(nullptr);
    env().SetLight(nullptr, 0);
    qvInit3D(nullptr);
    qvSetZParam3D(0.0f, 0.0f);
    _qv_display_mode_ = saved_display_;
    _qv_field_mode_ = saved_field_;
    _qv_screen_ = saved_screen_;
    qvSetScreenPs2Auto();
    Object3DDraw::TearDown();
  }
  // x of the root (unused by the leaves' keys but present), then of each leaf, at frames 0 and 10.
  static fixture::ByteVec Motion(std::array<f32, 2> root, std::array<f32, 2> left, std::array<f32, 2> right) {
    fixture::MotionBuilder mb(QV_MOTION_POS, 1);
    for (const auto& x : {root, left, right}) {
      auto* key = mb.Keys<QVS_KEY_F3>({{0, {x[0], 0, 0}}, {10, {x[1], 0, 0}}});
      mb.Node({key}, {2});
    }
    return fixture::BuildParcel("VMOT", {{"QMDM", mb.Image(10)}});
  }

  u32 Drawn(u32 x, u32 line) const { return Pixel(x, line) != kBackground; }
  // The filled square centred on pixel cx: its inside drawn, 3 pixels past its left and right
  // edges either the outline (Toon) or nothing, 12 pixels past them nothing. (Untextured Toon rows
  // send no GS context, so whether the outline also shows inside depends on the depth test left
  // in the GS; only the ring outside is certain.)
  void ExpectFilled(u32 cx, bool outline) const {
    for (auto [x, line] : {std::pair{cx, 112u}, {cx - 15, 106u}, {cx + 15, 118u}}) {
      EXPECT_TRUE(Drawn(x, line)) << x << "," << line;
    }
    for (u32 x : {cx - 23, cx + 23}) {
      if (outline) EXPECT_EQ(Pixel(x, 112), kEdge) << x;
      else EXPECT_EQ(Pixel(x, 112), kBackground) << x;
    }
    EXPECT_EQ(Pixel(cx - 32, 112), kBackground) << cx;
    EXPECT_EQ(Pixel(cx + 32, 112), kBackground) << cx;
  }
  // The wire square in the attribute's default mode: lines join consecutive strip vertices, so
  // the front strip (0, 1, 2, 3) and the back strip (1, 0, 3, 2) show both diagonals, crossing at
  // the centre, with the top and bottom edges (on pixel boundaries here, not checked); the sides
  // and the inside between the diagonals stay empty. Six lines from the centre the diagonals lie
  // 12 pixels either side of it.
  void ExpectWire(u32 cx) const {
    auto any = [&](u32 x0, u32 x1, u32 line) {
      bool drawn = false;
      for (u32 x = x0; x <= x1; ++x) drawn = drawn || Drawn(x, line);
      return drawn;
    };
    EXPECT_TRUE(any(cx - 1, cx + 1, 112)) << cx;
    for (u32 line : {106u, 118u}) {
      EXPECT_TRUE(any(cx - 13, cx - 10, line)) << cx << "," << line;
      EXPECT_TRUE(any(cx + 10, cx + 13, line)) << cx << "," << line;
      EXPECT_FALSE(any(cx - 7, cx + 7, line)) << cx << "," << line;
      EXPECT_FALSE(any(cx - 21, cx - 17, line)) << cx << "," << line;
      EXPECT_FALSE(any(cx + 17, cx + 21, line)) << cx << "," << line;
    }
  }

  std::unique_ptr<EeImage> model_img_q_, motion_img_q_, motion2_img_q_;
  VdModel model_q_;
  VdMotion motion_q_, motion2_q_;
  VdLight ambient_, parallel_;
  std::vector<u8> work_ = std::vector<u8>(0x100000);
  s32 saved_display_ = 0, saved_field_ = 0;
  QVS_SCREEN saved_screen_{};
};

TEST_F(ChunkModelForms, ChunkModelEntriesRenderInEveryForm) {
  ambient_.SetLightType(VD3D_LIGHT_TYPE_AMBIENT);
  const KdPoint at = {0, 0, -100, 1};
  struct Pose {
    const char* what;
    u32 left, right;  // pixel columns of the two squares' centres
  };
  const Pose poses[] = {{"still", 290, 350}, {"motion", 270, 370}, {"link", 260, 380}};
  const VdObject3DDrawType types[] = {VD3D_OBJECT3D_DRAW_TYPE_SIMPLE, VD3D_OBJECT3D_DRAW_TYPE_FORCE_EASY_MULTI,
                                      VD3D_OBJECT3D_DRAW_TYPE_WIRE, VD3D_OBJECT3D_DRAW_TYPE_TOON};
  for (VdObject3DDrawType type : types) {
    for (const Pose& pose : poses) {
      SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(type) << ", " << pose.what);
      VdObject3D object(&model_q_, pose.left == 290 ? nullptr : &motion_q_, nullptr);
      object.SetDrawType(type);
      object.SetFrameMotion(5);
      if (pose.left == 260) object.SetLink(&motion2_q_, 5, 0, 0.5f);
      ASSERT_EQ(object.Draw(&at, nullptr, nullptr), 1);
      NextFrame();
      for (u32 cx : {pose.left, pose.right}) {
        if (type == VD3D_OBJECT3D_DRAW_TYPE_WIRE) ExpectWire(cx);
        else ExpectFilled(cx, type == VD3D_OBJECT3D_DRAW_TYPE_TOON);
      }
    }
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
