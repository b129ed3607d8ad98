// Lights: clamping setters, the environment's slots and their checks, and the translation of a
// light pack into the renderer's light block and the chunk renderers' lights (the Simple, Easy,
// Direct, multi-light and Toon families' own state).
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "env_fixture.h"
#include "gravenor/gv_light.h"
#include "gravenor/gv_system.h"
#include "quova/qvCnkDirect.h"
#include "quova/qvCnkDirectPacket.h"
#include "quova/qvCnkEasy.h"
#include "quova/qvCnkMultiLight.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvCnkSimple.h"
#include "quova/qvCnkToon.h"

namespace {

using veldratest::EnvTest;
using veldratest::PrintCapture;

// A camera matrix that takes (x, y, z) to (z, x, y) and moves by (10, 20, 30).
alignas(16) const f32 kCamera[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 10, 20, 30, 1};

// The two multi-light families' stores: SimpleMulti, EasyMulti.
QVS_CNK_MULTILIGHT* const kMultiStores[] = {&_qv_cnk_simple_multilight_buffer_, &_qv_cnk_easy_multilight_buffer_};

// Switch bits of light n (1 to 6) in a multi-light store.
u32 MultiBits(const QVS_CNK_MULTILIGHT& m, int n) { return (m.flag >> (3 * (n - 1))) & 7; }
bool MultiOn(const QVS_CNK_MULTILIGHT& m, int n) { return MultiBits(m, n) & QV_CNK_LIGHT_ON; }

// The Direct renderer's light as one draw's environment packet carries it.
struct DirectLightWords {
  f32 color[3];
  f32 light[3];  // minus the intensity times the direction
  f32 ambient;
};

DirectLightWords DirectLight() {
  // A compiled block with empty lists: head, call list, opaque and translucent list starts.
  alignas(16) u8 block[160] = {};
  cnk::direct::WriteListStart(block + 96);
  cnk::direct::WriteListStart(block + 128);
  auto* head = reinterpret_cast<QVS_DIRECT_HEAD*>(block);
  head->data = block + 48;
  head->opaque = block + 96;
  head->trans = block + 128;
  head->version = QV_DIRECT_VERSION;
  alignas(16) f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  QVS_DIRECT_ENV env{};
  qvDirectDrawObjectPS2(&env, head, identity, nullptr);
  // The environment's quadwords start at byte 48: the light colour is the 8th, the light the 14th.
  const u8* q = reinterpret_cast<const u8*>(&env) + 48;
  DirectLightWords w{};
  std::memcpy(w.color, q + 7 * 16, sizeof w.color);
  std::memcpy(w.light, q + 13 * 16, sizeof w.light);
  std::memcpy(&w.ambient, q + 13 * 16 + 12, sizeof w.ambient);
  return w;
}

// Clears the chunk renderers' light state that the rendering layer writes.
void ResetChunkLights() {
  for (QVS_CNK_MULTILIGHT* m : kMultiStores) std::memset(m, 0, sizeof *m);
  _qv_vertex_easy.lx = _qv_vertex_easy.ly = _qv_vertex_easy.lz = 0.0f;
  _qv_vertex_easy.diff = _qv_vertex_easy.ambi = 0.0f;
  _qv_lcolor_easy = {};
  qvControlDirect(0);
  qvSetDirectLightMode(QV_DIRECT_LIGHT_NONE);
  qvSetDirectLight(0.0f, 0.0f, 0.0f);
  qvSetDirectLightIntensity(0.0f, 0.0f);
  qvSetDirectLightColor(0.0f, 0.0f, 0.0f);
  _qv_toon_vertex = {};
  _qv_toon_shade_face = {};
  _qv_toon_shade_shadow = {};
  qvCnkSetToonEdge(0.0f, 0);
}

class EnvLight : public EnvTest {
 protected:
  // Cleared before the layer's start-up so that it starts from what start-up leaves.
  void SetUp() override {
    ResetChunkLights();
    EnvTest::SetUp();
  }
  static bool FunctionalOn(int n) { return (_gvSystemParameter.light_switch >> (15 - n)) & 1; }
  static VdLightPack Pack() {
    VdLightPack p{};
    return p;
  }
};

TEST(Light, SettersClampInsteadOfFailing) {
  VdLight l;
  l.SetColor(2.0f, -1.0f, 0.5f, 0.5f);
  VdColorReal c;
  l.GetColor(&c);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
  EXPECT_FLOAT_EQ(c.r, 0.0f);
  EXPECT_FLOAT_EQ(c.g, 0.5f);
  l.SetIntensity(1.5f);
  EXPECT_FLOAT_EQ(l.GetIntensity(), 1.0f);
  l.SetIntensity(-0.5f);
  EXPECT_FLOAT_EQ(l.GetIntensity(), 0.0f);
  l.SetRange(-3.0f, 5.0f);
  EXPECT_FLOAT_EQ(l._vd_range_near, 0.0f);
  EXPECT_FLOAT_EQ(l._vd_range_far, 5.0f);
  l.SetToonEdgeWidth(-1.0f);
  EXPECT_FLOAT_EQ(l._vd_toon_edge_width, 0.0f);
  // A direction keeps w = 1 in the light and leaves the reader's w alone.
  const KdVector d{1, 2, 3, 0};
  l.SetVector(&d);
  EXPECT_FLOAT_EQ(l._vd_point.w, 1.0f);
  KdVector out{0, 0, 0, 7};
  l.GetVector(&out);
  EXPECT_FLOAT_EQ(out.z, 3.0f);
  EXPECT_FLOAT_EQ(out.w, 7.0f);
}

TEST_F(EnvLight, OnePlainParallelLightIsTheRenderersFixedLight) {
  VdLight l;
  const KdVector d{1, 2, 3, 0};
  const VdColorReal c{1.0f, 0.5f, 0.25f, 1.0f};
  l.SetLightParallel(&d, &c);
  VdLightPack p = Pack();
  p.light[0] = &l;
  EXPECT_EQ(_VdLightSetMatrix(kCamera, &p), 0);
  EXPECT_EQ(GvLightGetSwitchParallelFixed(), 1);
  // Camera-space direction (3, 1, 2); the renderer keeps the vector toward the light.
  EXPECT_FLOAT_EQ(_gvLightPack.fixed[0].vector.x, -3.0f);
  EXPECT_FLOAT_EQ(_gvLightPack.fixed[0].vector.y, -1.0f);
  EXPECT_FLOAT_EQ(_gvLightPack.fixed[0].diffuse.r, 0.5f);
  for (int n = 0; n < 8; ++n) EXPECT_FALSE(FunctionalOn(n)) << n;
  // The single-light families take the camera-space direction.
  EXPECT_FLOAT_EQ(_qv_vertex_simple.lx, 3.0f);
  EXPECT_FLOAT_EQ(_qv_vertex_easy.lx, 3.0f);
  EXPECT_FLOAT_EQ(_qv_vertex_easy.ly, 1.0f);
  EXPECT_FLOAT_EQ(_qv_vertex_easy.lz, 2.0f);
  EXPECT_FLOAT_EQ(_qv_toon_vertex.lx, 3.0f);
  EXPECT_FLOAT_EQ(_qv_toon_vertex.ly, 1.0f);
  EXPECT_FLOAT_EQ(_qv_toon_vertex.lz, 2.0f);
  EXPECT_FLOAT_EQ(_qv_lcolor_easy.r, 0.5f);
  EXPECT_FLOAT_EQ(_qv_lcolor_easy.g, 0.25f);
  // Direct at the reset's full intensity: the packet holds minus the direction.
  const DirectLightWords direct = DirectLight();
  EXPECT_FLOAT_EQ(direct.light[0], -3.0f);
  EXPECT_FLOAT_EQ(direct.light[1], -1.0f);
  EXPECT_FLOAT_EQ(direct.light[2], -2.0f);
  EXPECT_FLOAT_EQ(direct.color[1], 0.25f);
  EXPECT_FLOAT_EQ(direct.color[2], 1.0f);
  // Multi-light slot 1 keeps the world direction as a parallel light; one light needs no
  // matrices step, so the view-space work entry stays clear.
  for (const QVS_CNK_MULTILIGHT* m : kMultiStores) {
    EXPECT_FLOAT_EQ(m->pos[0][0], 1.0f);
    EXPECT_FLOAT_EQ(m->pos[0][1], 2.0f);
    EXPECT_FLOAT_EQ(m->pos[0][2], 3.0f);
    EXPECT_EQ(MultiBits(*m, 1) & (QV_CNK_LIGHT_ON | QV_CNK_LIGHT_POINT), QV_CNK_LIGHT_ON);
    EXPECT_FLOAT_EQ(m->work[0].rgb[1], 0.25f);
    EXPECT_FLOAT_EQ(m->work[0].mx, 0.0f);
    EXPECT_FLOAT_EQ(m->work[0].my, 0.0f);
    EXPECT_FLOAT_EQ(m->work[0].mz, 0.0f);
  }
}

// White parallel lights a along +x and b along +y in slots 0 and 1.
VdLightPack TwoParallelLights(VdLight& a, VdLight& b) {
  const KdVector da{1, 0, 0, 0}, db{0, 1, 0, 0};
  const VdColorReal white{1, 1, 1, 1};
  a.SetLightParallel(&da, &white);
  b.SetLightParallel(&db, &white);
  VdLightPack p{};
  p.light[0] = &a;
  p.light[1] = &b;
  return p;
}

TEST_F(EnvLight, TwoParallelLightsNeedTheMultiLightRenderers) {
  VdLight a, b;
  const VdLightPack p = TwoParallelLights(a, b);
  EXPECT_EQ(_VdLightSetMatrix(kCamera, &p), 1);
  EXPECT_EQ(GvLightGetSwitchParallelFixed(), 1);
  EXPECT_FLOAT_EQ(_gvLightPack.fixed[0].vector.y, -1.0f);  // a: (1, 0, 0) -> (0, 1, 0)
  EXPECT_TRUE(FunctionalOn(1));
  EXPECT_FALSE(FunctionalOn(0));
  EXPECT_FLOAT_EQ(_gvLightPack.functional[1].nz, -1.0f);  // b: (0, 1, 0) -> (0, 0, 1)
  // The matrices step ran under the camera matrix: the stores' view-space directions.
  for (const QVS_CNK_MULTILIGHT* m : kMultiStores) {
    EXPECT_FLOAT_EQ(m->work[0].mx, 0.0f);
    EXPECT_FLOAT_EQ(m->work[0].my, 1.0f);
    EXPECT_FLOAT_EQ(m->work[0].mz, 0.0f);
    EXPECT_FLOAT_EQ(m->work[1].mx, 0.0f);
    EXPECT_FLOAT_EQ(m->work[1].my, 0.0f);
    EXPECT_FLOAT_EQ(m->work[1].mz, 1.0f);
    EXPECT_TRUE(MultiOn(*m, 2));
    EXPECT_FALSE(MultiOn(*m, 3));
  }
}

TEST_F(EnvLight, MultiLightMatricesOnAFullGraphicsStackLeaveItsEntriesInPlace) {
  VdLight a, b;
  const VdLightPack p = TwoParallelLights(a, b);
  const veldratest::FullGraphicsStack stack;
  EXPECT_EQ(_VdLightSetMatrix(kCamera, &p), 1);
  // The stores still get the view-space directions of the camera matrix.
  for (const QVS_CNK_MULTILIGHT* s : kMultiStores) {
    EXPECT_FLOAT_EQ(s->work[0].my, 1.0f);
    EXPECT_FLOAT_EQ(s->work[1].mz, 1.0f);
  }
  stack.Check();
}

TEST_F(EnvLight, APointLightInSlotTwoGoesToMultiSlotThreeAndFunctionalTwo) {
  VdLight l;
  const KdPoint pos{1, 2, 3, 1};
  const VdColorReal c{0.5f, 1.0f, 1.0f, 0.0f};
  l.SetLightPoint(&pos, &c, 4.0f, 8.0f);
  VdLightPack p = Pack();
  p.light[2] = &l;
  EXPECT_EQ(_VdLightSetMatrix(kCamera, &p), 1);
  for (const QVS_CNK_MULTILIGHT* m : kMultiStores) {
    EXPECT_EQ(MultiBits(*m, 3) & (QV_CNK_LIGHT_ON | QV_CNK_LIGHT_POINT), QV_CNK_LIGHT_ON | QV_CNK_LIGHT_POINT);
    EXPECT_FLOAT_EQ(m->pos[2][0], 1.0f);  // world space
    EXPECT_FLOAT_EQ(m->pos[2][2], 3.0f);
    const QVS_CNK_MULTILIGHT_WORK& w = m->work[2];
    EXPECT_FLOAT_EQ(w.nrange, 16.0f);  // the store keeps the ranges squared
    EXPECT_FLOAT_EQ(w.frange, 64.0f);
    EXPECT_FLOAT_EQ(w.rgb[0], 0.5f);  // weighted by alpha
    // The matrices step under the camera matrix: (3, 1, 2) + (10, 20, 30).
    EXPECT_FLOAT_EQ(w.mx, 13.0f);
    EXPECT_FLOAT_EQ(w.my, 21.0f);
    EXPECT_FLOAT_EQ(w.mz, 32.0f);
  }
  EXPECT_TRUE(FunctionalOn(2));
  const GvLightFunctional& f = _gvLightPack.functional[2];
  EXPECT_EQ(f.flag, GV_LIGHT_FLAG_POINT);
  EXPECT_FLOAT_EQ(f.px, 13.0f);  // camera space (3, 1, 2) + (10, 20, 30)
  EXPECT_FLOAT_EQ(f.py, 21.0f);
  EXPECT_FLOAT_EQ(f.pz, 32.0f);
  EXPECT_FLOAT_EQ(std::bit_cast<f32>(f.param.w[2]), 16.0f);  // the squared near range
  EXPECT_FLOAT_EQ(f.diffuse.a, 0.5f);
  EXPECT_EQ(GvLightGetSwitchParallelFixed(), 0);
}

TEST_F(EnvLight, SlotsSixAndSevenReachOnlyTheRenderer) {
  VdLight par, pt;
  const KdVector d{0, 0, 1, 0};
  const VdColorReal white{1, 1, 1, 1};
  par.SetLightParallel(&d, &white);
  const KdPoint pos{1, 1, 1, 1};
  pt.SetLightPoint(&pos, &white, 1.0f, 2.0f);
  VdLightPack p = Pack();
  p.light[6] = &par;
  p.light[7] = &pt;
  EXPECT_EQ(_VdLightSetMatrix(kCamera, &p), 1);
  EXPECT_EQ(GvLightGetSwitchParallelFixed(), 1);
  EXPECT_FLOAT_EQ(_gvLightPack.fixed[0].vector.x, -1.0f);
  EXPECT_TRUE(FunctionalOn(7));
  EXPECT_FLOAT_EQ(_gvLightPack.functional[7].px, 11.0f);
  for (const QVS_CNK_MULTILIGHT* m : kMultiStores) {
    for (int s = 1; s <= 6; ++s) EXPECT_FALSE(MultiOn(*m, s)) << s;
  }
  EXPECT_FLOAT_EQ(_qv_vertex_simple.lz, 0.0f);  // the single-light families were not touched
  EXPECT_FLOAT_EQ(_qv_vertex_easy.lz, 0.0f);
  const DirectLightWords direct = DirectLight();
  EXPECT_FLOAT_EQ(direct.light[2], 0.0f);
}

TEST_F(EnvLight, AnAmbientLightSetsTheLevelsOfEveryFamily) {
  VdLight amb;
  const VdColorReal c{0.5f, 1.0f, 0.5f, 0.0f};
  amb.SetLightAmbient(&c, 0.8f);
  VdLightPack p = Pack();
  p.ambient = &amb;
  EXPECT_EQ(_VdLightSetMatrix(kCamera, &p), 0);
  // lc = (0.5, 0.25, 0), m = 0.5.
  EXPECT_FLOAT_EQ(_qv_vertex_simple.diff, -0.8f);
  EXPECT_FLOAT_EQ(_qv_vertex_simple.ambi, 0.5f);
  EXPECT_FLOAT_EQ(_qv_lcolor_simple.g, 0.25f);
  EXPECT_FLOAT_EQ(_qv_vertex_easy.diff, -0.8f);
  EXPECT_FLOAT_EQ(_qv_vertex_easy.ambi, 0.5f);
  EXPECT_FLOAT_EQ(_qv_lcolor_easy.r, 0.5f);
  EXPECT_FLOAT_EQ(_qv_lcolor_easy.g, 0.25f);
  EXPECT_FLOAT_EQ(_qv_lcolor_easy.b, 0.0f);
  EXPECT_FLOAT_EQ(_qv_toon_vertex.diff, -0.8f);
  EXPECT_FLOAT_EQ(_qv_toon_vertex.ambi, 0.5f);
  // The layer leaves Direct without a direction; a unit one shows the intensity in the packet.
  qvSetDirectLight(1.0f, 0.0f, 0.0f);
  const DirectLightWords direct = DirectLight();
  EXPECT_FLOAT_EQ(direct.light[0], -0.8f);
  EXPECT_FLOAT_EQ(direct.ambient, 0.5f);
  EXPECT_FLOAT_EQ(direct.color[0], 0.5f);
  EXPECT_FLOAT_EQ(direct.color[1], 0.25f);
  EXPECT_FLOAT_EQ(direct.color[2], 0.0f);
  for (const QVS_CNK_MULTILIGHT* m : kMultiStores) {
    EXPECT_FLOAT_EQ(m->ambi[0], 0.5f);
    EXPECT_FLOAT_EQ(m->ambi[1], 0.25f);
    EXPECT_FLOAT_EQ(m->ambi[2], 0.0f);
  }
  // Toon words of the default toon colours: edge black, face 0.8, shadow 0.2.
  EXPECT_EQ(_qv_toon_edge_col, 0xFF000000u);
  EXPECT_FLOAT_EQ(_qv_toon_edge_rate, 0.1f);
  for (const QVS_ARGB* c : {&_qv_toon_shade_face, &_qv_toon_shade_shadow}) EXPECT_FLOAT_EQ(c->a, 1.0f);
  for (f32 v : {_qv_toon_shade_face.r, _qv_toon_shade_face.g, _qv_toon_shade_face.b}) EXPECT_FLOAT_EQ(v, 0.8f);
  for (f32 v : {_qv_toon_shade_shadow.r, _qv_toon_shade_shadow.g, _qv_toon_shade_shadow.b}) EXPECT_FLOAT_EQ(v, 0.2f);
  // The renderer takes the colour as given.
  EXPECT_FLOAT_EQ(_gvSystemContext.light_ambient.r, 1.0f);
  EXPECT_FLOAT_EQ(_gvSystemContext.light_ambient.a, 0.5f);
  EXPECT_TRUE(_gvSystemContext.light_switch & GV_LIGHT_SWITCH_AMBIENT);
}

TEST_F(EnvLight, EveryApplicationStartsFromTheResetState) {
  VdLight a, b;
  const KdVector d{1, 0, 0, 0};
  const VdColorReal white{1, 1, 1, 1};
  a.SetLightParallel(&d, &white);
  b.SetLightParallel(&d, &white);
  VdLightPack two = Pack();
  two.light[0] = &a;
  two.light[4] = &b;
  _VdLightSetMatrix(kCamera, &two);
  EXPECT_TRUE(FunctionalOn(4));
  for (const QVS_CNK_MULTILIGHT* m : kMultiStores) EXPECT_TRUE(MultiOn(*m, 5));
  VdLightPack none = Pack();
  EXPECT_EQ(_VdLightSetMatrix(kCamera, &none), 0);
  EXPECT_FALSE(FunctionalOn(4));
  EXPECT_EQ(GvLightGetSwitchParallelFixed(), 0);
  for (const QVS_CNK_MULTILIGHT* m : kMultiStores) {
    EXPECT_FALSE(MultiOn(*m, 1));
    EXPECT_FALSE(MultiOn(*m, 5));
  }
  EXPECT_FLOAT_EQ(_qv_vertex_simple.lx, 0.0f);
  EXPECT_FLOAT_EQ(_qv_vertex_simple.diff, -1.0f);
}

TEST_F(EnvLight, PointLightsOfEitherKindNeedTheMultiLightRenderers) {
  struct Case {
    VdLightType type;
    int lights;
    int multi;
  };
  const Case cases[] = {
      {VD3D_LIGHT_TYPE_POINT, 1, 1},          {VD3D_LIGHT_TYPE_POINT_SPECULAR, 1, 1},
      {VD3D_LIGHT_TYPE_PARALLEL, 1, 0},       {VD3D_LIGHT_TYPE_PARALLEL_SPECULAR, 2, 1},
      {VD3D_LIGHT_TYPE_EMISSION, 2, 1},
  };
  for (const Case& c : cases) {
    VdLight l[2];
    VdLightPack p = Pack();
    for (int i = 0; i < c.lights; ++i) {
      l[i].SetLightType(c.type);
      p.light[3 + i] = &l[i];
    }
    EXPECT_EQ(_VdLightCheckMulti(&p), c.multi) << int{c.type};
  }
  VdLight amb;
  amb.SetLightType(VD3D_LIGHT_TYPE_AMBIENT);
  VdLight par;
  VdLightPack p = Pack();
  p.ambient = &amb;
  p.light[0] = &par;
  EXPECT_EQ(_VdLightCheckMulti(&p), 0);  // the ambient slot does not count
}

// An effect may ask for a light slot before anything is set up to draw: without a current
// environment there is no slot to read or fill.
TEST(Light, WithoutACurrentEnvironmentNoSlotIsReadOrFilled) {
  VdEnv* saved = VdEnvGet();
  VdEnvSet(nullptr);
  VdLight l;
  EXPECT_EQ(VdLightGet(3), nullptr);
  EXPECT_EQ(VdLightSet(&l, 3), 0);
  VdEnvSet(saved);
}

TEST_F(EnvLight, LightSetChecksTheSlotAndTheType) {
  VdLight par, amb;
  amb.SetLightType(VD3D_LIGHT_TYPE_AMBIENT);
  struct Case {
    VdLight* light;
    int slot;
    const char* message;
  };
  const Case refused[] = {
      {&par, -1, "VdLightSet() Error : LightId <  VD3D_LIGHT_ID_0  \n"},
      {&par, 8, "VdLightSet() Error : LightId >= VD3D_LIGHT_ID_MAX\n"},
      {&amb, 2, "VdLightSet() Error : pLight->GetLightType() == VD3D_LIGHT_TYPE_AMBIENT\n"},
  };
  for (const Case& c : refused) {
    PrintCapture print;
    EXPECT_EQ(VdLightSet(c.light, c.slot), 0);
    EXPECT_NE(print.Text().find(c.message), std::string::npos) << c.slot;
  }
  EXPECT_EQ(VdLightSet(&par, 3), 1);
  EXPECT_EQ(VdLightGet(3), &par);
  EXPECT_EQ(VdLightSet(nullptr, 3), 1);
  EXPECT_EQ(VdLightGet(3), nullptr);
  // The environment's own setter refuses slots outside the pack the same way.
  PrintCapture print;
  EXPECT_EQ(env().SetLight(&par, 9), 0);
  EXPECT_NE(print.Text().find("LightId >= VD3D_LIGHT_ID_MAX"), std::string::npos);
}

TEST_F(EnvLight, RecordedEntriesKeepTheirPackWhileTheSlotsChange) {
  VdLight a, b;
  env().SetLight(&a, 0);
  const VdLightPack* first = env()._useLight();
  env().SetLight(&b, 0);
  const VdLightPack* second = env()._useLight();
  EXPECT_NE(first, second);
  EXPECT_EQ(first->light[0], &a);
  EXPECT_EQ(second->light[0], &b);
  // The frame end makes the last pack the environment's own.
  runner().End();
  runner().Begin();
  EXPECT_EQ(env().GetLight(0), &b);
}

TEST_F(EnvLight, StartUpSetsSixMultiLightSlots) {
  ResetChunkLights();
  EXPECT_EQ(_VdLightSystemInitialize(), 1);
  // Six lights in use: light 6 is the last of the walk and no earlier light is.
  for (const QVS_CNK_MULTILIGHT* m : kMultiStores) {
    for (int n = 1; n <= 5; ++n) EXPECT_FALSE(MultiBits(*m, n) & QV_CNK_LIGHT_LAST) << n;
    EXPECT_TRUE(MultiBits(*m, 6) & QV_CNK_LIGHT_LAST);
  }
}

}  // namespace
