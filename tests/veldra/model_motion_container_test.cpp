// Model and motion containers: the payload types the object, graphics-library chunks are found and
// relocated once, failures print their message and leave the object empty; camera motions pose a
// camera; chunk models get their texture coordinates shifted in place within their chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gravenor/gv_model.h"
#include "quova/qvChunk.h"
#include "quova/qv_motion.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/motion_builder.h"
#include "support/formats/parcel_builder.h"
#include "support/formats/tree_builder.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_parcel.h"
#include "veldra/vd_qv_chunk.h"
#include "env_fixture.h"

namespace {

using fixture::ByteVec;
using fixture::EeImage;

bool Printed(const veldratest::PrintCapture& print, const char* text) {
  return print.Text().find(text) != std::string::npos;
}

// A renderer model of `nodes` nodes with no bodies.
fixture::GvmdModel PlainGvmd(u32 flag, int nodes) {
  fixture::GvmdModel m;
  m.flag = flag;
  m.nodes.resize(static_cast<size_t>(nodes));
  return m;
}

// Root with a child (which has a sibling), and a second root sibling: four nodes.
std::vector<fixture::TreeImage::Node> FourNodes() {
  return {{.model = 0, .child = 1, .sibling = 3}, {.model = -1, .sibling = 2}, {.model = -1}, {.model = -1}};
}

// Where the chunk stream's first chunk and its POF0 chunk lie in a BuildParcel container.
constexpr u32 kFirstChunk = 16;

TEST(ModelContainer, RendererPayloadTypesByFlagWord) {
  struct Case {
    u32 flag;
    u32 type;
  } cases[] = {{1, VD_MODEL_TYPE_GRAVENOR}, {2, VD_MODEL_TYPE_GRAVENOR}, {1 | 3u << 28, VD_MODEL_TYPE_GRAVENOR_COLLISION}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flag);
    EeImage img(fixture::BuildVmdl(PlainGvmd(k.flag, 3)));
    VdModel model;
    ASSERT_EQ(model.Create(img.Data()), 1);
    EXPECT_EQ(model.GetType(), k.type);
    EXPECT_EQ(model.GetNodeCount(), 3);
    EXPECT_EQ(model._vd_chunk, img.Data());
    EXPECT_NE(model._vd_gv_model, nullptr);
  }
}

TEST(ModelContainer, ChunkModelIsRelocatedOnceAndCounted) {
  EeImage img(fixture::BuildParcel("VMDL", {{"QVCM", fixture::TreeBytes(FourNodes(), {{}})}}));
  VdModel model;
  ASSERT_EQ(model.Create(img.Data()), 1);
  EXPECT_EQ(model.GetType(), VD_MODEL_TYPE_QUOVA);
  EXPECT_EQ(model.GetNodeCount(), 4);
  u8* data = img.Data() + kFirstChunk + 8;
  ASSERT_EQ(reinterpret_cast<u8*>(model._vd_model), data);
  // Pointers now address the payload: node 0's child is node 1, its model the record after the nodes.
  EXPECT_EQ(reinterpret_cast<u8*>(model._vd_model->child.get()), data + 56);
  EXPECT_EQ(reinterpret_cast<u8*>(model._vd_model->model.get()), data + 4 * 56);
  const u32 tree_bytes = img.Word(kFirstChunk + 4);
  EXPECT_EQ(std::memcmp(img.Data() + kFirstChunk + 8 + tree_bytes, "RVP0", 4), 0);

  // Created again from the same container: nothing moves twice.
  const ByteVec once = img.Bytes();
  VdModel again;
  ASSERT_EQ(again.Create(img.Data()), 1);
  EXPECT_EQ(again._vd_model, model._vd_model);
  EXPECT_EQ(again.GetNodeCount(), 4);
  EXPECT_EQ(img.Bytes(), once);
  EXPECT_EQ(_vdQvGetModelNodeCount(model._vd_model), 4);
  EXPECT_EQ(_vdQvGetModelNodeCount(nullptr), 0);
}

