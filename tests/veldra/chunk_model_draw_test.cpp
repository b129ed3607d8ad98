// Chunk models through the graphics library: which chunk renderer an entry draws with, how node
// overrides change the current matrix, and what a direct object puts in the store buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "primitive_fixture.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvMatrix.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qv_shape.h"
#include "support/formats/parcel_builder.h"
#include "support/formats/tree_builder.h"
#include "veldra/vd_light.h"
#include "veldra/vd_model_draw.h"
#include "veldra/vd_parcel.h"

namespace {

using fixture::EeImage;

// Each case compares the function pointer the selector returns, so nothing is drawn. A second
// motion adds Link to the expected name, and a shape record adds Shape only if its shape list is
// set too. The same point light that turns EASY into Multi leaves FORCE_EASY, WIRE and TOON on
// their single versions.
TEST(ChunkModelDraw, EntryPicksTheRendererByDrawTypeMotionsAndLights) {
  alignas(16) u8 motion_bytes[12] = {};
  // One zero-filled record serves as every motion and shape here, since the cases differ in which
  // pointers are set, not in what they point to.
  auto* record = reinterpret_cast<QVS_MOTION*>(motion_bytes);
  QVS_CSHAPELIST list{};
  VdMotion plain, shaped, shape_only, second;
  plain._vd_motion = record;
  shaped._vd_motion = record;
  shaped._vd_shape = record;
  shaped._vd_slist = &list;
  shape_only._vd_motion = record;
  shape_only._vd_shape = record;  // no shape list
  second._vd_motion = record;
  VdLight point, parallel;
  point.SetLightType(VD3D_LIGHT_TYPE_POINT);
  parallel.SetLightType(VD3D_LIGHT_TYPE_PARALLEL);
  VdLightPack single{}, several{};
  single.light[0] = &parallel;
  several.light[0] = &point;
  struct Case {
    const char* what;
    VdObject3DDrawType type;
    VdMotion* motion;
    VdMotion* motion2;
    VdLightPack* light;
    VdQvDrawFunc want;
  } cases[] = {
      {"forced multi, shape and link", VD3D_OBJECT3D_DRAW_TYPE_FORCE_SIMPLE_MULTI, &shaped, &second, &single,
       _VdDrawSimpleMotionShapeLinkMulti},
      {"lights choose multi", VD3D_OBJECT3D_DRAW_TYPE_EASY, &plain, nullptr, &several, _VdDrawEasyMotionMulti},
      {"forced single", VD3D_OBJECT3D_DRAW_TYPE_FORCE_EASY, &plain, nullptr, &several, _VdDrawEasyMotion},
      {"one parallel light", VD3D_OBJECT3D_DRAW_TYPE_SIMPLE, nullptr, nullptr, &single, _VdDrawSimple},
      {"wire stays single", VD3D_OBJECT3D_DRAW_TYPE_WIRE, &plain, &second, &several, _VdDrawWireMotionLink},
      {"toon stays single", VD3D_OBJECT3D_DRAW_TYPE_TOON, nullptr, nullptr, &several, _VdDrawToon},
      {"shape without list", VD3D_OBJECT3D_DRAW_TYPE_SIMPLE, &shape_only, nullptr, &single, _VdDrawSimpleMotion},
      {"unknown type as simple", static_cast<VdObject3DDrawType>(9), &shaped, nullptr, &single,
       _VdDrawSimpleMotionShape},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A zeroed entry for each case keeps a motion or light of the case before from affecting the
    // choice.
    _vdEnvEntryModel_Quova m{};
    m._vd_draw_type = k.type;
    m._vd_motion = k.motion;
    m._vd_motion2 = k.motion2;
    m._vd_light = k.light;
    EXPECT_EQ(_vdDrawModelQuovaSelect(&m), k.want);
  }
}

// Row-vector matrices: translation in elements 12-14.
void Trs(f32* m, f32 r, f32 x, f32 y, f32 z) {
  // r fills only the x and y diagonal: 1 gives no rotation, and -1 negates x and y but not z,
  // which is a half turn about z.
  const f32 v[16] = {r, 0, 0, 0, 0, r, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  std::memcpy(m, v, sizeof v);
}

// The graphics library's matrix stack as the start-up sets it.
class NodeOverride : public veldratest::EnvTest {};

TEST_F(NodeOverride, ChangesTheCurrentMatrixAsItsTypeSays) {
  // Current: a half turn about z at (1, 2, 3); draw matrix at (10, 0, 0); override at (0, 5, 0).
  alignas(16) f32 draw[16], calc[16], current[16], out[16];
  Trs(draw, 1, 10, 0, 0);
  Trs(calc, 1, 0, 5, 0);
  Trs(current, -1, 1, 2, 3);
  // MULTIPLY sends the override's (0, 5, 0) through the half turn to (0, -5, 0), then adds (1, 2,
  // 3) for (1, -3, 3). SET drops the current matrix and combines override and draw matrix into
  // (10, 5, 0). The other types mix the two sources: SET_TRANSLATE keeps the current rotation of
  // -1 but takes that (10, 5, 0), while ERASE_TRANSLATE takes the draw matrix's own (10, 0, 0).
  struct Case {
    VdObject3DNodeCalculateType type;
    f32 r, x, y, z;
  } cases[] = {
      {VD3D_OBJECT3D_NODE_CALCULATE_TYPE_MULTIPLY, -1, 1, -3, 3},  // the override acts first
      {VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET, 1, 10, 5, 0},
      {VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET_TRANSLATE, -1, 10, 5, 0},
      {VD3D_OBJECT3D_NODE_CALCULATE_TYPE_SET_ROTATE, 1, 1, 2, 3},
      {VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_TRANSLATE, -1, 10, 0, 0},
      {VD3D_OBJECT3D_NODE_CALCULATE_TYPE_ERASE_ROTATE, 1, 1, 2, 3},
      {VD3D_OBJECT3D_NODE_CALCULATE_TYPE_NON, -1, 1, 2, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.type));
    // The callback changes the top of the stack in place, so each case works on a pushed entry and
    // must read it back before the pop discards it.
    qvPushMatrixEx();
    qvSetMatrix(nullptr, current);
    const f32(*d)[16] = &draw;
    const f32(*c)[16] = &calc;
    _VdDrawMotionCallBackCalculateNode_Quova(d, c, k.type);
    qvGetMatrix(out);
    qvPopMatrixEx();
    alignas(16) f32 want[16];
    Trs(want, k.r, k.x, k.y, k.z);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i], want[i], 1e-5f) << i;
  }
}

