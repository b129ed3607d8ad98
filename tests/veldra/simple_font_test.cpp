// Simple font service: glyph textures decoded from fixture fonts at each gradation, double-byte
// glyph addresses and cells, refused font data, colours, character counts, and the quads and
// palettes of recorded text as they reach the GS at the next frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gs/gs_regs.h"
#include "quova/qvTexMem.h"
#include "quova/qv_texture.h"
#include "support/formats/font_builder.h"
#include "support/gif_recorder.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_env.h"
#include "veldra/vd_simple_font.h"
#include "veldra/vd_system.h"
#include "veldra/vd_texture.h"

namespace {

using fixture::ByteVec;
using fontfix::Glyph;
using veldratest::FrameRunner;

// Source value -> 4-bit texel of each gradation, as the font format defines them.
struct Decoding {
  u32 gradation;
  u32 bits;
  u8 texel[16];
};
constexpr Decoding kDecodings[] = {
    {16, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {8, 4, {0, 3, 5, 7, 9, 11, 13, 15, 0, 0, 0, 0, 0, 0, 0, 0}},
    {4, 2, {0, 4, 8, 15}},
    {2, 1, {0, 15}},
};

// Font blocks built by the fixture writer, kept alive while the service uses them.
struct FontBlocks {
  ByteVec ascii, sjis, gaiji, table;
  fontfix::SjisFont sjis_font;
  fontfix::GaijiFont gaiji_font;
  std::vector<Glyph> ascii_glyphs;
  VdSimpleFontBlockSizes Sizes() const {
    return {static_cast<u32>(ascii.size()), static_cast<u32>(sjis.size()), static_cast<u32>(gaiji.size()),
            static_cast<u32>(table.size())};
  }
  Vd_SimpleFont* Start() {
    return VdStartSimpleFontService(ascii.data(), sjis.data(), gaiji.empty() ? nullptr : gaiji.data(),
                                    table.empty() ? nullptr : table.data(), Sizes());
  }
};

// 12 x 24 single-byte glyphs and 24 x 24 double-byte glyphs, all distinct.
FontBlocks MakeFonts(u32 gradation) {
  const u32 bits = fontfix::GradationBits(gradation);
  FontBlocks f;
  for (u32 n = 0; n < VD_FONT_ASCII_GLYPHS; ++n) f.ascii_glyphs.push_back(Glyph::Pattern(12, 24, bits, n));
  f.ascii = fontfix::AsciiFontBlock(12, 24, gradation, f.ascii_glyphs);
  f.sjis_font = {24, 24, gradation};
  for (u32 n = 0; n < 16; ++n) f.sjis_font.first.push_back(Glyph::Pattern(24, 24, bits, 300 + n));
  for (u32 n = 0; n < 16; ++n) f.sjis_font.from_88.push_back(Glyph::Pattern(24, 24, bits, 400 + n));
  f.sjis_font.from_90.push_back(Glyph::Pattern(24, 24, bits, 500));
  f.sjis = f.sjis_font.Build();
  f.gaiji_font.gradation = gradation;
  f.gaiji_font.glyphs = {{0xF040, Glyph::Pattern(24, 24, bits, 600)}, {0xF041, Glyph::Pattern(24, 24, bits, 601)}};
  f.gaiji = f.gaiji_font.Block();
  f.table = f.gaiji_font.Table();
  return f;
}

u8 Texel(const u8* image, u32 width, u32 x, u32 y) { return (image[(y * width + x) / 2] >> (x % 2 * 4)) & 15; }

// Texels of a surface's image (raw units keep their pixels after the 16-byte head).
const u8* SurfacePixels(const VdTextureSurface* s) {
  return reinterpret_cast<const u8*>(s->_vd_texunit->_vd_image_buf[0]) + 16;
}

// Mismatches between a w x h area of an image at (ox, oy) and a glyph decoded with `d`.
int CellMismatches(const u8* image, u32 width, u32 ox, u32 oy, const Glyph& g, const Decoding& d) {
  int bad = 0;
  for (u32 y = 0; y < g.h; ++y) {
    for (u32 x = 0; x < g.w; ++x) bad += Texel(image, width, ox + x, oy + y) != d.texel[g.At(x, y)];
  }
  return bad;
}

class SimpleFont : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(textures_.Ok()); }
  void TearDown() override { VdStopSimpleFontService(); }

  FrameRunner runner_;
  veldratest::Screen2D screen_2d_;
  veldratest::TextureSystemRun textures_;
};

// ---- font data ----

