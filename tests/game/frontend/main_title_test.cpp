// The title hub over a folder volume with scripted pad input: the press-start screen and the menu,
// the cursor, leaving by the exit row or START with SELECT, the start of the game, Cancel, the idle
// counter, the wallpaper, and the hub running on without its package or sound bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../game_fixture.h"
#include "game/adx_control.h"
#include "game/file_access.h"
#include "game/frontend/vd_player.h"
#include "game/frontend/title_plate.h"
#include "game/frontend/top_screens.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sequence/game_sequence.h"
#include "gs/gs.h"
#include "kaldo/kd_error.h"
#include "support/formats/media_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/sound_builder.h"
#include "support/formats/stage_volume_builder.h"
#include "support/formats/texture_builder.h"
#include "support/formats/texture_container_builder.h"
#include "support/game/stage_run.h"

namespace {

using fixture::ByteVec;

constexpr u32 kStart = iop::kPadStart, kSelect = iop::kPadSelect, kOk = iop::kPadCircle, kCancel = iop::kPadSquare;
constexpr u32 kUp = iop::kPadUp, kDown = iop::kPadDown;
// The atlas's one colour and the logo's.
constexpr u8 kAtlas[3] = {200, 120, 40};

// The title package: texture 0 holds the 1024 x 512 atlas and the 512 x 256 logo, each of one
// colour.
ByteVec TitlePackage() {
  const texfix::PvrFile atlas =
      texfix::Native8(1024, 512, {{kAtlas[0], kAtlas[1], kAtlas[2], 0x80}}, std::vector<u8>(1024 * 512, 0));
  const texfix::PvrFile logo = texfix::Native8(512, 256, {{20, 200, 20, 0x80}}, std::vector<u8>(512 * 256, 0));
  fixture::ModelPackage p;
  p.textures = std::vector<ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(atlas), texfix::VtsfChunk(logo)})};
  return fixture::BuildModelPackage(p);
}

struct Volume {
  bool archive = true;
  ByteVec package = TitlePackage();
  bool bank = true;
  bool theme = true;
};

class Title : public testing::Test {
 protected:
  void Start(const Volume& v = {}) {
    bootfix::BootDisc disc;
    if (v.archive) disc.volume_files.push_back({"system.bda", fixture::SystemArchive({.title_hub = v.package})});
    if (v.bank) {
      disc.volume_files.push_back(
          {"se_stat_sys.tlt",
           fixture::TltFile({ByteVec(64, 1), ByteVec(256, 2), {}}, fixture::TltInfoBytes(1, 40), 64)});
    }
    if (v.theme) {
      disc.volume_files.push_back(
          {"maintheme_2.adx", mediafix::BuildAdx(mediafix::Tone(48000, 2, 96000, 440.0, 8000), 2, 48000)});
    }
    run_ = std::make_unique<gametest::StageRun>(disc);
    ASSERT_TRUE(run_->started());
    pad_ = std::make_unique<gametest::HeldPad>();
    Errors().clear();
    _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
    _kdErrorSetUserOutput([](const char* text) { Errors() += text; });
    // The pad is found over the first frames.
    for (int i = 0; i < 60; ++i) run_->Frame();
    ClearGameStatus();
    before_hub_();
    title_ = new MainTitle(run_->root());
    id_ = title_->GetId();
  }
  void TearDown() override {
    pad_.reset();
    run_.reset();
    _kdErrorSystemInit();
  }
  static std::string& Errors() {
    static std::string text;
    return text;
  }
  bool Alive() const { return run_->root()->Search(id_, nullptr) != nullptr; }
  void Frame() { run_->Frame(); }
  // Frames until `done` (checked after each); the frames run, 0 when it never was.
  u32 Until(const std::function<bool()>& done, u32 limit = 300) {
    for (u32 n = 1; n <= limit; ++n) {
      Frame();
      if (done()) return n;
    }
    return 0;
  }
  // Held for two frames, `after` called after each; then released for two.
  void Press(u32 buttons, const std::function<void()>& after = [] {}) {
    pad_->buttons = buttons;
    for (int i = 0; i < 2; ++i) {
      Frame();
      after();
    }
    pad_->buttons = 0;
    for (int i = 0; i < 2; ++i) {
      Frame();
      after();
    }
  }
  bool Taking(s32 phase) const {
    return title_->GetMode() == TITLE_MODE_RUN && title_->GetPhase() == phase && title_->GetStep() == 3;
  }
  bool ToPressStart() { return Until([this] { return Taking(TITLE_PHASE_PRESS_START); }) != 0; }
  bool ToMenu() {
    if (!ToPressStart()) return false;
    Press(kStart);
    return Until([this] { return Taking(TITLE_PHASE_MENU); }) != 0;
  }
  // Holds the buttons until the hub's step is `step`; the frame it was seen, 0 if never.
  u32 HoldUntilStep(u32 buttons, s32 step) {
    pad_->buttons = buttons;
    const u32 n = Until([this, step] { return title_->GetStep() == step; }, 10);
    pad_->buttons = 0;
    return n;
  }
  AdxPlayerTask* Theme() const { return gameSystem->GetAdxControll()->GetTrack(0); }
  bool FadeAlive() const { return title_->GetScreenFadeId() && run_->root()->Search(title_->GetScreenFadeId(), nullptr); }
  // Frames from now until the hub is gone (0: still there after the limit).
  u32 FramesToEnd(u32 limit = 100) {
    return Until([this] { return !Alive(); }, limit);
  }

