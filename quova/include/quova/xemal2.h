// Low-level graphics API compatibility layer (Xemal): the records and entry points the library
// was written against. On this console most entries do nothing and succeed; the system
// configuration lays out the vertex buffer into the vertex-list write pointers, and a few entries
// pass work on to the PS2 layer (GS texture memory, end of scene, CLUT format) or to the store
// buffers (fog colour).
#pragma once
#include "ee/types.h"

enum _tagXKSTATUS : u32 {
  XKSTATUS_SUCCESS = 0,
  XKSTATUS_NOT_ENOUGH_MEMORY = 3,
  XKSTATUS_OUT_OF_RANGE = 18,
};

enum : u32 {
  XK_PALETTE_16BPP_ARGB1555 = 0,
  XK_PALETTE_16BPP_RGB565 = 1,
  XK_PALETTE_16BPP_ARGB4444 = 2,
  XK_PALETTE_32BPP_ARGB8888 = 3,
  XK_PALETTE_16BPP_RGBA5551 = 4,
  XK_PALETTE_32BPP_RGBA8888 = 5,
};

inline constexpr int kXkNumLists = 5;  // opaque, opaque modifier, translucent, translucent modifier, punch-through
inline constexpr int kXkMaxPass = 8;
inline constexpr int kXkMaxBank = 8;
inline constexpr u32 kXkFlagDirectList = 0x10;  // some pass sends one of its lists directly

union _tagXKPACKEDARGB {
  u32 dwPacked;  // 0xAARRGGBB
  struct {
    u8 bBlue, bGreen, bRed, bAlpha;
  } argb;
};
static_assert(sizeof(_tagXKPACKEDARGB) == 4);

struct tagXKSURFACEDESC {
  u32 SurfaceType;
  u32 BitDepth;
  u32 PixelFormat;
  u32 u0;
  u32 u1;
  u32 uSize;
  u32 fSurfaceFlags;
  u32 pSurface;  // GS address of the surface in 256-byte units
};

struct _tagXKPASSINFO {
  u32 dwRegionArrayFlag;
  void* pVertexBuffer;
  u32 nVertexBufferSize;
  u32 nDirectTransferList;  // the list sent directly, or 0xFFFFFFFF for none
  f32 fBufferSize[kXkNumLists];  // share of the vertex buffer per list, in percent
  u32 dwOPBSize[kXkNumLists];
};

struct _tagXKCURRENTLISTSTATE {
  u32 ListType;
  u32 GlobalParamSize;
  u32 VertexType;
  u32 VertexBank;
  u32 nCurrentPass;
  u32 nMaxPass;
  u32 flags;
};

struct _tagXKVERTEXBUFFERPOINTER {
  void* pListBase[kXkNumLists];
};

struct _tagXKVERTEXBUFFDESC {
  _tagXKVERTEXBUFFERPOINTER* pCurrentPtr;  // pListBase[l]: current write pointer of list l
  void* pGlobalParam;
  _tagXKCURRENTLISTSTATE* pCurrentListState;
  _tagXKVERTEXBUFFERPOINTER** ppBuffer;    // bank table
  _tagXKVERTEXBUFFERPOINTER* pFirstPassPtr;
  u32 nMaxBank;
  _tagXKPASSINFO* pPassInfo;
  u32 Reserved3;
};

struct _tagXKFRAMEBUFFERINFO {
  u32 dwLow, dwHigh;
};

struct _tagXKSYSTEMCONFIGSTRUCT {
  u32 dwSize;
  u32 flags;
  tagXKSURFACEDESC** ppSurfaceDescArray;
  _tagXKFRAMEBUFFERINFO fb;
  u32 nTextureMemorySize;
  u32 nNumOfTextureStruct;
  u32 nNumOfSmallVQStruct;
  void* pTextureWork;
  _tagXKVERTEXBUFFDESC* pBufferDesc;
  u32 nNumOfVertexBank;  // divisor of the vertex-buffer size when kXkFlagDirectList is clear
  void* pVertexBuffer;
  u32 nVertexBufferSize;
  u32 nPassDepth;  // 1 to 8
  _tagXKPASSINFO Pass[kXkMaxPass];
};

struct _tagXKIBUFFARRAY {
  _tagXKVERTEXBUFFERPOINTER pass[kXkMaxPass];
};

