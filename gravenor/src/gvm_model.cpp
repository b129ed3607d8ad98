// Renderer models: finds the GVMD payload of a VMDL container, relocates it once through its
// POF0 list, and the node services (count, motion callbacks, node-flag copies).
#include <cstring>

#include "gravenor/gv_model.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_error.h"

namespace {

constexpr u32 kGvmdOffset = 16;  // the GVMD header follows the VMDL header

// The GVMD header of a container, or null (misaligned: with the message).
KdChunk* FindGvmd(const void* chunk_data) {
  if ((ee::Addr(chunk_data) & 15) != 0) {
    KdErrorPrint("gravenor: data align error.");
    return nullptr;
  }
  auto* vmdl = static_cast<KdChunk*>(const_cast<void*>(chunk_data));
  auto* gvmd = reinterpret_cast<KdChunk*>(reinterpret_cast<u8*>(vmdl) + kGvmdOffset);
  if (vmdl->tag != KdTag("VMDL") || gvmd->tag != KdTag("GVMD")) return nullptr;
  return gvmd;
}

// The parts of a container, each checked to lie inside the VMDL chunk's extent.
struct Layout {
  KdChunk* gvmd;
  GvModel* model;
  KdChunk* pof0;
  u32* list;
};

bool Locate(void* chunk_data, Layout* out) {
  KdChunk* gvmd = FindGvmd(chunk_data);
  if (gvmd == nullptr) return false;
  const u64 vmdl_extent = static_cast<KdChunk*>(chunk_data)->Extent();
  const u64 gvmd_extent = gvmd->Extent();
  // The model, then the POF0 chunk after the payload, and its list, all inside the container.
  if (kGvmdOffset + KD_CHUNK_HEADER_SIZE > vmdl_extent) return false;
  if (gvmd->headsize < KD_CHUNK_HEADER_SIZE || (gvmd->headsize & 3) != 0) return false;
  if (gvmd->headsize + sizeof(GvModel) > gvmd_extent) return false;
  const u64 pof0_at = kGvmdOffset + gvmd_extent;
  if ((pof0_at & 3) != 0 || pof0_at + KD_CHUNK_HEADER_SIZE > vmdl_extent) return false;
  auto* pof0 = reinterpret_cast<KdChunk*>(static_cast<u8*>(chunk_data) + pof0_at);
  if (pof0->tag != KdTag("POF0") || (pof0->headsize & 3) != 0 || pof0->headsize < KD_CHUNK_HEADER_SIZE)
    return false;
  if (pof0_at + pof0->Extent() > vmdl_extent || pof0->size < 4) return false;
  u32* list = reinterpret_cast<u32*>(pof0->Payload());
  if (list[0] > pof0->size) return false;
  *out = Layout{gvmd, reinterpret_cast<GvModel*>(gvmd->Payload()), pof0, list};
  return true;
}

}  // namespace

unsigned GvmGetModelVersion(const void* chunk_data) {
  const KdChunk* gvmd = FindGvmd(chunk_data);
  if (gvmd == nullptr) return 0;
  return reinterpret_cast<const GvModel*>(reinterpret_cast<const u8*>(gvmd) + gvmd->headsize)->flag & 0xFF;
}

GvModel* GvmCreateModel(void* chunk_data) {
  Layout l;
  if (!Locate(chunk_data, &l)) return nullptr;
  if (l.gvmd->systemflag & KD_CHUNK_SYSFLAG_RESOLVED) return l.model;
  if (!KdPOF0_ManualInitialize(l.gvmd, l.list)) return nullptr;
  l.gvmd->systemflag |= KD_CHUNK_SYSFLAG_RESOLVED;
  return l.model;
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
