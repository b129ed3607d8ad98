// Renderer model drawing: matrix functions, node and skeleton matrices, the view-volume test, the
// passes and programs the tree loop chooses, and models drawn at rest, at placements, posed by a
// motion, a blend and a motion shot, checked as pixels in the GS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "gravenor/gv_collision.h"
#include "gravenor/gv_draw.h"
#include "gravenor/gv_motion.h"
#include "gravenor/gv_vucode.h"
#include "gs/gs.h"
#include "gs/gs_regs.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_system_buffer.h"

namespace {

using fixture::GvmdUnit;
using fixture::GvmdVertex;
using veldratest::FrameRunner;
using veldratest::FrameSetup;

// Points are row vectors here, so the offset sits in row 3 and not in column 3.
GvMatrix Translate(f32 x, f32 y, f32 z) {
  GvMatrix m = _gvUnitMatrix;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

// Computes (x, y, z, 1) * m by hand, so the expected points do not depend on the library's own
// transform. The fourth column is left out, and w stays 0.
KdPoint Apply(const GvMatrix& m, f32 x, f32 y, f32 z) {
  KdPoint r{};
  f32* o = &r.x;
  for (int c = 0; c < 3; ++c) o[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
  return r;
}

void ExpectPoint(const KdPoint& p, f32 x, f32 y, f32 z) {
  EXPECT_NEAR(p.x, x, 1e-5);
  EXPECT_NEAR(p.y, y, 1e-5);
  EXPECT_NEAR(p.z, z, 1e-5);
}

// Screen 64 x 64, centre (32, 32), distance 32, near -1, far -65535.
void Screen() {
  GvSetScreen3D(32, 32, 1, 1, 32);
  // The scissor's limits are inclusive, so 63 is the last pixel of 64.
  GvSetScreenScissoring(0, 0, 63, 63);
  // Has to follow the setters, whose values reach the parameter and view blocks only here.
  GvUpdateScreen();
}

// Runs the matrix and view functions on plain memory with the small screen set up, without a frame
// loop or the GS.
class RendererMatrix : public ::testing::Test {
 protected:
  void SetUp() override {
    GvSystemInit(64, 64, GV_FRAME_BUFFER_MODE_FIELD);
    Screen();
  }
  // The motion callback is global; one left installed would move nodes in later tests.
  void TearDown() override { GvInitMotionCallback(); }
};

// The right operand acts first: (1, 1, 1) is scaled to (2, 2, 2) and then moved to (3, 2, 2). The
// other order would give (4, 2, 2).
TEST_F(RendererMatrix, ProductAppliesTheRightOperandFirst) {
  GvMatrix scale = _gvUnitMatrix;
  const KdPoint two{2, 2, 2, 1};
  GvScaleTargetMatrix(&scale, &two);
  GvMatrix t = Translate(1, 0, 0);
  GvMatrix m;
  GvMulMatrix(&m, &t, &scale);
  ExpectPoint(Apply(m, 1, 1, 1), 3, 2, 2);
  GvMulMatrix(&t, &t, &scale);  // aliasing the result
  ExpectPoint(Apply(t, 1, 1, 1), 3, 2, 2);
  // m . translate(t): the offset goes through the matrix.
  const KdPoint off{0, 1, 0, 1};
  // The offset (0, 1, 0) is doubled by the scale in the matrix before its own move of 1 in x is
  // added, which gives (1, 2, 0).
  GvTranslateTargetMatrix(&m, &off);
  ExpectPoint(Apply(m, 0, 0, 0), 1, 2, 0);
}

TEST_F(RendererMatrix, QuaternionTurnsAboutItsAxis) {
  const f32 h = std::sqrt(0.5f);
  // Its length is 2, so normalising must halve each component. The real part comes last.
  const KdPoint q0{0, 0, 2 * h, 2 * h};  // 90 degrees about z, not normalised
  KdPoint q;
  GvNormalizeQuaternion(&q, &q0);
  EXPECT_NEAR(q.z, h, 1e-6);
  GvMatrix r;
  GvQuaternionToMatrix(&r, &q);
  ExpectPoint(Apply(r, 1, 0, 0), 0, 1, 0);
  ExpectPoint(Apply(r, 0, 1, 0), -1, 0, 0);
  EXPECT_FLOAT_EQ(r.m[3][3], 1);
}

TEST_F(RendererMatrix, InverseUndoesAndASingularMatrixGivesTheLargeValue) {
  // With the x scale of 2, (1, 0, 0) maps to (2 + 1, 2, 3) = (3, 2, 3), and the inverse has to
  // bring that point back.
  GvMatrix m = Translate(1, 2, 3);
  m.m[0][0] = 2;
  GvMatrix inv;
  GvInvertMatrix(&inv, &m);
  ExpectPoint(Apply(inv, 3, 2, 3), 1, 0, 0);
  GvMatrix singular = _gvUnitMatrix;
  // Flattening z makes the determinant zero. Instead of dividing by it, the function fills all
  // sixteen elements with a large finite value.
  singular.m[2][2] = 0;
  GvInvertMatrix(&inv, &singular);
  for (const auto& row : inv.m)
    for (f32 v : row) EXPECT_EQ(v, 3.4e38f);
  // Both argument orders are tried, so returning a fixed side would fail.
  EXPECT_EQ(GvMax(1, 2), 2);
  EXPECT_EQ(GvMax(2, 1), 2);
  EXPECT_EQ(GvAbs(-3), 3);
}

struct ViewCase {
  const char* what;
  std::vector<KdPoint> points;
  unsigned want;
};

// A body is outside only when its points are all beyond the same side. In the straddling case -20
// and 20 land at -64 and 64, both past the scissor at 32 but on opposite sides; as 64 is within
// the guard band, no clipping is needed. At x 1000 the offset is 3200, past 2047, so that body
// must be clipped.
TEST_F(RendererMatrix, ViewVolumeSortsBodiesInsideOutsideAndToClip) {
  // Screen offsets at z -10: sx = 3.2 x; the scissor reaches 32, the guard band 2047.
  const ViewCase cases[] = {
      {"all behind the near plane", {{0, 0, 5, 1}, {1, 1, 2, 1}}, GV_VIEW_OUTSIDE},
      {"some behind the near plane", {{0, 0, -10, 1}, {0, 0, 5, 1}}, GV_VIEW_CLIP},
      {"all beyond far", {{0, 0, -70000, 1}, {1, 0, -80000, 1}}, GV_VIEW_OUTSIDE},
      {"all beyond the right side", {{20, 0, -10, 1}, {30, 5, -10, 1}}, GV_VIEW_OUTSIDE},
      {"all above the top", {{0, 20, -10, 1}, {3, 11, -10, 1}}, GV_VIEW_OUTSIDE},
      {"inside", {{-1, -1, -10, 1}, {1, 1, -10, 1}}, GV_VIEW_INSIDE},
      {"straddling the scissor inside the guard band", {{-20, 0, -10, 1}, {20, 0, -10, 1}}, GV_VIEW_INSIDE},
      {"past the guard band", {{-1, 0, -10, 1}, {1000, 0, -10, 1}}, GV_VIEW_CLIP},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The function writes one transformed point per input, so the work area needs as many entries
    // as there are points.
    std::vector<KdPoint> work(c.points.size());
    EXPECT_EQ(GvCheckViewVolume(work.data(), &_gvUnitMatrix, c.points.data(), static_cast<unsigned>(c.points.size()),
                                &_gvSystemViewParam),
              c.want);
  }
  // The work area holds the transformed points with -1/z.
  const KdPoint p{1, 2, 0, 1};
  KdPoint w;
  const GvMatrix m = Translate(0, 0, -4);
  // The point's z of 0 becomes -4 under the matrix, so the stored w is -1 / -4 = 0.25.
  GvCheckViewVolume(&w, &m, &p, 1, &_gvSystemViewParam);
  ExpectPoint(w, 1, 2, -4);
  EXPECT_FLOAT_EQ(w.w, 0.25f);
}

// A model built in memory: trees, postures and matrices as the loader leaves them.
struct MemModel {
  // The model keeps raw pointers into these vectors, so they must not be resized after Finish has
  // run.
  std::vector<GvTree> trees;
  std::vector<GvPosture> postures;
  GvModel model{};
  // `work` is the number of matrix slots beyond one per node; with 2 nodes and 2 work slots the
  // indices 0 to 3 are usable.
  void Finish(u32 work = 0) {
    model.tree_top = trees.data();
    model.posture_top = postures.data();
    model.num_tree = static_cast<u32>(trees.size());
    model.num_matrix_work = work;
  }
};

// The callback is a plain function without a context argument, so its calls are recorded in a
// global. Clear it before each use.
std::vector<std::pair<unsigned, unsigned>> g_calls;

// Packs flag and parameter into one number, so 4 and 5 are recorded as 405. Adding 10 to the z
// offset leaves a visible mark in this node's matrix and in those built from it.
int MoveUp(unsigned index, GvMatrix* m, unsigned user_flag, unsigned user_param) {
  g_calls.push_back({index, user_flag * 100 + user_param});
  m->m[3][2] += 10;
  return 0;
}

// Traces node 2's last point: (1, 0, 0) turns to (0, 1, 0), moves to (1, 1, 0), goes through node
// 1 to (3, 2, 0), is doubled by node 0 to (6, 4, 0) and turned to (-4, 6, 0).
TEST_F(RendererMatrix, NodeFlagsSkipChannelsAndTheCallbackMovesTheChildren) {
  const f32 h = std::sqrt(0.5f);
  const GvPosture p = {1, 2, 3, 1, 0, 0, h, h, 2, 2, 2, 1};  // t, 90 degrees about z, scale 2
  GvPosture q = p;
  q.tx = 1, q.ty = 0, q.tz = 0;
  std::vector<GvTree> trees(3);
  // Makes a chain in which each node hangs from the one before it. Node 0 names itself as parent,
  // which marks the start from the current matrix.
  for (u32 i = 0; i < 3; ++i) trees[i].index = i, trees[i].parent_index = i ? i - 1 : 0;
  // Only node 1 asks for the callback, so exactly one call is expected later.
  trees[1].system_flag = GV_TREE_CALLBACK_DATA;
  trees[1].user_flag = 4, trees[1].user_param = 5;
  const GvPosture trs[3] = {p, q, q};
  // One byte of flags per node; the remaining entries are zero.
  const u8 flags[8] = {GV_NODE_NO_TRANSLATION, GV_NODE_NO_ROTATION, GV_NODE_NO_SCALE};
  GvMatrix mat[3];
  GvTRS2Matrix(mat, trs, trees.data(), 3, flags, &_gvUnitMatrix);
  // Node 0: R S (no translation). Node 1: M0 T S. Node 2: M1 T R.
  ExpectPoint(Apply(mat[0], 0, 0, 0), 0, 0, 0);
  ExpectPoint(Apply(mat[0], 1, 0, 0), 0, 2, 0);
  ExpectPoint(Apply(mat[1], 0, 0, 0), 0, 2, 0);
  ExpectPoint(Apply(mat[1], 1, 0, 0), 0, 6, 0);
  ExpectPoint(Apply(mat[2], 0, 0, 0), 0, 6, 0);
  ExpectPoint(Apply(mat[2], 1, 0, 0), -4, 6, 0);

  g_calls.clear();
  GvSetMotionCallback(MoveUp);
  // The same postures run again with the callback installed. Node 0 comes first and is unchanged,
  // node 1 is raised by 10, and node 2 inherits the 10 through its parent.
  GvTRS2Matrix(mat, trs, trees.data(), 3, flags, &_gvUnitMatrix);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], (std::pair<unsigned, unsigned>{1, 405}));
  ExpectPoint(Apply(mat[0], 0, 0, 0), 0, 0, 0);
  ExpectPoint(Apply(mat[1], 0, 0, 0), 0, 2, 10);
  ExpectPoint(Apply(mat[2], 0, 0, 0), 0, 6, 10);

  // A posture alone starts from the identity.
  GvMatrix one;
  // Without the scale, (1, 0, 0) turns to (0, 1, 0) and moves by 1 in x to (1, 1, 0).
  GvGetMatrixByPosture(&one, &q, GV_NODE_NO_SCALE);
  ExpectPoint(Apply(one, 1, 0, 0), 1, 1, 0);
  // A parent index after the node starts it from the current matrix.
  trees[1].parent_index = 2;
  const GvMatrix cur = Translate(0, 0, -3);
  // Removed before the last run; the callback would otherwise turn the expected z of -3 into 7.
  GvInitMotionCallback();
  GvTRS2Matrix(mat, trs, trees.data(), 3, flags, &cur);
  ExpectPoint(Apply(mat[1], 0, 0, 0), 1, 0, -3);  // T, no rotation, S
}

// Node 0 stores the inverse of its matrix in slot 2, and node 1 then uses that slot for its bones.
// The nodes must be handled in this order, because the bone product reads what the first node
// wrote.
TEST_F(RendererMatrix, SkeletonStoresInversesAndBoneMatricesAndSkipsBadIndices) {
  MemModel mm;
  mm.trees.resize(2);
  mm.trees[0].index = 2;
  mm.trees[0].system_flag = GV_TREE_STORE_INVERSE;
  GvMatrix initial = [] {
    GvMatrix s = _gvUnitMatrix;
    s.m[0][0] = s.m[1][1] = s.m[2][2] = 2;
    return s;
  }();
  // The tree points at these local objects, so they have to live until GvMakeSkeletonMatrix
  // returns.
  GvBoneStore stores[2] = {};
  stores[0].initial_matrix = &initial, stores[0].bone_parent_index = 2, stores[0].bone_index = 3;
  // Slot 9 is beyond the four matrices in `sub`, so this entry must be skipped; writing it would
  // run past the array.
  stores[1].initial_matrix = &initial, stores[1].bone_parent_index = 2, stores[1].bone_index = 9;
  mm.trees[1].system_flag = GV_TREE_BONE_STORE;
  mm.trees[1].num_bone_store = 2;
  mm.trees[1].bone_store = stores;
  mm.Finish(2);
  GvMatrix matrix[4] = {Translate(1, 2, 3), Translate(0, 0, 5), _gvUnitMatrix, _gvUnitMatrix};
  GvMatrix sub[4];
  // Marks the slots with an offset that no result has, so an untouched slot can be recognised
  // afterwards.
  for (GvMatrix& s : sub) s = Translate(7, 7, 7);
  GvMakeSkeletonMatrix(sub, &mm.model, matrix);
  ExpectPoint(Apply(sub[2], 0, 0, 0), -1, -2, -3);
  // matrix[1] . initial . sub[2]: (0,0,0) -> (-1,-2,-3) -> (-2,-4,-6) -> (-2,-4,-1).
  ExpectPoint(Apply(sub[3], 0, 0, 0), -2, -4, -1);
  ExpectPoint(Apply(sub[0], 0, 0, 0), 7, 7, 7);
  ExpectPoint(Apply(sub[1], 0, 0, 0), 7, 7, 7);
}

// --- Drawing through the store buffers and the GS --------------------------------------------

constexpr u32 kSize = 64;

GvmdVertex Vp(f32 x, f32 y) {
  GvmdVertex v;
  v.pos[0] = x, v.pos[1] = y;
  v.color[0] = 1.0f, v.color[1] = 0.5f, v.color[2] = 0.25f, v.color[3] = 1.0f;
  return v;
}

// What the vertex colour becomes in the frame buffer: 0.5 * 255 and 0.25 * 255 are truncated to
// 127 and 63, with red in the low byte. Alpha is left out, since Image masks it off.
constexpr u32 kColour = 255 | 127 << 8 | 63 << 16;

// A quad of half size 2 at its node's origin, unlit, as a body of node `source`'s matrix.
fixture::GvmdBody QuadBody(u16 source, std::vector<std::array<f32, 4>> wrap = {}) {
  fixture::GvmdCluster c;
  c.stores = {{source, 0}};
  c.units.push_back(GvmdUnit().Context(10, {1, 0, 0, 0}).Vertices(3, false, {Vp(-2, -2), Vp(2, -2), Vp(-2, 2), Vp(2, 2)}));
  // By default the wrap points are the quad's own corners. Tests pass others to steer the view
  // test while the drawn geometry stays the same.
  if (wrap.empty()) wrap = {{-2, -2, 0, 1}, {2, -2, 0, 1}, {-2, 2, 0, 1}, {2, 2, 0, 1}};
  return fixture::GvmdBody{wrap, {c}};
}

// Two nodes: a root without geometry and a child carrying the quad.
fixture::GvmdModel TwoNodes() {
  fixture::GvmdModel m;
  m.nodes.resize(2);
  m.nodes[1].parent_index = 0;
  m.nodes[1].system_flag = 3u << 24;
  // Draws with the child's matrix, so moving that node is what moves the quad.
  m.nodes[1].opaque = QuadBody(1);
  return m;
}

// The child's x runs from -5 at frame 0 to 5 at frame 1.
fixture::GvmoMotion Slide() {
  fixture::GvmoMotion m{1, {}};
  m.nodes.resize(2);
  // Node 1 gets one animated channel with a sample at each of frames 0 and 1. Frame 0.25 gives -5
  // + 0.25 * 10 = -2.5.
  m.nodes[1].channel[0] = {0, fixture::GvmoCurve::Sampled({-5, 5})};
  return m;
}

// Draws through the whole path, from store buffers and DMA lists to the GS. Image returns the
// pixels of a frame, while Record returns the tags that a draw added to each store buffer.
class ModelDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    runner_ = std::make_unique<FrameRunner>(FrameSetup{kSize, kSize, VD_FRAME_BUFFER_MODE_FIELD});
    // The model is created in the image's own memory, so the image has to outlive the model
    // pointer.
    model_img_ = std::make_unique<fixture::EeImage>(fixture::BuildVmdl(TwoNodes()));
    model_ = GvmCreateModel(model_img_->Data());
    ASSERT_NE(model_, nullptr);
    motion_img_ = std::make_unique<fixture::EeImage>(fixture::BuildVmot(Slide()));
    motion_ = GvMotionCreate(motion_img_->Data());
    ASSERT_NE(motion_, nullptr);
  }
  void TearDown() override {
    // The frame loop goes first, while the images that its lists may point into still exist.
    runner_.reset();
    GvInitMotionCallback();
    // The volume buffer is a global setting, and one test relies on finding it unset.
    GvvSetVolumeParameter(GV_BUFFER_NONE, GVV_BUFFER_TYPE_32, 0);
  }

  // `draw` in one render of a frame, the camera 10 in front of the model; the frame as drawn.
  std::vector<u32> Image(const std::function<void()>& draw) {
    // Filled inside the render, when the frame's draw buffer is known, and used after the frame
    // has ended to find the pixels.
    GvFrameBufferInfo fb{};
    runner_->Begin();
    runner_->Render([&] {
      // Set again in each render, so the draw sees the 64 x 64 set-up whatever the test did
      // before.
      Screen();
      const GvMatrix camera = Translate(0, 0, -10);
      GvMatrixSetCurrent(&camera);
      GvGetFrameBufferInfo(&fb, 0);
      draw();
    });
    runner_->End();
    runner_->Begin();  // the frame's lists reach the GS
    std::vector<u32> img(kSize * kSize);
    for (u32 y = 0; y < kSize; ++y)
      for (u32 x = 0; x < kSize; ++x) {
        // Converts the base from pages to 256-byte blocks, 32 to a page. The mask drops alpha, so
        // pixels compare with kColour directly.
        img[y * kSize + x] = gs::ReadPixel(gs::PSMCT32, fb.fbp * 32, fb.fbw, x, y) & 0xFFFFFF;
        gs::WritePixel(gs::PSMCT32, fb.fbp * 32, fb.fbw, x, y, 0);  // a clean buffer for the next draw
      }
    runner_->End();
    return img;
  }
  static u32 At(const std::vector<u32>& img, u32 x, u32 y) { return img[y * kSize + x]; }

  // CALL targets appended to store buffer n while `draw` runs inside a render.
  struct Chains {
    // Index 0 is the opaque store buffer and index 1 the translucent one, as in Half.
    std::vector<u32> calls[2];
    std::vector<u32> unpacks[2];  // UNPACK codes of REF tags
  };
  Chains Record(const std::function<void()>& draw) {
    Chains out;
    runner_->Begin();
    runner_->Render([&] {
      Screen();
      const GvMatrix camera = Translate(0, 0, -10);
      GvMatrixSetCurrent(&camera);
      u32 before[2];
      // Taken after the set-up and just before the draw, so only the tags added by `draw` are
      // listed.
      for (int n = 0; n < 2; ++n) before[n] = Half(n).numStrips;
      draw();
      for (int n = 0; n < 2; ++n) {
        const QVS_STOREBUFFER1& h = Half(n);
        for (u32 i = before[n]; i < h.numStrips; ++i) {
          // The strips' tags begin after the first three entries of the buffer.
          const QVS_DMATAG& t = h.tagTop[3 + i];
          // Bits 4 to 6 of the identifier hold the tag type; the mask keeps other bits out of the
          // comparison.
          if ((t.id & 0x70) == QVS_DMATAG_CALL) out.calls[n].push_back(t.addr);
          if ((t.id & 0x70) == QVS_DMATAG_REF) out.unpacks[n].push_back(t.sortkey);
        }
      }
    });
    runner_->End();
    return out;
  }
  // Each store buffer has two halves, and the low bit of dbIndex picks the current one. Look it up
  // inside the render rather than keeping the reference across frames.
  static QVS_STOREBUFFER1& Half(int n) {
    QVS_STOREBUFFER* r = _vdSystemBufferGetStoreBuffer(n);
    return r->db[r->dbIndex & 1];
  }
  // Tags hold EE addresses, so the host pointer is converted before comparing.
  static size_t Count(const std::vector<u32>& v, const void* p) {
    return static_cast<size_t>(std::count(v.begin(), v.end(), ee::Addr(p)));
  }

  std::unique_ptr<FrameRunner> runner_;
  std::unique_ptr<fixture::EeImage> model_img_, motion_img_;
  GvModel* model_ = nullptr;
  GvMotion* motion_ = nullptr;
};

