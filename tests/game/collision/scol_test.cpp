// The stage collision API: the world's lifetime, placement with change detection, and the line
// and vertical probes over small floor and wall meshes.
#include "col_fixture.h"
#include "game/collision/scol.h"

namespace {

using fixture::ColObjectSpec;
using fixture::ColSphere;
using fixture::Vec3;

// The floor and wall words share no bits, so a probe's attribute shows which mesh it kept as well
// as that the whole word came through.
constexpr u32 kFloorAttr = 0x00020001;
constexpr u32 kWallAttr = 0x00008000;

class StageCollisionTest : public CollisionTest {
 public:
  // A one-strip mesh of `kind` at level 0, placed at the origin.
  ColLinkData* Mesh(const char (&tag)[5], u32 kind, const std::vector<Vec3>& strip, u32 attribute, u32 level = 0) {
    ColObjectSpec o;
    o.model = fixture::ColStripModel({strip}, attribute);
    fixture::EeImage& img = Image(fixture::ColImage({}, {fixture::ColMeshChunk(tag, {o})}));
    ColLinkData* link = nullptr;
    ColData* data = nullptr;
    // A failed create returns null before anything is kept or placed, which is why the tests
    // assert the returned links before probing.
    if (!scolCreate(&link, &data, img.Data(), static_cast<int>(kind), static_cast<int>(level), 1)) return nullptr;
    Keep(data);
    const KdPoint origin{0, 0, 0, 1};
    const KdRotation none{0, 0, 0};
    // Ground placement fills the matrices without recomputing world shapes, as the placement test
    // further down shows. The probes still find these meshes, so the matrices are enough for them.
    scolSetGrdPosition(link, nullptr, &origin, &none, 1);
    return link;
  }
  // An upward floor at height y over x in [0, 4], z in [0, 2].
  ColLinkData* Floor(f32 y, u32 kind = COL_KIND_FLOOR, u32 level = 0) {
    // The chunk tag has to agree with the kind. The strip order sets the facing: the first edge
    // (0, 0, 2) crossed with (4, 0, 0) gives (0, 8, 0), so the front points up. Swapping two
    // points would turn the floor over and downward lines would miss it.
    return Mesh(kind == COL_KIND_AREA ? "CGAR" : "CGFL", kind, {{0, y, 0}, {0, y, 2}, {4, y, 0}, {4, y, 2}}, kFloorAttr,
                level);
  }
  // A wall in the plane x facing -x, over y in [-2, 2], z in [0, 2].
  ColLinkData* Wall(f32 x) {
    // Here the first edge (0, 0, 2) crossed with (0, 4, 0) gives (-8, 0, 0), so a line travelling
    // towards +x meets the front.
    return Mesh("CGWA", COL_KIND_WALL, {{x, -2, 0}, {x, -2, 2}, {x, 2, 0}, {x, 2, 2}}, kWallAttr);
  }
};

TEST_F(StageCollisionTest, LifetimeCreatesElevenKindsAndFreesReleasedNodesOnTheSecondFlush) {
  // The fixture has already set up the kinds, so they are dropped and the link store restarted to
  // let scolInitSystem build them from nothing.
  colLinkDeleteKindAll();
  colLinkInit();
  scolInitSystem();
  for (u32 k = 0; k < COL_KIND_NUM; ++k) EXPECT_NE(colLinkSearchKind(k), nullptr) << k;
  EXPECT_EQ(colLinkSearchKind(COL_KIND_NUM), nullptr);
  ColData* d = Chain({ColSphere({0, 0, 0}, 1)});
  // Measured after the chain is made, so the difference seen below comes from the link alone.
  const u32 before = HeapUsed();
  ColLinkData* link = colLinkCreateData(COL_KIND_BODY, 1, d);
  ASSERT_NE(link, nullptr);
  EXPECT_GT(HeapUsed(), before);
  colLinkEntryReleaseData(link);
  // A released link is freed over two passes, so the heap is compared after the second call and
  // not between them.
  scolSystemMain();
  scolSystemMain();
  EXPECT_EQ(HeapUsed(), before);
  scolEndSystem();
  EXPECT_EQ(colLinkGetLinkCount(), 0);
}

TEST_F(StageCollisionTest, GroundRecordsStartFromTheDefaultContact) {
  SColGroundState s;
  // Filling with 0xAB first means a field the initialiser skipped would show up as non-zero
  // instead of passing by luck.
  std::memset(&s, 0xAB, sizeof s);
  scolInitGroundState(&s);
  for (const SColGround& g : s.ground) {
    // Points carry w = 1 and normals w = 0, so a matrix would translate the first and leave the
    // second a pure direction.
    EXPECT_EQ(g.point.w, 1.0f);
    EXPECT_EQ(g.point.x, 0.0f);
    EXPECT_EQ(g.normal.w, 0.0f);
    EXPECT_EQ(g.found, 0u);
    EXPECT_EQ(g.attribute, 0u);
    EXPECT_EQ(g.link, nullptr);
    EXPECT_EQ(g.matrix, nullptr);
    EXPECT_EQ(g.prevMatrix, nullptr);
  }
}

class StagePlacementTest : public StageCollisionTest {
 public:
  void SetUp() override {
    StageCollisionTest::SetUp();
    // The centre sits 1 above the link's origin, so a world y of 1 proves the shape's own offset
    // is added to the placement.
    data_ = Chain({ColSphere({0, 1, 0}, 1)});
    ASSERT_NE(data_, nullptr);
    link_ = colLinkCreateData(COL_KIND_BODY, 1, data_);
    ASSERT_NE(link_, nullptr);
    link_->scale.Init();
  }
  ColData* data_ = nullptr;
  ColLinkData* link_ = nullptr;
  // Compares the 16 floats of a matrix byte by byte, with no tolerance: 0.0 and -0.0 count as
  // different.
  static bool Same(const f32* a, const f32* b) { return std::memcmp(a, b, 64) == 0; }
};

TEST_F(StagePlacementTest, FirstPlacementShowsNoMotion) {
  const KdPoint p{5, 0, 0, 1};
  const KdRotation r{0, 0x4000, 0};
  EXPECT_EQ(scolInitColPosition(link_, nullptr, &p, &r), 1);
  // Equal current and previous matrices mean a rider or a swept test sees no movement on the first
  // frame. The quarter turn about y leaves the centre (0, 1, 0) where it is, so the world centre
  // is (5, 1, 0).
  EXPECT_TRUE(Same(data_->matrix, data_->prev));
  EXPECT_FLOAT_EQ(WorldSphere(data_).c.x, 5.0f);
  EXPECT_FLOAT_EQ(WorldSphere(data_).c.y, 1.0f);
}

TEST_F(StagePlacementTest, OnlyARealChangeRecomputes) {
  const KdPoint p{5, 0, 0, 1};
  const KdRotation r{0, 0, 0};
  scolInitColPosition(link_, nullptr, &p, &r);
  f32 cur[16], prev[16];
  // Copies are needed because the matrices are compared after later placements that may overwrite
  // them in place.
  std::memcpy(cur, data_->matrix, 64);
  std::memcpy(prev, data_->prev, 64);
  struct Case {
    const char* what;
    KdPoint p;
    KdRotation r;
  };
  // Neither entry counts as a change: the first repeats the placement, and the second differs in w
  // alone, which is left out of the comparison.
  const Case unchanged[] = {{"same", {5, 0, 0, 1}, {0, 0, 0}}, {"w only", {5, 0, 0, 7}, {0, 0, 0}}};
  for (const Case& c : unchanged) {
    EXPECT_EQ(scolSetColPosition(link_, nullptr, &c.p, &c.r, 0), 0) << c.what;
    EXPECT_TRUE(Same(data_->matrix, cur)) << c.what;
    EXPECT_TRUE(Same(data_->prev, prev)) << c.what;
  }
  // The w of 7 passed above was not stored, so a refused placement leaves the link's position as
  // it was.
  EXPECT_EQ(link_->position.w, 1.0f);
  // A move in x: previous keeps the old placement, the shapes follow.
  const KdPoint q{6, 0, 0, 1};
  EXPECT_EQ(scolSetColPosition(link_, nullptr, &q, &r, 0), 1);
  EXPECT_TRUE(Same(data_->prev, cur));
  EXPECT_FALSE(Same(data_->matrix, cur));
  EXPECT_FLOAT_EQ(WorldSphere(data_).c.x, 6.0f);
  // A turn alone is a change too.
  const KdRotation t{0, 0, 0x4000};
  EXPECT_EQ(scolSetColPosition(link_, nullptr, &q, &t, 0), 1);
  EXPECT_EQ(link_->rotation.z, 0x4000);
  // A null link answers 0 even with the last argument at 1, which the change tests above leave at
  // 0.
  EXPECT_EQ(scolSetColPosition(nullptr, nullptr, &q, &t, 1), 0);
}

TEST_F(StagePlacementTest, GroundPlacementMovesMatricesButNotShapes) {
  const KdPoint p{5, 0, 0, 1};
  const KdRotation r{0, 0, 0};
  scolInitColPosition(link_, nullptr, &p, &r);
  const KdPoint q{9, 0, 0, 1};
  // The matrix moves to x = 9 while the world sphere stays at 5. Code that reads shapes after a
  // ground placement therefore sees the older position until something recomputes them.
  EXPECT_EQ(scolSetGrdPosition(link_, nullptr, &q, &r, 0), 1);
  EXPECT_FLOAT_EQ(WorldSphere(data_).c.x, 5.0f);
  EXPECT_FLOAT_EQ(data_->matrix[12], 9.0f);
  // A given matrix places unconditionally and recomputes.
  f32 m[16];
  KdMatrixUnit(m);
  m[12] = -3.0f;
  // The sphere jumps from 5 to -3, while the previous matrix holds 9: the history follows the
  // matrices, including the step the shapes missed.
  EXPECT_EQ(scolSetColPosition2(link_, nullptr, m), 1);
  EXPECT_FLOAT_EQ(WorldSphere(data_).c.x, -3.0f);
  EXPECT_FLOAT_EQ(data_->prev[12], 9.0f);
}

TEST_F(StageCollisionTest, VerticalProbesKeepTheNearestFloorBelow) {
  // Both creation orders are tried so that the answer must come from comparing heights and not
  // from the order of the links.
  for (bool lowerFirst : {true, false}) {
    // Without this reset the floors of the first pass would still be linked and could answer for
    // those of the second.
    colLinkDeleteKindAll();
    colLinkInit();
    colLinkCreateKind(COL_KIND_NUM);
    ColLinkData* low = nullptr;
    ColLinkData* high = nullptr;
    if (lowerFirst) {
      low = Floor(-1);
      high = Floor(0);
    } else {
      high = Floor(0);
      low = Floor(-1);
    }
    ASSERT_TRUE(low && high);
    // From y = 3 the floors lie 3 and 4 below, so the one at y = 0 is nearer.
    const KdPoint p{1, 3, 0.5f, 1};
    SColGround g = _defState;
    int kind = 0;
    EXPECT_EQ(scolCheckUnder(&p, &g, &kind), high) << lowerFirst;
    EXPECT_EQ(g.link, high);
    EXPECT_EQ(g.found, 1u);
    EXPECT_EQ(kind, 1);
    EXPECT_FLOAT_EQ(g.point.y, 0.0f);
    EXPECT_EQ(g.point.w, 1.0f);
    EXPECT_FLOAT_EQ(g.normal.y, 1.0f);
    EXPECT_EQ(g.attribute, kFloorAttr);
    ASSERT_NE(g.matrix, nullptr);
    EXPECT_NE(g.prevMatrix, nullptr);
    // Between the two, only the lower one is below.
    const KdPoint mid{1, -0.5f, 0.5f, 1};
    // The record still holds the upper floor from the probe above, so this also shows that a new
    // hit replaces the old contents.
    EXPECT_EQ(scolCheckUnderFloor(&mid, &g), low);
    EXPECT_FLOAT_EQ(g.point.y, -1.0f);
  }
}

TEST_F(StageCollisionTest, GetUnderProbesFromHalfAUnitAbove) {
  ColLinkData* floor = Floor(0);
  ASSERT_NE(floor, nullptr);
  // The start is 0.2 under the floor. The plain check looks down from there and misses, while the
  // Get form starts at -0.2 + 0.5 = 0.3 and hits. From -0.6 the raised start is -0.1, still below
  // the floor, so that one misses too.
  const KdPoint p{1, -0.2f, 0.5f, 1};
  SColGround g = _defState;
  // Set beforehand to prove that a miss clears the record instead of leaving an old contact in it.
  g.found = 1;
  EXPECT_EQ(scolCheckUnderFloor(&p, &g), nullptr);
  EXPECT_EQ(g.found, 0u);
  EXPECT_EQ(g.link, nullptr);
  KdPoint hit{};
  KdVector n{};
  EXPECT_EQ(scolGetUnder(&hit, &p, &n), 1);
  EXPECT_FLOAT_EQ(hit.y, 0.0f);
  EXPECT_FLOAT_EQ(n.y, 1.0f);
  EXPECT_EQ(scolGetUnder2(&hit, &p, nullptr, &g), 1);
  EXPECT_EQ(g.link, floor);
  const KdPoint deep{1, -0.6f, 0.5f, 1};
  EXPECT_EQ(scolGetUnder(&hit, &deep, nullptr), 0);
}

TEST_F(StageCollisionTest, AreaProbeLooksAtEveryLevel) {
  // Levels 3 and 7 differ from each other and from the default 0, and the nearer floor at -1 must
  // win over the one at -2. The floor probe at the end finds neither, since areas are a kind of
  // their own.
  ColLinkData* a = Floor(-2, COL_KIND_AREA, 3);
  ColLinkData* b = Floor(-1, COL_KIND_AREA, 7);
  ASSERT_TRUE(a && b);
  const KdPoint p{1, 0, 0.5f, 1};
  SColGround g = _defState;
  EXPECT_EQ(scolCheckUnderArea(&p, &g), b);
  EXPECT_FLOAT_EQ(g.point.y, -1.0f);
  EXPECT_EQ(scolCheckUnderFloor(&p, &g), nullptr);
}

TEST_F(StageCollisionTest, FloorOrWallKeepsTheFloorUnlessTheWallIsNearer) {
  // A line from (0, 2, 0.25) along (4, -4, 0) meets the floor y = 0 at x = 2.
  struct Case {
    f32 wallX;
    int kind;
    f32 x, y;
  };
  // With the wall at 1 the line reaches it a quarter of the way along, at y = 2 - 1 = 1, before
  // the floor. At 2 both are met halfway and the tie goes to the floor. At 3 the wall would be met
  // at y = -1, beyond the floor.
  const Case cases[] = {{1.0f, 2, 1.0f, 1.0f}, {2.0f, 1, 2.0f, 0.0f}, {3.0f, 1, 2.0f, 0.0f}};
  for (const Case& c : cases) {
    colLinkDeleteKindAll();
    colLinkInit();
    colLinkCreateKind(COL_KIND_NUM);
    ColLinkData* floor = Floor(0);
    ColLinkData* wall = Wall(c.wallX);
    ASSERT_TRUE(floor && wall);
    const KdPoint start{0, 2, 0.25f, 1};
    const KdVector v{4, -4, 0, 0};
    // The line goes into the shared temporary data, which the probe reads through the temporary
    // link, so it must be written before the call.
    colDataSetDirectLinePV(colDataGetTmpLine(), &start, &v);
    SColGround g = _defState;
    int kind = 0;
    ColLinkData* kept = scolCheckFirstFloorWall(&start, colLinkGetTmpLine(), &g, &kind);
    EXPECT_EQ(kept, c.kind == 1 ? floor : wall) << c.wallX;
    EXPECT_EQ(g.link, kept);
    EXPECT_EQ(kind, c.kind);
    EXPECT_FLOAT_EQ(g.point.x, c.x);
    EXPECT_FLOAT_EQ(g.point.y, c.y);
    EXPECT_EQ(g.attribute, c.kind == 1 ? kFloorAttr : kWallAttr);
    KdPoint hit{};
    KdVector n{};
    EXPECT_EQ(scolGetPlane(&hit, &n, &v, &start), 1);
    EXPECT_FLOAT_EQ(hit.x, c.x);
    EXPECT_FLOAT_EQ(n.x, c.kind == 1 ? 0.0f : -1.0f);
  }
}

TEST_F(StageCollisionTest, WallProbeIgnoresFloorsAndLinesMeetOnlyFronts) {
  ASSERT_NE(Floor(0), nullptr);
  SColGround g = _defState;
  g.found = 1;
  const KdPoint above{1, 2, 0.5f, 1};
  const KdVector down{0, -4, 0, 0};
  // The line does cross the floor, yet the wall probe answers 0 and clears the flag set above. The
  // combined probe then finds the floor on the same line.
  EXPECT_EQ(scolGetWall(&g, &down, &above), 0);
  EXPECT_EQ(g.found, 0u);
  EXPECT_EQ(scolGetFloorWall(&g, &down, &above), 1);
  EXPECT_EQ(g.found, 1u);
  const KdPoint below{1, -2, 0.5f, 1};
  const KdVector up{0, 4, 0, 0};
  // Coming from below, the line reaches the back of the floor, which does not count as a hit.
  EXPECT_EQ(scolGetFloorWall(&g, &up, &below), 0);
  EXPECT_EQ(g.found, 0u);
  EXPECT_EQ(scolGetPlane(nullptr, nullptr, &up, &below), 0);
  int kind = 0;
  colDataSetDirectLinePV(colDataGetTmpLine(), &above, &down);
  EXPECT_EQ(scolCheckFirstWall(&above, colLinkGetTmpLine(), &g, &kind), nullptr);
  EXPECT_EQ(kind, 0);
  EXPECT_NE(scolCheckFirstFloor(&above, colLinkGetTmpLine(), &g, &kind), nullptr);
  EXPECT_EQ(kind, 1);
}

TEST_F(StageCollisionTest, EffectGroundProbeLeavesTheGroundAloneOnAMiss) {
  ColLinkData* fx = Mesh("CGEF", COL_KIND_EFFECT_GROUND, {{0, 0, 0}, {0, 0, 2}, {4, 0, 0}, {4, 0, 2}}, 0x00050000);
  ASSERT_NE(fx, nullptr);
  const KdPoint above{1, 2, 0.5f, 1};
  const KdVector down{0, -4, 0, 0};
  const KdPoint aside{9, 2, 0.5f, 1};
  SColGround g = _defState;
  // The 77 is a marker. This probe leaves the record untouched on a miss, unlike the wall probe,
  // which clears found, so a caller must go by the returned link. The missed line runs at x = 9,
  // outside the mesh's 0 to 4.
  g.attribute = 77;
  colDataSetDirectLinePV(colDataGetTmpLine(), &aside, &down);
  EXPECT_EQ(scolCheckFirstEffectGround(colLinkGetTmpLine(), &g), nullptr);
  EXPECT_EQ(g.attribute, 77u);
  colDataSetDirectLinePV(colDataGetTmpLine(), &above, &down);
  EXPECT_EQ(scolCheckFirstEffectGround(colLinkGetTmpLine(), &g), fx);
  EXPECT_EQ(g.attribute, 0x00050000u);
  EXPECT_EQ(g.link, fx);
}

}  // namespace
