// Low-level API compatibility layer: vertex-buffer layout into the five vertex-list write
// pointers, the work-area size, and the few entries that reach the PS2 layer or the store
// buffers; everything else accepts its arguments and succeeds.
#include "quova/xemal2.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "quova/qvStoreBuffer.h"
#include "quova/zgPS2.h"

// Setup splits one caller-owned vertex buffer into list areas and publishes them through
// xkiExtension, the state the vertex entries share. xkSetSystemConfiguration first has
// xkiSetVertexBufferBase check the configuration and store list bases and pass count there;
// xkiInitVertexBufferDesc then points the caller's descriptor into the same global and relies on
// that earlier step. The texture entries translate between addresses in 256-byte units and the
// pointers the zg calls take.
_tagXKIEXTENSION xkiExtension;
int* xm_texfixarea_ptr = nullptr;
u32 xm_palettemode = 0;
u32 xm_texture_stride_width = 0;

namespace {

inline std::uintptr_t Bytes(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
inline void* At(std::uintptr_t a) { return reinterpret_cast<void*>(a); }

// The layout divides by both counts and indexes eight pass records.
bool ConfigurationInRange(const _tagXKSYSTEMCONFIGSTRUCT* cfg) {
  if (cfg->nPassDepth == 0 || cfg->nPassDepth > kXkMaxPass) {
    std::fprintf(stderr, "xemal: pass depth %u out of range.\n", cfg->nPassDepth);
    return false;
  }
  // The bank count is a divisor only without the direct-list flag, so a direct configuration may
  // leave it at 0.
  if (!(cfg->flags & kXkFlagDirectList) && cfg->nNumOfVertexBank == 0) {
    std::fprintf(stderr, "xemal: vertex bank count is 0.\n");
    return false;
  }
  return true;
}

u32 CeilDiv(u32 v, u32 d) { return v / d + (v % d != 0 ? 1 : 0); }

}  // namespace

_tagXKSTATUS xkSetSystemConfiguration(_tagXKSYSTEMCONFIGSTRUCT* pConfig) {
  // A configuration the layout cannot use is refused before anything is changed.
  const _tagXKSTATUS st = xkiSetVertexBufferBase(pConfig);
  if (st != XKSTATUS_SUCCESS) return st;
  xkiInitVertexBufferDesc(pConfig);
  xmInitTextureHandleBuffer(pConfig);
  return XKSTATUS_SUCCESS;
}

_tagXKSTATUS xkiSetVertexBufferBase(_tagXKSYSTEMCONFIGSTRUCT* pConfig) {
  if (!ConfigurationInRange(pConfig)) return XKSTATUS_OUT_OF_RANGE;
  _tagXKIEXTENSION& x = xkiExtension;
  const u32 passes = pConfig->nPassDepth;
  const bool direct = (pConfig->flags & kXkFlagDirectList) != 0;

  u32 size = pConfig->nVertexBufferSize;
  // Without direct lists only one bank's share is laid out, cut to a multiple of 32: 100000 bytes
  // in 2 banks give 50000, then 49984.
  if (!direct) size = (size / pConfig->nNumOfVertexBank) & ~31u;

  // Average share of each list over the passes, a list sent directly left out.
  f32 ratio[kXkNumLists] = {};
  for (int l = 0; l < kXkNumLists; ++l) {
    for (u32 p = 0; p < passes; ++p) {
      const _tagXKPASSINFO& pass = pConfig->Pass[p];
      if (direct && pass.nDirectTransferList == static_cast<u32>(l)) continue;
      ratio[l] += pass.fBufferSize[l];
    }
    // The divisor counts skipped passes too: shares of 40 and 20 over two passes average 30, but
    // if the list goes direct in the second pass the result is 20.
    ratio[l] /= static_cast<f32>(passes);
  }
  // Byte size of each list. Shares outside 0 to 100 percent, or lists that together outgrow the
  // buffer, would place vertex lists over other memory: refused before anything is changed.
  u32 bytes[kXkNumLists];
  u64 total = 0;
  for (int l = 0; l < kXkNumLists; ++l) {
    // Written as a negated range so that a NaN share, which fails both comparisons, is refused as
    // well.
    if (!(ratio[l] >= 0.0f && ratio[l] <= 100.0f)) {
      std::fprintf(stderr, "xemal: share of vertex list %d out of range.\n", l);
      return XKSTATUS_OUT_OF_RANGE;
    }
    // Rounding down to 32 keeps every following list aligned once the first one is: 30 percent of
    // 49984 is 14995, stored as 14976.
    bytes[l] = static_cast<u32>(static_cast<f32>(size) * ratio[l] / 100.0f) & ~31u;
    total += bytes[l];
  }
  // The lists start at the buffer raised to 32 bytes: the raise is room of the caller's buffer
  // they cannot use.
  const std::uintptr_t raw = Bytes(pConfig->pVertexBuffer);
  const std::uintptr_t first = (raw + 31) & ~std::uintptr_t{31};
  // Two limits apply: the lists must fit the laid-out size, and together with the alignment gap
  // they must fit the whole buffer. For direct lists both sizes are equal, so the gap can decide.
  if (total > size || total + (first - raw) > pConfig->nVertexBufferSize) {
    std::fprintf(stderr, "xemal: vertex lists need more than the %u-byte buffer.\n", size);
    return XKSTATUS_OUT_OF_RANGE;
  }

  x.ListState.nMaxPass = passes;
  if (direct) pConfig->pBufferDesc->nMaxBank = 1;
  x.nMaxBank = 1;

  x.pBases[0] = x.bank[0].pass;
  for (u32 p = 0; p < passes; ++p) {
    // Only pass 0 receives bases below, so the other configured passes keep null list pointers.
    for (int l = 0; l < kXkNumLists; ++l) x.bank[0].pass[p].pListBase[l] = nullptr;
    x.nDirectTransferList[p] = pConfig->Pass[p].nDirectTransferList;
  }
  x.bSeparatedVBuf = 0;

  // Lists lie back to back in index order; a list of 0 bytes gets the same address as the list
  // after it.
  std::uintptr_t base = first;
  for (int l = 0; l < kXkNumLists; ++l) {
    x.bank[0].pass[0].pListBase[l] = At(base);
    x.BaseAddressShadow[l] = At(base);
    x.nVertexBufferSize[l] = bytes[l];
    base += bytes[l];
  }
  x.CurrentBank[0] = x.bank[0].pass[0];
  return XKSTATUS_SUCCESS;
}

_tagXKSTATUS xkiInitVertexBufferDesc(_tagXKSYSTEMCONFIGSTRUCT* pConfig) {
  _tagXKIEXTENSION& x = xkiExtension;
  // The pass count from xkiSetVertexBufferBase is carried over the reset of ListState, which would
  // otherwise clear it.
  const u32 max_pass = x.ListState.nMaxPass;
  x.ListState = _tagXKCURRENTLISTSTATE{};
  x.ListState.nMaxPass = max_pass;
  _tagXKVERTEXBUFFDESC* d = pConfig->pBufferDesc;
  d->pCurrentPtr = &x.CurrentBank[0];
  d->pFirstPassPtr = &x.CurrentBank[0];
  // Adding 32 rather than 31 moves even an aligned address: 0x1000 and 0x1010 both become 0x1020.
  // GlobalParam must therefore have up to 32 bytes to spare.
  d->pGlobalParam = At((Bytes(x.GlobalParam) + 32) & ~std::uintptr_t{31});
  d->pCurrentListState = &x.ListState;
  d->ppBuffer = x.pBases;
  // This points into the caller's configuration, which must therefore live as long as the
  // descriptor is in use.
  d->pPassInfo = &pConfig->Pass[0];
  return XKSTATUS_SUCCESS;
}

_tagXKSTATUS xkuCalculateXemalWorkareaSize(tagXKWORKAREASIZE* s) {
  s->dwTextureStructNum = 0;
  s->dwSmallVQStructNum = 0;
  s->dwXemalWorkareaSize = 0;
  const u32 vq = CeilDiv(s->dwNumberOf8x8SmallVQ, 16) + CeilDiv(s->dwNumberOf8x8SmallVQmm, 16) +
                 CeilDiv(s->dwNumberOf16x16SmallVQ, 16) + CeilDiv(s->dwNumberOf16x16SmallVQmm, 16) +
                 CeilDiv(s->dwNumberOf32x32SmallVQ, 8) + CeilDiv(s->dwNumberOf32x32SmallVQmm, 4) +
                 CeilDiv(s->dwNumberOf64x64SmallVQ, 2) + s->dwNumberOf64x64SmallVQmm;
  _tagXKSTATUS status = XKSTATUS_SUCCESS;
  u32 t = 0;
  for (u32 count : {s->dwNumberOfFameBuffes, s->dwNumberOfNativeBuffers, s->dwNumberOfTextures}) {
    if (count == 0) {
      // A zero count only changes the status: the loop goes on, and the sizes below are still
      // written from the remaining counts.
      status = XKSTATUS_OUT_OF_RANGE;
    } else {
      t += count;
    }
  }
  s->dwSmallVQStructNum = vq;
  s->dwTextureStructNum = t + vq + 1;
  // With counts 2, 1 and 10 and vq = 4 there are 13 + 4 + 1 = 18 texture structures, so 24 * 18 +
  // 76 * 4 = 736 bytes.
  s->dwXemalWorkareaSize = 24 * s->dwTextureStructNum + 76 * vq;
  return status;
}

_tagXKSTATUS xkEndScene() {
  zgEndScene();
  return XKSTATUS_SUCCESS;
}

_tagXKSTATUS xkGetFreeTextureMem(unsigned int* pSizeOfTexture, unsigned int* pMaxBlockSizeOfTexture) {
  zgTexFixedAreaSize(reinterpret_cast<int*>(pSizeOfTexture), reinterpret_cast<int*>(pMaxBlockSizeOfTexture));
  return XKSTATUS_SUCCESS;
}

_tagXKSTATUS xkFreeTexture(tagXKSURFACEDESC* pSurfaceDesc) {
  // pSurface counts in units of 256 bytes; it is widened first so that the product has pointer
  // width.
  zgTexFree(reinterpret_cast<int*>(static_cast<std::uintptr_t>(pSurfaceDesc->pSurface) * 256));
  return XKSTATUS_SUCCESS;
}

_tagXKSTATUS xkyAllocateFixedArea(unsigned int dwLength, unsigned int** pAddress) {
  if (dwLength & 0xFF) dwLength = (dwLength + 0xFF) & ~0xFFu;
  xm_texfixarea_ptr = zgTexMalloc(static_cast<int>(dwLength));
  const std::uintptr_t block = Bytes(xm_texfixarea_ptr) / 256;
  // A null result divides to 0 and is reported as lack of memory, with *pAddress left unwritten.
  if (block == 0) {
    xm_texfixarea_ptr = nullptr;
    return XKSTATUS_NOT_ENOUGH_MEMORY;
  }
  *pAddress = reinterpret_cast<unsigned int*>(block);
  return XKSTATUS_SUCCESS;
}

_tagXKSTATUS xkyFreeFixedArea() {
  zgTexFree(xm_texfixarea_ptr);
  xm_texfixarea_ptr = nullptr;
  return XKSTATUS_SUCCESS;
}

_tagXKSTATUS xkSetBackGroundPlane(void** pVertex) {
  const auto* v = static_cast<const _tagXKBACKGROUNDVERTEX*>(pVertex[0]);
  const auto& c = v->uBaseRGB.argb;
  // Alpha is halved because the GS takes 128 as fully opaque: 255 becomes 127. Red sits in the
  // lowest byte.
  const u64 rgbaq = static_cast<u64>(c.bRed) | static_cast<u64>(c.bGreen) << 8 |
                    static_cast<u64>(c.bBlue) << 16 | static_cast<u64>(c.bAlpha >> 1) << 24 |
                    u64{0x3F800000} << 32;  // Q = 1.0
  ZPS.db.clear0.rgbaq.v = rgbaq;
  ZPS.db.clear1.rgbaq.v = rgbaq;
  return XKSTATUS_SUCCESS;
}

_tagXKSTATUS xkSetFogTableColor(_tagXKPACKEDARGB c) {
  const u64 fogcol = static_cast<u64>(c.argb.bRed) + (static_cast<u64>(c.argb.bGreen) << 8) +
                     (static_cast<u64>(c.argb.bBlue) << 16);
  qvSetStoreBufferContext(kGsRegFogcol, fogcol);
  return XKSTATUS_SUCCESS;
}

_tagXKSTATUS xkySetPaletteMode(u32 mode) {
  xm_palettemode = mode;
  switch (mode) {
    case XK_PALETTE_16BPP_ARGB1555:
    case XK_PALETTE_16BPP_RGB565:
    case XK_PALETTE_16BPP_ARGB4444:
    case XK_PALETTE_16BPP_RGBA5551:
      zgSetPaletteMode(2);  // PSMCT16
      break;
    case XK_PALETTE_32BPP_ARGB8888:
    case XK_PALETTE_32BPP_RGBA8888:
      zgSetPaletteMode(0);  // PSMCT32
      break;
    default:
      break;
  }
  return XKSTATUS_SUCCESS;
}

// Returns the live array, not a copy, so the next successful xkiSetVertexBufferBase changes what
// the caller sees.
void* XKGETPOINTER() { return xkiExtension.BaseAddressShadow; }
u32 xmGetStrideWidth() { return xm_texture_stride_width; }

_tagXKSTATUS xkInitDevice(void*) { return XKSTATUS_SUCCESS; }
_tagXKSTATUS xkUnloadDevice() { return XKSTATUS_SUCCESS; }
_tagXKSTATUS xkSetHSyncCallback(XKCALLBACKFUNC, void*) { return XKSTATUS_SUCCESS; }
_tagXKSTATUS xkSetEndOfVertexCallback(XKCALLBACKFUNC, void*) { return XKSTATUS_SUCCESS; }
_tagXKSTATUS xkSetEORCallback(XKCALLBACKFUNC, void*) { return XKSTATUS_SUCCESS; }
_tagXKSTATUS xkSetCullingRegister(f32) { return XKSTATUS_SUCCESS; }
_tagXKSTATUS xkyWaitVBlank() { return XKSTATUS_SUCCESS; }
_tagXKSTATUS xkSetWaitVsyncCount(int) { return XKSTATUS_SUCCESS; }
_tagXKSTATUS xkEndPass(_tagXKVERTEXBUFFDESC*) { return XKSTATUS_SUCCESS; }
_tagXKSTATUS xkContinuePass(_tagXKVERTEXBUFFDESC*) { return XKSTATUS_SUCCESS; }
_tagXKSTATUS xkSetBackGroundRenderState(u32, u32) { return XKSTATUS_SUCCESS; }
_tagXKSTATUS xmInitTextureHandleBuffer(_tagXKSYSTEMCONFIGSTRUCT*) { return XKSTATUS_SUCCESS; }
int xkRender(u32) { return 0; }
