// Compiling chunk object trees into Direct blocks: trees built with the chunk-model writers,
// compiled, and the blocks read back field by field against layouts worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quova/qvChunk.h"
#include "quova/qvCnkDirect.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvContext.h"
#include "quova/qvMatrix.h"
#include "quova/xpsContext.h"
#include "support/formats/cnk_list_builder.h"
#include "support/formats/tree_builder.h"
#include "support/quova/chunk_scene.h"
#include "support/quova/context_reset.h"
#include "support/quova/texture_fixture.h"

namespace {

using fixture::PolygonList;
using fixture::StripSpec;
using fixture::TreeImage;
using fixture::VertexList;

u32 F(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

// A material channel of 0xFF as the material reader scales it.
const f32 kFull = 255 * 0.00392157f;

// Strip GIF tag high words: triangle strip with Gouraud and texture (0x1C) plus the strip's
// primitive flags, PRE, NREG 3; fans have PRIM bit 0, fog adds FGE (0x20).
constexpr u32 kHighOpaque = 0x300E4000;       // PRIM 0x1C
constexpr u32 kHighTrans = 0x302E4000;        // PRIM 0x5C (ABE)
constexpr u32 kHighOpaqueAa1 = 0x304E4000;    // PRIM 0x9C (AA1)
constexpr u32 kFanBit = 1u << 15;
constexpr u32 kFogBit = 0x20u << 15;

// The block: a quadword-aligned buffer in EE memory.
struct Block {
  std::vector<u128> q;
  explicit Block(u32 bytes) : q(bytes / 16 + 1) {}
  u8* bytes() { return reinterpret_cast<u8*>(q.data()); }
  QVS_DIRECT_HEAD* head() { return reinterpret_cast<QVS_DIRECT_HEAD*>(q.data()); }
  std::vector<u32> Words(u32 at, u32 count) {
    std::vector<u32> w(count);
    std::memcpy(w.data(), bytes() + at, 4 * count);
    return w;
  }
  u32 Word(u32 at) { return Words(at, 1)[0]; }
  f32 Float(u32 at) {
    f32 f;
    std::memcpy(&f, bytes() + at, 4);
    return f;
  }
};

// One strip packet as laid out by hand.
struct Piece {
  u32 at;        // byte offset in the block
  u32 num;       // vertices (even)
  u32 addr;      // VU1 unpack address
  u32 mark;      // head MARK; the tail carries mark + 1
  u32 high;      // strip GIF tag high word
  bool ret;      // last packet of its list
};

// One context record as laid out by hand.
struct Record {
  u32 at;
  u32 n;
  u32 texnum, unchanged;
  std::vector<u32> regs;  // A+D register addresses, in order
  u32 envmap, nmask;
};

class DirectCompile : public ::testing::Test {
 protected:
  void SetUp() override {
    quovatest::ResetContextImage();
    _qv_current_ctx_->_TEXLIST = &tex_.list;
    qvControl3D(0);
    _qv_direct_debug_ = 0;
    _qv_direct_consttexattr_and_ = _qv_direct_consttexattr_or_ = 0;
  }
  void TearDown() override {
    _qv_current_ctx_->_TEXLIST = nullptr;
    _qv_ctx_send_always_ = 0;
    _qv_direct_debug_ = 1;
    _qv_direct_consttexattr_and_ = _qv_direct_consttexattr_or_ = 0;
  }

  // Size pass, then the emit pass into a block of that size; returns the emitted bytes.
  u32 Compile(cnkobj* root, u32 flag, u32* size_out = nullptr) {
    const u32 size = qvCnkDirectObjectCompileSizePS2(root, flag);
    block_ = std::make_unique<Block>(size + 64);
    std::memset(block_->bytes(), 0xCD, size + 64);
    EXPECT_EQ(qvCnkDirectObjectCompilePS2(root, block_->bytes(), flag), block_->head());
    if (size_out) *size_out = size;
    const u32 emitted = EmittedBytes();
    EXPECT_LE(emitted, size) << "the size pass never counts less than the emit pass writes";
    return emitted;
  }
  // End of the block: after the last ret tag's packet, or after the end qw.
  u32 EmittedBytes() {
    const u32 trans = ee::Addr(block_->head()->trans.get()) - ee::Addr(block_->bytes());
    u32 at = trans + 16;
    if (!(block_->head()->flag & QV_DIRECT_HAS_TRANS)) return at + 16;
    for (;;) {
      const u32 tag = block_->Word(at);
      at += 16 + 16 * (tag & 0xFFFF);
      if ((tag >> 28) == 6) return at;
    }
  }

  void ExpectPiece(const Piece& p, u32 size) {
    Block& b = *block_;
    const u32 qwc = p.num * size;
    const u32 id = p.ret ? 0x60000000 : 0x10000000;
    SCOPED_TRACE(testing::Message() << "piece at " << p.at);
    EXPECT_EQ(b.Words(p.at, 8), (std::vector<u32>{id | (qwc + 5), 0, 0, 0x01000404, 0, 0, 0x07000000 | p.mark,
                                                  0x6C000000 | ((qwc + 3) << 16) | p.addr}));
    EXPECT_EQ(b.Words(p.at + 32, 4),
              (std::vector<u32>{p.num, 32 * p.num, p.high | kFanBit, p.high | kFanBit | kFogBit}));
    EXPECT_EQ(b.Words(p.at + 48, 8),
              (std::vector<u32>{0x8000 | p.num, p.high, 0x412, 0, 0x8000 | p.num, p.high | kFogBit, 0x412, 0}));
    const u32 tail = p.at + 80 + 16 * qwc;
    EXPECT_EQ(b.Words(tail, 4), (std::vector<u32>{0x07000000 | (p.mark + 1), 0x17000000, 0, 0}));
  }

  void ExpectRecord(const Record& r, u32 swap, u32 layout, const f32 colour[4]) {
    Block& b = *block_;
    SCOPED_TRACE(testing::Message() << "record at " << r.at);
    EXPECT_EQ(b.Words(r.at, 8),
              (std::vector<u32>{0x10000000 | (r.n + 6), 0, 0x11000000, 0x01000404, 0, 0, 0, 0x6C0001F0 | (r.n << 16)}));
    EXPECT_EQ(b.Words(r.at + 32, 4), (std::vector<u32>{r.texnum, r.unchanged, 0, 0}));
    if (r.n >= 2) {
      EXPECT_EQ(b.Words(r.at + 48, 4), (std::vector<u32>{0x8000 | (r.n - 2), 0x10000000, 0xE, 0}));
      for (u32 k = 0; k < r.regs.size(); ++k) EXPECT_EQ(b.Word(r.at + 64 + 16 * k + 8), r.regs[k]) << k;
    }
    const u32 q = r.at + 32 + 16 * r.n;
    EXPECT_EQ(b.Words(q, 4), (std::vector<u32>{0, 0, 0, 0x6C0101FF}));
    EXPECT_EQ(b.Words(q + 16, 4), (std::vector<u32>{F(colour[0]), F(colour[1]), F(colour[2]), F(colour[3])}));
    EXPECT_EQ(b.Words(q + 32, 4), (std::vector<u32>{0, 0, 0, 0x6C0103FF}));
    EXPECT_EQ(b.Words(q + 48, 4), (std::vector<u32>{layout, swap, r.envmap, r.nmask}));
    EXPECT_EQ(b.Words(q + 64, 4), (std::vector<u32>{0x15000000, 0x03000000, 0x02000200, 0x11000000}));
  }

  // Vertex record k of the piece at `piece` (layout size `size` qw), as 4 x size floats.
  std::vector<f32> Vertex(u32 piece, u32 k, u32 size) {
    std::vector<f32> v(4 * size);
    std::memcpy(v.data(), block_->bytes() + piece + 80 + 16 * size * k, 16 * size);
    return v;
  }

  chunktest::ChunkScene scene_;
  quovatest::TextureFixture tex_;
  std::unique_ptr<Block> block_;
};

// GS register addresses of context 1 in the context image's order.
const std::vector<u32> kAllSeven = {0x06, 0x14, 0x08, 0x34, 0x36, 0x42, 0x47};

// Two nodes: the root translated to (0, 0, 5) with model 0 (48 vertices with normals at (i, 0, 0),
// a material, texture 1 and one chunk of strips of 3 and 25 vertices), its child translated by
// (1, 0, 0) with model 1 (48 coloured vertices at (0, i, 0), a 48-vertex strip, and a translucent
// chunk of one 4-vertex strip).
struct TwoNodeTree {
  std::unique_ptr<TreeImage> tree;
  TwoNodeTree() {
    VertexList v0;
    v0.Chunk(41, 0, 0);
    for (int i = 0; i < 48; ++i) v0.VN({f32(i), 0, 0}, {0, 0, 2});
    VertexList v1;
    v1.Chunk(42, 0, 0);
    for (int i = 0; i < 48; ++i) v1.VND8({0, f32(i), 0}, {3, 0, 0}, 0x80FF4020);
    StripSpec s3{3, {}}, s25{25, {}}, s48{48, {}};
    for (s16 i = 0; i < 3; ++i) s3.entries.insert(s3.entries.end(), {s16(5 + i), s16(64 * (5 + i)), -128});
    for (s16 i = 0; i < 25; ++i) s25.entries.insert(s25.entries.end(), {s16(10 + i), s16(64 * (10 + i)), -128});
    for (s16 i = 0; i < 48; ++i) s48.entries.insert(s48.entries.end(), {i, 1024, 2048});
    PolygonList p0;
    p0.Material(0x11, 0, 0xFFFFFFFF).Texture(8, 0, 1).Strip(65, 0x00, {s3, s25});
    PolygonList p1;
    p1.Strip(66, 0x00, {s48}).Strip(64, 0x08, {{4, {0, 1, 2, 3}}});
    TreeImage::Node root{.flags = 0x06, .model = 0, .pos = {0, 0, 5}, .child = 1};
    TreeImage::Node child{.flags = 0x06, .model = 1, .pos = {1, 0, 0}};
    tree = std::make_unique<TreeImage>(
        std::vector<TreeImage::Node>{root, child},
        std::vector<TreeImage::ModelSpec>{{v0.Build(), p0.Build(), {0, 0, 0}, 1}, {v1.Build(), p1.Build(), {0, 0, 0}, 2}});
  }
  cnkobj* root() const { return tree->Root<cnkobj>(); }
};

TEST_F(DirectCompile, TwoNodeTreeLaysOutEveryPacketAsWorkedOut) {
  TwoNodeTree t;
  for (const u32 flag : {0x10u, 0x50u}) {
    SCOPED_TRACE(testing::Message() << "compile flag " << std::hex << flag);
    u32 size = 0;
    EXPECT_EQ(Compile(t.root(), flag, &size), 6896u);
    EXPECT_EQ(size, 6976u) << "seven registers counted for the record that carries two";
    Block& b = *block_;
    QVS_DIRECT_HEAD* h = b.head();
    const u32 base = ee::Addr(b.bytes());
    EXPECT_EQ(ee::Addr(h->data.get()), base + 48);
    EXPECT_EQ(ee::Addr(h->opaque.get()), base + 96);
    EXPECT_EQ(ee::Addr(h->trans.get()), base + 6272);
    EXPECT_EQ(h->flag, 3u);
    EXPECT_EQ(h->version, 0x10500u);
    EXPECT_EQ(h->nstrip, 6u);
    EXPECT_EQ(h->nvert, 86u);
    EXPECT_EQ(h->npolygon, 76u);
    EXPECT_FLOAT_EQ(h->center.x, 1.0f);
    EXPECT_FLOAT_EQ(h->center.y, 0.0f);
    EXPECT_FLOAT_EQ(h->center.z, 3.5f);
    EXPECT_FLOAT_EQ(h->r, 3.5f);
    EXPECT_EQ(b.Words(48, 12), (std::vector<u32>{0x50000000, base + 96, 0, 0, 0x50000000, base + 6272, 0, 0,
                                                 0x70000000, 0, 0, 0}));
    EXPECT_EQ(b.Words(96, 4), (std::vector<u32>{0x30000000, 0, 0, 0x07008000}));
    EXPECT_EQ(b.Words(6272, 4), (std::vector<u32>{0x30000000, 0, 0, 0x07008000}));

    const u32 swap = flag == 0x50 ? 2 : 0;
    const f32 white[4] = {kFull, kFull, kFull, kFull};
    const Record records[] = {
        {112, 9, 1, 0, kAllSeven, 0, 0xFFFFFFFF},
        {2704, 4, 1, 1, {0x06, 0x47}, 0, 0xFFFFFFFF},
        {6288, 9, 1, 0, kAllSeven, 1, 0xFFFFFFFF},
    };
    for (const Record& r : records) ExpectRecord(r, swap, 0, white);
    // TEST: depth test alone for the opaque chunks, alpha test too for the blended one whose
    // diffuse alpha is full.
    EXPECT_EQ(b.Word(112 + 64 + 16 * 6), 0x50002u);
    EXPECT_EQ(b.Word(2704 + 64 + 16), 0x50002u);
    EXPECT_EQ(b.Word(6288 + 64 + 16 * 6), 0x5000Du);
    const Piece pieces[] = {
        {368, 4, 0x000, 1, kHighOpaque, false},  {720, 24, 0x200, 3, kHighOpaque, false},
        {2352, 4, 0x000, 5, kHighOpaque, false}, {2880, 24, 0x000, 7, kHighOpaque, false},
        {4512, 26, 0x200, 9, kHighOpaque, true}, {6544, 4, 0x000, 11, kHighTrans, true},
    };
    for (const Piece& p : pieces) ExpectPiece(p, 4);

    // Vertex records (VNCT): root-frame position, unit normal, colour x diffuse, alpha 128 unless
    // the strip is blended, coordinates x 1/256 (type 65) or 1/1024 (type 66), none for type 64.
    const f32 c = 128 * kFull;
    const struct {
      u32 piece, k;
      std::vector<f32> v;
    } vertices[] = {
        {368, 0, {5, 0, 5, 1, 0, 0, 1, 0, c, c, c, 128, 1.25f, -0.5f, 1, 0}},
        {368, 3, {7, 0, 5, 1, 0, 0, 1, 0, c, c, c, 128, 1.75f, -0.5f, 1, 0}},  // filler
        {2352, 0, {32, 0, 5, 1, 0, 0, 1, 0, c, c, c, 128, 8.0f, -0.5f, 1, 0}},  // repeated
        {2352, 2, {34, 0, 5, 1, 0, 0, 1, 0, c, c, c, 128, 8.5f, -0.5f, 1, 0}},
        {2352, 3, {34, 0, 5, 1, 0, 0, 1, 0, c, c, c, 128, 8.5f, -0.5f, 1, 0}},  // filler
        {2880, 0, {1, 0, 5, 1, 1, 0, 0, 0, 127 * kFull, 32 * kFull, 16 * kFull, 128, 1, 2, 1, 0}},
        {4512, 0, {1, 22, 5, 1, 1, 0, 0, 0, 127 * kFull, 32 * kFull, 16 * kFull, 128, 1, 2, 1, 0}},
        {4512, 25, {1, 47, 5, 1, 1, 0, 0, 0, 127 * kFull, 32 * kFull, 16 * kFull, 128, 1, 2, 1, 0}},
        {6544, 1, {1, 1, 5, 1, 1, 0, 0, 0, 127 * kFull, 32 * kFull, 16 * kFull, 128 * kFull, 0, 0, 1, 0}},
    };
    for (const auto& v : vertices) {
      const std::vector<f32> got = Vertex(v.piece, v.k, 4);
      for (u32 i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got[i], v.v[i]) << v.piece << " vertex " << v.k << " word " << i;
    }
  }
}

TEST_F(DirectCompile, ReportLinesWhileTheDebugSwitchIsOn) {
  TwoNodeTree t;
  _qv_direct_debug_ = 1;
  testing::internal::CaptureStdout();
  const u32 size = qvCnkDirectObjectCompileSizePS2(t.root(), 0x10);
  Block b(size);
  qvCnkDirectObjectCompilePS2(t.root(), b.bytes(), 0x10);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Chunk Object Required Size : 00001B40 Bytes\n"
            "Chunk Object Compiled [00001AF0 Bytes]\n"
            "   Number of Nodes    : 2\n"
            "   Number of Strips   : 6\n"
            "   Number of Vertices : 86\n"
            "   Number of Polygons : 76\n"
            "   Model Clipping     : (1.000000,0.000000,3.500000),3.500000\n"
            "   Flag               : 00000003\n"
            "   Version            : 00010500\n\n");
  _qv_direct_debug_ = 0;
  testing::internal::CaptureStdout();
  qvCnkDirectObjectCompileSizePS2(t.root(), 0x10);
  qvCnkDirectObjectCompilePS2(t.root(), b.bytes(), 0x10);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DirectCompile, SizePassEqualsEmitWhenEveryRecordCarriesSevenRegisters) {
  TwoNodeTree t;
  _qv_ctx_send_always_ = 1;  // registers once marked stay in every record
  u32 size = 0;
  EXPECT_EQ(Compile(t.root(), 0x10, &size), size);
  EXPECT_EQ(size, 6976u);
  EXPECT_EQ(block_->Word(2704), 0x1000000Fu) << "the second record carries nine quadwords";
}

// A tree of one node (flags `flags`) holding one model.
std::unique_ptr<TreeImage> OneNode(const std::vector<u8>& vlist, const std::vector<u8>& plist, u32 flags = 0x07,
                                   std::array<f32, 3> center = {0, 0, 0}, f32 r = 1) {
  TreeImage::Node node{.flags = flags, .model = 0};
  TreeImage::ModelSpec m{vlist, plist, {center[0], center[1], center[2]}, r};
  return std::make_unique<TreeImage>(std::vector<TreeImage::Node>{node}, std::vector<TreeImage::ModelSpec>{m});
}

// Four vertices with normals at (i, 0, 0).
std::vector<u8> FourVertices() {
  VertexList v;
  v.Chunk(41, 0, 0);
  for (int i = 0; i < 4; ++i) v.VN({f32(i), 0, 0}, {0, 0, 1});
  return v.Build();
}

// Byte offsets of the packets of the list whose start is at `start`, up to its ret tag; context
// records are told from strip packets by their FLUSH.
struct ListPacket {
  u32 at;
  bool record;
};

class DirectCompileShapes : public DirectCompile {
 protected:
  std::vector<ListPacket> List(u32 start) {
    std::vector<ListPacket> out;
    for (u32 at = start + 16;;) {
      const u32 tag = block_->Word(at);
      out.push_back({at, block_->Word(at + 8) == 0x11000000});
      if ((tag >> 28) == 6 || out.size() > 64) return out;
      at += 16 + 16 * (tag & 0xFFFF);
    }
  }
  u32 TransAt() { return ee::Addr(block_->head()->trans.get()) - ee::Addr(block_->bytes()); }
};

struct ShapeCase {
  const char* what;
  std::unique_ptr<TreeImage> (*tree)();
  u32 flag;       // head flag
  u32 trans;      // translucent start offset
  u32 emitted;    // bytes
  u32 nstrip, nvert, npolygon;
  f32 cx, r;      // centre (cx, 0, 0) and radius
};

TEST_F(DirectCompileShapes, EmptyTranslucentOnlyHiddenAndUnitTrees) {
  const ShapeCase cases[] = {
      {"every strip blended",
       [] {
         PolygonList p;
         p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x08, {{4, {0, 1, 2, 3}}});
         return OneNode(FourVertices(), p.Build());
       },
       2, 112, 112 + 16 + 176 + 352, 1, 4, 2, 0, 1},
      {"no strip",
       [] {
         PolygonList p;
         p.Material(0x11, 0, 0xFFFFFFFF);
         return OneNode(FourVertices(), p.Build());
       },
       0, 112, 144, 0, 0, 0, 0, 1},
      {"every node hidden",
       [] {
         PolygonList p;
         p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
         return OneNode(FourVertices(), p.Build(), 0x0F);
       },
       0, 112, 144, 0, 0, 0, 0, 0},
      {"unit node with a model at (10, 0, 0)", [] { return OneNode({}, {}, 0x07, {10, 0, 0}, 1); }, 0, 112, 144, 0, 0,
       0, 5.5f, 5.5f},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto tree = c.tree();
    u32 size = 0;
    EXPECT_EQ(Compile(tree->Root<cnkobj>(), 0x10, &size), c.emitted);
    const QVS_DIRECT_HEAD* h = block_->head();
    EXPECT_EQ(h->flag, c.flag);
    EXPECT_EQ(TransAt(), c.trans);
    EXPECT_EQ(block_->Words(96, 4), (std::vector<u32>{0x30000000, 0, 0, 0x07008000})) << "opaque start";
    EXPECT_EQ(block_->Words(c.trans, 4), (std::vector<u32>{0x30000000, 0, 0, 0x07008000})) << "translucent start";
    if (!(c.flag & QV_DIRECT_HAS_TRANS)) {
      EXPECT_EQ(block_->Words(c.trans + 16, 4), (std::vector<u32>{0x70000000, 0, 0, 0})) << "end qw";
      EXPECT_EQ(size, c.emitted);
    } else {
      const std::vector<ListPacket> list = List(c.trans);
      ASSERT_EQ(list.size(), 2u);
      EXPECT_TRUE(list[0].record);
      EXPECT_EQ(block_->Word(list[1].at), 0x60000015u) << "the last packet returns";
    }
    EXPECT_EQ(std::vector<u32>({h->nstrip, h->nvert, h->npolygon}), std::vector<u32>({c.nstrip, c.nvert, c.npolygon}));
    EXPECT_FLOAT_EQ(h->center.x, c.cx);
    EXPECT_FLOAT_EQ(h->center.y, 0);
    EXPECT_FLOAT_EQ(h->center.z, 0);
    EXPECT_FLOAT_EQ(h->r, c.r);
  }
}