// Quad centre at x: screen x = 32 + 3.2 x, half width 6.4 pixels; y 25.6 .. 38.4.
TEST_F(ModelDraw, AMotionPutsTheChildWhereItsFrameSays) {
  // At frame 0 the child is at x -5, so the centre is at 32 - 16 = 16 and the quad spans 9.6 to
  // 22.4. Pixel (11, 27) is near its corner, and (16, 20) lies above its top edge at 25.6.
  const std::vector<u32> first = Image([&] { GvmDrawMotion(model_, motion_, 0, GV_BUFFER_BOTH); });
  EXPECT_EQ(At(first, 16, 32), kColour);
  EXPECT_EQ(At(first, 11, 27), kColour);
  EXPECT_NE(At(first, 32, 32), kColour);
  EXPECT_NE(At(first, 48, 32), kColour);
  EXPECT_NE(At(first, 16, 20), kColour);
  const std::vector<u32> last = Image([&] { GvmDrawMotion(model_, motion_, 1, GV_BUFFER_BOTH); });
  EXPECT_EQ(At(last, 48, 32), kColour);
  EXPECT_NE(At(last, 16, 32), kColour);
  // Without a motion the child stays at the origin, so the quad is back around pixel 32.
  const std::vector<u32> rest = Image([&] { GvmDrawModel(model_, GV_BUFFER_BOTH); });
  EXPECT_EQ(At(rest, 32, 32), kColour);
  EXPECT_EQ(At(rest, 27, 37), kColour);
  EXPECT_NE(At(rest, 16, 32), kColour);
}

