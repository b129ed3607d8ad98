// Collision records: building chains from file records (layout, chaining, refusals), node
// matrices with and without rotation, trial placements, direct setters and bounding spheres.
#include <cmath>

#include "col_fixture.h"

namespace {

using fixture::ColBox;
using fixture::ColCapsule;
using fixture::ColLine;
using fixture::ColRecord;
using fixture::ColSphere;

u8* Bytes(void* p) { return static_cast<u8*>(p); }
// Where a node's `next` leads.
u8* NextOf(ColData* n) { return Bytes(&n->next) + n->next; }

using CollisionRecordTest = CollisionTest;

// A head takes 144 bytes and a sphere 64, so the whole block is 208 bytes.
TEST_F(CollisionRecordTest, OneRecordBlockEndsTheChainJustPastItsPrimitive) {
  ColData* d = Chain({ColSphere({1, 2, 3}, 0.5f)});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, COL_TYPE_SPHERE);
  EXPECT_EQ(d->nodes, 1);
  EXPECT_EQ(d->countdown, 0);
  // Even the last record's next leads somewhere, namely to the end of the block, so it cannot
  // serve as an end mark. Walk with colDataNext, which returns null here.
  EXPECT_EQ(NextOf(d), Bytes(d) + 144 + 64);
  EXPECT_EQ(colDataNext(d), nullptr);
  EXPECT_EQ(GetHeapBlockSize(d), 144u + 64u);
  // Both matrices start as the unit matrix, so they are usable before the first placement.
  EXPECT_EQ(std::memcmp(d->matrix, KD_UNIT_MATRIX, 64), 0);
  EXPECT_EQ(std::memcmp(d->prev, KD_UNIT_MATRIX, 64), 0);
  const auto* s = static_cast<ColDataSphere*>(colDataPrim(d));
  EXPECT_EQ(s->c.x, 1.0f);
  EXPECT_EQ(s->c.w, 1.0f);
  EXPECT_EQ(s->r, 0.5f);
}

// Four records need five heads, because the capsule names two nodes and takes a head for each.
TEST_F(CollisionRecordTest, ChainOfEveryShapeHasTheSizesOfItsRecords) {
  ColData* d = Chain({ColBox({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}), ColLine({0, 0, 0}, {1, 1, 1}),
                      ColCapsule({0, 0, 0}, {0, 1, 0}, 0.25f, 0, 1), ColSphere({0, 0, 0}, 1.0f)});
  ASSERT_NE(d, nullptr);
  // 144 x 5 heads + box 128 + line 64 + capsule 96 + sphere 64.
  EXPECT_EQ(GetHeapBlockSize(d), 144u * 5 + 128 + 64 + 96 + 64);
  const u16 countdowns[] = {3, 2, 1, 0};
  const u16 types[] = {COL_TYPE_BOX, COL_TYPE_LINE, COL_TYPE_CAPSULE, COL_TYPE_SPHERE};
  int i = 0;
  for (ColData* r = d; r; r = colDataNext(r), ++i) {
    // Stops a chain that fails to end before it reads past the expected arrays.
    ASSERT_LT(i, 4);
    EXPECT_EQ(r->type, types[i]);
    EXPECT_EQ(r->countdown, countdowns[i]);
  }
  EXPECT_EQ(i, 4);
  const auto* box = static_cast<ColDataBox*>(colDataPrim(d));
  EXPECT_EQ(box->v[2].z, 1.0f);
  // The edge vectors have w = 0, unlike a sphere's centre with w = 1, so a matrix turns them
  // without moving them.
  EXPECT_EQ(box->v[2].w, 0.0f);
}

TEST_F(CollisionRecordTest, TwoNodeCapsuleTakesCentreTwoAndNodeOneFromTheSecondSlot) {
  ColData* d = Chain({ColCapsule({1, 0, 0}, {0, 4, 0}, 0.75f, 3, 5)});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->nodes, 2);
  EXPECT_EQ(d->node, 3);
  // A node count of 0 marks the second head as part of the record before it. Only its node number
  // is of its own.
  EXPECT_EQ(d[1].nodes, 0);
  EXPECT_EQ(d[1].node, 5);
  EXPECT_EQ(d[1].maxnode, -1);
  // The larger of the two nodes, 3 and 5, is kept on the first head; the second keeps -1.
  EXPECT_EQ(d->maxnode, 5);
  const auto* c = static_cast<ColDataCapsule*>(colDataPrim(d));
  // The primitive comes after both heads: 2 * 144 = 288.
  EXPECT_EQ(Bytes(colDataPrim(d)), Bytes(d) + 288);
  EXPECT_EQ(c->c1.x, 1.0f);
  EXPECT_EQ(c->c2.y, 4.0f);  // the first slot's point 2 is written as zeros by the builder
  EXPECT_EQ(c->r, 0.75f);
  EXPECT_EQ(NextOf(d), Bytes(d) + 288 + 96);
  // Both heads lead to the same place, but next is relative to its own field, so the two stored
  // offsets differ by one head, 144 bytes.
  EXPECT_EQ(NextOf(&d[1]), Bytes(d) + 288 + 96);
}