// A model without normals makes every later strip of the compile unlit; a strip that ignores
// light is unlit on its own.
TEST_F(DirectCompileShapes, PositionOnlyVerticesUnlightLaterStrips) {
  VertexList pv;
  pv.Chunk(34, 0, 0).V({0, 0, 0}).V({1, 0, 0}).V({0, 1, 0}).V({1, 1, 0});
  PolygonList lit;
  lit.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{4, {0, 1, 2, 3}}}).Strip(64, 0x01, {{4, {0, 1, 2, 3}}});
  PolygonList plain;
  plain.Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
  TreeImage tree({{.flags = 7, .model = 0, .sibling = 1}, {.flags = 7, .model = 1, .sibling = 2}, {.flags = 7, .model = 0}},
                 {{FourVertices(), lit.Build(), {0, 0, 0}, 1}, {pv.Build(), plain.Build(), {0, 0, 0}, 1}});
  Compile(tree.Root<cnkobj>(), 0x10);
  std::vector<u32> masks;
  for (const ListPacket& p : List(96))
    if (p.record) masks.push_back(block_->Word(p.at + 92 + 16 * ((block_->Word(p.at) & 0xFFFF) - 6)));
  EXPECT_EQ(masks, (std::vector<u32>{0xFFFFFFFF, 0, 0, 0, 0}));
}

