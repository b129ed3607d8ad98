// The effect controller: loading effect data into the sequence and source lists, requests that
// register the needed sources and record their handle, the per-frame matrix hand-over, stopping
// and deleting.
#include "game/effect_cont.h"

#include <cstring>

#include "game/etc_util.h"
#include "game/game_system.h"
#include "game/junk_link.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_heap.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_effect_sequence.h"
#include "tl/tl_effect_system.h"

namespace {

// A null node gives a null record, so a lookup can be passed straight in, as in
// Extra<EffectTleInfo>(_Used(_tle, id)), and only the result needs a test. The cast is unchecked:
// T must be the record type that the node's list was filed with.
template <class T>
T* Extra(JunkChain* node) {
  return node ? static_cast<T*>(node->GetExtraData()) : nullptr;
}

// The source ids a filed sequence needs; freed by the holder.
class TleIds {
 public:
  // The list is made from the filed chunk, so the sequence must still be in _qpa when a holder is
  // built. A missing sequence leaves ids_ null, which callers test before walking up to the
  // closing -1.
  explicit TleIds(JunkChain* sequence) : ids_(sequence ? Tl_EffectMakeTleIdList(sequence->CharDataGet()) : nullptr) {}
  ~TleIds() {
    if (ids_) KdHeapFree(ids_, 0);
  }
  // A copied holder would free the same list a second time.
  TleIds(const TleIds&) = delete;
  TleIds& operator=(const TleIds&) = delete;
  const s32* get() const { return ids_; }

 private:
  s32* ids_;
};

}  // namespace

// The three lists belong to the controller; the system and the texture link are only borrowed and
// have to outlive it.
EffectCont::EffectCont(TlEffectSystem* system, TlEffectTextureFatLink* link)
    : _qpa(new JunkLink), _tle(new JunkLink), _handle(new JunkLink), _link(link), _system(system) {}

EffectCont::~EffectCont() {
  // This has to come before the lists are deleted: it walks all three and also calls into _system
  // to erase effects and sources.
  DeleteAllEff();
  delete _handle;
  delete _tle;
  delete _qpa;
}

JunkChain* EffectCont::_Used(JunkLink* list, u32 id) { return list->GetChainMatchID(id); }

u32 EffectCont::GetQpaID(KdChunk* chunk) {
  // The id word must lie wholly inside the header.
  if (!chunk || chunk->headsize < 20) return 0xFFFFFFFFu;
  u32 id;
  // Bytes 16 to 19 hold the id, hence the minimum header size of 20. Copying them puts no
  // alignment demand on the chunk.
  std::memcpy(&id, reinterpret_cast<const u8*>(chunk) + 16, 4);
  return id;
}

// Files the sources of list 1, then the sequences of list 0. The result is 1 on each path, so it
// does not tell whether anything was loaded.
int EffectCont::LoadExecChunk(KdChunk* archive, u32 id) {
  if (!archive || !KdKDCA_Initialize(archive)) return 1;
  if (KdKDCA_GetNumList(archive) > 1) {
    const u32 n = KdKDCA_GetNumCnkUnderList(archive, 1);
    for (u32 i = 0; i < n; ++i) {
      KdChunk* c = KdKDCA_GetCnk(archive, 1, i);
      if (!c) continue;
      const u32 source_id = TlEffectGraphicDataPacket().GetID(c);
      if (source_id != 0xFFFFFFFFu) LoadTleChunk(c, source_id);
    }
  }
  const u32 n = KdKDCA_GetNumCnkUnderList(archive, 0);
  for (u32 i = 0; i < n; ++i) {
    KdChunk* c = KdKDCA_GetCnk(archive, 0, i);
    if (!c) continue;
    // An explicit id overrides the one in the chunk. With id 5, each chunk of list 0 is filed
    // under 5, and from the second on this only counts another use of the first. With 0xFFFFFFFF
    // each chunk goes under its own header id, if it has one.
    u32 sequence_id = id;
    if (id == 0xFFFFFFFFu && GetQpaID(c) != 0xFFFFFFFFu) sequence_id = GetQpaID(c);
    LoadQpaChunk(c, sequence_id);
  }
  return 1;
}

namespace {

// Files a heap copy of a whole chunk under an id with a cleared extra record, or counts one more
// use of the node that has the id.
JunkChain* FileChunk(JunkLink* list, KdChunk* chunk, u32 id, u32 extra_bytes) {
  const u64 bytes = chunk->Extent();
  // The list takes a 32-bit size, so a larger extent would be cut by the cast below.
  if (bytes > 0xFFFFFFFFu) return nullptr;
  // Must be read before the add, because afterwards the id is found in either case.
  const bool fresh = !list->GetChainMatchID(id);
  JunkChain* node = list->AddLinkImageCheckID(chunk, static_cast<u32>(bytes), id);
  if (!node || !fresh) return node;
  // One buffer serves both record types, so extra_bytes may be at most sizeof(EffectTleInfo).
  u8 cleared[sizeof(EffectTleInfo)] = {};
  if (!node->ExtraDataInstall(cleared, extra_bytes)) {
    list->DeleteChain(node);
    return nullptr;
  }
  return node;
}

}  // namespace

