// The effect texture link: one texture surface per 64-bit texture id, shared by the graphic sources
// of an effect controller with a use count, deleted when the last source using it releases it.
#pragma once
#include "ee/types.h"
#include "kaldo/kd_base.h"
#include "tl/tl_texture_table.h"

class VdTextureSurface;

// One shared surface; owns it.
class TlEffectTextureFat {
 public:
  TlEffectTextureFat();
  explicit TlEffectTextureFat(TlEffectTextureFatTable* row);
  ~TlEffectTextureFat();
  TlEffectTextureFat(const TlEffectTextureFat&) = delete;
  TlEffectTextureFat& operator=(const TlEffectTextureFat&) = delete;

  void Install(TlEffectTextureFatTable* row) { _Install(row); }
  int CheckMatchFatID(const TlEffectTextureFatTable* row) const;
  void CountUp() { ++_tl_useCount; }
  int CountDown();
  u32 GetUseCount() const { return _tl_useCount; }
  s32 CheckSubstance() const { return _tl_subStance; }
  VdTextureSurface* GetPVdTexSurf() const;
  TlEffectTextureFat* GetNextLink() const { return _tl_next; }
  void SetNextLink(TlEffectTextureFat* next) { _tl_next = next; }
  void SetIndex(u32 index) { _tl_index = index; }
  u32 GetIndex() const { return _tl_index; }

 private:
  void _Init();
  void _Install(TlEffectTextureFatTable* row);

  TlEffectTextureFatTable _tl_texFat;
  u32 _tl_useCount;
  u32 _tl_index;
  s32 _tl_subStance;
  TlEffectTextureFat* _tl_next;
};

class TlEffectTextureFatLink : public KdBase {
 public:
  TlEffectTextureFatLink();
  ~TlEffectTextureFatLink();
  TlEffectTextureFatLink(const TlEffectTextureFatLink&) = delete;
  TlEffectTextureFatLink& operator=(const TlEffectTextureFatLink&) = delete;

  void Initial(u32 start_index);
  void ReleaseAll();
  // 1 when every row was loaded or shared; every row is processed either way.
  int LoadTexFat(TlEffectTextureFatTable* rows, s16 count);
  // 1 when every row's id was held; every row is processed either way.
  int ReleaseTexFat(TlEffectTextureFatTable* rows, s16 count);
  TlEffectTextureFat* GetTop() const { return _tl_linkTop; }
  u32 GetFreeIndex() const { return _tl_freeIndex; }

 private:
  int _LoadTexture(TlEffectTextureFatTable* row);
  int _AddLink(TlEffectTextureFatTable* row);
  int _ReleaseTexFat(TlEffectTextureFatTable* row);

  TlEffectTextureFat* _tl_linkTop = nullptr;
  u32 _tl_freeIndex = 0;
};
