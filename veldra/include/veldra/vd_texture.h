// The texture system: one per program, it keeps every texture image in main memory and lends GS
// memory (a fixed area carved in 256-byte blocks) to the texture units being drawn, queuing their
// uploads in the frame's store buffers. Palettes share the one palette area of the graphics
// library and are uploaded at every set-up.
#pragma once
#include <cstdint>

#include "ee/memory.h"
#include "ee/types.h"
#include "kaldo/kd_base.h"
#include "kaldo/kd_refusal.h"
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
  // Clears the uploaded mark when the last upload sat in the lists of `serial`.
  void _cancelUpload(u32 serial) {
    if (_vd_upload_serial == serial) _kd_object_status &= ~kStatusUploaded;
  }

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
  // Serial of the lists that carry the last upload (_vdSystemBufferGetListSerial).
  u32 _vd_upload_serial = 0;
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
// Clears the uploaded mark of every palette whose last upload sat in the lists of `serial`.
void _vdPaletteSystemCancelUploads(u32 serial);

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
  int _unloadPossibleUnit();
  void _unloadTransientUnit();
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
int _vdTextureSystemUnloadTransient();
_vdTextureSystem* _vdTextureSystemGetCurrent();
// The lists being built are dropped: every texture unit and palette whose upload sat in them is
// no longer marked as uploaded, so its next set-up sends it again. GS memory stays with the units.
void _vdTextureSystemCancelUploads();
// Takes the next global index of a texture unit.
u32 _vdTextureSystemTakeGlobalIndex();

// 1 when qwc quadwords fit the opaque store buffer from rtag, its write position: chains are
// written in place before they are reserved.
int _vdTextureStoreRoom(const void* rtag, int qwc);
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

// ---------------------------------------------------------------------------------------------
// Texture units and surfaces.

// GS register values with which the renderer draws a unit; all 0 while not in GS memory.
struct _vdTextureContext {
  u64 gs_tex0;
  u64 gs_tex1;
  u64 gs_miptbp1;
  u64 gs_miptbp2;
};

// The first 32 bytes of an image buffer, laid out as the head of a "PVRT" chunk.
struct _vdImageBufferHeader {
  u32 tag;
  u32 size;  // bytes after these first 8
  QVS_PVRHEADERDATA pvrh;
  ee::Ptr32<void> refer;  // reference textures: the pixels; otherwise the image data starts here
  ee::Ptr32<void> _dummy_[3];
};
static_assert(sizeof(_vdImageBufferHeader) == 32);

// Kinds of a raw unit (bits 24-31 of its format word).
inline constexpr u32 kVdTextureKindFrameBuffer = 0xF2000000;
inline constexpr u32 kVdTextureKindLocalBuffer = 0xF3000000;
inline constexpr u32 kVdTextureKindReference = 0xF4000000;

class _vdTextureUnit : public KdBase {
 public:
  static constexpr u32 kLocked = 0x80000000;
  static constexpr u32 kSettled = 0x20000000;
  static constexpr u32 kPixelBusy = 0x8000;
  static constexpr u32 kPaletteBusy = 0x4000;
  static constexpr u32 kResident = 0x1000;
  static constexpr u32 kLoaded = 0x800;
  static constexpr u32 kQueuedOpaque = 0x400;
  static constexpr u32 kQueuedTrans = 0x200;
  static constexpr u32 kLinked = 0x100;

  _vdTextureUnit(_vdTextureSystem* system, const void* chunk, int resident);
  _vdTextureUnit(_vdTextureSystem* system, unsigned width, unsigned height, unsigned format, const void* pixels,
                 const void* palette, int resident);
  ~_vdTextureUnit();
  _vdTextureUnit(const _vdTextureUnit&) = delete;
  _vdTextureUnit& operator=(const _vdTextureUnit&) = delete;

  int _setup(int transfer);
  int _loadVram(int transfer);
  int _sendVram(unsigned mode);
  int _unloadVram();
  int _reload(const void* pixels, const void* palette);
  int _setPalette(VdPalette* palette);
  int _checkPaletteFormat();
  void _loadSfdImage(void* pixels, unsigned width, unsigned height);
  void _addManage();
  void _removeManage();
  void _addUnit();
  void _removeUnit();
  // Sets upload marks (queued for a list, settled) for an upload just written into the lists
  // being built, noting which ones it set.
  void _markQueued(u32 marks);
  // Clears the marks that uploads in the lists of `serial` set.
  void _cancelQueued(u32 serial);

  u32 Kind() const { return _vd_texture_format & 0xFF000000; }
  bool Has(u32 bits) const { return (_kd_object_status & bits) != 0; }
  void Set(u32 bits) { _kd_object_status |= bits; }
  void Clear(u32 bits) { _kd_object_status &= ~bits; }

