// Stage areas over a test volume folder: loading through the phases, the data checks that leave an
// area in its error phase, the global map list, the objects the elements create, and the sight
// and collision pass that follow the floor under the camera.
#include "stage_area_fixture.h"

#include <cstring>
#include <functional>

#include "game/gimmicks/gm_destroy.h"
#include "game/gimmicks/gm_destroy_base.h"
#include "game/gimmicks/gm_particles.h"
#include "game/gimmicks/gm_pieces.h"
#include "game/file_failures.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_info.h"
#include "support/error_lines.h"

namespace {

using fixture::ArrElementSpec;
using fixture::StageAreaSpec;

// Stage 1, area 2: two nameless floors, a nameless element without model or collision, an
// unknown name, a mere prefix of a table name and a table row whose handler makes nothing.
StageAreaSpec NamedArea() {
  StageAreaSpec a;
  a.collision = FloorImage(0);
  a.extra = {FloorImage(10)};
  a.elements = {
      {.id = 1, .etc = std::vector<u32>{0}},
      {.id = 2, .etc = std::vector<u32>{1}},
      {.id = 3},
      {.id = 4, .name = "NoSuchAction", .etc = std::vector<u32>{0}},
      {.id = 5, .name = "fenvFo", .etc = std::vector<u32>{0}},
      {.id = 6, .name = "MG_DrawCollision", .etc = std::vector<u32>{0}},
  };
  return a;
}

TEST_F(StageAreaTest, AnAreaLoadsThroughItsPhasesAndFillsOneMultiObject) {
  const StageAreaSpec spec = NamedArea();
  MakeVolume({spec});
  auto* area = new CStageArea(root_, 1, 2, 0);
  EXPECT_STREQ(area->GetArrangeName(), "ma01_02_00.est");
  EXPECT_STREQ(area->GetPackageName(), "ma01_02_00.tlx");
  const std::vector<int> phases = RunUntilLoaded(area);
  EXPECT_EQ(phases, (std::vector<int>{0, 1, 2, 3, 4}));
  ASSERT_EQ(area->GetStatus(), 1);
  const u32 id = fixture::StageAreaId(1, 2, 0);
  EXPECT_EQ(area->GetAreaNo(), id);
  EXPECT_EQ(stgAreaGetCurrent(), area);
  u8 stage = 0, areaNo = 0;
  EXPECT_EQ(stgAreaGetCurrentNo(&stage, &areaNo), 1);
  EXPECT_EQ(stage, 1);
  EXPECT_EQ(areaNo, 2);

  // Linked: in the map list, the package word set, every global id the area's.
  EXPECT_EQ(_StageMapRoot.Count(), 1u);
  MapArrange* map = stageMapSearchArea(id);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(stageMapSearchManageTask(id), area);
  EXPECT_EQ(map->package.get(), area->GetPackage());
  EXPECT_EQ(stageMapSearchElement(0x10000u | id, 2), &map->Elements()[1]);
  for (u32 i = 0; i < map->count; ++i) EXPECT_EQ(map->Elements()[i].Key(), id << 16 | (i + 1)) << i;

  // One multi-object holding the two floors; the named elements made nothing.
  const std::vector<TlTask*> children = Children(area);
  ASSERT_EQ(children.size(), 1u);
  auto* multi = dynamic_cast<CStageMultiObject*>(children[0]);
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->GetCapacity(), 2u);
  EXPECT_EQ(multi->GetCount(), 2u);
  EXPECT_EQ(multi->GetInfo(0)->element, &map->Elements()[0]);
  EXPECT_EQ(multi->GetInfo(1)->element, &map->Elements()[1]);
  // Their floors are in the collision world under the element keys.
  SColGround g;
  g.Init();
  const KdPoint over{12, 1, 1, 1};
  ColLinkData* floor = scolCheckUnderFloor(&over, &g);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->ownerWord, id << 16 | 2);
  EXPECT_FLOAT_EQ(g.point.y, 0.0f);
}

