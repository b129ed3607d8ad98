// 3D objects: the back end follows the model's kind and node count, renderer objects keep their
// motion shot until something changes, chunk objects compute nodes only as far as asked, the link
// lasts one draw, and each draw records one model entry.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gravenor/gv_model.h"
#include "quova/qv_motion.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/motion_builder.h"
#include "support/formats/parcel_builder.h"
#include "support/formats/tree_builder.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_model_draw.h"
#include "veldra/vd_object3d.h"
#include "veldra/vd_parcel.h"
#include "env_fixture.h"

namespace {

using fixture::EeImage;
using veldratest::PrintCapture;


fixture::GvmdModel Nodes(int n) {
  fixture::GvmdModel m;
  m.nodes.resize(static_cast<size_t>(n));
  for (int i = 1; i < n; ++i) m.nodes[static_cast<size_t>(i)].parent_index = static_cast<u32>(i - 1);
  return m;
}

// Renderer motion over `n` nodes: node 1's x runs from 0 at frame 0 to 10 at frame 10.
fixture::GvmoMotion Walk(int n, f32 scale = 1) {
  fixture::GvmoMotion m{10, {}};
  m.nodes.resize(static_cast<size_t>(n));
  std::vector<f32> xs;
  for (int f = 0; f <= 10; ++f) xs.push_back(static_cast<f32>(f) * scale);
  if (n > 1) m.nodes[1].channel[0] = {0, fixture::GvmoCurve::Sampled(xs)};
  return m;
}

// A chain of nine chunk nodes (each the child of the one before) and a motion moving every node
// by 1 in x.
std::vector<fixture::TreeImage::Node> Chain(int n) {
  std::vector<fixture::TreeImage::Node> nodes(static_cast<size_t>(n));
  for (int i = 0; i + 1 < n; ++i) nodes[static_cast<size_t>(i)].child = i + 1;
  return nodes;
}

class Object3D : public veldratest::EnvTest {
 protected:
  // Containers and their wrappers, kept for the test.
  VdModel* Renderer(int nodes) {
    images_.push_back(std::make_unique<EeImage>(fixture::BuildVmdl(Nodes(nodes))));
    return Keep(images_.back().get(), models_);
  }
  VdMotion* RendererMotion(int nodes, f32 scale = 1) {
    images_.push_back(std::make_unique<EeImage>(fixture::BuildVmot(Walk(nodes, scale))));
    return Keep(images_.back().get(), motions_);
  }
  VdModel* Chunk(int nodes) {
    images_.push_back(std::make_unique<EeImage>(fixture::BuildParcel("VMDL", {{"QVCM", fixture::TreeBytes(Chain(nodes), {})}})));
    return Keep(images_.back().get(), models_);
  }
  VdMotion* ChunkMotion(int nodes) {
    fixture::MotionBuilder mb(QV_MOTION_POS, 1);
    auto* key = mb.Keys<QVS_KEY_F3>({{0, {1, 0, 0}}});
    for (int i = 0; i < nodes; ++i) mb.Node({key}, {1});
    images_.push_back(std::make_unique<EeImage>(fixture::BuildParcel("VMOT", {{"QMDM", mb.Image(10)}})));
    return Keep(images_.back().get(), motions_);
  }
  template <class T>
  T* Keep(EeImage* img, std::vector<std::unique_ptr<T>>& list) {
    list.push_back(std::make_unique<T>());
    EXPECT_EQ(list.back()->Create(img->Data()), 1);
    return list.back().get();
  }
  template <class P>
  P* Payload(int i) {
    return static_cast<P*>(env().GetEntry(i)->_vd_entry_work->_vd_data);
  }

