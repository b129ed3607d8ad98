// Stage objects drawn through the software GS: the area's fog on nameless elements unless they
// are flagged "N", an object hidden by DrawOff while its element is in sight, and the flag word
// and fog depth read from an element's parameters. Screen as in the rendering layer's object
// tests: a point at z = -100 lands at pixel x = 320 + 5 x, GS line 112 - 2.5 y.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/collision/col_link.h"
#include "game/game_system.h"
#include "game/stage/stage_area.h"
#include "game/stage/stage_object.h"
#include "stage_area_fixture.h"
#include "support/formats/collision_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/stage_volume_builder.h"
#include "tl/tl_model_data.h"
#include "veldra/primitive_fixture.h"
#include "veldra/vd_env.h"
#include "veldra/vd_light.h"

namespace {

using fixture::ArrElementSpec;

// Builds small stage areas, steps their tasks and checks the result either in the rendered pixels
// or in the state left behind. The fixture sets up the game system, collision links and task tree;
// its Area helper turns a list of quads into an area with green fog, and RunFrame takes it from
// the main pass to a finished picture. Other tests build an area or an arrangement image and read
// looks, links, lights and draw lists directly. The current area and the game system are globals,
// so set-up and tear-down must leave them empty for the next test.
constexpr u32 kBackground = 0x204060;
// Red sits in the low byte, so this is 0x3F7FFF, in the same layout that Pixel returns.
constexpr u32 kColour = 255 | 127 << 8 | 63 << 16;
constexpr u32 kFogGreen = 0x00FF00;

// Element parameters are plain words, so a float goes in by its bit pattern; a cast would store 50
// instead of the bits of 50.0f.
u32 FloatBits(f32 f) {
  u32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A floor under (0..4, 0, 0..2) whose sight list shows elements 1 to 3.
fixture::ByteVec Floor() {
  fixture::ColObjectSpec o;
  o.model = fixture::ColStripModel({{{0, 0, 0}, {0, 0, 2}, {4, 0, 0}, {4, 0, 2}}}, 0x00020001);
  return fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {o})});
}

class StageObjectDraw : public veldratest::PrimitiveScene {
 protected:
  void SetUp() override {
    PrimitiveScene::SetUp();
    VdScreen* debug = _vdSystemGetDebugEnv()->GetScreen();
    debug->SetRect(0, 0, 640, 448);
    // This distance gives the pixel scale the tests count on: 500 / 100 = 5 pixels per unit across
    // at z = -100, and half that, 2.5, in GS lines.
    debug->_vd_distance = 500;
    gameSystem = new GameSystem;
    gameSystem->_InitHeap(0x200000, 0x20000);
    colLinkInit();
    ASSERT_NE(colLinkCreateKind(COL_KIND_NUM), nullptr);
    _StageMapRoot.Init();
    _CurrentArea = nullptr;
    root_ = new TlTask(&tasks_);
  }
  void TearDown() override {
    // Stage objects release their collision links when they are deleted, so the task tree goes
    // first, while the link kinds and the heap still exist.
    delete root_;
    colLinkDeleteKindAll();
    colLinkInit();
    _StageMapRoot.Init();
    _CurrentArea = nullptr;
    gameSystem->_ExitHeap();
    delete gameSystem;
    gameSystem = nullptr;
    PrimitiveScene::TearDown();
  }

  // Element 0 is the floor; the others are quads at (x, 0, -100) with the given flag word.
  CStageArea* Area(const std::vector<std::pair<f32, u32>>& quads, const char* named = nullptr) {
    fixture::StageAreaSpec spec;
    spec.models = {fixture::BuildVmdl(fixture::UnlitQuadModel())};
    spec.collision = Floor();
    std::vector<u32> sight;
    // The quads get ids 1, 2 and so on in list order, so the floor's sight list covers them all.
    for (u32 i = 1; i <= quads.size(); ++i) sight.push_back(i);
    spec.elements.push_back({.id = 100, .sight = sight, .etc = std::vector<u32>{0}});
    u16 id = 1;
    for (const auto& [x, flags] : quads) {
      ArrElementSpec e{.id = id++, .models = std::vector<u32>{0}, .params = std::vector<u32>{0, flags}};
      e.position = {x, 0, -100};
      // The id has already moved on to 2 while the first quad is being built, so only that quad
      // takes the name.
      if (named && id == 2) e.name = named;
      spec.elements.push_back(e);
    }
    auto* area = StageAreaOver(root_, spec);
    const VdColor green{255, 0, 255, 0};
    stgAreaSetFogColor(&green, 0);
    // With both fog limits at 255 a fogged quad shows the pure fog colour, so a test can tell it
    // from an unfogged one without working out a blend.
    stgAreaSetFogParam(-10.0f, -50.0f, 255.0f, 255.0f, 0);
    // This point lies over the floor, 2 above it, so the sight list of element 100 is the one that
    // applies.
    const KdPoint camera{1, 2, 1, 1};
    stgAreaSetFloorSight(&camera, 1);
    return area;
  }