// Every layout: the record size in the tags and the strip commands, and one vertex record.
TEST_F(DirectCompileShapes, VertexLayoutsOfTheCompileFlag) {
  VertexList v;
  v.Chunk(42, 0, 0);
  for (int i = 0; i < 4; ++i) v.VND8({f32(i), 0, 0}, {0, 2, 0}, 0x80FF4020);
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Strip(65, 0x00, {{4, {0, 0, 0, 1, 256, 512, 2, 0, 0, 3, 0, 0}}});
  auto tree = OneNode(v.Build(), p.Build());
  const f32 r = 127 * kFull, g = 32 * kFull, b = 16 * kFull;
  const struct {
    u32 flag, layout, size;
    std::vector<f32> vertex1;
  } cases[] = {
      {0x10, 0, 4, {1, 0, 0, 1, 0, 1, 0, 0, r, g, b, 128, 1, 2, 1, 0}},
      {0x14, 1, 3, {1, 0, 0, 1, 0, 1, 0, 0, 1, 2, 1, 0}},
      {0x18, 2, 3, {1, 0, 0, 1, r, g, b, 64, 1, 2, 1, 0}},  // the vertex's own alpha, halved
      {0x1C, 3, 2, {1, 0, 0, 1, 1, 2, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << std::hex << c.flag);
    Compile(tree->Root<cnkobj>(), c.flag);
    const std::vector<ListPacket> list = List(96);
    ASSERT_EQ(list.size(), 2u);
    const u32 n = (block_->Word(list[0].at) & 0xFFFF) - 6;
    EXPECT_EQ(block_->Word(list[0].at + 32 + 16 * n + 48), c.layout);
    EXPECT_EQ(block_->Word(list[1].at), 0x60000000 | (4 * c.size + 5));
    EXPECT_EQ(block_->Word(list[1].at + 28), 0x6C000000 | ((4 * c.size + 3) << 16));
    const std::vector<f32> got = Vertex(list[1].at, 1, c.size);
    for (u32 i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.vertex1[i]) << i;
  }
}

// Compile flags 0x100 (antialiasing for strips that do not blend) and 0x200 (every strip opaque:
// no ABE, no material alpha, but the pixel test still follows the strip's own blend flag).
TEST_F(DirectCompileShapes, AntialiasAndAllOpaqueFlags) {
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{4, {0, 1, 2, 3}}}).Strip(64, 0x08, {{4, {0, 1, 2, 3}}});
  auto tree = OneNode(FourVertices(), p.Build());
  const struct {
    u32 flag;
    u32 head_flag;
    u32 opaque_high;      // high word of the first strip's GIF tag
    u32 blended_high;     // the blended strip's, wherever it went
    f32 blended_alpha;    // its vertex alpha
    u32 blended_in;       // list start of the blended strip
  } cases[] = {
      {0x10, 3, kHighOpaque, kHighTrans, 128 * kFull, 1},
      {0x110, 3, kHighOpaqueAa1, kHighTrans, 128 * kFull, 1},
      {0x210, 1, kHighOpaque, kHighOpaque, 128, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << std::hex << c.flag);
    Compile(tree->Root<cnkobj>(), c.flag);
    EXPECT_EQ(block_->head()->flag, c.head_flag);
    const std::vector<ListPacket> opaque = List(96);
    EXPECT_EQ(block_->Word(opaque[1].at + 52), c.opaque_high);
    const std::vector<ListPacket> blended = c.blended_in ? List(TransAt()) : opaque;
    ASSERT_GE(blended.size(), 2u);
    const ListPacket& rec = blended[blended.size() - 2];
    const ListPacket& strip = blended.back();
    ASSERT_TRUE(rec.record);
    EXPECT_EQ(block_->Word(strip.at + 52), c.blended_high);
    EXPECT_FLOAT_EQ(Vertex(strip.at, 0, 4)[11], c.blended_alpha);
    const u32 n = (block_->Word(rec.at) & 0xFFFF) - 6;
    EXPECT_EQ(block_->Word(rec.at + 32 + 16 * (n - 1)), 0x5000Du) << "alpha test for the blended strip";
  }
}

