// The boot set-up screen and the end-of-demo screen over a folder volume with a held pad: how long
// each lasts and what input does to it, the picture between its fades as the displayed frame
// shows it, and a picture file that is missing or damaged.
#include "game/frontend/top_screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../game_fixture.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/heap_cntl.h"
#include "gs/gs.h"
#include "kaldo/kd_error.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/formats/texture_builder.h"
#include "support/formats/texture_container_builder.h"
#include "support/game/stage_run.h"
#include "tl/tl_model_data.h"

namespace {

using fixture::ByteVec;

// A package whose texture 0 is 1024 x 512 of one colour (100, 20, 20).
ByteVec Picture() {
  const texfix::PvrFile f = texfix::Native8(1024, 512, {{100, 20, 20, 0x80}}, std::vector<u8>(1024 * 512, 0));
  fixture::ModelPackage p;
  p.textures = std::vector<ByteVec>{texfix::VtexContainer({texfix::VtsfChunk(f)})};
  return fixture::BuildModelPackage(p);
}

class TopScreens : public testing::Test {
 protected:
  void Start(std::vector<std::pair<std::string, ByteVec>> files = {}) {
    bootfix::BootDisc disc;
    disc.volume_files = std::move(files);
    run_ = std::make_unique<gametest::StageRun>(disc);
    ASSERT_TRUE(run_->started());
    iop::SetInputSource(&pad_);
    errors_.clear();
    _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
    _kdErrorSetUserOutput([](const char* text) { errors_ += text; });
    // The pad is found over the first frames.
    for (int i = 0; i < 60; ++i) run_->Frame();
  }
  void TearDown() override {
    pad_.buttons = 0;
    run_.reset();
    _kdErrorSystemInit();
  }
  bool Alive(u32 id) const { return run_->root()->Search(id, nullptr) != nullptr; }
  // The buttons held during frame n of a screen's life (n from 1).
  std::function<u32(u32)> input_ = [](u32) { return 0u; };
  // Frames until the task is gone; the frame after which it was (0: still there after `limit`).
  u32 Life(u32 id, u32 limit) {
    for (u32 n = 1; n <= limit; ++n) {
      pad_.buttons = input_(n);
      run_->Frame();
      if (!Alive(id)) return n;
    }
    return 0;
  }

  // Runs a boot-form screen whose picture does not load to its end: it shows no package and
  // reports once, as one "address/text" line; the text.
  std::string RunWithoutPicture() {
    auto* d = new DemoEnd(run_->root(), 1);
    const u32 id = d->GetId();
    EXPECT_TRUE(run_->RunUntil([d] { return d->GetMode() == DEMO_END_SHOW; }, 100));
    EXPECT_EQ(d->GetPackage(), nullptr);
    EXPECT_NE(Life(id, 400), 0u);
    const size_t at = errors_.find('/');
    EXPECT_NE(at, std::string::npos) << errors_;
    if (at == std::string::npos) return "";
    EXPECT_EQ(errors_.find('/', at + 1), std::string::npos) << errors_;
    return errors_.substr(at + 1, errors_.find('\n') - at - 1);
  }

