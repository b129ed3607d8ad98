// The effect kernel: effects put from sequence archives, their births and momentum steps each frame,
// their erasure, the graphic-source and momentum-function registries, and drawing.
#include "tl/tl_effect_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kaldo/kd_chunk.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_math.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_effect_task.h"
#include "tl/tl_momentum.h"
#include "tl/tl_texture_table.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

namespace {

constexpr u32 kTagKdca = KdTag("KDCA");

u32 Bucket(u32 id) { return id % kTlBuckets; }

// How many small effects (or frames of life) a spread leaves: `base` down or up by `base` x
// (tolerance x r), truncated, by the spread's direction; never below 0.
s32 Spread(s32 base, f32 tolerance, s32 direction) {
  // With base 10, tolerance 0.5 and a random 0.5, d is 2.5 cut to 2, giving 8 for direction 1 and
  // 12 for direction 0. Direction 2 draws a second random number to pick the side. The 64-bit sum
  // keeps a large base from overflowing before the clamp.
  const s64 d = KdF32S32(static_cast<f32>(base) * (tolerance * KdRandom()));
  bool down = direction == 1;
  if (direction == 2) down = KdRandom() <= 0.5f;
  const s64 n = down ? s64{base} - d : s64{base} + d;
  return static_cast<s32>(std::clamp<s64>(n, 0, 0x7FFFFFFF));
}

}  // namespace

// Without a heap _tles_Init is not set here, and the entry points that test it return at once
// instead of allocating.
TlEffectSystem::TlEffectSystem(KdHeap* heap, int, int) {
  SetTag('TLES');
  if (!heap) return;
  _tles_pHeap = heap;
  _tles_Init = 1;
}

TlEffectSystem::~TlEffectSystem() {
  // The flag is cleared after the release, not before: EffectSourceEraseAll and EffectEraseAll do
  // nothing once it is 0.
  if (_tles_Init) _releaseAllMemory();
  _tles_Init = 0;
}

void* TlEffectSystem::_alloc(u32 size) { return _tles_pHeap->Alloc(size, 0); }
void TlEffectSystem::_free(void* p) { _tles_pHeap->Free(p, 0); }

// Puts one effect for each effect record in lists 1 and up whose sseNo is found in list 0. All
// effects of one call share one Guid, which is the handle returned; 0 means nothing was put. The
// small effects themselves are born later, in ServerExecute.
u32 TlEffectSystem::EffectPut(void* archive, VdObject3D* coord, int start_time, VdObject3DDrawType draw_type) {
  if (!_tles_Init) return 0;
  auto* ca = static_cast<KdChunk*>(archive);
  if (!ca || (ee::Addr(ca) & 3) != 0 || ca->tag != kTagKdca) return 0;
  // An archive that cannot be resolved has no lists to read.
  const u32 lists = KdKDCA_Initialize(ca) ? KdKDCA_GetNumList(ca) : 0;
  u32 last = 0;
  s32 end_count = -1;
  for (u32 l = 1; l < lists; ++l) {
    // An end count applies to the effects of the lists after it, until another one replaces it.
    // Before the first, -1 means no end.
    if (const u8* scn = TlEffectListRecord(ca, l, kTlEffectTagSCN, 4)) {
      std::memcpy(&end_count, scn, 4);
      continue;
    }
    const auto* sge = reinterpret_cast<const TlEffectSGE*>(TlEffectListRecord(ca, l, kTlEffectTagSGE, sizeof(TlEffectSGE)));
    if (!sge) continue;
    s16 rows = 0;
    TlEffectSSE* sse = TlEffectFindSSE(ca, sge->sseNo, &rows);
    if (!sse) continue;
    // Zeroing the whole effect leaves its callbacks null and bit 0 of Flags clear, so no motion
    // plays until something sets that bit.
    TlEffect e{};
    KdMatrixUnit(e.MasterMatrix);
    e.tleID = static_cast<u32>(sge->head.tleID);
    e.CoordMode = sge->head.coordMode;
    e.OptionFlag = sge->head.optionFlag;
    e.CoordNode = sge->head.coordNode;
    e.pCoordObj = coord;
    e.DrawMode = draw_type;
    e.EndCount = end_count;
    e.MotSpeed = 1.0f;
    e.MotEndFrame = -1.0f;
    KdMatrixUnit(e.SmallEffect.InnerMatrix);
    KdMatrixUnit(e.SmallEffect.CopiedMatrix);
    // The rows are used in place, right behind the sequence record, so the archive must stay in
    // memory as long as the effects put from it. The row count covers only rows that lie fully
    // inside the chunk.
    e.SmallEffect.pMomentumInfo = reinterpret_cast<TlMomentumInfo*>(sse + 1);
    e.SmallEffect.NumMaxMomentum = rows;
    e.SmallEffect.SEI = sse->smallEffectInfo;
    TlSge* node = _putEffect(&e, start_time);
    if (!node) break;  // no memory: nothing more is put
    last = node->Guid;
  }
  // The counter moves on after the loop, which is what gives the whole batch one handle.
  ++_tles_Guid;
  return last;
}