  std::unique_ptr<gametest::StageRun> run_;
  std::unique_ptr<gametest::HeldPad> pad_;
  // Called once the game has started, before the hub is made.
  std::function<void()> before_hub_ = [] {};
  MainTitle* title_ = nullptr;
  u32 id_ = 0;
};

// The menu lights only the start and exit rows (the options and extras plates are dim), and a run
// of presses either way rests on those two by turns.
TEST_F(Title, OnlyTheLitStartAndExitRowsAreReached) {
  Start();
  ASSERT_TRUE(ToMenu());
  const struct {
    int slot;
    u8 mode;
  } plates[] = {{0, TitlePlate::SHOWN}, {14, TitlePlate::SHOWN}, {1, TitlePlate::DIM}, {2, TitlePlate::DIM}};
  for (const auto& p : plates) {
    ASSERT_NE(title_->GetPlate(p.slot), nullptr) << p.slot;
    EXPECT_EQ(title_->GetPlate(p.slot)->GetDispMode(), p.mode) << p.slot;
  }
  std::vector<s32> rows;
  for (u32 b : {kDown, kDown, kDown, kUp, kUp, kUp, kUp}) {
    Press(b);
    rows.push_back(title_->GetRow());
  }
  const s32 s = TITLE_ROW_START, e = TITLE_ROW_EXIT;
  EXPECT_EQ(rows, (std::vector<s32>{e, s, e, s, e, s, e}));
}

// The cursor wraps over the ends and skips the rows it cannot stop on.
TEST_F(Title, UpAndDownMoveBetweenStartAndExitOnly) {
  struct Case {
    const char* what;
    u32 first;  // a press before the one checked (0: none)
    u32 button;
    s32 from, to;
  };
  const Case cases[] = {
      {"Up from start", 0, kUp, TITLE_ROW_START, TITLE_ROW_EXIT},
      {"Down from start", 0, kDown, TITLE_ROW_START, TITLE_ROW_EXIT},
      {"Down from exit", kUp, kDown, TITLE_ROW_EXIT, TITLE_ROW_START},
      {"Up from exit", kDown, kUp, TITLE_ROW_EXIT, TITLE_ROW_START},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    ASSERT_TRUE(ToMenu());
    if (c.first) Press(c.first);
    ASSERT_EQ(title_->GetRow(), c.from);
    std::vector<s32> rows;
    Press(c.button, [&] { rows.push_back(title_->GetRow()); });
    EXPECT_EQ(title_->GetRow(), c.to);
    for (s32 r : rows) EXPECT_TRUE(r == TITLE_ROW_START || r == TITLE_ROW_EXIT) << r;
    // The bar stands on the row: the board's y and 4.
    EXPECT_EQ(title_->GetStep(), 3);
    TearDown();
  }
}

