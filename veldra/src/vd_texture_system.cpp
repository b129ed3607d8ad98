// The texture system: GS memory of a fixed area carved by a segment in 256-byte blocks, image
// buffers, manage entries over the graphics library's texture tables, upload queuing, frame- and
// local-buffer entries, and the per-frame server with its statistics.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "gs/gs_regs.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_segment.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qvTexMem.h"
#include "quova/qv_texture.h"
#include "veldra/vd_qv_chunk.h"
#include "veldra/vd_system.h"
#include "veldra/vd_system_buffer.h"
#include "veldra/vd_texture.h"
#include "veldra/vd_texture_dma.h"

namespace {

_vdTextureSystem* _vd_texture_current_system = nullptr;
u32 _vd_texture_global_index = 10;

constexpr u32 kSegmentRecords = 1024;

// Bit length of v - 1: the smallest k with 2^k >= v (0 for v below 2).
u32 Log2Ceil(u32 v) { return v < 2 ? 0 : static_cast<u32>(std::bit_width(v - 1)); }

QVS_TEXMANAGE* LinkedManage(const QVS_TEXLIST* list, u32 i) {
  return ee::Ptr<QVS_TEXMANAGE>(list->textures.get()[i].texaddr);
}

// The "PVRT" chunk at image, or the one after it; null when neither is.
const u8* FindPvrt(const void* image) {
  if (!image) return nullptr;
  if (*static_cast<const u32*>(image) == QV_TAG_PVRT) return static_cast<const u8*>(image);
  const void* next = _vdQvGetNextChunk(image);
  if (next && *static_cast<const u32*>(next) == QV_TAG_PVRT) return static_cast<const u8*>(next);
  return nullptr;
}

// The format check answers 4 (the surface filled all the same) for sides outside its 8-1024 size
// codes, which the GS does not need: it draws a GS-native image of any side from 1 to 1024 pixels
// (a side that is not a power of two gets the next power as its register width), as long as the
// image fills whole quadwords, the unit of an IMAGE transfer. Other answers of 4 (an unknown
// pixel format, a side too large) stay refused.
bool GsSurfaceAccepted(int status, const QVS_TEXSURFACE& s) {
  if (status == 1) return true;
  const u32 type = s.Type >> 16;
  const u32 l = qvTexLayout(type), f = qvTexPixelFormat(type);
  if (l < 0x60 || l > 0x6D) return false;
  if (l <= 0x61 && f != QV_PIXEL_ARGB1555 && f != QV_PIXEL_RGB565 && f != QV_PIXEL_ARGB4444 &&
      f != QV_PIXEL_GS16 && f != QV_PIXEL_GS32 && f != QV_PIXEL_GS24) {
    return false;
  }
  const auto side = [](u32 v) { return v >= 1 && v <= 1024; };
  if (!side(s.nWidth) || !side(s.nHeight)) return false;
  const u64 bits = s.BitDepth == gs::PSMT4 ? 4 : s.BitDepth == gs::PSMT8 ? 8 : s.BitDepth == gs::PSMCT16 ? 16 : 32;
  return u64{s.nWidth} * s.nHeight * bits % 128 == 0;
}

// Runs `one` over every entry of list; the first failure records its index.
template <class One>
int ForEachEntry(QVS_TEXLIST* list, One one) {
  if (list->nbTexture == 0) {
    _qv_texerr_.texerr = 1;
    return 0;
  }
  for (u32 i = 0; i < list->nbTexture; ++i) {
    if (!one(static_cast<int>(i))) {
      _qv_texerr_.n = i;
      return 0;
    }
  }
  return 1;
}

// Writes the upload chain of the texture linked to entry i into the opaque store buffer and has
// the lists named by mode (2 opaque, 4 translucent) call it.
int QueueUpload(QVS_TEXLIST* list, int i, void* image, unsigned format, unsigned mode) {
  if (!(list->textures.get()[i].attr & QV_TEXATTR_LINKED)) return 0;
  void* rtag = _vdQvAllocStoreBuffer(0, 0);
  if (!rtag) return 0;
  QVS_TEXSURFACE* surface = &LinkedManage(list, i)->texsys->texsurface;
  if (!_vdTextureStoreRoom(rtag, _vdTextureChainMaxQwc(surface, format) + 4)) return 0;
  const int q = (format & 0xF000) == 0x3000 ? _vdTextureSetDmaTagMacroBlock(surface, image, rtag, format)
                                            : _vdTextureSetDmaTagNormal(surface, image, rtag, format);
  // A texture the chains cannot send counts as a failed load.
  if (q == 0) return 0;
  if (!_vdQvAllocStoreBuffer(0, q + 4)) return 0;
  qvSetStoreBufferDataCall(rtag, mode);
  return 1;
}

// Drops entry i's hold on its manage and texture-system entries; with an owner, the GS memory of
// an image that nobody uses any more goes back to its segment. 0 when the entry holds nothing.
int ReleaseEntry(QVS_TEXLIST* list, u32 i, _vdTextureSystem* owner) {
  QVS_TEXNAME& e = list->textures.get()[i];
  // Before linking, texaddr holds a global index rather than a manage entry.
  if (!(e.attr & QV_TEXATTR_LINKED)) return 0;
  QVS_TEXMANAGE* m = ee::Ptr<QVS_TEXMANAGE>(e.texaddr);
  if (!m || !m->texsys) return 0;
  QVS_TEXSYSTEM* s = m->texsys;
  if (m->count > 0) m->count -= 1;
  if (s->count > 0) s->count -= 1;
  if (s->count < 1) {
    if (owner) owner->_freeLocalMemory(s->texsurface.pSurface * 256);
    s->globalIndex = QV_NO_INDEX;
    s->texsurface = QVS_TEXSURFACE{};
    _qv_tex_count -= 1;
  }
  if (m->count < 1) {
    m->bank = QV_NO_INDEX;
    m->tspparam = m->texparam = m->texflag = 0;
    m->texsys = nullptr;
  }
  e.attr &= ~QV_TEXATTR_LINKED;
  e.texaddr = 0;
  return 1;
}

void ReleaseList(QVS_TEXLIST* list, _vdTextureSystem* owner) {
  for (u32 i = 0; i < list->nbTexture; ++i) {
    if (!ReleaseEntry(list, i, owner)) break;
  }
}

// Takes a free manage entry and texture-system entry, fills the surface with `surface` (which
// fails without giving anything back) and completes the entries: index, bank, parameters,
// counts (bank: QV_NO_INDEX for an image without palette). The entry number, or -1 with the manage entry given back.
u32 PaletteBank(u32 bank, const QVS_PVRHEADERDATA* header) {
  return qvCheckPaletteType(header->nTextureType) ? bank : QV_NO_INDEX;
}

template <class Surface>
int TakeManage(u32 globalIndex, u32 bank, Surface surface) {
  QVS_TEXMANAGE* m = nullptr;
  QVS_TEXSYSTEM* s = nullptr;
  const int n = qvGetTexManageNum(&m, &s);
  if (n < 0) return -1;
  m->texsys = s;
  if (!surface(n)) {
    m->texsys = nullptr;
    return -1;
  }
  s->globalIndex = globalIndex;
  m->bank = bank;
  qvSetTextureParamEx(m);
  m->count = 1;
  s->count = 1;
  return n;
}

}  // namespace

