// Palettes: reference-counted colour tables owned by the palette system, uploaded into the
// graphics library's one palette area (bank 0) at every set-up of a texture that uses them.
#include <new>

#include "kaldo/kd_heap.h"
#include "quova/qvStoreBuffer.h"
#include "veldra/vd_system_buffer.h"
#include "veldra/vd_texture.h"
#include "veldra/vd_texture_dma.h"

namespace {
// The one palette system, which new palettes attach to; null outside _vdPaletteSystemInit and
// _vdPaletteSystemFinish.
_vdPaletteSystem* _current_system = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Palette system.

_vdPaletteSystem::_vdPaletteSystem(KdHeap* heap) : _vd_heap(heap) { SetTag('VPLS'); }

// Without a heap of its own the system takes buffers from the default allocation call.
void* _vdPaletteSystem::_alloc(u32 size) { return _vd_heap ? _vd_heap->Alloc(size, 0) : KdHeapAlloc(size, 0); }

void _vdPaletteSystem::_free(void* buffer) {
  // A unit that failed before its buffer was allocated passes null here.
  if (buffer) KdHeapFree(buffer, 0);
}

int _vdPaletteSystem::_load(_vdPaletteUnit* unit) {
  qvSetPaletteMode(unit->_vd_quova_format);
  constexpr int kChainQwc = 12;
  // Asking for 0 gives the write position without claiming space. The chain is built there, and
  // the second call claims the q units actually written, so nothing else may allocate from the
  // store buffer in between.
  void* rtag = _vdQvAllocStoreBuffer(0, 0);
  // Room is tested first because the builder writes straight through rtag.
  if (rtag && _vdTextureStoreRoom(rtag, kChainQwc)) {
    const int q = _vdTextureSetPaletteDmaTagData(unit->_vd_quova_format, unit->_vd_palette_count,
                                                 unit->_vd_palette_buffer, rtag);
    if (q > 0 && _vdQvAllocStoreBuffer(0, q)) qvSetStoreBufferDataCall(rtag, 6);
  }
  return 0;
}

// Has nothing to release: a palette owns no part of the shared area.
void _vdPaletteSystem::_unload(_vdPaletteUnit*) {}

int _vdPaletteSystemInitLibrary() {
  _current_system = nullptr;
  return 1;
}

int _vdPaletteSystemFinishLibrary() { return 1; }

_vdPaletteSystem* _vdPaletteSystemGetCurrent() { return _current_system; }

// Passes the serial to each linked unit; _setup is where a unit records the serial of the list its
// upload went into. Without a system this does nothing.
void _vdPaletteSystemCancelUploads(u32 serial) {
  if (!_current_system) return;
  for (_vdPaletteUnit* u = _current_system->_vd_unit; u; u = u->_vd_next) {
    u->_cancelUpload(serial);
  }
}

int _vdPaletteSystemInit(KdHeap* heap) {
  // A second init is refused and the existing system stays in place.
  if (_current_system) {
    KdErrorPrint("palette system already exists.");
    return 0;
  }
  _current_system = new (std::nothrow) _vdPaletteSystem(heap);
  if (!_current_system) {
    KdErrorPrint("palette system init fail.");
    return 0;
  }
  return 1;
}

int _vdPaletteSystemFinish() {
  if (!_current_system) {
    KdErrorPrint("palette system does not exist.");
    return 0;
  }
  // A unit's destructor goes through its system pointer to free its buffer and unlink itself, so
  // palettes must be deleted before the system.
  delete _current_system;
  _current_system = nullptr;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Palette units.

_vdPaletteUnit::_vdPaletteUnit(_vdPaletteSystem* system, unsigned format, int count, const void* colours)
    : _vd_palsys(system) {
  SetTag('VPLU');
  // Linked at the head before any argument is checked, so a unit that fails below is in the list
  // too and the destructor can unlink it like any other.
  _vd_next = system->_vd_unit;
  if (_vd_next) _vd_next->_vd_prev = this;
  system->_vd_unit = this;

  u32 bytes_per_colour, mode, cpsm;
  // Format 2 has four bytes per colour and format 1 two; any other value leaves the unit in error
  // with no buffer.
  switch (format) {
    case 2: bytes_per_colour = 4, mode = 9, cpsm = 0; break;
    case 1: bytes_per_colour = 2, mode = 8, cpsm = 2; break;
    default:
      KdErrorPrint("Bad color format.");
      SetError();
      return;
  }
  if (count != 16 && count != 256) {
    KdErrorPrint("Bad color number.");
    SetError();
    return;
  }
  // 256 colours of format 2 take 1024 bytes, 16 of format 1 take 32.
  const u32 size = static_cast<u32>(count) * bytes_per_colour;
  _vd_palette_buffer = system->_alloc(size);
  if (!_vd_palette_buffer) {
    KdErrorPrint("Palette buffer alloc fail.");
    SetError();
    return;
  }
  // With null colours the buffer stays unwritten until _reload supplies them.
  if (colours) KdMemCopy(_vd_palette_buffer, colours, size);
  _vd_palette_count = count;
  _vd_color_format = format;
  _vd_size_buffer = static_cast<s32>(size);
  _vd_quova_format = mode;
  _vd_gs_tex0_cpsm = cpsm;
}

_vdPaletteUnit::~_vdPaletteUnit() {
  _vd_palsys->_free(_vd_palette_buffer);
  // A unit without a predecessor is the head, so the system's list pointer moves to the next unit
  // instead.
  if (_vd_prev) _vd_prev->_vd_next = _vd_next;
  else if (_vd_palsys->_vd_unit == this) _vd_palsys->_vd_unit = _vd_next;
  if (_vd_next) _vd_next->_vd_prev = _vd_prev;
}

// Returns the bank, or -1 when the unit is in error or its buffer is occupied.
int _vdPaletteUnit::_setup() {
  if (CheckError()) return -1;
  if (GetStatus() & kStatusOccupied) {
    KdErrorPrint("Palette buffer is occupied.");
    return -1;
  }
  // All palettes share the one palette area, so every set-up uploads again.
  _vd_bank = _vd_palsys->_load(this);
  if (_vd_bank >= 0) {
    _kd_object_status |= kStatusUploaded;
    // Ties the upload to the list being built, so that _vdPaletteSystemCancelUploads can address
    // it by serial.
    _vd_upload_serial = _vdSystemBufferGetListSerial();
  }
  return _vd_bank;
}

// Format and count are fixed at creation, so colours must supply _vd_size_buffer bytes. Null keeps
// the present colours but still drops the uploaded state.
int _vdPaletteUnit::_reload(const void* colours) {
  if (CheckError()) return 0;
  if (GetStatus() & kStatusOccupied) {
    KdErrorPrint("Palette buffer is occupied.");
    return 0;
  }
  if (colours) KdMemCopy(_vd_palette_buffer, colours, static_cast<u32>(_vd_size_buffer));
  // Nothing is uploaded here: the new colours reach the palette area at the next _setup.
  if (GetStatus() & kStatusUploaded) {
    _vd_palsys->_unload(this);
    _kd_object_status &= ~kStatusUploaded;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Palette handles.

VdPalette::VdPalette(unsigned format, int count, const void* colours) {
  SetTag('VPAL');
  _vdPaletteSystem* sys = _current_system;
  if (!sys) {
    KdErrorPrint("palette system does not exist.");
    SetError();
    return;
  }
  auto* unit = new (std::nothrow) _vdPaletteUnit(sys, format, count, colours);
  // A unit that exists but is in error has already joined the system's list; deleting it unlinks
  // it, and deleting null does nothing.
  if (!unit || unit->CheckError()) {
    KdErrorPrint("palette create error.");
    delete unit;
    SetError();
    return;
  }
  _vd_palette_unit = unit;
  unit->_vd_refcount += 1;
}

// Shares the unit instead of copying colours, so a reload through one handle shows in both. other
// must not be null.
VdPalette::VdPalette(VdPalette* other) {
  SetTag('VPAL');
  _vd_palette_unit = other->_vd_palette_unit;
  if (_vd_palette_unit) _vd_palette_unit->_vd_refcount += 1;
}

VdPalette::~VdPalette() {
  _vdPaletteUnit* unit = _vd_palette_unit;
  _vd_palette_unit = nullptr;
  // The last handle deletes the unit: a count of 2 drops to 1 and keeps it, 1 drops to 0 and frees
  // it.
  if (unit && --unit->_vd_refcount < 1) delete unit;
}