TEST_F(StageAreaTest, AnIdDifferingInTheLocalBitsOnlyIsAccepted) {
  StageAreaSpec spec = NamedArea();
  spec.local = 3;
  spec.areaId = fixture::StageAreaId(1, 2, 5);
  MakeVolume({spec});
  auto* area = new CStageArea(root_, 1, 2, 3);
  RunUntilLoaded(area);
  EXPECT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  EXPECT_EQ(area->GetAreaNo(), fixture::StageAreaId(1, 2, 0));
  ASSERT_NE(stageMapSearchArea(fixture::StageAreaId(1, 2, 0)), nullptr);
  EXPECT_EQ(stageMapSearchArea(fixture::StageAreaId(1, 2, 0))->areaId, fixture::StageAreaId(1, 2, 0));
}

TEST_F(StageAreaTest, TheSameAreaLoadedTwiceLeavesTheSecondInTheErrorPhase) {
  MakeVolume({NamedArea()});
  auto* first = new CStageArea(root_, 1, 2, 0);
  auto* second = new CStageArea(root_, 1, 2, 0);
  RunUntilLoaded(first);
  RunUntilLoaded(second);
  EXPECT_EQ(first->GetPhase(), AREA_PHASE_COMPLETE);
  EXPECT_EQ(second->GetPhase(), AREA_PHASE_DATA_ERROR);
  EXPECT_EQ(second->GetStatus(), 1);
  EXPECT_TRUE(Children(second).empty());
  EXPECT_EQ(_StageMapRoot.Count(), 1u);
  EXPECT_EQ(stageMapSearchManageTask(first->GetAreaNo()), first);
  // The first leaves the list with its task.
  delete first;
  EXPECT_EQ(_StageMapRoot.Count(), 0u);
  EXPECT_EQ(stgAreaGetCurrent(), nullptr);
}