int _vdTextureStoreRoom(const void* rtag, int qwc) {
  const QVS_STOREBUFFER1& half = _qv_storebuffer_[0].db[_qv_storebuffer_[0].dbIndex & 1];
  const std::uintptr_t room =
      reinterpret_cast<std::uintptr_t>(half.ctxTop) - reinterpret_cast<std::uintptr_t>(rtag);
  return room >= std::uintptr_t{16} * static_cast<u32>(qwc);
}

// ---------------------------------------------------------------------------------------------
// The system object.

_vdTextureSystem::_vdTextureSystem(KdHeap* heap) : _vd_heap(heap) {
  SetTag('VTXS');
  const unsigned size = qvCalcTexture(1);
  if (qvTexMallocFixedArea(size, &_vd_fix_surface) < 0) {
    ErrorPrint("cannot get Texture Area.");
    _vd_fix_surface = nullptr;
    SetError();
    return;
  }
  _vd_segment = new (std::nothrow) KdSegment(FixBlock(), size >> 8, 1, kSegmentRecords);
  if (!_vd_segment) {
    ErrorPrint("cannot init Texture Segment.");
    SetError();
  }
}

_vdTextureSystem::~_vdTextureSystem() {
  delete _vd_segment;
  _vd_segment = nullptr;
  if (_vd_fix_surface) {
    qvTexFreeFixedArea();
    _vd_fix_surface = nullptr;
  }
}

