// Debug print and CPU meter: the strings and bars they record into the debug environment, the
// font resource, and their behaviour when off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ee/timer.h"
#include "gs/gs.h"
#include "kaldo/kd_timer.h"
#include "quova/qvTexMem.h"
#include "quova/qv_texture.h"
#include "support/gif_recorder.h"
#include "support/veldra/frame_runner.h"
#include "veldra/vd_dprint.h"
#include "veldra/vd_env.h"
#include "veldra/vd_system.h"
#include "veldra/vd_texture.h"

namespace {

using veldratest::FrameRunner;
using veldratest::PrintCapture;

class DebugOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(textures_.Ok());
    ee::SetManualClock(true);
  }
  void TearDown() override {
    VdDCpuMeterSystemTerminate();
    VdDPrintSystemTerminate();
    ee::SetManualClock(false);
  }

  static VdEnv* Debug() { return _vdSystemGetDebugEnv(); }
  // Work records of the debug environment's entries drawn by `func`, in recording order.
  template <typename T>
  static std::vector<T> Records(_vdEnvEntryFunc func) {
    std::vector<T> out;
    for (int i = 0; i < Debug()->GetEntryNum(); ++i) {
      const _vdEnvEntryWork* w = Debug()->GetEntry(i)->_vd_entry_work;
      if (w->_vd_func == func) out.push_back(*static_cast<const T*>(w->_vd_data));
    }
    return out;
  }

  // Advances the system timer until `counts` meter counts have passed since `start`.
  static void AdvanceToCount(u64 start, f64 counts) {
    const f64 ticks_per_count = static_cast<f64>(KdTimerSystemGetFrequency()) / (448.0 * 60.0);
    const f64 target = (counts + 0.5) * ticks_per_count;
    while (static_cast<f64>(KdTimerSystemGetCount() - start) < target) ee::AdvanceBusCycles(16);
  }

  FrameRunner runner_;
  veldratest::Screen2D screen_2d_;
  veldratest::TextureSystemRun textures_;
};

// ---- the font resource ----

TEST(DebugFontResource, IsAVtsfChunkOfA1024By8FourBitImageWithSixteenColours) {
  const u8* d = _vd_dprint_data;
  ASSERT_EQ(std::memcmp(d, "VTSF", 4), 0);
  u32 gbix = 0;
  for (u32 off = 8; off < 64; off += 4) {
    if (std::memcmp(d + off, "GBIX", 4) == 0) gbix = off;
  }
  ASSERT_NE(gbix, 0u);
  const u8* pvrt = d + gbix + 16;
  ASSERT_EQ(std::memcmp(pvrt, "PVRT", 4), 0);
  u32 size;
  std::memcpy(&size, pvrt + 4, 4);
  EXPECT_EQ(size, 8u + 32u + 1024u * 8u / 2u);  // header, palette, two texels a byte
  EXPECT_EQ(pvrt[8], 8);
  EXPECT_EQ(pvrt[9], 0x66);
  EXPECT_EQ(pvrt[12] | pvrt[13] << 8, 1024);
  EXPECT_EQ(pvrt[14] | pvrt[15] << 8, 8);
  // Columns 8c..8c+7 hold character c: the space is empty, '|' has its stroke in every text row
  // but the one it skips, '_' lies on the bottom row only.
  const u8* texels = pvrt + 16 + 32;
  auto texel = [&](u32 x, u32 y) { return (texels[(y * 1024 + x) / 2] >> (x % 2 * 4)) & 15; };
  auto cell_rows = [&](u32 c) {
    std::vector<int> rows(8);
    for (u32 y = 0; y < 8; ++y) {
      for (u32 x = 0; x < 8; ++x) rows[y] += texel(8 * c + x, y) != 0;
    }
    return rows;
  };
  EXPECT_EQ(cell_rows(' '), std::vector<int>(8, 0));
  EXPECT_EQ(cell_rows('_'), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 8}));
  for (u32 c = 33; c < 127; ++c) {
    const std::vector<int> rows = cell_rows(c);
    int lit = 0;
    for (int r : rows) lit += r;
    EXPECT_GT(lit, 0) << "character " << c;
  }
}

// ---- debug print ----