// A chunk model's polygon list must end inside its chunk, and each drawn strip chunk's strips
// inside that strip chunk: a damaged strip length (4 read as 59) would take the strips after it
// for vertices of arbitrary indices. Lists that fit, with user words and a skipped chunk type,
// still load.
TEST(ModelContainer, PolygonListsThatOverrunTheirChunksAreRefused) {
  const std::vector<fixture::StripSpec> two = {{4, {0, 0, 0, 1, 256, 0, 2, 0, 256, 3, 256, 256}},
                                               {-3, {1, 0, 0, 2, 0, 0, 3, 0, 0}}};
  auto list = [&](u32 type, u32 uoff) { return fixture::PolygonList().Strip(type, 0, two, uoff).Build(); };
  auto untextured = fixture::PolygonList().Strip(64, 0, {{3, {0, 1, 2}}}).Build();
  // The first strip's length: halfword 3 of the list (header, size, count word, length).
  auto lengthened = [&](u32 uoff, s16 length) {
    std::vector<u8> b = list(65, uoff);
    std::memcpy(b.data() + 6, &length, 2);
    return b;
  };
  std::vector<u8> counted = fixture::PolygonList().Strip(66, 0, two, 0, 3).Build();  // 3 strips claimed, 2 there
  std::vector<u8> endless = list(65, 0);
  endless.resize(endless.size() - 2);  // no end chunk
  // Type 67 is stepped over by its size, whatever its count word says.
  std::vector<u8> skipped = fixture::PolygonList().StripSized(67, 0, {}, 40).Build();
  skipped[4] = 0x7F;
  struct Case {
    const char* what;
    std::vector<u8> plist;
    bool loads;
  } cases[] = {
      {"textured strips filling their chunk", list(65, 0), true},
      {"with user words", list(66, 2), true},
      {"untextured strips", untextured, true},
      {"a chunk type that is not drawn", skipped, true},
      {"a strip lengthened past its chunk", lengthened(0, 59), false},
      {"a negative length past its chunk", lengthened(2, -59), false},
      {"more strips counted than there are", counted, false},
      {"no end of the list", endless, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EeImage img(fixture::BuildParcel("VMDL", {{"QVCM", fixture::TreeBytes({{.model = 0}}, {{.vlist = {}, .plist = k.plist}})}}));
    veldratest::PrintCapture print;
    VdModel model;
    EXPECT_EQ(model.Create(img.Data()), k.loads ? 1 : 0);
    EXPECT_EQ(Printed(print, "bad model chunk."), !k.loads) << print.Text();
  }
}

TEST(ModelContainer, RefusedContainersLeaveTheModelEmpty) {
  const ByteVec chunk_model = fixture::BuildParcel("VMDL", {{"QVCM", fixture::TreeBytes(FourNodes(), {{}})}});
  // A looping tree: node 1 (node 0's child) is its own sibling.
  fixture::Bytes loop = fixture::TreeBytes({{.model = -1, .child = 1}, {.model = -1}}, {});
  loop.PatchOffset(56 + 48, 56);
  // A node whose model record would start at the chunk's end.
  fixture::Bytes past = fixture::TreeBytes({{.model = -1}}, {});
  past.PatchOffset(4, 56);
  struct Case {
    const char* what;
    ByteVec bytes;
    const char* message;
  } cases[] = {
      {"not a model container", fixture::BuildParcel("VMOT", {{"QVCM", fixture::TreeBytes(FourNodes(), {})}}),
       "bad model chunk."},
      {"no chunk model", fixture::BuildParcel("VMDL", {{"QVCA", fixture::CameraBytes({})}}), "no model chunk."},
      {"empty chunk model", fixture::BuildParcel("VMDL", {{"QVCM", fixture::Bytes()}}), "no model chunk."},
      {"a tree that loops", fixture::BuildParcel("VMDL", {{"QVCM", loop}}), "bad model chunk."},
      {"a model record past the chunk", fixture::BuildParcel("VMDL", {{"QVCM", past}}), "bad model chunk."},
      // A version-1 renderer model whose model record lies past its chunk cannot be created.
      {"renderer model refused", fixture::BuildVmdl(PlainGvmd(1, 2)), "no model chunk."},
      {"unknown renderer version", fixture::BuildVmdl(PlainGvmd(7, 2)), "Unknown model version."},
  };
  // The refused renderer model: its model record offset moved beyond the GVMD payload.
  {
    const u32 small = 32;
    std::memcpy(cases[5].bytes.data() + 20, &small, 4);
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EeImage img(k.bytes);
    veldratest::PrintCapture print;
    VdModel model;
    EXPECT_EQ(model.Create(img.Data()), 0);
    EXPECT_TRUE(Printed(print, k.message)) << print.Text();
    EXPECT_EQ(model.GetType(), VD_MODEL_TYPE_NONE);
    EXPECT_EQ(model._vd_chunk, nullptr);
    EXPECT_EQ(model._vd_gv_model, nullptr);
    EXPECT_NE(model.CheckError(), 0u);
    EXPECT_EQ(model.GetLastError(), 0);
  }
  // A chunk model whose payload size (in the head) ends before its chunk: not found.
  EeImage img(chunk_model);
  const u32 short_size = 8;
  std::memcpy(img.Data() + 4, &short_size, 4);
  veldratest::PrintCapture print;
  VdModel model;
  EXPECT_EQ(model.Create(img.Data()), 0);
  EXPECT_TRUE(Printed(print, "no model chunk."));
}

TEST(ModelContainer, OnlyChunkModelsCompileForDirectDrawing) {
  EeImage img(fixture::BuildVmdl(PlainGvmd(1, 2)));
  VdModel model;
  ASSERT_EQ(model.Create(img.Data()), 1);
  veldratest::PrintCapture print;
  EXPECT_EQ(model.UseDirect(nullptr, nullptr, 1), 0);
  EXPECT_TRUE(Printed(print, "Only Quova supports DirectDraw."));
  EXPECT_EQ(model.GetType(), VD_MODEL_TYPE_GRAVENOR);
}

TEST(Pof0List, ZeroBytesAreFillerAndTargetsStayInThePayload) {
  alignas(16) u32 words[4] = {0, 4, 8, 12};
  const u8 list[] = {0x41, 0x00, 0x41};
  ASSERT_EQ(applyPOF0(words, sizeof words, list, sizeof list, 0), 1);
  const u32 base = ee::Addr(words);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], base + 4);
  EXPECT_EQ(words[2], base + 8);
  EXPECT_EQ(words[3], 12u);

  // A base moves what is added; a size of 0 applies nothing.
  alignas(16) u32 more[4] = {0, 4, 0, 0};
  ASSERT_EQ(applyPOF0(more, sizeof more, list, 1, 4), 1);
  EXPECT_EQ(more[1], ee::Addr(more) + 8);
  EXPECT_EQ(applyPOF0(more, sizeof more, list, 0, 0), 1);
  EXPECT_EQ(more[1], ee::Addr(more) + 8);

  // A listed word past the payload, or naming a place past it: nothing changes.
  alignas(16) u32 small[2] = {0, 64};
  const u8 far[] = {0x48};
  EXPECT_EQ(applyPOF0(small, sizeof small, far, 1, 0), 0);
  EXPECT_EQ(applyPOF0(small, sizeof small, list, 1, 0), 0);
  EXPECT_EQ(small[1], 64u);
}