void* _vdTextureSystem::_allocTextureBuffer(unsigned size) {
  const u32 total = size + kVdTextureBufferLead;
  u8* block = static_cast<u8*>(_vd_heap ? _vd_heap->Alloc(total, 0) : KdHeapAlloc(total, 0));
  return block ? block + kVdTextureBufferLead : nullptr;
}

void _vdTextureSystem::_freeTextureBuffer(void* buffer) {
  if (buffer) KdHeapFree(static_cast<u8*>(buffer) - kVdTextureBufferLead, 0);
}

unsigned _vdTextureSystem::_allocLocalMemory(unsigned size) {
  if (!_vd_segment) return 0;
  return _vd_segment->Get((size + 255) / 256) * 256;
}

void _vdTextureSystem::_freeLocalMemory(unsigned address) {
  if (_vd_segment) _vd_segment->Release(address / 256);
}

int _vdTextureSystem::_loadTexture(QVS_TEXLIST* list, unsigned format, void* image, int transfer) {
  return ForEachEntry(list, [&](int i) { return _vdTextureLoadDmaLN(list, i, image, format, transfer); });
}

int _vdTextureSystem::_sendTexture(QVS_TEXLIST* list, unsigned format, void* image, unsigned mode) {
  return ForEachEntry(list, [&](int i) { return _vdTextureSetDmaTagLN(list, i, image, format, mode); });
}

void _vdTextureSystem::_releaseTexture(QVS_TEXLIST* list) { ReleaseList(list, this); }

int _vdTextureSystem::_loadFBTexture(QVS_TEXLIST* list) {
  return ForEachEntry(list, [&](int i) { return _loadFBTextureLN(list, i); });
}

int _vdTextureSystem::_loadFBTextureLN(QVS_TEXLIST* list, int i) {
  qvInitTextureErrStat();
  const int n = TakeManage(kVdTextureFrameBufferIndex, QV_NO_INDEX, [](int k) {
    return _vdTextureFBSetSurface(&_qv_texmanage[k].texsys->texsurface);
  });
  if (n < 0) return 0;
  qvLinkTexlist(list, i, n);
  return 1;
}

void _vdTextureSystem::_releaseFBTexture(QVS_TEXLIST* list) { ReleaseList(list, nullptr); }

int _vdTextureSystem::_loadLBTexture(unsigned* out, unsigned size) {
  *out = _allocLocalMemory(size);
  return *out != 0;
}

void _vdTextureSystem::_releaseLBTexture(unsigned address) { _freeLocalMemory(address); }

int _vdTextureSystem::_unloadPossibleUnit() {
  for (_vdTextureUnit* u = _vd_unit_load_last; u; u = u->_vd_prev) {
    if (!u->Has(_vdTextureUnit::kLocked | _vdTextureUnit::kResident)) {
      u->_unloadVram();
      return 1;
    }
  }
  return 0;
}

void _vdTextureSystem::_unloadTransientUnit() {
  for (_vdTextureUnit* u = _vd_unit_load_last; u;) {
    _vdTextureUnit* before = u->_vd_prev;
    if (!u->Has(_vdTextureUnit::kResident)) u->_unloadVram();
    u = before;
  }
}

// ---------------------------------------------------------------------------------------------
// Manage entries.

int _vdTextureGetSurfaceManageNum(int n, const QVS_PVRHEADERDATA* header) {
  QVS_TEXSURFACE& s = _qv_texmanage[n].texsys->texsurface;
  if (!GsSurfaceAccepted(qvCheckTextureFormatManageNum(n, header), s)) {
    _qv_texerr_.texerr = 6;
    return 0;
  }
  if (!_vd_texture_current_system) return 0;
  s.pSurface = _vd_texture_current_system->_allocLocalMemory(s.TextureSize) / 256;
  if (s.pSurface == 0) return 0;
  if (s.lWidth == QV_NO_INDEX) s.lWidth = Log2Ceil(s.nWidth);
  if (s.lHeight == QV_NO_INDEX) s.lHeight = Log2Ceil(s.nHeight);
  return 1;
}

int _vdTextureSetManageNum(u32 globalIndex, u32 bank, const QVS_PVRHEADERDATA* header) {
  return TakeManage(globalIndex, PaletteBank(bank, header),
                    [header](int n) { return _vdTextureGetSurfaceManageNum(n, header); });
}

int _vdTextureEntryManageNum(QVS_TEXLIST* list, int i, u32 globalIndex, u32 bank, const QVS_PVRHEADERDATA* header,
                             int* n) {
  *n = _vdTextureSetManageNum(globalIndex, bank, header);
  if (*n < 0) return -1;
  qvLinkTexlist(list, i, *n);
  return 0;
}