TEST_F(DebugOverlay, PrintRecordsTheStringWithPositionSizeAndColour) {
  ASSERT_EQ(VdDPrintSystemInitialize(32, 32), 1);
  EXPECT_EQ(VdDPrintGetSize(), 16);
  runner_.Begin();
  VdDPrintSetSize(12);
  VdDPrintSetColor(0x80FF2010);
  char temp[8] = "A\nB";
  EXPECT_EQ(VdDPrint(10, 20, "%s", temp), 1);
  std::strcpy(temp, "XYZ");  // the entry keeps its own copy
  const auto recs = Records<_vdEnvEntryDPrint>(_vdDPrintRealDraw);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_STREQ(recs[0]._vd_string.get(), "A\nB");
  EXPECT_EQ(recs[0]._vd_size, 12);
  EXPECT_EQ(recs[0]._vd_sx, 10);
  EXPECT_EQ(recs[0]._vd_x, 10);
  EXPECT_EQ(recs[0]._vd_y, 20);
  // The colour's bytes as stored: alpha, red, green, blue.
  EXPECT_EQ(recs[0]._vd_color.a, 0x80);
  EXPECT_EQ(recs[0]._vd_color.r, 0xFF);
  EXPECT_EQ(recs[0]._vd_color.g, 0x20);
  EXPECT_EQ(recs[0]._vd_color.b, 0x10);
  runner_.End();
}

// The frame runner's screen is 640 x 448 drawn as 224-line frames: a screen position (x, y)
// arrives at drawing-buffer pixel (x, y / 2).
struct Corner {
  f32 x, y;
};
void ExpectCorners(const veldratest::Strip2D& s, const Corner (&want)[4]) {
  ASSERT_EQ(s.vertices.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(s.vertices[i].x, want[i].x, 1.0 / 16);
    EXPECT_NEAR(s.vertices[i].y, want[i].y / 2, 1.0 / 16);
  }
}

// The frame's strips as they reach the GS at the next frame's start.
std::vector<veldratest::Strip2D> StripsOfNextFrame(FrameRunner* runner) {
  runner->End();
  testsupport::GifRecorder rec;
  runner->Begin();
  runner->End();
  return veldratest::Strips2D(rec.Stream());
}

TEST_F(DebugOverlay, PrintedCharactersLandAtThePenWithTheirFontCells) {
  ASSERT_EQ(VdDPrintSystemInitialize(32, 32), 1);
  runner_.Begin();
  VdDPrintSetSize(12);
  ASSERT_EQ(VdDPrint(10, 20, "A\nB C"), 1);
  const auto strips = StripsOfNextFrame(&runner_);
  // 'A' at (10, 20); the line feed goes back to x 10 one size down: 'B' at (10, 32); the space
  // advances without a quad: 'C' at (34, 32). Corners in the order (x, y), (x + s, y), (x, y + s),
  // (x + s, y + s).
  ASSERT_EQ(strips.size(), 3u);
  ExpectCorners(strips[0], {{10, 20}, {22, 20}, {10, 32}, {22, 32}});
  ExpectCorners(strips[1], {{10, 32}, {22, 32}, {10, 44}, {22, 44}});
  ExpectCorners(strips[2], {{34, 32}, {46, 32}, {34, 44}, {46, 44}});
  // Character c spans columns 8c..8c+7 of the 1024-texel font, inset by 1/80 of a cell.
  const struct {
    int strip;
    char c;
  } cells[] = {{0, 'A'}, {1, 'B'}, {2, 'C'}};
  for (const auto& cell : cells) {
    SCOPED_TRACE(cell.c);
    const auto& v = strips[cell.strip].vertices;
    EXPECT_TRUE(strips[cell.strip].textured);
    EXPECT_NEAR(v[0].u, (cell.c + 1 / 80.0) / 128, 1e-6);
    EXPECT_NEAR(v[3].u, (cell.c + 1 - 1 / 80.0) / 128, 1e-6);
    EXPECT_NEAR(v[0].v, 1 / 80.0, 1e-6);
    EXPECT_NEAR(v[3].v, 79 / 80.0, 1e-6);
  }
}