// START with SELECT on the press-start screen: the screen and the music fade out over 30 frames
// and the hub ends with the leave bit.
TEST_F(Title, StartWithSelectLeavesAfterAThirtyFrameFade) {
  Start();
  ASSERT_TRUE(ToPressStart());
  ASSERT_EQ(Theme()->GetMainMode(), ADX_MODE_PLAYING);
  ASSERT_NE(HoldUntilStep(kStart | kSelect, 5), 0u);
  EXPECT_NE(CheckGameStatus(kTitleStatusLeave), 0u);
  EXPECT_EQ(CheckGameStatus(kTitleStatusIdle | kTitleStatusIdleDemo), 0u);
  EXPECT_TRUE(FadeAlive());
  EXPECT_EQ(Theme()->GetMainMode(), ADX_MODE_FADING);
  // The fade reports GetOut after its 28th frame (seen in the 28th from here), the sound system
  // ends in the next and the hub kills itself in the one after.
  EXPECT_EQ(FramesToEnd(), 30u);
}

// The exit row: the screen and the music fade over 30 frames, the plates go, and the hub ends once
// the sound system has ended, without a child.
TEST_F(Title, TheExitRowFadesOutAndWaitsForTheSoundToEnd) {
  Start();
  ASSERT_TRUE(ToMenu());
  Press(kUp);
  ASSERT_EQ(title_->GetRow(), TITLE_ROW_EXIT);
  ASSERT_EQ(Theme()->GetMainMode(), ADX_MODE_PLAYING);
  const int volume = Theme()->GetVolume();
  ASSERT_NE(HoldUntilStep(kOk, 4), 0u);
  EXPECT_NE(CheckGameStatus(kTitleStatusLeave), 0u);
  EXPECT_TRUE(FadeAlive());
  ASSERT_EQ(Theme()->GetMainMode(), ADX_MODE_FADING);
  // The music falls a thirtieth of the way to the floor each frame.
  const int before = Theme()->GetVolume();
  Frame();
  EXPECT_EQ(Theme()->GetVolume() - before, (VD_ADX_VOLUME_MIN - volume) / 30);
  // Fade out (28 frames to GetOut, then modes 154 and 155): the sound is ended by another first.
  ASSERT_NE(Until([this] { return title_->GetMode() == TITLE_MODE_CHILD_FADE; }, 40), 0u);
  EXPECT_EQ(title_->GetPlate(0), nullptr);
  EXPECT_EQ(title_->GetDecideParts(), nullptr);
  EXPECT_EQ(gameSystem->GetAdxControll()->GetTrack(0), nullptr);
  ASSERT_EQ(SoundEnd(), 1);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_TRUE(Alive());
  EXPECT_EQ(title_->GetMode(), TITLE_MODE_CHILD_START);
  // Started again, the sound system is ended by the hub, which then ends.
  SoundStart();
  EXPECT_NE(FramesToEnd(10), 0u);
  EXPECT_EQ(IsSoundStarted(), 0);
  EXPECT_EQ(run_->root()->GetChild(), nullptr);  // no game sequence or menu was made
}

