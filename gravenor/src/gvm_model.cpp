// Renderer models: finds the GVMD payload of a VMDL container, relocates it once through its
// POF0 list, and the node services (count, motion callbacks, node-flag copies).
#include <cstring>

#include "gravenor/gv_model.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_error.h"
#include "gv_container.h"

namespace {

constexpr u32 kInnerOffset = 16;  // the payload chunk's header follows the container's header

// The inner chunk header of a container, or null (misaligned: with the message).
KdChunk* FindInner(const void* chunk_data, const GvContainerKind& kind) {
  if ((ee::Addr(chunk_data) & 15) != 0) {
    KdErrorPrint(kind.align_message);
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

void* _gvRelocateContainer(void* chunk_data, const GvContainerKind& kind, GvContainer* out) {
  if (!_gvLocateContainer(chunk_data, kind, out)) return nullptr;
  if (out->inner->systemflag & KD_CHUNK_SYSFLAG_RESOLVED) return out->record;
  // Pointers live in the payload: a list naming a word of the chunk's own header (its sizes) would
  // corrupt the container, so it is refused like any other bad list.
  if (out->list[0] < 4 ||
      !KdPOF0_Relocate(out->inner, out->inner->Extent(), reinterpret_cast<const u8*>(out->list) + 4,
                       out->list[0] - 4, KD_POF0_ZERO_ENDS, 1, out->inner->headsize))
    return nullptr;
  out->inner->systemflag |= KD_CHUNK_SYSFLAG_RESOLVED;
  return out->record;
}

namespace {
constexpr GvContainerKind kModel = {"VMDL", "GVMD", "gravenor: data align error.", sizeof(GvModel)};
}  // namespace

unsigned GvmGetModelVersion(const void* chunk_data) {
  // The flag word is read from a record that lies inside the container.
  GvContainer c;
  if (!_gvLocateContainer(const_cast<void*>(chunk_data), kModel, &c)) return 0;
  return static_cast<const GvModel*>(c.record)->flag & 0xFF;
}

GvModel* GvmCreateModel(void* chunk_data) {
  GvContainer c;
  return static_cast<GvModel*>(_gvRelocateContainer(chunk_data, kModel, &c));
}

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
