// Model packages (".tld", ".tlx"): a "KDCA" archive used in place that hands out models, motions,
// textures and extra-data chunks by index, and the by-file-name list through which extended
// packages share their texture surfaces.
#pragma once
#include "ee/types.h"
#include "kaldo/kd_base.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_texture_table.h"

struct KdChunk;
class VdModel;
class VdMotion;
class VdTexture;
class VdTextureSurface;

// One surface shared by file name. Owns the surface and its copy of the name.
class TlTextureNameFat {
 public:
  TlTextureNameFat();
  explicit TlTextureNameFat(TlEffectTextureFatTable* row);
  ~TlTextureNameFat();
  TlTextureNameFat(const TlTextureNameFat&) = delete;
  TlTextureNameFat& operator=(const TlTextureNameFat&) = delete;

  // Takes the row (its three words, a use count of 1, its own copy of the name); 0 without memory.
  int Install(TlEffectTextureFatTable* row);
  int CheckMatchFileName(const TlEffectTextureFatTable* row) const;
  void CountUp() { ++_tl_useCount; }
  u32 GetUseCount() const { return _tl_useCount; }
  s32 CheckSubstance() const { return _tl_subStance; }
  VdTextureSurface* GetPVdTexSurf() const;
  TlTextureNameFat* GetNextLink() const { return _tl_next; }
  void SetNextLink(TlTextureNameFat* next) { _tl_next = next; }

 private:
  int _Install(TlEffectTextureFatTable* row);

  TlEffectTextureFatTable _tl_texFat{};
  u32 _tl_useCount = 0;
  s32 _tl_subStance = 0;
  char* _tl_fileName = nullptr;
  TlTextureNameFat* _tl_next = nullptr;
};

// The by-name shared texture list: always at least one entry; entries live as long as the link.
class TlTextureNameFatLink : public KdBase {
 public:
  TlTextureNameFatLink();
  ~TlTextureNameFatLink();
  TlTextureNameFatLink(const TlTextureNameFatLink&) = delete;
  TlTextureNameFatLink& operator=(const TlTextureNameFatLink&) = delete;

  void Initial();
  void ReleaseAll();
  // Shares or loads the surface of each row; the result of the last row (0 for no rows).
  int LoadTexFat(TlEffectTextureFatTable* rows, s16 count);
  TlTextureNameFat* GetTop() const { return _tl_linkTop; }

 private:
  int _LoadTexture(TlEffectTextureFatTable* row);
  int _AddLink(TlEffectTextureFatTable* row);

  TlTextureNameFat* _tl_linkTop = nullptr;
};

class TlMultiModelData : public KdBase {
 public:
  TlMultiModelData();
  ~TlMultiModelData();
  TlMultiModelData(const TlMultiModelData&) = delete;
  TlMultiModelData& operator=(const TlMultiModelData&) = delete;

  int Load(void* image);
  u32 GetID() const;
  VdModel* GetModel(s16 n) const;
  VdMotion* GetMotion(s16 n) const;
  VdTexture* GetTexture(s16 n) const;
  void* GetExtData(s16 n) const;
  // Bytes from the start of extension data n to the end of the package image; 0 without it.
  u64 GetExtDataRoom(s16 n) const;
  VdTexture* GetExtraTexture() const;
  int CheckChunkImage() const { return _tl_plainHeader != nullptr || _tl_exHeader != nullptr; }
  u16 GetModelNum() const { return _tl_modelNum; }
  u16 GetMotionNum() const { return _tl_motionNum; }
  u16 GetTextureListNum() const { return _tl_textureNum; }
  u16 GetExtDataNum() const { return _tl_extDataNum; }
  void SetTexFatLinkRoot(TlTextureNameFatLink* link);
  TlTextureNameFatLink* GetTexFatLink() const { return _tl_nameLink; }
  // The file the package was loaded from (the file scope open at Load), a copy; null without one.
  // What is later made from its extension data (collision shapes) is named by it.
  const char* GetFileName() const { return _tl_file.Get(); }

 private:
  int _PreLoad(void* image);
  int _PreLoadEx(KdChunk* header);
  int _LoadVdModels();
  int _LoadVdMotions();
  int _LoadVdTextures();
  int _LoadExtDatas();
  int _TexImageLoad();
  int _TexFatLoad();
  int _SetVdTexture();
  const char* _GetTextureFileName(u16 key) const;
  s32 _GetTextureListIndex() const;
  s32 _GetModelListIndex() const;
  s32 _GetMotionListIndex() const;
  s32 _GetTextureFatListIndex() const;
  s32 _GetTextureImageListIndex() const;
  s32 _GetExtraDataListIndex() const;
  KdChunk* _Chunk(s32 list, u32 index) const;

  KdChunk* _tl_chunkImage = nullptr;
  s32* _tl_plainHeader = nullptr;
  u16 _tl_modelNum = 0, _tl_motionNum = 0, _tl_textureNum = 0, _tl_extDataNum = 0;
  VdModel** _tl_models = nullptr;
  VdMotion** _tl_motions = nullptr;
  VdTexture** _tl_textures = nullptr;
  void** _tl_extData = nullptr;
  u32 _tl_loaded = 0;
  s16 _tl_fatNum = 0;
  u8 _tl_extended = 0;
  s32* _tl_exHeader = nullptr;
  u16 _tl_imageNum = 0;
  TlEffectTextureFatTable* _tl_fat = nullptr;
  TlTextureNameFatLink* _tl_nameLink = nullptr;
  u32 _tl_ownLink = 0;
  // Surfaces of FAT rows whose key names no file: never shared, so the package deletes them.
  VdTextureSurface** _tl_ownSurfaces = nullptr;
  KdRefusalName _tl_file;
};
