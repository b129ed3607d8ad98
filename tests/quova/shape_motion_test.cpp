// Shape motions and shape links: vertex chunks morphed in place between stored shapes, the
// key-group cache, flagged nodes, bounds on IDs and on the vertex list, and the link blend.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "quova/qvChunk.h"
#include "quova/qv_shape.h"

namespace {

struct Stack {
  std::vector<u8> buf = std::vector<u8>(64 * 32 + 31);
  Stack() { qvInitMatrix(buf.data(), 32); }
};

u32 F(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}
f32 AsF(u32 w) {
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}

// Words of a vertex chunk of `type` holding `vertex_words` (one vertex after another), then the
// end chunk, then a guard chunk that no morph may reach.
std::vector<u32> VertexList(u32 type, std::vector<u32> vertex_words) {
  std::vector<u32> w;
  w.push_back(type | static_cast<u32>(vertex_words.size() + 1) << 16);
  w.push_back(0);  // second header word: not read
  w.insert(w.end(), vertex_words.begin(), vertex_words.end());
  w.push_back(255);                 // end of the list
  w.push_back(34 | 4u << 16);       // guard chunk: one position
  w.insert(w.end(), {0, F(-1), F(-1), F(-1)});
  return w;
}

std::vector<u32> ShapeBlock(u8 type, std::vector<u32> entries) {
  std::vector<u32> w{type | static_cast<u32>(entries.size()) << 16};
  w.insert(w.end(), entries.begin(), entries.end());
  return w;
}

// Owns every piece of fixture data so that their addresses stay put.
struct Store {
  std::deque<std::vector<u32>> words;
  std::deque<std::vector<QVS_SHAPE_KEY>> keys;
  std::deque<std::vector<QVS_SHAPE_TRACK>> tracks;
  std::deque<std::vector<QVS_SHAPE_NODE>> nodes;
  std::deque<std::vector<QVS_CSHAPECV>> cvs;
  std::deque<std::vector<QVS_CSHAPE_KEYGROUP>> groups;
  std::deque<QVS_MOTION> motions;

  u32* Words(std::vector<u32> w) { return words.emplace_back(std::move(w)).data(); }
  QVS_SHAPE_TRACK Track(std::vector<QVS_SHAPE_KEY> k, u16 entry) {
    auto& v = keys.emplace_back(std::move(k));
    QVS_SHAPE_TRACK t;
    t.keys = v.data();
    t.nbKey = static_cast<u16>(v.size());
    t.entryId = entry;
    return t;
  }
  // A shape motion: one entry per node, each a list of tracks (empty: null track pointer).
  QVS_MOTION* Motion(std::vector<std::vector<QVS_SHAPE_TRACK>> per_node) {
    auto& n = nodes.emplace_back();
    for (auto& t : per_node) {
      QVS_SHAPE_NODE e{};
      if (!t.empty()) {
        e.tracks = tracks.emplace_back(t).data();
        e.nbTrack = static_cast<u32>(t.size());
      }
      n.push_back(e);
    }
    QVS_MOTION& m = motions.emplace_back();
    m.mdata = n.data();
    m.nbFrame = 10;
    return &m;
  }
  // A shape list: each shape is (group ID, cv blocks by entry ID).
  QVS_CSHAPELIST List(std::vector<std::pair<u16, std::vector<u32*>>> shapes) {
    auto& g = groups.emplace_back();
    for (auto& s : shapes) {
      auto& cv = cvs.emplace_back();
      for (u32* b : s.second) cv.push_back(QVS_CSHAPECV{b});
      QVS_CSHAPE_KEYGROUP kg{};
      kg.cvlist = cv.data();
      kg.groupId = s.first;
      g.push_back(kg);
    }
    QVS_CSHAPELIST l;
    l.shapes = g.data();
    l.nbShape = static_cast<u32>(g.size());
    return l;
  }
};

cnkobj Node(QVS_CNK_MODEL* model) {
  cnkobj n{};
  n.model = model;
  n.scl[0] = n.scl[1] = n.scl[2] = 1.0f;
  return n;
}

std::vector<QVS_CNK_MODEL*> g_drawn;
int g_callbacks = 0;
int Draw(QVS_CNK_MODEL* m) {
  g_drawn.push_back(m);
  return 0;
}
void Callback(cnkobj*) { ++g_callbacks; }

class ShapeMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    g_drawn.clear();
    g_callbacks = 0;
    qvSetMotionCallback(Callback);
  }
  void TearDown() override { qvSetMotionCallback(nullptr); }
  Stack stack_;
  Store st_;
};

