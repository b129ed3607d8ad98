// The collision world's link lists: level order and lookup from either end, deferred release
// through two flushes, searches skipping disabled and query nodes and resuming across levels,
// point searches, candidate gathering by level, and shutdown refusals.
#include "col_fixture.h"

namespace {

using fixture::ColBox;
using fixture::ColSphere;

// Builds one-sphere link nodes and checks how the link lists order, search, release and free them.
// Sphere makes a placed chain and links it; Levels walks a kind's level list and checks its links
// on the way. Each test starts with eleven empty kinds from the base set-up. The sphere data
// belongs to the fixture and is freed at tear-down, while the nodes belong to the link system, so
// releasing a node leaves its chain allocated.
class CollisionLinkTest : public CollisionTest {
 public:
  ColLinkData* Sphere(u32 kind, u32 level, f32 x, f32 r = 1.0f) {
    ColData* d = Chain({ColSphere({x, 0, 0}, r)});
    // Fills in the world sphere, which the searches compare; it has to be done before the first
    // search, not necessarily before linking.
    Place(d);
    return colLinkCreateData(kind, level, d);
  }
  // The kind must exist, as its pointer is used unchecked. Returns the level numbers in list
  // order, so a caller can compare both content and sorting.
  static std::vector<u32> Levels(u32 kind) {
    std::vector<u32> out;
    ColLinkKind* k = colLinkSearchKind(kind);
    const ColLinkLevel* prev = nullptr;
    // prev trails one step behind, so after the loop it is the last level, or null for an empty
    // list, which is what k->last must then be.
    for (ColLinkLevel* lv = k->first; lv; prev = lv, lv = lv->next) {
      EXPECT_EQ(lv->prev, prev);
      out.push_back(lv->level);
    }
    EXPECT_EQ(k->last, prev);
    EXPECT_EQ(k->count, static_cast<s32>(out.size()));
    return out;
  }
};

TEST_F(CollisionLinkTest, LevelsStaySortedAndAreFoundFromEitherEnd) {
  ASSERT_NE(Sphere(COL_KIND_AREA, 5, 0), nullptr);
  ASSERT_NE(Sphere(COL_KIND_AREA, 1, 0), nullptr);
  ASSERT_NE(Sphere(COL_KIND_AREA, 3, 0), nullptr);
  EXPECT_EQ(Levels(COL_KIND_AREA), (std::vector<u32>{1, 3, 5}));
  ColLinkKind* k = colLinkSearchKind(COL_KIND_AREA);
  // With 5 the last level, 4 is looked for backward (4 > 5 / 2) and 1 forward.
  EXPECT_EQ(colLinkSearchLevel(k, 4), nullptr);
  EXPECT_EQ(colLinkSearchLevel(k, 1)->level, 1u);
  EXPECT_EQ(colLinkSearchLevel(k, 5)->level, 5u);
  // With 9 the last level, 4 is looked for forward (4 <= 9 / 2).
  ASSERT_NE(Sphere(COL_KIND_AREA, 9, 0), nullptr);
  EXPECT_EQ(colLinkSearchLevel(k, 4), nullptr);
  EXPECT_EQ(colLinkSearchLevel(k, 3)->level, 3u);
  EXPECT_EQ(colLinkSearchLevel(k, 10), nullptr);
  ASSERT_NE(Sphere(COL_KIND_AREA, 4, 0), nullptr);
  EXPECT_EQ(Levels(COL_KIND_AREA), (std::vector<u32>{1, 3, 4, 5, 9}));
  ASSERT_NE(Sphere(COL_KIND_AREA, 3, 0), nullptr);  // a second node joins the existing level
  EXPECT_EQ(colLinkSearchLevel(k, 3)->count, 2);
  // Six nodes sit on five levels, because level 3 holds two: the count is of nodes, not levels.
  EXPECT_EQ(colLinkGetLinkCount(), 6);
  EXPECT_EQ(colLinkCheckExistenceKindData(COL_KIND_AREA), 1);
  EXPECT_EQ(colLinkCheckExistenceKindData(COL_KIND_WALL), 0);
}

TEST_F(CollisionLinkTest, CreationRefusesUnknownKindsAndNullData) {
  ColData* d = Chain({ColSphere({0, 0, 0}, 1)});
  // COL_KIND_NUM is one past the last valid kind, so it tests the upper bound exactly.
  EXPECT_EQ(colLinkCreateData(COL_KIND_NUM, 0, d), nullptr);
  EXPECT_EQ(colLinkCreateData(COL_KIND_BODY, 0, nullptr), nullptr);
  EXPECT_EQ(colLinkSearchKind(COL_KIND_NUM), nullptr);
  EXPECT_EQ(colLinkCreateKind(3), nullptr);  // kinds exist already
  ColLinkData* n = colLinkCreateData(COL_KIND_BODY, 0, d);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->kind, static_cast<u32>(COL_KIND_BODY));
  EXPECT_EQ(n->data, d);
  EXPECT_EQ(n->shortcut, nullptr);
  EXPECT_EQ(n->position.w, 1.0f);
  EXPECT_EQ(n->scale.y, 1.0f);
  EXPECT_EQ(n->flags, 0);
}

