// Ground, background and environment actions of an area: the ground's floor found by a probe,
// grounds turned passable and solid as the camera's floor changes, the fog and lights an element
// sets for the current area, and through the software GS the fogged ground and a background that
// keeps its place around a moving camera.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/collision/col_link.h"
#include "game/collision/scol.h"
#include "game/game_system.h"
#include "game/stage/stage_area.h"
#include "game/stage/stage_ground.h"
#include "stage_area_fixture.h"
#include "stage_draw_fixture.h"
#include "support/formats/gvmd_builder.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_light.h"

namespace {

using fixture::ArrElementSpec;
using fixture::StageAreaSpec;

u32 Bits(f32 f) {
  u32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

const u32 kAreaId = fixture::StageAreaId(1, 2, 0);
u32 Key(u16 id) { return kAreaId << 16 | id; }

// The grounds with the given element ids, in the area's children.
std::vector<CActGround*> Grounds(TlTask* area) {
  std::vector<CActGround*> out;
  for (TlTask* c = area->GetChild(); c; c = c->GetNext())
    if (auto* g = dynamic_cast<CActGround*>(c)) out.push_back(g);
  return out;
}

bool Disabled(const CActGround* g, CStageObject::Slot s) {
  const ColLinkData* link = g->GetSlot(s).link;
  return link && (link->flags & COL_LINK_DISABLE) != 0;
}

// The key of the floor under (x, 2, 1), 0 when the probe finds none.
u32 FloorUnder(f32 x) {
  const KdPoint p{x, 2, 1, 1};
  SColGround g;
  g.Init();
  const ColLinkData* link = scolCheckUnderFloor(&p, &g);
  return link ? link->ownerWord : 0;
}

class StageGround : public StageAreaTest {};

// Three grounds with floors over x 0..4, 10..14 and 20..24. Over ground 1 grounds 1 and 2 keep
// their collision; over ground 2 grounds 2 and 3 do.
StageAreaSpec ThreeGrounds() {
  StageAreaSpec spec;
  spec.collision = FloorImage(0);
  spec.extra = {FloorImage(10), FloorImage(20)};
  spec.elements = {
      {.id = 1, .name = "factGround", .sight = std::vector<u32>{0}, .pass = std::vector<u32>{0, 1}, .etc = std::vector<u32>{0}},
      {.id = 2, .name = "factGround", .sight = std::vector<u32>{1}, .pass = std::vector<u32>{1, 2}, .etc = std::vector<u32>{1}},
      {.id = 3, .name = "factGround", .sight = std::vector<u32>{2}, .pass = std::vector<u32>{2}, .etc = std::vector<u32>{2}},
  };
  return spec;
}

TEST_F(StageGround, AProbeFindsTheFloorOfEachGround) {
  CStageArea* area = AreaFromImages(ThreeGrounds());
  ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  const std::vector<CActGround*> grounds = Grounds(area);
  ASSERT_EQ(grounds.size(), 3u);
  for (const CActGround* g : grounds) {
    const ColLinkData* floor = g->GetSlot(CStageObject::SLOT_FLOOR).link;
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->ownerType, COL_OWNER_STAGE_OBJECT);
    EXPECT_EQ(floor->owner, g);
    EXPECT_EQ(floor->ownerWord, g->GetKey());
    EXPECT_EQ(g->GetPassState(), 0u);
  }
  EXPECT_EQ(FloorUnder(1), Key(1));
  EXPECT_EQ(FloorUnder(11), Key(2));
  EXPECT_EQ(FloorUnder(21), Key(3));
  EXPECT_EQ(FloorUnder(7), 0u);
}

TEST_F(StageGround, GroundsTurnPassableAndSolidWithTheCamerasFloor) {
  CStageArea* area = AreaFromImages(ThreeGrounds());
  const std::vector<CActGround*> g = Grounds(area);
  ASSERT_EQ(g.size(), 3u);
  // No floor under the camera yet: nothing changes.
  tasks_.ExecMain();
  for (const CActGround* x : g) EXPECT_EQ(x->GetPassState(), 0u);

  struct Step {
    f32 camera_x;
    u32 floor;
    std::vector<u32> pass;
    std::vector<bool> found;  // the probe over each ground finds its floor
  };
  const Step steps[] = {
      {1, Key(1), {0, 0, 1}, {true, true, false}},
      {11, Key(2), {1, 0, 0}, {false, true, true}},
      {21, Key(3), {1, 1, 0}, {false, false, true}},
      {1.5f, Key(3), {1, 1, 0}, {false, false, true}},  // over a passable ground: no floor found
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.camera_x);
    const KdPoint camera{s.camera_x, 2, 1, 1};
    stgAreaSetFloorSight(&camera, 0);
    EXPECT_EQ(stgAreaGetIdFloorSight(), s.floor);
    tasks_.ExecMain();
    for (size_t i = 0; i < g.size(); ++i) {
      EXPECT_EQ(g[i]->GetPassState(), s.pass[i]) << i;
      EXPECT_EQ(Disabled(g[i], CStageObject::SLOT_FLOOR), s.pass[i] != 0) << i;
      EXPECT_EQ(FloorUnder(1 + 10.0f * i) != 0, s.found[i]) << i;
    }
  }
}

