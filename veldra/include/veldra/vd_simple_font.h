// Simple font service: single-byte text (ASCII and Western European letters) from one 256 x 256
// glyph texture made at start-up, and Shift-JIS double-byte text whose glyphs are drawn on demand
// into a 512 x 512 glyph image (two 512 x 256 textures) with the glyph cache choosing the cell.
// Text is recorded into the debug environment and laid out and drawn when it renders at the
// frame end, so it lies over everything else.
#pragma once
#include "ee/types.h"
#include "quova/qv_graphics_ex.h"
#include "veldra/vd_font_register.h"

class VdEnv;
class VdPalette;
class VdTextureSurface;
struct _vdEnvEntry;

// Extra-glyph table entry: a character code and the offset of its glyph in the extra-glyph block.
struct VdFontGaijiTable2 {
  u32 code;
  u32 offset;
};
static_assert(sizeof(VdFontGaijiTable2) == 8);

// The caller's text placement. `FontDraw` fills the surfaces and the text.
struct Font_Info {
  f32 x, y, z;
  u32 col;  // vertex colour
  f32 size_x, size_y;
  u8 ascii_x;  // pen advance of a single-byte character, pixels
  u8 sjis_x;   // pen advance of a double-byte character, pixels
  u8 line_y;   // line height, pixels
  VdTextureSurface* texascii;
  VdTextureSurface* texsjis1;
  VdTextureSurface* texsjis2;
  char* text_ascii;
};

struct TypeFontNum {
  u8 ascii_num;
  u8 sjis_num;
  u8 ret_num;  // not filled
};

// One glyph quad as a strip: top-left, bottom-left, top-right, bottom-right.
struct Font_qvPolyInfo {
  QVS_TEXTURE_VTX v[4];
};

// Byte sizes of the four font data blocks as they were loaded (0 for an absent block): the blocks
// hold offsets and counts that are checked against them.
struct VdSimpleFontBlockSizes {
  u32 ascii;
  u32 sjis;
  u32 gaiji;
  u32 gaiji_tbl;
};

// Layout of the font data blocks.
inline constexpr u32 VD_FONT_HEADER_SIZE = 32;
inline constexpr u32 VD_FONT_ASCII_GLYPHS = 210;  // 21 columns x 10 rows
inline constexpr u32 VD_FONT_ASCII_COLUMNS = 21;
inline constexpr u32 VD_FONT_CHECK_UK_ENTRIES = 224;
inline constexpr u32 VD_FONT_ASCII_TEX_SIZE = 256;
inline constexpr u32 VD_FONT_SJIS_IMAGE_SIZE = 512;  // the glyph image is 512 x 512 texels
inline constexpr u32 VD_FONT_SJIS_CELL = 32;
inline constexpr u32 VD_FONT_SURFACE_FORMAT = 0x2800;  // 4-bit indexed, plain rows

// Cell (column, row) of a single-byte glyph index, in the 21 x 10 grid.
struct VdFontCell {
  u8 column, row;
};
extern const VdFontCell (&CheckUKFont)[VD_FONT_CHECK_UK_ENTRIES];

// Font colours: 16 rows of 16 colours (GS byte order R, G, B, A); the texel selects the opacity,
// the row the colour.
extern const u32 (&_vd_simple_font_palette)[16][16];

class Vd_SimpleFont : public VdFontRegister {
 public:
  Vd_SimpleFont(void* ascii, void* sjis, void* gaiji, void* gaiji_table, const VdSimpleFontBlockSizes& sizes);
  ~Vd_SimpleFont() override;

  int MakeTexture(void* ascii, void* sjis, void* gaiji, void* gaiji_table, const VdSimpleFontBlockSizes& sizes);
  void InitPalette();
  void Color(int n);
  int FontDraw(const char* text, Font_Info info, int mode);
  int RegWChar(u16 code);
  u16 GetFont_Access(u16 code) const;
  void ReLoadFontTexture();
  // Source glyph of a double-byte code; null when the code has none in the blocks.
  const u8* GetFntAddr(u16 code) const;
  int SetFontCg(u16 slot, u16 code, u16 attr) override;

  s32 texLoadFlag = 0;
  char* ascii_font_addr = nullptr;
  char* sjis_font_addr = nullptr;
  char* gaiji_font_addr = nullptr;
  char* gaiji_font_tbl_buf = nullptr;
  VdFontGaijiTable2* gaiji_tbl = nullptr;
  u32 offset_88 = 0;
  u32 offset_90 = 0;
  s32 gaiji_num = 0;
  s32 font_gradation = 0;
  u16 ascii_size_x = 0, ascii_size_y = 0;
  u16 sjis_size_x = 0, sjis_size_y = 0;
  u8* sjis_tex_addr = nullptr;
  VdTextureSurface* ascii_vtsf = nullptr;
  VdTextureSurface* sjis_vtsf_1 = nullptr;
  VdTextureSurface* sjis_vtsf_2 = nullptr;
  VdPalette* p = nullptr;

 private:
  // True when a glyph of the double-byte size starting at `glyph` lies inside [block, block + size).
  bool GlyphInside(const char* block, u32 size, const u8* glyph) const;
  u32 sjis_block_size_ = 0;
  u32 gaiji_block_size_ = 0;
};

// Makes the service (the object is returned even when its textures could not be made; it is then
// not published).
Vd_SimpleFont* VdStartSimpleFontService(void* ascii, void* sjis, void* gaiji, void* gaiji_tbl,
                                        const VdSimpleFontBlockSizes& sizes);
void VdStopSimpleFontService();
// The working service, or null.
Vd_SimpleFont* VdGetSimpleFontService();

// Glyph quads. `ASCII_qvVertex` takes a single-byte glyph index (c - 0x20); `SJIS_qvVertex` a
// glyph-cache slot, whose bits give the cell of the glyph image.
Font_qvPolyInfo ASCII_qvVertex(int index, f32 x, f32 y, f32 z, u32 col, f32 size_x, f32 size_y);
Font_qvPolyInfo SJIS_qvVertex(u16 code, f32 x, f32 y, f32 z, f32 uofs, f32 usize, u32 col, f32 size_x, f32 size_y,
                              u16 slot);

// Character counts of a text: plain mode (by lead byte) and '@' mode.
TypeFontNum retFuncMojiNum(const char* text);
TypeFontNum retMojiNum_At(const char* text);

int _Vd_SimpleFontPrintDraw(_vdEnvEntry* entry, VdEnv* env);
int _Vd_SimpleFontPrintDrawAt(_vdEnvEntry* entry, VdEnv* env);