TEST_F(ShapeMotion, HalfRateBlendsPositionsOnlyOnAFullVertexChunk) {
  // Two type-42 vertices (position, normal, colour) and position-only shapes.
  u32* vl = st_.Words(VertexList(42, {F(9), F(9), F(9), F(0), F(1), F(0), 0x11223344,
                                      F(9), F(9), F(9), F(1), F(0), F(0), 0x55667788}));
  u32* s1 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(0), F(0), F(0), F(10), F(20), F(30)}));
  u32* s2 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(2), F(4), F(6), F(20), F(40), F(60)}));
  QVS_CSHAPELIST list = st_.List({{0, {s1}}, {1, {s2}}});
  qvSetShapeList(&list);
  QVS_MOTION* shape = st_.Motion({{st_.Track({{0, 0}, {10, 1}}, 0)}});
  QVS_CNK_MODEL model{};
  model.vlist = vl;
  cnkobj node = Node(&model);
  qvCnkDrawShapeMotion(&node, nullptr, shape, 0.0f, 5.0f, Draw);
  ASSERT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(g_callbacks, 1);
  const u32* v = vl + 2;
  const f32 want_pos[2][3] = {{1, 2, 3}, {15, 30, 45}};
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(AsF(v[i * 7 + k]), want_pos[i][k]) << i << "," << k;
  }
  EXPECT_FLOAT_EQ(AsF(v[4]), 1.0f);  // normals and colours as they were
  EXPECT_FLOAT_EQ(AsF(v[10]), 1.0f);
  EXPECT_EQ(v[6], 0x11223344u);
  EXPECT_EQ(v[13], 0x55667788u);

  // Frame 10 on keys 0 and 10 reproduces shape 2 exactly; frame 0 shape 1.
  qvCnkDrawShapeMotion(&node, nullptr, shape, 0.0f, 10.0f, Draw);
  EXPECT_FLOAT_EQ(AsF(v[7 + 2]), 60.0f);
  qvCnkDrawShapeMotion(&node, nullptr, shape, 0.0f, 0.0f, Draw);
  EXPECT_FLOAT_EQ(AsF(v[7 + 2]), 30.0f);
}

TEST_F(ShapeMotion, ColourBytesTruncate) {
  u32* vl = st_.Words(VertexList(35, {F(1), F(2), F(3), 0}));
  u32* s1 = st_.Words(ShapeBlock(QV_SHAPE_COL, {0x00FF00FF}));
  u32* s2 = st_.Words(ShapeBlock(QV_SHAPE_COL, {0xFF00FF00}));
  QVS_CSHAPELIST list = st_.List({{0, {s1}}, {0, {s2}}});
  qvSetShapeList(&list);
  QVS_MOTION* shape = st_.Motion({{st_.Track({{0, 0}, {10, 1}}, 0)}});
  QVS_CNK_MODEL model{};
  model.vlist = vl;
  cnkobj node = Node(&model);
  qvCnkDrawShapeMotion(&node, nullptr, shape, 0.0f, 5.0f, Draw);
  EXPECT_EQ(vl[5], 0x7F7F7F7Fu);
  EXPECT_FLOAT_EQ(AsF(vl[2]), 1.0f);  // position untouched by a colour-only shape
}

TEST_F(ShapeMotion, TracksOfOneGroupShareTheFirstTracksShapesAndRate) {
  u32* vl1 = st_.Words(VertexList(34, {0, 0, 0}));
  u32* vl2 = st_.Words(VertexList(34, {0, 0, 0}));
  u32* s1 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(0), F(0), F(0)}));
  u32* s2 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(10), F(0), F(0)}));
  QVS_CSHAPELIST list = st_.List({{3, {s1}}, {3, {s2}}});
  qvSetShapeList(&list);
  // The second node's track runs the other way, but its group was resolved by the first.
  QVS_MOTION* shape = st_.Motion({{st_.Track({{0, 0}, {10, 1}}, 0)}, {st_.Track({{0, 1}, {10, 0}}, 0)}});
  QVS_CNK_MODEL m1{}, m2{};
  m1.vlist = vl1;
  m2.vlist = vl2;
  cnkobj a = Node(&m1), b = Node(&m2);
  a.sibling = &b;
  qvCnkDrawShapeMotion(&a, nullptr, shape, 0.0f, 2.0f, Draw);
  EXPECT_FLOAT_EQ(AsF(vl1[2]), 2.0f);
  EXPECT_FLOAT_EQ(AsF(vl2[2]), 2.0f);
  // A new start resolves the groups again.
  qvCnkDrawShapeMotion(&b, nullptr, st_.Motion({{st_.Track({{0, 1}, {10, 0}}, 0)}}), 0.0f, 2.0f, Draw);
  EXPECT_FLOAT_EQ(AsF(vl2[2]), 8.0f);
}

