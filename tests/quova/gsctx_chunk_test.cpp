// Chunk-model common code: colour packing, the material-chunk reader with the constant material,
// the bounding-sphere model clip, and the object-tree walker over relocated cnkobj trees with a
// recording draw function (call order, current matrix, stack depth).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quova/qvChunk.h"
#include "quova/qvContext.h"
#include "quova/qvDevice.h"
#include "quova/qvMatrix.h"
#include "quova/qvView.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/tree_builder.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Colours and materials.

TEST(ChunkCommon, RgbPackClampsAndTruncates) {
  QVS_ARGB c{1.2f, 0.5f, -0.1f, 1.0f};
  EXPECT_EQ(qvRgbPack(&c), 0xFF7F00FFu);
  QVS_ARGB z{0.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(qvRgbPack(&z), 0u);
  QVS_ARGB n{std::nanf(""), 0.999f, 1.0f, 0.0f};
  EXPECT_EQ(qvRgbPack(&n), 0x00FEFF00u);
}

TEST(ChunkCommon, Init3DDefaults) {
  int work;
  qvControl3D(0xFFFF);
  qvSetConstantAttr(1, 2);
  qvInit3D(&work);
  EXPECT_EQ(_qv_control_3d_flag_, 0u);
  EXPECT_EQ(_qv_constant_attr_and_, 0xFFFFFFFFu);
  EXPECT_EQ(_qv_constant_attr_or_, 0u);
  EXPECT_EQ(_qv_constant_material_.a, 255.0f);
  EXPECT_EQ(_qv_constant_material_.r, 0.0f);
  EXPECT_EQ(_qv_vertex_buf_, &work);
  EXPECT_EQ(_qv_clip_xy_, 0);
  qvSetConstantAttr(0xFF00, 0x0012);
  EXPECT_EQ(_qv_constant_attr_and_, 0xFF00u);
  EXPECT_EQ(_qv_constant_attr_or_, 0x12u);
}

class Material : public ::testing::Test {
 protected:
  void SetUp() override {
    qvInit3D(nullptr);
    for (QVS_CONTEXT& c : _qv_context_) qvInitContext(&c);
    qvSetCurrentContext(0);
    const QVS_ARGB k{0.5f, 0.25f, 0.125f, 1.0f};
    qvSetConstantMaterial(&k);
  }
  void TearDown() override { qvControl3D(0); }
  // Diffuse (B 0x10, G 0x20, R 0x30, A 0x40), ambient (all 0xFF), specular (B 0x01, R 0x02).
  const u16 words_[6] = {0x2010, 0x4030, 0xFFFF, 0xFFFF, 0x0001, 0x0002};
  static constexpr f32 k = 0.00392157f;
};

TEST_F(Material, ReadsPresentColoursInOrder) {
  QVS_ARGB d{}, a{}, s{};
  qvCnkSetMaterial(0x2D17, words_, &d, &a, &s);
  EXPECT_FLOAT_EQ(d.a, 0x40 * k);
  EXPECT_FLOAT_EQ(d.r, 0x30 * k);
  EXPECT_FLOAT_EQ(d.g, 0x20 * k);
  EXPECT_FLOAT_EQ(d.b, 0x10 * k);
  EXPECT_FLOAT_EQ(a.r, 255 * k);
  EXPECT_FLOAT_EQ(s.b, 1 * k);
  EXPECT_FLOAT_EQ(s.r, 2 * k);
  EXPECT_FLOAT_EQ(s.a, 0.0f);
  EXPECT_EQ(_qv_current_ctx_->_TSP >> 26, 0x2Du);  // the blend attribute applied

  // Null targets still step over their words: specular comes from the third pair.
  QVS_ARGB s2{};
  _qv_current_ctx_->_TSP = 0;
  qvCnkSetMaterial(0x0917, words_, nullptr, nullptr, &s2);
  EXPECT_FLOAT_EQ(s2.r, 2 * k);
  EXPECT_EQ(_qv_current_ctx_->_TSP >> 26, 0x09u);

  // Ambient and specular only (type 0x16): the first pair is the ambient colour.
  QVS_ARGB a3{}, s3{};
  qvCnkSetMaterial(0x0016, words_, nullptr, &a3, &s3);
  EXPECT_FLOAT_EQ(a3.b, 0x10 * k);
  EXPECT_FLOAT_EQ(s3.r, 0xFF * k);
}

TEST_F(Material, ConstantMaterialReplacesOrAdds) {
  QVS_ARGB d{}, s{};
  qvControl3D(QV_CTL_CONST_MATERIAL);
  qvCnkSetMaterial(0x0015, words_, &d, nullptr, &s);
  EXPECT_EQ(d.a, 0.5f);
  EXPECT_EQ(d.b, 1.0f);
  EXPECT_FLOAT_EQ(s.b, 0xFF * k);  // the diffuse words were stepped over all the same

  qvControl3D(QV_CTL_ADD_MATERIAL);
  qvCnkSetMaterial(0x0011, words_, &d, nullptr, nullptr);
  EXPECT_FLOAT_EQ(d.a, 0x40 * k + 0.5f);
  EXPECT_FLOAT_EQ(d.b, 0x10 * k + 1.0f);

  qvControl3D(QV_CTL_CONST_MATERIAL | QV_CTL_ADD_MATERIAL);  // replacing wins
  qvCnkSetMaterial(0x0011, words_, &d, nullptr, nullptr);
  EXPECT_EQ(d.a, 0.5f);
  EXPECT_EQ(d.r, 0.25f);
}

// ---------------------------------------------------------------------------------------------
// Model clip against the game's screen (640 x 480 centred, distance 500, near 1, far 60000).

class ModelClip : public ::testing::Test {
 protected:
  void SetUp() override {
    qvInitGlobal();
    _qv_screen_.w = 640.0f;
    _qv_screen_.h = 480.0f;
    qvInitGlobal2();
    qvInitMatrix(stack_, 4);
  }
  alignas(32) u8 stack_[64 * 4 + 32];
};

TEST_F(ModelClip, SphereAgainstTheViewVolume) {
  const struct {
    f32 x, y, z, r;
    int outside;
  } cases[] = {
      {0, 0, -5, 10, 0},       // crosses the near plane
      {0, 0, 5, 1, 1},         // behind the camera
      {0, 0, -0.5f, 0.4f, 1},  // nearer than the near plane
      {0, 0, -70000, 10, 1},   // beyond the far plane
      {0, 0, -60005, 10, 0},   // reaches back inside the far plane
      {0, 0, -100, 1, 0},
      {70, 0, -100, 1, 1},  {60, 0, -100, 1, 0},   // right
      {-70, 0, -100, 1, 1}, {-60, 0, -100, 1, 0},  // left
      {0, -55, -100, 1, 1}, {0, -45, -100, 1, 0},  // below
      {0, 55, -100, 1, 1},  {0, 45, -100, 1, 0},   // above
  };
  for (const auto& c : cases) {
    QVS_CNK_MODEL m{};
    m.center = {c.x, c.y, c.z};
    m.r = c.r;
    EXPECT_EQ(qvCnkModelClip(&m), c.outside) << c.x << "," << c.y << "," << c.z << " r" << c.r;
  }
}

TEST_F(ModelClip, CentreGoesThroughTheCurrentMatrix) {
  QVS_CNK_MODEL m{};
  m.center = {0, 0, 0};
  m.r = 1;
  EXPECT_EQ(qvCnkModelClip(&m), 1);  // at the eye
  qvTranslate(nullptr, 0, 0, -100);
  EXPECT_EQ(qvCnkModelClip(&m), 0);
  qvTranslate(nullptr, 80, 0, 0);
  EXPECT_EQ(qvCnkModelClip(&m), 1);
}

// ---------------------------------------------------------------------------------------------
// Object-tree walker.

struct Call {
  QVS_CNK_MODEL* model;
  f32 m[16];
  s32 depth;
};
std::vector<Call> g_calls;
QVS_CNK_MODEL* g_refuse = nullptr;  // the draw function reports this model as not drawn

int RecordDraw(QVS_CNK_MODEL* model) {
  Call c{model, {}, _qv_stack_size_};
  std::memcpy(c.m, _qv_current_matrix_ptr_, sizeof(c.m));
  g_calls.push_back(c);
  return model != nullptr && model == g_refuse ? -1 : 0;
}

QVS_POINT3 Through(const f32* m, QVS_POINT3 p) {
  QVS_POINT3 out;
  qvCalcPoint(m, &p, &out);
  return out;
}

void ExpectPoint(QVS_POINT3 p, f32 x, f32 y, f32 z) {
  EXPECT_NEAR(p.x, x, 1e-4);
  EXPECT_NEAR(p.y, y, 1e-4);
  EXPECT_NEAR(p.z, z, 1e-4);
}

// Tree images typed as the library's records.
class TreeImage : public fixture::TreeImage {
 public:
  using fixture::TreeImage::TreeImage;
  cnkobj* Root() const { return fixture::TreeImage::Root<cnkobj>(); }
  cnkobj* NodeAt(int i) const { return fixture::TreeImage::NodeAt<cnkobj>(i); }
  QVS_CNK_MODEL* Model(int i) const { return fixture::TreeImage::Model<QVS_CNK_MODEL>(i); }
};

class Walker : public ::testing::Test {
 protected:
  void SetUp() override {
    qvInitMatrix(stack_, 8);
    g_calls.clear();
    g_refuse = nullptr;
  }
  alignas(32) u8 stack_[64 * 8 + 32];
};

TEST_F(Walker, FlagCombinationsOrderAndMatrices) {
  using N = TreeImage::Node;
  std::vector<N> nodes(9);
  // 0 A: translate, rotate Z 90 degrees, scale 2; child B, sibling C.
  nodes[0] = N{0x0, 0, {1, 2, 3}, {0, 0, 0x4000}, {2, 2, 2}, 1, 2, 0};
  // 1 B: no transform (no push); child D.
  nodes[1] = N{0x7, 1, {}, {}, {1, 1, 1}, 3, -1, 0};
  // 3 D: rotation only, X 90 degrees.
  nodes[3] = N{0x1 | 0x4, 2, {9, 9, 9}, {0x4000, 0, 0}, {5, 5, 5}, -1, -1, 0};
  // 2 C: draw refused with 0x100: child E skipped; sibling F.
  nodes[2] = N{0x100 | 0x7, 3, {}, {}, {1, 1, 1}, 4, 5, 0};
  nodes[4] = N{0x7, 4, {}, {}, {1, 1, 1}, -1, -1, 0};
  // 5 F: hidden with 0x100: the previous result (refused) decides; child G skipped; sibling H.
  nodes[5] = N{0x8 | 0x100 | 0x7, 5, {}, {}, {1, 1, 1}, 6, 7, 0};
  nodes[6] = N{0x7, 6, {}, {}, {1, 1, 1}, -1, -1, 0};
  // 7 H: break: child I not visited.
  nodes[7] = N{0x10 | 0x7, 7, {}, {}, {1, 1, 1}, 8, -1, 0};
  nodes[8] = N{0x7, 8, {}, {}, {1, 1, 1}, -1, -1, 0};
  TreeImage tree(nodes, 9);
  g_refuse = tree.Model(3);

  qvCnkTransformObject(tree.Root(), RecordDraw);

  ASSERT_EQ(g_calls.size(), 5u);
  const int order[5] = {0, 1, 2, 3, 7};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g_calls[i].model, tree.Model(order[i])) << i;

  // A: a vertex is scaled, then rotated, then translated.
  ExpectPoint(Through(g_calls[0].m, {1, 0, 0}), 1, 4, 3);
  EXPECT_EQ(g_calls[0].depth, 2);
  // B: the same matrix, no push.
  EXPECT_EQ(std::memcmp(g_calls[1].m, g_calls[0].m, 64), 0);
  EXPECT_EQ(g_calls[1].depth, 2);
  // D: its own rotation in front of the parent's transform; its pos and scale are unit.
  ExpectPoint(Through(g_calls[2].m, {0, 1, 0}), 1, 2, 5);
  EXPECT_EQ(g_calls[2].depth, 3);
  // C and H at the root's level: the unit matrix.
  ExpectPoint(Through(g_calls[3].m, {1, 0, 0}), 1, 0, 0);
  EXPECT_EQ(g_calls[3].depth, 1);
  EXPECT_EQ(g_calls[4].depth, 1);

  EXPECT_EQ(_qv_stack_size_, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(_qv_current_matrix_ptr_[i], _qv_unit_matrix_[i]);
}

TEST_F(Walker, NullModelIsPassedOn) {
  TreeImage tree({TreeImage::Node{0x7, -1}}, 0);
  qvCnkTransformObject(tree.Root(), RecordDraw);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].model, nullptr);
}

