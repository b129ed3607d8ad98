// Harness: shape motions and shape links drawn over a small object tree whose chunk models'
// vertex lists come from the input, with shape motion data and shape lists from the input.
//
// Input: mode, node count, frame, rate; per node its flags, links and model; then blocks, each
// as its container holds it after relocation: size, bytes, and the words the relocation list
// names (offsets from the block's start, turned into addresses as the loader does). The blocks
// are the models' vertex lists, shape motion 0, shape list 0 and, for a link, shape motion 1 and
// shape list 1. A shape list block starts with its QVS_CSHAPELIST. The harness gives the library
// every block's extent, as the containers do, and may give entry counts (from the input, so
// possibly wrong).
#include <cstring>
#include <vector>

#include "fuzz.h"
#include "quova/qvChunk.h"
#include "quova/qvMatrix.h"
#include "quova/qv_shape.h"

void FuzzSetUp() {}

namespace {

constexpr u32 kMaxNodes = 16;
constexpr u32 kMaxModels = 4;
constexpr u32 kMaxBlockWords = 1024;

u32 g_draws = 0;
int Draw(QVS_CNK_MODEL*) {
  ++g_draws;
  return 0;
}

// One relocated block of words, exactly its size long in EE memory.
struct Block {
  std::vector<u32> words;

  void Read(fuzz::Reader& in) {
    const u32 n = in.U16() % (kMaxBlockWords + 1);
    words.assign(n, 0);
    for (u32& w : words) w = in.U32();
    const u32 relocs = in.U8();
    for (u32 i = 0; i < relocs; ++i) {
      const u16 at = in.U16();
      if (n != 0) words[at % n] += ee::Addr(words.data());
    }
  }
  void* Data() { return words.empty() ? nullptr : words.data(); }
  u32 Bytes() const { return static_cast<u32>(words.size() * 4); }
};

struct ShapeData {
  Block motion_block, list_block;
  QVS_MOTION motion{};
  QVS_CSHAPELIST empty_list{};

  QVS_MOTION* Read(fuzz::Reader& in, int slot, bool count_given) {
    motion.nbFrame = in.U8();
    motion_block.Read(in);
    list_block.Read(in);
    motion.mdata = motion_block.Data();
    qvSetShapeDataExtent(slot, motion_block.Data(), motion_block.Bytes());
    if (count_given) qvSetShapeEntryCount(slot, in.U8());
    return &motion;
  }
  // The list heads its block; a block too short for it gives an empty list.
  QVS_CSHAPELIST* List() {
    if (list_block.Bytes() < sizeof(QVS_CSHAPELIST)) return &empty_list;
    return reinterpret_cast<QVS_CSHAPELIST*>(list_block.Data());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  const u8 mode = in.U8();
  const u32 n = in.U8() % kMaxNodes + 1;
  const f32 frame = in.F32();
  const f32 rate = in.F32();

  // Each node linked at most once: the tree fuzz covers looping and shared links.
  std::vector<QVS_CNK_MODEL> models(kMaxModels);
  std::vector<cnkobj> nodes(n);
  std::vector<bool> linked(n, false);
  linked[0] = true;
  auto link = [&](u8 to) -> cnkobj* {
    if (to >= n || linked[to]) return nullptr;
    linked[to] = true;
    return &nodes[to];
  };
  for (u32 i = 0; i < n; ++i) {
    cnkobj& o = nodes[i];
    o = cnkobj{};
    o.evalflags = in.U16();
    o.child = link(in.U8());
    o.sibling = link(in.U8());
    const u8 m = in.U8();
    if (m < kMaxModels) o.model = &models[m];
    o.scl[0] = o.scl[1] = o.scl[2] = 1.0f;
  }
  // The models' vertex lists, one after another in one block at word offsets from the input.
  Block vertices;
  vertices.Read(in);
  for (QVS_CNK_MODEL& m : models) {
    const u16 at = in.U16();
    if (vertices.Bytes() != 0) m.vlist = vertices.words.data() + at % vertices.words.size();
  }
  std::vector<u8> stack(64 * 34 + 31);
  qvInitMatrix(stack.data(), 34);
  g_draws = 0;

  // The morph writes vertex lists only: the shape lists must come out as they went in.
  ShapeData a, b;
  const bool counts = mode & 2;
  if (!(mode & 1)) {
    QVS_MOTION* shape = a.Read(in, 0, counts);
    qvSetShapeList(a.List());
    qvSetShapeListExtent(a.list_block.Data(), a.list_block.Bytes());
    const std::vector<u32> before = a.list_block.words;
    qvSetShapeVertexExtent(vertices.Data(), vertices.Bytes());
    qvCnkDrawShapeMotion(&nodes[0], nullptr, (mode & 4) ? nullptr : shape, 0.0f, frame, Draw);
    FUZZ_CHECK(a.list_block.words == before);
  } else {
    QVS_MOTION* m0 = a.Read(in, 0, counts);
    QVS_MOTION* m1 = b.Read(in, 1, counts);
    qvSetShapeList(a.List());
    qvSetShapeListExtent(a.list_block.Data(), a.list_block.Bytes());
    qvSetShapeLinkList(b.List());
    qvSetShapeLinkListExtent(b.list_block.Data(), b.list_block.Bytes());
    const std::vector<u32> before0 = a.list_block.words, before1 = b.list_block.words;
    QVS_MOTION_LINK link{{m0, m1}, {frame, rate}};
    qvSetShapeVertexExtent(vertices.Data(), vertices.Bytes());
    qvCnkDrawShapeLink(&nodes[0], nullptr, (mode & 4) ? nullptr : &link, rate, Draw);
    FUZZ_CHECK(a.list_block.words == before0 && b.list_block.words == before1);
  }
  // A count or extent that no start took (no shape motion drawn) is not left for the next input.
  for (int slot = 0; slot < 2; ++slot) {
    qvSetShapeEntryCount(slot, QV_MOTION_NODES_UNKNOWN);
    qvSetShapeDataExtent(slot, nullptr, 0);
  }
  FUZZ_CHECK(_qv_stack_size_ == 1);  // every push popped
  FUZZ_CHECK(g_draws <= n);
  // Nothing of this input's data stays reachable from the library.
  qvSetShapeList(nullptr);
  qvSetShapeLinkList(nullptr);
  return 0;
}