int EffectCont::LoadQpaChunk(KdChunk* chunk, u32 id) {
  const bool fresh = !_Used(_qpa, id);
  JunkChain* node = FileChunk(_qpa, chunk, id, sizeof(EffectQpaInfo));
  // Works on the filed copy, since that is what RequestEff plays. A repeated load skips this
  // because the existing copy has already been through it.
  if (!node) return 0;
  // A copy that does not resolve stays filed but puts nothing.
  if (fresh) KdKDCA_Initialize(static_cast<KdChunk*>(node->CharDataGet()));
  EtcLogPrint("Chain QPA:%ld.\n", static_cast<long>(id));
  return 1;
}

int EffectCont::LoadTleChunk(KdChunk* chunk, u32 id) {
  const bool fresh = !_Used(_tle, id);
  JunkChain* node = FileChunk(_tle, chunk, id, sizeof(EffectTleInfo));
  if (!node) return 0;
  // Taken only on the first filing; _ReadyTle hands the kept value to KdRefusalFile around the
  // later load of the source.
  if (EffectTleInfo* info = fresh ? Extra<EffectTleInfo>(node) : nullptr) info->file.Take();
  return 1;
}

// Builds and attaches what is not ready yet and counts one use of each source the sequence lists.
// A missing source does not end the loop: the others are still counted, and the 0 returned makes
// RequestEff give those uses back.
int EffectCont::_ReadyTle(u32 id) {
  JunkChain* sequence = _Used(_qpa, id);
  TleIds ids(sequence);
  if (!ids.get()) return 0;
  int ok = 1;
  for (const s32* p = ids.get(); *p != -1; ++p) {
    const u32 source_id = static_cast<u32>(*p);
    EffectTleInfo* info = Extra<EffectTleInfo>(_Used(_tle, source_id));
    if (!info) {
      EtcLogPrint("Not Found in Chain TLE:%ld.\n", static_cast<long>(source_id));
      ok = 0;
      continue;
    }
    // The source object is built on first need and survives a stop, so a later request only has to
    // attach it again.
    if (!info->source) {
      const KdRefusalFile file(info->file.Get());
      info->source = new TlEffectGraphicDataPacket;
      info->source->SetTexFatLinkRoot(_link);
      info->source->Load(_Used(_tle, source_id)->CharDataGet());
    }
    if (!info->attached) {
      info->registered_id = static_cast<u32>(_system->EffectSourceAttach(info->source));
      info->attached = 1;
    }
    // Sequences can share a source. Two running requests bring uses to 2; the first stop lowers it
    // to 1 and the source stays attached, the second reaches 0 and _ReleaseTle erases the
    // registration.
    info->uses++;
  }
  return ok;
}

// Counterpart of _ReadyTle. It needs the sequence still filed, because the id list is made from
// it.
int EffectCont::_ReleaseTle(u32 id) {
  TleIds ids(_Used(_qpa, id));
  if (!ids.get()) return 0;
  for (const s32* p = ids.get(); *p != -1; ++p) {
    EffectTleInfo* info = Extra<EffectTleInfo>(_Used(_tle, static_cast<u32>(*p)));
    if (!info) continue;
    // A count at or below zero is set back to 0, so releasing a source that was not counted leaves
    // no negative balance for the next request.
    if (--info->uses > 0) continue;
    info->uses = 0;
    if (info->attached) {
      _system->EffectSourceErase(info->registered_id);
      info->attached = 0;
    }
  }
  return 1;
}

// Readies the sources, puts the effect, then records the handle; a failure at any step undoes the
// earlier ones and returns 0. That makes 0 the one value that is not a handle. Mode 0 refers to
// the caller's matrix, mode 1 takes a copy.
u32 EffectCont::RequestEff(u32 id, VdObject3D* object, f32* matrix, u16 mode) {
  if (!_link || !_system) return 0;
  JunkChain* sequence = _Used(_qpa, id);
  if (!sequence) {
    EtcLogPrint("Not Found Effect ID:%d.\n", static_cast<int>(id));
    return 0;
  }
  if (!_ReadyTle(id)) {
    // What was attached for this request is released again, as a stop would.
    _ReleaseTle(id);
    return 0;
  }
  const u32 handle = _system->EffectPut(sequence->CharDataGet(), object, 0, VdObject3DDrawType{});
  if (handle == 0) {
    EtcLogPrint("Effect Request Error ID:%d.\n", static_cast<int>(id));
    _ReleaseTle(id);
    return 0;
  }
  if (!_SetHandleInfo(id, handle, object, matrix, mode)) {
    // Without its record the handle could never be stopped: the request is undone.
    _system->EffectErase(handle);
    _ReleaseTle(id);
    return 0;
  }
  EffectQpaInfo* q = Extra<EffectQpaInfo>(sequence);
  if (q) {
    q->playing = 1;
    // Counts the running requests of this sequence; StopEffByHandle lowers it and clears playing
    // once it reaches 0.
    q->plays++;
  }
  return handle;
}