// Without compile flag 0x10 a strip ends with FLUSH, continue, FLUSHE, and only the heads take
// marks.
TEST_F(DirectCompileShapes, TailsWithoutTheMarkFlag) {
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{4, {0, 1, 2, 3}}}).Strip(64, 0x08, {{4, {0, 1, 2, 3}}});
  auto tree = OneNode(FourVertices(), p.Build());
  Compile(tree->Root<cnkobj>(), 0x00);
  const u32 opaque = List(96)[1].at;
  const u32 trans = List(TransAt())[1].at;
  EXPECT_EQ(block_->Words(opaque + 80 + 16 * 16, 4), (std::vector<u32>{0x11000000, 0x17000000, 0x10000000, 0}));
  EXPECT_EQ(block_->Word(opaque + 24), 0x07000001u);
  EXPECT_EQ(block_->Word(trans + 24), 0x07000002u);
}

// Compile flag 0x80: texture chunks take their attribute bits from the constant masks.
TEST_F(DirectCompileShapes, ConstantTextureAttributes) {
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Texture(8, 0x30, 0x0001).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
  auto tree = OneNode(FourVertices(), p.Build());
  const struct {
    u32 flag, and_mask, or_mask;
    u64 clamp;
  } cases[] = {
      {0x10, 0, 0, 5},              // the chunk's own clamp in both directions
      {0x90, 0, 0, 0},              // masked away: repeat
      {0x90, 0xFFFF, 0, 5},         // kept
      {0x90, 0, 0x3000, 5},         // merged in
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flag << " " << c.and_mask << " " << c.or_mask);
    _qv_direct_consttexattr_and_ = c.and_mask;
    _qv_direct_consttexattr_or_ = c.or_mask;
    Compile(tree->Root<cnkobj>(), c.flag);
    const u32 rec = List(96)[0].at;
    EXPECT_EQ(block_->Word(rec + 32), 1u) << "texture number";
    ASSERT_EQ(block_->Word(rec + 64 + 16 * 2 + 8), 0x08u) << "CLAMP pair";
    EXPECT_EQ(block_->Word(rec + 64 + 16 * 2), c.clamp);
  }
}

