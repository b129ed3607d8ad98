// Texture units (one image known to the texture system, with its residency in GS memory, its
// one-entry texture list and its GS register values) and the public surfaces that hold them.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "dma/dma.h"
#include "ee/kernel.h"
#include "gs/libgraph.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_refusal.h"
#include "quova/qvTexMem.h"
#include "veldra/vd_env.h"
#include "veldra/vd_qv_chunk.h"
#include "veldra/vd_system.h"
#include "veldra/vd_system_buffer.h"
#include "veldra/vd_texture.h"

namespace {

constexpr u32 kTagVtsf = VdQvTag("VTSF");
constexpr u32 kUnitAttr = 0x40800000;  // global index in texaddr, no bank
constexpr u32 kPsmt8 = 19, kPsmt4 = 20;

// Smallest power of two >= v, 1 below 2.
u32 Pow2Ceil(u32 v) { return v < 2 ? 1 : std::bit_ceil(v); }

// Call this only once the entry is linked: before that, texaddr holds a global index and the cast
// would yield a meaningless pointer. Null means that the manage entry or its texture-system entry
// is gone.
QVS_TEXSURFACE* LinkedSurface(const QVS_TEXNAME& e) {
  auto* m = ee::Ptr<QVS_TEXMANAGE>(e.texaddr);
  return m && m->texsys ? &m->texsys->texsurface : nullptr;
}

// Movie-frame transfer records: one per 16-pixel column of a frame at most 640 wide.
constexpr u32 kSfdColumns = 40;
sceGsLoadImage _sfd_image[kSfdColumns];

}  // namespace

// Decodes three fields: bits 8-11 choose an indexed format, the low byte a direct one, bits 12-15
// the upload layout. 0x900 gives type 0x6400 with 8 bits, code 2 gives type 0x6009 with 32 bits.
// On a refusal it returns 0 before the outputs are written.
int _vdTextureGetFormatParam(unsigned format, u16* pvrFormat, int* bitsPerPixel, int* paletteEntries,
                             int* paletteBits) {
  const u32 indexed = format & 0xF00;
  const u32 code = format & 0xFF;
  u16 type = 0;
  int bits;
  if (indexed == 0x900) {
    type = 0x6400, bits = 8;
  } else if (indexed == 0x800) {
    type = 0x6200, bits = 4;
  } else if (indexed != 0) {
    return 0;
  } else if (code >= 1 && code <= 3) {
    static constexpr int kDirectBits[] = {16, 32, 24};
    type = static_cast<u16>(0x6007 + code), bits = kDirectBits[code - 1];
  } else if (code >= 0x10 && code <= 0x13) {
    // Codes 0x10 to 0x13 give 8, 16, 24 and 32 bits, so 0x12 is 8 * 3 = 24. The type stays 0,
    // which makes _loadVram give a local buffer memory but no texture entry.
    bits = 8 * static_cast<int>(code - 0x10 + 1);
  } else {
    return 0;
  }
  const u32 layout = format & 0xF000;
  // The layout matters only for formats with a type. 0x3000 later makes QueueUpload build a
  // macro-block chain; 0 and 0x2000 take the normal one.
  if (type != 0 && layout != 0 && layout != 0x2000 && layout != 0x3000) return 0;
  *pvrFormat = type;
  *bitsPerPixel = bits;
  *paletteEntries = 0;
  *paletteBits = bits;
  return 1;
}

