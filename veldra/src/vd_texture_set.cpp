// Texture sets: units made from a "VTEX" container or shared with surfaces, set up as a whole
// (two attempts, with eviction of other units where the reload mode allows it).
#include <cstring>
#include <new>

#include "gravenor/gv_texture.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_refusal.h"
#include "veldra/vd_qv_chunk.h"
#include "veldra/vd_texture.h"

namespace {

constexpr u32 kTagVtex = VdQvTag("VTEX");
constexpr u32 kTagVtsf = VdQvTag("VTSF");

struct ChunkHead {
  u32 tag, size, headsize;
};

ChunkHead HeadAt(const u8* p) {
  ChunkHead h;
  std::memcpy(&h, p, sizeof h);
  return h;
}

}  // namespace

VdTexture::VdTexture() { SetTag('VTEX'); }

VdTexture::~VdTexture() {
  Destroy();
  GvTextureForgetSet(this);
}

int VdTexture::Fail(const char* message) {
  KdRefusalPrint("%s", message);
  Destroy();
  SetError();
  return 0;
}

int VdTexture::AllocBlock(int count) {
  // The list head and its 12-byte entries keep their file layout; the unit pointers are native,
  // so they start on the next 8-byte boundary.
  const u32 n = static_cast<u32>(count);
  const u32 units_at = (8 + 12 * n + 7) & ~7u;
  auto* block = static_cast<u8*>(KdHeapAlloc(units_at + sizeof(_vdTextureUnit*) * n, 0));
  if (!block) return 0;
  _vd_tl = reinterpret_cast<QVS_TEXLIST*>(block);
  _vd_tl->textures = reinterpret_cast<QVS_TEXNAME*>(block + 8);
  _vd_tl->nbTexture = n;
  std::memset(block + 8, 0, units_at - 8);
  _vd_tu = reinterpret_cast<_vdTextureUnit**>(block + units_at);
  for (u32 i = 0; i < n; ++i) _vd_tu[i] = nullptr;
  _vd_num_surface = count;
  return 1;
}

int VdTexture::Create(const void* container, int resident) {
  _kd_object_status &= ~KD_STATUS_ERROR;
  Destroy();
  _vd_file.Take();
  const u8* c = static_cast<const u8*>(container);
  const ChunkHead top = HeadAt(c);
  if (top.tag != kTagVtex) return Fail("no texture chunk.");
  _vdTextureSystem* sys = _vdTextureSystemGetCurrent();
  if (!sys) return Fail("texture system does not exist.");
  // Counting stops at the first other tag, or at a chunk that would run past the container.
  int count = 0;
  const u8* first = c + top.headsize;
  u64 remaining = top.size;
  for (const u8* p = first; remaining >= 16;) {
    const ChunkHead h = HeadAt(p);
    const u64 step = u64{h.size} + h.headsize;
    if (h.tag != kTagVtsf || h.headsize < 16 || step > remaining) break;
    ++count;
    remaining -= step;
    p += step;
  }
  if (count == 0) return Fail("no texture chunk.");
  if (!AllocBlock(count)) return Fail("texture memory alloc fail.");
  const u8* p = first;
  for (int i = 0; i < count; ++i) {
    auto* unit = new (std::nothrow) _vdTextureUnit(sys, p, resident);
    if (!unit) return Fail("texture surface allocate error.");
    if (unit->CheckError()) {
      delete unit;
      return Fail("texture surface cannot create.");
    }
    unit->_vd_refcount += 1;
    _vd_tu[i] = unit;
    const ChunkHead h = HeadAt(p);
    p += h.size + h.headsize;
  }
  return 1;
}

int VdTexture::Create(const VdTextureSurface* const* surfaces, int count) {
  _kd_object_status &= ~KD_STATUS_ERROR;
  Destroy();
  _vd_file.Take();
  if (count <= 0 || !AllocBlock(count)) return Fail("texture memory alloc fail.");
  for (int i = 0; i < count; ++i) {
    _vdTextureUnit* unit = surfaces[i] ? surfaces[i]->_vd_texunit : nullptr;
    if (!unit) return Fail("empty texture surface.");
    unit->_vd_refcount += 1;
    _vd_tu[i] = unit;
  }
  return 1;
}

int VdTexture::Destroy() {
  if (_vd_tl) {
    for (s32 i = 0; i < _vd_num_surface; ++i) _vdTextureUnitRelease(_vd_tu[i]);
    KdHeapFree(_vd_tl, 0);
  }
  _vd_num_surface = 0;
  _vd_tl = nullptr;
  _vd_tu = nullptr;
  return 1;
}

int VdTexture::_setup(int transfer) {
  // Set up at a draw, long after the load: the set's own copy of its file's name names it.
  const KdRefusalFile file(_vd_file.Get());
  if (!_vd_tl) {
    KdRefusalPrint("empty texture.");
    return 0;
  }
  // The lock keeps the set's own units from being evicted while it makes room for the others.
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (s32 i = 0; i < _vd_num_surface; ++i) _vd_tu[i]->Set(_vdTextureUnit::kLocked);
    const int ok = _setup_loadToVram(transfer);
    for (s32 i = 0; i < _vd_num_surface; ++i) _vd_tu[i]->Clear(_vdTextureUnit::kLocked);
    if (ok) {
      qvSetTexture(_vd_tl);
      return 1;
    }
  }
  for (s32 i = 0; i < _vd_num_surface; ++i) _vd_tu[i]->_unloadVram();
  return 0;
}

int VdTexture::_setup_loadToVram(int transfer) {
  for (s32 i = 0; i < _vd_num_surface; ++i) {
    _vdTextureUnit* u = _vd_tu[i];
    if (u->Kind() == kVdTextureKindLocalBuffer) {
      KdErrorPrint("Cannot setup LOCAL BUFFER texture.");
      return 0;
    }
    if (!u->Has(_vdTextureUnit::kSettled)) {
      while (!u->_loadVram(transfer)) {
        if (u->_vd_texsys->_vd_reload_mode == 0 || !u->_vd_texsys->_unloadPossibleUnit()) {
          KdErrorPrint("Texture memory full.");
          return 0;
        }
      }
    }
    _vd_tl->textures.get()[i] = u->_vd_tn;
  }
  return 1;
}

int VdTexture::_sendVram(const s16* indices, u16 count, unsigned mode) {
  for (u16 k = 0; k < count; ++k) {
    const s16 index = indices[k];
    if (index < 0 || index >= _vd_num_surface) return 0;
    _vdTextureUnit* u = _vd_tu[index];
    if (u->Has(_vdTextureUnit::kSettled)) continue;
    if (!u->Has(_vdTextureUnit::kLoaded)) return 0;
    if (!u->_sendVram(mode)) return 0;
  }
  return 1;
}
