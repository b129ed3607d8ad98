// Renderer models: finds the GVMD payload of a VMDL container, relocates it once through its
// POF0 list and checks every pointer it holds, and the node services (count, motion callbacks, node-flag copies).
#include <cstring>
#include <span>
#include <unordered_set>

#include "dma/dma.h"
#include "gravenor/gv_collision.h"
#include "gravenor/gv_model.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "gv_container.h"

namespace {

constexpr u32 kInnerOffset = 16;  // the payload chunk's header follows the container's header

// The inner chunk header of a container, or null (misaligned: with the message).
KdChunk* FindInner(const void* chunk_data, const GvContainerKind& kind) {
  if ((ee::Addr(chunk_data) & 15) != 0) {
    KdRefusalPrint("%s", kind.align_message);
    return nullptr;
  }
  auto* outer = static_cast<KdChunk*>(const_cast<void*>(chunk_data));
  auto* inner = reinterpret_cast<KdChunk*>(reinterpret_cast<u8*>(outer) + kInnerOffset);
  if (outer->tag != KdTag(kind.outer) || outer->Extent() < kInnerOffset + KD_CHUNK_HEADER_SIZE) return nullptr;
  if (inner->tag != KdTag(kind.inner)) return nullptr;
  return inner;
}

}  // namespace

bool _gvLocateContainer(void* chunk_data, const GvContainerKind& kind, GvContainer* out) {
  KdChunk* inner = FindInner(chunk_data, kind);
  if (inner == nullptr) return false;
  const u64 outer_extent = static_cast<KdChunk*>(chunk_data)->Extent();
  const u64 inner_extent = inner->Extent();
  // The record, then the POF0 chunk after the payload, and its list, all inside the container.
  if (kInnerOffset + KD_CHUNK_HEADER_SIZE > outer_extent) return false;
  if (inner->headsize < KD_CHUNK_HEADER_SIZE || (inner->headsize & 3) != 0) return false;
  if (inner->headsize + kind.record_size > inner_extent) return false;
  const u64 pof0_at = kInnerOffset + inner_extent;
  if ((pof0_at & 3) != 0 || pof0_at + KD_CHUNK_HEADER_SIZE > outer_extent) return false;
  auto* pof0 = reinterpret_cast<KdChunk*>(static_cast<u8*>(chunk_data) + pof0_at);
  if (pof0->tag != KdTag("POF0") || (pof0->headsize & 3) != 0 || pof0->headsize < KD_CHUNK_HEADER_SIZE)
    return false;
  if (pof0_at + pof0->Extent() > outer_extent || pof0->size < 4) return false;
  u32* list = reinterpret_cast<u32*>(pof0->Payload());
  if (list[0] > pof0->size) return false;
  *out = GvContainer{inner, inner->Payload(), pof0, list};
  return true;
}

void* _gvCreateContainer(void* chunk_data, const GvContainerKind& kind) {
  GvContainer c;
  if (!_gvLocateContainer(chunk_data, kind, &c)) return nullptr;
  const bool was_resolved = (c.inner->systemflag & KD_CHUNK_SYSFLAG_RESOLVED) != 0;
  // Pointers live in the payload: a list naming a word of the chunk's own header (its sizes) would
  // corrupt the container, so it is refused like any other bad list.
  if (!was_resolved &&
      (c.list[0] < 4 ||
       !KdPOF0_Relocate(c.inner, c.inner->Extent(), reinterpret_cast<const u8*>(c.list) + 4, c.list[0] - 4,
                        KD_POF0_ZERO_ENDS, 1, c.inner->headsize)))
    return nullptr;
  if (kind.valid(c)) {
    c.inner->systemflag |= KD_CHUNK_SYSFLAG_RESOLVED;
    return c.record;
  }
  KdRefusalPrint("%s", kind.data_message);
  if (!was_resolved) KdPOF0_ManualControl(c.inner, c.list, 0);
  return nullptr;
}

namespace {

// A matrix store's source is 16 bits wide: a draw's node and work matrices are at most this many.
constexpr u64 kMaxMatrices = 0x10000;

// Checks a relocated model against its payload: every pointer names whole, aligned records after
// the model record with the counts it claims, node links name nodes, and cluster packets are DMA
// chains that stay inside the payload and return to their caller. The nodes are the one part
// written later (callbacks set a node's flag and parameter), so nothing else may share their
// bytes. Display and collision models differ only in their nodes' bodies.
class ModelCheck {
 public:
  explicit ModelCheck(const GvContainer& c)
      : e_{ee::Addr(c.record) + sizeof(GvModel), ee::Addr(c.inner) + c.inner->Extent()} {}