  void RunFrame() {
    // The main pass has to run before the draw pass, as it updates the state that drawing uses;
    // DrawFrame then renders over the background.
    tasks_.ExecMain();
    tasks_.ExecDraw();
    DrawFrame(kBackground, 1);
  }
  // The quad's colour at its centre and inside it (within 2 per channel: fog blending rounds).
  bool QuadAt(u32 x, u32 colour) const { return Near(Pixel(x, 112), colour) && Near(Pixel(x - 8, 109), colour); }
  // Compares the three low bytes and ignores the top one. Against 0x3F7FFF, 0x3F7DFF still passes
  // with a difference of 2, while 0x3F7CFF fails with 3.
  static bool Near(u32 a, u32 b) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > 2 || d < -2) return false;
    }
    return true;
  }

  TlTaskSystem tasks_;
  TlTask* root_ = nullptr;
};

TEST_F(StageObjectDraw, AnElementFlaggedNIsDrawnWithoutTheAreasFog) {
  // The quads at x = -10 and 10 land at pixels 320 - 50 = 270 and 320 + 50 = 370, which leaves 320
  // between them as background.
  CStageArea* area = Area({{-10, 0}, {10, 'N' << 8}});
  ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  RunFrame();
  EXPECT_TRUE(QuadAt(270, kFogGreen)) << std::hex << Pixel(270, 112);
  EXPECT_TRUE(QuadAt(370, kColour)) << std::hex << Pixel(370, 112);
  EXPECT_EQ(Pixel(320, 112), kBackground);
}

TEST_F(StageObjectDraw, DrawOffHidesAnObjectInSightAndDrawOnShowsOneOutOfSight) {
  CStageArea* area = Area({{0, 'N' << 8}}, "NotAnAction");
  ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  MapArrange* map = area->GetStageMap()->GetMap();
  MapElement* element = map->SearchElement(1);
  ASSERT_NE(element, nullptr);
  // The object is created under the area and is not deleted here. The background seen after
  // DrawOff also shows that nothing else draws this named element.
  auto* object = new CStageObject(area, map, element);
  ASSERT_NE(object->GetObject3D(), nullptr);
  ASSERT_NE(element->status & MAP_STATUS_IN_SIGHT, 0u);
  RunFrame();
  EXPECT_TRUE(QuadAt(320, kColour));
  object->DrawOff();
  RunFrame();
  EXPECT_EQ(Pixel(320, 112), kBackground);
  // Out of sight, DrawOn shows it.
  element->status &= ~MAP_STATUS_IN_SIGHT;
  object->DrawOn();
  RunFrame();
  EXPECT_TRUE(QuadAt(320, kColour));
}

