// Renderer motions: GVMO containers, channel curves, blends of two postures and motion shots.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gravenor/gv_draw.h"
#include "gravenor/gv_motion.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/veldra/frame_runner.h"

namespace {

using fixture::GvmoCurve;
using fixture::GvmoMotion;
using veldratest::PrintCapture;

// A one-node motion whose tx channel is `tx`, evaluated at `frame`.
f32 Tx(const fixture::GvmoChannel& tx, f32 frame, f32 max_frame = 100) {
  GvmoMotion m{max_frame, {}};
  m.nodes.resize(1);
  m.nodes[0].channel[0] = tx;
  fixture::EeImage img(fixture::BuildVmot(m));
  GvMotion* motion = GvMotionCreate(img.Data());
  EXPECT_NE(motion, nullptr);
  if (motion == nullptr) return -1e9f;
  GvPosture p{};
  EXPECT_EQ(GvGetPosture(&p, motion, frame), 1);
  return p.tx;
}

struct CurveCase {
  const char* what;
  fixture::GvmoChannel channel;
  f32 max_frame;
  f32 frame;
  f32 want;
};

TEST(RendererMotionCurve, ChannelsFollowTheirCurves) {
  const GvmoCurve samples = GvmoCurve::Sampled({0, 10, 20});
  // Region 0 up to frame 4: v = t; region 1 from 4 to 10: v = 100 + t.
  const GvmoCurve two = GvmoCurve::Pieces(2, {4, 10}, {0, 1, 100, 1});
  const CurveCase cases[] = {
      {"no curve gives the offset", {3, {}}, 10, 0, 3},
      {"no curve gives the offset at any frame", {3, {}}, 10, 2.5f, 3},
      {"sampled: between samples", {0, samples}, 2, 1.5f, 15},
      {"sampled: plus the offset", {1, samples}, 2, 0.25f, 3.5f},
      {"sampled: on a sample", {0, samples}, 2, 2, 20},
      {"sampled: beyond max_frame holds the last frame", {0, samples}, 2, 5, 20},
      {"sampled: before frame 0 holds the first", {0, samples}, 2, -1, 0},
      {"one region: t = f", {0, GvmoCurve::Pieces(3, {100}, {1, 2, 3})}, 100, 2, 1 + 4 + 12},
      {"inside the first region", {0, two}, 10, 3.5f, 3.5f},
      {"on a region end: the next region at t = 0", {0, two}, 10, 4, 100},
      {"inside the second region", {0, two}, 10, 6.5f, 102.5f},
      {"past the last region continues it", {0, two}, 20, 12, 108},
  };
  for (const CurveCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(Tx(c.channel, c.frame, c.max_frame), c.want);
  }
}

TEST(RendererMotionCurve, RegionSearchFindsTheFirstRegionEndingBeyondTheFrame) {
  const u16 ends[] = {4, 10, 11, 30};
  const std::pair<unsigned, unsigned> cases[] = {{0, 0}, {3, 0}, {4, 1}, {9, 1}, {10, 2}, {11, 3}, {29, 3}, {30, 4}};
  for (const auto& [fi, want] : cases) EXPECT_EQ(_binarySearch(ends, 0, 4, fi), want) << fi;
}

TEST(RendererMotionCurve, ChannelsLandInTheirPostureFieldsAndWIsNotWritten) {
  GvmoMotion m{1, {}};
  m.nodes.resize(2);
  for (int k = 0; k < 10; ++k) m.nodes[1].channel[k].offset = static_cast<f32>(k + 1);
  fixture::EeImage img(fixture::BuildVmot(m));
  GvMotion* motion = GvMotionCreate(img.Data());
  ASSERT_NE(motion, nullptr);
  GvPosture p[2];
  std::memset(p, 0x7F, sizeof p);
  GvGetPosture(p, motion, 0);
  const GvPosture want = {1, 2, 3, p[1].tw, 4, 5, 6, 7, 8, 9, 10, p[1].sw};
  EXPECT_EQ(std::memcmp(&p[1], &want, sizeof want), 0);
  EXPECT_EQ(__builtin_bit_cast(u32, p[1].tw), 0x7F7F7F7Fu);
  GvPosture one;
  GvGetLocalPosture(&one, motion, 0, 1);
  EXPECT_FLOAT_EQ(one.sz, 10);
  EXPECT_FLOAT_EQ(p[0].qw, 1);  // the default node: the rest pose
}

TEST(RendererMotionLoad, CreateRelocatesOnceAndRefusesBadContainers) {
  GvmoMotion m{5, {}};
  m.nodes.resize(3);
  m.nodes[2].flag = 0x40;
  m.nodes[1].channel[2] = {0, GvmoCurve::Sampled({1, 2})};
  fixture::EeImage img(fixture::BuildVmot(m));
  GvMotion* a = GvMotionCreate(img.Data());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->num_node, 3u);
  EXPECT_FLOAT_EQ(a->max_frame, 5);
  EXPECT_EQ(a->node_flag.get()[2], 0x40);
  const fixture::ByteVec once = img.Bytes();
  EXPECT_EQ(GvMotionCreate(img.Data()), a);
  EXPECT_EQ(img.Bytes(), once);