// Node scale and rotation reach the vertices (scaled, then turned) and the sphere: each model's
// radius grows by the largest scale along its node path.
TEST_F(DirectCompileShapes, NodeScaleAndRotationAppliedAtCompileTime) {
  VertexList v;
  v.Chunk(41, 0, 0).VN({1, 0, 0}, {1, 0, 0}).VN({0, 1, 0}, {0, 0, 1}).VN({0, 0, 1}, {0, 1, 0});
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{3, {0, 1, 2}}});
  // Root: scale 2, half a turn about Z; child: scale (1, 3, 1) on top, no lists.
  TreeImage tree({{.flags = 0, .model = 0, .ang = {0, 0, 32768}, .scl = {2, 2, 2}, .child = 1},
                  {.flags = 0x03, .model = 1, .scl = {1, 3, 1}}},
                 {{v.Build(), p.Build(), {1, 0, 0}, 1}, {{}, {}, {0, 1, 0}, 0.5f}});
  Compile(tree.Root<cnkobj>(), 0x10);
  const u32 strip = List(96)[1].at;
  const std::vector<f32> v0 = Vertex(strip, 0, 4), v1 = Vertex(strip, 1, 4);
  const f32 want0[8] = {-2, 0, 0, 1, -1, 0, 0, 0};
  const f32 want1[8] = {0, -2, 0, 1, 0, 0, 1, 0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(v0[i], want0[i], 1e-5f) << i;
    EXPECT_NEAR(v1[i], want1[i], 1e-5f) << i;
  }
  // Spheres (-2, 0, 0) r 2 and (0, -6, 0) r 3 with the origin: box x -4..3, y -9..2, z -3..3.
  const QVS_DIRECT_HEAD* h = block_->head();
  EXPECT_NEAR(h->center.x, -0.5f, 1e-5f);
  EXPECT_NEAR(h->center.y, -3.5f, 1e-5f);
  EXPECT_NEAR(h->center.z, 0.0f, 1e-5f);
  EXPECT_NEAR(h->r, 5.5f, 1e-5f);
}