  std::vector<std::unique_ptr<EeImage>> images_;
  std::vector<std::unique_ptr<VdModel>> models_;
  std::vector<std::unique_ptr<VdMotion>> motions_;
};

u32 BackEnd(const VdObject3D& o) { return __builtin_bswap32(o._vd_function_sub->GetTag()); }

TEST_F(Object3D, BackEndFollowsTheModelKindAndNodeCount) {
  VdModel* a = Renderer(3);
  VdModel* b = Renderer(3);
  VdModel* c = Renderer(4);
  VdObject3D o(a, nullptr);
  EXPECT_EQ(BackEnd(o), 'V3FG');
  VdMatrix16* m = o.GetNodeCalculateMatrix(1, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_TRANSLATE);
  ASSERT_NE(m, nullptr);
  _VdObject3DFunctionSub* kept = o._vd_function_sub;
  o.SetModel(b);  // same count: back end and overrides stay
  EXPECT_EQ(o._vd_function_sub, kept);
  EXPECT_EQ(o.GetNodeCalculateMatrix(1, 0, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_TRANSLATE), m);
  o.SetModel(c);  // another count: a fresh back end
  EXPECT_EQ(BackEnd(o), 'V3FG');
  auto* fresh = static_cast<_VdObject3DFunctionSub_Gravenor*>(o._vd_function_sub);
  EXPECT_EQ(fresh->_vd_node_calculate.ptr, nullptr);
  o.SetModel(Chunk(4));
  EXPECT_EQ(BackEnd(o), 'V3FQ');
  VdModel empty;
  o.SetModel(&empty);  // type 0 keeps the back end
  EXPECT_EQ(BackEnd(o), 'V3FQ');

  o.SetModel(nullptr);
  EXPECT_EQ(BackEnd(o), 'V3FD');
  EXPECT_EQ(o.Draw(), 0);
  EXPECT_EQ(env().GetEntryNum(), 0);
  alignas(16) f32 out[16] = {7};
  EXPECT_EQ(o.GetNodeInfomation(out, 0), 1);
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_EQ(o.GetNodeCalculateMatrix(0, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET), nullptr);
}

TEST_F(Object3D, RendererShotIsKeptUntilTheFrameChanges) {
  VdObject3D o(Renderer(2), RendererMotion(2), nullptr);
  auto* g = static_cast<_VdObject3DFunctionSub_Gravenor*>(o._vd_function_sub);
  o.SetFrameMotion(4);
  alignas(16) f32 n[16];
  ASSERT_EQ(o.GetNodeInfomation(n, 1), 1);
  EXPECT_FLOAT_EQ(n[12], 4.0f);
  EXPECT_EQ(g->_vd_shot_count, 1);
  o.SetFrameMotion(4);
  EXPECT_EQ(o.Draw(), 1);
  EXPECT_EQ(g->_vd_shot_count, 1);
  EXPECT_EQ(Payload<_vdEnvEntryModel_Gravenor>(0)->_vd_motion_shot, g->_vd_node_matrix.ptr);
  o.SetFrameMotion(6);
  EXPECT_EQ(o.Draw(), 1);
  EXPECT_EQ(g->_vd_shot_count, 2);
  ASSERT_EQ(o.GetNodeInfomation(n, 1), 1);
  EXPECT_FLOAT_EQ(n[12], 6.0f);
  EXPECT_EQ(g->_vd_shot_count, 2);
  // Out of range: unit matrix, result 0.
  EXPECT_EQ(o.GetNodeInfomation(n, 2), 0);
  EXPECT_EQ(n[12], 0.0f);
  EXPECT_EQ(n[0], 1.0f);
}

TEST_F(Object3D, ConvertedNodeMatricesPlaceTheNodeFirst) {
  VdObject3D o(Renderer(2), RendererMotion(2), nullptr);
  o.SetFrameMotion(4);
  const KdPoint p = {1, 2, 3, 1};
  alignas(16) f32 out[16];
  ASSERT_EQ(o.GetNodeConverted(out, &p, nullptr, nullptr, 1), 1);
  EXPECT_FLOAT_EQ(out[12], 5.0f);
  EXPECT_FLOAT_EQ(out[13], 2.0f);
  EXPECT_FLOAT_EQ(out[14], 3.0f);
  alignas(16) const f32 m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 10, 1};
  ASSERT_EQ(o.GetNodeConverted(out, m, 1), 1);
  EXPECT_FLOAT_EQ(out[12], 8.0f);  // the node at x 4, then scaled by 2
  EXPECT_FLOAT_EQ(out[14], 10.0f);
  // A node outside the model: nothing written.
  out[12] = 99;
  EXPECT_EQ(o.GetNodeConverted(out, m, 5), 0);
  EXPECT_EQ(out[12], 99.0f);
}