TEST_F(SimpleFont, SingleByteCellsHoldTheDecodedGlyphsAtEveryGradation) {
  for (const Decoding& d : kDecodings) {
    SCOPED_TRACE(d.gradation);
    FontBlocks f = MakeFonts(d.gradation);
    Vd_SimpleFont* font = f.Start();
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(VdGetSimpleFontService(), font);
    EXPECT_EQ(font->font_gradation, static_cast<s32>(d.gradation));
    const u8* tex = SurfacePixels(font->ascii_vtsf);
    // Cell n of the 21 x 10 grid: column n mod 21, row n / 21, each 12 x 24 texels.
    for (u32 n : {0u, 33u, 34u, 209u}) {
      SCOPED_TRACE(n);
      EXPECT_EQ(CellMismatches(tex, 256, n % 21 * 12, n / 21 * 24, f.ascii_glyphs[n], d), 0);
    }
    VdStopSimpleFontService();
    EXPECT_EQ(VdGetSimpleFontService(), nullptr);
  }
}

TEST_F(SimpleFont, DoubleByteCodesFindTheirGlyphsInTheirBlocks) {
  FontBlocks f = MakeFonts(4);
  Vd_SimpleFont* font = f.Start();
  ASSERT_EQ(VdGetSimpleFontService(), font);
  const Decoding& d = kDecodings[2];
  const u8* sjis = f.sjis.data();
  const u32 g = 24 * 24 / 4;  // bytes of one 2-bit glyph
  const struct {
    u16 code;
    const u8* addr;
    const Glyph* glyph;
  } cases[] = {
      {0x8140, sjis + 32, &f.sjis_font.first[0]},
      {0x814F, sjis + 32 + 15 * g, &f.sjis_font.first[15]},
      {0x8890, sjis + f.sjis_font.Offset88(), &f.sjis_font.from_88[0]},
      {0x889F, sjis + f.sjis_font.Offset88() + 15 * g, &f.sjis_font.from_88[15]},
      {0x9040, sjis + f.sjis_font.Offset90(), &f.sjis_font.from_90[0]},
      {0xF041, f.gaiji.data() + 16 + g, &f.gaiji_font.glyphs[1].second},
  };
  // Slot 0x12: bits 1, 3, 5, 7 give column 1, bits 0, 2, 4, 6 row 4; the cell starts at (32, 128).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(font->GetFntAddr(c.code), c.addr);
    ASSERT_EQ(font->SetFontCg(0x12, c.code, 0), 1);
    EXPECT_EQ(CellMismatches(font->sjis_tex_addr, 512, 32, 128, *c.glyph, d), 0);
  }
  // Codes without a glyph: outside every range and table, or past the end of the block (the 0x90
  // block holds one glyph); the cell keeps what it had.
  for (u16 code : {u16{0xA000}, u16{0x9041}, u16{0x8000}}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(font->GetFntAddr(code), nullptr);
    EXPECT_EQ(font->SetFontCg(0x12, code, 0), 0);
  }
  EXPECT_EQ(CellMismatches(font->sjis_tex_addr, 512, 32, 128, f.gaiji_font.glyphs[1].second, d), 0);
}

// A font of 0 x 0 double-byte glyphs: an extra glyph placed at the very end of its block has no
// address, since there is no byte of the block for it to point at.
TEST_F(SimpleFont, AnEmptyGlyphAtTheEndOfItsBlockHasNoAddress) {
  FontBlocks f = MakeFonts(16);
  f.sjis_font = {0, 0, 16};
  f.sjis = f.sjis_font.Build();
  f.gaiji_font.glyphs = {{0xF040, Glyph::Pattern(0, 0, 4, 1)}};
  f.gaiji = f.gaiji_font.Block();
  f.table = f.gaiji_font.Table();
  Vd_SimpleFont* font = f.Start();
  ASSERT_EQ(VdGetSimpleFontService(), font);
  EXPECT_EQ(font->GetFntAddr(0xF040), nullptr);
}