TEST_F(CollisionRecordTest, MaxNodeOnlyOnTheFirstRecordNamingANode) {
  ColData* d = Chain({ColSphere({0, 0, 0}, 1), ColSphere({0, 0, 0}, 1, 2), ColCapsule({0, 0, 0}, {0, 1, 0}, 1, 7, 4)});
  ASSERT_NE(d, nullptr);
  ColData* r1 = colDataNext(d);
  ColData* r2 = colDataNext(r1);
  EXPECT_EQ(d->maxnode, -1);
  // The first record that names a node holds the maximum of the whole chain: r1 itself names node
  // 2, and the 7 comes from r2.
  EXPECT_EQ(r1->maxnode, 7);
  EXPECT_EQ(r2->maxnode, -1);
  EXPECT_EQ(colDataGetMaxNodeLink(d), 7);
  // With no node named anywhere the answer is -1, the same as for a null chain.
  EXPECT_EQ(colDataGetMaxNodeLink(Chain({ColSphere({0, 0, 0}, 1), ColLine({0, 0, 0}, {1, 0, 0})})), -1);
  EXPECT_EQ(colDataGetMaxNodeLink(nullptr), -1);
}

// Blocks colDataCreate refuses: nothing is allocated.
TEST_F(CollisionRecordTest, BadBlocksBuildNothing) {
  struct Case {
    const char* what;
    std::vector<ColRecord> records;
    // Offsets count from the start of the block. A record slot is 76 bytes, with the shape type at
    // 8, the node count at 12 and the countdown at 16, so 76 + 16 is the second record's
    // countdown.
    u32 patchOffset;
    u32 patchValue;
    u32 cut;  // bytes taken off the end
  };
  const std::vector<Case> cases = {
      {"countdown not falling by one", {ColSphere({0, 0, 0}, 1), ColSphere({0, 0, 0}, 1)}, 76 + 16, 3, 0},
      {"countdown staying the same", {ColSphere({0, 0, 0}, 1), ColSphere({0, 0, 0}, 1)}, 76 + 16, 1, 0},
      {"shape type 0", {ColSphere({0, 0, 0}, 1)}, 8, 0, 0},
      {"shape type 5", {ColSphere({0, 0, 0}, 1)}, 8, 5, 0},
      {"three nodes", {ColSphere({0, 0, 0}, 1)}, 12, 3, 0},
      {"no nodes", {ColSphere({0, 0, 0}, 1)}, 12, 0, 0},
      {"last record cut short", {ColSphere({0, 0, 0}, 1), ColSphere({0, 0, 0}, 1)}, 0, 0, 4},
      {"second slot of a two-node record missing", {ColCapsule({0, 0, 0}, {0, 1, 0}, 1, 0, 1)}, 0, 0, 76},
      {"countdown never reaching 0 inside the data", {ColSphere({0, 0, 0}, 1), ColSphere({0, 0, 0}, 1)}, 76 + 16, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ByteVec bytes = fixture::ColBlockBytes({"KBOD", c.records}, false);
    // Offset and value both 0 mean that the case patches nothing and relies on the cut alone.
    if (c.patchOffset || c.patchValue) std::memcpy(&bytes[c.patchOffset], &c.patchValue, 4);
    // This case needs a second patch: with 3 and then 2 the countdown falls correctly, and only
    // the end of the data shows that two records are absent.
    if (c.what == std::string("countdown never reaching 0 inside the data")) {
      const u32 first = 3;
      std::memcpy(&bytes[16], &first, 4);
    }
    bytes.erase(bytes.end() - c.cut, bytes.end());
    fixture::EeImage& img = Image(bytes);
    // Measured after the image is made, so that only what colDataCreate allocates could change it.
    const u32 used = HeapUsed();
    // The end pointer is what tells colDataCreate where the data stops, which the cut cases depend
    // on.
    EXPECT_EQ(colDataCreate(img.As<ColDataFormat>(), img.Data() + img.Size()), nullptr);
    EXPECT_EQ(HeapUsed(), used);
  }
}

TEST_F(CollisionRecordTest, DropRotationFlagFollowsTheNodePositionButNotItsRotation) {
  // Node 0: a quarter turn about y, then 5 along x.
  f32 node[1][16];
  KdMatrixUnit(node[0]);
  KdMatrixRotateY(node[0], 0x4000);
  // Written after the rotation, straight into the x translation, so the 5 is not turned along with
  // it.
  node[0][12] = 5.0f;
  const ColNodeMatrices nodes{node, 1};
  KdPoint turned;
  const KdPoint local{1, 0, 0, 1};
  KdMatrixCalcPoint(&turned, node[0], &local);
  // A quarter turn carries the point from x = 6 back to about x = 5. Without this difference the
  // two cases below would expect the same place and prove nothing.
  ASSERT_GT(std::fabs(turned.x - 6.0f), 0.5f);  // the rotation does move the point

  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "rotation dropped" : "rotation kept");
    ColRecord r = ColSphere({1, 0, 0}, 1, 0);
    // The flag belongs to the file record, so it has to be set before the chain is built.
    if (drop) r.flags = COL_FLAG_NO_ROTATE;
    ColData* d = Chain({r});
    ASSERT_NE(d, nullptr);
    Place(d, &nodes);
    const KdPoint& c = WorldSphere(d).c;
    if (drop) {
      // Without the rotation only the node's position counts: 1 + 5 = 6.
      EXPECT_NEAR(c.x, 6.0f, 1e-5f);
      EXPECT_NEAR(c.z, 0.0f, 1e-5f);
    } else {
      EXPECT_NEAR(c.x, turned.x, 1e-5f);
      EXPECT_NEAR(c.z, turned.z, 1e-5f);
    }
  }
}

