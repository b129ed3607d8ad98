// Graphics-library textures: the texture file header, the size figures of every texture type,
// the conversion of source textures into GS-ready texture files, and the texture manager that
// records which images sit in GS memory with which palette bank.
#pragma once
#include "ee/memory.h"
#include "ee/types.h"

// ---------------------------------------------------------------------------------------------
// Texture type codes: bits 0-7 pixel format, bits 8-15 layout.

enum : u32 {
  QV_PIXEL_ARGB1555 = 0,
  QV_PIXEL_RGB565 = 1,
  QV_PIXEL_ARGB4444 = 2,
  QV_PIXEL_YUV422 = 3,
  QV_PIXEL_GS16 = 8,   // RGBA5551
  QV_PIXEL_GS32 = 9,   // RGBA8888
  QV_PIXEL_GS24 = 10,  // 24-bit held in 32-bit words
};

enum : u32 {
  QV_LAYOUT_TWIDDLED = 0x01,
  QV_LAYOUT_TWIDDLED_MM = 0x02,
  QV_LAYOUT_VQ = 0x03,
  QV_LAYOUT_VQ_MM = 0x04,
  QV_LAYOUT_PALETTE4 = 0x05,
  QV_LAYOUT_PALETTE4_MM = 0x06,
  QV_LAYOUT_PALETTE8 = 0x07,
  QV_LAYOUT_PALETTE8_MM = 0x08,
  QV_LAYOUT_RECTANGLE = 0x09,
  QV_LAYOUT_STRIDE = 0x0B,
  QV_LAYOUT_TWIDDLED_RECT = 0x0D,
  QV_LAYOUT_SMALL_VQ = 0x10,
  QV_LAYOUT_SMALL_VQ_MM = 0x11,
  QV_LAYOUT_TWIDDLED_MM2 = 0x12,
  QV_LAYOUT_GS_DIRECT = 0x60,
  QV_LAYOUT_GS_DIRECT_MM = 0x61,
  QV_LAYOUT_GS_CLUT4 = 0x62,
  QV_LAYOUT_GS_CLUT4_MM = 0x63,
  QV_LAYOUT_GS_CLUT8 = 0x64,
  QV_LAYOUT_GS_CLUT8_MM = 0x65,
};

inline constexpr u32 qvTexPixelFormat(u32 type) { return type & 0xFF; }
inline constexpr u32 qvTexLayout(u32 type) { return (type >> 8) & 0xFF; }
inline constexpr u32 qvTexType(u32 layout, u32 pixel) { return (layout & 0xFF) << 8 | (pixel & 0xFF); }

// ---------------------------------------------------------------------------------------------
// Texture file header: 16-byte chunks, little-endian.

// In-memory header: the four bytes at offset 8 of a PVRT chunk as one word, then width, height.
struct QVS_PVRHEADERDATA {
  u32 nTextureType;
  u16 nWidth;
  u16 nHeight;
};
static_assert(sizeof(QVS_PVRHEADERDATA) == 8);

// GBIX chunk: the texture image's global index.
struct QVS_GBIXHEADER {
  char gbix[4];  // "GBIX"
  u32 next;      // 8
  u32 globalIndex;
  u32 dummy;
};
static_assert(sizeof(QVS_GBIXHEADER) == 16);

// PVRT chunk: the texture description; the image data follows it directly.
struct QVS_PVRTHEADER {
  char pvrm[4];  // "PVRT"
  u32 next;      // 8 + image bytes
  u8 col;        // pixel format code
  u8 type;       // layout code
  u16 dummy;
  u16 width;
  u16 height;

  // The 8 bytes from `col` on, read as the in-memory header.
  QVS_PVRHEADERDATA Header() const {
    return {u32{col} | u32{type} << 8 | u32{dummy} << 16, width, height};
  }
};
static_assert(sizeof(QVS_PVRTHEADER) == 16);

inline constexpr u32 QV_TAG_GBIX = 0x58494247;  // "GBIX" as a little-endian word
inline constexpr u32 QV_TAG_PVRT = 0x54525650;  // "PVRT"