// The start row starts the demo sheet with the playing difficulty 1 and character 0; when that
// sequence ends the hub leaves.
TEST_F(Title, TheStartRowStartsTheDemoSequenceAndLeavesWhenItEnds) {
  Start();
  SetPlayingGameLevel(3);
  SetPlayingPCNo(2);
  ASSERT_TRUE(ToMenu());
  ASSERT_NE(HoldUntilStep(kOk, 4), 0u);
  EXPECT_EQ(GetPlayingGameLevel(), 1);
  EXPECT_EQ(GetPlayingPCNo(), 0);
  EXPECT_EQ(CheckGameStatus(kTitleStatusLeave), 0u);
  ASSERT_NE(Until([this] { return title_->GetMode() == TITLE_MODE_CHILD; }, 40), 0u);
  auto* sequence = dynamic_cast<GameSequence*>(run_->root()->Search(title_->GetChildId(), title_));
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->GetParent(), title_);
  EXPECT_EQ(sequence->GetMode(), GSEQ_MODE_NORMAL);
  EXPECT_EQ(sequence->GetCurrentBlock(), 70);
  // The title's package is freed for the game.
  EXPECT_EQ(title_->GetPackage(), nullptr);
  Frame();
  ASSERT_TRUE(Alive());
  EXPECT_EQ(CheckGameStatus(kTitleStatusLeave), 0u);
  sequence->Kill();
  EXPECT_NE(FramesToEnd(5), 0u);
  EXPECT_NE(CheckGameStatus(kTitleStatusLeave), 0u);
}

// Cancel in the menu: back to the press-start plate at once, without a screen fade and with the
// theme still playing.
TEST_F(Title, CancelReturnsToThePressStartPlateWithoutAFade) {
  Start();
  ASSERT_TRUE(ToMenu());
  Press(kUp);
  AdxPlayerTask* theme = Theme();
  ASSERT_NE(theme, nullptr);
  ASSERT_NE(HoldUntilStep(kCancel, 0), 0u);
  EXPECT_EQ(title_->GetPhase(), TITLE_PHASE_PRESS_START);
  EXPECT_EQ(title_->GetRow(), TITLE_ROW_START);
  Frame();
  EXPECT_TRUE(Taking(TITLE_PHASE_PRESS_START));
  EXPECT_FALSE(FadeAlive());
  EXPECT_EQ(title_->GetGreyLevel(), kTitleGreyFull);
  TitlePlate* plate = title_->GetPlate(0);
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(plate->GetBoard().y, _title_board[1].y);
  EXPECT_EQ(plate->GetDispMode(), TitlePlate::SHOWN);
  for (int slot = 1; slot < TITLE_PLATE_SLOTS; ++slot) EXPECT_EQ(title_->GetPlate(slot), nullptr) << slot;
  EXPECT_EQ(Theme(), theme);
  EXPECT_EQ(theme->GetMainMode(), ADX_MODE_PLAYING);
}