class DirectObjectDraw : public veldratest::PrimitiveScene {
 protected:
  void SetUp() override {
    PrimitiveScene::SetUp();
    std::vector<u32> pixels(64, 0x80FFFFFFu);
    ASSERT_EQ(surface_.Create(8, 8, 2, pixels.data(), nullptr, 0), 1);
    const VdTextureSurface* list[1] = {&surface_};
    ASSERT_EQ(set_.Create(list, 1), 1);
  }
  // Fog and the current texture are global state that would otherwise carry over into later tests.
  void TearDown() override {
    _vdSystemGetContext()->enable_fog = 0;
    _vdParcelDrawSetTexture(nullptr);
    PrimitiveScene::TearDown();
  }
  // CALL targets appended to both store buffers by `draw`.
  std::vector<u32> Calls(int n, const std::function<void()>& draw) {
    // The low bit of dbIndex picks the active half of the double buffer. `draw` must not swap the
    // halves, or the strip count taken before it would belong to the other one.
    QVS_STOREBUFFER* r = _vdSystemBufferGetStoreBuffer(n);
    const u32 before = r->db[r->dbIndex & 1].numStrips;
    draw();
    std::vector<u32> out;
    const QVS_STOREBUFFER1& h = r->db[r->dbIndex & 1];
    for (u32 i = before; i < h.numStrips; ++i) {
      // Strip tags start at the fourth entry of tagTop, so strip i has its tag at 3 + i.
      const QVS_DMATAG& t = h.tagTop[3 + i];
      if ((t.id & 0x70) == QVS_DMATAG_CALL) out.push_back(t.addr);
    }
    return out;
  }
  static bool IsFlushBlock(u32 addr) {
    const u32* w = ee::Ptr<const u32>(addr);
    return w[0] == 0x60000000u && w[1] == 0 && w[2] == 0 && w[3] == 0x11000000u;
  }

  // Declared before the set that lists it, so it is destroyed after the set.
  VdTextureSurface surface_;
  VdTexture set_;
};

TEST_F(DirectObjectDraw, ProgramFollowsFogAndTextureListAndAFlushEnds) {
  EeImage img(fixture::BuildParcel("VMDL", {{"QVCM", fixture::TreeBytes({{.model = -1}}, {})}}));
  struct Case {
    int flag, fog;
    const void* program;
    u32 type;
  } cases[] = {
      {1, 1, _qv_ps2_vu1_code_fog_, VD_MODEL_TYPE_QUOVA_DIRECT},
      {1, 0, _qv_ps2_vu1_code_, VD_MODEL_TYPE_QUOVA_DIRECT},
      {0, 1, _qv_ps2_vu1_code_fog_xy_, VD_MODEL_TYPE_QUOVA_DIRECT_NOTEX},
      {0, 0, _qv_ps2_vu1_code_xy_, VD_MODEL_TYPE_QUOVA_DIRECT_NOTEX},
  };
  size_t calls_with_list = 0, calls_without = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flag * 10 + k.fog);
    // A model accepts UseDirect only once, so every case needs a new one.
    VdModel model;
    ASSERT_EQ(model.Create(img.Data()), 1);
    ASSERT_EQ(model.UseDirect(&set_, nullptr, k.flag), 1);
    EXPECT_EQ(model.GetType(), k.type);
    {
      veldratest::PrintCapture print;
      EXPECT_EQ(model.UseDirect(&set_, nullptr, k.flag), 0);
      EXPECT_NE(print.Text().find("already compiled."), std::string::npos);
    }
    // Fog is set after UseDirect, so the expected program shows that fog is read when the model
    // draws. In the second case UseDirect still runs with the first case's fog on, yet the program
    // without fog is expected.
    _vdSystemGetContext()->enable_fog = k.fog;
    // Set even when the flag is 0, so the flag alone accounts for the difference in call counts.
    _vdParcelDrawSetTexture(&set_);
    alignas(16) f32 cur[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1};
    std::vector<u32> other;
    // The nested Calls wrap a single draw, so both store buffers are measured around the same run.
    const std::vector<u32> calls = Calls(0, [&] { other = Calls(1, [&] { _vdParcelDrawModel(&cur, &model); }); });
    for (const std::vector<u32>* c : {&calls, const_cast<const std::vector<u32>*>(&other)}) {
      // front and back are undefined on an empty vector, so this has to stop the test first.
      ASSERT_FALSE(c->empty());
      EXPECT_EQ(c->front(), ee::Addr(k.program));
      EXPECT_TRUE(IsFlushBlock(c->back()));
    }
    (k.flag ? calls_with_list : calls_without) = calls.size();
  }
  // Later cases overwrite earlier counts, so this compares the two cases without fog, and only in
  // store buffer 0.
  EXPECT_EQ(calls_with_list, calls_without + 1);  // the texture list's packet
}

}  // namespace