// Appends a copy of the effect at the tail, so effects run and draw in the order they were put.
// The cleared node starts with no small effects and no cached source.
TlSge* TlEffectSystem::_putEffect(const TlEffect* effect, int start_time) {
  auto* sge = static_cast<TlSge*>(_alloc(sizeof(TlSge)));
  if (!sge) return nullptr;
  std::memset(static_cast<void*>(sge), 0, sizeof *sge);
  sge->pPrev = _tles_pSgeNow;
  if (_tles_pSgeNow) _tles_pSgeNow->pNext = sge; else _tles_pSgeTop = sge;
  _tles_pSgeNow = sge;
  // 0 is never used as a handle, because EffectPut answers it for nothing put and EffectIsEnd
  // takes it as ended.
  if (_tles_Guid == 0) _tles_Guid = 1;
  sge->Guid = _tles_Guid;
  sge->Effect = *effect;
  sge->Effect.Counter = 0;
  sge->Effect.StartCounter = 0;
  sge->Effect.StartCount = start_time;
  ++_tles_EntrySge;
  return sge;
}

// Bears one small effect from the template held in the effect. Every failure is found before the
// object is created, so at most the node itself has to be given back.
int TlEffectSystem::_putSmallEffect(TlSge* sge, s32 siid) {
  TlEffect& e = sge->Effect;
  // The source is looked up at a birth and kept. While none is found the cache stays null and the
  // next birth looks again, so a source may be attached after the effect was put.
  if (!sge->pSourceCache) sge->pSourceCache = EffectSourceGet(e.tleID);
  TlEffectGraphicDataPacket* source = sge->pSourceCache;
  if (!source) return 0;
  auto* sse = static_cast<TlSse*>(_alloc(sizeof(TlSse)));
  if (!sse) return 0;
  std::memset(static_cast<void*>(sse), 0, sizeof *sse);
  TlSmallEffect& s = sse->SmallEffect;
  s = e.SmallEffect;
  if (s.NumMaxMomentum < 0) s.NumMaxMomentum = 0;
  // The copied template must not share a matrix array: each small effect owns one entry per
  // momentum row, freed in _eraseOneSmallEffect.
  s.pMM = nullptr;
  if (s.NumMaxMomentum > 0) {
    s.pMM = static_cast<TlMomentumMatrix*>(_alloc(sizeof(TlMomentumMatrix) * static_cast<u32>(s.NumMaxMomentum)));
    if (!s.pMM) {
      _free(sse);
      return 0;
    }
    for (s16 i = 0; i < s.NumMaxMomentum; ++i) TlES_ClearMomentumMatrix(&s.pMM[i]);
  }
  // Points into the effect's node, which stays valid because _eraseOneEffect erases the small
  // effects before it frees that node.
  sse->pEffect = &e;
  sse->Guid = sge->Guid;
  s.MyCounter = 0;
  s.MotionFrame = 0.0f;
  s.SIID = siid;
  s.pExtra = nullptr;
  s.ReleaseExtra = nullptr;
  s.pTask = nullptr;
  s.ReleaseTask = nullptr;
  s.pTaskChain = nullptr;
  s.pVdObj = new VdObject3D(source->GetModel(), source->GetMotion(0), source->GetModelTexture());
  s.ARGB.SetARGB(0.0f, 1.0f, 1.0f, 1.0f);
  // Each small effect draws its own life. A negative life is left as it is and sets no limit.
  if (s.SEI.LifeTime >= 0) s.SEI.LifeTime = Spread(s.SEI.LifeTime, s.SEI.LifeTimeTolerance, s.SEI.LifeTolerVector);
  sse->pPrev = sge->pSseNow;
  if (sge->pSseNow) sge->pSseNow->pNext = sse; else sge->pSseTop = sse;
  sge->pSseNow = sse;
  ++_tles_EntrySse;
  return 1;
}