  _vdTextureContext _vd_texture_context{};
  _vdTextureUnit* _vd_manage_next = nullptr;
  _vdTextureUnit* _vd_manage_prev = nullptr;
  _vdTextureUnit* _vd_next = nullptr;
  _vdTextureUnit* _vd_prev = nullptr;
  s32 _vd_refcount = 0;
  _vdTextureSystem* _vd_texsys;
  u32 _vd_db_current = 0;
  _vdImageBufferHeader* _vd_image_buf[2] = {};
  u32 _vd_texture_format = 0;
  u32 _vd_texture_width = 0;
  u32 _vd_texture_height = 0;
  u32 _vd_texture_size = 0;
  VdPalette* _vd_palette = nullptr;
  s16 _vd_bit_palette = 0;
  s16 _vd_bit_per_pixel = 0;
  s16 _vd_num_palette = 0;
  u16 _vd_pvrformat = 0;
  u32 _vd_global_index = 0;
  QVS_TEXLIST _vd_tl{};
  QVS_TEXNAME _vd_tn{};
  u32 _vd_local_buffer = 0;
  // The marks set by uploads in the lists of serial _vd_queue_serial.
  u32 _vd_queue_serial = 0;
  u32 _vd_queue_marks = 0;

 private:
  void Construct(_vdTextureSystem* system);
  void Finish(int resident);
  // The buffer a load sends and the image data in it (null for a reference without pixels).
  _vdImageBufferHeader* LoadBuffer() const;
  void* ImageData(_vdImageBufferHeader* buffer) const;
  // Gives back the GS memory and manage entry for the kind of unit it is.
  void ReleaseVram();
};

// Drops one hold on a unit; the last one destroys it.
void _vdTextureUnitRelease(_vdTextureUnit* unit);

class VdTextureSurface : public KdBase {
 public:
  VdTextureSurface();
  ~VdTextureSurface();
  VdTextureSurface(const VdTextureSurface&) = delete;
  VdTextureSurface& operator=(const VdTextureSurface&) = delete;

  int Create(const void* chunk, int resident);
  int Create(unsigned width, unsigned height, unsigned format, const void* pixels, const void* palette,
             int resident);
  int Destroy();
  void LoadSfdImage(void* pixels, unsigned width, unsigned height);
  void ClearError() { _kd_object_status &= ~KD_STATUS_ERROR; }
  // Size in texels; 0 for a surface without a unit. The frame-buffer surface answers the powers of
  // two at or above the display's size.
  u32 GetWidth() const { return _vd_texunit ? _vd_texunit->_vd_texture_width : 0; }
  u32 GetHeight() const { return _vd_texunit ? _vd_texunit->_vd_texture_height : 0; }

  _vdTextureUnit* _vd_texunit = nullptr;
};

int _vdTextureGetFormatParam(unsigned format, u16* pvrFormat, int* bitsPerPixel, int* paletteEntries,
                             int* paletteBits);
void _vdTextureGetContext(_vdTextureContext* ctx, const QVS_TEXSURFACE* surface);

// ---------------------------------------------------------------------------------------------
// Texture sets.

// An ordered set of units with the graphics-library texture list through which models address
// them. The list head, its entries and the unit pointers share one block.
class VdTexture : public KdBase {
 public:
  VdTexture();
  ~VdTexture();
  VdTexture(const VdTexture&) = delete;
  VdTexture& operator=(const VdTexture&) = delete;

  // One unit per "VTSF" chunk of a "VTEX" container.
  int Create(const void* container, int resident);
  // Shares the surfaces' units, in order.
  int Create(const VdTextureSurface* const* surfaces, int count);
  int Destroy();
  s32 GetTextureSurfaceCount() const { return _vd_num_surface; }
  // Size in texels of one surface; 0 when the index is not below the surface count.
  u32 GetWidth(int surface) const { return Unit(surface) ? Unit(surface)->_vd_texture_width : 0; }
  u32 GetHeight(int surface) const { return Unit(surface) ? Unit(surface)->_vd_texture_height : 0; }
  int _setup(int transfer);
  int _setup_loadToVram(int transfer);
  int _sendVram(const s16* indices, u16 count, unsigned mode);

  s32 _vd_num_surface = 0;
  QVS_TEXLIST* _vd_tl = nullptr;
  _vdTextureUnit** _vd_tu = nullptr;
  // The file whose data the last Create took, which names the set's refusals when it is set up
  // for a draw.
  KdRefusalName _vd_file;

 private:
  int Fail(const char* message);
  int AllocBlock(int count);
  const _vdTextureUnit* Unit(int surface) const {
    return surface >= 0 && surface < _vd_num_surface && _vd_tu ? _vd_tu[surface] : nullptr;
  }
};