// Any input sets the idle counter back to 1200; without input it stays where it is (idle time is
// not counted), and at 0 the hub leaves with the idle bits.
TEST_F(Title, InputResetsTheIdleCounter) {
  struct Case {
    const char* what;
    s32 phase;
    u32 buttons;
    s32 want;
  };
  const Case cases[] = {
      {"press start, SELECT", TITLE_PHASE_PRESS_START, kSelect, kTitleIdleFrames},
      {"press start, Up", TITLE_PHASE_PRESS_START, kUp, kTitleIdleFrames},
      {"press start, nothing", TITLE_PHASE_PRESS_START, 0, 7},
      {"menu, SELECT", TITLE_PHASE_MENU, kSelect, kTitleIdleFrames},
      {"menu, Down", TITLE_PHASE_MENU, kDown, kTitleIdleFrames},
      {"menu, nothing", TITLE_PHASE_MENU, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    ASSERT_TRUE(c.phase == TITLE_PHASE_MENU ? ToMenu() : ToPressStart());
    title_->SetAutoLoopCounter(7);
    Press(c.buttons);
    EXPECT_EQ(title_->GetAutoLoopCounter(), c.want);
    EXPECT_TRUE(Taking(c.phase));
    TearDown();
  }
}

TEST_F(Title, AnIdleCounterRunOutLeavesWithTheIdleBits) {
  for (s32 phase : {TITLE_PHASE_PRESS_START, TITLE_PHASE_MENU}) {
    SCOPED_TRACE(phase);
    Start();
    ASSERT_TRUE(phase == TITLE_PHASE_MENU ? ToMenu() : ToPressStart());
    title_->SetAutoLoopCounter(0);
    Frame();
    EXPECT_EQ(title_->GetStep(), 5);
    EXPECT_EQ(CheckGameStatus(kTitleStatusIdle | kTitleStatusIdleDemo), kTitleStatusIdle | kTitleStatusIdleDemo);
    EXPECT_EQ(CheckGameStatus(kTitleStatusLeave), 0u);
    EXPECT_EQ(FramesToEnd(), 30u);
    TearDown();
  }
}

// The decide animation of the press-start screen darkens the wallpaper by 10 a frame down to 128.
TEST_F(Title, TheWallpaperDarkensDuringThePressStartDecide) {
  Start();
  ASSERT_TRUE(ToPressStart());
  EXPECT_EQ(title_->GetGreyLevel(), 255);
  ASSERT_NE(HoldUntilStep(kStart, 6), 0u);
  pad_->buttons = 0;
  EXPECT_EQ(title_->GetGreyLevel(), 255);
  std::vector<int> greys;
  while (title_->GetPhase() == TITLE_PHASE_PRESS_START && greys.size() < 60) {
    Frame();
    if (title_->GetPhase() == TITLE_PHASE_PRESS_START) greys.push_back(title_->GetGreyLevel());
  }
  // The bar grows for 3 frames and shrinks for 12 or 13: the wallpaper reaches 128 before.
  ASSERT_GE(greys.size(), 13u);
  for (size_t k = 0; k < greys.size(); ++k) EXPECT_EQ(greys[k], std::max(255 - 10 * static_cast<int>(k + 1), 128)) << k;
  EXPECT_EQ(title_->GetPhase(), TITLE_PHASE_MENU);
}

// The wallpaper at full grey on the press-start screen; in the menu its colour is 0x80 in all four
// bytes: half the texel colour at half opacity over the black screen, a quarter.
TEST_F(Title, TheWallpaperShowsTheAtlasFullThenHalf) {
  Start();
  auto pixel = [](int channel) {
    gs::Image shown;
    EXPECT_TRUE(gs::ReadDisplay(&shown));
    EXPECT_GE(shown.width, 640u);
    // Left of every plate and overlay.
    const u32 x = 20, y = 100;
    return static_cast<int>(shown.rgba[4 * (static_cast<size_t>(y) * shown.width + x) + channel]);
  };
  ASSERT_TRUE(ToPressStart());
  for (int i = 0; i < 3; ++i) Frame();
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel(c), kAtlas[c], 4) << c;
  Press(kStart);
  ASSERT_NE(Until([this] { return Taking(TITLE_PHASE_MENU); }), 0u);
  Frame();
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel(c), kAtlas[c] / 4, 4) << c;
}

// Without its package (no archive, or a damaged entry) or its sound bank the hub says so once and
// runs its menu without pictures; the exit row still ends it.
TEST_F(Title, AMissingTitlePackageStillLetsTheMenuRun) {
  ByteVec damaged(64, 0xEE);
  struct Case {
    const char* what;
    Volume volume;
    bool package;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"no archive", {.archive = false}, false,
       {"file load failed: SYSTEM.BDA.", "title: no title package in system.bda; the title runs without pictures."}},
      {"damaged package", {.package = damaged}, false,
       {"title: the title package in system.bda was refused (damaged data)."}},
      {"no sound bank", {.bank = false}, true, {"file load failed: SE_STAT_SYS.TLT."}},
      {"no theme", {.theme = false}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.volume);
    ASSERT_TRUE(ToMenu());
    EXPECT_EQ(title_->GetPackage() != nullptr, c.package);
    Press(kUp);
    ASSERT_NE(HoldUntilStep(kOk, 4), 0u);
    EXPECT_NE(FramesToEnd(), 0u);
    const std::string& errors = Errors();
    for (const std::string& report : c.reports) {
      const size_t at = errors.find(report);
      EXPECT_NE(at, std::string::npos) << errors;
      EXPECT_EQ(errors.find(report, at + 1), std::string::npos) << errors;
    }
    if (c.reports.empty()) {
      EXPECT_EQ(errors.find("title:"), std::string::npos) << errors;
    }
    TearDown();
  }
}