// A handle has ended once every effect that shares it is gone.
int TlEffectSystem::EffectIsEnd(u32 handle) {
  if (!_tles_Init || handle == 0) return 1;
  for (TlSge* s = _tles_pSgeTop; s; s = s->pNext) {
    if (s->Guid == handle) return 0;
  }
  return 1;
}

int TlEffectSystem::EffectErase(u32 handle) {
  if (!_tles_Init) return 0;
  // The erase returns the following node, since the erased one is already freed and its pNext can
  // no longer be read.
  for (TlSge* s = _tles_pSgeTop; s;) s = s->Guid == handle ? _eraseOneEffect(s) : s->pNext;
  return 1;
}

int TlEffectSystem::EffectEraseBySource(u32 id) {
  if (!_tles_Init) return 0;
  for (TlSge* s = _tles_pSgeTop; s;) s = s->Effect.tleID == id ? _eraseOneEffect(s) : s->pNext;
  return 1;
}

void TlEffectSystem::EffectEraseAll() {
  if (!_tles_Init) return;
  for (TlSge* s = _tles_pSgeTop; s;) s = _eraseOneEffect(s);
  _tles_EntrySge = 0;
  _tles_EntrySse = 0;
  _tles_pSgeTop = _tles_pSgeNow = nullptr;
}

// Copies the matrix into every effect of the handle; the answer is 0 when none is alive.
int TlEffectSystem::EffectSetMasterMatrix(u32 handle, const f32* m) {
  if (!_tles_Init || handle == 0 || !m) return 0;
  int done = 0;
  for (TlSge* s = _tles_pSgeTop; s; s = s->pNext) {
    if (s->Guid != handle) continue;
    KdMatrixCopy(s->Effect.MasterMatrix, m);
    done = 1;
  }
  return done;
}

// Keeps the caller's address instead of a copy, so the matrix must stay valid for as long as the
// effects of the handle live.
int TlEffectSystem::EffectSetMasterMatrixPtr(u32 handle, f32* m) {
  if (!_tles_Init || handle == 0 || !m) return 0;
  int done = 0;
  for (TlSge* s = _tles_pSgeTop; s; s = s->pNext) {
    if (s->Guid != handle) continue;
    s->Effect.pMasterMat = m;
    done = 1;
  }
  return done;
}

s32 TlEffectSystem::EffectSourceAttach(TlEffectGraphicDataPacket* source) {
  if (!_tles_Init || !source) return -1;
  const u32 id = source->GetID();
  // The walk holds the address of the pointer to the next node, so it ends on the empty slot where
  // the new node belongs, and an empty bucket needs no case of its own. An id already present is
  // refused.
  TlESDList** link = &_tles_pESDL[Bucket(id)];
  for (; *link; link = &(*link)->pNext) {
    if ((*link)->pSource->GetID() == id) return -1;
  }
  auto* node = static_cast<TlESDList*>(_alloc(sizeof(TlESDList)));
  if (!node) return -1;
  node->pSource = source;
  node->pNext = nullptr;
  *link = node;
  return static_cast<s32>(id);
}

int TlEffectSystem::EffectSourceErase(u32 id) {
  if (!_tles_Init) return 0;
  // Effects go first because each may hold the source's address in pSourceCache. The node is freed
  // but the source object is not: it belongs to whoever attached it.
  EffectEraseBySource(id);
  for (TlESDList** link = &_tles_pESDL[Bucket(id)]; *link; link = &(*link)->pNext) {
    if ((*link)->pSource->GetID() != id) continue;
    TlESDList* node = *link;
    *link = node->pNext;
    _free(node);
    return 1;
  }
  return 0;
}

void TlEffectSystem::EffectSourceEraseAll() {
  if (!_tles_Init) return;
  EffectEraseAll();
  // The loop variable refers to the bucket itself, so each bucket is left null and can be filled
  // again.
  for (TlESDList*& head : _tles_pESDL) {
    while (head) {
      TlESDList* next = head->pNext;
      _free(head);
      head = next;
    }
  }
}