// A package keeps a motion that failed to load in its failed state, and may pair a chunk motion
// with a renderer model: neither has renderer data to pose with, alone or as either side of a link.
// Node queries answer failure and leave the output alone; the draw makes no shot and poses nothing.
TEST_F(Object3D, AMotionWithoutRendererDataPosesNoNodeAndDrawsNothing) {
  // A renderer motion whose only curve claims far more samples than it holds: refused at load.
  fixture::ByteVec bytes = fixture::BuildVmot(Walk(2));
  const u32 curve = 16 + 16 + 32 + 2 * 80;
  ASSERT_EQ(bytes[curve], 11);
  bytes[curve + 3] = 0x10;
  EeImage damaged(bytes);
  VdMotion failed;
  {
    PrintCapture print;
    ASSERT_EQ(failed.Create(damaged.Data()), 0);
  }
  VdMotion* good = RendererMotion(2);
  struct Case {
    const char* name;
    VdMotion* motion;
    VdMotion* link;
  };
  const Case cases[] = {
      {"failed motion", &failed, nullptr},
      {"chunk motion", ChunkMotion(2), nullptr},
      {"link from a failed motion", good, &failed},
      {"link to a failed motion", &failed, good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VdObject3D o(Renderer(2), c.motion, nullptr);
    if (c.link) o.SetLink(c.link, 0, 0, 0.5f);
    o.SetFrameMotion(4);
    PrintCapture print;
    const KdPoint p = {1, 2, 3, 1};
    alignas(16) f32 out[16];
    out[12] = 99;
    EXPECT_EQ(o.GetNodeConverted(out, &p, nullptr, nullptr, 1), 0);
    EXPECT_EQ(out[12], 99.0f);
    alignas(16) f32 n[16];
    n[12] = 99;
    EXPECT_EQ(o.GetNodeInfomation(n, 1), 0);
    EXPECT_EQ(n[12], 0.0f);  // unit matrix
    EXPECT_EQ(n[0], 1.0f);
    const int entries = env().GetEntryNum();
    ASSERT_EQ(o.Draw(), 1);
    ASSERT_EQ(env().GetEntryNum(), entries + 1);
    _vdEnvEntry* e = env().GetEntry(entries);
    EXPECT_EQ(static_cast<_vdEnvEntryModel_Gravenor*>(e->_vd_entry_work->_vd_data)->_vd_motion_shot, nullptr);
    EXPECT_EQ(e->_vd_entry_work->_vd_func(e, &env()), 1);
    EXPECT_EQ(static_cast<_VdObject3DFunctionSub_Gravenor*>(o._vd_function_sub)->_vd_shot_count, 0);
    EXPECT_NE(print.Text().find("not GV-motion"), std::string::npos);
  }
}

TEST_F(Object3D, OverridesActOnTheNodeAndItsChildren) {
  VdObject3D o(Renderer(3), RendererMotion(3), nullptr);
  o.SetFrameMotion(2);
  VdMatrix16* m = o.GetNodeCalculateMatrix(1, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET_TRANSLATE);
  ASSERT_NE(m, nullptr);
  (*m)[13] = 5;
  alignas(16) f32 n[16];
  ASSERT_EQ(o.GetNodeInfomation(n, 1), 1);
  EXPECT_FLOAT_EQ(n[12], 0.0f);
  EXPECT_FLOAT_EQ(n[13], 5.0f);
  ASSERT_EQ(o.GetNodeInfomation(n, 2), 1);  // the child moves with its parent
  EXPECT_FLOAT_EQ(n[13], 5.0f);
  o.SetNodeCalculateMatrixType(1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_NON);
  ASSERT_EQ(o.GetNodeInfomation(n, 2), 1);
  EXPECT_FLOAT_EQ(n[12], 2.0f);
  EXPECT_FLOAT_EQ(n[13], 0.0f);
}

// A node of the model data may ask for the motion callback itself, with its own word as the
// callback's data. That word is no override of the object's: the callback ignores it, whether it
// reads as an address or not, and overrides the object did register still act.
TEST_F(Object3D, ACallbackTheModelDataAsksForCarriesNoOverride) {
  // Override-shaped bytes at an address a file could name: set the translation to (9, 9, 9).
  EeImage decoy(fixture::ByteVec(sizeof(VdObject3DNodeCalculateData), 0));
  auto* fake = decoy.As<VdObject3DNodeCalculateData>();
  fake->Type = VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET_TRANSLATE;
  fake->Matrix[12] = fake->Matrix[13] = fake->Matrix[14] = 9;
  for (const u32 param : {decoy.Addr(), 0x41000000u}) {
    SCOPED_TRACE(param);
    fixture::GvmdModel m = Nodes(3);
    m.nodes[1].system_flag = GV_TREE_CALLBACK_DATA;
    m.nodes[1].user_param = param;
    images_.push_back(std::make_unique<EeImage>(fixture::BuildVmdl(m)));
    VdModel* model = Keep(images_.back().get(), models_);
    VdObject3D o(model, RendererMotion(3), nullptr);
    o.SetFrameMotion(2);
    alignas(16) f32 n[16];
    ASSERT_EQ(o.GetNodeInfomation(n, 1), 1);
    EXPECT_FLOAT_EQ(n[12], 2.0f);
    EXPECT_FLOAT_EQ(n[13], 0.0f);
    // With an override registered on the child, the node's word still names nothing.
    VdMatrix16* child = o.GetNodeCalculateMatrix(2, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET_TRANSLATE);
    ASSERT_NE(child, nullptr);
    (*child)[13] = 5;
    ASSERT_EQ(o.GetNodeInfomation(n, 1), 1);
    EXPECT_FLOAT_EQ(n[12], 2.0f);
    EXPECT_FLOAT_EQ(n[13], 0.0f);
    ASSERT_EQ(o.GetNodeInfomation(n, 2), 1);
    EXPECT_FLOAT_EQ(n[13], 5.0f);
  }
}

TEST_F(Object3D, LinkFromTheReplacedMotionLastsOneDraw) {
  VdMotion* a = RendererMotion(2);
  VdMotion* b = RendererMotion(2, 2);
  VdObject3D o(Renderer(2), a, nullptr);
  o.SetFrameMotion(12);
  o.SetMotion(b);
  o.SetLink(0.5f);
  ASSERT_EQ(o.Draw(), 1);
  ASSERT_EQ(o.Draw(), 1);
  auto* first = Payload<_vdEnvEntryModel_Gravenor>(0);
  auto* second = Payload<_vdEnvEntryModel_Gravenor>(1);
  EXPECT_EQ(first->_vd_motion, b);
  EXPECT_EQ(first->_vd_motion2, a);
  EXPECT_EQ(first->_vd_frame2, 12.0f);
  EXPECT_EQ(first->_vd_rate, 0.5f);
  EXPECT_EQ(second->_vd_motion2, nullptr);

  struct Case {
    f32 rate, stored;
  } cases[] = {{1.7f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}};
  for (const Case& k : cases) {
    o.SetLink(a, 1, 0, k.rate);
    EXPECT_EQ(o._vd_rate, k.stored) << k.rate;
    o.ResetLink();
  }
}

TEST_F(Object3D, ChunkNodesAreComputedOnlyAsFarAsAsked) {
  VdObject3D o(Chunk(9), ChunkMotion(9), nullptr);
  auto* q = static_cast<_VdObject3DFunctionSub_Quova*>(o._vd_function_sub);
  alignas(16) f32 n[16];
  ASSERT_EQ(o.GetNodeInfomation(n, 5), 1);
  EXPECT_EQ(q->_vd_nodes_evaluated, 6);
  EXPECT_FLOAT_EQ(n[12], 6.0f);  // six nodes of +1 each
  ASSERT_EQ(o.GetNodeInfomation(n, 3), 1);
  EXPECT_EQ(q->_vd_nodes_evaluated, 6);
  EXPECT_FLOAT_EQ(n[12], 4.0f);
  ASSERT_EQ(o.GetNodeInfomation(n, 8), 1);
  EXPECT_EQ(q->_vd_nodes_evaluated, 9);
  EXPECT_FLOAT_EQ(n[12], 9.0f);

  // An override of node 2 recomputes from node 2 on.
  VdMatrix16* m = o.GetNodeCalculateMatrix(2, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_TRANSLATE);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(o.GetNodeInfomation(n, 7), 1);
  EXPECT_EQ(q->_vd_nodes_evaluated, 9 + 6);
  EXPECT_FLOAT_EQ(n[12], 5.0f);  // nodes 3..7 after the erased node 2
  // Without a motion, no node matrices.
  o.SetMotion(nullptr);
  EXPECT_EQ(o.GetNodeInfomation(n, 1), 0);
}

TEST_F(Object3D, DrawMultitudeRecordsOneEntry) {
  alignas(16) f32 place[4][16] = {};
  VdObject3D r(Renderer(2), nullptr);
  ASSERT_EQ(r.DrawMultitude(place, 4), 1);
  ASSERT_EQ(env().GetEntryNum(), 1);
  auto* p = Payload<_vdEnvEntryModel_Gravenor>(0);
  EXPECT_EQ(p->_vd_matrix_array, place);
  EXPECT_EQ(p->_vd_matrix_array_number, 4);
  EXPECT_EQ(env().GetEntry(0)->_vd_entry_work->_vd_func, _VdRealDrawModel);
  VdObject3D c(Chunk(2), nullptr);
  c.SetDrawType(VD3D_OBJECT3D_DRAW_TYPE_TOON);
  ASSERT_EQ(c.DrawMultitude(place, 4), 1);
  auto* q = Payload<_vdEnvEntryModel_Quova>(1);
  EXPECT_EQ(q->_vd_draw_type, VD3D_OBJECT3D_DRAW_TYPE_TOON);
}

TEST_F(Object3D, NodeMemoryGoesBackWhereItCameFrom) {
  alignas(64) static u8 area[64 * 1024];
  KdHeap heap(area, sizeof area, 16);
  KdHeapStatus before{}, used{}, after{};
  heap.GetStatus(&before, 0);
  {
    VdEnv heap_env(&heap, 4);
    VdEnvSet(&heap_env);
    VdObject3D o(Chunk(3), ChunkMotion(3), nullptr);
    alignas(16) f32 n[16];
    ASSERT_EQ(o.GetNodeInfomation(n, 2), 1);
    ASSERT_NE(o.GetNodeCalculateMatrix(1, 1, VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET), nullptr);
    heap.GetStatus(&used, 0);
    // The object goes while another environment (the system allocator's) is current.
    VdEnvSet(&env());
  }
  heap.GetStatus(&after, 0);
  EXPECT_GT(used.use_count, before.use_count);
  EXPECT_EQ(after.use_count, before.use_count);
  EXPECT_EQ(after.use, before.use);
}

TEST_F(Object3D, UnknownModelTypeIsReportedAndNotDrawn) {
  VdModel* model = Renderer(2);
  VdObject3D o(model, nullptr);
  ASSERT_EQ(o.Draw(), 1);
  _vdEnvEntry* entry = env().GetEntry(0);
  model->_vd_type = 7;
  veldratest::PrintCapture print;
  EXPECT_EQ(_VdRealDrawModel(entry, &env()), 0);
  EXPECT_NE(print.Text().find("_VdRealDrawModelGetFunctionId() Error : unknown model type 7"), std::string::npos);
  model->_vd_type = VD_MODEL_TYPE_GRAVENOR;
  EXPECT_EQ(_VdRealDrawModelDummy(entry, &env()), 1);
}

}  // namespace