TEST_F(CollisionRecordTest, TwoNodeLineFollowsBothNodesAndOutOfRangeNodesUseThePlacement) {
  f32 node[2][16];
  KdMatrixUnit(node[0]);
  KdMatrixUnit(node[1]);
  const KdPoint up{0, 10, 0, 1};
  KdMatrixTranslate(node[1], &up);
  const ColNodeMatrices nodes{node, 2};
  // The line's start follows node 0 and its end node 1. With the placement added they land at (1,
  // 0, 3) and (2, 10, 3).
  ColData* d = Chain({ColLine({1, 0, 0}, {2, 0, 0}, 0, 1), ColSphere({0, 0, 0}, 1, 9)});
  ASSERT_NE(d, nullptr);
  f32 place[16];
  KdMatrixUnit(place);
  const KdPoint at{0, 0, 3, 1};
  KdMatrixTranslate(place, &at);
  Place(d, &nodes, place);
  const KdCollisionLine& l = WorldLine(d);
  EXPECT_FLOAT_EQ(l.px, 1.0f);
  EXPECT_FLOAT_EQ(l.pz, 3.0f);
  EXPECT_FLOAT_EQ(l.vx, 1.0f);
  EXPECT_FLOAT_EQ(l.vy, 10.0f);
  // The placement moves both ends alike, so its 3 along z cancels out of the vector.
  EXPECT_FLOAT_EQ(l.vz, 0.0f);
  // Node 9 is past the object's nodes: the sphere stays at the placement.
  EXPECT_FLOAT_EQ(WorldSphere(colDataNext(d)).c.z, 3.0f);
}

TEST_F(CollisionRecordTest, SetMatrixKeepsThePreviousMatrixAndResetCopiesTheCurrentOne) {
  ColData* d = Chain({ColSphere({0, 0, 0}, 1)});
  ColLinkData link{};
  link.scale.Init();
  link.data = d;
  link.position.Set(1, 0, 0, 1);
  // The first call leaves x = 1 as the current matrix. The second moves that to prev and stores x
  // = 2.
  colDataSetMatrix(&link, nullptr, nullptr);
  link.position.Set(2, 0, 0, 1);
  colDataSetMatrix(&link, nullptr, nullptr);
  EXPECT_FLOAT_EQ(d->prev[12], 1.0f);
  EXPECT_FLOAT_EQ(d->matrix[12], 2.0f);
  // After the reset both matrices agree, so the record shows no movement between them.
  colDataResetMatrix(&link);
  EXPECT_FLOAT_EQ(d->prev[12], 2.0f);
}