TEST_F(SimpleFont, BrokenFontDataLeavesTheServiceUnpublished) {
  struct Case {
    const char* name;
    void (*spoil)(FontBlocks*);
    const char* message;
  };
  const Case cases[] = {
      {"gradation 3", [](FontBlocks* f) { f->ascii[28] = 3; }, "font gradation is not supported."},
      {"single-byte glyphs cut", [](FontBlocks* f) { f->ascii.pop_back(); }, "single-byte font data is too short."},
      {"single-byte grid wider than 256", [](FontBlocks* f) { f->ascii[18] = 13; }, "font glyph size is too large."},
      {"double-byte glyph wider than its cell", [](FontBlocks* f) { f->sjis[18] = 33; },
       "font glyph size is too large."},
      {"double-byte header cut", [](FontBlocks* f) { f->sjis.resize(31); }, "font data is too short."},
      {"extra-glyph table longer than its block", [](FontBlocks* f) { f->table[4] = 24; },
       "extra-glyph table is too short."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontBlocks f = MakeFonts(4);
    c.spoil(&f);
    veldratest::PrintCapture log;
    Vd_SimpleFont* font = f.Start();
    EXPECT_NE(font, nullptr);  // the object is made even so
    EXPECT_EQ(VdGetSimpleFontService(), nullptr);
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    VdStopSimpleFontService();
  }
}

TEST_F(SimpleFont, ColourRowsGiveOpacityByTexelAndColourByRow) {
  // GS byte order R, G, B, A in a little-endian word: A << 24 | B << 16 | G << 8 | R.
  const struct {
    int row, entry;
    u32 want;
  } cases[] = {
      {7, 15, 0xFFFFFFFF}, {7, 0, 0x00FFFFFF}, {9, 15, 0xFF000077}, {9, 1, 0x11000077},
      {2, 3, 0x33FF0000}, {4, 15, 0xFF00FF00}, {8, 15, 0xFF000000}, {0, 10, 0xAA000000},
  };
  for (const auto& c : cases) EXPECT_EQ(_vd_simple_font_palette[c.row][c.entry], c.want) << c.row << "," << c.entry;

  FontBlocks f = MakeFonts(2);
  Vd_SimpleFont* font = f.Start();
  ASSERT_EQ(VdGetSimpleFontService(), font);
  const _vdPaletteUnit* unit = font->p->_vd_palette_unit;
  EXPECT_EQ(std::memcmp(unit->_vd_palette_buffer, _vd_simple_font_palette[0], 64), 0);
  font->Color(9);
  EXPECT_EQ(std::memcmp(unit->_vd_palette_buffer, _vd_simple_font_palette[9], 64), 0);
  font->Color(16);  // no such row: nothing changes
  EXPECT_EQ(std::memcmp(unit->_vd_palette_buffer, _vd_simple_font_palette[9], 64), 0);
  for (VdTextureSurface* s : {font->ascii_vtsf, font->sjis_vtsf_1, font->sjis_vtsf_2}) {
    ASSERT_NE(s->_vd_texunit->_vd_palette, nullptr);
    EXPECT_EQ(s->_vd_texunit->_vd_palette->_vd_palette_unit, unit);
  }
}

TEST(SimpleFontCells, SingleByteIndicesMapOntoTheGridWithGapsAtCellZero) {
  const struct {
    int index;
    u32 cell;
  } cases[] = {
      {0x00, 0},   {0x21, 33},  {0x5E, 94},  {0x5F, 0},   {0x60, 0},   {0x62, 95},  {0x68, 101},
      {0x69, 0},   {0x6A, 102}, {0x6C, 104}, {0x6D, 0},   {0x70, 0},   {0x71, 105}, {0x7C, 116},
      {0x7D, 0},   {0x7F, 117}, {0x80, 0},   {0x81, 118}, {0x9B, 144}, {0x9C, 0},   {0x9E, 0},
      {0x9F, 145}, {0xDF, 209},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckUKFont[c.index].column, c.cell % 21) << c.index;
    EXPECT_EQ(CheckUKFont[c.index].row, c.cell / 21) << c.index;
  }
}

TEST(SimpleFontCounts, PlainAndAtModeCountSingleAndDoubleByteCharacters) {
  const struct {
    const char* text;
    bool at;
    u8 ascii, sjis;
  } cases[] = {
      {"AB", false, 2, 0},
      {"\x82\xA0" "A", false, 1, 1},
      {"\xE0\x40\x9F\x40", false, 0, 2},
      {"A\nB", false, 3, 0},  // plain mode counts the line feed as a one-byte character
      {"A@\x82\xA0@B", true, 2, 1},
      {"A\nB", true, 2, 0},
      {"@\x82\xA0\n\x82\xA1", true, 0, 2},
      {"\x82", false, 0, 0},  // a lead byte cut by the end of the text ends it
      {"@\x82", true, 0, 0},
  };
  for (const auto& c : cases) {
    const TypeFontNum n = c.at ? retMojiNum_At(c.text) : retFuncMojiNum(c.text);
    EXPECT_EQ(n.ascii_num, c.ascii) << c.text;
    EXPECT_EQ(n.sjis_num, c.sjis) << c.text;
  }
}