TEST_F(ModelDraw, PlacementsDrawTheModelOncePerMatrix) {
  // The placements have z 0, so the quads can only appear if the current camera matrix with its
  // -10 is applied as well.
  const GvMatrix place[2] = {Translate(-5, 0, 0), Translate(5, 0, 0)};
  const std::vector<u32> img = Image([&] { GvmDrawModelMultitude(model_, place, 2, GV_BUFFER_BOTH); });
  EXPECT_EQ(At(img, 16, 32), kColour);
  EXPECT_EQ(At(img, 48, 32), kColour);
  EXPECT_NE(At(img, 32, 32), kColour);
}

// Rate 0 must give the first motion's picture and rate 1 the second's, compared over the whole
// image. At 0.5 the positions -5 and 5 meet at 0, which is pixel 32.
TEST_F(ModelDraw, ALinkAtTheEndRatesMatchesEachMotionAlone) {
  const auto a = Image([&] { GvmDrawMotion(model_, motion_, 0, GV_BUFFER_BOTH); });
  const auto b = Image([&] { GvmDrawMotion(model_, motion_, 1, GV_BUFFER_BOTH); });
  // Without a difference between the two pictures, the comparisons below could not tell the
  // motions apart.
  ASSERT_NE(a, b);
  EXPECT_EQ(Image([&] { GvmDrawMotionLink(model_, motion_, 0, motion_, 1, 0, GV_BUFFER_BOTH); }), a);
  EXPECT_EQ(Image([&] { GvmDrawMotionLink(model_, motion_, 0, motion_, 1, 1, GV_BUFFER_BOTH); }), b);
  const auto half = Image([&] { GvmDrawMotionLink(model_, motion_, 0, motion_, 1, 0.5f, GV_BUFFER_BOTH); });
  EXPECT_EQ(At(half, 32, 32), kColour);
}