TEST_F(ShapeMotion, FlaggedNodeIsDrawnAsItIsAndLeavesItsEntryToTheNext) {
  u32* vl1 = st_.Words(VertexList(34, {F(5), 0, 0}));
  u32* vl2 = st_.Words(VertexList(34, {F(5), 0, 0}));
  u32* s1 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(1), F(0), F(0)}));
  QVS_CSHAPELIST list = st_.List({{0, {s1}}});
  qvSetShapeList(&list);
  QVS_MOTION* shape = st_.Motion({{st_.Track({{0, 0}}, 0)}});
  QVS_CNK_MODEL m1{}, m2{};
  m1.vlist = vl1;
  m2.vlist = vl2;
  cnkobj a = Node(&m1), b = Node(&m2);
  a.evalflags = QV_EVAL_SHAPE_SKIP;
  a.sibling = &b;
  qvCnkDrawShapeMotion(&a, nullptr, shape, 0.0f, 0.0f, Draw);
  EXPECT_EQ(g_drawn.size(), 2u);
  EXPECT_FLOAT_EQ(AsF(vl1[2]), 5.0f);
  EXPECT_FLOAT_EQ(AsF(vl2[2]), 1.0f);
}

TEST_F(ShapeMotion, IdsAreBoundedAndTheWalkStopsAtTheListsEnd) {
  u32* s1 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(1), F(1), F(1), F(1), F(1), F(1)}));
  QVS_CSHAPELIST list = st_.List({{0, {s1}}, {300, {s1}}});  // shape 1's group lies past the cache
  qvSetShapeList(&list);
  struct Case {
    const char* what;
    std::vector<QVS_SHAPE_TRACK> tracks;
    bool morphed;
  };
  const Case cases[] = {
      {"shape id past the list", {st_.Track({{0, 2}}, 0)}, false},
      {"group id past the cache", {st_.Track({{0, 1}}, 0)}, false},
      {"second key's shape past the list", {st_.Track({{0, 0}, {1, 9}}, 0)}, false},
      {"three tracks on one chunk", {st_.Track({{0, 0}}, 0), st_.Track({{0, 0}}, 0), st_.Track({{0, 0}}, 0)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One vertex only: the shape's second entry finds no vertex to go to.
    u32* vl = st_.Words(VertexList(34, {F(7), F(7), F(7)}));
    QVS_CNK_MODEL model{};
    model.vlist = vl;
    cnkobj node = Node(&model);
    qvCnkDrawShapeMotion(&node, nullptr, st_.Motion({c.tracks}), 0.0f, 0.0f, Draw);
    EXPECT_FLOAT_EQ(AsF(vl[2]), c.morphed ? 1.0f : 7.0f);
    EXPECT_EQ(vl[5], 255u);  // the end chunk is not written over
    for (int k = 8; k < 11; ++k) EXPECT_FLOAT_EQ(AsF(vl[k]), -1.0f) << k;  // nor what lies past it
  }
}

TEST_F(ShapeMotion, LinkBlendsTwoShapeMotionsAndCallsNoCallback) {
  u32* vl = st_.Words(VertexList(34, {0, 0, 0}));
  u32* a1 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(0), F(0), F(0)}));
  u32* a2 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(10), F(0), F(0)}));
  u32* b1 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(100), F(0), F(0)}));
  u32* b2 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(200), F(0), F(0)}));
  QVS_CSHAPELIST la = st_.List({{0, {a1}}, {0, {a2}}});
  QVS_CSHAPELIST lb = st_.List({{0, {b1}}, {0, {b2}}});
  qvSetShapeList(&la);
  qvSetShapeLinkList(&lb);
  QVS_MOTION_LINK link{{st_.Motion({{st_.Track({{0, 0}, {10, 1}}, 0)}}),
                        st_.Motion({{st_.Track({{0, 0}, {10, 1}}, 0)}})},
                       {5.0f, 2.0f}};
  QVS_CNK_MODEL model{};
  model.vlist = vl;
  cnkobj node = Node(&model);
  qvCnkDrawShapeLink(&node, nullptr, &link, 0.25f, Draw);
  // 0.75 x 5 + 0.25 x 120
  EXPECT_FLOAT_EQ(AsF(vl[2]), 0.75f * 5.0f + 0.25f * 120.0f);
  EXPECT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(g_callbacks, 0);
}

