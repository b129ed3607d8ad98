// The effect kernel: live effects put from sequence archives, their small effects moved every frame
// by registered momentum functions, and the registered graphic sources they draw with.
#pragma once
#include "ee/types.h"
#include "kaldo/kd_base.h"
#include "tl/tl_effect_sequence.h"
#include "veldra/vd_attribute.h"

// Keeps the running effects as linked records: a TlSge holds one effect and the head of its list
// of TlSse small effects, and each small effect points at its momentum rows and their private
// states. A momentum function is handed the whole path, from system to row, so it can change its
// small effect directly and keep values between calls in the matrix. Functions and graphic sources
// hang on two bucket tables, apart from the effects.
class KdHeap;
class TlTask;
class VdObject3D;
class TlEffectGraphicDataPacket;
class TlEffectSystem;
struct TlEffect;
struct TlSmallEffect;
struct TlMomentumMatrix;
struct TlTaskChain;

using TlMomentumFunction = int (*)(TlEffectSystem* system, TlEffect* effect, TlSmallEffect* small,
                                   TlMomentumInfo* row, TlMomentumMatrix* mm);

// A momentum function's private state per row and small effect: nine words viewed as floats,
// unsigned or signed integers, and the kernel's cache of the row's function.
struct TlMomentumMatrix {
  // All views share storage, so a write through one changes the others: f32_[4], u32_[4] and AngY
  // are the same word.
  union {
    f32 f32_[9];
    u32 u32_[9];
    s32 s32_[9];
    struct {
      f32 TraX, TraY, TraZ, AngX, AngY, AngZ, SclX, SclY, SclZ;
    };
  };
  // Lies outside the union, so zeroing the nine words leaves it set.
  TlMomentumFunction MomFuncCache;
};

struct TlSmallEffect {
  f32 InnerMatrix[16];
  f32 CopiedMatrix[16];
  VdObject3D* pVdObj;
  VdColorReal ARGB;
  // Rows vary in length, so step with TlMomentumNextRow and never by index: a row with ParamNum 3
  // takes 24 + 4 x 3 = 36 bytes.
  TlMomentumInfo* pMomentumInfo;
  TlMomentumMatrix* pMM;
  s16 NumMaxMomentum;
  TlSmallEffectInfo SEI;
  s32 MyCounter;
  f32 MotionFrame;
  s32 SIID;
  void* pExtra;
  void (*ReleaseExtra)(TlSmallEffect*);
  TlTask* pTask;
  // Takes the small effect, not the task, because it kills whatever pTask holds and clears that
  // slot; it must run while its own task is there.
  void (*ReleaseTask)(TlSmallEffect*);
  TlTaskChain* pTaskChain;  // earlier tasks of the small effect, ended with it
};

struct TlEffect {
  f32 MasterMatrix[16];
  // Copying a TlEffect copies this address, not the sixteen floats behind it, so the matrix must
  // outlive every copy.
  f32* pMasterMat;
  TlSmallEffect SmallEffect;
  u32 tleID;
  u32 Flags;
  VdObject3DDrawType DrawMode;
  s32 Counter;
  s32 StartCount;
  s32 StartCounter;
  s32 EndCount;
  u32 CoordMode;
  u32 CoordNode;
  u32 OptionFlag;
  VdObject3D* pCoordObj;
  VdColorReal OffsetMattr;
  f32 MotSpeed;
  f32 MotStartFrame;
  f32 MotEndFrame;
  u32 MotLoopNum;
  void (*UserPreProc)(TlEffect*);
  void (*UserPostProc)(TlEffect*);
  void* pExtra;
  void (*ReleaseExtra)(TlEffect*);
};

struct TlSse {
  TlSse* pPrev;
  TlSse* pNext;
  TlSmallEffect SmallEffect;
  TlEffect* pEffect;
  u32 Guid;
};

struct TlSge {
  TlSge* pPrev;
  TlSge* pNext;
  TlSse* pSseTop;
  TlSse* pSseNow;
  TlEffectGraphicDataPacket* pSourceCache;
  TlEffect Effect;
  u32 Guid;
};

struct TlMFList {
  TlMomentumFunction Func;
  // Unsigned, while attach and lookup take an int: an id of -1 becomes 0xFFFFFFFF here.
  u32 MomID;
  TlMFList* pNext;
};

struct TlESDList {
  TlEffectGraphicDataPacket* pSource;
  TlESDList* pNext;
};

// Sizes both the function and the source table.
inline constexpr int kTlBuckets = 10;

class TlEffectSystem : public KdBase {
 public:
  TlEffectSystem(KdHeap* heap, int effects, int small_effects);
  ~TlEffectSystem();
  TlEffectSystem(const TlEffectSystem&) = delete;
  TlEffectSystem& operator=(const TlEffectSystem&) = delete;

  u32 EffectPut(void* archive, VdObject3D* coord, int start_time, VdObject3DDrawType draw_type);
  int EffectIsEnd(u32 handle);
  int EffectErase(u32 handle);
  int EffectEraseBySource(u32 id);
  void EffectEraseAll();
  int EffectSetMasterMatrix(u32 handle, const f32* m);
  int EffectSetMasterMatrixPtr(u32 handle, f32* m);
  s32 EffectSourceAttach(TlEffectGraphicDataPacket* source);
  int EffectSourceErase(u32 id);
  void EffectSourceEraseAll();
  TlEffectGraphicDataPacket* EffectSourceGet(u32 id);
  void TaskPointerSet(TlTask* task) { _tles_pTask = task; }
  TlTask* TaskPointerGet() const { return _tles_pTask; }
  int ServerExecute();
  int ServerDraw();

  int MomentumFunctionAttach(TlMomentumFunction func, int id);
  TlMomentumFunction _momentumFunctionGet(int id);
  void MomentumFunctionEraseAll();

  s32 _tles_Init = 0;
  u32 _tles_Guid = 1;
  s32 _tles_Halt = 0;
  s32 _tles_Time = 0;
  TlTask* _tles_pTask = nullptr;
  KdHeap* _tles_pHeap = nullptr;
  s32 _tles_EntrySge = 0;
  s32 _tles_EntrySse = 0;
  TlSge* _tles_pSgeTop = nullptr;
  TlSge* _tles_pSgeNow = nullptr;
  TlMFList* _tles_pMFL[kTlBuckets] = {};
  TlESDList* _tles_pESDL[kTlBuckets] = {};

 private:
  TlSge* _putEffect(const TlEffect* effect, int start_time);
  int _putSmallEffect(TlSge* sge, s32 siid);
  TlSge* _executeOneEffectBuffer(TlSge* sge);
  void _executeSmallEffects(TlSge* sge);
  // A caller walking the list must not read sge->pNext after this call.
  TlSge* _eraseOneEffect(TlSge* sge);
  TlSse* _eraseOneSmallEffect(TlSge* sge, TlSse* sse);
  void _releaseAllMemory();
  void* _alloc(u32 size);
  void _free(void* p);
};