  bool Display(const GvModel& m) {
    if (!Nodes<GvTree>(m)) return false;
    if (!Optional(m.texture_list_opaque.get(), m.num_texture_list_opaque) ||
        !Optional(m.texture_list_trans.get(), m.num_texture_list_trans))
      return false;
    for (const GvTree& t : Trees<GvTree>(m)) {
      if (!Node(t) || !CheckBody(t.body_opaque.get()) || !CheckBody(t.body_trans.get())) return false;
    }
    return true;
  }

  bool Collision(const GvCollisionModel& m) {
    if (!Nodes<GvCollisionTree>(m)) return false;
    for (const GvCollisionTree& t : Trees<GvCollisionTree>(m)) {
      if (!Node(t) || !CheckBody(t.body.get())) return false;
    }
    return true;
  }

 private:
  template <class Tree, class Model>
  std::span<const Tree> Trees(const Model& m) const {
    return {m.tree_top.get() ? reinterpret_cast<const Tree*>(m.tree_top.get()) : nullptr, m.num_tree};
  }

  // The node array, then the postures (read for every node) and the matrix count of a draw.
  template <class Tree, class Model>
  bool Nodes(const Model& m) {
    const Tree* trees = Trees<Tree>(m).data();
    if (trees != nullptr || m.num_tree != 0) {
      if (!e_.Holds(trees, m.num_tree)) return false;
      nodes_lo_ = ee::Addr(trees);
      nodes_hi_ = nodes_lo_ + u64{m.num_tree} * sizeof(Tree);
    }
    if (u64{m.num_tree} + m.num_matrix_work > kMaxMatrices) return false;
    return m.num_tree == 0 ? Optional(m.posture_top.get(), 0) : Part(m.posture_top.get(), m.num_tree);
  }

  template <class Tree>
  bool Node(const Tree& t) {
    if (!Link(t.parent.get(), sizeof t) || !Link(t.child.get(), sizeof t) || !Link(t.sibling.get(), sizeof t))
      return false;
    if (!Optional(t.bone_list.get(), t.num_bone_list) || !Optional(t.bone_store.get(), t.num_bone_store))
      return false;
    const GvBoneStore* b = t.bone_store.get();
    for (u32 k = 0; b != nullptr && k < t.num_bone_store; ++k) {
      if (!Optional(b[k].initial_matrix.get(), 1)) return false;
    }
    return true;
  }

  // A body, its bounding points and its clusters with their matrix stores and packets.
  template <class B>
  bool CheckBody(const B* b) {
    if (b == nullptr) return true;
    if (!Part(b, 1)) return false;
    if (b->wrap_point.get() != nullptr &&
        (b->num_wrap_point > GV_BODY_WRAP_POINT_MAX || !Part(b->wrap_point.get(), b->num_wrap_point)))
      return false;
    const auto* clusters = b->cluster.get();
    if (!Optional(clusters, b->num_cluster)) return false;
    for (u32 k = 0; clusters != nullptr && k < b->num_cluster; ++k) {
      if (!Optional(clusters[k].store.get(), clusters[k].num_store)) return false;
      if (clusters[k].packet.get() != nullptr && !Chain(ee::Addr(clusters[k].packet.get()))) return false;
    }
    return true;
  }

  // Whole records inside the payload, clear of the nodes.
  template <class T>
  bool Part(const T* p, u64 count) const {
    if (!e_.Holds(p, count)) return false;
    const u64 a = ee::Addr(p);
    return a + count * sizeof(T) <= nodes_lo_ || a >= nodes_hi_;
  }
  template <class T>
  bool Optional(const T* p, u64 count) const {
    return p == nullptr || Part(p, count);
  }
  bool Quadwords(u64 addr, u64 count) const {
    return addr <= 0xFFFFFFFFu && Part(ee::Ptr<const GvVuMem>(static_cast<u32>(addr)), count);
  }
  // A node link: null or one of the nodes.
  bool Link(const void* p, u64 size) const {
    const u64 a = ee::Addr(p);
    return p == nullptr || (a >= nodes_lo_ && a < nodes_hi_ && (a - nodes_lo_) % size == 0);
  }