// A polygon list: a 2-byte chunk, a type-8 chunk, one strip chunk (type 65 or 66) of two strips
// (lengths -3 and 4) with `user` extra words per vertex from the third on, then the end.
struct StripList {
  std::vector<u16> words;
  std::vector<size_t> u_at;  // positions of the u words
  explicit StripList(u16 type, u16 user) {
    words = {0x0001, 0x3008, 0x0000};
    const size_t size_at = words.size() + 1;
    words.push_back(type);
    words.push_back(0);
    words.push_back(static_cast<u16>(2 | user << 14));
    for (s16 len : {s16(-3), s16(4)}) {
      words.push_back(static_cast<u16>(len));
      for (int i = 0; i < std::abs(len); ++i) {
        words.push_back(static_cast<u16>(i));
        u_at.push_back(words.size());
        words.push_back(static_cast<u16>(100 + i));
        words.push_back(static_cast<u16>(200 + i));
        for (int w = 0; i >= 2 && w < user; ++w) words.push_back(0xEEEE);
      }
    }
    words[size_at] = static_cast<u16>(words.size() - size_at - 1);
    words.push_back(0x00FF);
    words.push_back(0x0041);  // past the end: never read
  }
};

TEST(UvOffset, StripsMoveByTheOffsetDifference) {
  struct Case {
    u16 type, user;
    f32 now_u, now_v, prev_u, prev_v;
    u16 du, dv;
  } cases[] = {
      {65, 0, 0.5f, 0, 0, 0, 128, 0},
      {66, 1, 0.5f, 0.25f, 0, 0, 512, 256},
      {65, 2, 0, 0, 0.5f, 0.25f, static_cast<u16>(-128), static_cast<u16>(-64)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type * 10 + k.user);
    StripList list(k.type, k.user);
    std::vector<u16> w = list.words;
    _vdQvOffsetPlistUv(w.data(), k.now_u, k.now_v, k.prev_u, k.prev_v, w.data() + w.size());
    EXPECT_EQ(list.u_at.size(), 7u);  // a strip of length -3 has three vertices
    for (size_t at : list.u_at) {
      EXPECT_EQ(w[at], static_cast<u16>(list.words[at] + k.du)) << at;
      EXPECT_EQ(w[at + 1], static_cast<u16>(list.words[at + 1] + k.dv)) << at;
    }
    EXPECT_EQ(w[1], 0x0008);  // the type-8 chunk's bits 12 and 13 cleared
    for (size_t i = 0; i < w.size(); ++i) {
      bool moved = false;
      for (size_t at : list.u_at) moved |= i == at || i == at + 1;
      if (!moved && i != 1) {
        EXPECT_EQ(w[i], list.words[i]) << i;
      }
    }
  }
}