TEST_F(DebugOverlay, TextWithoutVisibleCharactersRecordsNothing) {
  ASSERT_EQ(VdDPrintSystemInitialize(32, 32), 1);
  runner_.Begin();
  const int before = Debug()->GetEntryNum();
  const struct {
    const char* text;
  } cases[] = {{"   "}, {"\n\t "}, {"\x80\xFF"}, {""}};
  for (const auto& c : cases) {
    EXPECT_EQ(VdDPrint(0, 0, "%s", c.text), 1) << c.text;
    EXPECT_EQ(Debug()->GetEntryNum(), before) << c.text;
  }
  runner_.End();
}

TEST_F(DebugOverlay, LongExpansionIsCutTo126Characters) {
  ASSERT_EQ(VdDPrintSystemInitialize(32, 32), 1);
  runner_.Begin();
  const std::string long_text(200, 'x');
  EXPECT_EQ(VdDPrint(0, 0, "%s", long_text.c_str()), 1);
  const auto recs = Records<_vdEnvEntryDPrint>(_vdDPrintRealDraw);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(std::string(recs[0]._vd_string.get()), std::string(126, 'x'));
  runner_.End();
}

TEST_F(DebugOverlay, PrintWhenOffReturnsOneAndRecordsNothing) {
  runner_.Begin();
  const int before = Debug()->GetEntryNum();
  EXPECT_EQ(VdDPrint(0, 0, "A"), 1);
  ASSERT_EQ(VdDPrintSystemInitialize(0, 0), 1);
  ASSERT_EQ(VdDPrintSystemTerminate(), 1);
  EXPECT_EQ(VdDPrint(0, 0, "A"), 1);
  EXPECT_EQ(Debug()->GetEntryNum(), before);
  runner_.End();
}

TEST_F(DebugOverlay, EndFrameReportsNoAttributeStack) {
  ASSERT_EQ(VdDPrintSystemInitialize(32, 32), 1);
  EXPECT_EQ(VdDPrintSystemBeginFrame(), 1);
  EXPECT_EQ(VdDPrintSystemEndFrame(), 1);
}

// The game's GS layout: two 640 x 224 32-bit frames and a 24-bit Z buffer below 0x1A4000, the
// palettes from there and the textures from 0x1A8000 to the top, 2400 KiB.
class DebugFontInGameLayout : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(textures_.Ok()); }
  void TearDown() override { VdDPrintSystemTerminate(); }

  // The font's TEX0 in the frame's lists as they reach the GS at the next frame's start: the last
  // texture register written that is not `other`'s.
  gs::Tex0Reg FontTex0OfNextFrame(u32 other_tbp) {
    runner_.End();
    testsupport::GifRecorder rec;
    runner_.Begin();
    runner_.End();
    gs::Tex0Reg found{0};
    for (const auto& w : veldratest::RegisterWrites(rec.Stream())) {
      if (w.first == gs::TEX0_1 && gs::Tex0Reg{w.second}.TBP0() != other_tbp) found = gs::Tex0Reg{w.second};
    }
    return found;
  }
  // The texels of character c's 8 x 8 cell at `t`.
  static std::vector<u32> Cell(const gs::Tex0Reg& t, char c) {
    std::vector<u32> out;
    for (u32 y = 0; y < 8; ++y) {
      for (u32 x = 0; x < 8; ++x) out.push_back(gs::ReadPixel(t.PSM(), t.TBP0(), t.TBW(), 8u * c + x, y));
    }
    return out;
  }

  FrameRunner runner_;
  veldratest::Screen2D screen_2d_;
  veldratest::TextureSystemRun textures_{0x1A8000, 0x1A4000};
};