TEST_F(StageAreaTest, BadFilesLeaveTheAreaInTheErrorPhaseWithoutObjects) {
  struct Case {
    const char* what;
    std::vector<isofix::IsoFile> files;
    const char* refused;  // the file said to be refused; a missing one is the file service's to say
  };
  StageAreaSpec good = NamedArea();
  StageAreaSpec other = NamedArea();
  other.areaId = fixture::StageAreaId(1, 3, 0);
  // A list pointer past the body: the POF0 step lands on the params field, whose value is huge.
  fixture::Bytes body = fixture::ArrangeBody(fixture::StageAreaId(1, 2, 0), {{.id = 1, .etc = std::vector<u32>{0}}});
  body.Patch32(fixture::kArrElementsAt + fixture::kArrParamsField, 0x10000);
  const u8 step = static_cast<u8>(0x40 | (fixture::kArrElementsAt + fixture::kArrParamsField) / 4);
  const fixture::ByteVec pastBody = fixture::ArrangeFile(body, {step});
  const fixture::ByteVec package = fixture::StageAreaPackage(good);
  const fixture::ByteVec arrangement = fixture::StageAreaArrangement(good);
  // The good package holds two extension data entries, no model and no motion: an element naming
  // one past them finds the package of another area or kind.
  auto naming = [good](ArrElementSpec e) {
    StageAreaSpec s = good;
    e.id = 9;
    s.elements.push_back(e);
    return fixture::StageAreaArrangement(s);
  };
  const Case cases[] = {
      {"missing package", {{"ma01_02_00.est", arrangement}}, nullptr},
      {"missing arrangement", {{"ma01_02_00.tlx", package}}, nullptr},
      {"another area's id", fixture::StageAreaFiles(other), "ma01_02_00.est"},
      {"not an arrangement", {{"ma01_02_00.est", package}, {"ma01_02_00.tlx", package}}, "ma01_02_00.est"},
      {"pointer past the body", {{"ma01_02_00.est", pastBody}, {"ma01_02_00.tlx", package}}, "ma01_02_00.est"},
      {"package cut short",
       {{"ma01_02_00.est", arrangement}, {"ma01_02_00.tlx", fixture::ByteVec(package.begin(), package.begin() + 64)}},
       "ma01_02_00.tlx"},
      {"truncated arrangement",
       {{"ma01_02_00.est", fixture::ByteVec(arrangement.begin(), arrangement.begin() + 40)},
        {"ma01_02_00.tlx", package}},
       "ma01_02_00.est"},
      {"an element naming a model the package lacks",
       {{"ma01_02_00.est", naming({.models = std::vector<u32>{0}})}, {"ma01_02_00.tlx", package}},
       "ma01_02_00.tlx"},
      {"an element naming a motion the package lacks",
       {{"ma01_02_00.est", naming({.motions = std::vector<u32>{0}})}, {"ma01_02_00.tlx", package}},
       "ma01_02_00.tlx"},
      {"an element naming extension data the package lacks",
       {{"ma01_02_00.est", naming({.etc = std::vector<u32>{MAP_PARAM_NONE, 2}})}, {"ma01_02_00.tlx", package}},
       "ma01_02_00.tlx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    MakeVolume({}, c.files);
    auto* area = new CStageArea(root_, 1, 2, 0);
    RunUntilLoaded(area);
    EXPECT_EQ(area->GetPhase(), AREA_PHASE_DATA_ERROR);
    EXPECT_EQ(area->GetStatus(), 1);
    // Said once, by name.
    EXPECT_EQ(Occurrences(Printed(), "was refused"), c.refused ? 1 : 0) << Printed();
    if (c.refused) {
      EXPECT_EQ(Occurrences(Printed(), std::string(c.refused) + " was refused (damaged data)."), 1) << Printed();
    }
    EXPECT_TRUE(Children(area).empty());
    EXPECT_EQ(_StageMapRoot.Count(), 0u);
    EXPECT_EQ(colLinkGetLinkCount(), 0);
  }
}

// An element's parameter list: parameter 7 (package) 0, then the floats from parameter 8 on.
std::vector<u32> ParamsFrom8(const std::vector<f32>& from8) {
  std::vector<u32> v(8, 0);
  for (f32 f : from8) {
    u32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    v.push_back(bits);
  }
  return v;
}

// Loads the named area with these elements in place of its own.
CStageArea* LoadedWith(StageAreaTest& t, std::vector<ArrElementSpec> elements) {
  StageAreaSpec spec = NamedArea();
  spec.elements = std::move(elements);
  t.MakeVolume({spec});
  auto* area = new CStageArea(t.root_, 1, 2, 0);
  t.RunUntilLoaded(area);
  return area;
}

// How many of the area's children are of class T.
template <class T>
int ChildrenOfClass(CStageArea* area) {
  int n = 0;
  for (TlTask* t : StageAreaTest::Children(area)) n += dynamic_cast<T*>(t) != nullptr;
  return n;
}

// A ground element takes the area's stage mesh from the package: data that makes no collision of any
// kind (a package of another kind) refuses the package once, by name, and counts as a file the
// stage could not load; the other elements still load. Ground from a collision image says nothing.
TEST_F(StageAreaTest, AGroundWithoutCollisionRefusesThePackageOnce) {
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other ? "not a collision image" : "a collision image");
    TearDown();
    SetUp();
    StageAreaSpec spec = NamedArea();
    if (other) spec.extra = {fixture::Chunk("TLD0", fixture::ByteVec(64, 7))};
    spec.elements.push_back({.id = 7, .name = "factGround", .etc = std::vector<u32>{1}});
    spec.elements.push_back({.id = 8, .name = "factGround", .etc = std::vector<u32>{1}});
    MakeVolume({spec});
    const u32 failures = FileFailureCount();
    auto* area = new CStageArea(root_, 1, 2, 0);
    RunUntilLoaded(area);
    EXPECT_EQ(Occurrences(Printed(), "ma01_02_00.tlx was refused (damaged data)."), other ? 1 : 0) << Printed();
    EXPECT_EQ(Occurrences(Printed(), "refused"), other ? 1 : 0) << Printed();
    EXPECT_EQ(FileFailureCount() - failures, other ? 1u : 0u);
    EXPECT_EQ(ChildrenOfClass<CActGround>(area), 2);
  }
}

