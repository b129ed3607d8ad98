// Effect graphic sources: the models, motions and textures effects draw with, built in place from a
// "KDCA" archive headed by a "TLE0" arrange table; textures are shared by 64-bit id through the
// owner's effect texture link.
#pragma once
#include "ee/types.h"
#include "kaldo/kd_base.h"
#include "tl/tl_texture_table.h"

struct KdChunk;
class VdModel;
class VdMotion;
class VdTexture;
class TlEffectTextureFatLink;

// Data of the "TLE0" chunk.
struct TlEffectArrangeTable {
  u32 tle_ID;
  u32 userFlag;
  s32 pTexList_HL;
  s32 pModel_HL;
  s32 pMotion_HL;
  s32 pTexFat_HL;
  s32 pTexImage_HL;
  u32 userDataSize;
};
static_assert(sizeof(TlEffectArrangeTable) == 32);

class TlEffectGraphicDataPacket : public KdBase {
 public:
  TlEffectGraphicDataPacket();
  ~TlEffectGraphicDataPacket();
  TlEffectGraphicDataPacket(const TlEffectGraphicDataPacket&) = delete;
  TlEffectGraphicDataPacket& operator=(const TlEffectGraphicDataPacket&) = delete;

  void SetTexFatLinkRoot(TlEffectTextureFatLink* link) { _tl_texFatLink = link; }
  int Load(void* image);
  u32 GetID() const;
  // The id of a source image, read without changing it; this source's own id once it has read its
  // table.
  u32 GetID(void* image) const;
  VdModel* GetModel() const;
  VdTexture* GetModelTexture() const;
  VdTexture* GetExtraTexture() const;
  VdMotion* GetMotion(s16 n) const;
  int CheckChunkImage() const { return _tl_arrangeTable != nullptr; }
  u16 GetTextureNum() const { return _tl_vdTextureNum; }

 private:
  int _PreLoad(void* image);
  static u32 _GetID(KdChunk* image);
  int _TexImageLoad();
  int _TexFatLoad();
  int _ReleaseTexFat();
  int _SetVdTexture();
  int _LoadVdModels();
  int _LoadVdMotions();
  KdChunk* _Chunk(s32 list, u32 index) const;

  KdChunk* _tl_vdChunk = nullptr;
  TlEffectArrangeTable* _tl_arrangeTable = nullptr;
  u16 _tl_modelNum = 0, _tl_motionNum = 0, _tl_vdTextureNum = 0, _tl_textureImageNum = 0, _tl_texFatNum = 0;
  VdModel** _tl_vdModel = nullptr;
  VdMotion** _tl_vdMotion = nullptr;
  VdTexture** _tl_vdTexture = nullptr;
  TlEffectTextureFatTable* _tl_texFat = nullptr;
  TlEffectTextureFatLink* _tl_texFatLink = nullptr;
};