// A stage's textures, one line of debug text over them, then the stage ends and a movie asks for
// its 1024 x 512 picture (2 MiB): the font must not stay behind and split the area.
TEST_F(DebugFontInGameLayout, MoviePictureFindsRoomAfterDebugTextAndTheTextStillShows) {
  ASSERT_EQ(VdDPrintSystemInitialize(32, 32), 1);
  VdDPrintSetSize(12);
  auto* stage = new VdTextureSurface;
  ASSERT_EQ(stage->Create(512, 256, 0x2002, nullptr, nullptr, 0), 1);  // 512 KiB
  runner_.Begin();
  runner_.Render([&] { ASSERT_EQ(stage->_vd_texunit->_setup(1), 1); });
  ASSERT_EQ(VdDPrint(10, 20, "A"), 1);
  const gs::Tex0Reg first = FontTex0OfNextFrame(~0u);
  ASSERT_NE(first.v, 0u);
  const std::vector<u32> cell_a = Cell(first, 'A');
  ASSERT_NE(cell_a, std::vector<u32>(64, cell_a[0]));  // the glyph has strokes
  stage->Destroy();
  delete stage;

  VdTextureSurface movie;
  ASSERT_EQ(movie.Create(1024, 512, 0x2002, nullptr, nullptr, 0), 1);
  const u32 w = 640, h = 448;
  std::vector<u32> picture(w * h);
  for (u32 i = 0; i < picture.size(); ++i) picture[i] = 0x80000000u | i;
  PrintCapture out;
  runner_.Begin();
  movie.LoadSfdImage(picture.data(), w, h);
  ASSERT_TRUE(movie._vd_texunit->Has(_vdTextureUnit::kLoaded)) << out.Text();
  runner_.Render([&] { EXPECT_EQ(movie._vd_texunit->_setup(1), 1); });
  ASSERT_EQ(VdDPrint(10, 20, "A"), 1);
  const u32 movie_tbp = gs::Tex0Reg{movie._vd_texunit->_vd_texture_context.gs_tex0}.TBP0();
  const gs::Tex0Reg font = FontTex0OfNextFrame(movie_tbp);
  EXPECT_EQ(out.Text().find("GS local memory full."), std::string::npos) << out.Text();

  // The text samples the font, which lies outside the picture.
  ASSERT_NE(font.v, 0u);
  const u32 picture_blocks = 1024 * 512 * 4 / 256;
  EXPECT_TRUE(font.TBP0() < movie_tbp || font.TBP0() >= movie_tbp + picture_blocks) << font.TBP0();
  EXPECT_EQ(Cell(font, 'A'), cell_a);
  // The next picture, with the text over it again: what reaches the GS leaves the picture whole.
  runner_.Begin();
  movie.LoadSfdImage(picture.data(), w, h);
  ASSERT_EQ(VdDPrint(10, 20, "A"), 1);
  runner_.End();
  runner_.Begin();
  runner_.End();
  EXPECT_EQ(out.Text().find("GS local memory full."), std::string::npos) << out.Text();
  for (u32 c : {0u, 20u, 39u}) {
    for (u32 y : {0u, h - 1}) {
      EXPECT_EQ(gs::ReadPixel(gs::PSMCT32, movie_tbp, 16, c * 16 + 15, y), picture[c * 16 * h + y * 16 + 15]) << c;
    }
  }
}

// ---- CPU meter ----

struct Bar {
  f32 sx, sy, ex, ey;
};

TEST_F(DebugOverlay, CheckpointsBarTheirColumnsOnA448LineScreen) {
  runner_.Begin();
  ASSERT_EQ(VdDCpuMeterSystemInitialize(), 1);
  ASSERT_EQ(VdDCpuMeterSystemBeginFrame(), 1);
  const u64 start = KdTimerSystemGetCount();
  AdvanceToCount(start, 100);
  EXPECT_EQ(VdDCpuMeterCheck(0xFF0000FF), 100u);
  AdvanceToCount(start, 500);
  EXPECT_EQ(VdDCpuMeterCheck(0xFF00FF00), 500u);
  // A checkpoint two columns on (count 1400, column 3): the rest of column 1, the whole of
  // column 2, then column 3 up to 1400 - 1344 = 56 counts (0.85 x 56 = 47.6 -> 47).
  AdvanceToCount(start, 1400);
  EXPECT_EQ(VdDCpuMeterCheck(0xFFFF0000), 1400u);

  const auto bars = Records<_vdEnvEntryDCpuMeter>(_vdDCpuMeterRealDraw);
  const struct {
    u32 col;
    Bar bar;
  } want[] = {
      {0xFF0000FF, {6, 24, 12, 24 + 85}},
      {0xFF00FF00, {6, 109, 12, 404}},
      {0xFF00FF00, {12, 24, 18, 68}},
      {0xFFFF0000, {12, 68, 18, 404}},
      {0xFFFF0000, {18, 24, 24, 404}},
      {0xFFFF0000, {24, 24, 30, 71}},
  };
  ASSERT_EQ(bars.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bars[i]._vd_col, want[i].col);
    EXPECT_EQ(bars[i]._vd_sx, want[i].bar.sx);
    EXPECT_EQ(bars[i]._vd_sy, want[i].bar.sy);
    EXPECT_EQ(bars[i]._vd_ex, want[i].bar.ex);
    EXPECT_EQ(bars[i]._vd_ey, want[i].bar.ey);
  }
  runner_.End();
}