// A sound bank the file service keeps already is used in place and left to it.
TEST_F(Title, AKeptSoundBankStaysWithTheFileService) {
  static void* kept;
  kept = nullptr;
  before_hub_ = [this] {
    const s32 id = FileLoadRequestKeepInfo("/data", "se_stat_sys.tlt", &kept);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(run_->RunUntil([id] { return CheckFileLoadEnd(static_cast<u32>(id)) != 0; }, 100));
  };
  Start();
  ASSERT_NE(kept, nullptr);
  const u32 size = GetHeapImageSize(kept);
  ASSERT_GT(size, 0u);
  ASSERT_TRUE(ToMenu());
  EXPECT_EQ(GetHeapImageSize(kept), size);
  void* again = nullptr;
  EXPECT_EQ(FileLoadRequest("/data", "se_stat_sys.tlt", &again), -2);
  EXPECT_EQ(again, kept);
}

// Each debug overlay shows while its game-status bit is set, at its place (16-pixel cells).
TEST_F(Title, TheDebugOverlaysFollowTheirStatusBits) {
  struct Case {
    const char* what;
    u32 bit;
    bool sound;  // once the sound system has started
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"sound not ready", 0x2, false, {"400,112:[Sound Not Ready];"}},
      {"master volumes", 0x1, true,
       {"400,112:TOTAL:", "400,128:L:", "400,144:R:", "400,160:0L:", "400,176:0R:", "400,192:1L:", "400,208:1R:"}},
      {"SE ports", 0x2, true,
       {"640,112:0:", "640,128:1:", "640,144:2:", "640,160:3:", "640,176:4:", "640,192:5:", "640,208:6:",
        "640,224:7:"}},
      {"buffer peaks", 0x800, true, {"32,272:PVO:", "32,288:PSO:", "32,304:PVT:", "32,320:PST:", "32,336:PDW:"}},
      {"stream tracks", 0x2000, true, {"176,272:00: ", "176,288:01: ", "176,304:02: "}},
  };
  const char* const places[] = {"400,", "640,", "32,27", "32,28", "32,3", "176,"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ended before the hub starts it again.
    if (!c.sound) before_hub_ = [] { SoundEnd(); };
    Start();
    SetDebugPrintOFF(1);
    ScreenRecorder::Install();
    if (c.sound) {
      ASSERT_TRUE(ToPressStart());
      ScreenRecorder::Text().clear();
      Frame();
      for (const char* place : places) EXPECT_EQ(ScreenRecorder::Text().find(place), std::string::npos) << place;
    }
    SetGameStatus(c.bit);
    ScreenRecorder::Text().clear();
    Frame();
    EXPECT_EQ(IsSoundStarted() != 0, c.sound);
    const std::string text = ScreenRecorder::Text();
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = text.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << " in " << text;
      if (found != std::string::npos) at = found;
    }
    ScreenRecorder::Remove();
    TearDown();
  }
}

// Killed while its archive loads, the hub stays in the tree until the load has ended: the file
// service writes the image into it.
TEST_F(Title, AHubKilledDuringItsLoadGoesWhenTheLoadHasEnded) {
  Start({.archive = false});
  ASSERT_NE(Until([this] { return title_->GetMode() == TITLE_MODE_ARCHIVE; }, 100), 0u);
  title_->Kill();
  Frame();
  EXPECT_NE(run_->root()->CheckExist(id_, nullptr), nullptr);
  EXPECT_NE(Until([this] { return run_->root()->CheckExist(id_, nullptr) == nullptr; }, 40), 0u);
}

}  // namespace