  {
    PrintCapture print;
    // Misaligned: the same bytes one word further on.
    fixture::ByteVec bytes = fixture::BuildVmot(m);
    bytes.insert(bytes.begin(), 4, 0);
    fixture::EeImage moved(bytes);
    EXPECT_EQ(GvMotionCreate(moved.Data() + 4), nullptr);
    EXPECT_NE(print.Text().find("gravenor: motion data align error."), std::string::npos);
  }
  fixture::ByteVec wrong = fixture::BuildVmot(m);
  std::memcpy(wrong.data() + 16, "GVMD", 4);
  fixture::EeImage w(wrong);
  EXPECT_EQ(GvMotionCreate(w.Data()), nullptr);
}

TEST(RendererMotionLoad, ACurvePastThePayloadIsRefusedAndTheBytesRestored) {
  GvmoMotion m{5, {}};
  m.nodes.resize(1);
  m.nodes[0].channel[0] = {0, GvmoCurve::Sampled({1, 2, 3})};
  fixture::ByteVec bytes = fixture::BuildVmot(m);
  // The curve's sample count (the first word of the only curve, after the node) made huge.
  const u32 curve = 16 + 16 + 32 + 80;
  ASSERT_EQ(bytes[curve], 3);
  bytes[curve + 3] = 0x10;
  fixture::EeImage img(bytes);
  PrintCapture print;
  EXPECT_EQ(GvMotionCreate(img.Data()), nullptr);
  EXPECT_NE(print.Text().find("gravenor: motion data error."), std::string::npos);
  EXPECT_EQ(img.Bytes(), bytes);
}

// A relocation list naming a word of the motion chunk's own header (here its size field) would
// corrupt the container on the first load; it is refused and the bytes stay as they were.
TEST(RendererMotionLoad, AListNamingTheChunkHeaderIsRefused) {
  const fixture::ByteVec bytes = {
      'V', 'M', 'O', 'T', 0x48, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0,           // container
      'G', 'V', 'M', 'O', 0x20, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0,           // motion chunk
      0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 8, 0, 0, 0,             // record
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                         //
      'P', 'O', 'F', '0', 8, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 4,              // list
      8, 0, 0, 0, 'A', 'G', 0, 0};
  fixture::EeImage img(bytes);
  PrintCapture print;
  EXPECT_EQ(GvMotionCreate(img.Data()), nullptr);
  EXPECT_EQ(img.Bytes(), bytes);
  EXPECT_EQ(GvMotionCreate(img.Data()), nullptr);  // the same answer the second time
}

GvPosture Pose(f32 t, f32 qx, f32 qy, f32 qz, f32 qw, f32 s) { return {t, t, t, 0, qx, qy, qz, qw, s, s, s, 0}; }

TEST(RendererMotionLink, RatesClampAndOppositeQuaternionsBlendTheShortWay) {
  struct Case {
    f32 rate;
    GvPosture want;
  };
  const GvPosture a = Pose(0, 0, 0, 0, 1, 1), b = Pose(10, 0, 0, 0.6f, 0.8f, 3);
  const Case cases[] = {{0.5f, Pose(5, 0, 0, 0.3f, 0.9f, 2)}, {1.5f, b}, {-0.2f, a}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    GvPosture d;
    GvGetMotionLink(&d, &a, &b, 1, c.rate);
    EXPECT_FLOAT_EQ(d.tx, c.want.tx);
    EXPECT_FLOAT_EQ(d.sz, c.want.sz);
    EXPECT_FLOAT_EQ(d.qz, c.want.qz);
    EXPECT_FLOAT_EQ(d.qw, c.want.qw);
  }
  // The same rotation as b, stored with the opposite sign: dot product -0.8.
  const GvPosture nb = Pose(10, 0, 0, -0.6f, -0.8f, 3);
  GvPosture d[1] = {a};
  GvGetMotionLink(d, d, &nb, 1, 0.5f);  // dst may be the first source
  EXPECT_FLOAT_EQ(d[0].qz, 0.3f);
  EXPECT_FLOAT_EQ(d[0].qw, 0.9f);
}

fixture::GvmdModel Nodes(u32 n) {
  fixture::GvmdModel m;
  m.nodes.resize(n);
  for (u32 i = 1; i < n; ++i) m.nodes[i].parent_index = i - 1;
  return m;
}