  // A cluster's packet, called from the draw's chain: its tags and the data they move lie in the
  // payload, it calls at most one level deeper (the DMA controller keeps two return addresses) and
  // ends with the RET back to the draw. A chain visits at most twice as many tags as the payload
  // holds quadwords, so a looping one is refused.
  bool Chain(u64 tag_at) {
    if (chains_.contains(tag_at)) return true;
    const u64 start = tag_at;
    u64 ret = 0;
    bool called = false;
    for (u64 steps = 0; steps <= (e_.hi - e_.lo) / 8; ++steps) {
      if (!Quadwords(tag_at, 1)) return false;
      const dma::Tag tag{*ee::Ptr<const u64>(static_cast<u32>(tag_at))};
      const u64 qwc = tag.Qwc(), after = tag_at + 16;
      u64 data = after, next = after + 16 * qwc;
      // An address with the scratchpad bit names the scratchpad, not the payload.
      const dma::TagId id = static_cast<dma::TagId>(tag.Id());
      if (tag.Spr() && (id == dma::kNext || id == dma::kRef || id == dma::kRefs || id == dma::kCall)) return false;
      switch (id) {
        case dma::kCnt:
          break;
        case dma::kNext:
          next = tag.Addr();
          break;
        case dma::kRef:
        case dma::kRefs:
          data = tag.Addr();
          next = after;
          break;
        case dma::kCall:
          if (called) return false;
          called = true;
          ret = next;
          next = tag.Addr();
          break;
        case dma::kRet:
          if (!called) {
            if (!Quadwords(data, qwc)) return false;
            chains_.insert(start);
            return true;
          }
          called = false;
          next = ret;
          break;
        default:  // REFE and END would end the whole draw's chain
          return false;
      }
      if (!Quadwords(data, qwc)) return false;
      tag_at = next;
    }
    return false;
  }

  GvExtent e_;
  u64 nodes_lo_ = 0, nodes_hi_ = 0;
  std::unordered_set<u64> chains_;  // packets already followed
};

bool ModelValid(const GvContainer& c) {
  ModelCheck check(c);
  const auto* m = static_cast<const GvModel*>(c.record);
  if ((m->flag >> 28) == 3) return check.Collision(*reinterpret_cast<const GvCollisionModel*>(m));
  return check.Display(*m);
}

constexpr GvContainerKind kModel = {"VMDL", "GVMD", "gravenor: data align error.", "gravenor: model data error.",
                                    sizeof(GvModel), ModelValid};

}  // namespace

// A container whose parts do not lie inside it has no version (its record may not be there).
unsigned GvmGetModelVersion(const void* chunk_data) {
  GvContainer c;
  if (!_gvLocateContainer(const_cast<void*>(chunk_data), kModel, &c)) return 0;
  return static_cast<const GvModel*>(c.record)->flag & 0xFF;
}

// Every pointer is checked on each call, resolved or not: a model file may carry the resolved
// flag itself, and its offsets would then be used as addresses.
GvModel* GvmCreateModel(void* chunk_data) { return static_cast<GvModel*>(_gvCreateContainer(chunk_data, kModel)); }

void GvmDestroyModel() {}

unsigned GvGetModelNodeCount(const GvModel* model) { return model->num_tree; }

int GvAddCallback(GvModel* model, unsigned node_num, unsigned param) {
  if (node_num >= model->num_tree) {
    KdErrorPrint("Cannot set callback.");
    return 0;
  }
  GvTree& t = model->tree_top.get()[node_num];
  t.system_flag |= GV_TREE_CALLBACK;
  t.user_param = param;
  return 1;
}

int GvDeleteCallback(GvModel* model, unsigned node_num) {
  if (node_num >= model->num_tree) {
    KdErrorPrint("Cannot delete callback.");
    return 0;
  }
  model->tree_top.get()[node_num].system_flag &= ~GV_TREE_CALLBACK;
  return 1;
}

// Node flags move in 8-byte units: callers pad their arrays to a multiple of 8 bytes.
void GvCopyNodeFlag(u8* dst, const u8* src, unsigned num) { std::memmove(dst, src, (num + 7) / 8 * 8); }

void GvBlendNodeFlag(u8* dst, const u8* src1, const u8* src2, unsigned num) {
  // A channel stays suppressed only when both motions suppress it.
  for (unsigned i = 0; i < (num + 7) / 8 * 8; ++i) dst[i] = src1[i] & src2[i];
}
