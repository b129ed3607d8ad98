// Renderer models: the GVMD container checks, relocation once through POF0, node services, and
// the draw plug-in table with the program choice per body.
#include <gtest/gtest.h>

#include <cstring>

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