TEST_F(CollisionLinkTest, ReleasedNodeIsInvisibleAtOnceAndFreedByTheSecondFlush) {
  ColLinkData* query = colLinkGetTmpSphere();
  const KdCollisionSphere probe{{0, 0, 0, 1}, 1};
  // The temporary node is in no list, so it can search any kind without meeting itself. Its radius
  // 1 reaches the sphere at 1.5, as 1.5 is less than 1 + 1.
  colDataSetDirectSphere(query->data, &probe);
  ColLinkData* n = Sphere(COL_KIND_BODY, 0, 1.5f);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(colLinkCheckKindLevel(COL_KIND_BODY, 0, query), n);

  EXPECT_EQ(colLinkEntryReleaseData(n), 1);
  // Reading n here is valid only because release unlinks the node and leaves its block allocated
  // until the flushes.
  EXPECT_EQ(n->flags & COL_LINK_RELEASED, COL_LINK_RELEASED);
  EXPECT_EQ(n->data, nullptr);
  EXPECT_EQ(colLinkCheckKind(COL_KIND_BODY, query), nullptr);
  EXPECT_EQ(colLinkSearchLevel(colLinkSearchKind(COL_KIND_BODY), 0), nullptr);  // its level went with it
  EXPECT_EQ(colLinkGetLinkCount(), 0);
  EXPECT_EQ(colLinkEntryReleaseData(n), 0);  // not in any list any more

  // The first flush keeps the block, so a pointer held across one flush can still be read; only
  // the second frees it.
  colLinkFlushDeleteBuffer();
  EXPECT_EQ(CheckLiveHeapBlock(n), 1);
  colLinkFlushDeleteBuffer();
  EXPECT_EQ(CheckLiveHeapBlock(n), 0);
}

TEST_F(CollisionLinkTest, DisabledNodesAndTheQueryAreNeverReturned) {
  // This query is itself linked at the searched level and would overlap itself, so the search has
  // to pass over it.
  ColLinkData* query = Sphere(COL_KIND_BODY, 0, 0);
  ColLinkData* off = Sphere(COL_KIND_BODY, 0, 0.5f);
  ColLinkData* on = Sphere(COL_KIND_BODY, 0, 1.0f);
  off->flags |= COL_LINK_DISABLE;
  EXPECT_EQ(colLinkCheckKindLevel(COL_KIND_BODY, 0, query), on);
  EXPECT_EQ(colLinkCheckKindLevelContinue(COL_KIND_BODY, 0, query), nullptr);
  off->flags &= ~COL_LINK_DISABLE;
  // Both spheres overlap the query, and they come back in the order they were linked: off, then
  // on.
  EXPECT_EQ(colLinkCheckKindLevel(COL_KIND_BODY, 0, query), off);
  EXPECT_EQ(colLinkCheckKindLevelContinue(COL_KIND_BODY, 0, query), on);
  EXPECT_EQ(colLinkCheckKindLevelContinue(COL_KIND_BODY, 0, query), nullptr);

  // Point searches skip disabled boxes too.
  ColData* box = Chain({ColBox({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1})});
  Place(box);
  ColLinkData* area = colLinkCreateData(COL_KIND_APPROACH, 0, box);
  const KdPoint p{0.5f, 0.5f, 0.5f, 1};
  EXPECT_EQ(colLinkCheckPointKind(COL_KIND_APPROACH, &p), area);
  EXPECT_EQ(colLinkCheckPointKindContinue(COL_KIND_APPROACH, &p), nullptr);
  area->flags |= COL_LINK_DISABLE;
  EXPECT_EQ(colLinkCheckPointKind(COL_KIND_APPROACH, &p), nullptr);
}

