// Renderer models: the GVMD container checks, relocation once through POF0, node services, and
// the draw plug-in table with the program choice per body.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>

#include "dma/dma.h"
#include "gravenor/gv_collision.h"
#include "gravenor/gv_model.h"
#include "gravenor/gv_vucode.h"
#include "kaldo/kd_chunk.h"
#include "support/formats/gvmd_builder.h"
#include "support/veldra/frame_runner.h"

namespace {

using fixture::ByteVec;
using fixture::EeImage;

// Two nodes: the root with an opaque body of one VPCT cluster, a child with no body.
fixture::GvmdModel TwoNodes(u32 flag = 1, u32 draw_type = 0) {
  fixture::GvmdModel m;
  m.flag = flag;
  m.draw_type = draw_type;
  m.texture_opaque = {0, 2};
  m.nodes.resize(2);
  m.nodes[0].system_flag = 3u << 24;
  m.nodes[1].parent_index = 0;
  m.nodes[1].posture[0] = 5.0f;
  fixture::GvmdCluster c;
  c.stores = {{0, 0}, {1, 1}};
  c.texture_id = 2;
  fixture::GvmdVertex v[3];
  v[1].pos[0] = 1;
  v[2].pos[1] = 1;
  c.units.push_back(fixture::GvmdUnit().Context(1, {0, 0, 0, 0}).Vertices(3, false, {v[0], v[1], v[2]}));
  m.nodes[0].opaque = fixture::GvmdBody{{{0, 0, 0, 1}, {1, 1, 0, 1}}, {c}};
  return m;
}

constexpr u32 kGvmd = 16;
KdChunk* Gvmd(const EeImage& img) { return img.As<KdChunk>(kGvmd); }

TEST(GvmdModel, RelocatesOnceAndPointsIntoThePayload) {
  EeImage img(fixture::BuildVmdl(TwoNodes()));
  EXPECT_EQ(GvmGetModelVersion(img.Data()), 1u);
  GvModel* m = GvmCreateModel(img.Data());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(reinterpret_cast<u8*>(m), img.Data() + kGvmd + 16);
  EXPECT_EQ(Gvmd(img)->systemflag & 0x100, 0x100);
  ASSERT_EQ(GvGetModelNodeCount(m), 2u);
  GvTree* t = m->tree_top;
  EXPECT_EQ(t[1].parent.get(), &t[0]);
  EXPECT_EQ(t[0].child.get(), &t[1]);
  EXPECT_EQ(m->posture_top.get()[1].tx, 5.0f);
  EXPECT_EQ(m->texture_list_opaque.get()[1], 2);
  EXPECT_EQ(m->texture_list_trans.get(), nullptr);
  EXPECT_EQ(t[1].body_opaque.get(), nullptr);
  const GvBody* b = t[0].body_opaque;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->num_wrap_point, 2u);
  EXPECT_EQ(b->wrap_point.get()[1].x, 1.0f);
  const GvCluster& c = b->cluster.get()[0];
  EXPECT_EQ(c.texture_id, 2);
  EXPECT_EQ(c.store.get()[1].destination, 1);
  EXPECT_EQ(ee::Addr(c.packet.get()) % 16, 0u);
  EXPECT_EQ(static_cast<const u32*>(c.packet.get())[3], 0x6C008000u | 13u << 16);  // contexts 4, three VPCT records of 3

  // A second call returns the same model and changes nothing.
  const ByteVec once = img.Bytes();
  EXPECT_EQ(GvmCreateModel(img.Data()), m);
  EXPECT_EQ(img.Bytes(), once);
}

