// Collision images: the search by kind (meshes relocated once, shape blocks among the first
// five), run-time copies with and without matrices, the per-frame update, shortcuts, creation
// and deletion with link nodes, and images refused without a byte changed.
#include <algorithm>

#include "col_fixture.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_refusal.h"

namespace {

using fixture::ByteVec;
using fixture::ColBlock;
using fixture::ColMesh;
using fixture::ColObjectSpec;
using fixture::ColSphere;
using fixture::Vec3;

const std::vector<Vec3> kFloor = {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {2, 0, 2}};

ColObjectSpec FloorObject(f32 y = 0.0f) {
  ColObjectSpec o;
  std::vector<Vec3> v = kFloor;
  for (Vec3& p : v) p[1] = y;
  o.model = fixture::ColStripModel({v});
  return o;
}

// Body offset of a mesh chunk inside an image: image header, then what comes before it.
struct Layout {
  std::vector<u32> meshBody;  // offsets of each mesh body from the image's first byte
  std::vector<u32> pof0;      // offsets of each POF0 chunk
};
Layout LayoutOf(const ByteVec& colf, const std::vector<ColMesh>& meshes) {
  Layout l;
  u32 at = 16 + static_cast<u32>(colf.size());
  for (const ColMesh& m : meshes) {
    l.meshBody.push_back(at + 16);
    at += static_cast<u32>(m.chunk.size());
    l.pof0.push_back(at);
    at += static_cast<u32>(m.pof0.size());
  }
  return l;
}

using CollisionImageTest = CollisionTest;

TEST_F(CollisionImageTest, ImageSearchedForSeveralKindsRelocatesEachMeshOnce) {
  const std::vector<ColMesh> meshes = {fixture::ColMeshChunk("CGFL", {FloorObject()}),
                                       fixture::ColMeshChunk("CGWA", {FloorObject(1)})};
  const ByteVec bytes = fixture::ColImage({}, meshes);
  const Layout l = LayoutOf({}, meshes);
  fixture::EeImage& img = Image(bytes);
  auto checkRelocated = [&](size_t m) {
    for (u32 off : meshes[m].pointers) {
      u32 stored;
      std::memcpy(&stored, &bytes[l.meshBody[m] + off], 4);
      EXPECT_EQ(img.Word(l.meshBody[m] + off), img.Addr() + l.meshBody[m] + stored) << "mesh " << m << " +" << off;
    }
    EXPECT_EQ(std::memcmp(img.Data() + l.pof0[m], "Efop", 4), 0);
  };

  ColData* wall = scolCreateCollisionData(img.Data(), COL_KIND_WALL, 0);
  ASSERT_NE(wall, nullptr);
  Keep(wall);
  checkRelocated(0);
  checkRelocated(1);
  ColData* floor = scolCreateCollisionData(img.Data(), COL_KIND_FLOOR, 0);
  ASSERT_NE(floor, nullptr);
  Keep(floor);
  checkRelocated(0);
  checkRelocated(1);
  // Each copy points into its own mesh.
  auto* f = reinterpret_cast<ColDataObject*>(floor);
  auto* w = reinterpret_cast<ColDataObject*>(wall);
  EXPECT_EQ(ee::Addr(f->model->vertices.get()), img.Addr() + l.meshBody[0] + 160);
  EXPECT_EQ(ee::Addr(w->model->vertices.get()), img.Addr() + l.meshBody[1] + 160);
  EXPECT_EQ(scolCreateCollisionData(img.Data(), COL_KIND_CEILING, 0), nullptr);
  checkRelocated(0);
}

TEST_F(CollisionImageTest, ColfOnlyImageHoldsShapeBlocksButNoMeshes) {
  const std::vector<ColBlock> blocks = {{"KBOD", {fixture::ColCapsule({0, 0, 0}, {0, 2, 0}, 0.5f)}},
                                        {"KATT", {ColSphere({0, 1, 0}, 1), ColSphere({0, 1, 1}, 0.5f)}},
                                        {"KHIT", {fixture::ColLine({0, 0, 0}, {0, 1, 0})}},
                                        {"KARE", {fixture::ColBox({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1})}}};
  fixture::EeImage& img = Image(fixture::ColImage(fixture::ColfChunk(blocks), {}));
  for (int kind = 0; kind <= 6; ++kind) EXPECT_EQ(scolCreateCollisionData(img.Data(), kind, 0), nullptr) << kind;
  const u16 types[] = {COL_TYPE_CAPSULE, COL_TYPE_SPHERE, COL_TYPE_LINE, COL_TYPE_BOX};
  for (int kind = 7; kind <= 10; ++kind) {
    ColData* d = scolCreateCollisionData(img.Data(), kind, 0);
    ASSERT_NE(d, nullptr) << kind;
    Keep(d);
    EXPECT_EQ(d->type, types[kind - 7]);
  }
  EXPECT_EQ(scolCreateCollisionData(img.Data(), 11, 0), nullptr);
  EXPECT_EQ(scolCreateCollisionData(nullptr, 7, 0), nullptr);
  // Without "COLF" there are no shape blocks.
  fixture::EeImage& meshOnly = Image(fixture::ColImage({}, {fixture::ColMeshChunk("CGRD", {FloorObject()})}));
  EXPECT_EQ(scolCreateCollisionData(meshOnly.Data(), COL_KIND_BODY, 0), nullptr);
}

TEST_F(CollisionImageTest, OnlyTheFirstFiveBlocksCanBeFound) {
  for (const int before : {4, 5}) {
    SCOPED_TRACE(before);
    std::vector<ColBlock> blocks(before, ColBlock{"KBOD", {ColSphere({0, 0, 0}, 1), fixture::ColCapsule({0, 0, 0}, {0, 1, 0}, 1, 0, 1)}});
    blocks.push_back({"KHIT", {ColSphere({0, 0, 0}, 2)}});
    fixture::EeImage& img = Image(fixture::ColImage(fixture::ColfChunk(blocks), {}));
    ColData* d = scolCreateCollisionData(img.Data(), COL_KIND_HIT, 0);
    EXPECT_EQ(d != nullptr, before == 4);
    if (d) {
      Keep(d);
      EXPECT_EQ(static_cast<ColDataSphere*>(colDataPrim(d))->r, 2.0f);
    }
  }
}

TEST_F(CollisionImageTest, CopiesCarryMatricesOnlyWhenAsked) {
  ColObjectSpec root;  // no model: a plain parent
  root.position = {0, 5, 0};
  ColObjectSpec floor = FloorObject();
  floor.grid = fixture::ColGridSpec{0, 0, 2, 1, 1, {{{{0, 0}, {0, 1}}}}};
  ColObjectSpec gridOnly;  // a grid but no model: never tested, no inverse
  gridOnly.grid = fixture::ColGridSpec{0, 0, 2, 1, 1, {{}}};
  floor.children = {};
  root.children = {floor, gridOnly};
  fixture::EeImage& img = Image(fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {root})}));
  for (const int withMatrices : {0, 1}) {
    SCOPED_TRACE(withMatrices);
    const u32 used = HeapUsed();
    ColData* d = scolCreateCollisionData(img.Data(), COL_KIND_FLOOR, withMatrices);
    ASSERT_NE(d, nullptr);
    Keep(d);
    // 3 objects, 1 model, 4 vertices, 1 normal, 3 centres, matrices, 1 inverse.
    EXPECT_EQ(HeapUsed() - used, 3u * 80 + 80 + (4 + 1 + 3) * 16 + (withMatrices ? 128u : 0u) + 64);
    auto* o = reinterpret_cast<ColDataObject*>(d);
    ColDataObject* f = o->child;
    ColDataObject* g = f->sibling;
    ASSERT_NE(f, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(o->model.get(), nullptr);
    EXPECT_EQ(o->matrix.get(), nullptr);
    EXPECT_EQ(f->matrix.get() != nullptr, withMatrices != 0);
    EXPECT_EQ(f->prev.get() != nullptr, withMatrices != 0);
    EXPECT_NE(f->inverse.get(), nullptr);
    EXPECT_EQ(g->inverse.get(), nullptr);
    EXPECT_EQ(g->model.get(), nullptr);
    EXPECT_EQ(colDataGetShortcut(d), reinterpret_cast<ColData*>(f));  // root holds one child only

    // The update places the child under the root: world y = 5, and the previous matrix follows.
    ColLinkData link{};
    link.position.Set(0, 0, 0, 1);
    link.scale.Init();
    link.data = d;
    colDataSetMatrix(&link, nullptr, nullptr);
    link.position.Set(1, 0, 0, 1);
    colDataSetMatrix(&link, nullptr, nullptr);
    EXPECT_FLOAT_EQ(f->model->world.get()[0].y, 5.0f);
    EXPECT_FLOAT_EQ(f->model->world.get()[0].x, 1.0f);
    EXPECT_FLOAT_EQ(f->model->maxY, 5.0f);
    EXPECT_FLOAT_EQ(f->model->normals.get()[0].y, 1.0f);
    EXPECT_FLOAT_EQ(f->inverse.get()[13], -5.0f);
    if (withMatrices) {
      EXPECT_FLOAT_EQ(f->matrix.get()[12], 1.0f);
      EXPECT_FLOAT_EQ(f->prev.get()[12], 0.0f);
      colDataResetMatrix(&link);
      EXPECT_FLOAT_EQ(f->prev.get()[12], 1.0f);
    }
    // A point over the grid finds the floor at y = 5.
    const KdPoint p{1.5f, 9, 0.5f, 1};
    ASSERT_EQ(collisionCheckP_O(&p, d), 1);
    EXPECT_FLOAT_EQ(collisionGetCheckIntersectionStatus()->hit[1], 5.0f);
  }
}