int _vdTextureLoadDmaLN(QVS_TEXLIST* list, int i, void* image, unsigned format, int transfer) {
  qvInitTextureErrStat();
  u32 globalIndex = 0, bank = 0;
  const int r = qvCheckAttrGlobalIndex(list, i, &globalIndex, &bank);
  if (r != 0) return r > 0 ? 1 : 0;
  const u8* chunk = FindPvrt(list->textures.get()[i].filename.get());
  if (!chunk) return 0;
  int n = 0;
  QVS_PVRHEADERDATA header;
  std::memcpy(&header, chunk + 8, sizeof header);
  if (_vdTextureEntryManageNum(list, i, globalIndex, bank, &header, &n) < 0) return 0;
  if (!transfer) return 1;
  if (QueueUpload(list, i, image, format, 6)) return 1;
  // Nothing was queued: the entry gives its GS memory back, so the load fails cleanly.
  ReleaseEntry(list, static_cast<u32>(i), _vd_texture_current_system);
  return 0;
}

int _vdTextureSetDmaTagLN(QVS_TEXLIST* list, int i, void* image, unsigned format, unsigned mode) {
  if (!FindPvrt(list->textures.get()[i].filename.get())) return 0;
  return QueueUpload(list, i, image, format, mode);
}

// ---------------------------------------------------------------------------------------------
// Frame-buffer and local-buffer entries.

int _vdTextureFBSetSurface(QVS_TEXSURFACE* surface) {
  const VdSystemContext* ctx = _vdSystemGetContext();
  if (!ctx || !ctx->sce_gs_dbuff) return 0;
  const sceGsDBuff* db = ctx->sce_gs_dbuff;
  const gs::FrameReg frame{((ctx->frame_count & 1) ? db->draw1 : db->draw0).frame1.v};
  const u32 w = static_cast<u32>(ctx->screen_width);
  u32 h = static_cast<u32>(ctx->screen_height);
  if (ctx->frame_buffer_mode == VD_FRAME_BUFFER_MODE_FRAME) h /= 2;
  const bool half = frame.PSM() != 0;
  surface->pSurface = frame.FBP() * 32;
  surface->nWidth = frame.FBW() * 64;
  surface->nHeight = h;
  surface->Type = half ? 0x60080000 : 0x60090000;
  surface->lWidth = Log2Ceil(w);
  surface->lHeight = Log2Ceil(h);
  surface->nSize = frame.FBW();
  surface->TextureSize = w * h * (half ? 2 : 4);
  return 1;
}

int _vdTextureSetManageTexlistLN(u32 globalIndex, u32 bank, const QVS_PVRHEADERDATA* header) {
  // The caller supplies the GS memory: the surface gets no address here.
  return TakeManage(globalIndex, PaletteBank(bank, header), [header](int n) {
    if (!GsSurfaceAccepted(qvCheckTextureFormatManageNum(n, header), _qv_texmanage[n].texsys->texsurface)) {
      _qv_texerr_.texerr = 6;
      return 0;
    }
    _qv_texmanage[n].texsys->texsurface.pSurface = 0;
    return 1;
  });
}

int _vdTextureEntryTexlistLN(QVS_TEXLIST* list, int i, u32 globalIndex, u32 bank, const QVS_PVRHEADERDATA* header) {
  const int n = _vdTextureSetManageTexlistLN(globalIndex, bank, header);
  if (n < 0) return n;
  qvLinkTexlist(list, i, n);
  return n;
}

int _vdTextureSetTexlistLN(QVS_TEXLIST* list, int i, const QVS_PVRHEADERDATA* header) {
  qvInitTextureErrStat();
  u32 globalIndex = 0, bank = 0;
  const int r = qvCheckAttrGlobalIndex(list, i, &globalIndex, &bank);
  if (r != 0) return r > 0 ? 1 : 0;
  return _vdTextureEntryTexlistLN(list, i, globalIndex, bank, header) >= 0 ? 1 : 0;
}

int _vdTextureSetTexlist(QVS_TEXLIST* list, const QVS_PVRHEADERDATA* header) {
  if (list->nbTexture != 1) {
    _qv_texerr_.texerr = 1;
    return 0;
  }
  const int ok = _vdTextureSetTexlistLN(list, 0, header);
  if (!ok) _qv_texerr_.n = 0;
  return ok;
}