TEST_F(StageGround, EveryShapeOfTheGroundSwitchesAndAGroundWithoutImageHasNone) {
  // Ground 1's image holds a body, a wall, a ceiling, an area box and a floor.
  fixture::ColObjectSpec o;
  o.model = fixture::ColStripModel({{{0, 0, 0}, {0, 0, 2}, {4, 0, 0}, {4, 0, 2}}}, kAreaFloorAttr);
  StageAreaSpec spec;
  spec.collision = fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {o}), fixture::ColMeshChunk("CGWA", {o}),
                                          fixture::ColMeshChunk("CGCE", {o}), fixture::ColMeshChunk("CGAR", {o})});
  spec.extra = {FloorImage(10)};
  spec.elements = {
      {.id = 1, .name = "factGround", .etc = std::vector<u32>{0}, .status = MAP_STATUS_PASSABLE},
      {.id = 2, .name = "factGround", .sight = std::vector<u32>{1}, .pass = std::vector<u32>{1}, .etc = std::vector<u32>{1}},
      {.id = 3, .name = "factGround"},
  };
  CStageArea* area = AreaFromImages(spec);
  const std::vector<CActGround*> g = Grounds(area);
  ASSERT_EQ(g.size(), 3u);
  for (CStageObject::Slot s : {CStageObject::SLOT_FLOOR, CStageObject::SLOT_WALL, CStageObject::SLOT_CEILING,
                               CStageObject::SLOT_AREA})
    ASSERT_NE(g[0]->GetSlot(s).link, nullptr) << s;
  for (int s = 0; s < CStageObject::SLOT_NUM; ++s) EXPECT_EQ(g[2]->GetSlot(static_cast<CStageObject::Slot>(s)).link, nullptr);
  const KdPoint camera{11, 2, 1, 1};
  stgAreaSetFloorSight(&camera, 0);
  tasks_.ExecMain();
  EXPECT_EQ(g[0]->GetPassState(), 1u);
  for (CStageObject::Slot s : {CStageObject::SLOT_FLOOR, CStageObject::SLOT_WALL, CStageObject::SLOT_CEILING,
                               CStageObject::SLOT_AREA})
    EXPECT_TRUE(Disabled(g[0], s)) << s;
  EXPECT_EQ(g[2]->GetPassState(), 1u);  // no shapes, only the state
}

// --- fog and lights ---

