// The chunk plug-in registry: five lists of per-tag handler records through which a container
// hands each of its chunks to the code that owns that kind of chunk.
#include <new>

#include "kaldo/kd_chunk.h"

KdChunkUtility::KdChunkUtility() {
  for (auto& head : _kd_pKdCPList) head = nullptr;
}

KdChunkUtility::~KdChunkUtility() {
  for (auto& head : _kd_pKdCPList) {
    while (head) {
      _t_KdCPList* next = head->pNext;
      delete head;
      head = next;
    }
  }
}

int KdChunkUtility::AddPlugin(u32 list, const _t_KdChunkPlugin* plugin) {
  if (list >= KD_CP_LIST_NUM || plugin == nullptr) return 0;
  auto* node = new (std::nothrow) _t_KdCPList{nullptr, nullptr, *plugin};
  if (node == nullptr) return 0;
  _t_KdCPList** link = &_kd_pKdCPList[list];
  _t_KdCPList* prev = nullptr;
  while (*link) {
    prev = *link;
    link = &(*link)->pNext;
  }
  node->pPrev = prev;
  *link = node;
  return 1;
}

int KdChunkUtility::RemovePlugin(u32 list, u32 tag) {
  if (list >= KD_CP_LIST_NUM) return 0;
  for (_t_KdCPList* n = _kd_pKdCPList[list]; n; n = n->pNext) {
    if (n->Plugin.Tag != tag) continue;
    if (n->pPrev) n->pPrev->pNext = n->pNext; else _kd_pKdCPList[list] = n->pNext;
    if (n->pNext) n->pNext->pPrev = n->pPrev;
    delete n;
    return 1;
  }
  return 0;
}

_t_KdCPList* KdChunkUtility::_pluginSearchList(u32 tag, u32* list_out) {
  for (u32 list = 0; list < KD_CP_LIST_NUM; ++list) {
    for (_t_KdCPList* n = _kd_pKdCPList[list]; n; n = n->pNext) {
      if (n->Plugin.Tag == tag) {
        if (list_out) *list_out = list;
        return n;
      }
    }
  }
  return nullptr;
}

namespace {

// Calls the matching plug-in's function of one kind; found or not, a chunk counts as handled.
int _cnkDispatch(KdChunkUtility* self, KdChunk* chunk, void* ptr, u32 param,
                 KdChunkPluginFunc _t_KdChunkPlugin::*kind) {
  if (chunk == nullptr) return 0;
  if (_t_KdCPList* n = self->_pluginSearchList(chunk->tag, nullptr)) {
    if (KdChunkPluginFunc f = n->Plugin.*kind) f(chunk, self, ptr, param);
  }
  return 1;
}

}  // namespace

int KdChunkUtility::CnkInitialize(KdChunk* chunk, void* ptr, u32 param) {
  return _cnkDispatch(this, chunk, ptr, param, &_t_KdChunkPlugin::Initialize);
}

int KdChunkUtility::CnkRelease(KdChunk* chunk, void* ptr, u32 param) {
  return _cnkDispatch(this, chunk, ptr, param, &_t_KdChunkPlugin::Release);
}

int KdChunkUtility::CnkClrAdrInfo(KdChunk* chunk, void* ptr, u32 param) {
  return _cnkDispatch(this, chunk, ptr, param, &_t_KdChunkPlugin::ClrAdrInfo);
}