TEST_F(Walker, RotationKinds) {
  using N = TreeImage::Node;
  const f32 h = std::sqrt(0.5f);
  std::vector<N> nodes(3);
  nodes[0] = N{0x1 | 0x4, 0, {}, {0x4000, 0, 0x4000}, {1, 1, 1}, -1, 1, 0};         // X, Y, Z
  nodes[1] = N{0x20 | 0x1 | 0x4, 1, {}, {0x4000, 0, 0x4000}, {1, 1, 1}, -1, 2, 0};  // Z, X, Y
  nodes[2] = N{0x400 | 0x1 | 0x4, 2, {}, {}, {1, 1, 1}, -1, -1, h};                 // quaternion
  f32 im[3] = {0, 0, h};  // a quarter turn about Z
  std::memcpy(nodes[2].ang, im, sizeof(im));
  TreeImage tree(nodes, 3);
  qvCnkTransformObject(tree.Root(), RecordDraw);
  ASSERT_EQ(g_calls.size(), 3u);
  ExpectPoint(Through(g_calls[0].m, {1, 0, 0}), 0, 1, 0);
  ExpectPoint(Through(g_calls[1].m, {1, 0, 0}), 0, 0, 1);
  ExpectPoint(Through(g_calls[2].m, {1, 0, 0}), 0, 1, 0);
}