// Builds the GS register values from a surface that already has its address. Addresses are in
// 256-byte blocks, the unit of both pSurface and the TEX0 base fields, so the results go stale as
// soon as the surface moves.
void _vdTextureGetContext(_vdTextureContext* ctx, const QVS_TEXSURFACE* surface) {
  const u32 t = (surface->Type >> 16) & 0xFF00;
  const u32 c = (surface->Type >> 16) & 0xFF;
  const u32 base = surface->pSurface;
  const u32 palette = qvGetPaletteAddr() / 256;
  u64 psm, tbp = base, cbp = base, cpsm = 0, cld = 1;
  switch (t) {
    // In these types the palette lies at the start of the surface and the pixels follow. 256
    // entries of 32 bits take 1024 bytes, so the pixels start 4 blocks on; with 16-bit entries it
    // is 512 bytes and 2 blocks. The 16-entry palettes below need 64 or 32 bytes and still occupy
    // a whole block.
    case 0x6D00: case 0x6C00: psm = kPsmt8, tbp = base + 4; break;
    case 0x6B00: case 0x6A00: psm = kPsmt8, tbp = base + 2, cpsm = 2; break;
    case 0x6900: case 0x6800: psm = kPsmt4, tbp = base + 1; break;
    case 0x6700: case 0x6600: psm = kPsmt4, tbp = base + 1, cpsm = 2; break;
    // Types without a palette of their own read it from the library's shared palette area, so the
    // pixels start right at the base.
    case 0x6500: case 0x6400: psm = kPsmt8, cbp = palette; break;
    case 0x6300: case 0x6200: psm = kPsmt4, cbp = palette; break;
    // Direct colour: low byte 8 means 16-bit pixels, the rest are read as 32-bit. With cld at 0
    // the GS loads no palette.
    default: psm = c == 8 ? 2 : 0, cld = 0; break;
  }
  // The fields are widened to 64 bits before shifting because the height exponent at bit 30
  // crosses the 32-bit boundary, and the palette fields lie wholly above it.
  ctx->gs_tex0 = tbp | u64{surface->nSize} << 14 | psm << 20 | u64{surface->lWidth} << 26 |
                 u64{surface->lHeight} << 30 | cbp << 37 | cpsm << 51 | cld << 61;
  ctx->gs_tex1 = u64{surface->MipLevel} << 2 | 0x100;
  ctx->gs_miptbp1 = surface->Miptbp1;
  ctx->gs_miptbp2 = surface->Miptbp2;
}

// ---------------------------------------------------------------------------------------------
// Construction.

void _vdTextureUnit::Construct(_vdTextureSystem* system) {
  // Both list insertions happen before a constructor can fail, so the destructor can unlink a unit
  // in every case. _vd_texsys has to be set first, since the insertions go through it.
  SetTag('VTXU');
  _vd_texsys = system;
  _addManage();
  _addUnit();
}

// Runs last, on the success paths only. The destructor lowers the count only for units without an
// error, so calling this before a step that can fail would unbalance it.
void _vdTextureUnit::Finish(int resident) {
  if (resident) Set(kResident);
  else Clear(kResident);
  _vd_texsys->_vd_texture_count += 1;
}