TEST(RendererMotionShot, SizeLayoutAndLookUp) {
  fixture::EeImage img(fixture::BuildVmdl(Nodes(20)));
  GvModel* model = GvmCreateModel(img.Data());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(GvGetMotionShotSize(model), 1344u);
  std::vector<u8> block(GvGetMotionShotSize(model) + 16);
  // A block one word past a 16-byte boundary: the matrices start at the next boundary after the header.
  u8* at = block.data() + (16 - ee::Addr(block.data()) % 16) % 16 + 4;
  auto* shot = reinterpret_cast<GvMotionShot*>(at);
  GvInitMotionShot(shot, model);
  EXPECT_EQ(shot->num_node, 20u);
  EXPECT_EQ(ee::Addr(shot->matrix.get()), ee::Addr(at) + 28);
  EXPECT_EQ(ee::Addr(shot->flag.get()), ee::Addr(shot->matrix.get()) + 20 * 64);
  EXPECT_EQ(GvGetMotionShotMatrix(shot, 19), shot->matrix.get() + 19);
  EXPECT_EQ(GvGetMotionShotMatrix(shot, 20), nullptr);
}

TEST(RendererMotionShot, AMismatchedShotIsLeftUnchanged) {
  fixture::EeImage small(fixture::BuildVmdl(Nodes(2)));
  fixture::EeImage big(fixture::BuildVmdl(Nodes(3)));
  GvModel* a = GvmCreateModel(small.Data());
  GvModel* b = GvmCreateModel(big.Data());
  ASSERT_TRUE(a && b);
  std::vector<u8> block(GvGetMotionShotSize(b) + 16);
  auto* shot = reinterpret_cast<GvMotionShot*>(block.data() + (16 - ee::Addr(block.data()) % 16) % 16);
  GvInitMotionShot(shot, a);
  const std::vector<u8> before = block;
  GvmoMotion m{1, {}};
  m.nodes.resize(3);
  fixture::EeImage mi(fixture::BuildVmot(m));
  GvMotion* motion = GvMotionCreate(mi.Data());
  ASSERT_NE(motion, nullptr);
  PrintCapture print;
  EXPECT_EQ(GvMakeMotionShotByModel(shot, b), 0);
  EXPECT_EQ(GvMakeMotionShotByMotion(shot, b, motion, 0), 0);
  EXPECT_EQ(GvMakeMotionShotByMotionLink(shot, b, motion, 0, motion, 0, 0.5f), 0);
  EXPECT_EQ(block, before);
  EXPECT_NE(print.Text().find("Motion shot mismatched."), std::string::npos);
}

TEST(RendererMotionShot, BakedMatricesAreModelSpaceAndAShorterMotionKeepsTheRestPose) {
  fixture::GvmdModel md = Nodes(3);
  md.nodes[2].posture[2] = 7;  // rest tz of node 2
  md.nodes[1].system_flag = 0x40 << 8;
  fixture::EeImage img(fixture::BuildVmdl(md));
  GvModel* model = GvmCreateModel(img.Data());
  ASSERT_NE(model, nullptr);
  // Two nodes only: the third keeps its rest posture and flags.
  GvmoMotion m{1, {}};
  m.nodes.resize(2);
  m.nodes[0].channel[0].offset = 1;
  m.nodes[1].channel[1] = {0, GvmoCurve::Sampled({0, 4})};
  fixture::EeImage mi(fixture::BuildVmot(m));
  GvMotion* motion = GvMotionCreate(mi.Data());
  ASSERT_NE(motion, nullptr);
  std::vector<u8> block(GvGetMotionShotSize(model) + 16);
  auto* shot = reinterpret_cast<GvMotionShot*>(block.data() + (16 - ee::Addr(block.data()) % 16) % 16);
  GvInitMotionShot(shot, model);

  ASSERT_EQ(GvMakeMotionShotByMotion(shot, model, motion, 0.5f), 1);
  // Node 0 at x 1; node 1 adds y 2 (its motion flag is 0, so translation applies); node 2 its rest z 7.
  const f32* t2 = GvGetMotionShotMatrix(shot, 2)->m[3];
  EXPECT_FLOAT_EQ(t2[0], 1);
  EXPECT_FLOAT_EQ(t2[1], 2);
  EXPECT_FLOAT_EQ(t2[2], 7);
  EXPECT_EQ(shot->flag.get()[1], 0);

  ASSERT_EQ(GvMakeMotionShotByModel(shot, model), 1);
  EXPECT_EQ(shot->flag.get()[1], 0x40);
  EXPECT_FLOAT_EQ(GvGetMotionShotMatrix(shot, 2)->m[3][2], 7);
  EXPECT_FLOAT_EQ(GvGetMotionShotMatrix(shot, 2)->m[3][0], 0);

  // Link of the motion with itself at two frames: halfway between y 0 and y 4.
  ASSERT_EQ(GvMakeMotionShotByMotionLink(shot, model, motion, 0, motion, 1, 0.5f), 1);
  EXPECT_FLOAT_EQ(GvGetMotionShotMatrix(shot, 1)->m[3][1], 2);
}

}  // namespace