TEST_F(ShapeMotion, MotionPosesTheTreeWhileTheShapeMorphs) {
  u32* vl = st_.Words(VertexList(34, {0, 0, 0}));
  u32* s1 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(3), F(0), F(0)}));
  QVS_CSHAPELIST list = st_.List({{0, {s1}}});
  qvSetShapeList(&list);
  QVS_CNK_MODEL model{};
  model.vlist = vl;
  cnkobj node = Node(&model);
  node.pos[0] = 1.0f;
  static f32 seen_x;
  qvSetMotionCallback([](cnkobj*) {
    f32 m[16];
    qvGetMatrix(m);
    seen_x = m[12];
  });
  QVS_KEY_F3 keys[] = {{0, {42, 0, 0}}};
  u32 entry[2] = {ee::Addr(keys), 1};
  QVS_MOTION motion{};
  motion.mdata = entry;
  motion.type = QV_MOTION_POS;
  motion.inp_fn = 1;
  qvCnkDrawShapeMotion(&node, &motion, st_.Motion({{st_.Track({{0, 0}}, 0)}}), 0.0f, 0.0f, Draw);
  EXPECT_FLOAT_EQ(seen_x, 42.0f);
  EXPECT_FLOAT_EQ(AsF(vl[2]), 3.0f);
  // Without a motion the node's own values pose it.
  qvCnkDrawShapeMotion(&node, nullptr, st_.Motion({{st_.Track({{0, 0}}, 0)}}), 0.0f, 0.0f, Draw);
  EXPECT_FLOAT_EQ(seen_x, 1.0f);
}

// Root R with child A (child A1) and A's sibling B, on a stack with room for two pushes: A1 is
// refused and skipped, neither drawn nor morphed, and still takes its shape entry, so B is morphed
// by its own (entry 3).
TEST_F(ShapeMotion, FullStackSkipsTheSubtreeWhoseNodesStillTakeTheirEntries) {
  u32* vl[4];
  QVS_CNK_MODEL models[4]{};
  cnkobj n[4];
  for (int i = 0; i < 4; ++i) {
    vl[i] = st_.Words(VertexList(34, {F(7), 0, 0}));
    models[i].vlist = vl[i];
    n[i] = Node(&models[i]);
  }
  n[0].child = &n[1];
  n[1].child = &n[2];
  n[1].sibling = &n[3];
  u32* s1 = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(1), F(0), F(0)}));
  QVS_CSHAPELIST list = st_.List({{0, {s1}}});
  qvSetShapeList(&list);
  QVS_MOTION* shape = st_.Motion({{}, {}, {st_.Track({{0, 0}}, 0)}, {st_.Track({{0, 0}}, 0)}});
  std::vector<u8> small(64 * 3 + 31);
  qvInitMatrix(small.data(), 3);
  testing::internal::CaptureStdout();
  qvCnkDrawShapeMotion(&n[0], nullptr, shape, 0.0f, 0.0f, Draw);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(g_drawn.size(), 3u);
  EXPECT_EQ(g_drawn[2], &models[3]);
  EXPECT_EQ(g_callbacks, 3);
  EXPECT_FLOAT_EQ(AsF(vl[2][2]), 7.0f);  // A1 untouched
  EXPECT_FLOAT_EQ(AsF(vl[3][2]), 1.0f);  // B morphed by entry 3
  EXPECT_EQ(_qv_stack_size_, 1);
  EXPECT_NE(out.find("qvCnkDrawShapeMotion : matrix stack full"), std::string::npos);
}

}  // namespace