TEST(GvmdModel, RefusesMisalignedForeignAndOverrunningContainers) {
  const ByteVec good = fixture::BuildVmdl(TwoNodes());
  {
    veldratest::PrintCapture print;
    ByteVec shifted(good.size() + 16);
    EeImage img(shifted);
    std::memcpy(img.Data() + 4, good.data(), good.size());
    EXPECT_EQ(GvmGetModelVersion(img.Data() + 4), 0u);
    EXPECT_EQ(GvmCreateModel(img.Data() + 4), nullptr);
    EXPECT_NE(print.Text().find("gravenor: data align error."), std::string::npos);
  }
  struct Case {
    const char* what;
    u32 at;
    u32 value;
  } cases[] = {
      {"not VMDL", 0, 0x4C444D58},
      {"no GVMD at 16", 16, 0x444D5658},
      {"GVMD payload past the container", 20, 0x10000},
      {"POF0 past the container", 4, 48},
      {"model beyond the GVMD payload", 20, 32},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EeImage img(good);
    std::memcpy(img.Data() + k.at, &k.value, 4);
    const ByteVec before = img.Bytes();
    EXPECT_EQ(GvmCreateModel(img.Data()), nullptr);
    EXPECT_EQ(img.Bytes(), before);
  }
  // A POF0 list naming a word past the payload: nothing relocated, the flag stays clear.
  EeImage img(good);
  KdChunk* gvmd = Gvmd(img);
  auto* pof0 = img.As<KdChunk>(kGvmd + static_cast<u32>(gvmd->Extent()));
  ASSERT_EQ(pof0->tag, KdTag("POF0"));
  u8* entry = pof0->Payload() + 4;
  entry[0] = 0x80 | 0x3F;  // a 2-byte distance far past the payload
  entry[1] = 0xFF;
  const ByteVec before = img.Bytes();
  EXPECT_EQ(GvmCreateModel(img.Data()), nullptr);
  EXPECT_EQ(img.Bytes(), before);
}

