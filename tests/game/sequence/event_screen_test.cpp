// The event's screen layers through the GS: letterbox bars, the fade cover, captions and textured
// overlays as the displayed frame shows them. The displayed frame is the one drawn a frame before.
#include <algorithm>
#include <map>

#include "cri/volume.h"
#include "event_fixture.h"
#include "game/sys_data.h"
#include "gs/gs.h"
#include "support/formats/archive_builder.h"

namespace eventtest {
namespace {

constexpr u32 kFadeIn = 0x05020002, kFadeOut = 0x05020003, kDrawTex = 0x05080009;
constexpr u32 kBackground = 0x604020;  // (32, 64, 96), red in the low byte
constexpr u32 kRed = 0x0000FF, kGreen = 0x00FF00;

// The event package whose extra texture is one 16 x 16 surface, red on the left half, green on the
// right.
ByteVec SplitPackage() {
  fixture::ModelPackage p;
  std::vector<u8> indices(256);
  for (u32 i = 0; i < 256; ++i) indices[i] = i % 16 < 8 ? 0 : 1;
  const texfix::PvrFile surface = texfix::Native8(16, 16, {{255, 0, 0, 0x80}, {0, 255, 0, 0x80}}, indices);
  p.textures = std::vector<ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(surface)})};
  return fixture::BuildModelPackage(p);
}

class EventScreen : public EventRun {
 protected:
  // Boots the script with the event's files and strings, starts event 7 and runs until its clock
  // has started.
  void Begin(const evdfix::Script& script, u8 language = 1) {
    ASSERT_TRUE(Start({{"ev03_01_02E.sot", sotfix::Table({{'E', 2, "HELLO"}, {'E', 3, "WORLD"}})},
                       {"ev03_01_02I.sot", sotfix::Table({{'I', 2, "CIAO"}})},
                       {"ev.est", EventArrangement()},
                       {"ev.tlx", SplitPackage()}}));
    if (trace_) cri::SetTrace(trace_);
    SetLanguage(language);
    SetScreenColor(32, 64, 96);
    ASSERT_EQ(BootImage(evdfix::File(script)), 1);
    ASSERT_TRUE(RunUntilReady());
    ASSERT_EQ(ExecuteEventActionId(7), 1);
    ASSERT_TRUE(run_->RunUntil([] { return Exec() && Exec()->GetStep() == 1; }, 100));
  }
  static EventActionExecuter* Exec() { return Event(0) ? Event(0)->GetExecuter() : nullptr; }
  // Runs until the picture drawn on the frame that handled `clock` (1 or more) is displayed, which
  // happens on the frame after it.
  bool ShowClock(u32 clock) {
    for (int i = 0; i < 400 && Exec(); ++i) {
      if (Exec()->GetFrame() == 0) {
        Frame();
        continue;
      }
      const u32 drawn = Exec()->GetFrame() - 1;  // the clock the last frame handled
      Frame();
      if (drawn > clock) return false;
      if (drawn == clock) {
        gs::ReadDisplay(&shown_);
        return shown_.width == 640 && shown_.height == 448;
      }
    }
    return false;
  }
  u32 At(u32 x, u32 y) const {
    const u8* p = &shown_.rgba[(static_cast<size_t>(y) * shown_.width + x) * 4];
    return p[0] | p[1] << 8 | p[2] << 16;
  }
  // The brightest red of a screen rectangle (a caption's text is grey over the blue background).
  u32 MaxRed(u32 x0, u32 y0, u32 x1, u32 y1) const {
    u32 best = 0;
    for (u32 y = y0; y < y1; ++y) {
      for (u32 x = x0; x < x1; ++x) best = std::max(best, At(x, y) & 0xFF);
    }
    return best;
  }
  static bool Near(u32 a, u32 b, int tolerance = 1) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
      if (d > tolerance || d < -tolerance) return false;
    }
    return true;
  }
  static u32 Scaled(u32 colour, f32 k) {
    u32 out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= static_cast<u32>((colour >> shift & 0xFF) * k + 0.5f) << shift;
    return out;
  }
  gs::Image shown_;
  std::vector<std::string>* trace_ = nullptr;  // volume trace set once the game has started
};

// Fade in at once, a caption (fade-in 10, display 30, fade-out 10), the whole extra texture at
// (400, 200), then a 30-frame fade-out from clock 60.
evdfix::Script Scene() {
  evdfix::Script s;
  s.events = {{.id = 7, .fadeIn = 10, .fadeOut = 10}};
  const u32 z = evdfix::FloatWord(-1.0f), x = evdfix::FloatWord(400.0f), y = evdfix::FloatWord(200.0f);
  s.modules = {{{0, kFadeIn, {0, 0, 0, 0}}, {0, kDrawTex, {0, 0, 200, 0, z, x, y}}, {60, kFadeOut, {0, 0, 0, 30}}}};
  s.captions = {{evdfix::kEnglish, {{.frame = 0, .string = 2, .length = 50, .always = 1, .x = 100, .y = 200}}}};
  s.names = {{"ev.est", "ev.tlx"}};
  return s;
}