TEST_F(Walker, SavedMatrixReplacesARotation) {
  using N = TreeImage::Node;
  std::vector<N> nodes(2);
  // P saves the matrix before its own transform; its child Q loads it in its rotation step.
  nodes[0] = N{0x800 | 0x2 | 0x4, 0, {10, 0, 0}, {}, {1, 1, 1}, 1, -1, 0};
  nodes[1] = N{0x1000 | 0x1 | 0x4, 1, {}, {0x4000, 0, 0}, {1, 1, 1}, -1, -1, 0};
  TreeImage tree(nodes, 2);
  qvTranslate(nullptr, 0, 0, -5);
  qvCnkTransformObject(tree.Root(), RecordDraw);
  ASSERT_EQ(g_calls.size(), 2u);
  ExpectPoint(Through(g_calls[0].m, {1, 0, 0}), 11, 0, -5);
  ExpectPoint(Through(g_calls[1].m, {1, 0, 0}), 1, 0, -5);
  ExpectPoint(Through(_qv_current_matrix_ptr_, {0, 0, 0}), 0, 0, -5);
}

TEST_F(Walker, FullStackSkipsTheSubtreeAndReportsOnce) {
  using N = TreeImage::Node;
  qvInitMatrix(stack_, 3);
  std::vector<N> nodes(6);
  nodes[0] = N{0x6, 0, {1, 0, 0}, {}, {1, 1, 1}, 1, -1, 0};   // push: 2 entries
  nodes[1] = N{0x6, 1, {1, 0, 0}, {}, {1, 1, 1}, 2, -1, 0};   // push: 3 entries (full)
  nodes[2] = N{0x6, 2, {1, 0, 0}, {}, {1, 1, 1}, 3, 4, 0};    // refused: skipped with its child
  nodes[3] = N{0x7, 3, {}, {}, {1, 1, 1}, -1, -1, 0};
  nodes[4] = N{0x6, 4, {1, 0, 0}, {}, {1, 1, 1}, -1, 5, 0};   // refused as well
  nodes[5] = N{0x7, 5, {}, {}, {1, 1, 1}, -1, -1, 0};         // drawn at its parent's matrix
  TreeImage tree(nodes, 6);

  testing::internal::CaptureStdout();
  qvCnkTransformObject(tree.Root(), RecordDraw);
  const std::string out = testing::internal::GetCapturedStdout();

  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].model, tree.Model(0));
  EXPECT_EQ(g_calls[1].model, tree.Model(1));
  EXPECT_EQ(g_calls[2].model, tree.Model(5));
  ExpectPoint(Through(g_calls[2].m, {0, 0, 0}), 2, 0, 0);
  // The stack is balanced: the parents' matrices were not popped by the skipped nodes.
  EXPECT_EQ(_qv_stack_size_, 1);
  ExpectPoint(Through(_qv_current_matrix_ptr_, {0, 0, 0}), 0, 0, 0);
  size_t count = 0;
  for (size_t p = out.find("matrix stack full"); p != std::string::npos;
       p = out.find("matrix stack full", p + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u);
}