TEST_F(StageObjectDraw, TheFlagWordAndFogDepthComeFromTheParameters) {
  struct Case {
    const char* what;
    // Word 1 holds the flags and word 2 the fog depth as float bits; a shorter list leaves the
    // defaults in place.
    std::vector<u32> params;
    u32 flags;
    u16 sort;
    // The scale is the depth over 100, so 50 gives 0.5. A depth of 100 or a negative one leaves it
    // at 0 with STGOBJ_FOG_SCALE clear.
    f32 scale;
  } cases[] = {
      {"no parameters", {}, STGOBJ_FOG_ON, STGOBJ_SORT_DEFAULT, 0},
      {"N", {0, 'N' << 8}, 0, STGOBJ_SORT_DEFAULT, 0},
      {"B", {0, 'B' << 16}, STGOBJ_FOG_ON, STGOBJ_SORT_BACK, 0},
      {"depth 100 is no scale", {0, 0, FloatBits(100.0f)}, STGOBJ_FOG_ON, STGOBJ_SORT_DEFAULT, 0},
      {"depth 50", {0, 0, FloatBits(50.0f)}, STGOBJ_FOG_ON | STGOBJ_FOG_SCALE, STGOBJ_SORT_DEFAULT, 0.5f},
      {"negative depth", {0, 0, FloatBits(-50.0f)}, STGOBJ_FOG_ON, STGOBJ_SORT_DEFAULT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets a fresh image, because the address fix-up works in place and must come before
    // the elements are read.
    fixture::EeImage img(fixture::ArrangeImage(64, {{.id = 1, .params = c.params}}));
    ASSERT_NE(mapArrFixAddress(img.Data()), nullptr);
    const StageModelLook look = stgObjReadLook(&mapArrCnkToMapArrange(img.Data())->Elements()[0]);
    EXPECT_EQ(look.flags, c.flags);
    EXPECT_EQ(look.sortGroup, c.sort);
    EXPECT_FLOAT_EQ(look.fogScale, c.scale);
  }
}

TEST_F(StageObjectDraw, AnObjectWithoutModelIsDrawnOffButKeepsItsShapes) {
  CStageArea* area = Area({});
  MapArrange* map = area->GetStageMap()->GetMap();
  MapElement* floor = map->SearchElement(100);
  auto* object = new CStageObject(area, map, floor);
  EXPECT_EQ(object->GetObject3D(), nullptr);
  EXPECT_NE(floor->status & MAP_STATUS_DRAW_OFF, 0u);
  EXPECT_EQ(object->CheckDraw(), 0);
  // The collision image holds a floor chunk only, so the same etc entry yields a floor here and no
  // wall on the next line.
  ASSERT_EQ(object->CreateFloorCol(object->GetEtc(0), 0), 1);
  EXPECT_EQ(object->CreateWallCol(object->GetEtc(0), 0), 0);
  const ColLinkData* link = object->GetSlot(CStageObject::SLOT_FLOOR).link;
  EXPECT_EQ(link->ownerType, COL_OWNER_STAGE_OBJECT);
  EXPECT_EQ(link->owner, object);
  EXPECT_EQ(link->ownerWord, floor->Key());
  // A scale of 1 is turned down, in line with a depth of 100 counting as no scale.
  EXPECT_EQ(object->SetFogDepthScale(1.0f), 0);
  EXPECT_EQ(object->SetFogDepthScale(0.5f), 1);
  // Counted right before the delete, so links held by others do not affect the difference.
  const s32 before = colLinkGetLinkCount();
  delete object;
  EXPECT_EQ(colLinkGetLinkCount(), before - 1);  // the floor released
}

TEST_F(StageObjectDraw, AreaFogAndLightsGoToTheCurrentEnvironment) {
  // The environment keeps pointers to these two locals, which is why both are taken out again at
  // the end of the test.
  VdLight ambient, parallel;
  env().SetLightAmbient(&ambient);
  env().SetLight(&parallel, 0);
  // Without an area nothing happens and the getters answer 0.
  const VdColor colour{255, 51, 102, 204};
  stgAreaSetFogColor(&colour, 0);
  VdColor got{};
  f32 n = 0, f = 0, mn = 0, mx = 0;
  EXPECT_EQ(stgAreaGetFogColor(&got, 0), 0);
  EXPECT_EQ(stgAreaGetFogParam(&n, &f, &mn, &mx, 0), 0);
  CStageArea* area = Area({});
  EXPECT_EQ(stgAreaGetFogParam(&n, &f, &mn, &mx, 0x123), 0);  // no such area
  // Written through the area's own number and read back through 0, so both must lead to the same
  // area.
  stgAreaSetFogColor(&colour, area->GetAreaNo());
  stgAreaSetFogParam(-50.0f, -500.0f, 30.0f, 200.0f, 0);
  ASSERT_EQ(stgAreaGetFogColor(&got, 0), 1);
  EXPECT_EQ(got.GetARGB(), colour.GetARGB());
  ASSERT_EQ(stgAreaGetFogParam(&n, &f, &mn, &mx, 0), 1);
  EXPECT_EQ(n, -50.0f);
  EXPECT_EQ(f, -500.0f);
  EXPECT_EQ(mn, 30.0f);
  EXPECT_EQ(mx, 200.0f);
  const VdAttribute* a = env().GetAttribute();
  EXPECT_EQ(a->_vd_fog_color.GetARGB(), colour.GetARGB());
  // The environment holds the limits as fractions of 255, about 0.118 and 0.784 here, while the
  // area's getter returns the 30 and 200 it was given.
  EXPECT_FLOAT_EQ(a->_vd_fog_min, 30.0f / 255.0f);
  EXPECT_FLOAT_EQ(a->_vd_fog_max, 200.0f / 255.0f);
  u16 r, g, b, alpha;
  gameSystem->GetScreenColor(&r, &g, &b, &alpha);
  EXPECT_EQ(r, 51);
  EXPECT_EQ(g, 102);
  EXPECT_EQ(b, 204);
  // The parallel light turns (0, 1, 0): half a turn about z points it down.
  const KdRotation half{0, 0, 0x8000};
  // The bytes run alpha, red, green, blue and come back as fractions of 255, so 51 reads as 0.2.
  const VdColor white{255, 255, 0, 51};
  stgAreaSetLightParallel(&half, &white, 0);
  KdVector dir;
  parallel.GetVector(&dir);
  EXPECT_NEAR(dir.x, 0.0f, 1e-5);
  EXPECT_NEAR(dir.y, -1.0f, 1e-5);
  EXPECT_NEAR(dir.z, 0.0f, 1e-5);
  VdColorReal c;
  parallel.GetColor(&c);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 0.0f);
  EXPECT_FLOAT_EQ(c.b, 0.2f);
  const VdColorReal grey{1.0f, 0.5f, 0.5f, 0.5f};
  // Intensity is kept apart from the colour: red still reads 0.5 afterwards, not 0.5 * 0.75.
  stgAreaSetLightAmbient(&grey, 0.75f, 0);
  EXPECT_FLOAT_EQ(ambient.GetIntensity(), 0.75f);
  ambient.GetColor(&c);
  EXPECT_FLOAT_EQ(c.r, 0.5f);
  env().SetLightAmbient(nullptr);
  env().SetLight(nullptr, 0);
}

