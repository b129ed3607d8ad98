// Intersection tests: the triangle test, pair tests between chains (bounds first, continues),
// line tests against boxes, capsules and spheres, and the mesh tests (line crossings, vertical
// point tests with and without a cell grid, candidate gathering) over a two-strip floor.
#include "col_fixture.h"

namespace {

using fixture::ColBox;
using fixture::ColCapsule;
using fixture::ColLine;
using fixture::ColObjectSpec;
using fixture::ColRecord;
using fixture::ColSphere;
using fixture::Vec3;

// Two strips over the square x, z in [0, 2]: A at y = 0, B at y = -1, both facing up. Triangle 0
// of each covers x + z <= 2, triangle 1 the rest.
const std::vector<std::vector<Vec3>> kTwoFloors = {
    {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {2, 0, 2}},
    {{0, -1, 0}, {0, -1, 2}, {2, -1, 0}, {2, -1, 2}},
};
// Both strips carry this one value, so a test can check that the attribute reaches the
// intersection record but cannot tell A from B by it. The hit height does that.
constexpr u32 kAttrA = 0x00030010;

// A grid of one column (x in [0, 1)) and two rows of unit cells.
fixture::ColGridSpec HalfGrid() {
  // Each cell lists pairs of strip and triangle. Row 0 (z below 1) has x + z below 2 throughout,
  // so triangle 0 of A and of B is enough. Row 1 reaches x + z = 3 and needs both triangles of
  // each strip.
  fixture::ColGridSpec g;
  g.nx = 1;
  g.nz = 2;
  g.cells = {{{{0, 0}, {1, 0}}}, {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}};
  return g;
}

class CollisionMeshTest : public CollisionTest {
 public:
  // Builds a mesh from object specs and places it at the origin without rotation, so world
  // coordinates in the tests equal model coordinates.
  ColData* Mesh(const std::vector<ColObjectSpec>& roots, int withMatrices = 0) {
    const fixture::ColMesh mesh = fixture::ColMeshChunk("CGFL", roots);
    fixture::EeImage& img = Image(fixture::ColImage({}, {mesh}));
    ColData* d = scolCreateCollisionData(img.Data(), COL_KIND_FLOOR, withMatrices);
    // The null goes back to the caller, whose ASSERT_NE then stops the test before the mesh is
    // used.
    if (!d) return nullptr;
    Keep(d);
    ColLinkData link{};
    link.position.Set(0, 0, 0, 1);
    // The braces leave the scale at zero, so it has to be set before colDataSetMatrix builds the
    // placement from this link.
    link.scale.Init();
    link.data = d;
    colDataSetMatrix(&link, nullptr, nullptr);
    return d;
  }
  ColData* Floors(bool grid) {
    ColObjectSpec o;
    o.model = fixture::ColStripModel(kTwoFloors, kAttrA);
    if (grid) o.grid = HalfGrid();
    return Mesh({o});
  }
  // Takes a start and a vector, while ColLine takes two end points. Start (-1, 1, 1) with vector
  // (4, 0, 0) becomes a segment ending at (3, 1, 1).
  ColData* Line(Vec3 a, Vec3 v) {
    ColData* d = Chain({ColLine(a, {a[0] + v[0], a[1] + v[1], a[2] + v[2]})});
    Place(d);
    return d;
  }
};

TEST(CollisionTriangle, PointsOnEdgesAreInsideInEveryProjection) {
  struct Case {
    const char* what;
    // The normal is passed in beside the corners and must agree with their order: in each case (b
    // - a) x (c - a) points along n. For the floor that is (0, 0, 2) x (2, 0, 0) = (0, 4, 0). The
    // ceiling swaps a and c, which turns it to (0, -4, 0).
    KdVector n;
    KdPoint a, b, c, p;
    int inside;
  };
  // The floor triangle (0,0,0), (0,0,2), (2,0,0) and the same shape turned onto the other axes.
  const Case cases[] = {
      {"floor: inside", {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 2, 1}, {2, 0, 0, 1}, {0.5f, 0, 0.5f, 1}, 1},
      {"floor: on the long edge", {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 2, 1}, {2, 0, 0, 1}, {1, 0, 1, 1}, 1},
      {"floor: on a short edge", {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 2, 1}, {2, 0, 0, 1}, {1, 0, 0, 1}, 1},
      {"floor: on a corner", {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 2, 1}, {2, 0, 0, 1}, {2, 0, 0, 1}, 1},
      {"floor: just outside", {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 2, 1}, {2, 0, 0, 1}, {1.01f, 0, 1.01f, 1}, 0},
      {"floor: across a short edge", {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 2, 1}, {2, 0, 0, 1}, {1, 0, -0.1f, 1}, 0},
      {"ceiling: vertices taken in reverse", {0, -1, 0, 0}, {2, 0, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, 1}, {0.5f, 0, 0.5f, 1}, 1},
      {"ceiling: outside", {0, -1, 0, 0}, {2, 0, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, 1}, {1.5f, 0, 1.5f, 1}, 0},
      {"wall facing z", {0, 0, 1, 0}, {0, 0, 0, 1}, {2, 0, 0, 1}, {0, 2, 0, 1}, {0.5f, 0.5f, 0, 1}, 1},
      {"wall facing z: outside", {0, 0, 1, 0}, {0, 0, 0, 1}, {2, 0, 0, 1}, {0, 2, 0, 1}, {1.5f, 1.5f, 0, 1}, 0},
      {"wall facing x", {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}, {0, 0.5f, 0.5f, 1}, 1},
      {"wall facing x: on an edge", {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}, {0, 1, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The points all lie in their triangle's plane, so only the sideways position decides. On the
    // floor (1, 1) has x + z = 2 and is still inside, while (1.01, 1.01) gives 2.02 and is out.
    EXPECT_EQ(_collisionInsideP_TR(&c.p, &c.n, &c.a, &c.b, &c.c), c.inside);
  }
}

TEST(CollisionGeometry, ConstructionsOnLinesAndPlanes) {
  // A line is a start followed by a vector, not two end points: this one runs from x = 0 to x = 2.
  const KdCollisionLine l{0, 0, 0, 2, 0, 0};
  const KdPoint p{1, 3, 0, 1};
  KdPoint out{0, 0, 0, 1};
  // Drops p at a right angle onto the line: (1 * 2) / (2 * 2) = 0.5 of the vector, which gives (1,
  // 0, 0).
  collisionCalcIntersectionP_L(&out, &p, &l);
  EXPECT_FLOAT_EQ(out.x, 1.0f);
  EXPECT_FLOAT_EQ(out.y, 0.0f);
  const KdPoint q{0, 1, 0, 1};
  // The normal has length 2 on purpose: the result is right only if the length is divided out. For
  // p that is (3 - 1) * 2 / 4 = 1 normal to go back, so y = 3 - 2 = 1.
  const KdVector up{0, 2, 0, 0};
  collisionCalcIntersectionP_PL(&out, &p, &q, &up);
  EXPECT_FLOAT_EQ(out.y, 1.0f);
  const KdCollisionLine down{5, 4, 5, 0, -8, 0};
  // From y = 4 with a vector of -8 the plane at y = 1 is met at 3/8 of the way, and x stays 5.
  collisionCalcIntersectionL_PL(&out, &down, &q, &up);
  EXPECT_FLOAT_EQ(out.y, 1.0f);
  EXPECT_FLOAT_EQ(out.x, 5.0f);
  EXPECT_EQ(collisionFrontP_PL(&p, &q, &up), 1);
  // A point lying in the plane itself counts as in front.
  EXPECT_EQ(collisionFrontP_PL(&q, &q, &up), 1);
  // Here the plane comes as a pair, a point and then a normal. With p at y = 3 under a plane at y
  // = 5, the answer is behind.
  const KdPoint plane[2] = {{0, 5, 0, 1}, {0, 1, 0, 0}};
  EXPECT_EQ(collisionFrontP2PL(&p, plane), 0);
  const KdPoint a{0, 0, 0, 1}, b{2, 0, 0, 1}, between{1, 0, 0, 1};
  EXPECT_EQ(collisionRelayPointP_L(&between, &a, &b), 1);
  // The end points belong to the stretch between a and b; x = 3 is past b at x = 2 and does not.
  EXPECT_EQ(collisionRelayPointP_L(&a, &a, &b), 1);
  const KdPoint beyond{3, 0, 0, 1};
  EXPECT_EQ(collisionRelayPointP_L(&beyond, &a, &b), 0);
}

// A segment against one shape, tested with the segment as either chain.
TEST_F(CollisionMeshTest, SegmentsAgainstBoxesCapsulesAndSpheres) {
  struct Case {
    const char* what;
    Vec3 start, vec;
    ColRecord shape;
    int hit;
  };
  // A box is a corner and three edge vectors, so this one fills 0 to 2 on each axis.
  const ColRecord box = ColBox({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2});
  // The axis runs from y = 0 to 2, and the round ends reach 0.5 further. A segment at y = 2.3
  // therefore touches the cap, and one at y = 3 passes over it.
  const ColRecord capsule = ColCapsule({0, 0, 0}, {0, 2, 0}, 0.5f);
  const ColRecord sphere = ColSphere({0, 0, 0}, 1.0f);
  const Case cases[] = {
      {"through a box", {-1, 1, 1}, {4, 0, 0}, box, 1},
      {"beside a box", {-1, 3, 1}, {4, 0, 0}, box, 0},
      {"ending inside a box", {-1, 1, 1}, {2, 0, 0}, box, 1},
      {"stopping short of a box", {-3, 1, 1}, {2, 0, 0}, box, 0},
      {"down through a box's top", {1, 3, 1}, {0, -4, 0}, box, 1},
      {"across a box's corner region outside it", {-1, 2.5f, -1}, {4, 0, 4}, box, 0},
      {"across a capsule's axis", {-1, 1, 0}, {2, 0, 0}, capsule, 1},
      {"past a capsule's side", {-1, 1, 1}, {2, 0, 0}, capsule, 0},
      {"through a capsule's end cap", {-1, 2.3f, 0}, {2, 0, 0}, capsule, 1},
      {"over a capsule's end", {-1, 3, 0}, {2, 0, 0}, capsule, 0},
      {"short of a capsule's axis", {-2, 1, 0}, {1, 0, 0}, capsule, 0},
      {"through a sphere", {-2, 0.5f, 0}, {4, 0, 0}, sphere, 1},
      {"past a sphere", {-2, 1.5f, 0}, {4, 0, 0}, sphere, 0},
      {"starting inside a sphere", {0.5f, 0, 0}, {5, 0, 0}, sphere, 1},
      {"pointing away from a sphere", {2, 0, 0}, {5, 0, 0}, sphere, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColData* line = Line(c.start, c.vec);
    ColData* shape = Chain({c.shape});
    Place(shape);
    // Only zero against nonzero is compared here, and both argument orders must agree on it.
    EXPECT_EQ(collisionCheck(line, shape) != 0, c.hit != 0);
    EXPECT_EQ(collisionCheck(shape, line) != 0, c.hit != 0);
  }
  // Passing the same chain twice makes the segments coincide completely, and the answer is still
  // 0.
  ColData* two = Line({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(collisionCheck(two, two), 0);  // lines never meet lines
}

TEST_F(CollisionMeshTest, PointsInsideBoxRecordsOnly) {
  // The sphere of radius 5 holds all four points. That the last two are still refused shows that
  // only the box is consulted.
  ColData* chain = Chain({ColSphere({0, 0, 0}, 5), ColBox({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2})});
  Place(chain);
  const KdPoint in{1, 1, 1, 1}, face{2, 1, 1, 1}, out{2.1f, 1, 1, 1}, inSphereOnly{-1, 0, 0, 1};
  EXPECT_EQ(collisionCheckPoint(&in, chain), 1);
  // A point exactly on a face, here x = 2, counts as inside.
  EXPECT_EQ(collisionCheckPoint(&face, chain), 1);
  EXPECT_EQ(collisionCheckPoint(&out, chain), 0);
  EXPECT_EQ(collisionCheckPoint(&inSphereOnly, chain), 0);
}

TEST_F(CollisionMeshTest, FirstRecordsAreBoundsThatMustTouchFirst) {
  struct Case {
    const char* what;
    ColRecord bound;
    int hit;
  };
  const Case cases[] = {
      {"bound out of reach", ColCapsule({10, 0, 0}, {10, 1, 0}, 0.5f), 0},
      {"bound touching", ColCapsule({0, 0, 0}, {0, 3, 0}, 3.0f), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColData* sphere = Chain({ColSphere({0, 0, 0}, 1)});
    // The third capsule touches the sphere in both cases: its axis is 1.2 away and the radii add
    // up to 1.5. Only the bound differs, so in the first case the miss comes from the bound alone,
    // 10 away with a reach of 1.5.
    ColData* capsules =
        Chain({c.bound, ColCapsule({10, 5, 0}, {10, 6, 0}, 0.5f), ColCapsule({1.2f, 0, 0}, {1.2f, 2, 0}, 0.5f)});
    Place(sphere);
    Place(capsules);
    EXPECT_EQ(collisionCheck(sphere, capsules), c.hit);
    // The hit getters are read only after a successful check.
    if (c.hit) {
      EXPECT_EQ(collisionGetHitCentralData(), sphere);
      // The follower is the third record: the bound touches too but is not reported, and the
      // second capsule is out of reach. The sphere chain has a single record, which is reported
      // itself.
      EXPECT_EQ(collisionGetHitFollower(), colDataNext(colDataNext(capsules)));
      EXPECT_EQ(collisionCheckContinue(), 0);
    }
  }
}

TEST_F(CollisionMeshTest, ContinueFindsEveryRecordOfAnAttackChainTouchingTheTarget) {
  // The first sphere is the bound. Against the target, hits need centres within 0.5 + 1.2 = 1.7:
  // the spheres at x = 1 and x = -1 qualify, the one at x = 9 does not.
  ColData* attack = Chain({ColSphere({0, 0, 0}, 10), ColSphere({1, 0, 0}, 0.5f), ColSphere({9, 0, 0}, 0.5f),
                           ColSphere({-1, 0, 0}, 0.5f)});
  ColData* target = Chain({ColSphere({0, 0, 0}, 1.2f)});
  Place(attack);
  Place(target);
  ColData* s1 = colDataNext(attack);
  ColData* s3 = colDataNext(colDataNext(s1));
  ASSERT_EQ(collisionCheck(attack, target), 1);
  // The central record comes from the first argument of collisionCheck and the follower from the
  // second.
  EXPECT_EQ(collisionGetHitCentralData(), s1);
  EXPECT_EQ(collisionGetHitFollower(), target);
  // The continue takes no arguments and works from what the last check left behind. It resumes
  // after s1, passes over the sphere at x = 9 and stops at s3.
  ASSERT_EQ(collisionCheckContinue(), 1);
  EXPECT_EQ(collisionGetHitCentralData(), s3);
  EXPECT_EQ(collisionCheckContinue(), 0);
}

TEST_F(CollisionMeshTest, SegmentsHitStripsOnlyFromFrontToBack) {
  ColData* mesh = Floors(false);
  ASSERT_NE(mesh, nullptr);
  // The pointer is fetched once and read after several checks, so the values must be looked at
  // before the next check or continue replaces them.
  ColIntersection* ci = collisionGetCheckIntersectionStatus();

  // The segment runs from y = 1 to y = -0.5 and crosses A only. At x + z = 1 it is over triangle
  // 0.
  ASSERT_EQ(collisionCheck(Line({0.5f, 1, 0.5f}, {0, -1.5f, 0}), mesh), 1);
  EXPECT_FLOAT_EQ(ci->hit[1], 0.0f);
  EXPECT_FLOAT_EQ(ci->normal[1], 1.0f);
  EXPECT_EQ(ci->attribute, kAttrA);
  EXPECT_EQ(ci->object, reinterpret_cast<ColDataObject*>(mesh));
  EXPECT_FLOAT_EQ(ci->vertex[1].z, 2.0f);  // triangle 0 in order: (0,0,0), (0,0,2), (2,0,0)
  EXPECT_EQ(collisionCheckContinue(), 0);   // strip B lies beyond the segment's end

  // Going up through A from below meets its back side, which is no hit.
  EXPECT_EQ(collisionCheck(Line({0.5f, -0.5f, 0.5f}, {0, 1.5f, 0}), mesh), 0);
  EXPECT_EQ(collisionCheck(Line({1.5f, 1, 1.5f}, {0, -3, 0}), mesh), 1);  // triangle 1, stored reversed
  EXPECT_FLOAT_EQ(ci->hit[0], 1.5f);
  // This segment reaches y = -2, so the continue still has B to find after A.
  ASSERT_EQ(collisionCheckContinue(), 1);
  EXPECT_FLOAT_EQ(ci->hit[1], -1.0f);
  EXPECT_EQ(collisionCheckContinue(), 0);
  EXPECT_EQ(collisionCheck(Line({3, 1, 0.5f}, {0, -3, 0}), mesh), 0);
}

TEST_F(CollisionMeshTest, VerticalPointTestsWithAndWithoutACellGrid) {
  struct Case {
    const char* what;
    bool grid;
    Vec3 point;
    std::vector<f32> heights;  // the hit heights in order: the first test, then each continue
  };
  const std::vector<Case> cases = {
      {"plain: over both strips", false, {0.5f, 3, 0.5f}, {0, -1}},
      {"plain: over triangle 1", false, {1.5f, 3, 1.5f}, {0, -1}},
      {"plain: between the strips", false, {0.5f, -0.5f, 0.5f}, {-1}},
      {"plain: below both", false, {0.5f, -2, 0.5f}, {}},
      {"plain: beside the mesh", false, {3, 3, 0.5f}, {}},
      {"grid: in row 0", true, {0.5f, 3, 0.5f}, {0, -1}},
      {"grid: in row 1 over triangle 1", true, {0.9f, 3, 1.5f}, {0, -1}},
      {"grid: outside the grid above the mesh", true, {1.5f, 3, 1.5f}, {}},
      {"grid: below both", true, {0.5f, -2, 0.5f}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColData* mesh = Floors(c.grid);
    ASSERT_NE(mesh, nullptr);
    const KdPoint p{c.point[0], c.point[1], c.point[2], 1};
    ColIntersection* ci = collisionGetCheckIntersectionStatus();
    std::vector<f32> heights;
    // The continue needs the same point again. The limit of five ends the loop if a continue never
    // returns 0; the mesh has at most two heights to give.
    for (int r = collisionCheckP_O(&p, mesh); r && heights.size() < 5; r = collisionCheckContinueP_O(&p)) {
      heights.push_back(ci->hit[1]);
      EXPECT_FLOAT_EQ(ci->hit[0], p.x);
      EXPECT_LT(ci->line.vy, 0.0f);  // downward from the point
      EXPECT_EQ(ci->attribute, kAttrA);
    }
    // Order counts as well as content: A at 0 must come before B at -1. An empty list means the
    // first test already failed, as for x = 1.5 with the grid, where the plain mesh gives two
    // hits.
    EXPECT_EQ(heights, c.heights);
  }
}

TEST_F(CollisionMeshTest, GatheringKeepsAHundredCandidatesAndCountsTheRest) {
  std::vector<Vec3> strip;
  // A zigzag of 103 vertices makes 101 triangles, one more than the list holds. It runs from x = 0
  // to 5.1, and 2.55 is its middle.
  for (int i = 0; i < 103; ++i) strip.push_back({0.1f * static_cast<f32>(i / 2), 0, 0.1f * static_cast<f32>(i % 2)});
  ColObjectSpec o;
  o.model = fixture::ColStripModel({strip});
  ColData* mesh = Mesh({o});
  ASSERT_NE(mesh, nullptr);
  ColStackEntry entries[100];
  // The list writes into this array, so the 100 given as its room has to match the array's size.
  ColStackList list{100, 0, 0, nullptr, entries};
  ColLinkData owner{};
  // Set before gathering, because the current link is stored with the entries, as entries[99]
  // shows.
  list.current = &owner;
  const KdCollisionSphere all{{2.55f, 0, 0.05f, 1}, 10};
  // The return value counts the triangles found, not those kept: 101 against a count of 100.
  EXPECT_EQ(collisionStackS_O(&list, &all, mesh), 101);
  EXPECT_EQ(list.count, 100);
  EXPECT_EQ(entries[99].link, &owner);
  // The strip's elements start right behind its head, and each triangle is one element further on.
  // Entry 99 thus starts 99 elements after the first.
  const auto* first = reinterpret_cast<ColDataStrip*>(entries[0].head + 1);
  EXPECT_EQ(entries[99].strip, first + 99);

  // The line test walks the list: one crossing in triangle 0, then nothing.
  const KdCollisionLine down{0.02f, 1, 0.03f, 0, -2, 0};
  list.StartCheck();
  // The result is an entry's index and -1 means none, so a hit in entry 0 must not be read as
  // failure. The next call goes on from entry 1.
  EXPECT_EQ(collisionCheckL_Stack(&down, &list), 0);
  EXPECT_EQ(list.check, 1u);
  EXPECT_EQ(collisionCheckL_Stack(&down, &list), -1);
  EXPECT_EQ(list.check, 100u);

  // A small sphere reaches only the triangles around it; one far away none.
  list.ClrEntry();
  // The centre is over the edge shared by triangles 0 and 1. The test only asks for one to four
  // candidates.
  const KdCollisionSphere small{{0.05f, 0.01f, 0.05f, 1}, 0.02f};
  EXPECT_GT(collisionStackS_O(&list, &small, mesh), 0);
  EXPECT_LT(list.count, 5);
  list.ClrEntry();
  const KdCollisionSphere above{{2.55f, 3, 0.05f, 1}, 1};
  EXPECT_EQ(collisionStackS_O(&list, &above, mesh), 0);
  // A chain of plain shapes has no triangles to gather, so it yields 0 even with the large sphere.
  EXPECT_EQ(collisionStackS_O(&list, &all, Chain({ColSphere({0, 0, 0}, 1)})), 0);
}

}  // namespace