// Reads the chunk header at pTexture (at most nSize bytes) into the two records. Returns the
// address of the image data, or null when the first chunk that is not GBIX is not PVRT either,
// or when a chunk would run past nSize.
signed char* qvLoadGbixPvrHeader(QVS_GBIXHEADER* gbixdata, QVS_PVRTHEADER* pvrdata, signed char* pTexture,
                                 u32 nSize);

// Converts the texture of nSrcSize bytes at src (with or without its chunk header; spvrh, when
// given, describes it) into a GS-ready texture file at dst: GBIX, PVRT, converted image. The
// destination holds qvCalcTextureSizePS2(w, h, type) + 32 bytes. 1 on success (also for a GS-native
// type, which leaves dst untouched), -1 on failure: no description, an unsupported pixel format or
// layout, a size the layout cannot hold, a source shorter than its image, or a failed swizzle.
int qvChangePvrPS2Tex(signed char* dst, signed char* src, QVS_PVRHEADERDATA* spvrh, u32 nSrcSize);

// Bytes of the source image that a conversion of this type and size reads (the layout's own
// figure, without the chunk header); 0 when the layout is not one the converters know.
u32 qvCalcSourceTextureSize(u32 nWidth, u32 nHeight, u32 nTextureType);

// ---------------------------------------------------------------------------------------------
// Size figures.

// Bytes of a 16-bit mipmap chain from 1x1 up to 2^l x 2^l, plus 2.
extern const u32 _qv_ImageByteSize[11];

int qvGetTextureLevel(u32 nWidth, u32 nHeight);
u32 qvCalcMipmapLevelPS2(u32 nWidth);
u32 qvCalcTextureSizePS2MM(u32 nWidth, u32 nHeight, u32 bit);
u32 qvCalcTextureSizePS2MMLocalMemory(u32 nWidth, u32 nHeight, u32 bit, u32 w);
u32 qvCalcTextureSizePS2(u32 nWidth, u32 nHeight, u32 nTextureType);
u32 qvCalcTextureSizePS2File(u32 nWidth, u32 nHeight, u32 nTextureType);
u32 qvCalcTextureSizePS2LocalMemory(u32 nWidth, u32 nHeight, u32 nTextureType);
u32 qvCalcTextureSizePS2LocalMemoryLOD(u32 nWidth, u32 nHeight, u32 nTextureType, u32 lod);
int qvCalcTextureTagNum(const QVS_PVRHEADERDATA* pvrh);

// ---------------------------------------------------------------------------------------------
// Texture manager.

// attr bits of a texture-list entry.
enum : u32 {
  QV_TEXATTR_SAME_IMAGE = 0x00010000,  // same image as the entry before, own palette bank
  QV_TEXATTR_LINKED = 0x00200000,      // texaddr points to a QVS_TEXMANAGE
  QV_TEXATTR_GINDEX = 0x00800000,      // texaddr is a plain global index, no bank
  QV_TEXATTR_GINDEX_BANK = 0x01000000, // texaddr packs a global index and a bank
};

// fSurfaceFlags bits.
enum : u32 {
  QV_SURF_MIPMAP = 0x80000000,
  QV_SURF_VQ = 0x40000000,
  QV_SURF_NOT_TWIDDLED = 0x04000000,
  QV_SURF_STRIDE = 0x02000000,
  QV_SURF_PALETTE = 0x00008000,
};

inline constexpr u32 QV_NO_INDEX = 0xFFFFFFFF;

// An image in GS memory.
struct QVS_TEXSURFACE {
  u32 Type;         // texture type << 16 | 3 for small VQ, 2 otherwise
  u32 BitDepth;     // GS pixel storage mode
  u32 PixelFormat;  // pixel format class << 27
  u32 nWidth;
  u32 nHeight;
  u32 TextureSize;  // bytes of GS memory
  u32 fSurfaceFlags;
  u32 pSurface;     // GS block address (byte address / 256)
  u32 lWidth;
  u32 lHeight;
  u32 nSize;        // GS buffer width (width / 64, at least 1)
  u32 MipMap;
  u64 Miptbp1;
  u64 Miptbp2;
  u32 MipLevel;
};