int EffectCont::_SetHandleInfo(u32 id, u32 handle, VdObject3D* object, f32* matrix, u16 mode) {
  if (JunkChain* old = _Used(_handle, handle)) {
    const EffectHandleInfo* info = Extra<EffectHandleInfo>(old);
    if (info && info->sequence_id == id) {
      EtcLogPrint("WARNING:Duplicate Effect Handle:%ld.\n", static_cast<long>(handle));
    } else {
      EtcLogPrint("ERROR:Duplicate Effect Handle:%ld.\n", static_cast<long>(handle));
    }
    return 1;
  }
  JunkChain* node = _handle->AddLinkImageCheckID(nullptr, 0, handle);
  if (!node) return 0;
  // The object is recorded whenever one is given, so that its StopAttachEffect finds the handle.
  EffectHandleInfo info{id, object, nullptr, 0, mode, 0};
  // Mode 0 stores the caller's pointer, so the matrix must stay valid after the request returns.
  // Mode 1 copies 64 bytes, 16 floats of 4, and the caller may reuse its own at once. In all other
  // cases pending stays 0 and SetRootMatrix passes the handle over.
  if (matrix && mode == 0) {
    info.matrix = matrix;
    info.pending = 1;
  } else if (matrix && mode == 1) {
    void* copy = nullptr;
    if (GetHeap(&copy, 64, 0) == HEAP_RESULT_DONE) {
      std::memcpy(copy, matrix, 64);
      info.matrix = static_cast<f32*>(copy);
      info.pending = 1;
    }
  }
  // The copied matrix is freed first, as the record that would own it was not installed.
  if (!node->ExtraDataInstall(&info, sizeof info)) {
    if (mode == 1 && info.matrix) FreeHeap(reinterpret_cast<void**>(&info.matrix));
    _handle->DeleteChain(node);
    return 0;
  }
  return 1;
}

// Serves each handle once: done is set after the hand-over and excludes it from later frames.
// Returns how many were served.
int EffectCont::SetRootMatrix() {
  int served = 0;
  for (JunkChain* n = _handle->GetFirst(); n; n = n->GetNext()) {
    EffectHandleInfo* info = Extra<EffectHandleInfo>(n);
    if (!n->CheckSubstance() || !info || !info->pending || info->done) continue;
    if (info->mode == 1) {
      _system->EffectSetMasterMatrix(n->GetID(), info->matrix);
    } else {
      _system->EffectSetMasterMatrixPtr(n->GetID(), info->matrix);
    }
    info->done = 1;
    ++served;
  }
  return served;
}

int EffectCont::_DeleteHandleChain(JunkChain* node) {
  if (!node) return 0;
  EffectHandleInfo* info = Extra<EffectHandleInfo>(node);
  // Only a mode 1 matrix belongs to the record. It is freed before the node, because the pointer
  // to it is stored in the node's extra data.
  if (info && info->mode == 1 && info->matrix) FreeHeap(reinterpret_cast<void**>(&info->matrix));
  return _handle->DeleteChain(node);
}

int EffectCont::StopEffByHandle(u32 handle) {
  if (handle == 0) {
    EtcLogPrint("StopEff::Error Effect Handle.\n");
    return 0;
  }
  JunkChain* node = _Used(_handle, handle);
  if (!node) return 0;
  _system->EffectErase(handle);
  const EffectHandleInfo* info = Extra<EffectHandleInfo>(node);
  // Read before _DeleteHandleChain, which removes the record that info points into.
  const u32 id = info ? info->sequence_id : 0;
  _DeleteHandleChain(node);
  _ReleaseTle(id);
  JunkChain* sequence = _Used(_qpa, id);
  EffectQpaInfo* q = Extra<EffectQpaInfo>(sequence);
  if (!q) return 0;
  if (--q->plays <= 0) {
    q->plays = 0;
    q->playing = 0;
  }
  return 1;
}

int EffectCont::_StopWhere(bool (*match)(const EffectHandleInfo*, const void*), const void* key) {
  int stopped = 0;
  for (JunkChain* n = _handle->GetFirst(); n;) {
    // Fetched before the stop, which deletes n.
    JunkChain* next = n->GetNext();
    const EffectHandleInfo* info = Extra<EffectHandleInfo>(n);
    if (n->CheckSubstance() && info && match(info, key)) {
      StopEffByHandle(n->GetID());
      ++stopped;
    }
    n = next;
  }
  return stopped;
}