TEST_F(CollisionImageTest, MaxNodeOfAMeshIsTheFirstFoundDepthFirst) {
  ColObjectSpec root;
  ColObjectSpec a = FloorObject(), b = FloorObject(), c = FloorObject();
  b.maxnode = 4;
  c.maxnode = 9;
  a.children = {b};
  root.children = {a, c};
  fixture::EeImage& img = Image(fixture::ColImage({}, {fixture::ColMeshChunk("CGRD", {root})}));
  ColData* d = scolCreateCollisionData(img.Data(), COL_KIND_GROUND, 0);
  ASSERT_NE(d, nullptr);
  Keep(d);
  EXPECT_EQ(colDataGetMaxNodeLink(d), 4);
  // The root has a child and a sibling-less child chain of two: its shortcut is its child a.
  EXPECT_EQ(colDataGetShortcut(d), reinterpret_cast<ColData*>(reinterpret_cast<ColDataObject*>(d)->child.get()));
}

// Damaged images: nothing is built and not a byte of the image changes.
TEST_F(CollisionImageTest, DamagedImagesBuildNothingAndStayUnrelocated) {
  ColObjectSpec floor = FloorObject();
  floor.grid = fixture::ColGridSpec{0, 0, 2, 1, 1, {{{{0, 0}, {0, 1}}}}};
  const ColMesh good = fixture::ColMeshChunk("CGFL", {floor});
  // Body offsets in the floor mesh: object 0, model 80, vertices 160 (4), centres 224 (3),
  // strips 272 (head + 4 entries), grid 332, cell table 352, pairs 360.
  struct Case {
    const char* what;
    u32 at;      // body offset of the word to change (mesh 1)
    u32 value;   // stored before relocation
    u32 width;   // 2 or 4 bytes
    bool pof0;   // the change is in the POF0 chunk's body instead
  };
  const Case cases[] = {
      {"model offset past the body", 12, 0x10000, 4, false},
      {"model record running past the body", 12, 328, 4, false},
      {"child offset the POF0 does not list", 56, 80, 4, false},
      {"object type not a mesh", 0, 5, 2, false},
      {"object claiming records after it", 4, 1, 2, false},
      {"vertex count past the vertices", 80 + 20, 40, 2, false},
      {"strip vertex index past the vertices", 272 + 12, 9, 2, false},
      {"strip normal slot past the normals", 272 + 2, 3, 2, false},
      {"triangle centre index past the centres", 272 + 12 * 3 + 2, 7, 2, false},
      {"strip entry count past the body", 272, 200, 2, false},
      {"cell table past the body", 332 + 16, 0x8000, 4, false},
      {"cell grid too large", 332 + 12, 0x00400040, 4, false},
      {"cell pair naming a triangle past the strip", 360 + 6, 12 + 12 * 2, 2, false},
      {"POF0 naming a word past the body", 0, 0x001000C0, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColMesh bad = good;
    if (c.pof0) {
      std::memcpy(&bad.pof0[16], &c.value, 4);
    } else {
      std::memcpy(&bad.chunk[16 + c.at], &c.value, c.width);
    }
    // The good mesh first, so a refusal must also take back its relocation.
    const std::vector<ColMesh> meshes = {fixture::ColMeshChunk("CGWA", {FloorObject()}), bad};
    const ByteVec bytes = fixture::ColImage({}, meshes);
    fixture::EeImage& img = Image(bytes);
    const u32 used = HeapUsed();
    EXPECT_EQ(scolCreateCollisionData(img.Data(), COL_KIND_FLOOR, 1), nullptr);
    EXPECT_EQ(HeapUsed(), used);
    EXPECT_TRUE(img.Bytes() == bytes);
    // Searching for the good mesh alone still works.
    ColData* wall = scolCreateCollisionData(img.Data(), COL_KIND_WALL, 0);
    EXPECT_NE(wall, nullptr);
    if (wall) Keep(wall);
  }
}

// Every object made from a damaged image asks for its collision again: the refusal is said once,
// named by the file being loaded, and its repeats are counted in the one line said at the end.
TEST_F(CollisionImageTest, ARefusedImageIsNamedOnceAndItsRepeatsCounted) {
  ColMesh bad = fixture::ColMeshChunk("CGFL", {FloorObject()});
  const u16 notAMesh = 5;
  std::memcpy(&bad.chunk[16], &notAMesh, 2);
  fixture::EeImage& img = Image(fixture::ColImage({}, {fixture::ColMeshChunk("CGWA", {FloorObject()}), bad}));
  {
    const KdRefusalFile file("ma09_09_00.tlx");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scolCreateCollisionData(img.Data(), COL_KIND_FLOOR, 0), nullptr);
  }
  EXPECT_EQ(Occurrences(Printed(), "/ma09_09_00.tlx: collision image refused.\n"), 1) << Printed();
  KdRefusalFlush();
  EXPECT_EQ(Occurrences(Printed(), "/ma09_09_00.tlx: collision image refused. (3 times in all).\n"), 1) << Printed();
}