TEST_F(EventScreen, BarsFadeCaptionAndOverlayByFrame) {
  Begin(Scene());
  std::map<u32, u32> caption;  // clock -> brightest red of the caption's rectangle
  for (u32 clock = 1; clock <= 45; ++clock) {
    ASSERT_TRUE(ShowClock(clock)) << clock;
    caption[clock] = MaxRed(90, 190, 300, 240);
    if (clock == 20) {
      // Bars: 48 lines at the top, 80 at the bottom; the picture between them.
      for (u32 yy : {0u, 47u, 368u, 447u}) EXPECT_EQ(At(10, yy), 0u) << yy;
      for (u32 yy : {48u, 367u}) EXPECT_EQ(At(10, yy), kBackground) << yy;
      EXPECT_EQ(At(320, 112), kBackground);
      // The whole surface at its full size: red left half, green right half, 16 x 16.
      EXPECT_EQ(At(401, 201), kRed);
      EXPECT_EQ(At(406, 215), kRed);
      EXPECT_EQ(At(409, 201), kGreen);
      EXPECT_EQ(At(415, 215), kGreen);
      EXPECT_EQ(At(416, 208), kBackground);
      EXPECT_EQ(At(408, 216), kBackground);
    }
  }
  // The caption fades in to clock 10, stays at full alpha to clock 30, fades out to clock 40 (the
  // text's brightest texel saturates from about half alpha).
  for (u32 c = 1; c < 4; ++c) EXPECT_LT(caption[c], caption[c + 1]) << c;
  for (u32 c = 1; c < 10; ++c) EXPECT_LE(caption[c], caption[c + 1]) << c;
  for (u32 c = 10; c <= 30; ++c) EXPECT_EQ(caption[c], 255u) << c;
  for (u32 c = 30; c < 39; ++c) EXPECT_GE(caption[c], caption[c + 1]) << c;
  for (u32 c = 36; c < 39; ++c) EXPECT_GT(caption[c], caption[c + 1]) << c;
  EXPECT_LT(caption[35], 255u);
  EXPECT_GT(caption[39], kBackground & 0xFF);
  for (u32 c = 40; c <= 45; ++c) EXPECT_EQ(caption[c], kBackground & 0xFF) << c;
  // The fade-out from clock 60: the cover's alpha is k / 30 after k frames.
  for (u32 k : {0u, 6u, 15u, 24u, 30u}) {
    ASSERT_TRUE(ShowClock(60 + k));
    EXPECT_TRUE(Near(At(320, 112), Scaled(kBackground, 1.0f - k / 30.0f))) << k << ": " << std::hex << At(320, 112);
  }
}

TEST_F(EventScreen, TheCaptionStringsFollowTheTextLanguage) {
  std::vector<std::string> trace;
  evdfix::Script s = Scene();
  s.captions[0].language = evdfix::kItalian;
  trace_ = &trace;
  Begin(s, 3);
  cri::SetTrace(nullptr);
  bool italian = false, english = false;
  for (const std::string& line : trace) {
    std::string l = line;
    std::transform(l.begin(), l.end(), l.begin(), ::tolower);
    italian |= l.rfind("open", 0) == 0 && l.find("ev03_01_02i.sot") != std::string::npos;
    english |= l.find("ev03_01_02e.sot") != std::string::npos;
  }
  EXPECT_TRUE(italian);
  EXPECT_FALSE(english);
  ASSERT_TRUE(ShowClock(15));
  EXPECT_GT(MaxRed(90, 190, 300, 240), kBackground & 0xFF);  // "CIAO", found under 'I'
}

TEST_F(EventScreen, WithSubtitlesOffOnlyAnAlwaysShownCaptionIsDrawn) {
  for (bool subtitles : {false, true}) {
    SCOPED_TRACE(subtitles);
    evdfix::Script s = Scene();
    s.captions[0].captions = {{.frame = 0, .string = 2, .length = 50, .always = 1, .x = 100, .y = 100},
                              {.frame = 0, .string = 3, .length = 50, .always = 0, .x = 100, .y = 250}};
    Begin(s);
    if (subtitles) {
      SetSysDatStatus(SYSDAT_SUBTITLE);
    } else {
      ResetSysDatStatus(SYSDAT_SUBTITLE);
    }
    ASSERT_TRUE(ShowClock(15));
    EXPECT_GT(MaxRed(90, 90, 300, 140), kBackground & 0xFF);
    EXPECT_EQ(MaxRed(90, 240, 300, 290) > (kBackground & 0xFF), subtitles);
    run_.reset();
  }
}

}  // namespace
}  // namespace eventtest
