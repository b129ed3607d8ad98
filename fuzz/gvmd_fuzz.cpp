// Harness: a renderer model container (VMDL/GVMD with its POF0 list) as read from the disc,
// relocated and checked by GvmCreateModel; a model it accepts is used as the model container layer
// and the drawers use it: every node, posture, texture list, body, wrap point, cluster, matrix
// store, bone list and bone store read, every cluster packet followed as the DMA controller would
// follow it, callbacks set and cleared on every node, node and skeleton matrices made.
//
// The harness states the loader's promise: everything an accepted model names lies inside the
// file, and a refused file is left as it was loaded.
#include <cstring>
#include <vector>

#include "dma/dma.h"
#include "fuzz.h"
#include "gravenor/gv_collision.h"
#include "gravenor/gv_draw.h"
#include "gravenor/gv_model.h"
#include "kaldo/kd_chunk.h"

void FuzzSetUp() {}

namespace {

constexpr u32 kMaxNodesUsed = 4096;  // larger models are checked but not posed

// The bytes of the input; every read of an accepted model goes through here.
struct File {
  const u8* lo;
  const u8* hi;
  u32 sum = 0;

  template <class T>
  const T* Read(const T* p, u64 count) {
    if (p == nullptr) return nullptr;
    const auto* b = reinterpret_cast<const u8*>(p);
    FUZZ_CHECK(b >= lo && b <= hi && count <= static_cast<u64>(hi - b) / sizeof(T));
    for (u64 i = 0; i < count * sizeof(T); ++i) sum += b[i];
    return p;
  }

  // A cluster packet, tag by tag as a CALL from the draw's chain runs it (one more level of CALL
  // allowed), to the RET that returns to the draw.
  void Packet(const void* packet) {
    if (packet == nullptr) return;
    u32 at = ee::Addr(packet), ret = 0;
    int depth = 0;
    for (;;) {
      const dma::Tag tag{*Read(ee::Ptr<const u64>(at), 2)};
      const u32 qwc = tag.Qwc(), after = at + 16;
      u32 data = after;
      // The controller reads the scratchpad for an address with the scratchpad bit.
      FUZZ_CHECK(!tag.Spr() || tag.Id() == dma::kCnt || tag.Id() == dma::kRet);
      switch (tag.Id()) {
        case dma::kCnt: at = after + 16 * qwc; break;
        case dma::kNext: at = tag.Addr(); break;
        case dma::kRef:
        case dma::kRefs: data = tag.Addr(); at = after; break;
        case dma::kCall: FUZZ_CHECK(depth++ == 0); ret = after + 16 * qwc; at = tag.Addr(); break;
        case dma::kRet: at = depth-- == 0 ? 0 : ret; break;
        default: fuzz::Fail("a packet ends the draw's chain");
      }
      Read(ee::Ptr<const u64>(data), 2 * u64{qwc});
      if (depth < 0) return;
    }
  }

  template <class Cluster>
  void Body(const u32* body_words) {
    if (body_words == nullptr) return;
    struct B {
      u32 num_wrap_point;
      ee::Ptr32<KdPoint> wrap_point;
      u32 num_cluster;
      ee::Ptr32<Cluster> cluster;
    };
    const B* b = Read(reinterpret_cast<const B*>(body_words), 1);
    Read(b->wrap_point.get(), b->num_wrap_point);
    const Cluster* c = Read(b->cluster.get(), b->num_cluster);
    for (u32 k = 0; c != nullptr && k < b->num_cluster; ++k) {
      Read(c[k].store.get(), c[k].num_store);
      Packet(c[k].packet.get());
    }
  }