TEST_F(DebugOverlay, MeterWhenOffRecordsNothing) {
  runner_.Begin();
  const int before = Debug()->GetEntryNum();
  ee::AdvanceBusCycles(100000);
  EXPECT_EQ(VdDCpuMeterCheck(0xFFFFFFFF), 0u);
  EXPECT_EQ(VdDCpuMeterSystemEndFrame(), 1);
  ASSERT_EQ(VdDCpuMeterSystemInitialize(), 1);
  VdDCpuMeterDisable();
  EXPECT_EQ(VdDCpuMeterCheck(0xFFFFFFFF), 0u);
  EXPECT_EQ(VdDCpuMeterSystemEndFrame(), 1);
  EXPECT_EQ(Debug()->GetEntryNum(), before);
  runner_.End();
}

TEST_F(DebugOverlay, EndOfFrameRecordsTheFrameAndClosingBars) {
  runner_.Begin();
  ASSERT_EQ(VdDCpuMeterSystemInitialize(), 1);
  ASSERT_EQ(VdDCpuMeterSystemBeginFrame(), 1);
  VdSystemGetStatus()->cpu_count = 5000;  // 5 ms: 5000 x 448 x 60 / 1e6 = 134.4 -> 134 counts
  const u64 start = KdTimerSystemGetCount();
  AdvanceToCount(start, 50);
  EXPECT_EQ(VdDCpuMeterSystemEndFrame(), 1);
  EXPECT_EQ(_vdDCpuMeterGetResetCount(), 50u);
  int frames = 0;
  for (int i = 0; i < Debug()->GetEntryNum(); ++i) {
    frames += Debug()->GetEntry(i)->_vd_entry_work->_vd_func == _vdDCpuMeterRealDrawFrame;
  }
  EXPECT_EQ(frames, 1);
  const auto bars = Records<_vdEnvEntryDCpuMeter>(_vdDCpuMeterRealDraw);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0]._vd_col, 0xFFA00000u);
  EXPECT_EQ(bars[0]._vd_ey, 24.0f + 42);  // 0.85 x 50 = 42.5
  EXPECT_EQ(bars[1]._vd_col, 0xFFA0A000u);
  EXPECT_EQ(bars[1]._vd_sy, 24.0f + 42);
  EXPECT_NEAR(bars[1]._vd_ey, 24.0f + 113, 1.0f);  // 0.85 x 134 = 113.9
  runner_.End();
}

// The grey bar left of the meter against the GS time of the last closed frame: one frame period
// (16666.667 us at one frame change) fills the meter's 0.85 x 448 = 380.8 lines; half of it half.
TEST_F(DebugOverlay, GreyBarHeightFollowsTheGsTimeOfTheLastFrame) {
  const struct {
    u32 dma_us;
    f32 bottom;
  } cases[] = {
      {16667, 24 + 380.8f},         // 16667 / 16666.667 x 380.8 = 380.808
      {8333, 24 + 190.389f},        // 8333 / 16666.667 x 380.8 = 190.389
      {0, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dma_us);
    runner_.Begin();
    ASSERT_EQ(VdDCpuMeterSystemInitialize(), 1);
    ASSERT_EQ(VdDCpuMeterSystemBeginFrame(), 1);
    ASSERT_EQ(VdDCpuMeterSystemEndFrame(), 1);
    VdSystemGetStatus()->dma_count = c.dma_us;  // read when the frame entry draws
    const auto strips = StripsOfNextFrame(&runner_);
    VdDCpuMeterSystemTerminate();
    std::vector<veldratest::Strip2D> grey;
    for (const auto& s : strips) {
      if (!s.textured && !s.vertices.empty() && (s.vertices[0].rgba & 0xFFFFFF) == 0x404040) grey.push_back(s);
    }
    ASSERT_EQ(grey.size(), 1u);
    // Corners (sx, sy), (sx - 2w, sy), (sx, bottom), (sx - 2w, bottom) with sx 6, sy 24, w 6.
    ExpectCorners(grey[0], {{6, 24}, {-6, 24}, {6, c.bottom}, {-6, c.bottom}});
  }
}

}  // namespace