TEST_F(StageAreaTest, ElementsAskingForMoreThanTheyCanHoldAreRefusedAndTheRestLoads) {
  const f32 tooMany = static_cast<f32>(GM_PARTICLE_MAX + 1);
  CStageArea* area = LoadedWith(*this, {
      {.id = 1, .etc = std::vector<u32>{0}},
      {.id = 2, .name = "MG_PutSpark", .params = ParamsFrom8({4})},
      {.id = 3, .name = "MG_PutSpark", .params = ParamsFrom8({1.0e9f})},
      {.id = 4, .name = "MG_PutSparkDelay", .params = ParamsFrom8({tooMany})},
      {.id = 5, .name = "MG_PutSAKURA", .params = ParamsFrom8({tooMany})},
      // Three levels, one listed (value and hold from parameter 11 on).
      {.id = 6, .name = "MG_PutKouzui", .params = ParamsFrom8({3, 4, 0, 2, 3})},
      {.id = 7, .name = "MG_PutSpark", .params = ParamsFrom8({static_cast<f32>(GM_PARTICLE_MAX)})},
  });
  ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  EXPECT_EQ(area->GetElementsRefused(), 4u);
  // The floor's multi-object and the two sparks that fit (4 and the bound) were made.
  EXPECT_EQ(ChildrenOfClass<PutSpark>(area), 2);
  EXPECT_EQ(ChildrenOfClass<CStageMultiObject>(area), 1);
  EXPECT_EQ(Children(area).size(), 3u);
  // The file is named once.
  EXPECT_EQ(Occurrences(Printed(), "ma01_02_00.est: 4 element(s) refused (damaged data)"), 1) << Printed();
  EXPECT_EQ(Occurrences(Printed(), "refused"), 1) << Printed();
}

// A breakable object's parameters with its break item kind and count (parameters 23 and 24).
std::vector<u32> BreakItems(f32 kind, f32 count) {
  std::vector<f32> from8(17, 0.0f);
  from8[23 - 8] = kind;
  from8[24 - 8] = count;
  return ParamsFrom8(from8);
}

TEST_F(StageAreaTest, BreakablesDroppingMoreItemsThanOneFrameMakesAreRefusedAndTheRestLoads) {
  const f32 tooMany = static_cast<f32>(GM_BREAK_ITEM_MAX + 1);
  CStageArea* area = LoadedWith(*this, {
      {.id = 1, .etc = std::vector<u32>{0}},
      {.id = 2, .name = "MG_PutDestroyObject", .params = BreakItems(1, 2.0e9f)},
      {.id = 3, .name = "MG_PutDestroyObject2", .params = BreakItems(1, tooMany)},
      {.id = 4, .name = "MG_PutDesObjByEnemy", .params = BreakItems(2, tooMany)},
      {.id = 5, .name = "MG_PutDestroyObject2", .params = BreakItems(1, static_cast<f32>(GM_BREAK_ITEM_MAX))},
      {.id = 6, .name = "MG_PutDestroyObject", .params = BreakItems(1, 3)},
      {.id = 7, .name = "MG_PutDesObjByTime", .params = BreakItems(3, tooMany)},
      {.id = 8, .name = "MG_PutDestroyBurst", .params = BreakItems(1, 2.0e9f)},
      {.id = 9, .name = "MG_PutECGenerate", .params = BreakItems(1, tooMany)},
  });
  ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  EXPECT_EQ(area->GetElementsRefused(), 6u);
  // The floor's multi-object and the two breakables within the bound were made.
  EXPECT_EQ(ChildrenOfClass<CStageMultiObject>(area), 1);
  EXPECT_EQ(ChildrenOfClass<PutDestroyObject>(area), 1);
  EXPECT_EQ(ChildrenOfClass<DestroyBase>(area), 1);
  EXPECT_EQ(Children(area).size(), 3u);
  EXPECT_EQ(Occurrences(Printed(), "ma01_02_00.est: 6 element(s) refused (damaged data)"), 1) << Printed();
}