TEST(UvOffset, WalkStopsAtTheChunkEnd) {
  // No end chunk inside the bound: the strip chunk whose size runs past it is left alone.
  StripList list(65, 0);
  std::vector<u16> w = list.words;
  const size_t cut = list.u_at[3];  // inside the strip chunk
  _vdQvOffsetPlistUv(w.data(), 0.5f, 0, 0, 0, w.data() + cut);
  std::vector<u16> want = list.words;
  want[1] = 0x0008;  // the type-8 chunk before it still fits
  EXPECT_EQ(w, want);
}

TEST(UvOffset, ModelAppliesEachChangeOnce) {
  StripList list(65, 0);
  fixture::TreeImage::ModelSpec spec;
  spec.plist.resize(list.words.size() * 2);
  std::memcpy(spec.plist.data(), list.words.data(), spec.plist.size());
  EeImage img(fixture::BuildParcel("VMDL", {{"QVCM", fixture::TreeBytes({{.model = 0}}, {spec})}}));
  VdModel model;
  ASSERT_EQ(model.Create(img.Data()), 1);
  const u16* plist = model._vd_model->model.get()->plist;
  const u16 u0 = plist[list.u_at[0]];
  model._setUvOffset(0.5f, 0);
  model._setUvOffset(0.5f, 0);
  EXPECT_EQ(plist[list.u_at[0]], u0 + 128);
  model._setUvOffset(0.25f, 0);
  EXPECT_EQ(plist[list.u_at[0]], u0 + 64);
  EXPECT_EQ(model._vd_u, 0.25f);
  EXPECT_EQ(model._vd_v, 0.0f);
}