// The layer's own record (only the fields used on this console).
struct _tagXKIEXTENSION {
  u32 nMaxBank;
  _tagXKCURRENTLISTSTATE ListState;
  u32 GlobalParam[24];
  _tagXKVERTEXBUFFERPOINTER CurrentBank[kXkMaxBank];
  _tagXKVERTEXBUFFERPOINTER* pBases[kXkMaxBank];
  _tagXKIBUFFARRAY bank[kXkMaxBank];
  void* BaseAddressShadow[40];
  u32 nDirectTransferList[kXkMaxPass];
  u32 nVertexBufferSize[40];
  s32 bSeparatedVBuf;
};
extern _tagXKIEXTENSION xkiExtension;

struct tagXKWORKAREASIZE {
  u32 dwNumberOfFameBuffes;
  u32 dwNumberOfNativeBuffers;
  u32 dwNumberOfTextures;
  u32 dwNumberOf8x8SmallVQ;
  u32 dwNumberOf8x8SmallVQmm;
  u32 dwNumberOf16x16SmallVQ;
  u32 dwNumberOf16x16SmallVQmm;
  u32 dwNumberOf32x32SmallVQ;
  u32 dwNumberOf32x32SmallVQmm;
  u32 dwNumberOf64x64SmallVQ;
  u32 dwNumberOf64x64SmallVQmm;
  u32 dwTextureStructNum;   // out
  u32 dwSmallVQStructNum;   // out
  u32 dwXemalWorkareaSize;  // out
};

// The vertex the background operation reads its colour from.
struct _tagXKBACKGROUNDVERTEX {
  u32 ParamControlWord;
  f32 fX;
  f32 fY;
  u32 u;
  u32 Reserved0;
  u32 Reserved1;
  _tagXKPACKEDARGB uBaseRGB;
  u32 Reserved2;
};

using XKCALLBACKFUNC = void (*)(void* pCallbackArguments);

extern int* xm_texfixarea_ptr;  // GS byte address of the fixed texture area; null when none
extern u32 xm_palettemode;
extern u32 xm_texture_stride_width;

// Operations with an effect.
_tagXKSTATUS xkSetSystemConfiguration(_tagXKSYSTEMCONFIGSTRUCT* pConfig);
_tagXKSTATUS xkiSetVertexBufferBase(_tagXKSYSTEMCONFIGSTRUCT* pConfig);
_tagXKSTATUS xkiInitVertexBufferDesc(_tagXKSYSTEMCONFIGSTRUCT* pConfig);
_tagXKSTATUS xkuCalculateXemalWorkareaSize(tagXKWORKAREASIZE* pSize);
_tagXKSTATUS xkEndScene();
_tagXKSTATUS xkGetFreeTextureMem(unsigned int* pSizeOfTexture, unsigned int* pMaxBlockSizeOfTexture);
_tagXKSTATUS xkFreeTexture(tagXKSURFACEDESC* pSurfaceDesc);
_tagXKSTATUS xkyAllocateFixedArea(unsigned int dwLength, unsigned int** pAddress);
_tagXKSTATUS xkyFreeFixedArea();
_tagXKSTATUS xkSetBackGroundPlane(void** pVertex);
_tagXKSTATUS xkSetFogTableColor(_tagXKPACKEDARGB c);
_tagXKSTATUS xkySetPaletteMode(u32 mode);
void* XKGETPOINTER();
u32 xmGetStrideWidth();

// Operations that accept their arguments and do nothing on this console.
_tagXKSTATUS xkInitDevice(void* pDeviceParam = nullptr);
_tagXKSTATUS xkUnloadDevice();
_tagXKSTATUS xkSetHSyncCallback(XKCALLBACKFUNC func = nullptr, void* arg = nullptr);
_tagXKSTATUS xkSetEndOfVertexCallback(XKCALLBACKFUNC func = nullptr, void* arg = nullptr);
_tagXKSTATUS xkSetEORCallback(XKCALLBACKFUNC func = nullptr, void* arg = nullptr);
_tagXKSTATUS xkSetCullingRegister(f32 fCullVal = 0.0f);
_tagXKSTATUS xkyWaitVBlank();
_tagXKSTATUS xkSetWaitVsyncCount(int nCount = 0);
_tagXKSTATUS xkEndPass(_tagXKVERTEXBUFFDESC* pBufferDesc = nullptr);
_tagXKSTATUS xkContinuePass(_tagXKVERTEXBUFFDESC* pBufferDesc = nullptr);
_tagXKSTATUS xkSetBackGroundRenderState(u32 dwParam = 0, u32 dwValue = 0);
_tagXKSTATUS xmInitTextureHandleBuffer(_tagXKSYSTEMCONFIGSTRUCT* pConfig = nullptr);
int xkRender(u32 dwFlags = 0);
