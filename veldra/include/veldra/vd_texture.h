// The texture system: one per program, it keeps every texture image in main memory and lends GS
// memory (a fixed area carved in 256-byte blocks) to the texture units being drawn, queuing their
// uploads in the frame's store buffers. Palettes share the one palette area of the graphics
// library and are uploaded at every set-up.
#pragma once
#include <cstdint>

#include "ee/memory.h"
#include "ee/types.h"
#include "kaldo/kd_base.h"
#include "quova/qv_texture.h"

class KdHeap;
class KdSegment;
struct VdSystemStatus;

// ---------------------------------------------------------------------------------------------
// Palettes.

class _vdPaletteSystem;

class _vdPaletteUnit : public KdBase {
 public:
  static constexpr u32 kStatusUploaded = 1u << 29;
  static constexpr u32 kStatusOccupied = 1u << 31;

  _vdPaletteUnit(_vdPaletteSystem* system, unsigned format, int count, const void* colours);
  ~_vdPaletteUnit();
  // Queues the upload of the colours into the palette area; the bank (0), or -1.
  int _setup();
  // Replaces the colours; 1, or 0 for a failed or occupied unit.
  int _reload(const void* colours);

  _vdPaletteUnit* _vd_prev = nullptr;
  _vdPaletteUnit* _vd_next = nullptr;
  _vdPaletteSystem* _vd_palsys = nullptr;
  s32 _vd_refcount = 0;
  s32 _vd_palette_count = 0;
  u32 _vd_color_format = 0;
  void* _vd_palette_buffer = nullptr;
  s32 _vd_size_buffer = 0;
  u32 _vd_quova_format = 0;
  s32 _vd_bank = 0;
  u32 _vd_gs_tex0_cpsm = 0;
};

class _vdPaletteSystem : public KdBase {
 public:
  explicit _vdPaletteSystem(KdHeap* heap);
  void* _alloc(u32 size);
  void _free(void* buffer);
  int _load(_vdPaletteUnit* unit);
  void _unload(_vdPaletteUnit* unit);

  KdHeap* _vd_heap;
  _vdPaletteUnit* _vd_unit = nullptr;
  _vdPaletteUnit* _vd_load_unit[64] = {};
  s32 _vd_load_count[4] = {};
};

// A handle on a palette unit; copies share the unit, the last handle destroys it.
class VdPalette : public KdBase {
 public:
  // format 1: 16-bit colours, 2: 32-bit; count 16 or 256; colours copied when given.
  VdPalette(unsigned format, int count, const void* colours);
  explicit VdPalette(VdPalette* other);
  ~VdPalette();
  VdPalette(const VdPalette&) = delete;
  VdPalette& operator=(const VdPalette&) = delete;

  _vdPaletteUnit* _vd_palette_unit = nullptr;
};

int _vdPaletteSystemInitLibrary();
int _vdPaletteSystemFinishLibrary();
int _vdPaletteSystemInit(KdHeap* heap);
int _vdPaletteSystemFinish();
_vdPaletteSystem* _vdPaletteSystemGetCurrent();

// ---------------------------------------------------------------------------------------------
// Texture system.

class _vdTextureUnit;

class _vdTextureSystem : public KdBase {
 public:
  explicit _vdTextureSystem(KdHeap* heap);
  ~_vdTextureSystem();

  void* _allocTextureBuffer(unsigned size);
  void _freeTextureBuffer(void* buffer);
  // GS byte address of size bytes rounded up to whole blocks; 0 when full.
  unsigned _allocLocalMemory(unsigned size);
  void _freeLocalMemory(unsigned address);
  int _loadTexture(QVS_TEXLIST* list, unsigned format, void* image, int transfer);
  int _sendTexture(QVS_TEXLIST* list, unsigned format, void* image, unsigned mode);
  void _releaseTexture(QVS_TEXLIST* list);
  int _loadFBTexture(QVS_TEXLIST* list);
  int _loadFBTextureLN(QVS_TEXLIST* list, int n);
  void _releaseFBTexture(QVS_TEXLIST* list);
  int _loadLBTexture(unsigned* out, unsigned size);
  void _releaseLBTexture(unsigned address);
  // GS block number of the fixed area (0: none).
  u32 FixBlock() const { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(_vd_fix_surface)); }

  KdHeap* _vd_heap;
  _vdTextureUnit* _vd_unit_manage = nullptr;
  _vdTextureUnit* _vd_unit_load = nullptr;
  _vdTextureUnit* _vd_unit_load_last = nullptr;
  _vdTextureUnit* _vd_unit_unload = nullptr;
  s32 _vd_reload_mode = 0;
  s32 _vd_reload_mode_request = 0;
  int* _vd_fix_surface = nullptr;
  KdSegment* _vd_segment = nullptr;
  u32 _vd_texture_count = 0;
  u32 _vd_reload_count = 0;
  u32 _vd_reload_amount = 0;
};

// Image buffers carry this many bytes in front of the pointer handed out.
inline constexpr u32 kVdTextureBufferLead = 48;
// Global index of frame-buffer entries; units take theirs from 10 on.
inline constexpr u32 kVdTextureFrameBufferIndex = 9;

int VdTextureSystemInit(KdHeap* heap);
int VdTextureSystemFinish();

int _vdTextureSystemInitLibrary();
int _vdTextureSystemFinishLibrary();
int _vdTextureSystemServer();
_vdTextureSystem* _vdTextureSystemGetCurrent();
// Takes the next global index of a texture unit.
u32 _vdTextureSystemTakeGlobalIndex();

int _vdTextureSetManageNum(u32 globalIndex, u32 bank, const QVS_PVRHEADERDATA* header);
int _vdTextureGetSurfaceManageNum(int n, const QVS_PVRHEADERDATA* header);
int _vdTextureEntryManageNum(QVS_TEXLIST* list, int i, u32 globalIndex, u32 bank, const QVS_PVRHEADERDATA* header,
                             int* n);
int _vdTextureLoadDmaLN(QVS_TEXLIST* list, int i, void* image, unsigned format, int transfer);
int _vdTextureSetDmaTagLN(QVS_TEXLIST* list, int i, void* image, unsigned format, unsigned mode);
int _vdTextureFBSetSurface(QVS_TEXSURFACE* surface);
int _vdTextureSetManageTexlistLN(u32 globalIndex, u32 bank, const QVS_PVRHEADERDATA* header);
int _vdTextureEntryTexlistLN(QVS_TEXLIST* list, int i, u32 globalIndex, u32 bank, const QVS_PVRHEADERDATA* header);
int _vdTextureSetTexlistLN(QVS_TEXLIST* list, int i, const QVS_PVRHEADERDATA* header);
int _vdTextureSetTexlist(QVS_TEXLIST* list, const QVS_PVRHEADERDATA* header);
void _vdTextureReleaseTexlist(QVS_TEXLIST* list);