  static std::string errors_;
  gametest::HeldPad pad_;
  std::unique_ptr<gametest::StageRun> run_;
};
std::string TopScreens::errors_;

TEST_F(TopScreens, TheSetUpLastsElevenFramesOrEndsOnOk) {
  struct Case {
    const char* what;
    std::function<u32(u32)> input;
    u32 first, last;  // the frames it may end after
  };
  const Case cases[] = {
      {"no input", [](u32) { return 0u; }, 11, 11},
      {"buttons other than OK", [](u32) { return u32{iop::kPadSquare | iop::kPadStart}; }, 11, 11},
      // OK pressed before frame 4: seen on one of the next frames, at once.
      {"OK", [](u32 n) { return n >= 3 && n < 6 ? u32{iop::kPadCircle} : 0u; }, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    input_ = c.input;
    auto* s = new ::SetUp(run_->root());
    const u32 gone = Life(s->GetId(), 30);
    EXPECT_GE(gone, c.first);
    EXPECT_LE(gone, c.last);
    TearDown();
  }
}

TEST_F(TopScreens, TheSetUpPrintsItsDebugFontLine) {
  Start();
  ScreenRecorder::Install();
  SetDebugPrintOFF(1);
  auto* s = new ::SetUp(run_->root());
  ScreenRecorder::Text().clear();
  run_->Frame();
  EXPECT_EQ(ScreenRecorder::Text(), "48,48:Setup Debug Font;");
  EXPECT_EQ(s->GetCounter(), kSetUpFrames - 1);
  ScreenRecorder::Remove();
}

// The boot form holds its picture 240 frames after the fade-in whatever the input; the end form
// takes a button only once its fade-in reports GetOut.
TEST_F(TopScreens, TheEndOfDemoFormsHoldOrWaitForAButton) {
  struct Case {
    const char* what;
    u8 form;
    // Buttons held in frame n after the picture is up (n from 1), or before it (n 0 and less).
    std::function<u32(s32)> input;
    u32 leaves;  // frames after the picture is up that the fade-out starts
  };
  const Case cases[] = {
      {"boot form", 1, [](s32) { return 0u; }, 240},
      {"boot form, buttons pressed", 1, [](s32 n) { return n % 8 < 4 ? u32{iop::kPadCircle | iop::kPadStart} : 0u; },
       240},
      {"end form, a button during the fade-in and one 50 frames after", 0,
       [](s32 n) { return (n >= -15 && n < -12) || (n >= 50 && n < 53) ? u32{iop::kPadCross} : 0u; }, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start({{c.form ? "rating.tlx" : "demoend.tlx", Picture()}});
    auto* d = new DemoEnd(run_->root(), c.form);
    const u32 id = d->GetId();
    // Frames: set up (the fade-in made), the picture up, the fade-out started, gone.
    u32 set_up = 0, shown = 0, leaves = 0, n = 0;
    while (n < 600) {
      ++n;
      pad_.buttons = c.input(set_up ? static_cast<s32>(n) - static_cast<s32>(set_up + 28) : -100);
      run_->Frame();
      if (!Alive(id)) break;
      if (d->GetMode() == DEMO_END_FADE_IN && !set_up) set_up = n;
      if (d->GetMode() == DEMO_END_SHOW && !shown) shown = n;
      if (d->GetMode() == DEMO_END_FADE_OUT && !leaves) leaves = n;
    }
    ASSERT_NE(set_up, 0u);
    // A 30-frame fade reports GetOut after its 28th frame; its screen sees that in the next.
    EXPECT_EQ(shown, set_up + 28);
    if (c.form) {
      // The hold counts 240 frames from the one after.
      EXPECT_EQ(leaves, shown + c.leaves);
    } else {
      // The press reaches the pad record a frame or two after the test holds it.
      EXPECT_GE(leaves, shown + c.leaves);
      EXPECT_LE(leaves, shown + c.leaves + 2);
    }
    // The fade-out's GetOut is seen 28 frames later and the task ends in the next frame.
    EXPECT_EQ(n, leaves + 29);
    EXPECT_EQ(errors_, "");
    TearDown();
  }
}

TEST_F(TopScreens, TheEndOfDemoPictureFillsTheScreenBetweenItsFades) {
  Start({{"rating.tlx", Picture()}, {"demoend.tlx", Picture()}});
  auto* d = new DemoEnd(run_->root(), 0);
  ASSERT_TRUE(run_->RunUntil([d] { return d->GetMode() == DEMO_END_SHOW; }, 100));
  ASSERT_NE(d->GetPackage(), nullptr);
  for (int i = 0; i < 5; ++i) run_->Frame();
  gs::Image shown;
  ASSERT_TRUE(gs::ReadDisplay(&shown));
  ASSERT_GT(shown.width, 0u);
  // The texel colour unchanged (vertex colour 255 is the GS's 1.0), at the corners and the middle.
  for (u32 y : {2u, shown.height / 2, shown.height - 3}) {
    for (u32 x : {2u, shown.width / 2, shown.width - 3}) {
      const u8* p = &shown.rgba[4 * (static_cast<size_t>(y) * shown.width + x)];
      EXPECT_NEAR(p[0], 100, 4) << x << "," << y;
      EXPECT_NEAR(p[1], 20, 4) << x << "," << y;
      EXPECT_NEAR(p[2], 20, 4) << x << "," << y;
    }
  }
}

// Without its picture the screen still runs its course: the file is reported once (by the file
// service when it is missing) and nothing shows between the fades. So for a package of another kind
// in the picture's place: one without textures (as a stage's data package), a character's.
TEST_F(TopScreens, AMissingOrDamagedPictureIsReportedAndTheScreenGoesOn) {
  ByteVec damaged = Picture();
  damaged.resize(64);
  fixture::ModelPackage data;
  data.textures = std::vector<ByteVec>{};
  fixture::ModelPackage character;
  character.models = std::vector<ByteVec>{fixture::BuildVmdl(fixture::UnlitQuadModel(true))};
  character.textures = std::vector<ByteVec>{texfix::VtexContainer(
      {texfix::VtsfChunk(texfix::Native8(64, 64, {{200, 180, 160, 0x80}}, std::vector<u8>(64 * 64, 0)))})};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, ByteVec>> files;
    const char* report;
  };
  const Case cases[] = {{"missing", {}, "file load failed: RATING.TLX."},
                        {"damaged", {{"rating.tlx", damaged}}, "rating.tlx was refused (damaged data)."},
                        {"no texture", {{"rating.tlx", fixture::BuildModelPackage(data)}},
                         "rating.tlx: holds no picture (no texture 0)."},
                        {"a character's package", {{"rating.tlx", fixture::BuildModelPackage(character)}},
                         "rating.tlx: holds models or motions, not a picture."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.files);
    EXPECT_EQ(RunWithoutPicture(), c.report);
    TearDown();
  }
}

// A picture whose container is whole but whose package header chunk claims to run past it (a
// damaged size field) is refused by the package loader: the file is named once and the screen
// draws nothing, though the screen before it left its picture as the current texture and is gone.
TEST_F(TopScreens, APictureThePackageRefusesIsNamedAndTheScreenAfterAnotherGoesOn) {
  ByteVec damaged = Picture();
  const u32 header = fixture::ArchiveChunkOffset(damaged, 0, 0);
  const u32 huge = 0x1C0010;
  std::memcpy(damaged.data() + header + 8, &huge, 4);  // the header chunk's header size
  Start({{"rating.tlx", damaged}, {"demoend.tlx", Picture()}});
  auto* first = new DemoEnd(run_->root(), 0);
  const u32 first_id = first->GetId();
  ASSERT_TRUE(run_->RunUntil([first] { return first->GetMode() == DEMO_END_SHOW; }, 100));
  input_ = [](u32) { return u32{iop::kPadCross}; };
  ASSERT_NE(Life(first_id, 200), 0u);
  input_ = [](u32) { return 0u; };
  ASSERT_EQ(errors_, "");
  EXPECT_EQ(RunWithoutPicture(), "rating.tlx was refused (damaged data).");
}

// Killed while its file loads, the screen stays in the tree until the load has ended: the file
// service writes the image into it.
TEST_F(TopScreens, AnEndOfDemoScreenKilledDuringItsLoadGoesWhenTheLoadHasEnded) {
  Start();
  auto* d = new DemoEnd(run_->root(), 1);
  const u32 id = d->GetId();
  run_->Frame();
  ASSERT_EQ(d->GetMode(), DEMO_END_LOADING);
  d->Kill();
  run_->Frame();
  EXPECT_NE(run_->root()->CheckExist(id, nullptr), nullptr);
  // The missing file's request fails after its open has failed for 30 frames.
  EXPECT_TRUE(run_->RunUntil([&] { return run_->root()->CheckExist(id, nullptr) == nullptr; }, 40));
}

// Deleted by its parent while its file loads, the screen takes its request with it: the file
// service writes nothing more into it and the block it was filling is freed.
TEST_F(TopScreens, AnEndOfDemoScreenDeletedDuringItsLoadAbortsIt) {
  Start({{"rating.tlx", Picture()}, {"demoend.tlx", Picture()}});
  HeapCntl* heap = gameSystem->GetLargeHeap();
  const u32 before = heap->GetFreeSpace();
  auto* d = new DemoEnd(run_->root(), 1);
  run_->Frame();
  ASSERT_EQ(d->GetMode(), DEMO_END_LOADING);
  delete d;
  for (int i = 0; i < 60; ++i) run_->Frame();
  EXPECT_EQ(heap->GetFreeSpace(), before);
  EXPECT_EQ(errors_, "");
}

}  // namespace