void _vdTextureReleaseTexlist(QVS_TEXLIST* list) { ReleaseList(list, nullptr); }

// ---------------------------------------------------------------------------------------------
// Library, start-up and the server.

int _vdTextureSystemInitLibrary() {
  _vd_texture_current_system = nullptr;
  _vd_texture_global_index = 10;
  return _vdPaletteSystemInitLibrary();
}

int _vdTextureSystemFinishLibrary() { return _vdPaletteSystemFinishLibrary(); }

_vdTextureSystem* _vdTextureSystemGetCurrent() { return _vd_texture_current_system; }

u32 _vdTextureSystemTakeGlobalIndex() { return _vd_texture_global_index++; }

int VdTextureSystemInit(KdHeap* heap) {
  if (_vd_texture_current_system) {
    KdErrorPrint("texture system already exists.");
    return 0;
  }
  _vd_texture_current_system = new (std::nothrow) _vdTextureSystem(heap);
  if (!_vd_texture_current_system) {
    KdErrorPrint("texture system init fail.");
    return 0;
  }
  return _vdPaletteSystemInit(heap);
}

int VdTextureSystemFinish() {
  const int palette_result = _vdPaletteSystemFinish();
  _vdTextureSystem* sys = _vd_texture_current_system;
  if (!sys) {
    KdErrorPrint("texture system does not exist.");
    return 0;
  }
  _vd_texture_current_system = nullptr;
  if (sys->_vd_unit_load || sys->_vd_unit_unload || sys->_vd_unit_manage) {
    // The remaining units still point at the system: it gives back its GS area and stops being
    // current, but the object stays for them.
    KdErrorPrint("TextureSystem found some remaining texture.");
    delete sys->_vd_segment;
    sys->_vd_segment = nullptr;
    if (sys->_vd_fix_surface) {
      qvTexFreeFixedArea();
      sys->_vd_fix_surface = nullptr;
    }
    return palette_result;
  }
  delete sys;
  return palette_result;
}

int _vdTextureSystemUnloadTransient() {
  _vdTextureSystem* sys = _vd_texture_current_system;
  if (!sys) return 0;
  if (sys->_vd_reload_mode) sys->_unloadTransientUnit();
  return 1;
}

void _vdTextureSystemCancelUploads() {
  const u32 serial = _vdSystemBufferGetListSerial();
  _vdPaletteSystemCancelUploads(serial);
  _vdTextureSystem* sys = _vd_texture_current_system;
  if (!sys) return;
  // Only units in GS memory can have an upload in the lists.
  for (_vdTextureUnit* u = sys->_vd_unit_load; u; u = u->_vd_next) u->_cancelQueued(serial);
}

int _vdTextureSystemServer() {
  _vdTextureSystem* sys = _vd_texture_current_system;
  if (!sys) return 0;
  if (sys->_vd_reload_mode != sys->_vd_reload_mode_request) sys->_vd_reload_mode = sys->_vd_reload_mode_request;

  VdSystemStatus* st = _vdSystemGetStatusUpdate();
  KdHeapStatus heap{};
  if (sys->_vd_heap) sys->_vd_heap->GetStatus(&heap, 0);
  st->texture_total = heap.total;
  st->texture_free_total = heap.free;
  st->texture_free_max = heap.free_max;
  st->texture_count = sys->_vd_texture_count;
  st->texture_reload_count = sys->_vd_reload_count;
  st->texture_reload_size = sys->_vd_reload_amount;
  st->texture_reload_enable = sys->_vd_reload_mode;
  sys->_vd_reload_count = 0;
  sys->_vd_reload_amount = 0;

  const KdSegment* seg = sys->_vd_segment;
  if (!seg) return 1;
  st->gs_local_top = seg->GetTop() * 256;
  st->gs_local_total = seg->GetSize() * 256;
  u32 used = 0, free_count = 0, free_total = 0, free_max = 0;
  for (const KdSegmentBlock* b = seg->GetMemChain(); b; b = b->a_next) {
    if (b->flag & KdSegment::KD_SEGMENT_USED) {
      ++used;
    } else {
      ++free_count;
      free_total += b->size;
      free_max = std::max(free_max, b->size);
    }
  }
  st->gs_local_free_total = free_total * 256;
  st->gs_local_free_max = free_max * 256;
  st->gs_local_use_count = used;
  st->gs_local_free_count = free_count;
  return 1;
}