// A camera motion of positions and vectors, keys at frames 0 and 10.
fixture::MotionBuilder CameraKeys() {
  fixture::MotionBuilder mb(QV_MOTION_POS | QV_MOTION_VECT, 2);
  auto* pos = mb.Keys<QVS_KEY_F3>({{0, {0, 0, 10}}, {10, {0, 0, 20}}});
  auto* vec = mb.Keys<QVS_KEY_F3>({{0, {0, 0, -1}}, {10, {0, 2, -1}}});
  mb.Node({pos, vec}, {2, 2});
  return mb;
}

TEST(MotionContainer, TypesByTheChunksItCarries) {
  fixture::MotionBuilder mb = CameraKeys();
  struct Case {
    const char* what;
    std::vector<fixture::ParcelChunk> chunks;
    int ok;
    f32 max_frame;
  } cases[] = {
      {"motion", {{"QMDM", mb.Image(40)}}, 1, 40},
      {"camera motion with record", {{"QCAM", mb.Image(30)}, {"QVCA", fixture::CameraBytes({}), false}}, 1, 30},
      {"camera motion alone", {{"QCAM", mb.Image(30)}}, 0, 0},
      {"shape motion without list", {{"CPSM", mb.Image(30)}}, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EeImage img(fixture::BuildParcel("VMOT", k.chunks));
    veldratest::PrintCapture print;
    VdMotion motion;
    EXPECT_EQ(motion.Create(img.Data()), k.ok);
    EXPECT_EQ(motion.GetType(), k.ok ? VD_MOTION_KIND_QUOVA : VD_MOTION_KIND_NONE);
    EXPECT_EQ(motion.GetMaxMotionFrame(), k.max_frame);
    EXPECT_EQ(Printed(print, "no motion chunk."), k.ok == 0);
    EXPECT_EQ(motion.CheckError() != 0, k.ok == 0);
    EXPECT_EQ(motion.GetLocalMatrix(nullptr, 0, 0), 0);
  }
  EeImage wrong(fixture::BuildParcel("VMDL", {{"QMDM", mb.Image(40)}}));
  veldratest::PrintCapture print;
  VdMotion motion;
  EXPECT_EQ(motion.Create(wrong.Data()), 0);
  EXPECT_TRUE(Printed(print, "bad motion chunk."));
}

TEST(MotionContainer, EntryCountIsWhatTheChunkHolds) {
  fixture::MotionBuilder mb(QV_MOTION_POS, 1);
  for (int i = 0; i < 3; ++i) mb.Node({nullptr}, {0});
  EeImage img(fixture::BuildParcel("VMOT", {{"QMDM", mb.Image(5)}}));
  VdMotion motion;
  ASSERT_EQ(motion.Create(img.Data()), 1);
  // Record (12 bytes) and three entries of one key array address and one count each.
  EXPECT_EQ(motion._vd_motion_extent.size, 12u + 3 * 8);
  EXPECT_EQ(_vdMotionEntryCount(motion._vd_motion, motion._vd_motion_extent, 8), 3u);
  EXPECT_EQ(_vdMotionEntryCount(motion._vd_motion, {motion._vd_motion_extent.base, 12}, 8), 0u);
}

TEST(MotionContainer, RendererMotionNodeMatrixClampsTheNode) {
  fixture::GvmoMotion m{24, {}};
  m.nodes.resize(20);
  m.nodes[19].channel[0].offset = 7;
  m.nodes[18].channel[0].offset = 3;
  EeImage img(fixture::BuildVmot(m));
  VdMotion motion;
  ASSERT_EQ(motion.Create(img.Data()), 1);
  EXPECT_EQ(motion.GetType(), VD_MOTION_KIND_GRAVENOR);
  EXPECT_EQ(motion.GetMaxMotionFrame(), 24.0f);
  EXPECT_EQ(motion.GetMaxCameraMotionFrame(), 24.0f);
  alignas(16) f32 a[16], b[16];
  ASSERT_EQ(motion.GetLocalMatrix(a, 0, 1000), 1);
  ASSERT_EQ(motion.GetLocalMatrix(b, 0, 18), 1);
  EXPECT_EQ(a[12], 7.0f);
  EXPECT_EQ(b[12], 3.0f);
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_EQ(a[15], 1.0f);
}

class CameraMotionTest : public veldratest::EnvTest {};

TEST_F(CameraMotionTest, RecordTypeOneGivesADirection) {
  fixture::MotionBuilder mb = CameraKeys();
  for (u32 type : {0u, 1u}) {
    SCOPED_TRACE(type);
    fixture::CameraSpec spec;
    spec.type = type;
    spec.roll = -16384;
    spec.ang = 10922;
    EeImage img(fixture::BuildParcel("VMOT", {{"QCAM", mb.Image(10)}, {"QVCA", fixture::CameraBytes(spec), false}}));
    VdMotion motion;
    ASSERT_EQ(motion.Create(img.Data()), 1);
    VdCameraMotion camera(&motion);
    EXPECT_EQ(camera.GetFrameMotionMax(), 10.0f);
    camera.SetFrame(5);
    KdPoint pos, target;
    int roll = 0, angle = 0;
    ASSERT_EQ(camera.GetCurrentParam(&pos, &target, &roll, &angle), 1);
    EXPECT_FLOAT_EQ(pos.z, 15.0f);
    EXPECT_EQ(pos.w, 1.0f);
    const KdPoint expect = type == 1 ? KdPoint{0, 1, 14, 1} : KdPoint{0, 1, -1, 1};
    EXPECT_FLOAT_EQ(target.x, expect.x);
    EXPECT_FLOAT_EQ(target.y, expect.y);
    EXPECT_FLOAT_EQ(target.z, expect.z);
    EXPECT_EQ(target.w, 1.0f);
    EXPECT_EQ(roll, -16384);
    EXPECT_EQ(angle, 10922);
  }
}

TEST_F(CameraMotionTest, DrawSetsLookAtAndTheEnvironmentScreenAngle) {
  fixture::MotionBuilder mb = CameraKeys();
  fixture::CameraSpec spec;
  spec.ang = 16384;  // 90 degrees
  EeImage img(fixture::BuildParcel("VMOT", {{"QCAM", mb.Image(10)}, {"QVCA", fixture::CameraBytes(spec), false}}));
  VdMotion motion;
  ASSERT_EQ(motion.Create(img.Data()), 1);
  VdScreen screen;
  env().SetScreen(&screen);
  const f32 before = screen.GetDistance();

  // Without a motion nothing changes.
  VdCameraMotion idle;
  KdPoint p{9, 9, 9, 9};
  int r = 5, a = 5;
  EXPECT_EQ(idle.GetCurrentParam(&p, &p, &r, &a), 0);
  EXPECT_EQ(p.x, 9.0f);
  idle.Draw();
  EXPECT_EQ(screen.GetDistance(), before);
  EXPECT_EQ(idle.GetFrameMotionMax(), 0.0f);

  VdCameraMotion camera(&motion);
  camera.SetFrame(0);
  camera.Draw();
  KdPoint pos, target;
  camera.GetPosition(&pos);
  camera.GetTarget(&target);
  EXPECT_EQ(pos.z, 10.0f);
  EXPECT_EQ(target.z, -1.0f);
  // A 90-degree view: the distance is half the width.
  EXPECT_NEAR(screen.GetDistance(), screen._vd_width / 2, 0.01f);
  env().SetScreen(nullptr);
}

}  // namespace
