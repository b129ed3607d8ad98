// Texture-manager records read by the render context and the GS texture-context builder.
#pragma once
#include "ee/memory.h"
#include "ee/types.h"

struct QVS_TEXSURFACE {
  u32 Type;          // texture type code in bits 16-31
  u32 BitDepth;      // GS pixel storage mode
  u32 PixelFormat;
  u32 nWidth;
  u32 nHeight;
  u32 TextureSize;
  u32 fSurfaceFlags;  // bit 31: mipmapped
  u32 pSurface;       // GS block address
  u32 lWidth;
  u32 lHeight;
  u32 nSize;          // buffer width in 64-pixel units
  u32 MipMap;
  u64 Miptbp1;
  u64 Miptbp2;
  u32 MipLevel;
};

struct QVS_TEXSYSTEM {
  u32 globalIndex;
  QVS_TEXSURFACE texsurface;
  s32 count;
};

struct QVS_TEXMANAGE {
  u32 tspparam;
  u32 texparam;
  u32 bank;
  QVS_TEXSYSTEM* texsys;
  s32 count;
  u32 texflag;
};

struct QVS_TEXNAME {
  ee::Ptr32<void> filename;
  u32 attr;
  u32 texaddr;  // after linking: address of the entry's QVS_TEXMANAGE
};

struct QVS_TEXLIST {
  ee::Ptr32<QVS_TEXNAME> textures;
  u32 nbTexture;
};

inline constexpr u32 QV_TEXATTR_LINKED = 0x00200000;