TEST_F(CollisionImageTest, CopyTooLargeForTheHeapLeavesTheImageAsItWas) {
  ColObjectSpec floor = FloorObject();
  floor.model->normals = 0xFFFF;  // a megabyte of run-time normals
  const ByteVec bytes = fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {floor})});
  fixture::EeImage& img = Image(bytes);
  const u32 used = HeapUsed();
  ColLinkData* link = nullptr;
  ColData* data = nullptr;
  EXPECT_EQ(scolCreate(&link, &data, img.Data(), COL_KIND_FLOOR, 0, 0), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(HeapUsed(), used);
  EXPECT_TRUE(img.Bytes() == bytes);
}

TEST_F(CollisionImageTest, CyclicTreesAreRefused) {
  // Object 1 (the root's child) names itself as its sibling: a walk would never end.
  ColObjectSpec root = FloorObject();
  root.children = {FloorObject(1)};
  ColMesh mesh = fixture::ColMeshChunk("CGFL", {root});
  // Object 1 is laid out after the root's model data; find it by its child field's listing.
  u32 child = 0;
  std::memcpy(&child, &mesh.chunk[16 + 56], 4);
  const u32 siblingField = child + 60;
  // The child names itself as its sibling (offset 0 would read as "none").
  std::memcpy(&mesh.chunk[16 + siblingField], &child, 4);
  std::vector<u32> offsets = mesh.pointers;
  offsets.push_back(siblingField);
  std::sort(offsets.begin(), offsets.end());
  mesh.pof0 = fixture::Chunk("POF0", fixture::ColPof0Payload(offsets));
  const ByteVec bytes = fixture::ColImage({}, {mesh});
  fixture::EeImage& img = Image(bytes);
  EXPECT_EQ(scolCreateCollisionData(img.Data(), COL_KIND_FLOOR, 0), nullptr);
  EXPECT_TRUE(img.Bytes() == bytes);
}

