// Texture manager: the caller-owned tables of images in GS memory (system entries) and of their
// uses with a palette bank (manage entries), the surface description filled from a texture
// header, texture-list linking, palette banks and the texture work memory.
#include <cstdio>
#include <cstring>

#include "quova/qvTexMem.h"
#include "quova/qv_texture.h"
#include "quova/sy.h"
#include "quova/xemal2.h"

// Ties texture-list entries to images through two caller-owned tables. A manage entry pairs one
// image with one palette bank and points at a system entry, which holds the image's global index,
// surface description and use count. qvInitTextureEx has to install the tables first;
// qvGetTexManageNum then finds free slots, qvCheckTextureFormatManageNum fills the surface, and
// qvSetTextureParamEx derives the control words from that surface and the bank. The work memory at
// the end is independent of the tables.
QVS_TEXERRSTAT _qv_texerr_ = {QV_NO_INDEX, QV_NO_INDEX, 0, 0, 0, {0, 0, 0}};
QVS_TEXMANAGE* _qv_texmanage = nullptr;
s32 _qv_texmanagesize = 0;
QVS_TEXSYSTEM* _qv_texsys = nullptr;
s32 _qv_texsyssize = 0;
s32 _qv_tex_count = 0;

// qvTexWorkMalloc tests this pointer to decide whether a buffer exists, while qvTexWorkFree tests
// start and end, so all of them must be set and cleared together. rptr is the next free byte and
// rsize the bytes left after it.
u8* _qv_textureworkbuffer_ptr_ = nullptr;
u8* _qv_textureworkbuffer_rptr_ = nullptr;
u32 _qv_textureworkbuffer_size_ = 0;
u32 _qv_textureworkbuffer_rsize_ = 0;
u8* _qv_textureworkbuffer_start_ = nullptr;
u8* _qv_textureworkbuffer_end_ = nullptr;