// A full matrix stack refuses a node's push: the node and its subtree are left out, once
// reported, and the size pass agrees.
TEST_F(DirectCompileShapes, RefusedPushSkipsTheSubtree) {
  alignas(32) static u8 small_stack[64 * 2 + 32];
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{4, {0, 1, 2, 3}}});
  // Root: posed, so it needs a push; its sibling is a unit node drawn on the compile's matrix.
  TreeImage tree({{.flags = 0x06, .model = 0, .pos = {0, 0, 5}, .child = 2, .sibling = 1}, {.flags = 7, .model = 0},
                  {.flags = 7, .model = 0}},
                 {{FourVertices(), p.Build(), {0, 0, 0}, 1}});
  qvInitMatrix(small_stack, 2);  // the compile's own push fills it
  _qv_direct_debug_ = 0;
  testing::internal::CaptureStdout();
  u32 size = 0;
  const u32 emitted = Compile(tree.Root<cnkobj>(), 0x10, &size);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "qvCnkDirectObjectCompileSizePS2 : matrix stack full, subtree skipped\n"
                 "qvCnkDirectObjectCompilePS2 : matrix stack full, subtree skipped\n");
  EXPECT_EQ(emitted, 112u + 176 + 352 + 32);
  EXPECT_EQ(size, 112u + 256 + 352 + 32);
  EXPECT_EQ(block_->head()->nstrip, 1u);
  EXPECT_FLOAT_EQ(Vertex(List(96)[1].at, 1, 4)[2], 0.0f) << "drawn on the root frame";
  EXPECT_EQ(_qv_stack_size_, 1) << "the stack is left as found";
}