TEST_F(CollisionImageTest, DamagedShapeBlocksAndChunkHeadersBuildNothing) {
  const ByteVec colf = fixture::ColfChunk({{"KBOD", {ColSphere({0, 0, 0}, 1)}}, {"KHIT", {ColSphere({0, 0, 0}, 1)}}});
  struct Case {
    const char* what;
    u32 at;  // offset in the image
    u32 value;
    int kind;
  };
  const Case cases[] = {
      {"first block running past COLF", 16 + 16 + 16, 5, COL_KIND_HIT},  // countdown 5: steps past the end
      {"COLF size past the image", 16 + 4, 0x1000, COL_KIND_BODY},
      {"COLF header size below 16", 16 + 8, 8, COL_KIND_BODY},
      {"image header size below 16", 8, 4, COL_KIND_BODY},
      {"block of bad node count", 16 + 16 + 12, 7, COL_KIND_HIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteVec bytes = fixture::ColImage(colf, {});
    std::memcpy(&bytes[c.at], &c.value, 4);
    fixture::EeImage& img = Image(bytes);
    EXPECT_EQ(scolCreateCollisionData(img.Data(), c.kind, 0), nullptr);
  }
}

TEST_F(CollisionImageTest, CreateEntersTheCollisionAndDeleteReleasesIt) {
  fixture::EeImage& img = Image(fixture::ColImage(fixture::ColfChunk({{"KBOD", {ColSphere({0, 0, 0}, 1)}}}),
                                                  {fixture::ColMeshChunk("CGFL", {FloorObject()})}));
  int owner = 0;
  ColLinkData* link = reinterpret_cast<ColLinkData*>(1);
  ColData* data = reinterpret_cast<ColData*>(1);
  EXPECT_EQ(scolCreateCollisionPlayer(&link, &data, &owner, nullptr, COL_KIND_BODY), 0);
  EXPECT_EQ(scolCreateCollisionPlayer(&link, &data, &owner, img.Data(), COL_KIND_HIT), 0);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(data, nullptr);
  ASSERT_EQ(scolCreateCollisionPlayer(&link, &data, &owner, img.Data(), COL_KIND_BODY), 1);
  EXPECT_EQ(link->level, 1u);
  EXPECT_EQ(link->kind, static_cast<u32>(COL_KIND_BODY));
  EXPECT_EQ(link->ownerType, COL_OWNER_CHARACTER);
  EXPECT_EQ(link->owner, &owner);
  EXPECT_EQ(link->data, data);
  EXPECT_EQ(scolDelete(&link, &data), 1);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(data, nullptr);

  ColLinkData* floorLink = nullptr;
  ColData* floor = nullptr;
  ASSERT_EQ(scolCreateCollisionAny(&floorLink, &floor, &owner, img.Data(), COL_KIND_FLOOR), 1);
  EXPECT_EQ(floorLink->level, 0u);
  EXPECT_EQ(floorLink->shortcut, floor);
  colDataSetMatrix(floorLink, nullptr, nullptr);
  const KdPoint p{0.5f, 1, 0.5f, 1};
  EXPECT_EQ(colLinkCheckKindP_O(COL_KIND_FLOOR, &p), floorLink);
  EXPECT_EQ(colLinkCheckKindP_OContinue(COL_KIND_FLOOR, &p), nullptr);
  EXPECT_EQ(colLinkCheckKindLevelP_O(COL_KIND_FLOOR, 0, &p), floorLink);
  ColStackEntry entries[8];
  ColStackList list{8, 0, 0, nullptr, entries};
  const KdCollisionSphere s{{1, 0.2f, 1, 1}, 0.5f};
  EXPECT_EQ(colLinkCheckStackKindLevel(COL_KIND_FLOOR, 0, &s, &list), 2);
  EXPECT_EQ(entries[0].link, floorLink);
  // Data without a link output is built but not entered.
  ColData* loose = nullptr;
  ASSERT_EQ(scolCreate(nullptr, &loose, img.Data(), COL_KIND_FLOOR, 0, 0), 1);
  EXPECT_EQ(scolDelete(nullptr, &loose), 0);
  EXPECT_EQ(loose, nullptr);
  EXPECT_EQ(scolDelete(&floorLink, &floor), 1);
}

TEST(CollisionChunkKind, TagsNameTheKinds) {
  const char* tags[] = {"CGRD", "CGFL", "CGWA", "CGCE", "CGEF", "CGAR", "CGCW", "COLF", "KBOD", "POF0"};
  const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, -1, -1};
  for (int i = 0; i < 10; ++i) {
    KdChunk c{};
    std::memcpy(&c.tag, tags[i], 4);
    EXPECT_EQ(scolCheckDataKind(&c), kinds[i]) << tags[i];
  }
  EXPECT_EQ(scolCheckDataKind(nullptr), -1);
}

}  // namespace