TEST_F(StageAreaTest, CommonBreakablesWithoutAnItemKindLoadWhateverTheirItemCount) {
  // Kind 0 makes no items at the common destructible's break; the shattering destructible makes
  // its count of items whatever the kind, so its bound still holds.
  CStageArea* area = LoadedWith(*this, {
      {.id = 1, .etc = std::vector<u32>{0}},
      {.id = 2, .name = "MG_PutDestroyObject2", .params = BreakItems(0, 2.0e9f)},
      {.id = 3, .name = "MG_PutDesObjByEnemy", .params = BreakItems(0, static_cast<f32>(GM_BREAK_ITEM_MAX + 1))},
      {.id = 4, .name = "MG_PutDestroyObject", .params = BreakItems(0, 2.0e9f)},
      {.id = 5, .name = "MG_PutDesObjByTime", .params = BreakItems(0, 2.0e9f)},
  });
  ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  EXPECT_EQ(area->GetElementsRefused(), 1u);
  EXPECT_EQ(ChildrenOfClass<DestroyBase>(area), 3);
  EXPECT_EQ(ChildrenOfClass<PutDestroyObject>(area), 0);
  EXPECT_EQ(Children(area).size(), 4u);
  EXPECT_EQ(Occurrences(Printed(), "ma01_02_00.est: 1 element(s) refused (damaged data)"), 1) << Printed();
}

TEST_F(StageAreaTest, TheMapListKeepsAscendingIdsAndWalksFromTheNearerEnd) {
  // Maps over arrangement images only (no area task).
  std::vector<std::unique_ptr<fixture::EeImage>> images;
  std::vector<std::unique_ptr<CStageMap>> maps;
  for (u32 id : {2048u, 64u, 128u, 64u}) {
    images.push_back(std::make_unique<fixture::EeImage>(fixture::ArrangeImage(id, {{.id = 1}})));
    maps.push_back(std::make_unique<CStageMap>(nullptr, images.back()->Data(), nullptr));
  }
  // The second 64 is refused.
  EXPECT_EQ(_StageMapRoot.Count(), 3u);
  std::vector<u32> ids;
  for (CStageMap* m = _StageMapRoot.First(); m; m = m->NextArea()) ids.push_back(m->AreaNo());
  EXPECT_EQ(ids, (std::vector<u32>{64, 128, 2048}));
  EXPECT_EQ(_StageMapRoot.Last()->AreaNo(), 2048u);
  EXPECT_EQ(_StageMapRoot.Last()->PrevArea()->AreaNo(), 128u);
  EXPECT_EQ(_StageMapRoot.CheckChain(maps[3].get()), 0);
  for (u32 id : {100u, 2000u, 0u, 4096u}) EXPECT_EQ(_StageMapRoot.SearchArea(id), nullptr) << id;
  for (u32 i : {0u, 1u, 2u}) EXPECT_EQ(_StageMapRoot.SearchArea(maps[i]->AreaNo()), maps[i].get()) << i;
  // The image's package word is the map's.
  EXPECT_EQ(stageMapSearchArea(128)->package.get(), nullptr);
  // Removing the middle map relinks its neighbours.
  maps[2].reset();
  EXPECT_EQ(_StageMapRoot.Count(), 2u);
  EXPECT_EQ(_StageMapRoot.First()->NextArea(), _StageMapRoot.Last());
  EXPECT_EQ(_StageMapRoot.Last()->PrevArea(), _StageMapRoot.First());
  maps.clear();
  EXPECT_EQ(_StageMapRoot.Count(), 0u);
  EXPECT_EQ(_StageMapRoot.First(), nullptr);
}

