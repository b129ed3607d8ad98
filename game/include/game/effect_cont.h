// The game-side front of the effect kernel: effect sequences and graphic sources filed by id, the
// sources a playing sequence needs registered with the kernel, one record per playing handle with
// the matrix its effects follow, and stopping by handle, sequence, object or end.
#pragma once
#include "kaldo/kd_refusal.h"
#include "kaldo/kd_types.h"

class JunkLink;
class JunkChain;
class TlEffectSystem;
class TlEffectTextureFatLink;
class TlEffectGraphicDataPacket;
class VdObject3D;
struct KdChunk;

// Extra record of a sequence node.
struct EffectQpaInfo {
  u32 playing;  // 1 once requested
  s32 plays;    // live requests
};
// Extra record of a source node.
struct EffectTleInfo {
  u32 registered_id;  // what the kernel answered
  s32 uses;           // playing effects that need the source
  TlEffectGraphicDataPacket* source;
  u32 attached;
  // The file the source was filed from: the source is made when an effect first needs it, after
  // the file's scope has gone, and what its data refuses then is named by this copy.
  KdRefusalName file;
};
// Extra record of a handle node.
struct EffectHandleInfo {
  u32 sequence_id;
  VdObject3D* object;  // the object the request named
  f32* matrix;         // pointer mode: the caller's; copy mode: a heap copy
  u32 pending;         // 1 while a matrix waits to be handed over
  u16 mode;            // 0 pointer, 1 copy
  u32 done;            // 1 once handed over
};

class EffectCont {
 public:
  EffectCont(TlEffectSystem* system, TlEffectTextureFatLink* link);
  ~EffectCont();
  EffectCont(const EffectCont&) = delete;
  EffectCont& operator=(const EffectCont&) = delete;

  int LoadExecChunk(KdChunk* archive, u32 id);
  u32 RequestEff(u32 id, VdObject3D* object, f32* matrix, u16 mode);
  int StopEffByHandle(u32 handle);
  int StopEffByID(u32 id);
  u16 StopAttachEffect(VdObject3D* object);
  void CheckAutoEndEffect();
  int SetRootMatrix();
  int DeleteEffByID(u32 id, int force);
  void DeleteAllEff();

  JunkLink* QpaList() const { return _qpa; }
  JunkLink* TleList() const { return _tle; }
  JunkLink* HandleList() const { return _handle; }

 private:
  int LoadQpaChunk(KdChunk* chunk, u32 id);
  int LoadTleChunk(KdChunk* chunk, u32 id);
  static u32 GetQpaID(KdChunk* chunk);
  int _ReadyTle(u32 id);
  int _ReleaseTle(u32 id);
  int _SetHandleInfo(u32 id, u32 handle, VdObject3D* object, f32* matrix, u16 mode);
  int _DeleteHandleChain(JunkChain* node);
  int _DeleteQpa(u32 id, int force);
  int _DeleteQpa_Sub(JunkChain* node, int force);
  int _DeleteTle(u32 id, int force);
  int _DeleteTle_Sub(JunkChain* node, int force);
  int CheckAllEffectHandleChain(JunkChain* node) const;
  // A used node of a list by id; null when none.
  static JunkChain* _Used(JunkLink* list, u32 id);
  int _StopWhere(bool (*match)(const EffectHandleInfo*, const void*), const void* key);

  JunkLink* _qpa;
  JunkLink* _tle;
  JunkLink* _handle;
  TlEffectTextureFatLink* _link;
  TlEffectSystem* _system;
};