// ---- text through the frame ----

class SimpleFontText : public SimpleFont {
 protected:
  void SetUp() override {
    SimpleFont::SetUp();
    fonts_ = MakeFonts(2);
    font_ = fonts_.Start();
    ASSERT_EQ(VdGetSimpleFontService(), font_);
  }

  static Font_Info Placement(f32 x, f32 y) {
    Font_Info info{};
    info.x = x;
    info.y = y;
    info.z = -0.5f;
    info.col = 0x80808080;
    info.size_x = info.size_y = 1.0f;
    info.ascii_x = 12;
    info.sjis_x = 24;
    info.line_y = 22;
    return info;
  }

  // Records the text in one frame; the textured strips reach the GS at the next frame's start.
  std::vector<veldratest::Strip2D> Draw(const std::string& text, Font_Info info, int mode, int colour = 7) {
    // Odd frames draw the first field's lines; an even frame would place everything half a line up.
    if (runner_.FrameCount() % 2 == 1) runner_.Frame(0);
    runner_.Begin();
    font_->Color(colour);
    std::string temp = text;
    EXPECT_EQ(font_->FontDraw(temp.data(), info, mode), 1);
    temp.assign(temp.size(), 'X');  // the entry keeps its own copy
    runner_.End();
    testsupport::GifRecorder rec;
    runner_.Begin();
    runner_.End();
    std::vector<veldratest::Strip2D> out;
    for (const auto& s : veldratest::Strips2D(rec.Stream())) {
      if (s.textured) out.push_back(s);
    }
    return out;
  }

  FontBlocks fonts_;
  Vd_SimpleFont* font_ = nullptr;
};

// The frame runner's screen is 640 x 448 drawn as 224-line frames: on odd frames a screen position
// (x, y) arrives at drawing-buffer pixel (x, y / 2).
struct Corner {
  f32 x, y, u, v;
};
void ExpectQuad(const veldratest::Strip2D& s, Corner tl, Corner br) {
  ASSERT_EQ(s.vertices.size(), 4u);
  // Strip order: top-left, bottom-left, top-right, bottom-right.
  const Corner want[4] = {tl, {tl.x, br.y, tl.u, br.v}, {br.x, tl.y, br.u, tl.v}, br};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(s.vertices[i].x, want[i].x);
    EXPECT_FLOAT_EQ(s.vertices[i].y, want[i].y / 2);
    EXPECT_NEAR(s.vertices[i].u, want[i].u, 1e-6);
    EXPECT_NEAR(s.vertices[i].v, want[i].v, 1e-6);
  }
}

TEST_F(SimpleFontText, TwoLettersGiveQuadsTwelvePixelsApartFromCells33And34) {
  const auto strips = Draw("AB", Placement(100, 40), 0);
  ASSERT_EQ(strips.size(), 2u);
  // 'A' is index 0x21, cell 33 = column 12, row 1; 'B' cell 34 = column 13, row 1.
  ExpectQuad(strips[0], {100, 40, 144 / 256.0f, 24 / 256.0f}, {112, 64, 156 / 256.0f, 48 / 256.0f});
  ExpectQuad(strips[1], {112, 40, 156 / 256.0f, 24 / 256.0f}, {124, 64, 168 / 256.0f, 48 / 256.0f});
}

TEST_F(SimpleFontText, LineFeedReturnsToThePlacementAndMovesDownALine) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // The pen starts at the integer parts of the placement; a line feed returns it to x itself.
    const auto strips = Draw("A\nB", Placement(100.5f, 40.25f), mode);
    ASSERT_EQ(strips.size(), 2u);
    ExpectQuad(strips[0], {100, 40, 144 / 256.0f, 24 / 256.0f}, {112, 64, 156 / 256.0f, 48 / 256.0f});
    ExpectQuad(strips[1], {100.5f, 62, 156 / 256.0f, 24 / 256.0f}, {112.5f, 86, 168 / 256.0f, 48 / 256.0f});
  }
}

