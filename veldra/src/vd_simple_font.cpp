// Simple font service: the glyph textures made from the font data blocks, the glyph cache's cell
// drawing, the font colours, and the text entries laid out and drawn at the debug environment's
// render.
#include "veldra/vd_simple_font.h"

#include <cstring>
#include <new>
#include <vector>

#include "kaldo/kd_error.h"
#include "kaldo/kd_heap.h"
#include "quova/qvChunk.h"
#include "quova/qvContext.h"
#include "veldra/vd_dprint.h"
#include "veldra/vd_env.h"
#include "veldra/vd_texture.h"

namespace {

// Owns the service object. It can be set while serviceSystem is null, because a constructor that
// fails in MakeTexture still leaves an object here for VdStopSimpleFontService to delete.
Vd_SimpleFont* thisSystem = nullptr;
// Set by the constructor as its last step, so code that goes through VdGetSimpleFontService sees a
// service whose textures were made, or null.
Vd_SimpleFont* serviceSystem = nullptr;

// ---- font data ----

u16 ReadU16(const char* block, u32 offset) {
  // Copied bytewise because the offset into the font block need not be aligned for the type.
  u16 v;
  std::memcpy(&v, block + offset, 2);
  return v;
}
u32 ReadU32(const char* block, u32 offset) {
  u32 v;
  std::memcpy(&v, block + offset, 4);
  return v;
}

// Source pixel encodings: bits per pixel and the 4-bit texel of each source value.
struct Gradation {
  s32 gradation;
  // Must divide 8: PixelReader counts its shift down to exactly 0 in these steps, and GlyphStride
  // divides by 8 / bits.
  u32 bits;
  u8 texel[16];
};
// Spreads the source levels over the 16 texel values. With 8 levels a pixel still takes 4 bits, so
// source value 3 becomes texel 7, and values 8 to 15, which that encoding has no level for, become
// 0.
constexpr Gradation kGradations[] = {
    {16, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {8, 4, {0, 3, 5, 7, 9, 11, 13, 15, 0, 0, 0, 0, 0, 0, 0, 0}},
    {4, 2, {0, 4, 8, 15}},
    {2, 1, {0, 15}},
};

const Gradation* FindGradation(s32 gradation) {
  for (const Gradation& g : kGradations) {
    if (g.gradation == gradation) return &g;
  }
  return nullptr;
}

// Reads a glyph's pixels most significant bits first; each glyph starts with a fresh mask at the
// current source byte.
class PixelReader {
 public:
  // Keeps a reference to the encoding, so it must outlive the reader; the entries of kGradations
  // do.
  PixelReader(const u8* src, const Gradation& g) : src_(src), g_(g) {}
  // Resets the bit position but not the source pointer. A glyph that ended inside a byte leaves
  // src_ on that byte, and the next glyph reads it again from its top bit.
  void NewGlyph() { shift_ = 8; }
  u8 Next() {
    // At 2 bits the shift runs 6, 4, 2, 0, so byte 0xB4 yields values 2, 3, 1, 0 and texels 8, 15,
    // 4, 0.
    shift_ -= g_.bits;
    const u8 v = static_cast<u8>((*src_ >> shift_) & ((1u << g_.bits) - 1));
    if (shift_ == 0) {
      ++src_;
      shift_ = 8;
    }
    return g_.texel[v];
  }

 private:
  const u8* src_;
  const Gradation& g_;
  u32 shift_ = 8;
};

// Bytes a glyph of w x h pixels reads, and the distance between glyphs of the double-byte font.
u32 GlyphReadBytes(u32 w, u32 h, u32 bits) { return (w * h * bits + 7) / 8; }
// Rounds down where GlyphReadBytes rounds up: a 5 x 5 glyph at 4 bits reads 13 bytes but the next
// one starts 12 bytes on.
u32 GlyphStride(u32 w, u32 h, u32 bits) { return w * h / (8 / bits); }

// Two texels a byte, the even column in the low nibble.
void OrTexel(u8* image, u32 width, u32 x, u32 y, u8 texel) {
  // ORs into the byte, so the target nibble must be zero beforehand. New images are zero-filled
  // for this, and SetFontCg clears each byte before reusing a cell.
  image[(y * width + x) / 2] |= static_cast<u8>(texel << (x % 2 * 4));
}

// Cell of a glyph-cache slot: bits 1, 3, 5, 7 give the column, bits 0, 2, 4, 6 the row.
void SlotCell(u16 slot, u32* cx, u32* cy) {
  *cx = *cy = 0;
  // Slot 6 (binary 0110) has bits 1 and 2 set, which gives column 1 and row 2. Bits 8 and up are
  // ignored, so the result stays within 16 x 16 cells.
  for (u32 k = 0; k < 4; ++k) {
    *cx |= ((slot >> (2 * k + 1)) & 1u) << k;
    *cy |= ((slot >> (2 * k)) & 1u) << k;
  }
}

constexpr u32 kAsciiTexBytes = VD_FONT_ASCII_TEX_SIZE * VD_FONT_ASCII_TEX_SIZE / 2;
constexpr u32 kSjisImageBytes = VD_FONT_SJIS_IMAGE_SIZE * VD_FONT_SJIS_IMAGE_SIZE / 2;

// ---- text ----

bool IsLeadByte(u8 c) { return (c >= 0x81 && c <= 0x9F) || c >= 0xE0; }

// One character of a text walk.
enum class Kind { kLineFeed, kSingle, kDouble, kSwitch, kEnd };
// For kDouble, c is the first byte and code both bytes with the first one high; for the other
// kinds code is 0.
struct Char {
  Kind kind;
  u8 c;
  u16 code;
};

// Walks a text in plain mode (double-byte characters by their lead byte) or '@' mode ('@' switches
// between single- and double-byte state). A double-byte character cut by the end of the text ends it.
class TextWalk {
 public:
  // Keeps the pointer without copying, so the text must be zero-terminated and outlive the walk.
  TextWalk(const char* text, bool at_mode) : p_(reinterpret_cast<const u8*>(text)), at_(at_mode) {}
  Char Next() {
    const u8 c = *p_;
    // Does not advance, so further calls keep returning kEnd.
    if (c == 0) return {Kind::kEnd, 0, 0};
    // Tested before the double-byte state, so a line feed byte in first position breaks the line
    // there too, and the '@' state carries over to the next line.
    if (c == '\n') {
      ++p_;
      return {Kind::kLineFeed, c, 0};
    }
    // Applies to the first byte of a character only. In double-byte state the bytes 0x81 0x40 are
    // the single character 0x8140, and its 0x40, though equal to '@', does not switch.
    if (at_ && c == '@') {
      ++p_;
      dbl_ = !dbl_;
      return {Kind::kSwitch, c, 0};
    }
    if (at_ ? dbl_ : IsLeadByte(c)) {
      // Stepping by two here would jump over the terminator. Moving one byte puts p_ on it, so
      // later calls also report the end.
      if (p_[1] == 0) {
        ++p_;
        return {Kind::kEnd, 0, 0};
      }
      const u16 code = static_cast<u16>(c << 8 | p_[1]);
      p_ += 2;
      return {Kind::kDouble, c, code};
    }
    ++p_;
    return {Kind::kSingle, c, 0};
  }

 private:
  const u8* p_;
  bool at_;
  bool dbl_ = false;
};

// Stops at 255 instead of wrapping to 0, as the counts are bytes.
void CountUp(u8* n) {
  if (*n != 0xFF) ++*n;
}

// PrintDraw uses the counts only to reserve vector space, so a count held at 255 costs a longer
// text some regrowth but no characters.
TypeFontNum Count(const char* text, bool at_mode) {
  TypeFontNum n{};
  TextWalk walk(text, at_mode);
  for (Char ch = walk.Next(); ch.kind != Kind::kEnd; ch = walk.Next()) {
    if (ch.kind == Kind::kDouble) CountUp(&n.sjis_num);
    // A line feed is a one-byte character in plain mode; '@' mode counts neither it nor '@'.
    if (ch.kind == Kind::kSingle || (!at_mode && ch.kind == Kind::kLineFeed)) CountUp(&n.ascii_num);
  }
  return n;
}

// Single-byte glyph index of a character: c - 0x20, a space 0x60; control bytes draw as a space.
int AsciiIndex(u8 c) { return c <= 0x20 ? 0x60 : c - 0x20; }

void SetDrawModes() {
  qvColorBlendingMode(0, 8);
  qvColorBlendingMode(1, 6);
  qvTextureFilterMode(0x2000);
}

void DrawQuads(VdTextureSurface* surface, std::vector<Font_qvPolyInfo>& quads, bool sjis) {
  // Returns before any drawing state is touched when there is nothing to draw.
  if (quads.empty() || !surface) return;
  VdEnv::_setupTextureUnit(surface->_vd_texunit);
  if (sjis) {
    qvControl3D(0x8000);
    SetDrawModes();
  }
  qvDrawTexture2DExStart(1);
  for (Font_qvPolyInfo& q : quads) qvDrawTexture2DExSetData(q.v, 4);
  qvDrawTexture2DExEnd();
}

// Lays a recorded text out and draws it (the entry's work is the placement, the text after it).
int PrintDraw(_vdEnvEntry* entry, bool at_mode) {
  const auto* info = static_cast<const Font_Info*>(entry->_vd_entry_work->_vd_data);
  Vd_SimpleFont* font = VdGetSimpleFontService();
  // The glyph cache belongs to the service, so an entry that reaches the render with no service
  // running draws nothing.
  if (!info || !font) return 1;
  if (!at_mode) SetDrawModes();
  const TypeFontNum n = Count(info->text_ascii, at_mode);
  // Double-byte quads are split in two lists because the cache image is spread over two surfaces,
  // and each DrawQuads call binds one.
  std::vector<Font_qvPolyInfo> ascii, tex1, tex2;
  ascii.reserve(n.ascii_num);
  tex1.reserve(n.sjis_num);
  f32 x = static_cast<f32>(static_cast<s32>(info->x));
  f32 y = static_cast<f32>(static_cast<s32>(info->y));
  TextWalk walk(info->text_ascii, at_mode);
  for (Char ch = walk.Next(); ch.kind != Kind::kEnd; ch = walk.Next()) {
    switch (ch.kind) {
      case Kind::kLineFeed:
        x = info->x;
        y += info->line_y;
        break;
      case Kind::kDouble: {
        // The code is registered before its slot is looked up. This runs for the whole text before
        // the first quad is drawn, so that one texture reload below covers it all.
        font->RegWChar(ch.code);
        const u16 slot = font->GetFont_Access(ch.code);
        Font_qvPolyInfo q = SJIS_qvVertex(ch.code, x, y, info->z, 0, 24, info->col, info->size_x, info->size_y, slot);
        // SJIS_qvVertex lets v run from 0 to 2 over the whole cache image, and v[0] is the top
        // edge. A top of 1.25 means the lower half: it goes to the second surface as 0.25.
        if (q.v[0].v < 1.0f) {
          tex1.push_back(q);
        } else {
          for (QVS_TEXTURE_VTX& v : q.v) v.v -= 1.0f;
          tex2.push_back(q);
        }
        x += info->sjis_x;
        break;
      }
      case Kind::kSingle:
        ascii.push_back(ASCII_qvVertex(AsciiIndex(ch.c), x, y, info->z, info->col, info->size_x, info->size_y));
        x += info->ascii_x;
        break;
      case Kind::kSwitch:
      case Kind::kEnd:
        break;
    }
  }
  // Plain mode has set its draw modes before the walk; '@' mode sets them here, still ahead of the
  // first quads.
  if (at_mode) {
    qvControl3D(0x8000);
    SetDrawModes();
  }
  // Must come after the walk, which may have changed cached glyphs, and before the quads that
  // sample them.
  font->ReLoadFontTexture();
  DrawQuads(info->texascii, ascii, false);
  DrawQuads(info->texsjis1, tex1, true);
  DrawQuads(info->texsjis2, tex2, true);
  return 1;
}

// ---- single-byte cells ----

// Glyph index ranges and the first cell each maps to; every other index shows cell 0.
struct UkRange {
  // Both ends are inclusive.
  u8 first, last, cell;
};
// The cells run on without gaps: indices 0x00 to 0x5E take cells 0 to 94, so 0x62 starts at 95.
// Index 0x60, which AsciiIndex gives for a space, lies in no range and so shows cell 0.
constexpr UkRange kUkRanges[] = {
    {0x00, 0x5E, 0}, {0x62, 0x68, 95}, {0x6A, 0x6C, 102}, {0x71, 0x7C, 105},
    {0x7F, 0x7F, 117}, {0x81, 0x9B, 118}, {0x9F, 0xDF, 145},
};

struct UkTable {
  VdFontCell cell[VD_FONT_CHECK_UK_ENTRIES];
};
constexpr UkTable MakeCheckUKFont() {
  UkTable t{};
  for (const UkRange& r : kUkRanges) {
    for (u32 i = r.first; i <= r.last; ++i) {
      // Index 0x64 lies 2 past the start of its range and gets cell 97, which is then split into
      // column and row. As the table is built at compile time, a range running past its end would
      // not compile.
      const u32 n = r.cell + (i - r.first);
      t.cell[i] = {static_cast<u8>(n % VD_FONT_ASCII_COLUMNS), static_cast<u8>(n / VD_FONT_ASCII_COLUMNS)};
    }
  }
  return t;
}
constexpr UkTable kCheckUK = MakeCheckUKFont();

struct PaletteTable {
  u32 row[16][16];
};
constexpr PaletteTable MakePalette() {
  PaletteTable t{};
  for (u32 n = 0; n < 16; ++n) {
    const u32 c = n < 8 ? 0xFF : 0x77;
    // Bit 0 of the colour number is red, bit 1 blue, bit 2 green, and bit 3 picks the darker level
    // 0x77. Number 5 is red plus green, with 0xFF00FFFF as its last entry.
    const u32 r = (n & 1) ? c : 0, b = (n & 2) ? c : 0, g = (n & 4) ? c : 0;
    // The colour is the same along a row and only alpha rises, from 0 at texel 0 to 0xFF at texel
    // 15, so a texel acts as glyph coverage.
    for (u32 i = 0; i < 16; ++i) t.row[n][i] = r | g << 8 | b << 16 | (i * 0x11) << 24;
  }
  return t;
}
constexpr PaletteTable kPalette = MakePalette();

}  // namespace

const VdFontCell (&CheckUKFont)[VD_FONT_CHECK_UK_ENTRIES] = kCheckUK.cell;
const u32 (&_vd_simple_font_palette)[16][16] = kPalette.row;

// ---------------------------------------------------------------------------------------------
// Service start and stop.

Vd_SimpleFont* VdStartSimpleFontService(void* ascii, void* sjis, void* gaiji, void* gaiji_tbl,
                                        const VdSimpleFontBlockSizes& sizes) {
  VdStopSimpleFontService();  // a second start replaces the first service
  // The result can be non-null although loading failed; VdGetSimpleFontService tells whether the
  // service is up. The double-byte and extra-glyph blocks must stay in memory while it runs,
  // because GetFntAddr reads glyphs from them later.
  thisSystem = new (std::nothrow) Vd_SimpleFont(ascii, sjis, gaiji, gaiji_tbl, sizes);
  return thisSystem;
}

void VdStopSimpleFontService() {
  // Deleting null does nothing, so stopping twice or before any start is allowed.
  delete thisSystem;
  thisSystem = nullptr;
  serviceSystem = nullptr;
}

Vd_SimpleFont* VdGetSimpleFontService() { return serviceSystem; }

Vd_SimpleFont::Vd_SimpleFont(void* ascii, void* sjis, void* gaiji, void* gaiji_table,
                             const VdSimpleFontBlockSizes& sizes) {
  // On failure the object stays unpublished, and what was allocated so far is left to the
  // destructor.
  if (!MakeTexture(ascii, sjis, gaiji, gaiji_table, sizes)) return;
  InitPalette();
  // Follows InitPalette because it reloads the palette made there, and returns without effect if
  // that allocation failed.
  Color(0);
  serviceSystem = this;
}

Vd_SimpleFont::~Vd_SimpleFont() {
  // The surfaces go before the palette that InitPalette set on their texture units, so none of
  // them outlives it.
  for (VdTextureSurface* s : {ascii_vtsf, sjis_vtsf_1, sjis_vtsf_2}) delete s;
  delete p;
  // The caller's font blocks are not freed here; this is the service's own copy of the extra-glyph
  // table.
  delete[] gaiji_tbl;
  delete[] sjis_tex_addr;
  if (serviceSystem == this) serviceSystem = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Textures and colours.

int Vd_SimpleFont::MakeTexture(void* ascii, void* sjis, void* gaiji, void* gaiji_table,
                               const VdSimpleFontBlockSizes& sizes) {
  ascii_font_addr = static_cast<char*>(ascii);
  sjis_font_addr = static_cast<char*>(sjis);
  gaiji_font_addr = static_cast<char*>(gaiji);
  gaiji_font_tbl_buf = static_cast<char*>(gaiji_table);
  // A missing block gets size 0, so the range checks in GetFntAddr turn away every glyph in it.
  sjis_block_size_ = sjis ? sizes.sjis : 0;
  gaiji_block_size_ = gaiji ? sizes.gaiji : 0;
  // The header fields below are read without further checks, so both blocks must hold a whole
  // header first.
  if (!ascii || !sjis || sizes.ascii < VD_FONT_HEADER_SIZE || sizes.sjis < VD_FONT_HEADER_SIZE) {
    KdErrorPrint("font data is too short.");
    return 0;
  }
  // The height is stored before the width.
  ascii_size_y = ReadU16(ascii_font_addr, 16);
  ascii_size_x = ReadU16(ascii_font_addr, 18);
  sjis_size_y = ReadU16(sjis_font_addr, 16);
  sjis_size_x = ReadU16(sjis_font_addr, 18);
  // Byte offsets from the start of the double-byte block to the glyphs for codes from 0x8890 and,
  // in the next field, from 0x9040.
  offset_88 = ReadU32(sjis_font_addr, 20);
  offset_90 = ReadU32(sjis_font_addr, 24);
  // Taken from the single-byte block but applied to the double-byte and extra glyphs as well.
  font_gradation = static_cast<s32>(ReadU32(ascii_font_addr, 28));
  const Gradation* g = FindGradation(font_gradation);
  if (!g) {
    KdErrorPrint("font gradation is not supported.");
    return 0;
  }
  // The glyph grid must fit the 256 x 256 texture and a double-byte glyph its 32 x 32 cell.
  if (ascii_size_x * VD_FONT_ASCII_COLUMNS > VD_FONT_ASCII_TEX_SIZE ||
      ascii_size_y * (VD_FONT_ASCII_GLYPHS / VD_FONT_ASCII_COLUMNS) > VD_FONT_ASCII_TEX_SIZE ||
      sjis_size_x > VD_FONT_SJIS_CELL || sjis_size_y > VD_FONT_SJIS_CELL) {
    KdErrorPrint("font glyph size is too large.");
    return 0;
  }
  // Each glyph starts at the byte where the one before ended.
  const u32 glyph_bits = u32{ascii_size_x} * ascii_size_y * g->bits;
  // All glyphs but the last count their whole bytes, and the last is rounded up. A glyph of 100
  // bits adds 12 bytes, or 13 at the end, which matches how PixelReader moves on.
  const u32 ascii_need = VD_FONT_HEADER_SIZE + (VD_FONT_ASCII_GLYPHS - 1) * (glyph_bits / 8) + (glyph_bits + 7) / 8;
  if (sizes.ascii < ascii_need) {
    KdErrorPrint("single-byte font data is too short.");
    return 0;
  }

  // The trailing parentheses zero the memory, which OrTexel depends on.
  u8* ascii_tex = new (std::nothrow) u8[kAsciiTexBytes]();
  sjis_tex_addr = new (std::nothrow) u8[kSjisImageBytes]();
  if (!ascii_tex || !sjis_tex_addr) {
    // Only the local buffer is freed; sjis_tex_addr is a member and is released by the destructor.
    delete[] ascii_tex;
    KdErrorPrint("font texture alloc fail.");
    return 0;
  }

  if (gaiji_table) {
    const u32 bytes = sizes.gaiji_tbl >= VD_FONT_HEADER_SIZE / 2 ? ReadU32(gaiji_font_tbl_buf, 4) : ~0u;
    // A table shorter than its header would make the subtraction wrap around, so the second
    // condition tests that case by itself.
    if (bytes > sizes.gaiji_tbl - VD_FONT_HEADER_SIZE / 2 || sizes.gaiji_tbl < VD_FONT_HEADER_SIZE / 2) {
      delete[] ascii_tex;
      KdErrorPrint("extra-glyph table is too short.");
      return 0;
    }
    // Division drops an incomplete entry at the end.
    gaiji_num = static_cast<s32>(bytes / sizeof(VdFontGaijiTable2));
    // Allocates at least one entry, so an empty table still has a valid pointer.
    gaiji_tbl = new (std::nothrow) VdFontGaijiTable2[gaiji_num > 0 ? gaiji_num : 1];
    if (!gaiji_tbl) {
      delete[] ascii_tex;
      KdErrorPrint("font texture alloc fail.");
      return 0;
    }
    std::memcpy(gaiji_tbl, gaiji_font_tbl_buf + 16, static_cast<u32>(gaiji_num) * sizeof(VdFontGaijiTable2));
  } else {
    // With a count of 0 the search in GetFntAddr ends at once, so the null table is not read.
    gaiji_num = 0;
    gaiji_tbl = nullptr;
  }

  PixelReader src(reinterpret_cast<const u8*>(ascii_font_addr) + VD_FONT_HEADER_SIZE, *g);
  for (u32 r = 0; r < VD_FONT_ASCII_GLYPHS / VD_FONT_ASCII_COLUMNS; ++r) {
    for (u32 k = 0; k < VD_FONT_ASCII_COLUMNS; ++k) {
      // Has to run for each glyph, so that one whose bits end inside a byte does not shift those
      // after it.
      src.NewGlyph();
      for (u32 y = 0; y < ascii_size_y; ++y) {
        for (u32 x = 0; x < ascii_size_x; ++x) {
          // Glyphs are packed edge to edge at their own size: column k starts at texel k *
          // ascii_size_x.
          OrTexel(ascii_tex, VD_FONT_ASCII_TEX_SIZE, k * ascii_size_x + x, r * ascii_size_y + y, src.Next());
        }
      }
    }
  }

  constexpr u32 half = kSjisImageBytes / 2;
  ascii_vtsf = new (std::nothrow) VdTextureSurface;
  sjis_vtsf_1 = new (std::nothrow) VdTextureSurface;
  sjis_vtsf_2 = new (std::nothrow) VdTextureSurface;
  // The && chain stops at the first failure, so Create is not called through a null surface. The
  // two double-byte surfaces take the upper and lower half of one image.
  const int made =
      ascii_vtsf && sjis_vtsf_1 && sjis_vtsf_2 &&
      ascii_vtsf->Create(VD_FONT_ASCII_TEX_SIZE, VD_FONT_ASCII_TEX_SIZE, VD_FONT_SURFACE_FORMAT, ascii_tex, nullptr, 0) &&
      sjis_vtsf_1->Create(VD_FONT_SJIS_IMAGE_SIZE, VD_FONT_SJIS_IMAGE_SIZE / 2, VD_FONT_SURFACE_FORMAT, sjis_tex_addr,
                          nullptr, 0) &&
      sjis_vtsf_2->Create(VD_FONT_SJIS_IMAGE_SIZE, VD_FONT_SJIS_IMAGE_SIZE / 2, VD_FONT_SURFACE_FORMAT,
                          sjis_tex_addr + half, nullptr, 0);
  delete[] ascii_tex;  // the surface holds a copy
  if (!made) return 0;
  // FontDraw refuses text until this is set.
  texLoadFlag = 1;
  return 1;
}

void Vd_SimpleFont::InitPalette() {
  p = new (std::nothrow) VdPalette(2, 16, _vd_simple_font_palette[0]);
  if (!p) return;
  // One palette is shared by the three surfaces, so a single reload in Color recolours single- and
  // double-byte text together.
  for (VdTextureSurface* s : {ascii_vtsf, sjis_vtsf_1, sjis_vtsf_2}) {
    if (s && s->_vd_texunit) s->_vd_texunit->_setPalette(p);
  }
}

void Vd_SimpleFont::Color(int n) {
  if (!p || !p->_vd_palette_unit || n < 0 || n > 15) return;
  // Replaces the contents in place; the texture units keep the palette they were given.
  p->_vd_palette_unit->_reload(_vd_simple_font_palette[n]);
}

void Vd_SimpleFont::ReLoadFontTexture() {
  // Both halves are uploaded together when a change is flagged, whichever half holds the changed
  // cell.
  if (!GetChangeFlag() || !sjis_vtsf_1 || !sjis_vtsf_2) return;
  sjis_vtsf_1->_vd_texunit->_reload(sjis_tex_addr, nullptr);
  sjis_vtsf_2->_vd_texunit->_reload(sjis_tex_addr + kSjisImageBytes / 2, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Double-byte glyphs.

bool Vd_SimpleFont::GlyphInside(const char* block, u32 size, const u8* glyph) const {
  const Gradation* g = FindGradation(font_gradation);
  if (!block || !g) return false;
  const auto* base = reinterpret_cast<const u8*>(block);
  // A glyph starts inside its block, even one of no bytes (a 0 x 0 font), so that the address
  // handed out always points into the font.
  if (glyph < base || static_cast<u64>(glyph - base) >= size) return false;
  // Uses the rounded-up read size rather than the stride, so a last byte used only in part must
  // also lie inside the block.
  const u64 end = static_cast<u64>(glyph - base) + GlyphReadBytes(sjis_size_x, sjis_size_y, g->bits);
  return end <= size;
}

// Returns the first byte of a glyph, or null when the code is unknown or its data would leave the
// block. Three code ranges are computed; other codes are looked up in the extra-glyph table.
const u8* Vd_SimpleFont::GetFntAddr(u16 code) const {
  const Gradation* g = FindGradation(font_gradation);
  if (!g || !sjis_font_addr) return nullptr;
  const u64 stride = GlyphStride(sjis_size_x, sjis_size_y, g->bits);
  const auto* block = reinterpret_cast<const u8*>(sjis_font_addr);
  u64 offset;
  if (code >= 0x8140 && code < 0x83A0) {
    const u32 d = code - 0x8140u;
    // Each first byte covers 192 glyphs, second bytes 0x40 to 0xFF, so 64 is taken off per step of
    // 256. For 0x8240, d is 256 and the glyph number 256 - 64 = 192.
    offset = VD_FONT_HEADER_SIZE + (d - 64 * (d >> 8)) * stride;
  } else if (code >= 0x8890 && code < 0x9000) {
    // Code 0x8890 gives 0x90 - 144 = 0. Code 0x88FF gives 111 and 0x8940 gives 64 + 192 - 144 =
    // 112, so the numbering runs on across first bytes.
    offset = offset_88 + ((code & 0xFFu) + 192 * ((code - 0x8800u) >> 8) - 144) * stride;
  } else if (code >= 0x9040 && code < 0x9880) {
    // Code 0x9040 gives 0 and 0x9140 gives 64 + 192 - 64 = 192.
    offset = offset_90 + ((code & 0xFFu) + 192 * ((code - 0x9000u) >> 8) - 64) * stride;
  } else {
    for (s32 i = 0; i < gaiji_num; ++i) {
      // The first entry with the code decides: if its glyph lies outside the block the result is
      // null, and later entries are not tried.
      if (gaiji_tbl[i].code != code) continue;
      // Table offsets count from byte 16 of the extra-glyph block. The sum is 64-bit so that a
      // large offset cannot wrap past the check below.
      const u64 at = u64{gaiji_tbl[i].offset} + 16;
      if (at > gaiji_block_size_) return nullptr;
      const u8* glyph = reinterpret_cast<const u8*>(gaiji_font_addr) + at;
      return GlyphInside(gaiji_font_addr, gaiji_block_size_, glyph) ? glyph : nullptr;
    }
    return nullptr;
  }
  // Checked before the pointer is formed, since GlyphInside works on the finished address.
  if (offset > sjis_block_size_) return nullptr;
  return GlyphInside(sjis_font_addr, sjis_block_size_, block + offset) ? block + offset : nullptr;
}

int Vd_SimpleFont::SetFontCg(u16 slot, u16 code, u16) {
  const u8* glyph = GetFntAddr(code);
  const Gradation* g = FindGradation(font_gradation);
  // A failed lookup leaves the cell's previous pixels as they were.
  if (!glyph || !g || !sjis_tex_addr) return 0;
  u32 cx, cy;
  SlotCell(slot, &cx, &cy);
  PixelReader src(glyph, *g);
  for (u32 y = 0; y < sjis_size_y; ++y) {
    for (u32 x = 0; x < sjis_size_x; ++x) {
      const u32 tx = VD_FONT_SJIS_CELL * cx + x, ty = VD_FONT_SJIS_CELL * cy + y;
      // Clears the texel pair once, at its even column, before OrTexel fills both nibbles;
      // otherwise the glyph cached there before would show through. The cell's left edge is even,
      // so x and tx have the same parity.
      if (x % 2 == 0) sjis_tex_addr[(ty * VD_FONT_SJIS_IMAGE_SIZE + tx) / 2] = 0;
      OrTexel(sjis_tex_addr, VD_FONT_SJIS_IMAGE_SIZE, tx, ty, src.Next());
    }
  }
  return 1;
}

int Vd_SimpleFont::RegWChar(u16 code) { return SetFont(code, 0); }

u16 Vd_SimpleFont::GetFont_Access(u16 code) const { return static_cast<u16>(GetFont(code, 0)); }

// ---------------------------------------------------------------------------------------------
// Glyph quads.

namespace {

// Corners run top left, bottom left, top right, bottom right. PrintDraw relies on the first being
// at the top when it picks a surface.
Font_qvPolyInfo Quad(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, f32 u0, f32 v0, f32 u1, f32 v1, u32 col) {
  return {{{x0, y0, z, u0, v0, col}, {x0, y1, z, u0, v1, col}, {x1, y0, z, u1, v0, col}, {x1, y1, z, u1, v1, col}}};
}

}  // namespace

Font_qvPolyInfo ASCII_qvVertex(int index, f32 x, f32 y, f32 z, u32 col, f32 size_x, f32 size_y) {
  // An index outside the table shows cell 0 instead of reading past its end.
  const VdFontCell c = index >= 0 && index < static_cast<int>(VD_FONT_CHECK_UK_ENTRIES) ? CheckUKFont[index]
                                                                                         : VdFontCell{0, 0};
  constexpr f32 t = VD_FONT_ASCII_TEX_SIZE;
  // The size factors scale the quad on screen, not the texels sampled. Column 2, row 1 samples u
  // from 24 to 36 and v from 24 to 48, each over the texture size.
  return Quad(x, y, x + 12 * size_x, y + 24 * size_y, z, 12.0f * c.column / t, 24.0f * c.row / t,
              (12.0f * c.column + 12) / t, (24.0f * c.row + 24) / t, col);
}

Font_qvPolyInfo SJIS_qvVertex(u16, f32 x, f32 y, f32, f32 uofs, f32 usize, u32 col, f32 size_x, f32 size_y,
                              u16 slot) {
  u32 cx, cy;
  SlotCell(slot, &cx, &cy);
  constexpr f32 t = VD_FONT_SJIS_IMAGE_SIZE;
  const f32 cell = VD_FONT_SJIS_CELL;
  // v is doubled because each surface has half the image's height, so the lower half yields 1.0
  // and above. The depth is fixed at 1.0 and the z argument ignored. With uofs 0 and usize 24,
  // column 1 samples texels 32 to 56 across.
  return Quad(x, y, x + usize * size_x, y + 24 * size_y, 1.0f, (uofs + cell * cx) / t, 2 * cell * cy / t,
              (uofs + usize + cell * cx) / t, 2 * (cell * cy + 24) / t, col);
}

// ---------------------------------------------------------------------------------------------
// Text.

TypeFontNum retFuncMojiNum(const char* text) { return Count(text, false); }
TypeFontNum retMojiNum_At(const char* text) { return Count(text, true); }

int Vd_SimpleFont::FontDraw(const char* text, Font_Info info, int mode) {
  // Mode 0 reads the text as plain, mode 1 with '@' switches; other values are refused.
  if (!text || (mode != 0 && mode != 1) || !texLoadFlag) return 0;
  _vdEnvEntry* e = _vdDebugEnvEntry(nullptr, nullptr);
  if (!e) return 0;
  // The placement and a copy of the text, so that the caller's buffer may be temporary.
  const std::size_t len = std::strlen(text);
  // One block holds the placement with the text right behind it, the extra byte being for the
  // terminator.
  auto* work = static_cast<Font_Info*>(_vdDebugEnvWork(static_cast<unsigned>(sizeof(Font_Info) + len + 1)));
  if (!work) {
    KdErrorPrint("can not malloc in VeldraFontSystem UseQuova\n");
    return 0;
  }
  char* copy = reinterpret_cast<char*>(work + 1);
  std::memcpy(copy, text, len + 1);
  // The caller's values in these four fields are overwritten; info came by value, so the caller's
  // own structure does not change.
  info.texascii = ascii_vtsf;
  info.texsjis1 = sjis_vtsf_1;
  info.texsjis2 = sjis_vtsf_2;
  info.text_ascii = copy;
  *work = info;
  e->_vd_entry_work->_vd_data = work;
  // The text is not drawn here: the entry calls this function at the debug environment's render,
  // and it finds the placement through _vd_data.
  e->_vd_entry_work->_vd_func = mode == 1 ? _Vd_SimpleFontPrintDrawAt : _Vd_SimpleFontPrintDraw;
  return 1;
}

int _Vd_SimpleFontPrintDraw(_vdEnvEntry* entry, VdEnv*) { return PrintDraw(entry, false); }
int _Vd_SimpleFontPrintDrawAt(_vdEnvEntry* entry, VdEnv*) { return PrintDraw(entry, true); }