TEST_F(CollisionLinkTest, KindSearchResumesThroughTheFollowingLevels) {
  ColLinkData* query = colLinkGetTmpSphere();
  const KdCollisionSphere probe{{0, 0, 0, 1}, 1};
  colDataSetDirectSphere(query->data, &probe);
  ColLinkData* a = Sphere(COL_KIND_HIT, 1, 0.5f);
  Sphere(COL_KIND_HIT, 1, 9.0f);
  ColLinkData* b = Sphere(COL_KIND_HIT, 0, -0.5f);
  ColLinkData* c = Sphere(COL_KIND_HIT, 7, 1.5f);
  std::vector<ColLinkData*> found;
  // The cap of five ends the loop even if the continue search kept returning nodes; three hits are
  // expected.
  for (ColLinkData* n = colLinkCheckKind(COL_KIND_HIT, query); n && found.size() < 5;
       n = colLinkCheckKindContinue(COL_KIND_HIT, query))
    found.push_back(n);
  // Hits follow level order 0, 1, 7 rather than creation order. The sphere at x = 9 is missed,
  // since 9 exceeds the reach of 1 + 1.
  EXPECT_EQ(found, (std::vector<ColLinkData*>{b, a, c}));

  // A node released between a hit and the continue ends the search there.
  ASSERT_EQ(colLinkCheckKind(COL_KIND_HIT, query), b);
  // The search resumes from its last hit, which is now unlinked. So a and c are not reached,
  // although both still overlap the probe.
  colLinkEntryReleaseData(b);
  EXPECT_EQ(colLinkCheckKindContinue(COL_KIND_HIT, query), nullptr);
}

TEST_F(CollisionLinkTest, ReleaseOfTheKindsIsRefusedWhileNodesAreLinked) {
  ColLinkData* n = Sphere(COL_KIND_BODY, 0, 0);
  EXPECT_EQ(colLinkReleaseKind(), 0);
  EXPECT_NE(colLinkSearchKind(COL_KIND_BODY), nullptr);
  colLinkEntryReleaseData(n);
  // No explicit flush is needed beforehand: with no node linked, this call empties the delete
  // buffer itself before the kinds go.
  EXPECT_EQ(colLinkReleaseKind(), 1);
  EXPECT_EQ(CheckLiveHeapBlock(n), 0);  // the two flushes freed it
  EXPECT_EQ(colLinkSearchKind(COL_KIND_BODY), nullptr);
  EXPECT_EQ(colLinkReleaseKind(), 0);  // no kinds any more
  // Kinds can be created again straight after a successful release, without colLinkInit.
  ASSERT_NE(colLinkCreateKind(COL_KIND_NUM), nullptr);
}

TEST_F(CollisionLinkTest, DeletingEverythingFreesNodesLevelsAndKinds) {
  ColLinkData* a = Sphere(COL_KIND_BODY, 0, 0);
  ColLinkData* b = Sphere(COL_KIND_BODY, 3, 0);
  ColLinkData* released = Sphere(COL_KIND_HIT, 0, 0);
  // Left unflushed on purpose, so that one node is waiting in the delete buffer when everything is
  // deleted.
  colLinkEntryReleaseData(released);
  colLinkDeleteKindAll();
  EXPECT_EQ(CheckLiveHeapBlock(a), 0);
  EXPECT_EQ(CheckLiveHeapBlock(b), 0);
  EXPECT_EQ(CheckLiveHeapBlock(released), 0);
  EXPECT_EQ(colLinkGetLinkCount(), 0);
  EXPECT_EQ(colLinkSearchKind(0), nullptr);
  colLinkInit();
  ASSERT_NE(colLinkCreateKind(COL_KIND_NUM), nullptr);
}

TEST_F(CollisionLinkTest, TemporaryNodeCarriesTheLineOrTheSphere) {
  EXPECT_EQ(colLinkGetTmpLine()->data, colDataGetTmpLine());
  EXPECT_EQ(colLinkGetTmpData()->data, colDataGetTmpLine());
  EXPECT_EQ(colLinkGetTmpSphere()->data, colDataGetTmpSphere());
  // One temporary node serves both shapes, and each getter switches its data. Asking for the
  // sphere therefore replaces a line query still in use.
  EXPECT_EQ(colLinkGetTmpData(), colLinkGetTmpSphere());
}

}  // namespace