// Builds a unit from a surface chunk. A native image is copied as stored, while other types are
// converted into a new buffer. Either way the unit owns its copy and does not keep the caller's
// chunk. On failure it only sets the error state; the creator must check that and delete the unit.
_vdTextureUnit::_vdTextureUnit(_vdTextureSystem* system, const void* chunk, int resident) {
  Construct(system);
  const u8* c = static_cast<const u8*>(chunk);
  u32 head[3];
  std::memcpy(head, c, sizeof head);
  if (head[0] != kTagVtsf) {
    KdRefusalPrint("not Texture Surface Data.");
    SetError();
    return;
  }
  // The third word of the head is the payload's distance from the start of the chunk, the second
  // the payload's size in bytes.
  const u8* payload = c + head[2];
  const u32 payload_size = head[1];
  // A size of 0 would leave the search unbounded; a smaller one cannot hold a "PVRT" header.
  const u8* pvrt = payload_size < 16 ? nullptr
                                     : static_cast<const u8*>(_vdQvSearchChunkSize(payload, QV_TAG_PVRT, payload_size));
  // The "PVRT" chunk must hold its 8-byte texture header and end inside the surface chunk.
  const u64 room = pvrt ? payload + payload_size - pvrt : 0;
  u32 pvrt_size = 0;
  if (pvrt) std::memcpy(&pvrt_size, pvrt + 4, 4);
  // pvrt_size leaves out the 8 bytes of tag and size. With a payload of 1000 bytes and the "PVRT"
  // tag at offset 32, room is 968 and pvrt_size may be at most 960. The 64-bit sum keeps a huge
  // size from wrapping round to a small one.
  if (!pvrt || pvrt_size < 8 || u64{pvrt_size} + 8 > room) {
    KdRefusalPrint("Illegal texture file format.");
    SetError();
    return;
  }
  QVS_PVRHEADERDATA header;
  std::memcpy(&header, pvrt + 8, sizeof header);
  const u32 t = header.nTextureType & 0xFF00;
  u32 b;
  if (t >= 0x6000 && t <= 0x6D00) {
    // A native image is sent as stored: it must hold what its type and size need.
    if (qvCalcTextureSizePS2(header.nWidth, header.nHeight, header.nTextureType) > pvrt_size - 8) {
      KdRefusalPrint("Illegal texture file format.");
      SetError();
      return;
    }
    b = pvrt_size + 8;
    _vd_image_buf[0] = static_cast<_vdImageBufferHeader*>(system->_allocTextureBuffer(b));
    if (!_vd_image_buf[0]) {
      KdErrorPrint("Texture buffer full.");
      SetError();
      return;
    }
    KdMemCopy(_vd_image_buf[0], pvrt, b);
    _vd_pvrformat = static_cast<u16>(t);
  } else {
    // The buffer is sized for the converted image, plus 32 bytes for the chunk heads that come
    // before its data.
    b = qvCalcTextureSizePS2(header.nWidth, header.nHeight, header.nTextureType) + 32;
    _vd_image_buf[0] = static_cast<_vdImageBufferHeader*>(system->_allocTextureBuffer(b));
    if (!_vd_image_buf[0]) {
      KdErrorPrint("Texture buffer full.");
      SetError();
      return;
    }
    auto* dst = reinterpret_cast<signed char*>(_vd_image_buf[0]);
    auto* src = reinterpret_cast<signed char*>(const_cast<u8*>(pvrt + 16));
    // Room for the 16-byte "PVRT" head was checked above, so this cannot go below zero. It reaches
    // to the end of the payload, which can be more than the chunk's own size.
    const u32 src_size = static_cast<u32>(room - 16);
    const void* converted = qvChangePvrPS2Tex(dst, src, &header, src_size) < 0
                                ? nullptr
                                : _vdQvSearchChunkSize(dst, QV_TAG_PVRT, b);
    if (!converted) {
      KdErrorPrint("RQ Texture convert fail.");
      SetError();
      return;
    }
    // Conversion changes the type, so the header is read again from the result; type, width and
    // height below must describe the stored image and not the source.
    std::memcpy(&header, static_cast<const u8*>(converted) + 8, sizeof header);
    _vd_pvrformat = static_cast<u16>(header.nTextureType & 0xFF00);
  }
  _vd_global_index = _vdTextureSystemTakeGlobalIndex();
  _vd_texture_width = header.nWidth;
  _vd_texture_height = header.nHeight;
  // ImageData adds the 16 back to get the full buffer size as its search limit, so the two must
  // change together.
  _vd_texture_size = b - 16;
  Finish(resident);
}

// The top byte of format picks the kind. A frame-buffer unit holds only sizes, a local buffer gets
// GS memory when loaded, a reference gets a small header pointing to pixels elsewhere, and the
// rest own their pixels.
_vdTextureUnit::_vdTextureUnit(_vdTextureSystem* system, unsigned width, unsigned height, unsigned format,
                               const void* pixels, const void* palette, int resident) {
  Construct(system);
  const u32 kind = format & 0xFF000000;
  if (kind == kVdTextureKindFrameBuffer) {
    const VdSystemContext* ctx = _vdSystemGetContext();
    u32 h = static_cast<u32>(ctx->screen_height);
    if (ctx->frame_buffer_mode == VD_FRAME_BUFFER_MODE_FRAME) h /= 2;
    // Sizes are rounded up to powers of two, so a 640 by 448 screen gives 1024 by 512, or 1024 by
    // 256 in frame mode, where the height is halved first.
    _vd_texture_width = Pow2Ceil(static_cast<u32>(ctx->screen_width));
    _vd_texture_height = Pow2Ceil(h);
    _vd_texture_format = format;
    Finish(resident);
    return;
  }
  u16 type = 0;
  int bpp = 0, entries = 0, entry_bits = 0;
  if (!_vdTextureGetFormatParam(format, &type, &bpp, &entries, &entry_bits)) {
    KdErrorPrint("Bad texture format.");
    SetError();
    return;
  }
  _vd_pvrformat = type;
  _vd_bit_per_pixel = static_cast<s16>(bpp);
  _vd_num_palette = static_cast<s16>(entries);
  _vd_bit_palette = static_cast<s16>(entry_bits);
  _vd_texture_width = width;
  _vd_texture_height = height;
  // Size in bytes: a 64 by 64 image with 4 bits per pixel takes 4 * 64 * 64 / 8 = 2048.
  const u32 c = static_cast<u32>(bpp) * width * height / 8;
  if (kind == kVdTextureKindLocalBuffer) {
    _vd_texture_size = c;
  } else {
    const u32 p = static_cast<u32>(entries * entry_bits / 8);
    const u32 b = kind == kVdTextureKindReference ? 32 : p + c + 16;
    // The value 1 in bits 16-19 asks for two buffers, one to write while the other is sent;
    // LoadBuffer and _reload test the same bits.
    const int buffers = (format & 0xF0000) == 0x10000 ? 2 : 1;
    for (int i = 0; i < buffers; ++i) {
      auto* buf = static_cast<_vdImageBufferHeader*>(system->_allocTextureBuffer(b));
      if (!buf) {
        // When the second buffer cannot be had, the first goes back too. The pointers are cleared
        // because the destructor still runs for this unit and would free them again.
        for (auto*& done : _vd_image_buf) {
          system->_freeTextureBuffer(done);
          done = nullptr;
        }
        KdErrorPrint("Texture buffer full.");
        SetError();
        return;
      }
      buf->tag = QV_TAG_PVRT;
      buf->size = b - 8;
      buf->pvrh = {type, static_cast<u16>(width), static_cast<u16>(height)};
      buf->refer = nullptr;
      _vd_image_buf[i] = buf;
    }
    _vd_texture_size = p + c;
    if (kind != kVdTextureKindReference) {
      u8* data = reinterpret_cast<u8*>(_vd_image_buf[0]) + 16;
      if (p && palette) KdMemCopy(data, palette, p);
      if (c && pixels) KdMemCopy(data + p, pixels, c);
    }
  }
  _vd_global_index = _vdTextureSystemTakeGlobalIndex();
  _vd_texture_format = format;
  Finish(resident);
}