TEST_F(StageGround, FogValuesGoToTheCurrentAreaAndTooFewChangeNothing) {
  struct Case {
    const char* what;
    std::vector<u32> values;
    bool set;
    u32 argb;
  };
  const Case cases[] = {
      {"seven values", {40, 60, 80, Bits(-50), Bits(-500), Bits(30), Bits(200)}, true, 0xFF283C50u},
      {"low bytes", {0x1234, 0xFF01, 0x80, Bits(-50), Bits(-500), Bits(30), Bits(200)}, true, 0xFF340180u},
      {"six values", {40, 60, 80, Bits(-50), Bits(-500), Bits(30)}, false, 0},
      {"none", {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    VdEnv env(nullptr, 16);
    VdEnvSet(&env);
    StageAreaSpec spec;
    spec.elements = {{.id = 1, .name = "fenvFog", .params = c.values}};
    CStageArea* area = AreaFromImages(spec);
    ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
    VdColor colour{};
    f32 n = 0, f = 0, mn = 0, mx = 0;
    EXPECT_EQ(stgAreaGetFogColor(&colour, 0), c.set ? 1 : 0);
    EXPECT_EQ(stgAreaGetFogParam(&n, &f, &mn, &mx, 0), c.set ? 1 : 0);
    if (c.set) {
      EXPECT_EQ(colour.GetARGB(), c.argb);
      EXPECT_EQ(n, -50.0f);
      EXPECT_EQ(f, -500.0f);
      const VdAttribute* a = env.GetAttribute();
      EXPECT_EQ(a->_vd_fog_color.GetARGB(), c.argb);
      EXPECT_FLOAT_EQ(a->_vd_fog_min, 30.0f / 255.0f);
      EXPECT_FLOAT_EQ(a->_vd_fog_max, 200.0f / 255.0f);
    }
    VdEnvSet(nullptr);
  }
}

TEST_F(StageGround, LightElementsSetTheCurrentAreasLights) {
  VdEnv env(nullptr, 16);
  VdEnvSet(&env);
  VdLight ambient, parallel;
  env.SetLightAmbient(&ambient);
  env.SetLight(&parallel, 0);
  StageAreaSpec spec;
  ArrElementSpec light{.id = 2, .name = "fenvLightParallel", .params = std::vector<u32>{255, 0, 51}};
  light.rotation = {0, 0, 0x8000};  // half a turn about z: (0, 1, 0) points down
  spec.elements = {{.id = 1, .name = "fenvLightAmbient", .params = std::vector<u32>{51, 102, 255}}, light,
                   {.id = 3, .name = "fenvLightAmbient", .params = std::vector<u32>{1, 2}}};
  CStageArea* area = AreaFromImages(spec);
  ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  VdColorReal c;
  ambient.GetColor(&c);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
  EXPECT_FLOAT_EQ(c.r, 0.2f);
  EXPECT_FLOAT_EQ(c.g, 0.4f);
  EXPECT_FLOAT_EQ(c.b, 1.0f);
  EXPECT_FLOAT_EQ(ambient.GetIntensity(), 1.0f);
  KdVector dir;
  parallel.GetVector(&dir);
  EXPECT_NEAR(dir.x, 0.0f, 1e-5);
  EXPECT_NEAR(dir.y, -1.0f, 1e-5);
  EXPECT_NEAR(dir.z, 0.0f, 1e-5);
  parallel.GetColor(&c);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 0.0f);
  EXPECT_FLOAT_EQ(c.b, 0.2f);
  env.SetLightAmbient(nullptr);
  env.SetLight(nullptr, 0);
  VdEnvSet(nullptr);
}

// --- through the software GS ---

class StageGroundDraw : public StageDrawTest {
 protected:
  CStageArea* Area(const std::vector<ArrElementSpec>& elements) {
    StageAreaSpec spec;
    spec.models = {fixture::BuildVmdl(fixture::UnlitQuadModel())};
    spec.collision = FloorImage(0);
    spec.elements = elements;
    return StageAreaOver(root_, spec);
  }
  // The first and last column on GS line `line` that are not background; {-1, -1} when none.
  std::pair<int, int> Span(u32 line) const {
    int first = -1, last = -1;
    for (u32 x = 0; x < 640; ++x) {
      if (Pixel(x, line) == kStageDrawBackground) continue;
      if (first < 0) first = static_cast<int>(x);
      last = static_cast<int>(x);
    }
    return {first, last};
  }
};

TEST_F(StageGroundDraw, TheGroundShowsTheFogColourAnElementSets) {
  // Fog from 10 to 50 units in front of the camera, full density: a ground 100 units away is all fog.
  ArrElementSpec ground{.id = 2, .name = "factGround", .sight = std::vector<u32>{1}, .models = std::vector<u32>{0},
                        .etc = std::vector<u32>{0}};
  ground.position = {0, 0, -100};
  CStageArea* area = Area({{.id = 1, .name = "fenvFog",
                            .params = std::vector<u32>{0, 255, 0, Bits(-10), Bits(-50), Bits(255), Bits(255)}},
                           ground});
  ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  // Over the ground's floor, placed with the ground: its sight list shows it.
  const KdPoint camera{1, 2, -99, 1};
  ASSERT_EQ(stgAreaSetFloorSight(&camera, 0), 1);
  RunFrame();
  EXPECT_TRUE(Near(Pixel(320, 112), 0x00FF00)) << std::hex << Pixel(320, 112);
  EXPECT_TRUE(Near(Pixel(312, 109), 0x00FF00)) << std::hex << Pixel(312, 109);
  EXPECT_EQ(Pixel(200, 112), kStageDrawBackground);
}

TEST_F(StageGroundDraw, ABackgroundKeepsItsDistanceFromAMovingCamera) {
  // The background 100 units ahead; a ground quad (always drawn, no fog) 10 units above it moves
  // across the screen with the camera, the background does not.
  ArrElementSpec back{.id = 1, .name = "fbackGround", .models = std::vector<u32>{0}};
  back.position = {0, 0, -100};
  ArrElementSpec ground{.id = 2, .name = "factGround", .models = std::vector<u32>{0},
                        .params = std::vector<u32>{0, 'N' << 8}, .status = MAP_STATUS_ALWAYS_DRAW};
  ground.position = {0, 10, -100};
  CStageArea* area = Area({back, ground});
  ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  VdCamera camera;
  env().SetCamera(&camera);
  std::vector<std::pair<int, int>> back_spans, ground_spans;
  for (f32 x : {0.0f, 30.0f, -20.0f}) {
    SCOPED_TRACE(x);
    const KdPoint eye{x, 0, 0, 1}, at{x, 0, -100, 1};
    camera.SetLookAt(&eye, &at);
    RunFrame();
    back_spans.push_back(Span(112));
    ground_spans.push_back(Span(87));
    EXPECT_TRUE(Near(Pixel(static_cast<u32>((back_spans.back().first + back_spans.back().second) / 2), 112), kStageDrawQuadColour));
  }
  ASSERT_GE(back_spans[0].first, 0);
  ASSERT_GE(ground_spans[0].first, 0);
  for (size_t i = 1; i < back_spans.size(); ++i) {
    EXPECT_EQ(back_spans[i], back_spans[0]) << i;
    EXPECT_NE(ground_spans[i], ground_spans[0]) << i;
  }
  // Camera to the right: the ground goes left.
  EXPECT_LT(ground_spans[1].first, ground_spans[0].first);
}

}  // namespace