  template <class Tree>
  void Node(const Tree& t, const Tree* trees, u32 num_tree) {
    for (const Tree* link : {t.parent.get(), t.child.get(), t.sibling.get()})
      FUZZ_CHECK(link == nullptr || (link >= trees && link < trees + num_tree));
    Read(t.bone_list.get(), t.num_bone_list);
    const GvBoneStore* s = Read(t.bone_store.get(), t.num_bone_store);
    for (u32 k = 0; s != nullptr && k < t.num_bone_store; ++k) Read(s[k].initial_matrix.get(), 1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EeCopy img(data, size);
  const std::vector<u8> loaded(img.Data(), img.Data() + img.Size());
  if (img.Size() < 48) return 0;  // both chunk headers
  // The container layer hands over a whole container: the file it loaded holds the extent the
  // outer chunk claims.
  if (reinterpret_cast<const KdChunk*>(img.Data())->Extent() > img.Size()) return 0;
  (void)GvmGetModelVersion(img.Data());
  GvModel* m = GvmCreateModel(img.Data());
  if (m == nullptr) {
    FUZZ_CHECK(std::memcmp(img.Data(), loaded.data(), loaded.size()) == 0);
    return 0;
  }
  FUZZ_CHECK(GvmCreateModel(img.Data()) == m);  // relocated once, accepted again

  File f{img.Data(), img.Data() + img.Size()};
  f.Read(m, 1);
  const bool collision = (m->flag >> 28) == 3;
  const u32 n = m->num_tree;
  f.Read(m->posture_top.get(), n);
  if (collision) {
    auto* cm = reinterpret_cast<GvCollisionModel*>(m);
    const GvCollisionTree* trees = f.Read(cm->tree_top.get(), n);
    for (u32 i = 0; i < n; ++i) {
      f.Node(trees[i], trees, n);
      f.Body<GvCollisionCluster>(reinterpret_cast<const u32*>(trees[i].body.get()));
    }
  } else {
    const GvTree* trees = f.Read(m->tree_top.get(), n);
    f.Read(m->texture_list_opaque.get(), m->num_texture_list_opaque);
    f.Read(m->texture_list_trans.get(), m->num_texture_list_trans);
    for (u32 i = 0; i < n; ++i) {
      f.Node(trees[i], trees, n);
      f.Body<GvCluster>(reinterpret_cast<const u32*>(trees[i].body_opaque.get()));
      f.Body<GvCluster>(reinterpret_cast<const u32*>(trees[i].body_trans.get()));
    }
  }

  // Callbacks write into the nodes; the model must still be the one the loader accepted.
  FUZZ_CHECK(GvGetModelNodeCount(m) == n);
  if (n > kMaxNodesUsed) return 0;
  for (u32 i = 0; i < n; ++i) FUZZ_CHECK(GvAddCallback(m, i, i) == 1);
  FUZZ_CHECK(GvmCreateModel(img.Data()) == m);
  for (u32 i = 0; i < n; ++i) FUZZ_CHECK(GvDeleteCallback(m, i) == 1);
  FUZZ_CHECK(GvAddCallback(m, n, 0) == 0);

  // Node matrices from the rest postures, then the skeleton, as every draw starts.
  const u32 all = n + m->num_matrix_work;
  if (all > kMaxNodesUsed) return 0;
  std::vector<GvMatrix> matrix(all), sub(all);
  std::vector<u8> flags((n + 7) / 8 * 8);
  for (u32 i = 0; i < n; ++i) flags[i] = static_cast<u8>(GvTreeNodeFlags(m->tree_top.get()[i].system_flag));
  if (collision) {
    auto* cm = reinterpret_cast<GvCollisionModel*>(m);
    GvcTRS2Matrix(matrix.data(), cm->posture_top.get(), cm, flags.data(), &_gvUnitMatrix);
    if (m->num_matrix_work != 0) GvcMakeSkeletonMatrix(sub.data(), cm, matrix.data());
  } else {
    GvTRS2Matrix(matrix.data(), m->posture_top.get(), m->tree_top.get(), n, flags.data(), &_gvUnitMatrix);
    if (m->num_matrix_work != 0) GvMakeSkeletonMatrix(sub.data(), m, matrix.data());
  }
  return 0;
}