TlEffectGraphicDataPacket* TlEffectSystem::EffectSourceGet(u32 id) {
  if (!_tles_Init) return nullptr;
  for (TlESDList* n = _tles_pESDL[Bucket(id)]; n; n = n->pNext) {
    if (n->pSource->GetID() == id) return n->pSource;
  }
  return nullptr;
}

// Refuses negative ids and ids already taken; to replace a function, the list has to be erased
// first.
int TlEffectSystem::MomentumFunctionAttach(TlMomentumFunction func, int id) {
  if (!_tles_Init || id < 0) return 0;
  TlMFList** link = &_tles_pMFL[Bucket(static_cast<u32>(id))];
  for (; *link; link = &(*link)->pNext) {
    if ((*link)->MomID == static_cast<u32>(id)) return 0;
  }
  auto* node = static_cast<TlMFList*>(_alloc(sizeof(TlMFList)));
  if (!node) return 0;
  node->Func = func;
  node->MomID = static_cast<u32>(id);
  node->pNext = nullptr;
  *link = node;
  return 1;
}

TlMomentumFunction TlEffectSystem::_momentumFunctionGet(int id) {
  if (!_tles_Init || id < 0) return nullptr;
  for (TlMFList* n = _tles_pMFL[Bucket(static_cast<u32>(id))]; n; n = n->pNext) {
    if (n->MomID == static_cast<u32>(id)) return n->Func;
  }
  return nullptr;
}

void TlEffectSystem::MomentumFunctionEraseAll() {
  for (TlMFList*& head : _tles_pMFL) {
    while (head) {
      TlMFList* next = head->pNext;
      _free(head);
      head = next;
    }
  }
}

// Runs one frame in two passes. Effects are counted, ended and given births first, then all small
// effects step, so one born in this call has its matrices set and its rows run before it is drawn.
int TlEffectSystem::ServerExecute() {
  if (!_tles_Init) return 0;
  if (_tles_Halt) {
    // A negative _tles_Time halts with no limit. From 2, calls leave 1, then 0, and the third call
    // ends the halt; effects move again on the fourth.
    if (_tles_Time >= 0 && --_tles_Time < 0) {
      _tles_Halt = 0;
      _tles_Time = 0;
    }
    return 1;
  }
  for (TlSge* s = _tles_pSgeTop; s;) s = _executeOneEffectBuffer(s);
  for (TlSge* s = _tles_pSgeTop; s; s = s->pNext) _executeSmallEffects(s);
  return 1;
}

TlSge* TlEffectSystem::_executeOneEffectBuffer(TlSge* sge) {
  TlEffect& e = sge->Effect;
  // The start delay is counted apart from Counter, so StartTime and EndCount are measured from the
  // end of the delay.
  if (e.StartCounter < e.StartCount) {
    ++e.StartCounter;
    return sge->pNext;
  }
  // With EndCount 60 the effect runs 60 frames and is erased on the next; with 0 it is erased
  // before any birth.
  if (e.EndCount >= 0 && e.Counter >= e.EndCount) return _eraseOneEffect(sge);
  if (e.UserPreProc) e.UserPreProc(&e);
  const TlSmallEffectInfo& sei = e.SmallEffect.SEI;
  const s64 since = s64{e.Counter} - sei.StartTime;
  // With StartTime 10 and BirthInterval 5, births fall due at counts 10, 15, 20 and so on; an
  // interval of 0 leaves the single one at 10. InhibitTime is measured from StartTime, so 12 lets
  // through 10, 15 and 20 but not 25. The random draw against BirthRate is made only on a due
  // frame.
  const bool due = since == 0 || (since > 0 && sei.BirthInterval > 0 && since % sei.BirthInterval == 0);
  if (due && (sei.InhibitTime < 0 || since < sei.InhibitTime) && KdRandom() <= sei.BirthRate) {
    const s32 n = Spread(sei.NumBirth, sei.NumBirthTolerance, sei.LifeTolerVector);
    // A birth that fails (no source, no memory) ends the batch.
    for (s32 i = 0; i < n && _putSmallEffect(sge, i); ++i) {
    }
  }
  if (e.UserPostProc) e.UserPostProc(&e);
  ++e.Counter;
  return sge->pNext;
}