TEST_F(CollisionRecordTest, TrialPlacementLeavesTheStoredMatricesAlone) {
  ColData* d = Chain({ColCapsule({0, 0, 0}, {0, 2, 0}, 0.5f)});
  ColLinkData link{};
  link.scale.Init();
  link.data = d;
  const KdPoint pos{4, 0, 0, 1};
  const KdRotation rot{0, 0, 0};
  // Only the world shape is worked out from the trial position. The chain was never placed, so its
  // stored matrix must still be the unit matrix from creation.
  colDataTempCalculate(&link, nullptr, &pos, &rot, nullptr);
  EXPECT_FLOAT_EQ(WorldCapsule(d).c2.x, 4.0f);
  EXPECT_FLOAT_EQ(WorldCapsule(d).c2.y, 2.0f);
  EXPECT_EQ(std::memcmp(d->matrix, KD_UNIT_MATRIX, 64), 0);
  const KdVector v{0, 0, 1, 0};
  // Shifts the world shape already there: both ends move by 1 along z, and the radius is left
  // alone.
  colDataTempTranslate(&link, &v);
  EXPECT_FLOAT_EQ(WorldCapsule(d).c1.z, 1.0f);
  EXPECT_FLOAT_EQ(WorldCapsule(d).c2.z, 1.0f);
  EXPECT_FLOAT_EQ(WorldCapsule(d).r, 0.5f);
}

TEST_F(CollisionRecordTest, DirectSettersRefuseRecordsOfAnotherType) {
  ColData* capsule = Chain({ColCapsule({0, 0, 0}, {0, 2, 0}, 0.5f)});
  Place(capsule);
  // This has to be a copy, since WorldCapsule gives access to the record itself and a reference
  // would be compared with itself.
  const KdCollisionCapsule before = WorldCapsule(capsule);
  const KdCollisionSphere s{{9, 9, 9, 1}, 3};
  // The setters return 0 for a record of another type and leave its bytes as they were; 1 means
  // the shape was written.
  EXPECT_EQ(colDataSetDirectSphere(capsule, &s), 0);
  EXPECT_EQ(std::memcmp(&WorldCapsule(capsule), &before, sizeof before), 0);
  const KdPoint p{1, 2, 3, 1};
  const KdVector v{0, 1, 0, 0};
  EXPECT_EQ(colDataSetDirectLinePV(capsule, &p, &v), 0);
  EXPECT_EQ(colDataSetDirectSpherePR(capsule, &p, 1), 0);

  ColData* sphere = Chain({ColSphere({0, 0, 0}, 1)});
  EXPECT_EQ(colDataSetDirectSpherePR(sphere, &p, 2.5f), 1);
  EXPECT_EQ(WorldSphere(sphere).c.y, 2.0f);
  EXPECT_EQ(WorldSphere(sphere).r, 2.5f);
  EXPECT_EQ(colDataSetDirectLinePV(colDataGetTmpLine(), &p, &v), 1);
  // Asking for the temporary line again gives the same record, so what was set through one call is
  // read back through the next. A later user overwrites it.
  EXPECT_EQ(WorldLine(colDataGetTmpLine()).vy, 1.0f);
  EXPECT_EQ(colDataGetTmpLine()->node, -1);
  EXPECT_EQ(colDataGetTmpSphere()->type, COL_TYPE_SPHERE);
}

TEST(CollisionBoundingSphere, EnclosesItsPoints) {
  const KdPoint two[] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
  KdPoint c{7, 7, 7, 9};
  // Fewer than two points, or no array, gives radius 0 and leaves the centre untouched, so c keeps
  // its 7.
  EXPECT_EQ(colDataGetBoundingSphere(&c, two, 1), 0.0f);
  EXPECT_EQ(c.x, 7.0f);
  EXPECT_EQ(colDataGetBoundingSphere(&c, nullptr, 2), 0.0f);
  EXPECT_FLOAT_EQ(colDataGetBoundingSphere(&c, two, 2), 2.0f);
  EXPECT_FLOAT_EQ(c.x, 2.0f);
  EXPECT_FLOAT_EQ(c.y, 0.0f);
  // Only x, y and z of the centre are written. The caller's w stays, here 9.
  EXPECT_EQ(c.w, 9.0f);

  // A point off the first diameter makes the sphere grow until it holds every point.
  const KdPoint four[] = {{-3, 0, 0, 1}, {3, 0, 0, 1}, {0, 5, 0, 1}, {0, 0, 1, 1}};
  const f32 r = colDataGetBoundingSphere(&c, four, 4);
  for (const KdPoint& p : four) {
    const f32 d = std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) + (p.z - c.z) * (p.z - c.z));
    // The test does not fix the radius, only that no point lies outside it. The factor allows for
    // rounding in the distance.
    EXPECT_LE(d, r * 1.0001f);
  }
}

}  // namespace