TEST_F(ModelDraw, AMotionShotDrawsTheSameFrameAsTheMotion) {
  // The 16 spare bytes leave room to move the start up to a 16-byte boundary: an address ending in
  // 8 moves by 8, and an aligned one by 0.
  std::vector<u8> block(GvGetMotionShotSize(model_) + 16);
  auto* shot = reinterpret_cast<GvMotionShot*>(block.data() + (16 - ee::Addr(block.data()) % 16) % 16);
  // The shot is laid out for this model first; the motion's pose is written into it afterwards.
  GvInitMotionShot(shot, model_);
  ASSERT_EQ(GvMakeMotionShotByMotion(shot, model_, motion_, 0.25f), 1);
  const auto want = Image([&] { GvmDrawMotion(model_, motion_, 0.25f, GV_BUFFER_BOTH); });
  // Checks the reference picture itself: x -2.5 gives 32 - 8 = 24. The equality that follows
  // therefore compares two pictures that contain the quad.
  EXPECT_EQ(At(want, 24, 32), kColour);  // x -2.5
  int result = -1;
  EXPECT_EQ(Image([&] { result = GvmDrawMotionShot(model_, shot, GV_BUFFER_BOTH); }), want);
  EXPECT_EQ(result, 1);

  // The model has two nodes, so a count of 3 no longer fits. The draw must refuse, return 0 and
  // add nothing to the opaque buffer.
  shot->num_node = 3;
  veldratest::PrintCapture print;
  Chains c = Record([&] { result = GvmDrawMotionShot(model_, shot, GV_BUFFER_BOTH); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(print.Text().find("Motion shot mismatched."), std::string::npos);
  EXPECT_TRUE(c.calls[0].empty() && c.unpacks[0].empty());
}

// The wrap points alone decide between skipping a body, the plain program and the clipping one. A
// point at z 15 ends up at 5 behind the camera, which asks for clipping although the quad itself
// is in front.
TEST_F(ModelDraw, WrapPointsChooseTheProgramWithOrWithoutClipping) {
  struct Case {
    const char* what;
    std::vector<std::array<f32, 4>> wrap;
    const void* program;  // null: skipped
  };
  const Case cases[] = {
      {"inside", {{-2, -2, 0, 1}, {2, 2, 0, 1}}, &_gvmDraw_VPCT_N_Enter},
      {"partly behind the near plane", {{-2, -2, 0, 1}, {2, 2, 15, 1}}, &_gvmDraw_VPCT_C_Enter},
      {"straddling the scissor in the guard band", {{-20, 0, 0, 1}, {20, 0, 0, 1}}, &_gvmDraw_VPCT_N_Enter},
      {"all outside one side", {{20, 0, 0, 1}, {30, 0, 0, 1}}, nullptr},
  };
  // The models live until their frames have reached the GS.
  std::vector<std::unique_ptr<fixture::EeImage>> images;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::GvmdModel m = TwoNodes();
    m.nodes[1].opaque = QuadBody(1, c.wrap);
    images.push_back(std::make_unique<fixture::EeImage>(fixture::BuildVmdl(m)));
    GvModel* model = GvmCreateModel(images.back()->Data());
    ASSERT_NE(model, nullptr);
    // Makes the renderer forget which program is loaded. Otherwise a row using the same program as
    // an earlier one would not upload it, and the count below would be 0.
    GvInvalidateVuCode(GV_BUFFER_BOTH);
    const Chains ch = Record([&] { GvmDrawModel(model, GV_BUFFER_BOTH); });
    // The terminate packet is called once for a drawn body, so its count tells whether the body
    // was skipped.
    EXPECT_EQ(Count(ch.calls[0], &_gvmDrawTerminate), c.program ? 1u : 0u);
    if (c.program) {
      EXPECT_EQ(Count(ch.calls[0], c.program), 1u);
    }
  }
  // The clipping program still draws the part in front of the camera.
  fixture::GvmdModel m = TwoNodes();
  m.nodes[1].opaque = QuadBody(1, {{-2, -2, 0, 1}, {2, 2, 15, 1}});
  fixture::EeImage img(fixture::BuildVmdl(m));
  GvModel* model = GvmCreateModel(img.Data());
  // Image waits until the lists have reached the GS, so the local image can be released
  // afterwards.
  const std::vector<u32> im = Image([&] { GvmDrawModel(model, GV_BUFFER_BOTH); });
  EXPECT_EQ(At(im, 32, 32), kColour);
}

// The model has one translucent body on node 0 and one opaque body on node 1. Counting terminate
// packets per buffer shows where each of them went, and the two counts add up to 2 in each row.
TEST_F(ModelDraw, PassTargetsFollowForcedBlendingAndTheEffectorMode) {
  fixture::GvmdModel m = TwoNodes();
  m.nodes[0].system_flag = 3u << 24;
  m.nodes[0].trans = QuadBody(0);
  fixture::EeImage img(fixture::BuildVmdl(m));
  GvModel* model = GvmCreateModel(img.Data());
  ASSERT_NE(model, nullptr);
  struct Case {
    const char* what;
    std::function<void()> set;
    size_t opaque, trans;
  };
  const Case cases[] = {
      {"default", [] {}, 1, 1},
      {"forced blending 1: all translucent", [] { GvControlBlending(1, 1); }, 0, 2},
      {"forced blending 0: all opaque", [] { GvControlBlending(1, 0); }, 2, 0},
      {"forced blending 2: all opaque", [] { GvControlBlending(1, 2); }, 2, 0},
      {"forced blending 3: as drawn", [] { GvControlBlending(1, 3); }, 1, 1},
      {"effector mode: all opaque", [] { _gvSystemContext.draw_effector_mode = 1; }, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Chains ch = Record([&] {
      // The setting is applied inside the render, right before the draw, and taken back right
      // after it so that the next row starts from the defaults.
      c.set();
      GvmDrawModel(model, GV_BUFFER_BOTH);
      GvControlBlending(0, 0);
      _gvSystemContext.draw_effector_mode = 0;
    });
    EXPECT_EQ(Count(ch.calls[0], &_gvmDrawTerminate), c.opaque);
    EXPECT_EQ(Count(ch.calls[1], &_gvmDrawTerminate), c.trans);
  }
  // A mode of one buffer draws only that buffer's bodies.
  const Chains only = Record([&] { GvmDrawModel(model, GV_BUFFER_TRANS); });
  EXPECT_EQ(Count(only.calls[0], &_gvmDrawTerminate), 0u);
  EXPECT_EQ(Count(only.calls[1], &_gvmDrawTerminate), 1u);
}

TEST_F(ModelDraw, AModelWithoutNodesStillSendsTheGlobalParameters) {
  fixture::GvmdModel m;
  fixture::EeImage img(fixture::BuildVmdl(m));
  GvModel* model = GvmCreateModel(img.Data());
  ASSERT_NE(model, nullptr);
  const Chains ch = Record([&] { GvmDrawModel(model, GV_BUFFER_BOTH); });
  // Each code unpacks quadwords of four 32-bit values: 24 of them to VU address 32, then 48 to
  // address 80. Comparing whole vectors also fixes their order.
  const std::vector<u32> want = {0x6C000000u | 24 << 16 | 32, 0x6C000000u | 48 << 16 | 80};
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(ch.unpacks[n], want);
    EXPECT_TRUE(ch.calls[n].empty());
  }
}

// --- Collision models and shadow volumes ---------------------------------------------------

// A collision model: one node whose body is the quad (wrap points `wrap`) in the collision
// program's packet form.
fixture::GvmdModel CollisionQuad(std::vector<std::array<f32, 4>> wrap = {}) {
  // Reuses the quad body but replaces its unit with one that has no texture context.
  fixture::GvmdModel m;
  m.flag = 0x30000001;
  m.nodes.resize(1);
  fixture::GvmdBody b = QuadBody(0, std::move(wrap));
  b.clusters[0].direct = true;
  b.clusters[0].units = {GvmdUnit().Vertices(3, false, {Vp(-2, -2), Vp(2, -2), Vp(-2, 2), Vp(2, 2)})};
  m.nodes[0].opaque = b;
  return m;
}

TEST_F(ModelDraw, ACollisionBodyOutsideTheViewAddsNothing) {
  fixture::EeImage img(fixture::BuildVmdl(CollisionQuad({{20, 0, 0, 1}, {30, 0, 0, 1}})));
  // Collision models go through the same loader as ordinary ones; only the pointer type differs
  // afterwards.
  auto* model = reinterpret_cast<GvCollisionModel*>(GvmCreateModel(img.Data()));
  ASSERT_NE(model, nullptr);
  const Chains ch = Record([&] { GvcdDrawModel(model, GV_BUFFER_OPAQUE); });
  EXPECT_TRUE(ch.calls[0].empty());
  // The points lie at screen offsets 64 and 96, both past the scissor at 32, so neither the
  // program nor the set-up packet is sent.
  EXPECT_EQ(ch.unpacks[0], (std::vector<u32>{0x6C000000u | 24 << 16 | 32}));  // the parameter block only
}

TEST_F(ModelDraw, ACollisionBodyDrawsWithItsProgramAndTheFrameBuffersZ) {
  fixture::EeImage img(fixture::BuildVmdl(CollisionQuad()));
  auto* model = reinterpret_cast<GvCollisionModel*>(GvmCreateModel(img.Data()));
  ASSERT_NE(model, nullptr);
  GvFrameBufferInfo fb{};
  std::vector<GvVuMem> setup;
  const Chains ch = Record([&] {
    GvGetFrameBufferInfo(&fb, 0);
    // Marks where the draw's own tags begin, so the set-up packet can be found by its position
    // among them.
    const u32 before = Half(0).numStrips;
    GvcdDrawModel(model, GV_BUFFER_OPAQUE);
    // The set-up packet: after the parameter block's tag and the program's.
    const QVS_DMATAG& t = Half(0).tagTop[3 + before + 2];
    const GvVuMem* q = ee::Ptr<const GvVuMem>(t.addr);
    // Copies the whole packet of nine quadwords while the frame is open, so the checks can run
    // after it has ended.
    setup.assign(q, q + 9);
  });
  // Follows the loaded model down to the cluster's packet. The list must call that packet where it
  // lies in the model image.
  const void* cluster = model->tree_top.get()[0].body.get()->cluster.get()[0].packet.get();
  ASSERT_EQ(ch.calls[0].size(), 5u);  // program, set-up, matrices, cluster, terminate
  EXPECT_EQ(ch.calls[0][0], ee::Addr(&_gvcDrawEnter));
  EXPECT_EQ(ch.calls[0][3], ee::Addr(cluster));
  EXPECT_EQ(ch.calls[0][4], ee::Addr(&_gvcDrawTerminate));
  // CNT 6, FLUSHE, UNPACK 6 to 128; a register block of five; ITOP 128; RET with continue.
  ASSERT_EQ(setup.size(), 9u);
  // The counts fit together: one tag and five register quadwords make the 6 that are unpacked,
  // which puts the ITOP at quadword 7 and the closing tag at 8.
  EXPECT_EQ(setup[0].w[0], 0x10000006u);
  EXPECT_EQ(setup[0].w[2], 0x10000000u);
  EXPECT_EQ(setup[0].w[3], 0x6C060080u);
  EXPECT_EQ(setup[1].w[0], 5u);
  EXPECT_EQ(setup[1].w[3], 0x9801u);
  EXPECT_EQ(setup[2].hi(), u64{gs::ZBUF_1});
  // The Z buffer of the current frame goes into the register, with the format at bit 24. The mask
  // bit at 32 is clear, so depth writes stay on.
  EXPECT_EQ(setup[2].lo(), u64{fb.zbp} | u64{fb.zpsm} << 24);
  // With a base of zero, the comparison above could also pass for a register that was never filled
  // in.
  EXPECT_NE(fb.zbp, 0u);
  EXPECT_EQ(setup[7].w[2], 0x04000080u);
  EXPECT_EQ(setup[8].w[2], 0x17000000u);
  // In the frame, drawn in the vertex colour.
  const std::vector<u32> im = Image([&] { GvcdDrawModel(model, GV_BUFFER_OPAQUE); });
  EXPECT_EQ(At(im, 32, 32), kColour);
  EXPECT_NE(At(im, 20, 32), kColour);
}

TEST_F(ModelDraw, AModelAfterACollisionModelUploadsItsProgramAgain) {
  fixture::EeImage img(fixture::BuildVmdl(CollisionQuad()));
  auto* coll = reinterpret_cast<GvCollisionModel*>(GvmCreateModel(img.Data()));
  ASSERT_NE(coll, nullptr);
  // Two model draws in a row, a collision draw, then the model again. The repeated draw can use
  // the program that is already loaded, but the collision program replaces it, so the last draw
  // needs an upload: two uploads and one re-initialisation for three draws.
  const Chains ch = Record([&] {
    GvmDrawModel(model_, GV_BUFFER_OPAQUE);
    GvmDrawModel(model_, GV_BUFFER_OPAQUE);
    GvcdDrawModel(coll, GV_BUFFER_OPAQUE);
    GvmDrawModel(model_, GV_BUFFER_OPAQUE);
  });
  EXPECT_EQ(Count(ch.calls[0], &_gvmDraw_VPCT_N_Enter), 2u);
  EXPECT_EQ(Count(ch.calls[0], &_gvVuPacketReInit), 1u);
  // Both programs in one frame: the collision quad at x -5, the model in the middle.
  const std::vector<u32> im = Image([&] {
    // Moves only the collision quad, to pixel 16; the camera matrix is put back before the model
    // is drawn.
    const GvMatrix left = Translate(-5, 0, -10);
    GvMatrixSetCurrent(&left);
    GvcdDrawModel(coll, GV_BUFFER_OPAQUE);
    const GvMatrix camera = Translate(0, 0, -10);
    GvMatrixSetCurrent(&camera);
    GvmDrawModel(model_, GV_BUFFER_OPAQUE);
  });
  EXPECT_EQ(At(im, 32, 32), kColour);
  EXPECT_EQ(At(im, 16, 32), kColour);
  // Neither quad reaches pixel 48, so a stray copy drawn with the wrong matrix would show up here.
  EXPECT_NE(At(im, 48, 32), kColour);
}

TEST_F(ModelDraw, VolumesDrawNothingUntilTheirBufferIsSet) {
  // Relies on the buffer being unset, which each TearDown restores.
  const Chains none = Record([&] { GvvVolumeDrawModel(model_); });
  for (int n = 0; n < 2; ++n) EXPECT_TRUE(none.calls[n].empty());
  GvvSetVolumeParameter(GV_BUFFER_OPAQUE, GVV_BUFFER_TYPE_16, 0x10);
  const Chains some = Record([&] { GvvVolumeDrawModel(model_); });
  EXPECT_EQ(Count(some.calls[0], &_gvvVolumeVP_N_Enter), 1u);
  EXPECT_EQ(Count(some.calls[0], &_gvVuPacketTerminate), 1u);
  // The colour of the set-up packet's RGBAQ: depth 0x10 x 8 for a 16-bit buffer.
  const std::vector<u32> im = Image([&] { GvvVolumeDrawModel(model_); });
  // 0x10 * 8 = 0x80 in the red byte alone. The model's own vertex colour does not appear, because
  // volumes are drawn in the set-up packet's colour.
  EXPECT_EQ(At(im, 32, 32), 0x80u);
  // Pixel 20 is left of the quad's edge at 25.6 and must still be black, so the volume covers only
  // the body's shape.
  EXPECT_EQ(At(im, 20, 32), 0u);
}

}  // namespace