// Steps each small effect in a fixed order: motion frame, copied master matrix, inner matrix built
// up by the momentum rows, then age.
void TlEffectSystem::_executeSmallEffects(TlSge* sge) {
  TlEffect& e = sge->Effect;
  for (TlSse* sse = sge->pSseTop; sse;) {
    TlSmallEffect& s = sse->SmallEffect;
    if (e.Flags & 1) {
      // The frame is set before it advances, so the object shows the present frame and the new
      // value waits for the next step.
      if (s.pVdObj) s.pVdObj->SetFrameMotion(s.MotionFrame);
      s.MotionFrame += e.MotSpeed;
      if (s.MotionFrame > e.MotEndFrame) {
        // An end frame of 0 or less (a source without a motion has 0) has nothing to wrap by:
        // the frame stays at the start frame.
        f32 f = e.MotEndFrame > 0.0f ? std::fmod(s.MotionFrame, e.MotEndFrame) - 1.0f : 0.0f;
        if (f < 0.0f) f = 0.0f;
        s.MotionFrame = f + e.MotStartFrame;
        // The loop count and the flag belong to the effect, so a wrap by any of its small effects
        // uses up one loop, and the last one stops the motion for all of them. A count of 0 loops
        // without limit.
        if (e.MotLoopNum != 0 && --e.MotLoopNum == 0) e.Flags &= ~1u;
      }
    }
    // With bit 0 set, the small effect no longer follows the master matrix, and CopiedMatrix keeps
    // what it holds.
    if (!(s.SEI.Flags & 1)) {
      KdMatrixCopy(s.CopiedMatrix, TlMB_GetPtrMasterMatrix(&e));
      if (e.CoordMode != 0 && e.pCoordObj) {
        // The node conversion writes into CopiedMatrix, so its input is taken from a separate
        // copy.
        alignas(16) f32 master[16];
        KdMatrixCopy(master, s.CopiedMatrix);
        if (e.pCoordObj->GetNodeConverted(s.CopiedMatrix, master, static_cast<int>(e.CoordNode)) && e.CoordMode == 1) {
          KdMatrixUnitRotate(s.CopiedMatrix);
        }
      }
    }
    // The inner matrix starts from unit on every step. A momentum function has to apply its whole
    // transform each time and keep anything that must last, such as a running angle, in its own mm
    // entry.
    KdMatrixUnit(s.InnerMatrix);
    TlMomentumInfo* row = s.pMomentumInfo;
    // Rows differ in length, so they are walked one after another and not indexed; row i always
    // works with pMM[i].
    for (s16 i = 0; i < s.NumMaxMomentum; ++i, row = TlMomentumNextRow(row)) {
      TlMomentumMatrix* mm = &s.pMM[i];
      // A row whose function is not attached is skipped and looked up again on the next step, so
      // functions may be attached late.
      if (!mm->MomFuncCache) mm->MomFuncCache = _momentumFunctionGet(row->MomentumID);
      // Bit 0 of the row's flags runs it on every step, whatever its calling time.
      if (mm->MomFuncCache && ((row->Flags & 1) || TlES_IsInCallingTime(&s, row))) mm->MomFuncCache(this, &e, &s, row, mm);
    }
    ++s.MyCounter;
    // With LifeTime 5 the counter passes the limit at the end of the sixth step, so the small
    // effect is there to be drawn after five. A life of 0 or less never ends here; such a small
    // effect goes with its effect.
    sse = (s.SEI.LifeTime > 0 && s.MyCounter > s.SEI.LifeTime) ? _eraseOneSmallEffect(sge, sse) : sse->pNext;
  }
}

// The release callback runs while the small effects still exist. The node is then unlinked, with
// the top or tail pointer moved when it was first or last, and the next node is returned for the
// caller's loop.
TlSge* TlEffectSystem::_eraseOneEffect(TlSge* sge) {
  if (sge->Effect.ReleaseExtra) sge->Effect.ReleaseExtra(&sge->Effect);
  for (TlSse* s = sge->pSseTop; s;) s = _eraseOneSmallEffect(sge, s);
  TlSge* next = sge->pNext;
  if (sge->pPrev) sge->pPrev->pNext = next; else _tles_pSgeTop = next;
  if (next) next->pPrev = sge->pPrev; else _tles_pSgeNow = sge->pPrev;
  _free(sge);
  --_tles_EntrySge;
  return next;
}