int EffectCont::StopEffByID(u32 id) {
  // The key is the address of the id here, whereas StopAttachEffect passes the object pointer
  // itself as the key.
  _StopWhere([](const EffectHandleInfo* i, const void* k) { return i->sequence_id == *static_cast<const u32*>(k); }, &id);
  return 1;
}

u16 EffectCont::StopAttachEffect(VdObject3D* object) {
  if (!object) return 0;
  return static_cast<u16>(
      _StopWhere([](const EffectHandleInfo* i, const void* k) { return i->object == k; }, object));
}

void EffectCont::CheckAutoEndEffect() {
  for (JunkChain* n = _handle->GetFirst(); n;) {
    JunkChain* next = n->GetNext();
    // Going through the normal stop keeps the handle record, the source uses and the play count in
    // step.
    if (n->CheckSubstance() && _system->EffectIsEnd(n->GetID())) StopEffByHandle(n->GetID());
    n = next;
  }
}

// Without force, a source that a running effect still uses is kept.
int EffectCont::_DeleteTle_Sub(JunkChain* node, int force) {
  EffectTleInfo* info = Extra<EffectTleInfo>(node);
  if (info && info->uses > 0 && !force) {
    EtcLogPrint("Can't Delete TLE:%ld.\n", static_cast<long>(node->GetID()));
    return 0;
  }
  if (info) {
    // The registration is erased before the source object it was made from is deleted.
    if (info->attached) _system->EffectSourceErase(info->registered_id);
    delete info->source;
    info->source = nullptr;
    info->attached = 0;
  }
  _tle->DeleteChain(node);
  return 1;
}

int EffectCont::_DeleteTle(u32 id, int force) {
  TleIds ids(_Used(_qpa, id));
  if (!ids.get()) return 0;
  for (const s32* p = ids.get(); *p != -1; ++p) {
    if (JunkChain* node = _Used(_tle, static_cast<u32>(*p))) _DeleteTle_Sub(node, force);
  }
  return 1;
}

int EffectCont::_DeleteQpa_Sub(JunkChain* node, int force) {
  const EffectQpaInfo* q = Extra<EffectQpaInfo>(node);
  // A sequence without a record counts as idle, so it can be deleted without force.
  const bool idle = !q || (q->playing != 1 && q->plays == 0);
  if (!idle && !force) {
    EtcLogPrint("QPA[%ld] is Now Playing.\n", static_cast<long>(node->GetID()));
    return 0;
  }
  _qpa->DeleteChain(node);
  return 1;
}

int EffectCont::_DeleteQpa(u32 id, int force) {
  JunkChain* node = _Used(_qpa, id);
  return node ? _DeleteQpa_Sub(node, force) : 0;
}

int EffectCont::DeleteEffByID(u32 id, int force) {
  // Sources go first, since their id list is made from the sequence that _DeleteQpa removes. Both
  // calls run whatever the other returns.
  const int tle = _DeleteTle(id, force);
  const int qpa = _DeleteQpa(id, force);
  return tle && qpa;
}

int EffectCont::CheckAllEffectHandleChain(JunkChain* node) const {
  for (JunkChain* n = _handle->GetFirst(); n; n = n->GetNext()) {
    // Compares addresses only and never reads through node, so it may be asked about a node that
    // is already deleted.
    if (n == node) return 1;
  }
  return 0;
}

void EffectCont::DeleteAllEff() {
  for (JunkChain* n = _handle->GetFirst(); n;) {
    JunkChain* next = n->GetNext();
    const EffectHandleInfo* info = Extra<EffectHandleInfo>(n);
    if (n->CheckSubstance() && info) {
      const u32 id = info->sequence_id;
      StopEffByID(id);
      DeleteEffByID(id, 1);
      // StopEffByID removes each handle of the sequence, possibly including next. If handles A and
      // B both play sequence 7, the stop at A deletes B too, and the walk starts again from the
      // first remaining node.
      if (next && !CheckAllEffectHandleChain(next)) next = _handle->GetFirst();
    }
    n = next;
  }
  // What is left was loaded but has no handle, so these two passes go over the lists directly.
  for (JunkChain* n = _tle->GetFirst(); n;) {
    JunkChain* next = n->GetNext();
    if (n->CheckSubstance()) _DeleteTle_Sub(n, 1);
    n = next;
  }
  for (JunkChain* n = _qpa->GetFirst(); n;) {
    JunkChain* next = n->GetNext();
    if (n->CheckSubstance()) _DeleteQpa_Sub(n, 1);
    n = next;
  }
}