// A vertex chunk reaching past the work buffer is skipped; a strip vertex naming an entry past it
// is written from a zero entry, keeping the packet's layout.
TEST_F(DirectCompileShapes, EntriesOutsideTheWorkBufferAreRefused) {
  const u32 entries = _qv_vertex_buf_size_ / 64;
  auto* buf = static_cast<f32*>(_qv_vertex_buf_);
  const f32 sentinel[4] = {7, 7, 7, 1};
  std::memcpy(buf + 16 * (entries - 2), sentinel, sizeof(sentinel));
  VertexList v;
  v.Chunk(41, 0, 0);
  for (int i = 0; i < 4; ++i) v.VN({f32(i), 0, 0}, {0, 0, 1});
  v.Chunk(41, 0, s16(entries - 2));
  for (int i = 0; i < 4; ++i) v.VN({9, 9, 9}, {0, 0, 1});
  PolygonList p;
  p.Material(0x11, 0, 0xFFFFFFFF).Strip(64, 0x00, {{4, {0, s16(entries - 2), s16(entries + 100), 3}}});
  auto tree = OneNode(v.Build(), p.Build());
  EXPECT_EQ(Compile(tree->Root<cnkobj>(), 0x10), 112u + 176 + 352 + 32);
  const u32 strip = List(96)[1].at;
  const std::vector<f32> kept = Vertex(strip, 1, 4);
  EXPECT_EQ(std::vector<f32>(kept.begin(), kept.begin() + 4), (std::vector<f32>{7, 7, 7, 1}))
      << "the chunk past the buffer wrote nothing";
  EXPECT_EQ(Vertex(strip, 2, 4), (std::vector<f32>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 1, 0}));
  EXPECT_FLOAT_EQ(Vertex(strip, 3, 4)[0], 3.0f);
}

}  // namespace