namespace {

// GS pixel storage modes and pixel-format classes of a surface.
constexpr u32 kPsmCt32 = 0, kPsmCt24 = 1, kPsmCt16 = 2, kPsmT8 = 0x13, kPsmT4 = 0x14;
constexpr u32 PixelClass(u32 c) { return c << 27; }
constexpr u32 kTexparamAddrMask = 0x007FFFFF;
constexpr u32 kTexparamFormatMask = 0x38000000;
constexpr u32 kTexparamPaletteShift = 21;
// Bits 21 to 26. They overlap the top two bits of the address mask, so in a paletted texparam the
// bank replaces address bits 21 and 22.
constexpr u32 kTexparamPaletteMask = 0x3Fu << kTexparamPaletteShift;

// log2 of one side for 1 ... 1024; -1 otherwise.
int GetTextureLevel(u32 size) { return qvGetTextureLevel(size, size); }

// Size code of a side: 8 -> 0 ... 1024 -> 7; -1 for any other size.
int SizeCode(u32 size) {
  const int l = GetTextureLevel(size);
  return l >= 3 ? l - 3 : -1;
}

// qvCheckTextureFormatManageNum stores the header's type shifted up by 16, which puts its second
// byte here: type 0x0502 gives layout 0x05.
u32 SurfaceLayout(const QVS_TEXSURFACE& s) { return (s.Type >> 24) & 0xFF; }

bool InRange(u32 l, u32 lo, u32 hi) { return l >= lo && l <= hi; }
bool Palette4Layout(u32 l) { return l == 0x05 || l == 0x06 || l == 0x13 || l == 0x14 || l == 0x62 || l == 0x63; }
bool Palette8Layout(u32 l) { return l == 0x07 || l == 0x08 || l == 0x15 || l == 0x16 || l == 0x64 || l == 0x65; }

// The null texsys is what marks the entry free for qvGetTexManageNum. The image's own count is not
// lowered here.
void ClearManage(QVS_TEXMANAGE* m) {
  m->tspparam = 0;
  m->texparam = 0;
  m->bank = QV_NO_INDEX;
  m->texsys = nullptr;
  m->count = 0;
  m->texflag = 0;
}

// A globalIndex of QV_NO_INDEX marks the slot free. Manage entries still pointing at it are not
// touched, so they have to be cleared as well.
void ClearSystem(QVS_TEXSYSTEM* s) {
  s->globalIndex = QV_NO_INDEX;
  std::memset(&s->texsurface, 0, sizeof(s->texsurface));
  s->count = 0;
}

// Bank bits of a packed texaddr: 6 bits when four palette banks fit below the textures, else 8.
u32 PackedBank(u32 texaddr) { return _qv_bankext_ == 4 ? texaddr >> 26 : texaddr >> 24; }
// With _qv_bankext_ at 4, 0x0C000123 splits into bank 3 and index 0x123; otherwise the bank is
// 0x0C. The split follows the current value, which qvSetTexAddr and qvSetPaletteAddr recompute, so
// a word packed under one layout is misread under another.
u32 PackedIndex(u32 texaddr) { return _qv_bankext_ == 4 ? texaddr & 0x03FFFFFF : texaddr & 0x00FFFFFF; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables.

void qvInitTexManage() {
  for (s32 i = 0; i < _qv_texmanagesize; ++i) ClearManage(&_qv_texmanage[i]);
}

void qvInitTexSystem() {
  for (s32 i = 0; i < _qv_texsyssize; ++i) ClearSystem(&_qv_texsys[i]);
}

// A null table gets size 0, which makes the search and clear loops skip it. The memory stays the
// caller's and must outlive its use here, since linked list entries hold addresses inside the
// manage table.
void qvInitTextureEx(QVS_TEXMANAGE* pmng, s32 nmng, QVS_TEXSYSTEM* psys, s32 nsys) {
  _qv_texmanage = pmng;
  _qv_texmanagesize = pmng ? nmng : 0;
  _qv_texsys = psys;
  _qv_texsyssize = psys ? nsys : 0;
  qvInitTexManage();
  qvInitTexSystem();
}

void qvInitTextureErrStat() {
  _qv_texerr_.n = QV_NO_INDEX;
  _qv_texerr_.globalIndex = QV_NO_INDEX;
  _qv_texerr_.texerr = 0;
  _qv_texerr_.zdstat = 0;
  _qv_texerr_.zderr = 0;
}

// Only finds slots, without reserving them: a second call returns the same ones until the caller
// sets texsys and globalIndex. Pass a null psys when the image already has its system entry.
int qvGetTexManageNum(QVS_TEXMANAGE** pmng, QVS_TEXSYSTEM** psys) {
  int found = -1;
  QVS_TEXMANAGE* m = nullptr;
  for (s32 i = 0; i < _qv_texmanagesize; ++i) {
    if (!_qv_texmanage[i].texsys) {
      m = &_qv_texmanage[i];
      found = i;
      break;
    }
  }
  *pmng = m;
  bool ok = m != nullptr;
  if (psys) {
    QVS_TEXSYSTEM* s = nullptr;
    for (s32 i = 0; i < _qv_texsyssize; ++i) {
      if (_qv_texsys[i].globalIndex == QV_NO_INDEX) {
        s = &_qv_texsys[i];
        break;
      }
    }
    *psys = s;
    ok = ok && s != nullptr;
  }
  // With only the system table full, *pmng is still non-null, so callers must go by the return
  // value.
  if (!ok) {
    _qv_texerr_.texerr = 7;
    return -1;
  }
  return found;
}

int qvSearchTexManageBank(u32 globalIndex, u32 bank) {
  for (s32 i = 0; i < _qv_texmanagesize; ++i) {
    const QVS_TEXMANAGE& m = _qv_texmanage[i];
    if (m.texsys && m.bank == bank && m.texsys->globalIndex == globalIndex) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Loading support.

QVS_TEXMANAGE* qvLinkedTexManage(const QVS_TEXNAME& e) {
  // The stored address is compared with each table entry instead of being dereferenced, so one
  // left over from another table yields null.
  if (!(e.attr & QV_TEXATTR_LINKED) || !_qv_texmanage) return nullptr;
  for (s32 i = 0; i < _qv_texmanagesize; ++i) {
    if (ee::Addr(&_qv_texmanage[i]) == e.texaddr) return _qv_texmanage[i].texsys ? &_qv_texmanage[i] : nullptr;
  }
  return nullptr;
}

// Returns 1 when the entry was linked here, 0 when the caller still has to find or load the image,
// and -1 on failure. The two outputs are written only for 0.
int qvCheckAttrGlobalIndex(QVS_TEXLIST* texlist, u32 n, u32* globalIndex, u32* bank) {
  if (!texlist || !texlist->textures || n >= texlist->nbTexture) return -1;
  QVS_TEXNAME* names = texlist->textures;
  QVS_TEXNAME& e = names[n];

  // The same image as the previous entry with its own bank: only when that entry is linked.
  QVS_TEXMANAGE* m1 = (e.attr & QV_TEXATTR_SAME_IMAGE) && n > 0 ? qvLinkedTexManage(names[n - 1]) : nullptr;
  if (m1) {
    const u32 b = PackedBank(e.texaddr);
    QVS_TEXSYSTEM* image = m1->texsys;
    // Another list may already use this image with this bank; sharing that entry keeps one manage
    // entry per pair. Both counts rise, one for the pair and one for the image.
    const int found = qvSearchTexManageBank(image->globalIndex, b);
    if (found >= 0) {
      QVS_TEXMANAGE* m = &_qv_texmanage[found];
      e.texaddr = ee::Addr(m);
      e.attr |= QV_TEXATTR_LINKED;
      m->count += 1;
      m->texsys->count += 1;
      return 1;
    }
    QVS_TEXMANAGE* m = nullptr;
    // On failure the list entry is still unchanged, because linking starts only after a slot is
    // found.
    if (qvGetTexManageNum(&m, nullptr) < 0) return -1;
    e.texaddr = ee::Addr(m);
    e.attr |= QV_TEXATTR_LINKED;
    m->bank = b;
    m->texsys = image;
    m->count = 1;
    m->texflag = m1->texflag;
    image->count += 1;
    // Must follow the bank and texsys assignments, as it reads both.
    qvSetTextureParamEx(m);
    return 1;
  }

  // The plain index wins if both attributes are set. With neither, texaddr carries only a bank.
  if (e.attr & QV_TEXATTR_GINDEX) {
    *globalIndex = e.texaddr;
    *bank = QV_NO_INDEX;
  } else if (e.attr & QV_TEXATTR_GINDEX_BANK) {
    *globalIndex = PackedIndex(e.texaddr);
    *bank = PackedBank(e.texaddr);
  } else {
    *globalIndex = QV_NO_INDEX;
    *bank = PackedBank(e.texaddr);
  }
  return 0;
}

int qvCheckPaletteType(u32 nTextureType) {
  const u32 l = qvTexLayout(nTextureType);
  return (InRange(l, 0x05, 0x08) || InRange(l, 0x13, 0x16) || InRange(l, 0x62, 0x65)) ? 1 : 0;
}

// Returns 1 for a supported texture and 4 otherwise. Past the first check the surface is filled
// even when the answer is 4, so the status must be tested before the surface is used.
int qvCheckTextureFormatManageNum(int texmng_no, const QVS_PVRHEADERDATA* pvrh) {
  if (texmng_no < 0 || texmng_no >= _qv_texmanagesize || !_qv_texmanage[texmng_no].texsys || !pvrh) return 4;
  QVS_TEXSURFACE& s = _qv_texmanage[texmng_no].texsys->texsurface;
  const u32 type = pvrh->nTextureType;
  const u32 l = qvTexLayout(type), f = qvTexPixelFormat(type);
  const u32 w = pvrh->nWidth, h = pvrh->nHeight;
  int status = 1;

  s.Type = type * 65536 + ((l == 0x10 || l == 0x11) ? 3 : 2);
  s.BitDepth = kPsmCt16;
  // Layout is tested before pixel format, so for the indexed layouts the header's pixel format has
  // no effect.
  if (Palette4Layout(l)) {
    s.BitDepth = kPsmT4;
    s.PixelFormat = PixelClass(5);
  } else if (l == 0x66 || l == 0x67) {
    s.BitDepth = kPsmT4;
    s.PixelFormat = PixelClass(7);
  } else if (l == 0x68 || l == 0x69) {
    s.BitDepth = kPsmT4;
    s.PixelFormat = PixelClass(8);
  } else if (Palette8Layout(l)) {
    s.BitDepth = kPsmT8;
    s.PixelFormat = PixelClass(6);
  } else if (l == 0x6A || l == 0x6B) {
    s.BitDepth = kPsmT8;
    s.PixelFormat = PixelClass(9);
  } else if (l == 0x6C || l == 0x6D) {
    s.BitDepth = kPsmT8;
    s.PixelFormat = PixelClass(10);
  } else if (f == 0 || f == 1 || f == 8) {
    s.BitDepth = kPsmCt16;
    s.PixelFormat = 0;
  } else if (f == 2 || f == 9) {
    s.BitDepth = kPsmCt32;
    s.PixelFormat = PixelClass(2);
  } else if (f == 10) {
    s.BitDepth = kPsmCt24;
    s.PixelFormat = PixelClass(1);
  } else {
    status = 4;  // pixel format not supported; PixelFormat left as it was
  }

  s.nWidth = w;
  s.nHeight = h;
  const int lw = GetTextureLevel(w), lh = GetTextureLevel(h);
  s.lWidth = lw < 0 ? QV_NO_INDEX : static_cast<u32>(lw);
  s.lHeight = lh < 0 ? QV_NO_INDEX : static_cast<u32>(lh);
  // Width in units of 64 pixels, at least 1: 256 gives 4 and 32 gives 1.
  s.nSize = w / 64 ? w / 64 : 1;

  const int wc = SizeCode(w), hc = SizeCode(h);
  if (wc < 0 || hc < 0) status = 4;
  // Layouts outside this set must be square.
  const bool any_shape = l == 0x05 || l == 0x07 || l == 0x09 || l == 0x0B || l == 0x0D || InRange(l, 0x60, 0x6D);
  if (!any_shape && w != h) status = 4;

  u32 flags = 0;
  s.MipMap = 0;
  switch (l) {
    case 0x02: case 0x04: case 0x06: case 0x08: case 0x11: case 0x12: case 0x14: case 0x16:
    case 0x61: case 0x63: case 0x65: case 0x67: case 0x69: case 0x6B: case 0x6D:
      s.MipMap = 1;
      flags |= QV_SURF_MIPMAP;
      break;
    default: break;
  }
  if (l == 0x09 || l == 0x0B || InRange(l, 0x60, 0x6D)) flags |= QV_SURF_NOT_TWIDDLED;
  if (l == 0x03 || l == 0x04 || l == 0x10 || l == 0x11 || InRange(l, 0x13, 0x16)) flags |= QV_SURF_VQ;
  if (l == 0x0B) flags |= QV_SURF_STRIDE;
  if (InRange(l, 0x05, 0x08) || InRange(l, 0x13, 0x16) || InRange(l, 0x62, 0x65)) flags |= QV_SURF_PALETTE;
  // Size codes fill the low six bits: 256 by 128 gives 5 << 3 | 4 = 0x2C. A refused size is stored
  // as 0, since -1 would set every flag bit.
  flags |= static_cast<u32>(wc < 0 ? 0 : wc) << 3 | static_cast<u32>(hc < 0 ? 0 : hc);
  s.fSurfaceFlags = flags;
  s.TextureSize = qvCalcTextureSizePS2LocalMemory(w, h, type);
  return status;
}

void qvSetTextureParamEx(QVS_TEXMANAGE* pmng) {
  const QVS_TEXSURFACE& s = pmng->texsys->texsurface;
  const u32 fl = s.fSurfaceFlags;
  const u32 l = SurfaceLayout(s);
  pmng->tspparam = fl & 0x3F;  // width code << 3 | height code
  u32 tcw = (s.pSurface & kTexparamAddrMask) | (s.PixelFormat & kTexparamFormatMask);
  if (Palette4Layout(l) || Palette8Layout(l)) {
    // An 8-bit palette spans 16 banks of 16 colours, so its bank is rounded down to a multiple of
    // 16: 0x25 selects 0x20.
    const u32 sel = Palette4Layout(l) ? (pmng->bank & 0x3F) : (pmng->bank & 0x30);
    tcw = (tcw & ~kTexparamPaletteMask) | sel << kTexparamPaletteShift;
  } else {
    // The source format's control-word flags (mipmapped, VQ, scan order, stride), filled from
    // the low bits of the surface flags as the library always has; the GS registers are built
    // from the surface, not from these bits.
    tcw |= (fl & 0x01) << 31;
    tcw |= ((fl >> 3) & 1) << 30;
    tcw |= (((fl >> 2) & 1) ^ 1) << 26;
    tcw |= ((fl >> 4) & 1) << 25;
  }
  pmng->texparam = tcw;
}

// Overwrites texaddr, so any index or bank packed there must be read beforehand. No use count
// changes here, unlike in qvCheckAttrGlobalIndex.
void qvLinkTexlist(QVS_TEXLIST* texlist, int tex_no, int texmng_no) {
  if (!texlist || !texlist->textures || tex_no < 0 || static_cast<u32>(tex_no) >= texlist->nbTexture ||
      texmng_no < 0 || texmng_no >= _qv_texmanagesize) {
    return;
  }
  QVS_TEXNAME& e = texlist->textures[tex_no];
  e.texaddr = ee::Addr(&_qv_texmanage[texmng_no]);
  e.attr |= QV_TEXATTR_LINKED;
}

// attr is replaced whole, so an earlier link is dropped unless the caller passes its bit again.
void qvSetTextureName(QVS_TEXNAME* texname, void* addr, u32 globalIndex, u32 attr) {
  texname->filename = addr;
  texname->attr = attr;
  texname->texaddr = globalIndex;
}

void qvSetTextureInfo(QVS_TEXINFO* info, signed char* pTexture, s32 nTextureType, s32 nWidth, s32 nHeight) {
  info->texaddr = pTexture;
  // The type is stored unshifted here, so SurfaceLayout does not apply to this surface.
  info->texsurface.Type = static_cast<u32>(nTextureType);
  info->texsurface.nWidth = static_cast<u32>(nWidth);
  info->texsurface.nHeight = static_cast<u32>(nHeight);
}

// ---------------------------------------------------------------------------------------------
// Palettes.

void qvSetPaletteBankLN(QVS_TEXMANAGE* texmng, u32 bank) {
  if (!texmng || !texmng->texsys) return;
  const u32 l = SurfaceLayout(texmng->texsys->texsurface);
  u32 sel;
  if (l == 0x05 || l == 0x06 || l == 0x62 || l == 0x63) {
    sel = bank & 0x3F;
  } else if (l == 0x07 || l == 0x08 || l == 0x64 || l == 0x65) {
    sel = bank & 0x30;
  } else {
    return;
  }
  texmng->texparam = (texmng->texparam & ~kTexparamPaletteMask) | sel << kTexparamPaletteShift;
  // Keeps the bank as given, not the masked selection: after 0x25 on an 8-bit layout,
  // qvSearchTexManageBank finds the entry under 0x25, not 0x20.
  texmng->bank = bank;
}

void qvSetPaletteMode(u32 mode) {
  u32 xk;
  switch (mode) {
    case 1: xk = XK_PALETTE_16BPP_RGB565; break;
    case 2: xk = XK_PALETTE_16BPP_ARGB4444; break;
    case 6: xk = XK_PALETTE_32BPP_ARGB8888; break;
    case 8: xk = XK_PALETTE_16BPP_RGBA5551; break;
    case 9: xk = XK_PALETTE_32BPP_RGBA8888; break;
    default: xk = XK_PALETTE_16BPP_ARGB1555; break;
  }
  xkySetPaletteMode(xk);
}

// ---------------------------------------------------------------------------------------------
// Work memory: a stack in the optional work buffer, or the system heap.

void* qvTexWorkMalloc(s32 size) {
  if (size < 0) return nullptr;
  const u32 bytes = static_cast<u32>(size);
  if (_qv_textureworkbuffer_ptr_) {
    // The strict comparison sends a request for exactly the remaining bytes to the heap. Sizes are
    // not rounded, so a block's alignment depends on those taken before it.
    if (bytes < _qv_textureworkbuffer_rsize_) {
      u8* p = _qv_textureworkbuffer_rptr_;
      _qv_textureworkbuffer_rptr_ += bytes;
      _qv_textureworkbuffer_rsize_ -= bytes;
      return p;
    }
    std::printf("Warning ------- malloc texture work \n");
    std::printf("size      :0x%x\n", bytes);
    std::printf("nokori    :0x%x\n", _qv_textureworkbuffer_rsize_);
  }
  return syMalloc(bytes);
}

void qvTexWorkFree(void* ptr) {
  u8* p = static_cast<u8*>(ptr);
  // The address alone tells a stack block from a heap block, so callers need not know which one
  // they were given.
  if (p && _qv_textureworkbuffer_start_ && p >= _qv_textureworkbuffer_start_ && p <= _qv_textureworkbuffer_end_) {
    // Releases this block and every one taken after it, so blocks must be freed in reverse order.
    // With 0x200 and then 0x100 bytes taken from a 0x1000 buffer, freeing the first makes all
    // 0x1000 available again, including the second block's space.
    _qv_textureworkbuffer_rptr_ = p;
    _qv_textureworkbuffer_rsize_ = _qv_textureworkbuffer_size_ - static_cast<u32>(p - _qv_textureworkbuffer_start_);
    return;
  }
  syFree(ptr);
}