struct QVS_TEXSYSTEM {
  u32 globalIndex;  // QV_NO_INDEX: entry free
  QVS_TEXSURFACE texsurface;
  s32 count;        // manage entries using this image
};

// One use of an image with one palette bank.
struct QVS_TEXMANAGE {
  u32 tspparam;  // width code << 3 | height code
  u32 texparam;  // texture control word
  u32 bank;      // QV_NO_INDEX: none
  QVS_TEXSYSTEM* texsys;  // null: entry free
  s32 count;     // texture-list entries linked here
  u32 texflag;
};

// One entry of a model's texture list; file-borne, so its pointer field is 4 bytes.
struct QVS_TEXNAME {
  ee::Ptr32<void> filename;  // name or image address of the texture (for the loader)
  u32 attr;
  u32 texaddr;  // before linking: packed global index and bank; after: address of a QVS_TEXMANAGE
};
static_assert(sizeof(QVS_TEXNAME) == 12);

struct QVS_TEXLIST {
  ee::Ptr32<QVS_TEXNAME> textures;
  u32 nbTexture;
};
static_assert(sizeof(QVS_TEXLIST) == 8);

struct QVS_TEXINFO {
  signed char* texaddr;
  QVS_TEXSURFACE texsurface;
};

struct QVS_TEXERRSTAT {
  u32 n;
  u32 globalIndex;
  s32 texerr;
  s32 zdstat;
  s32 zderr;
  s32 reserved[3];
};

extern QVS_TEXERRSTAT _qv_texerr_;
extern QVS_TEXMANAGE* _qv_texmanage;
extern s32 _qv_texmanagesize;
extern QVS_TEXSYSTEM* _qv_texsys;
extern s32 _qv_texsyssize;
extern s32 _qv_tex_count;  // loaded textures, counted by the rendering layer

// Optional texture work buffer of the in-place swizzles; nothing sets it by default.
extern u8* _qv_textureworkbuffer_ptr_;
extern u8* _qv_textureworkbuffer_rptr_;
extern u32 _qv_textureworkbuffer_size_;
extern u32 _qv_textureworkbuffer_rsize_;
extern u8* _qv_textureworkbuffer_start_;
extern u8* _qv_textureworkbuffer_end_;

void qvInitTextureEx(QVS_TEXMANAGE* pmng, s32 nmng, QVS_TEXSYSTEM* psys, s32 nsys);
void qvInitTexManage();
void qvInitTexSystem();
void qvExitTexture();
void qvReleaseTextureAll();
int qvGetTexManageNum(QVS_TEXMANAGE** pmng, QVS_TEXSYSTEM** psys);
int qvSearchTexManageBank(u32 globalIndex, u32 bank);
int qvCheckAttrGlobalIndex(QVS_TEXLIST* texlist, u32 n, u32* globalIndex, u32* bank);
// The manage entry a linked texture-list entry points at, when it is an entry of the manage
// table in use; null otherwise (an entry whose load failed keeps the file's attribute word).
QVS_TEXMANAGE* qvLinkedTexManage(const QVS_TEXNAME& e);
int qvCheckTextureFormatManageNum(int texmng_no, const QVS_PVRHEADERDATA* pvrh);
int qvCheckPaletteType(u32 nTextureType);
void qvSetTextureParamEx(QVS_TEXMANAGE* pmng);
void qvLinkTexlist(QVS_TEXLIST* texlist, int tex_no, int texmng_no);
void qvSetTextureName(QVS_TEXNAME* texname, void* addr, u32 globalIndex, u32 attr);
void qvSetTextureInfo(QVS_TEXINFO* info, signed char* pTexture, s32 nTextureType, s32 nWidth, s32 nHeight);
void qvInitTextureErrStat();

int qvSetTexture(QVS_TEXLIST* texlist);
int qvSetTextureNum(u32 n);
void qvSetPaletteBankNum(u32 n, u32 bank);
void qvSetPaletteBankLN(QVS_TEXMANAGE* texmng, u32 bank);
void qvSetPaletteMode(u32 mode);

void* qvTexWorkMalloc(s32 size);
void qvTexWorkFree(void* ptr);