namespace {

// Containers that know the sizes of shape data give them; the shape code then reads nothing
// outside them. Each fixture is one block of words laid out as its container holds it.
class ShapeExtents : public ShapeMotion {
 protected:
  // A one-vertex position chunk (position 7, 7, 7) on a node of its own.
  struct OneVertex {
    std::vector<u32> words = VertexList(34, {F(7), F(7), F(7)});
    QVS_CNK_MODEL model{};
    cnkobj node{};
    OneVertex() {
      model.vlist = words.data();
      node = Node(&model);
    }
    f32 X() const { return AsF(words[2]); }
  };

  // Shape motion data for one node: entry (tracks, 1) @0, track (keys, 1 key, entry ID) @8,
  // key (frame 0, shape 0) @16; 24 bytes.
  static void OneTrackData(std::vector<u32>& w, u16 entry = 0) {
    w.assign(6, 0);
    w[0] = ee::Addr(&w[2]);
    w[1] = 1;
    w[2] = ee::Addr(&w[4]);
    w[3] = 1u | static_cast<u32>(entry) << 16;
  }
  QVS_MOTION Motion(std::vector<u32>& data) {
    QVS_MOTION m{};
    m.mdata = data.data();
    m.nbFrame = 10;
    return m;
  }
  void SetUp() override {
    ShapeMotion::SetUp();
    // A shape list of one shape (group 0) whose entry 0 moves the position to (1, 0, 0).
    block_ = st_.Words(ShapeBlock(QV_SHAPE_POS, {F(1), F(0), F(0)}));
    list_ = st_.List({{0, {block_}}});
    qvSetShapeList(&list_);
  }
  u32* block_ = nullptr;
  QVS_CSHAPELIST list_{};
};

TEST_F(ShapeExtents, EntryCountLeavesNodesPastItUnmorphedForOneStart) {
  OneVertex a, b;
  a.node.sibling = &b.node;
  QVS_MOTION* shape = st_.Motion({{st_.Track({{0, 0}}, 0)}, {st_.Track({{0, 0}}, 0)}});
  qvSetShapeEntryCount(0, 1);
  qvCnkDrawShapeMotion(&a.node, nullptr, shape, 0.0f, 0.0f, Draw);
  EXPECT_FLOAT_EQ(a.X(), 1.0f);
  EXPECT_FLOAT_EQ(b.X(), 7.0f);  // past the count
  EXPECT_EQ(g_drawn.size(), 2u);  // still drawn
  qvSetShapeEntryCount(0, 0);
  OneVertex c;
  qvCnkDrawShapeMotion(&c.node, nullptr, shape, 0.0f, 0.0f, Draw);
  EXPECT_FLOAT_EQ(c.X(), 7.0f);
  // The count held for its start only.
  qvCnkDrawShapeMotion(&a.node, nullptr, shape, 0.0f, 0.0f, Draw);
  EXPECT_FLOAT_EQ(b.X(), 1.0f);
}

TEST_F(ShapeExtents, DataExtentRefusesEntriesTracksAndKeysNotWhollyInside) {
  struct Case {
    const char* what;
    u32 from, size;  // the extent, in bytes from the data's start
    bool morphed;
  };
  const Case cases[] = {
      {"all 24 bytes", 0, 24, true},
      {"the key's last byte outside", 0, 23, false},
      {"the key outside", 0, 16, false},
      {"the track's last byte outside", 0, 15, false},
      {"the entry alone inside", 0, 8, false},
      {"the entry's last byte outside", 0, 7, false},
      {"the entry before the extent", 8, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u32> data;
    OneTrackData(data);
    QVS_MOTION m = Motion(data);
    OneVertex v;
    qvSetShapeDataExtent(0, reinterpret_cast<u8*>(data.data()) + c.from, c.size);
    qvCnkDrawShapeMotion(&v.node, nullptr, &m, 0.0f, 0.0f, Draw);
    EXPECT_FLOAT_EQ(v.X(), c.morphed ? 1.0f : 7.0f);
    // The extent held for that start only.
    OneVertex again;
    qvCnkDrawShapeMotion(&again.node, nullptr, &m, 0.0f, 0.0f, Draw);
    EXPECT_FLOAT_EQ(again.X(), 1.0f);
  }
}

// The list as its container holds it: shape data block (header, 3 floats) @0, key group (cv list,
// group 0) @16, cv list (one cv: the block) @24; 28 bytes.
TEST_F(ShapeExtents, ListExtentRefusesGroupsCvsAndBlocksNotWhollyInside) {
  struct Case {
    const char* what;
    u16 entry;        // the track's entry ID
    u32 block_words;  // size the block's header claims
    u32 from, size;   // the extent
    bool morphed;
    u32 cvlist_at = 24;  // where the key group says the cv list lies
  };
  const Case cases[] = {
      {"all 28 bytes", 0, 3, 0, 28, true},
      {"entry ID past the cv list", 1, 3, 0, 28, false},
      {"the cv's last byte outside", 0, 3, 0, 27, false},
      {"the key group outside", 0, 3, 0, 23, false},
      {"the block's header before the extent", 0, 3, 4, 24, false},
      {"the block claims more words than lie inside", 0, 7, 0, 28, false},
      {"the cv list off a word", 0, 3, 0, 28, false, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u32> w(7, 0);
    w[0] = QV_SHAPE_POS | c.block_words << 16;
    w[1] = F(1);
    w[4] = ee::Addr(w.data()) + c.cvlist_at;
    w[6] = ee::Addr(&w[0]);
    QVS_CSHAPELIST list{};
    list.shapes = reinterpret_cast<QVS_CSHAPE_KEYGROUP*>(&w[4]);
    list.nbShape = 1;
    qvSetShapeList(&list);
    qvSetShapeListExtent(reinterpret_cast<u8*>(w.data()) + c.from, c.size);
    std::vector<u32> data;
    OneTrackData(data, c.entry);
    QVS_MOTION m = Motion(data);
    OneVertex v;
    qvCnkDrawShapeMotion(&v.node, nullptr, &m, 0.0f, 0.0f, Draw);
    EXPECT_FLOAT_EQ(v.X(), c.morphed ? 1.0f : 7.0f);
  }
  // Setting a list forgets the extent of the one before.
  std::vector<u32> data;
  OneTrackData(data);
  QVS_MOTION m = Motion(data);
  qvSetShapeListExtent(block_, 4);  // would refuse the block
  qvSetShapeList(&list_);
  OneVertex v;
  qvCnkDrawShapeMotion(&v.node, nullptr, &m, 0.0f, 0.0f, Draw);
  EXPECT_FLOAT_EQ(v.X(), 1.0f);
}

TEST_F(ShapeExtents, LinkListExtentBoundsTheSecondMotionsShapes) {
  QVS_CSHAPELIST link_list = st_.List({{0, {st_.Words(ShapeBlock(QV_SHAPE_POS, {F(3), F(0), F(0)}))}}});
  for (u32 size : {28u, 4u}) {
    SCOPED_TRACE(size);
    qvSetShapeLinkList(&link_list);
    // No extent, or one holding the block's header alone.
    if (size == 4) qvSetShapeLinkListExtent(link_list.shapes.get()->cvlist.get()->cv.get(), size);
    std::vector<u32> d0, d1;
    OneTrackData(d0);
    OneTrackData(d1);
    QVS_MOTION m0 = Motion(d0), m1 = Motion(d1);
    QVS_MOTION_LINK link{{&m0, &m1}, {0.0f, 0.0f}};
    OneVertex v;
    qvCnkDrawShapeLink(&v.node, nullptr, &link, 0.5f, Draw);
    // Half of shape 1 (x 1) and half of link shape 1 (x 3).
    EXPECT_FLOAT_EQ(v.X(), size == 4 ? 7.0f : 2.0f);
  }
}

TEST_F(ShapeExtents, VertexExtentStopsTheWalkAtAChunkNotWhollyInside) {
  // The chunk is its header word and four more: 20 bytes.
  struct Case {
    u32 size;
    bool morphed;
  };
  for (const Case c : {Case{20, true}, Case{19, false}, Case{3, false}}) {
    SCOPED_TRACE(c.size);
    std::vector<u32> data;
    OneTrackData(data);
    QVS_MOTION m = Motion(data);
    OneVertex v;
    qvSetShapeVertexExtent(v.words.data(), c.size);
    qvCnkDrawShapeMotion(&v.node, nullptr, &m, 0.0f, 0.0f, Draw);
    EXPECT_FLOAT_EQ(v.X(), c.morphed ? 1.0f : 7.0f);
    EXPECT_EQ(g_drawn.back(), &v.model);  // drawn either way
    // The extent held for that draw only.
    OneVertex again;
    qvCnkDrawShapeMotion(&again.node, nullptr, &m, 0.0f, 0.0f, Draw);
    EXPECT_FLOAT_EQ(again.X(), 1.0f);
  }
}

}  // namespace