TEST_F(StageObjectDraw, ARecordWhoseModelIsOutOfSightBecomesPassable) {
  // Floor 100 shows element 1 only; elements 1 and 2 have a model and a floor each, and no element
  // names a collision-pass list.
  fixture::StageAreaSpec spec;
  spec.models = {fixture::BuildVmdl(fixture::UnlitQuadModel())};
  spec.collision = Floor();
  spec.elements = {{.id = 100, .sight = std::vector<u32>{1}, .etc = std::vector<u32>{0}},
                   {.id = 1, .models = std::vector<u32>{0}, .etc = std::vector<u32>{0}},
                   {.id = 2, .models = std::vector<u32>{0}, .etc = std::vector<u32>{0}}};
  // All three elements share one floor shape, so the offsets keep them apart and leave only
  // element 100 under the camera at x = 1.
  spec.elements[1].position = {20, 0, 0};
  spec.elements[2].position = {40, 0, 0};
  CStageArea* area = StageAreaOver(root_, spec);
  // The nameless elements share one object with a record each, the floor included, hence a count
  // of 3.
  auto* multi = dynamic_cast<CStageMultiObject*>(area->GetChild());
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->GetCount(), 3u);
  const KdPoint camera{1, 2, 1, 1};
  ASSERT_EQ(stgAreaSetFloorSight(&camera, 0), 1);
  tasks_.ExecMain();
  // The index is the record's place in the element list, not its id: record 0 is element 100.
  auto disabled = [&](u32 i) {
    return (multi->GetInfo(i)->slot[StageObjectInfo::SLOT_FLOOR].link->flags & COL_LINK_DISABLE) != 0;
  };
  EXPECT_FALSE(disabled(0));  // no model: decided by the pass bit alone
  EXPECT_FALSE(disabled(1));
  EXPECT_TRUE(disabled(2));
  // Only element 1 is drawn.
  ASSERT_NE(multi->GetDrawTop(), nullptr);
  EXPECT_EQ(multi->GetDrawTop()->element->id, 1);
  // The draw list ends after element 1, so the record that is out of sight was never linked in.
  EXPECT_EQ(multi->GetDrawTop()->nextDraw, nullptr);
}

}  // namespace