TEST(StageAreaNames, DigitsArePrintedRightAlignedWithHigherDigitsDropped) {
  struct Case {
    u32 value;
    int digits;
    const char* text;
  } cases[] = {{7, 2, "07"}, {31, 2, "31"}, {123, 2, "23"}, {0, 5, "00000"}, {65535, 5, "65535"}};
  for (const Case& c : cases) {
    char text[8] = {};
    _PrintNumUint32(text, c.value, c.digits);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

// Sight and collision pass over two floors of one area: floor A (x 0..4) shows elements 0 and 2
// and keeps the collision of both floors; floor B (x 10..14) shows element 1 and an element of an
// area not loaded (key 70000) and keeps only its own collision.
class StageSightTest : public StageAreaTest {
 public:
  void SetUp() override {
    StageAreaTest::SetUp();
    StageAreaSpec spec;
    spec.collision = FloorImage(0);
    spec.extra = {FloorImage(10)};
    spec.elements = {
        {.id = 1, .sight = std::vector<u32>{0, 2}, .pass = std::vector<u32>{0, 1}, .etc = std::vector<u32>{0}},
        {.id = 2, .sight = std::vector<u32>{1, 70000}, .pass = std::vector<u32>{1}, .etc = std::vector<u32>{1}},
        {.id = 3},
    };
    area_ = AreaFromImages(spec);
    ASSERT_EQ(area_->GetPhase(), AREA_PHASE_COMPLETE);
    map_ = area_->GetStageMap()->GetMap();
    multi_ = dynamic_cast<CStageMultiObject*>(area_->GetChild());
    ASSERT_NE(multi_, nullptr);
    ASSERT_EQ(multi_->GetCount(), 2u);
  }
  u32 Status(u32 i) const { return map_->Elements()[i].status & (MAP_STATUS_IN_SIGHT | MAP_STATUS_PASSABLE); }
  // Whether record i's floor is disabled in the collision world.
  bool Disabled(u32 i) const {
    return (multi_->GetInfo(i)->slot[StageObjectInfo::SLOT_FLOOR].link->flags & COL_LINK_DISABLE) != 0;
  }
  u32 Key(u32 id) const { return u32{area_->GetAreaNo()} << 16 | id; }

  CStageArea* area_ = nullptr;
  MapArrange* map_ = nullptr;
  CStageMultiObject* multi_ = nullptr;
};

TEST_F(StageSightTest, AFloorChangeMovesSightPassAndTheMultiObjectsFlags) {
  constexpr u32 S = MAP_STATUS_IN_SIGHT, P = MAP_STATUS_PASSABLE;
  const KdPoint overA{1, 2, 1, 1}, overB{11, 2, 1, 1};
  // Over A: 0 and 2 in sight, only 2 is passable.
  EXPECT_EQ(scolSetUnderSight(&overA), 1);
  EXPECT_EQ(stgAreaGetIdFloorSight(), Key(1));
  EXPECT_EQ(Status(0), S);
  EXPECT_EQ(Status(1), 0u);
  EXPECT_EQ(Status(2), S | P);
  tasks_.ExecMain();
  EXPECT_FALSE(Disabled(0));
  EXPECT_FALSE(Disabled(1));

  // Without a floor change the records keep their state, whatever the element bits say.
  map_->Elements()[1].status |= P;
  tasks_.ExecMain();
  EXPECT_FALSE(Disabled(1));

  // Over B: 1 in sight (the key 70000 names an area not loaded: not counted), 1 keeps collision.
  EXPECT_EQ(stgAreaSetFloorSight(&overB, 0), 1);
  EXPECT_EQ(stgAreaGetIdFloorSight(), Key(2));
  EXPECT_EQ(Status(0), P);
  EXPECT_EQ(Status(1), S);
  EXPECT_EQ(Status(2), P);
  tasks_.ExecMain();
  EXPECT_TRUE(Disabled(0));
  EXPECT_FALSE(Disabled(1));
  // A disabled floor is not met by the probes.
  const KdPoint overAAgain{2, 2, 1, 1};
  EXPECT_EQ(stgAreaSetFloorSight(&overAAgain, 0), 0);
  EXPECT_EQ(stgAreaGetIdFloorSight(), Key(2));
}

TEST_F(StageSightTest, AStillCameraAndTheSameFloorChangeNothing) {
  const KdPoint overA{1, 2, 1, 1};
  ASSERT_EQ(scolSetUnderSight(&overA), 1);
  // Over the same floor elsewhere: the bits are not set again.
  map_->Elements()[2].status &= ~MAP_STATUS_IN_SIGHT;
  const KdPoint elsewhere{3, 2, 1.5f, 1};
  EXPECT_EQ(scolSetUnderSight(&elsewhere), 0);
  EXPECT_EQ(Status(2), MAP_STATUS_PASSABLE);
  // A camera standing still searches nothing, even when the stored key no longer matches.
  area_->_floorSightId = 0;
  EXPECT_EQ(scolSetUnderSight(&elsewhere), 0);
  EXPECT_EQ(Status(2), MAP_STATUS_PASSABLE);
  EXPECT_EQ(stgAreaGetIdFloorSight(), 0u);
  // Once it moves the floor is searched again.
  EXPECT_EQ(scolSetUnderSight(&overA), 1);
  EXPECT_EQ(Status(2), MAP_STATUS_PASSABLE | MAP_STATUS_IN_SIGHT);
}

TEST_F(StageSightTest, ForcedSightWithoutAFloorClearsItAndSearchesAnswerByKey) {
  const KdPoint overA{1, 2, 1, 1}, nowhere{50, 2, 50, 1};
  ASSERT_EQ(stgAreaSetFloorSight(&overA, 1), 2);
  EXPECT_EQ(stgAreaSetFloorSight(&nowhere, 0), 0);
  EXPECT_EQ(stgAreaGetIdFloorSight(), Key(1));  // not forced: nothing changes
  EXPECT_EQ(stgAreaSetFloorSight(&nowhere, 1), 0);
  EXPECT_EQ(stgAreaGetIdFloorSight(), 0u);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Status(i) & MAP_STATUS_IN_SIGHT, 0u) << i;
  // Sight lists of keys that name nothing mark nothing.
  EXPECT_EQ(stageMapSetSight(Key(9)), 0);
  EXPECT_EQ(stageMapSetSight(70000), 0);
  // No area box: no object-draw key.
  u32 key = 1;
  EXPECT_EQ(stgAreaGetAreaIdObjectDraw(&key, &overA), 0);
  EXPECT_EQ(key, 0u);
}

TEST_F(StageAreaTest, AreaBoxesGiveTheObjectSightKey) {
  StageAreaSpec spec;
  spec.collision = FloorImage(0, 0.0f, "CGAR");
  spec.elements = {{.id = 7, .etc = std::vector<u32>{0}}};
  CStageArea* area = AreaFromImages(spec);
  ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  const u32 key = u32{area->GetAreaNo()} << 16 | 7;
  const KdPoint over{1, 2, 1, 1}, off{30, 2, 1, 1};
  u32 found = 0;
  EXPECT_EQ(stgAreaGetAreaIdObjectDraw(&found, &over), 1);
  EXPECT_EQ(found, key);
  EXPECT_EQ(stgAreaSetObjectSight(&over, 0), 1);
  EXPECT_EQ(stgAreaGetIdObjectSight(), key);
  EXPECT_EQ(stgAreaSetObjectSight(&off, 0), 0);
  EXPECT_EQ(stgAreaGetIdObjectSight(), key);
  EXPECT_EQ(stgAreaSetObjectSight(&off, 1), 0);
  EXPECT_EQ(stgAreaGetIdObjectSight(), 0u);
}

// The arrangement's elements take their shapes from the package's extension data: a damaged
// collision image is named by the package's file, not by the arrangement being read, and said once
// however many elements use it.
TEST_F(StageAreaTest, ADamagedCollisionImageIsNamedByThePackageOnce) {
  fixture::ColObjectSpec o;
  o.model = fixture::ColStripModel({{{0, 0, 0}, {0, 0, 2}, {4, 0, 0}, {4, 0, 2}}}, kAreaFloorAttr);
  fixture::ColMesh mesh = fixture::ColMeshChunk("CGFL", {o});
  const u16 notAMesh = 5;  // the object's type word
  std::memcpy(&mesh.chunk[16], &notAMesh, 2);
  StageAreaSpec spec;
  spec.collision = fixture::ColImage({}, {mesh});
  spec.elements = {{.id = 1, .etc = std::vector<u32>{0}}, {.id = 2, .etc = std::vector<u32>{0}}};
  MakeVolume({spec});
  testsupport::ErrorLines lines;
  auto* area = new CStageArea(root_, 1, 2, 0);
  RunUntilLoaded(area);
  ASSERT_EQ(area->GetStatus(), 1);
  EXPECT_EQ(lines.Count("ma01_02_00.tlx: collision image refused."), 1);
  EXPECT_EQ(lines.Count("ma01_02_00.est: collision image refused."), 0);
  EXPECT_EQ(lines.Count("collision image refused."), 0);
}

// An area, or the stage record asking for a sound bank, that goes before its files have arrived (a
// stage ending while it loads) takes its requests with it: nothing is later loaded into it, and no
// block is left behind for an owner that is gone.
TEST_F(StageAreaTest, AnOwnerGoneBeforeItsFilesArriveTakesItsRequestsWithIt) {
  MakeVolume({NamedArea()}, {{"se01_02_00.tlt", fixture::ByteVec(4096, 0x11)}});
  struct Case {
    const char* what;
    std::function<void()> ask_and_go;
  };
  const Case cases[] = {
      {"area", [&] { delete new CStageArea(root_, 1, 2, 0); }},
      {"sound bank", [] {
         auto* info = new StageInfo;
         info->ReqSEBank("se01_02_00.tlt", STAGE_BANK_SINGLE, 0);
         delete info;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const u32 used = HeapUsed();
    c.ask_and_go();
    for (int i = 0; i < 60; ++i) {
      tasks_.ExecMain();
      gameSystem->FileService();
      ee::WaitVBlank();
    }
    EXPECT_EQ(RemainFileLoadCheck(), 0);
    EXPECT_EQ(HeapUsed(), used);
  }
}

TEST_F(StageAreaTest, AMultiObjectWhoseBlockSizeWouldPassThirtyTwoBitsGetsNoCapacity) {
  CStageArea* area = AreaFromImages(NamedArea());
  ASSERT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  // One record more than 4 GB holds: the byte count wraps to less than one record.
  const u32 capacity = static_cast<u32>((u64{1} << 32) / sizeof(StageObjectInfo) + 1);
  auto* multi = new CStageMultiObject(root_, area->GetStageMap()->GetMap(), capacity);
  EXPECT_EQ(multi->GetCapacity(), 0u);
  MapElement* e = &area->GetStageMap()->GetMap()->Elements()[0];
  EXPECT_EQ(multi->Entry(e), 0);
  EXPECT_EQ(multi->GetCount(), 0u);
  delete multi;
}

TEST_F(StageAreaTest, WithoutTheNameBlockTheFilesAreRequestedByTheAreaId) {
  StageAreaSpec spec = NamedArea();
  // Stage 1, area 2, local 0: area id 1 << 11 | 2 << 6 = 2176.
  std::vector<isofix::IsoFile> byId;
  for (isofix::IsoFile& f : fixture::StageAreaFiles(spec)) {
    f.path = f.path.substr(f.path.size() - 4) == ".est" ? "ma02176.est" : "ma02176.tlx";
    byId.push_back(std::move(f));
  }
  MakeVolume({}, std::move(byId));
  // A full heap: the area cannot have its name block.
  std::vector<void*> filler;
  for (u32 size : {4096u, 256u, 16u}) {
    for (void* b = nullptr; GetHeap(&b, size, 0) && b; b = nullptr) filler.push_back(b);
  }
  auto* area = new CStageArea(root_, 1, 2, 0);
  EXPECT_EQ(area->GetArrangeName(), nullptr);
  for (void*& b : filler) FreeHeap(&b);
  RunUntilLoaded(area);
  ASSERT_EQ(area->GetStatus(), 1);
  EXPECT_EQ(area->GetPhase(), AREA_PHASE_COMPLETE);
  EXPECT_EQ(area->GetAreaNo(), 2176);
  EXPECT_NE(stageMapSearchArea(2176), nullptr);
}

}  // namespace