TEST_F(SimpleFontText, AtModeDrawsSingleAndDoubleByteRunsWithoutTheSwitches) {
  // 'A', '@', 0x82 0xA0, '@', 'B': 'A' at 100, the double-byte glyph at 112 (24 wide), 'B' at 136.
  // 0x82A0 lies past the fixture's glyphs, so it shows cell (15, 15) of the second texture.
  const auto strips = Draw("A@\x82\xA0@B", Placement(100, 40), 1);
  ASSERT_EQ(strips.size(), 3u);
  ExpectQuad(strips[0], {100, 40, 144 / 256.0f, 24 / 256.0f}, {112, 64, 156 / 256.0f, 48 / 256.0f});
  ExpectQuad(strips[1], {136, 40, 156 / 256.0f, 24 / 256.0f}, {148, 64, 168 / 256.0f, 48 / 256.0f});
  ExpectQuad(strips[2], {112, 40, 480 / 512.0f, 448 / 512.0f}, {136, 64, 504 / 512.0f, 496 / 512.0f});
}

TEST_F(SimpleFontText, GlyphInSlot64IsDrawnFromTheSecondTexture) {
  // 0x8140 (bucket 0) takes slot 0, cell (0, 0) of the first texture; 0x8148 (bucket 8) slot 64:
  // bit 6 makes row 8, the top of the second texture, v from 0 to 24 / 256.
  const auto strips = Draw("@\x81\x40\x81\x48", Placement(100, 40), 1);
  EXPECT_EQ(font_->GetFont_Access(0x8140), 0);
  EXPECT_EQ(font_->GetFont_Access(0x8148), 64);
  ASSERT_EQ(strips.size(), 2u);
  ExpectQuad(strips[0], {100, 40, 0, 0}, {124, 64, 24 / 512.0f, 48 / 512.0f});
  ExpectQuad(strips[1], {124, 40, 0, 0}, {148, 64, 24 / 512.0f, 24 / 256.0f});
  // Two textures: different GS base pointers.
  EXPECT_NE(strips[0].tex0 & 0x3FFF, strips[1].tex0 & 0x3FFF);
  // The glyphs were drawn into their cells of the glyph image.
  EXPECT_EQ(CellMismatches(font_->sjis_tex_addr, 512, 0, 0, fonts_.sjis_font.first[0], kDecodings[3]), 0);
  EXPECT_EQ(CellMismatches(font_->sjis_tex_addr, 512, 0, 256, fonts_.sjis_font.first[8], kDecodings[3]), 0);
}

TEST_F(SimpleFontText, OtherModesAndControlBytes) {
  runner_.Begin();
  const int before = _vdSystemGetDebugEnv()->GetEntryNum();
  char text[] = "AB";
  EXPECT_EQ(font_->FontDraw(text, Placement(0, 0), 2), 0);
  EXPECT_EQ(_vdSystemGetDebugEnv()->GetEntryNum(), before);
  runner_.End();
  // A control byte other than the line feed draws as a space (cell 0) and advances the pen.
  const auto strips = Draw("\tA", Placement(100, 40), 0);
  ASSERT_EQ(strips.size(), 2u);
  ExpectQuad(strips[0], {100, 40, 0, 0}, {112, 64, 12 / 256.0f, 24 / 256.0f});
  ExpectQuad(strips[1], {112, 40, 144 / 256.0f, 24 / 256.0f}, {124, 64, 156 / 256.0f, 48 / 256.0f});
}

// Colours: the palette sent with the glyphs of a frame is the colour row chosen before the text.
class SimpleFontColour : public SimpleFontText {
 protected:
  // True when the 16 colours of `row` appear, in order, in the GIF stream.
  static bool Sends(const std::vector<u128>& stream, int row) {
    std::vector<u32> words;
    for (const u128& q : stream) {
      for (u64 d : {q.lo, q.hi}) {
        words.push_back(static_cast<u32>(d));
        words.push_back(static_cast<u32>(d >> 32));
      }
    }
    const u32* want = _vd_simple_font_palette[row];
    for (std::size_t i = 0; i + 16 <= words.size(); ++i) {
      if (std::memcmp(&words[i], want, 64) == 0) return true;
    }
    return false;
  }
};

TEST_F(SimpleFontColour, GlyphsOfAFrameUseTheColourRowChosenBeforeThem) {
  const struct {
    int colour;
    int not_sent;
  } cases[] = {{7, 9}, {9, 7}};  // white, dark red
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    if (runner_.FrameCount() % 2 == 1) runner_.Frame(0);
    runner_.Begin();
    font_->Color(c.colour);
    char text[] = "AB";
    ASSERT_EQ(font_->FontDraw(text, Placement(100, 40), 0), 1);
    runner_.End();
    testsupport::GifRecorder rec;
    runner_.Begin();
    runner_.End();
    EXPECT_TRUE(Sends(rec.Stream(), c.colour));
    EXPECT_FALSE(Sends(rec.Stream(), c.not_sent));
  }
}

}  // namespace