// kLoaded stays set after ReleaseVram, because _removeUnit uses it to find the list this unit is
// in. _removeManage must come before the last test, which asks whether any unit still needs the
// system.
_vdTextureUnit::~_vdTextureUnit() {
  for (auto*& buf : _vd_image_buf) {
    _vd_texsys->_freeTextureBuffer(buf);
    buf = nullptr;
  }
  if (Has(kLoaded)) ReleaseVram();
  _vdEnvForgetTextureUnit(this);
  delete _vd_palette;
  _vd_palette = nullptr;
  _removeUnit();
  _removeManage();
  if (!CheckError()) _vd_texsys->_vd_texture_count -= 1;
  // A system finished while units were left lives on until its last unit goes.
  if (_vd_texsys != _vdTextureSystemGetCurrent() && !_vd_texsys->_vd_unit_manage) delete _vd_texsys;
}

// ---------------------------------------------------------------------------------------------
// Lists.

void _vdTextureUnit::_addManage() {
  _vd_manage_prev = nullptr;
  _vd_manage_next = _vd_texsys->_vd_unit_manage;
  if (_vd_manage_next) _vd_manage_next->_vd_manage_prev = this;
  _vd_texsys->_vd_unit_manage = this;
}

void _vdTextureUnit::_removeManage() {
  if (_vd_manage_prev) _vd_manage_prev->_vd_manage_next = _vd_manage_next;
  else if (_vd_texsys->_vd_unit_manage == this) _vd_texsys->_vd_unit_manage = _vd_manage_next;
  if (_vd_manage_next) _vd_manage_next->_vd_manage_prev = _vd_manage_prev;
  _vd_manage_prev = _vd_manage_next = nullptr;
}

// Puts the unit at the head of the list that kLoaded names. The load list also keeps its tail,
// where the eviction walks start, so units loaded or touched longest ago go first.
void _vdTextureUnit::_addUnit() {
  _vd_prev = nullptr;
  _vdTextureSystem* s = _vd_texsys;
  if (Has(kLoaded)) {
    _vd_next = s->_vd_unit_load;
    if (_vd_next) _vd_next->_vd_prev = this;
    else s->_vd_unit_load_last = this;
    s->_vd_unit_load = this;
  } else {
    _vd_next = s->_vd_unit_unload;
    if (_vd_next) _vd_next->_vd_prev = this;
    s->_vd_unit_unload = this;
  }
}