TlSse* TlEffectSystem::_eraseOneSmallEffect(TlSge* sge, TlSse* sse) {
  TlSmallEffect& s = sse->SmallEffect;
  // The callback and the tasks are released first, while the matrices and the object they may
  // refer to are still there.
  if (s.ReleaseExtra) s.ReleaseExtra(&s);
  TlET_ReleaseTasks(&s);
  if (s.pMM) _free(s.pMM);
  delete s.pVdObj;
  s.pVdObj = nullptr;
  TlSse* next = sse->pNext;
  if (sse->pPrev) sse->pPrev->pNext = next; else sge->pSseTop = next;
  if (next) next->pPrev = sse->pPrev; else sge->pSseNow = sse->pPrev;
  _free(sse);
  --_tles_EntrySse;
  return next;
}

void TlEffectSystem::_releaseAllMemory() {
  // Erasing the sources also erases all effects, so no momentum row is left holding a function
  // when the function lists go.
  EffectSourceEraseAll();
  MomentumFunctionEraseAll();
}

int TlEffectSystem::ServerDraw() {
  if (!_tles_Init) return 0;
  // A halt without limit hides the effects; a halt that is counting down still draws them, frozen.
  if (_tles_Halt && _tles_Time < 0) return 1;
  VdEnv* env = VdEnvGet();
  if (!env) return 1;
  env->PushMatrix();
  for (TlSge* sge = _tles_pSgeTop; sge; sge = sge->pNext) {
    const TlEffect& e = sge->Effect;
    for (TlSse* sse = sge->pSseTop; sse; sse = sse->pNext) {
      const TlSmallEffect& s = sse->SmallEffect;
      alignas(16) f32 m[16];
      KdMatrixUnit(m);
      // The inner transform acts first, then the copied master.
      KdMatrixMul(m, s.CopiedMatrix, nullptr);
      KdMatrixMul(m, s.InnerMatrix, nullptr);
      env->SetCurrentMatrix(m);
      if ((e.OptionFlag & 0x80000000u) || !s.pVdObj) continue;
      env->PushAttribute();
      s.pVdObj->SetDrawType(e.DrawMode);
      // Read before any bits are added, and given back after the draw so that the axis and diffuse
      // bits do not carry over to the next small effect.
      const u32 control = env->GetControl();
      u32 fix = 0;
      if (s.SEI.Flags & (1u << 6)) fix |= VD_CONTROL_FIX_AXIS_X;
      if (s.SEI.Flags & (1u << 7)) fix |= VD_CONTROL_FIX_AXIS_Y;
      if (s.SEI.Flags & (1u << 8)) fix |= VD_CONTROL_FIX_AXIS_Z;
      env->SetControl(0xFFFFFFFFu, fix);
      const bool b4 = s.SEI.Flags & (1u << 4), b5 = s.SEI.Flags & (1u << 5);
      if ((s.SEI.Flags & (1u << 3)) && (b4 || b5)) {
        f32 c[4] = {s.ARGB.a + e.OffsetMattr.a, s.ARGB.r + e.OffsetMattr.r, s.ARGB.g + e.OffsetMattr.g,
                    s.ARGB.b + e.OffsetMattr.b};
        // Bit 4 alone replaces the diffuse colour with values from 0 to 1. Bit 5 alone offsets it
        // by -1 to 1. With both, the sum is first lowered by 1, so 1.0 means no change and 0.25
        // becomes an offset of -0.75.
        const f32 shift = (b4 && b5) ? 1.0f : 0.0f;
        const f32 low = b5 ? -1.0f : 0.0f;
        for (f32& v : c) v = std::clamp(v - shift, low, 1.0f);
        env->SetControl(0xFFFFFFFFu, b5 ? VD_CONTROL_DIFFUSE_OFFSET : VD_CONTROL_DIFFUSE_REPLACE);
        VdColorReal material;
        material.SetARGB(c[0], c[1], c[2], c[3]);
        env->SetModelMaterial(&material);
      }
      if (e.OptionFlag & 0x40000000u) env->DisableFog();
      s.pVdObj->Draw();
      env->SetControl(control, 0);
      env->PopAttribute();
    }
  }
  env->PopMatrix();
  return 1;
}