TEST_F(Walker, LoopingChildLinkIsCutAtTheDepthLimit) {
  TreeImage tree({TreeImage::Node{0x7, 0, {}, {}, {1, 1, 1}, 0, -1, 0}}, 1);  // its own child
  testing::internal::CaptureStdout();
  qvCnkTransformObject(tree.Root(), RecordDraw);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_calls.size(), 1025u);
  EXPECT_NE(out.find("deeper than 1024 levels"), std::string::npos);
  EXPECT_EQ(out.find("deeper", out.find("deeper") + 1), std::string::npos);
  EXPECT_EQ(_qv_stack_size_, 1);
}

TEST_F(Walker, LoopingSiblingLinkIsCutAtTheNodeLimit) {
  using N = TreeImage::Node;
  std::vector<N> nodes(2);
  nodes[0] = N{0x7, 0, {}, {}, {1, 1, 1}, -1, 1, 0};
  nodes[1] = N{0x6, 1, {1, 0, 0}, {}, {1, 1, 1}, -1, 0, 0};  // its sibling is the first node
  TreeImage tree(nodes, 2);
  testing::internal::CaptureStdout();
  qvCnkTransformObject(tree.Root(), RecordDraw);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_calls.size(), 0x10000u);
  EXPECT_EQ(g_calls.front().model, tree.Model(0));
  EXPECT_EQ(g_calls.back().model, tree.Model(1));
  EXPECT_NE(out.find("more than 65536 nodes"), std::string::npos);
  EXPECT_EQ(out.find("nodes", out.find("nodes") + 1), std::string::npos);
  EXPECT_EQ(_qv_stack_size_, 1);

  // The limit holds per walk: the next walk draws again.
  g_calls.clear();
  qvCnkTransformObject(tree.NodeAt(1), RecordDraw);
  EXPECT_EQ(g_calls.size(), 0x10000u);
}

}  // namespace