// Must run while kLoaded still has the value it had in _addUnit. If the flag changed first, the
// wrong list's head or tail would be updated and the other would keep pointing at this unit.
void _vdTextureUnit::_removeUnit() {
  _vdTextureSystem* s = _vd_texsys;
  _vdTextureUnit*& head = Has(kLoaded) ? s->_vd_unit_load : s->_vd_unit_unload;
  if (_vd_prev) _vd_prev->_vd_next = _vd_next;
  else if (head == this) head = _vd_next;
  if (_vd_next) _vd_next->_vd_prev = _vd_prev;
  else if (Has(kLoaded) && s->_vd_unit_load_last == this) s->_vd_unit_load_last = _vd_prev;
  _vd_prev = _vd_next = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Residency.

_vdImageBufferHeader* _vdTextureUnit::LoadBuffer() const {
  // With two buffers, the one sent is the one _reload does not write: when _vd_db_current is 0,
  // buffer 1 is loaded.
  const bool doubled = (_vd_texture_format & 0xF0000) == 0x10000;
  return _vd_image_buf[doubled ? 1 - _vd_db_current : _vd_db_current];
}

void* _vdTextureUnit::ImageData(_vdImageBufferHeader* buffer) const {
  if (!buffer) return nullptr;
  if (Kind() == kVdTextureKindReference) return buffer->refer.get();
  // A converted image starts with its "GBIX" chunk; the data follows the "PVRT" head.
  auto* pvrt = static_cast<u8*>(_vdQvSearchChunkSize(buffer, QV_TAG_PVRT, _vd_texture_size + 16));
  return pvrt ? pvrt + 16 : nullptr;
}

// Brings the unit into GS memory and, with transfer, queues its pixels in both lists. On 0 the
// unit keeps its list and its kLoaded state, so _setup can evict another unit and simply call
// again.
int _vdTextureUnit::_loadVram(int transfer) {
  // Nothing to send: taking the unit out and adding it again moves it to the head of the load
  // list, away from eviction.
  if (Has(kSettled) || (!transfer && Has(kLoaded))) {
    _removeUnit();
    _addUnit();
    return 1;
  }
  // Without transfer, an ordinary image only gets its memory: it becomes loaded but not settled,
  // and _sendVram or a later call sends the pixels.
  int settled = transfer;
  _vdImageBufferHeader* buffer = LoadBuffer();
  void* data = ImageData(buffer);
  _vdTextureSystem* sys = _vd_texsys;
  int ok = 0;
  // Frame-buffer and local-buffer units send nothing: their marks depend on no list.
  bool sends = false;
  if (Kind() == kVdTextureKindLocalBuffer) {
    if (Has(kLoaded)) {
      ok = 1, settled = 0;
    } else {
      // The extra 0x2000 bytes are 32 blocks, enough for rounding the start up below without
      // running past the end.
      ok = sys->_loadLBTexture(&_vd_local_buffer, _vd_texture_size + 0x2000);
      if (ok && _vd_pvrformat) {
        qvSetTextureName(&_vd_tn, nullptr, _vd_global_index, kUnitAttr);
        _vd_tl.textures = &_vd_tn;
        _vd_tl.nbTexture = 1;
        const QVS_PVRHEADERDATA header{_vd_pvrformat, static_cast<u16>(_vd_texture_width),
                                       static_cast<u16>(_vd_texture_height)};
        // _vdTextureSetTexlist reserves no GS memory and leaves the surface address at 0, so the
        // address is filled in below. If it fails, the memory just taken must go back here, as the
        // unit never becomes loaded.
        if (!_vdTextureSetTexlist(&_vd_tl, &header)) {
          sys->_releaseLBTexture(_vd_local_buffer);
          ok = 0;
        } else {
          settled = 1;
          Set(kLinked);
          // Rounds up to a multiple of 32 blocks. Address 0x12300 is block 291, and (291 + 31) &
          // ~31 gives 320. _vd_local_buffer keeps the unrounded address, which is the one to
          // release.
          LinkedSurface(_vd_tn)->pSurface = ((_vd_local_buffer / 256) + 31) & ~31u;
        }
      }
    }
  } else if (Kind() != kVdTextureKindFrameBuffer && !data) {
    return 0;  // a reference texture whose pixels were never given
  } else if (Has(kLoaded)) {
    // The unit still has its memory, for instance after _cancelQueued, so only the upload is
    // queued again, for the opaque and translucent lists (2 + 4).
    ok = sys->_sendTexture(&_vd_tl, _vd_texture_format, data, 6);
    settled = 1;
    sends = true;
  } else {
    // The entry is filled anew on each load, since releasing it clears texaddr. It names the image
    // buffer because the loader reads the "PVRT" header from there.
    qvSetTextureName(&_vd_tn, buffer, _vd_global_index, kUnitAttr);
    _vd_tl.textures = &_vd_tn;
    _vd_tl.nbTexture = 1;
    if (Kind() == kVdTextureKindFrameBuffer) {
      ok = sys->_loadFBTexture(&_vd_tl);
      settled = 1;
    } else {
      ok = sys->_loadTexture(&_vd_tl, _vd_texture_format, data, transfer);
      sends = true;
    }
    if (ok) Set(kLinked);
  }
  if (!ok) return 0;
  // The order matters: leave the old list under the old flag, set kLoaded, then join the load
  // list.
  _removeUnit();
  Set(kLoaded);
  if (settled) {
    if (Has(kLinked)) _vdTextureGetContext(&_vd_texture_context, LinkedSurface(_vd_tn));
    if (sends) _markQueued(kQueuedOpaque | kQueuedTrans | kSettled);
    else Set(kQueuedOpaque | kQueuedTrans | kSettled);
    sys->_vd_reload_count += 1;
    sys->_vd_reload_amount += _vd_texture_size;
  }
  _addUnit();
  return 1;
}

// Queues the pixels for one list, 2 opaque or 4 translucent, unless that list already has them.
// The unit must have its GS memory already, as nothing is allocated here. Once both lists have the
// upload, the unit counts as settled.
int _vdTextureUnit::_sendVram(unsigned mode) {
  if (Has(kSettled)) return 1;
  if ((mode == 2 && Has(kQueuedOpaque)) || (mode == 4 && Has(kQueuedTrans))) return 1;
  if (!Has(kLoaded)) return 0;
  if (Kind() == kVdTextureKindFrameBuffer || Kind() == kVdTextureKindLocalBuffer) return 1;
  if (!_vd_texsys->_sendTexture(&_vd_tl, _vd_texture_format, ImageData(LoadBuffer()), mode)) return 0;
  if (Has(kLinked)) _vdTextureGetContext(&_vd_texture_context, LinkedSurface(_vd_tn));
  if (mode & 2) _markQueued(kQueuedOpaque);
  if (mode & 4) _markQueued(kQueuedTrans);
  if (Has(kQueuedOpaque) && Has(kQueuedTrans)) _markQueued(kSettled);
  return 1;
}

// Sets marks and remembers which were new under the current list serial. If the opaque mark came
// with list 7 and the translucent one with list 8, cancelling 8 clears only the latter. The new
// marks must be worked out before Set, or none would look new.
void _vdTextureUnit::_markQueued(u32 marks) {
  const u32 serial = _vdSystemBufferGetListSerial();
  if (_vd_queue_serial != serial) {
    _vd_queue_serial = serial;
    _vd_queue_marks = 0;
  }
  _vd_queue_marks |= marks & ~_kd_object_status;
  Set(marks);
}

// Takes back only the marks made for the dropped lists. kLoaded and kLinked stay, so the unit
// keeps its memory and the next load just sends the pixels again.
void _vdTextureUnit::_cancelQueued(u32 serial) {
  if (_vd_queue_serial != serial) return;
  Clear(_vd_queue_marks);
  _vd_queue_marks = 0;
}

// Gives back GS memory and table entries but leaves kLoaded and the unit lists to the caller. A
// local buffer is released by its own address and its entry without an owner, because the surface
// address was rounded up and need not match the allocated block.
void _vdTextureUnit::ReleaseVram() {
  _vdTextureSystem* sys = _vd_texsys;
  if (Kind() == kVdTextureKindFrameBuffer) {
    if (Has(kLinked)) sys->_releaseFBTexture(&_vd_tl);
  } else if (Kind() == kVdTextureKindLocalBuffer) {
    sys->_releaseLBTexture(_vd_local_buffer);
    if (Has(kLinked)) _vdTextureReleaseTexlist(&_vd_tl);
  } else if (Has(kLinked)) {
    sys->_releaseTexture(&_vd_tl);
  }
  Clear(kLinked);
}

// The image buffers in main memory stay, so the unit can be loaded again. The queue marks are
// zeroed so that a later cancel for the same serial does not clear marks set by a new load.
int _vdTextureUnit::_unloadVram() {
  if (!Has(kLoaded)) return 1;
  ReleaseVram();
  _removeUnit();
  Clear(kSettled | kLoaded | kQueuedOpaque | kQueuedTrans);
  _vd_queue_marks = 0;
  _addUnit();
  _vd_texture_context = {};
  return 1;
}

// Makes the unit ready and selects it for drawing. While loading fails it unloads one other unit
// per turn, oldest first, until the load succeeds or no unit can go. With reload mode 0 nothing is
// evicted and the first failure is final.
int _vdTextureUnit::_setup(int transfer) {
  if (Has(kPixelBusy | kPaletteBusy)) {
    KdErrorPrint("Buffer is occupied.");
    return 0;
  }
  if (!Has(kSettled)) {
    // The unit may already be in the load list without being settled; the lock keeps
    // _unloadPossibleUnit from picking the very unit being loaded.
    Set(kLocked);
    while (!_loadVram(transfer)) {
      const char* why = nullptr;
      if (Kind() == kVdTextureKindFrameBuffer) why = "Cannot get frame status. FIX 'VdSystemBeginFrame'.";
      else if (_vd_texsys->_vd_reload_mode == 0 || !_vd_texsys->_unloadPossibleUnit()) why = "GS local memory full.";
      if (why) {
        KdErrorPrint("%s", why);
        Clear(kLocked);
        return 0;
      }
    }
    Clear(kLocked);
  }
  // A local buffer without a pixel type has memory but no texture entry, so there is nothing to
  // select and the call still succeeds.
  if (!Has(kLinked)) return 1;
  qvSetTexture(&_vd_tl);
  if (_checkPaletteFormat() && _vd_palette) {
    const int bank = _vd_palette->_vd_palette_unit->_setup();
    if (bank >= 0) qvSetPaletteBankNum(0, static_cast<u32>(bank));
  }
  qvSetTextureNum(0);
  return 1;
}

// True only for indexed types that take an outside palette; types that carry their palette in the
// surface do not count. The creation format decides when there is one, otherwise the stored image
// type does.
int _vdTextureUnit::_checkPaletteFormat() {
  if (_vd_texture_format) {
    const u32 indexed = _vd_texture_format & 0xF00;
    return indexed == 0x800 || indexed == 0x900;
  }
  const u32 t = _vd_pvrformat & 0xFF00;
  return t == 0x6500 || t == 0x6400 || t == 0x6300 || t == 0x6200;
}

int _vdTextureUnit::_setPalette(VdPalette* palette) {
  if (!_checkPaletteFormat()) {
    KdErrorPrint("Bad texture format.");
    return 0;
  }
  // The unit holds its own VdPalette made from the caller's. The old one goes before the new one
  // is checked, so a bad palette leaves the unit with none, whereas a wrong texture format returns
  // earlier and keeps it.
  delete _vd_palette;
  _vd_palette = nullptr;
  if (!palette || palette->CheckError()) {
    KdErrorPrint("Bad palette.");
    return 0;
  }
  _vd_palette = new (std::nothrow) VdPalette(palette);
  if (!_vd_palette) {
    KdErrorPrint("cannot set palette.");
    return 0;
  }
  return 1;
}

// Overwrites the pixels, the palette or both in the current buffer; a null argument leaves that
// part as it is. Each busy flag blocks only the part it covers.
int _vdTextureUnit::_reload(const void* pixels, const void* palette) {
  _vdImageBufferHeader* buffer = _vd_image_buf[_vd_db_current];
  if (_vd_texture_format == 0 || !buffer) {
    KdErrorPrint("Cannot reload on this texture type.");
    return 0;
  }
  if (pixels && Has(kPixelBusy)) {
    KdErrorPrint("Cg buffer is occupied.");
    return 0;
  }
  if (palette && Has(kPaletteBusy)) {
    KdErrorPrint("Palette buffer is occupied.");
    return 0;
  }
  u8* target = Kind() == kVdTextureKindReference ? static_cast<u8*>(buffer->refer.get())
                                                  : reinterpret_cast<u8*>(buffer) + 16;
  if (!target) return 0;  // a reference texture whose pixels were never given
  // With a single buffer the GS copy is now out of date, so the unit is unloaded and the next
  // setup sends the new data. With two buffers the one written here is not the one LoadBuffer
  // sends.
  if ((_vd_texture_format & 0xF0000) != 0x10000) _unloadVram();
  const u32 p = static_cast<u32>(_vd_bit_palette * _vd_num_palette / 8);
  const u32 c = _vd_texture_width * _vd_texture_height * static_cast<u32>(_vd_bit_per_pixel) / 8;
  if (p && palette) KdMemCopy(target, palette, p);
  if (c && pixels) KdMemCopy(target + p, pixels, c);
  return 1;
}

// Sends a movie frame straight to the unit's GS memory as 16-pixel columns, each stored whole
// before the next. The width limit keeps the records within the array: 640 / 16 = 40.
void _vdTextureUnit::_loadSfdImage(void* pixels, unsigned width, unsigned height) {
  if (width > kSfdColumns * 16) {
    KdErrorPrint("Movie frame too wide.");
    return;
  }
  if (!_loadVram(1)) return;
  const QVS_TEXSURFACE* surface = LinkedSurface(_vd_tn);
  if (!surface) return;
  const u32 dbp = surface->pSurface;
  u32 records = 0;
  for (u32 x = 0; x < width; x += 16) {
    sceGsSetDefLoadImage(&_sfd_image[records++], static_cast<short>(dbp), 16, 0, static_cast<short>(x), 0, 16,
                         static_cast<short>(height));
  }
  // The data cache is written back before the transfers start, because DMA reads main memory and
  // would miss pixels still in the cache.
  FlushCache(0);
  auto* p = static_cast<u8*>(pixels);
  for (u32 i = 0; i < records; ++i) {
    sceGsExecLoadImage(&_sfd_image[i], reinterpret_cast<u128*>(p));
    // Waits until the channel is idle, so that each column is fully sent before the next transfer
    // starts.
    while (dma::Read32(dma::D2_BASE + dma::D_CHCR) & dma::Chcr::kStr) {
    }
    // A column is 16 pixels of 4 bytes per line, 64 bytes times the height: 28672 bytes for 448
    // lines.
    p += height * 64;
  }
}

// Gives up one reference and deletes the unit with the last one. Null is accepted, so an empty
// surface can be destroyed.
void _vdTextureUnitRelease(_vdTextureUnit* unit) {
  if (unit && --unit->_vd_refcount < 1) delete unit;
}

// ---------------------------------------------------------------------------------------------
// Surfaces.

VdTextureSurface::VdTextureSurface() { SetTag('VTSF'); }

VdTextureSurface::~VdTextureSurface() { Destroy(); }

namespace {

// Shared by both Create forms. Without a system the surface keeps its old unit; otherwise that
// unit is released before the new one is made, so its buffers can be reused, and a failed Create
// leaves the surface empty.
template <class Make>
int CreateSurface(VdTextureSurface* surface, Make make) {
  surface->ClearError();
  _vdTextureSystem* sys = _vdTextureSystemGetCurrent();
  if (!sys) {
    KdErrorPrint("texture system does not exist.");
    surface->SetError();
    return 0;
  }
  surface->Destroy();
  _vdTextureUnit* unit = make(sys);
  if (!unit) {
    KdErrorPrint("texture surface allocate error.");
    surface->SetError();
    return 0;
  }
  // A unit that failed in its constructor is already in the system's lists, so it must be deleted,
  // not just dropped; its destructor unlinks it.
  if (unit->CheckError()) {
    KdRefusalPrint("texture surface cannnot create.");
    delete unit;
    surface->SetError();
    return 0;
  }
  unit->_vd_refcount += 1;
  surface->_vd_texunit = unit;
  return 1;
}

}  // namespace

int VdTextureSurface::Create(const void* chunk, int resident) {
  return CreateSurface(this, [&](_vdTextureSystem* sys) {
    return new (std::nothrow) _vdTextureUnit(sys, chunk, resident);
  });
}

int VdTextureSurface::Create(unsigned width, unsigned height, unsigned format, const void* pixels,
                             const void* palette, int resident) {
  return CreateSurface(this, [&](_vdTextureSystem* sys) {
    return new (std::nothrow) _vdTextureUnit(sys, width, height, format, pixels, palette, resident);
  });
}

// Clearing the pointer makes a second call harmless, which matters because Create and the
// destructor both call this.
int VdTextureSurface::Destroy() {
  _vdTextureUnitRelease(_vd_texunit);
  _vd_texunit = nullptr;
  return 1;
}

void VdTextureSurface::LoadSfdImage(void* pixels, unsigned width, unsigned height) {
  if (_vd_texunit) _vd_texunit->_loadSfdImage(pixels, width, height);
}