// Damaged models, each the smallest change to a model that loads: every call checks the whole
// model, so a change to a relocated block is refused on the next call and leaves it as it was.
TEST(GvmdModel, RefusesPointersOutsideThePayloadAndCountsItDoesNotHold) {
  using Patch = std::function<void(GvModel&, const EeImage&)>;
  auto tree = [](GvModel& m, u32 i) -> GvTree& { return m.tree_top.get()[i]; };
  auto body = [&](GvModel& m) -> GvBody& { return *tree(m, 0).body_opaque.get(); };
  auto cluster = [&](GvModel& m) -> GvCluster& { return body(m).cluster.get()[0]; };
  auto end = [](const EeImage& img) { return img.Data() + kGvmd + Gvmd(img)->Extent(); };
  struct Case {
    const char* what;
    Patch patch;
  } cases[] = {
      {"more nodes than the payload holds", [](GvModel& m, const EeImage&) { m.num_tree = 1000; }},
      {"nodes over the model record",
       [](GvModel& m, const EeImage&) { m.tree_top = reinterpret_cast<GvTree*>(&m); }},
      {"nodes without postures", [](GvModel& m, const EeImage&) { m.posture_top = nullptr; }},
      {"one posture for two nodes",
       [&](GvModel& m, const EeImage& img) { m.posture_top = reinterpret_cast<GvPosture*>(end(img) - 48); }},
      {"postures outside the payload on a model of no nodes",
       [](GvModel& m, const EeImage&) {
         m.num_tree = 0;
         m.posture_top = ee::Ptr<GvPosture>(0x1000);
       }},
      {"more matrices than a store can name", [](GvModel& m, const EeImage&) { m.num_matrix_work = 0xFFFF; }},
      {"a texture list past the payload", [](GvModel& m, const EeImage&) { m.num_texture_list_opaque = 0xFFFF; }},
      {"a link into the middle of a node",
       [&](GvModel& m, const EeImage&) { tree(m, 1).parent = reinterpret_cast<GvTree*>(&tree(m, 0).system_flag); }},
      {"a link to something not a node",
       [&](GvModel& m, const EeImage&) { tree(m, 0).child = reinterpret_cast<GvTree*>(m.posture_top.get()); }},
      {"a misaligned body",
       [&](GvModel& m, const EeImage&) {
         tree(m, 0).body_opaque = reinterpret_cast<GvBody*>(reinterpret_cast<u8*>(&body(m)) + 2);
       }},
      {"a body inside the nodes (callbacks write there)",
       [&](GvModel& m, const EeImage&) { tree(m, 1).body_trans = reinterpret_cast<GvBody*>(&tree(m, 1)); }},
      {"a body past the payload",
       [&](GvModel& m, const EeImage& img) { tree(m, 1).body_trans = reinterpret_cast<GvBody*>(end(img)); }},
      {"33 wrap points", [&](GvModel& m, const EeImage&) { body(m).num_wrap_point = 33; }},
      {"more clusters than the payload holds", [&](GvModel& m, const EeImage&) { body(m).num_cluster = 1000; }},
      {"more matrix stores than the payload holds",
       [&](GvModel& m, const EeImage&) { cluster(m).num_store = 100000; }},
      {"a bone list outside the payload",
       [&](GvModel& m, const EeImage&) {
         tree(m, 1).num_bone_list = 1;
         tree(m, 1).bone_list = ee::Ptr<u32>(0x1000);
       }},
      {"a bone store whose initial matrix is outside the payload",
       [&](GvModel& m, const EeImage&) {
         // The stores over the postures (read only, so allowed); the first names address 0x1000.
         tree(m, 0).num_bone_store = 1;
         tree(m, 0).bone_store = reinterpret_cast<GvBoneStore*>(m.posture_top.get());
         m.posture_top.get()[0].tx = std::bit_cast<f32>(0x1000u);
       }},
      {"a packet past the payload",
       [&](GvModel& m, const EeImage& img) { cluster(m).packet = end(img); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EeImage img(fixture::BuildVmdl(TwoNodes()));
    GvModel* m = GvmCreateModel(img.Data());
    ASSERT_NE(m, nullptr);
    k.patch(*m, img);
    const ByteVec before = img.Bytes();
    veldratest::PrintCapture print;
    EXPECT_EQ(GvmCreateModel(img.Data()), nullptr);
    EXPECT_NE(print.Text().find("gravenor: model data error."), std::string::npos);
    EXPECT_EQ(img.Bytes(), before);
  }
}

// A cluster's packet is followed tag by tag: it must stay in the payload and return to the draw.
TEST(GvmdModel, RefusesPacketsThatLeaveThePayloadOrDoNotReturn) {
  // The fixture's packet: CNT of the unit's 13 quadwords, the unit, CNT 0 (continue), RET.
  auto set = [](u64* tag, dma::TagId id, u32 qwc, u32 addr) { *tag = dma::Tag::Make(id, qwc, addr); };
  struct Case {
    const char* what;
    std::function<void(u64* first, u64* ret)> patch;
    bool accepted;
  } cases[] = {
      {"as written", [](u64*, u64*) {}, true},
      {"END instead of RET", [&](u64*, u64* ret) { set(ret, dma::kEnd, 0, 0); }, false},
      {"REFE instead of RET", [&](u64*, u64* ret) { set(ret, dma::kRefe, 0, 0); }, false},
      {"a count running past the payload", [&](u64* first, u64*) { set(first, dma::kCnt, 0x8000, 0); }, false},
      {"a reference to memory outside", [&](u64* first, u64*) { set(first, dma::kRef, 13, 0x1000); }, false},
      // Found by fuzzing: the controller reads the scratchpad for an address with its bit set,
      // so a NEXT or CALL so marked left the payload while the check followed the payload.
      {"a reference to the scratchpad",
       [&](u64* first, u64*) { *first = dma::Tag::Make(dma::kRef, 0, ee::Addr(first)) | u64{1} << 63; }, false},
      {"a NEXT to the scratchpad",
       [&](u64* first, u64* ret) { *first = dma::Tag::Make(dma::kNext, 0, ee::Addr(ret)) | u64{1} << 63; }, false},
      {"a CALL into the scratchpad",
       [&](u64* first, u64* ret) {
         *first = dma::Tag::Make(dma::kCall, 0, ee::Addr(ret)) | u64{1} << 63;
         set(first + 2, dma::kNext, 0, ee::Addr(ret));
       },
       false},
      {"the scratchpad bit on a RET, whose address is not read",
       [&](u64*, u64* ret) { *ret |= u64{1} << 63; }, true},
      {"a NEXT to itself", [&](u64* first, u64*) { set(first, dma::kNext, 0, ee::Addr(first)); }, false},
      {"a NEXT to the RET", [&](u64* first, u64* ret) { set(first, dma::kNext, 0, ee::Addr(ret)); }, true},
      {"a REF of the data, then on", [&](u64* first, u64*) { set(first, dma::kRef, 13, ee::Addr(first + 2)); },
       false},  // the data's own quadwords are then read as tags
      {"a CALL of the RET, which comes back",
       [&](u64* first, u64* ret) {
         set(first, dma::kCall, 0, ee::Addr(ret));
         set(first + 2, dma::kNext, 0, ee::Addr(ret));  // after the call: straight to the RET
       },
       true},
      {"calls nested two deep",
       [&](u64* first, u64* ret) {
         set(first, dma::kCall, 0, ee::Addr(first + 2));
         set(first + 2, dma::kCall, 0, ee::Addr(ret));
       },
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EeImage img(fixture::BuildVmdl(TwoNodes()));
    GvModel* m = GvmCreateModel(img.Data());
    ASSERT_NE(m, nullptr);
    auto* first = static_cast<u64*>(m->tree_top.get()[0].body_opaque.get()->cluster.get()[0].packet.get());
    u64* ret = first + 2 * (1 + 13 + 1);
    ASSERT_EQ(dma::Tag{*ret}.Id(), dma::kRet);
    k.patch(first, ret);
    veldratest::PrintCapture print;
    EXPECT_EQ(GvmCreateModel(img.Data()) != nullptr, k.accepted);
  }
}

// Found by fuzzing: a model of no nodes whose posture pointer, named by no POF0 entry, stayed the
// raw number 8 and was accepted (nothing reads postures without nodes, but nothing else may name
// bytes outside the file either).
TEST(GvmdModel, AModelOfNoNodesWithARawPosturePointerIsRefused) {
  const ByteVec bytes = {
      'V', 'M', 'D', 'L', 0x6C, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0,     // VMDL, 108 bytes
      'G', 'V', 'M', 'D', 0x40, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0,     // GVMD, the record alone
      1,   0,   0,   0,   0,    0, 0, 0, 8,    0, 0, 0, 0, 0, 0, 0,     // version 1, postures at 8
      0,   0,   0,   0,   0,    0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0,     //
      0,   0,   0,   0,   0,    0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0,     //
      0,   0,   0,   0,   0,    0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0,     //
      'P', 'O', 'F', '0', 0x0C, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0,     // POF0
      0x0C, 0,  0,   0,   0x45, 0, 0, 0,                               // one entry: tree_top
  };
  EeImage img(bytes);
  const ByteVec before = img.Bytes();
  veldratest::PrintCapture print;
  EXPECT_EQ(GvmCreateModel(img.Data()), nullptr);
  EXPECT_EQ(img.Bytes(), before);
}

// A raw block refused after relocation goes back to offsets: the caller's bytes as they were.
TEST(GvmdModel, ARefusedRawModelIsLeftAsLoaded) {
  fixture::GvmdModel bad = TwoNodes();
  bad.nodes[0].opaque->wrap_points.resize(33);
  EeImage img(fixture::BuildVmdl(bad));
  const ByteVec before = img.Bytes();
  veldratest::PrintCapture print;
  EXPECT_EQ(GvmCreateModel(img.Data()), nullptr);
  EXPECT_EQ(img.Bytes(), before);
  EXPECT_EQ(Gvmd(img)->systemflag & 0x100, 0);
}

// A file that carries the resolved flag itself holds offsets, not addresses: refused, untouched.
TEST(GvmdModel, AFileMarkedResolvedIsCheckedNotTrusted) {
  EeImage img(fixture::BuildVmdl(TwoNodes()));
  Gvmd(img)->systemflag |= 0x100;
  const ByteVec before = img.Bytes();
  veldratest::PrintCapture print;
  EXPECT_EQ(GvmCreateModel(img.Data()), nullptr);
  EXPECT_NE(print.Text().find("gravenor: model data error."), std::string::npos);
  EXPECT_EQ(img.Bytes(), before);
}

// Collision nodes hold one body and a radius where display nodes hold two bodies.
TEST(GvmdModel, CollisionNodesAreCheckedByTheirOwnLayout) {
  fixture::GvmdModel m;
  m.flag = 0x30000001;
  m.nodes.resize(1);
  fixture::GvmdCluster c;
  c.direct = true;
  c.units = {fixture::GvmdUnit().Vertices(3, false, {{}, {}, {}})};
  m.nodes[0].opaque = fixture::GvmdBody{{}, {c}};
  EeImage img(fixture::BuildVmdl(m));
  auto* model = reinterpret_cast<GvCollisionModel*>(GvmCreateModel(img.Data()));
  ASSERT_NE(model, nullptr);
  GvCollisionTree& t = model->tree_top.get()[0];
  t.radius = 1.5f;  // no address: accepted
  EXPECT_EQ(GvmCreateModel(img.Data()), reinterpret_cast<GvModel*>(model));
  t.body.get()->num_cluster = 1000;
  veldratest::PrintCapture print;
  EXPECT_EQ(GvmCreateModel(img.Data()), nullptr);
}

// A damaged container has no version: its record may lie outside it.
TEST(GvmdModel, AContainerWhoseRecordIsOutsideItHasNoVersion) {
  EeImage img(fixture::BuildVmdl(TwoNodes()));
  Gvmd(img)->headsize = 0x100000;
  EXPECT_EQ(GvmGetModelVersion(img.Data()), 0u);
}

TEST(GvmdModel, CallbacksAndNodeFlags) {
  EeImage img(fixture::BuildVmdl(TwoNodes()));
  GvModel* m = GvmCreateModel(img.Data());
  ASSERT_NE(m, nullptr);
  veldratest::PrintCapture print;
  EXPECT_EQ(GvAddCallback(m, 1, 77), 1);
  EXPECT_EQ(m->tree_top.get()[1].system_flag & 0x40000, 0x40000u);
  EXPECT_EQ(m->tree_top.get()[1].user_param, 77u);
  EXPECT_EQ(GvDeleteCallback(m, 1), 1);
  EXPECT_EQ(m->tree_top.get()[1].system_flag & 0x40000, 0u);
  EXPECT_EQ(m->tree_top.get()[1].user_param, 77u);
  EXPECT_EQ(GvAddCallback(m, 2, 1), 0);
  EXPECT_EQ(GvDeleteCallback(m, 2), 0);
  EXPECT_NE(print.Text().find("Cannot set callback."), std::string::npos);
  EXPECT_NE(print.Text().find("Cannot delete callback."), std::string::npos);

  // Nine flags move in two 8-byte units; a blend keeps a bit only where both have it.
  u8 a[24], b[24], dst[24];
  for (int i = 0; i < 24; ++i) a[i] = 0xF0, b[i] = 0x3C, dst[i] = 0x55;
  GvBlendNodeFlag(dst, a, b, 9);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(dst[i], i < 16 ? 0x30 : 0x55) << i;
  GvCopyNodeFlag(dst, a, 8);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(dst[i], i < 8 ? 0xF0 : i < 16 ? 0x30 : 0x55) << i;
}

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override { GvmInitPlugin(); }
  void TearDown() override { GvmInitPlugin(); }
};

TEST_F(PluginTest, GameRegistrationsLeaveThirteenSlots) {
  ASSERT_EQ(GvmAddPlugin(&GvmPlugin_10), 1);
  ASSERT_EQ(GvmAddPlugin(&GvmPlugin_11), 1);
  int added = 0;
  while (GvmAddPlugin(&GvmPlugin_10) == 1) ++added;
  EXPECT_EQ(added, 13);
  // Later entries of a type are never found: the first one is.
  EXPECT_EQ(GvmSelectPlugin(10), &GvmPlugin_10);
  EXPECT_EQ(GvmSelectPlugin(0), &_default_plugin);
}

TEST_F(PluginTest, SelectionAndProgramChoice) {
  GvmAddPlugin(&GvmPlugin_10);
  GvmAddPlugin(&GvmPlugin_11);
  veldratest::PrintCapture print;
  EXPECT_EQ(GvmSelectPlugin(11), &GvmPlugin_11);
  EXPECT_EQ(GvmSelectPlugin(0), &_default_plugin);
  EXPECT_EQ(GvmSelectPlugin(12), &_default_plugin);
  EXPECT_NE(print.Text().find("GV: Plugin not found."), std::string::npos);

  EeImage v1(fixture::BuildVmdl(TwoNodes(1, 10)));
  EeImage v2(fixture::BuildVmdl(TwoNodes(2, 10)));
  const GvModel* m1 = GvmCreateModel(v1.Data());
  const GvModel* m2 = GvmCreateModel(v2.Data());
  ASSERT_TRUE(m1 && m2);
  EXPECT_EQ(GvmSelectModelPlugin(m1), &_default_plugin);
  const GvmPluginEntry* p10 = GvmSelectModelPlugin(m2);
  EXPECT_EQ(p10, &GvmPlugin_10);

  struct Case {
    const GvmPluginEntry* plugin;
    u32 format;
    int clip;
    const void* program;
  } cases[] = {
      {&_default_plugin, 0, 0, &_gvmDraw_VNPCT_N_Enter},  // 0 reads as VNPCT
      {&_default_plugin, 2, 1, &_gvmDraw_VNPT_C_Enter},
      {&_default_plugin, 4, 0, &_gvmDraw_VPT_N_Enter},
      {&_default_plugin, 5, 0, nullptr},
      {&_default_plugin, 15, 1, nullptr},  // past the arrays: unsupported
      {&GvmPlugin_10, 1, 0, nullptr},      // plug-in 10 draws VPCT only
      {&GvmPlugin_10, 3, 1, &_gvmDrawEnter_VPCT_C_10},
      {&GvmPlugin_11, 3, 0, &_gvmDrawEnter_VPCT_N_11},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.format);
    EXPECT_EQ(GvmGetBodyProgram(k.plugin, k.format << 24 | 0x40000, k.clip), k.program);
  }
}

}  // namespace
