// The extras screen with scripted pad input on the started game, with its pictures on the disc:
// the unlock counts and rows, the picture cache, the replays it starts and the page it reopens,
// the gallery with its picture view, the movie list, the stage replay page with its score card, and
// the pages as they show in the displayed frame.
#include "game/frontend/extra_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/file_access.h"
#include "game/frontend/extra_layout.h"
#include "game/frontend/extra_pages.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sequence/game_sequence.h"
#include "game/sequence/score.h"
#include "gs/gs.h"
#include "support/display_check.h"
#include "support/formats/rating_atlas_builder.h"
#include "support/formats/sound_builder.h"
#include "support/game/error_capture.h"
#include "support/game/stage_run.h"
#include "veldra/vd_system.h"

namespace {

constexpr u32 kOk = iop::kPadCircle, kCancel = iop::kPadTriangle;
constexpr u32 kUp = iop::kPadUp, kDown = iop::kPadDown, kLeft = iop::kPadLeft, kRight = iop::kPadRight;
constexpr u32 kL1 = iop::kPadL1, kR1 = iop::kPadR1;
// The system data bits behind the unlocks: one for every stage, two for the further characters,
// and one for each of the stage, movie and gallery rows.
enum : u32 { kAllStages = 0x200, kTwoChars = 0x400, kThreeChars = 0x800, kStageRow = 0x1000, kMovieRow = 0x2000,
             kGalleryRow = 0x4000 };
constexpr u32 kUnlockBits = kAllStages | kTwoChars | kThreeChars | kStageRow | kMovieRow | kGalleryRow;

// The unlock state a case starts from: status bits and the highest cleared block per level.
struct Unlocks {
  // The clear values are indexed by play level; 0 means nothing cleared on that level.
  u32 bits = 0;
  u8 clear[4] = {0, 0, 0, 0};
};

void SetUnlocks(const Unlocks& u) {
  // The bits are cleared first, since setting only adds to what an earlier case left behind.
  ResetSysDatStatus(kUnlockBits);
  SetSysDatStatus(u.bits);
  for (u8 level = 0; level < 4; ++level) SetClearBlock(level, u.clear[level]);
}

// The order is Start, then any secret items or records, then Open, and only then pages and
// presses. Going through Frame keeps menu_ valid or null, which the waiting helpers rely on.
class ExtrasScreen : public testing::Test {
 protected:
  void Start(const Unlocks& u, const std::vector<std::string>& missing = {}) {
    bootfix::BootDisc disc;
    for (auto& [name, bytes] : ratingfix::ExtrasFiles()) {
      // Files named as missing are left off the disc, so a request for one of them fails in the
      // game's own file service.
      bool skip = false;
      for (const std::string& m : missing) skip = skip || m == name;
      if (!skip) disc.volume_files.push_back({name, bytes});
    }
    disc.volume_files.push_back(
        {"se_stat_sys.tlt",
         fixture::TltFile({fixture::ByteVec(64, 1), fixture::ByteVec(256, 2), {}}, fixture::TltInfoBytes(1, 40), 64)});
    run_ = std::make_unique<gametest::StageRun>(disc);
    ASSERT_TRUE(run_->started());
    pad_ = std::make_unique<gametest::HeldPad>();
    SetUnlocks(u);
    // The old capture has to end before the new one begins. With the assignment alone the new one
    // would be built first, and the old one's end would come after it.
    errors_.reset();
    errors_ = std::make_unique<gametest::ErrorCapture>();
  }
  void TearDown() override {
    // Tests call this between two games, so it has to be repeatable. The menu belongs to the task
    // tree and goes with the run; only the pointer is cleared. The capture goes last and still
    // collects what the shutdown reports.
    pad_.reset();
    run_.reset();
    menu_ = nullptr;
    errors_.reset();
  }
  static std::string& Errors() { return gametest::ErrorCapture::Text(); }
  // The menu is forgotten once it has killed itself.
  void Frame() {
    run_->Frame();
    // Looks the menu up by the id stored in Open, because asking the menu itself would read a
    // destroyed object once it has closed.
    if (menu_ && run_->root()->Search(menu_id_, run_->root()) != menu_) menu_ = nullptr;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Null in three situations: the menu is gone, it has no root frame, as while a replay runs, or
  // the child found there is not the main page.
  CExtraMain* Main() const {
    CExtraFrame* root = menu_ ? menu_->GetRootFrame() : nullptr;
    return root ? dynamic_cast<CExtraMain*>(root->GetChild()) : nullptr;
  }
  // Frames until the main page reads the pad; false when it never does.
  bool UntilMainReads(int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      // Both conditions are needed: state 2 of the page and mode 4 of the menu together mean that
      // the pad is read. The test comes before the frame, so a page that is already reading costs
      // no frame.
      if (CExtraMain* m = Main(); m && m->GetState() == 2 && menu_->GetMode() == 4) return true;
      Frame();
    }
    return false;
  }
  void Open() {
    // The menu hangs under the game's root task and ends itself, so it is not deleted here.
    menu_ = new CExtraMenu(run_->root());
    menu_id_ = menu_->GetId();
    ASSERT_TRUE(UntilMainReads());
  }
  // Each button held for one frame, released for one.
  void Press(std::initializer_list<u32> buttons, int settle = 0) {
    // The released frame between two presses makes the same button count twice, as in {kDown,
    // kDown}. The settle frames follow each press, not just the last, so slides and fades can end
    // in between.
    for (u32 b : buttons) {
      pad_->buttons = b;
      Frame();
      pad_->buttons = 0;
      Frame();
      Frames(settle);
    }
  }
  // From the main page's first row: down `row` times and decide, then frames until the page reads.
  CExtraFrame* OpenPage(int row) {
    for (int i = 0; i < row; ++i) Press({kDown});
    Press({kOk});
    Frames(40);
    // A page is the main page's item with the number of its row: 0 gallery, 1 movies, 2 stage
    // replay. A page that did not open gives null, which the callers' dynamic_cast passes on.
    return Main() ? Main()->GetItem(row) : nullptr;
  }
  GameSequence* Program() const {
    // Finds the running replay by the id the menu keeps. Anything but a game sequence under that
    // id gives null.
    return menu_ ? dynamic_cast<GameSequence*>(menu_->Search(menu_->GetProgramId(), menu_)) : nullptr;
  }
  bool UntilProgram(int limit = 200) {
    for (int i = 0; i < limit && menu_; ++i) {
      // Mode 10 is the one in which the replay runs; the sequence has to exist as well before a
      // test may use it.
      if (menu_->GetMode() == 10 && Program()) return true;
      Frame();
    }
    return false;
  }
  bool UntilGone(int limit = 300) {
    // The loop also ends early when the menu has gone, because Frame then clears the pointer.
    for (int i = 0; i < limit && menu_; ++i) Frame();
    return menu_ == nullptr;
  }

  std::unique_ptr<gametest::StageRun> run_;
  std::unique_ptr<gametest::HeldPad> pad_;
  std::unique_ptr<gametest::ErrorCapture> errors_;
  CExtraMenu* menu_ = nullptr;
  u32 menu_id_ = 0;
};

TEST_F(ExtrasScreen, UnlockCountsFollowTheStatusBitsAndClearedBlocks) {
  struct Case {
    const char* what;
    Unlocks unlocks;
    int characters, stages, movies;
  };
  // Stages follow the highest clear over the levels, so {2, 5, 0, 3} gives 5. The bit for every
  // stage adds the 17th, which clearing block 16 does not. The third character's bit alone already
  // gives 3 characters.
  const Case cases[] = {
      {"nothing unlocked", {}, 1, 0, 0},
      {"second character", {kTwoChars, {}}, 2, 0, 0},
      {"third character", {kTwoChars | kThreeChars, {}}, 3, 0, 0},
      {"third character bit alone", {kThreeChars, {}}, 3, 0, 0},
      {"block 1 cleared on level 0", {0, {1, 0, 0, 0}}, 1, 1, 6},
      {"highest clear over the levels", {0, {2, 5, 0, 3}}, 1, 5, 13},
      {"block 9 cleared on level 3", {0, {0, 0, 0, 9}}, 1, 9, 18},
      {"block 16 cleared", {0, {16, 0, 0, 0}}, 1, 16, 33},
      {"every stage", {kAllStages, {}}, 1, 17, 33},
  };
  // One game serves all cases: the counts are asked for directly, without opening the menu.
  Start({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUnlocks(c.unlocks);
    EXPECT_EQ(_extraGetNumSelectCharacter(), c.characters);
    EXPECT_EQ(_extraGetNumSelectStage(), c.stages);
    EXPECT_EQ(_extraGetNumSelectMovie(), c.movies);
  }
}

TEST_F(ExtrasScreen, MainRowsAreEnabledByTheirBitAndSomethingToShow) {
  struct Case {
    const char* what;
    Unlocks unlocks;
    u8 enabled[4];
  };
  // The gallery row needs only its bit; the movie and stage rows need their bit and something
  // cleared as well. The last row, which closes the menu, is enabled in each case.
  const Case cases[] = {
      {"nothing unlocked", {}, {0, 0, 0, 1}},
      {"row bits without a clear", {kGalleryRow | kMovieRow | kStageRow, {}}, {1, 0, 0, 1}},
      {"a clear without the row bits", {0, {1, 0, 0, 0}}, {0, 0, 0, 1}},
      {"row bits and a clear", {kGalleryRow | kMovieRow | kStageRow, {0, 1, 0, 0}}, {1, 1, 1, 1}},
      {"every stage bit counts as a clear", {kStageRow | kAllStages, {}}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.unlocks);
    Open();
    for (int row = 0; row < 4; ++row) EXPECT_EQ(Main()->IsRowEnabled(row), c.enabled[row]) << row;
    // Ends this case's game, since the loop boots a new one with other unlocks.
    TearDown();
  }
}

TEST_F(ExtrasScreen, DecideOnALockedRowDoesNothingAndTheRowsWrap) {
  Start({});
  Open();
  CExtraMain* main = Main();
  for (int row = 0; row < 3; ++row) {
    ASSERT_EQ(main->GetCurrentItem(), row);
    // Thirty frames give a page that opened by mistake time to become active before the checks.
    Press({kOk}, 30);
    EXPECT_EQ(menu_->GetMode(), 4);
    EXPECT_FALSE(main->GetItem(row)->CheckActive()) << row;
    Press({kDown});
  }
  EXPECT_EQ(main->GetCurrentItem(), 3);
  // Down from the last row leads to the first, and up from the first back to the last.
  Press({kDown});
  EXPECT_EQ(main->GetCurrentItem(), 0);
  Press({kUp});
  EXPECT_EQ(main->GetCurrentItem(), 3);
  // On the last row OK closes the menu, also when nothing is unlocked.
  Press({kOk});
  ASSERT_TRUE(UntilGone());
}

TEST_F(ExtrasScreen, CancelOnTheMainPageClosesTheMenu) {
  Start({});
  Open();
  Press({kCancel});
  EXPECT_TRUE(UntilGone());
}

TEST_F(ExtrasScreen, PictureCacheServesTwoPicturesAndReplacesTheIdleSlotOfLowestAge) {
  Start({});
  Open();
  // Asks for the picture once a frame: the first request starts the load and later ones only poll.
  // The cast on the last return gives both returns the same type, without which the lambda would
  // not compile.
  const auto until_texture = [&](u16 kind, u16 index) {
    for (int i = 0; i < 60; ++i) {
      if (VdTexture* t = menu_->GetSubTexture(kind, index)) return t;
      Frame();
    }
    return static_cast<VdTexture*>(nullptr);
  };
  // No file for these.
  EXPECT_EQ(menu_->GetSubTexture(EXTRA_SUB_GALLERY, EXTRA_GALLERY_NUM), nullptr);
  // Here and above the index is one past the last picture of its kind; the next request uses an
  // unknown kind.
  EXPECT_EQ(menu_->GetSubTexture(EXTRA_SUB_STAGE_BG, EXTRA_STAGE_BG_NUM), nullptr);
  EXPECT_EQ(menu_->GetSubTexture(3, 0), nullptr);
  // A refused request takes no slot.
  EXPECT_EQ(menu_->GetSlotCount(), 0);
  // The first call starts the load and answers null, as do calls while it loads.
  EXPECT_EQ(menu_->GetSubTexture(EXTRA_SUB_GALLERY, 4), nullptr);
  EXPECT_EQ(menu_->GetSlotCount(), 1);
  EXPECT_EQ(menu_->GetSlot(0).state, EXTRA_SLOT_LOADING);
  EXPECT_EQ(menu_->GetSubTexture(EXTRA_SUB_GALLERY, 4), nullptr);
  ASSERT_NE(until_texture(EXTRA_SUB_GALLERY, 4), nullptr);
  ASSERT_NE(until_texture(EXTRA_SUB_STAGE_BG, 2), nullptr);
  EXPECT_EQ(menu_->GetSlotCount(), 2);
  // Both held: a third picture is refused without a load.
  menu_->LockSubTexture(EXTRA_SUB_GALLERY, 4);
  menu_->LockSubTexture(EXTRA_SUB_STAGE_BG, 2);
  // The refusal is tried before and after a frame, so it is not just a load that has yet to start.
  Frame();
  EXPECT_EQ(menu_->GetSubTexture(EXTRA_SUB_GALLERY, 7), nullptr);
  Frame();
  EXPECT_EQ(menu_->GetSubTexture(EXTRA_SUB_GALLERY, 7), nullptr);
  // Neither slot was given up for the refused picture.
  for (int i = 0; i < 2; ++i) EXPECT_NE(menu_->GetSlot(i).index, 7) << i;
  // Released, both idle; the gallery picture locked once more and released keeps age 1 while the
  // other idle slot's age dropped to 0: the third picture replaces the background.
  menu_->UnlockSubTexture(EXTRA_SUB_GALLERY, 4);
  menu_->UnlockSubTexture(EXTRA_SUB_STAGE_BG, 2);
  // A slot becomes idle in the frame after its release, not within the call.
  Frame();
  EXPECT_EQ(menu_->GetSlot(0).state, EXTRA_SLOT_IDLE);
  EXPECT_EQ(menu_->GetSlot(1).state, EXTRA_SLOT_IDLE);
  menu_->LockSubTexture(EXTRA_SUB_GALLERY, 4);
  menu_->UnlockSubTexture(EXTRA_SUB_GALLERY, 4);
  Frame();
  EXPECT_EQ(menu_->GetSlot(0).age, 1);
  EXPECT_EQ(menu_->GetSlot(1).age, 0);
  ASSERT_NE(until_texture(EXTRA_SUB_GALLERY, 7), nullptr);
  EXPECT_EQ(menu_->GetSlot(0).kind, EXTRA_SUB_GALLERY);
  // The gallery picture stayed in slot 0; only the slot of lower age was reused, so there are
  // still two slots.
  EXPECT_EQ(menu_->GetSlot(0).index, 4);
  EXPECT_EQ(menu_->GetSlot(1).kind, EXTRA_SUB_GALLERY);
  EXPECT_EQ(menu_->GetSlot(1).index, 7);
  EXPECT_EQ(menu_->GetSlotCount(), 2);
}

TEST_F(ExtrasScreen, APictureThatCannotBeLoadedEndsTheWaitReportedOnce) {
  Start({}, {"ex_00103.tlx"});
  Open();
  // The first request starts the load that cannot succeed; the loop then waits for the cache to
  // give up on it.
  EXPECT_EQ(menu_->GetSubTexture(EXTRA_SUB_GALLERY, 3), nullptr);
  for (int i = 0; i < 60 && !menu_->CheckSubTextureMissing(EXTRA_SUB_GALLERY, 3); ++i) Frame();
  EXPECT_EQ(menu_->CheckSubTextureMissing(EXTRA_SUB_GALLERY, 3), 1);
  // Asking again after the failure still answers null, and the check at the end shows that it adds
  // no second report.
  EXPECT_EQ(menu_->GetSubTexture(EXTRA_SUB_GALLERY, 3), nullptr);
  const std::string report = "extras menu: no picture ex_00103.tlx.";
  EXPECT_NE(Errors().find(report), std::string::npos);
  // The first and the last place of the text are the same, so it was said exactly once.
  EXPECT_EQ(Errors().find(report), Errors().rfind(report));
}

TEST_F(ExtrasScreen, RunsWithoutItsPicturePackageReportingOnce) {
  Start({kStageRow, {3, 0, 0, 0}}, {"exe00000.tlx"});
  Open();
  // Without the package there is no texture, yet the main page came up and still answers to cancel
  // below.
  EXPECT_EQ(menu_->GetTexture(), nullptr);
  const std::string report = "extras menu: no pictures exe00000.tlx.";
  EXPECT_NE(Errors().find(report), std::string::npos);
  Press({kCancel});
  EXPECT_TRUE(UntilGone());
}

TEST_F(ExtrasScreen, APageWithoutMemoryForItsItemsIsNotMadeAndTheMenuCloses) {
  Start({kGalleryRow | kStageRow, {3, 0, 0, 0}});
  // The sound bank kept by the file service, so that nothing is freed once the heaps are full.
  void* bank = nullptr;
  const s32 id = FileLoadRequestKeepInfo("/data", "se_stat_sys.tlt", &bank);
  ASSERT_TRUE(run_->RunUntil([&] { return CheckFileLoadEnd(static_cast<u32>(id)) == 1; }, 100));
  // Made by hand and not through Open, which would run past the frame at which the memory has to
  // be gone.
  menu_ = new CExtraMenu(run_->root());
  menu_id_ = menu_->GetId();
  // Up to the frame before the pages are built: the package loaded, the sound bank transferring.
  ASSERT_TRUE(run_->RunUntil(
      [&] {
        // No file is outstanding and the sound bank is in transfer, so the next allocations of the
        // menu should be those for its pages.
        return menu_->GetMode() == 2 && RemainFileLoadCheck() == 0 &&
               menu_->GetSoundPack().GetState() == CPqSoundEnvPack::TRANSFER;
      },
      100));
  // Every block of the game heaps taken.
  std::vector<void*> taken;
  // From 64 MB halved down to single bytes, each size until it is refused; after size 1 the
  // division gives 0 and ends the loop. No gap is left for even a small item.
  for (u32 size = 1u << 26; size >= 1; size /= 2) {
    void* p = nullptr;
    while (GetHeap(&p, size, 0) == HEAP_RESULT_DONE) taken.push_back(p);
  }
  // Runs until the menu leaves the mode in which the pages are built, or closes, and stops after
  // ten frames at most.
  for (int i = 0; i < 10 && menu_ && menu_->GetMode() < 3; ++i) Frame();
  // The heap is given back before the wait, so the closing itself does not run without memory.
  for (void*& p : taken) FreeHeap(&p);
  EXPECT_TRUE(UntilGone());
  const std::string report = "extras menu: no memory for the main page.";
  EXPECT_NE(Errors().find(report), std::string::npos);
  EXPECT_EQ(Errors().find(report), Errors().rfind(report));
}

// ---- gallery ----

TEST_F(ExtrasScreen, GalleryPicturesOpenBySecretItemAndTheGridWraps) {
  Start({kGalleryRow, {}});
  // Item numbers are not picture numbers: item 0 opens picture 0, item 16 picture 1 and item 10
  // picture 9.
  SetSecretItem(0);
  SetSecretItem(16);
  Open();
  auto* gallery = dynamic_cast<CExtraGallery*>(OpenPage(0));
  ASSERT_NE(gallery, nullptr);
  ASSERT_TRUE(gallery->CheckActive());
  EXPECT_EQ(gallery->IsOpen(0), 1);
  EXPECT_EQ(gallery->IsOpen(1), 1);
  EXPECT_EQ(gallery->IsOpen(2), 0);
  EXPECT_EQ(gallery->IsOpen(9), 0);  // item 10 not owned
  // Locked thumbnails show at alpha 127.
  ASSERT_NE(gallery->GetThumbnail(2), nullptr);
  EXPECT_FLOAT_EQ(gallery->GetThumbnail(2)->GetAlpha(), 127.0f);
  // An open thumbnail shows at full alpha, in contrast to the locked one.
  EXPECT_FLOAT_EQ(gallery->GetThumbnail(1)->GetAlpha(), 255.0f);
  struct Step {
    u32 button;
    int item;
  };
  // The rows are five wide, and left and right wrap within the row: 0 to 4 and back. Up from 0
  // leads to the last row, which starts at 15, and down from there returns to 0. Locked pictures
  // can be reached too.
  const Step steps[] = {{kLeft, 4}, {kRight, 0}, {kUp, 15}, {kDown, 0}, {kRight, 1}, {kRight, 2}};
  for (const Step& s : steps) {
    Press({s.button});
    EXPECT_EQ(gallery->GetCurrentItem(), s.item);
    // The menu notes the position with every move, not only when a picture is opened.
    EXPECT_EQ(menu_->GetGalleryParam(), s.item);
    EXPECT_EQ(menu_->GetExecNo(), EXTRA_EXEC_GALLERY);
  }
  // A locked picture is not opened.
  Press({kOk}, 5);
  EXPECT_EQ(gallery->GetItem(2), nullptr);
  TearDown();

  Start({kGalleryRow, {}});
  SetSecretItem(10);
  Open();
  gallery = dynamic_cast<CExtraGallery*>(OpenPage(0));
  ASSERT_NE(gallery, nullptr);
  EXPECT_EQ(gallery->IsOpen(9), 1);
  // One row down is 5, and four steps right make it 9.
  Press({kDown, kRight, kRight, kRight, kRight});
  ASSERT_EQ(gallery->GetCurrentItem(), 9);
  Press({kOk}, 2);
  EXPECT_NE(gallery->GetItem(9), nullptr);
}

// Starts with picture 0 open in its view. Hold leaves its buttons down for the frames that follow,
// so tests release them with Hold(0) or through Press.
class PictureView : public ExtrasScreen {
 protected:
  CExtraGalleryIllust* OpenView() {
    Start({kGalleryRow, {}});
    SetSecretItem(0);
    Open();
    gallery_ = dynamic_cast<CExtraGallery*>(OpenPage(0));
    if (!gallery_) return nullptr;
    // The gallery opens on picture 0, which item 0 has unlocked. The 40 frames let the picture
    // load and the view begin to read the pad.
    Press({kOk}, 40);
    return dynamic_cast<CExtraGalleryIllust*>(gallery_->GetItem(0));
  }
  // One frame with the buttons held.
  void Hold(u32 buttons) {
    pad_->buttons = buttons;
    Frame();
  }
  CExtraGallery* gallery_ = nullptr;
};

TEST_F(PictureView, ZoomLevelsStopAtTheirEnds) {
  CExtraGalleryIllust* view = OpenView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetLevel(), 1);
  struct Step {
    u32 button;
    s16 level;
  };
  // L1 enlarges and R1 reduces, over the levels 0 to 2. A press at either end leaves the level as
  // it is.
  const Step steps[] = {{kL1, 2}, {kL1, 2}, {kR1, 1}, {kR1, 0}, {kR1, 0}, {kL1, 1}};
  for (const Step& s : steps) {
    Press({s.button}, 6);
    EXPECT_EQ(view->GetLevel(), s.level);
  }
}

TEST_F(PictureView, HeldScrollingSpeedsUpToSixteenAndFallsBackByAHalf) {
  CExtraGalleryIllust* view = OpenView();
  ASSERT_NE(view, nullptr);
  Press({kL1}, 6);  // level 2: room to scroll right
  ASSERT_EQ(view->GetLevel(), 2);
  // The pad is read a frame after it is sampled: the first step comes with the first frame the
  // view sees the direction held.
  f32 x = view->GetScrollX();
  for (int i = 0; i < 3 && view->GetScrollX() == x; ++i) Hold(kRight);
  EXPECT_FLOAT_EQ(view->GetScrollX() - x, 1.0f);
  x = view->GetScrollX();
  // Each frame adds 2 to the speed until the limit: 15 + 2 would be 17 and is held at 16.
  const f32 steps[] = {3, 5, 7, 9, 11, 13, 15, 16, 16};
  for (f32 step : steps) {
    Hold(kRight);
    EXPECT_FLOAT_EQ(view->GetScrollX() - x, step);
    x = view->GetScrollX();
  }
  // The release is also seen a little later than it is made, so up to three frames pass before the
  // speed falls for the first time.
  for (int i = 0; i < 3 && view->GetSpeed() == 16.0f; ++i) Hold(0);
  EXPECT_FLOAT_EQ(view->GetSpeed(), 15.5f);
  Hold(0);
  EXPECT_FLOAT_EQ(view->GetSpeed(), 15.0f);
  // From 15 it takes 28 frames at a half each to reach 1. The other frames show that it stops
  // there and does not go on to 0.
  Frames(40);
  EXPECT_FLOAT_EQ(view->GetSpeed(), 1.0f);
}

TEST_F(PictureView, ScrollingStaysWithinTheLevelsLimitsAndNotAtLevelZero) {
  CExtraGalleryIllust* view = OpenView();
  ASSERT_NE(view, nullptr);
  const f32 w = VdSystemGetScreenWidth(), h = VdSystemGetScreenHeight();
  struct Case {
    const char* what;
    u32 zoom;
    int level;
    f32 max_x, max_y;
  };
  // The limit is the picture's size at that level less the screen. On a 640 x 448 screen the full
  // size leaves 0 by 64 and the double size 640 by 576. The maximum with 0 covers a screen larger
  // than the picture.
  const Case cases[] = {
      {"full", 0, 1, std::max(0.0f, 640.0f - w), std::max(0.0f, 512.0f - h)},
      {"double", kL1, 2, 1280.0f - w, 1024.0f - h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.zoom) Press({c.zoom}, 6);
    ASSERT_EQ(view->GetLevel(), c.level);
    // At up to 16 pixels a frame, 120 frames go well beyond the limits, so the position has to be
    // held there by the view.
    for (int i = 0; i < 120; ++i) Hold(kRight | kDown);
    EXPECT_FLOAT_EQ(view->GetScrollX(), c.max_x);
    EXPECT_FLOAT_EQ(view->GetScrollY(), c.max_y);
    for (int i = 0; i < 120; ++i) Hold(kLeft | kUp);
    EXPECT_FLOAT_EQ(view->GetScrollX(), 0.0f);
    EXPECT_FLOAT_EQ(view->GetScrollY(), 0.0f);
    // Lets go of the directions before the next zoom press.
    Hold(0);
  }
  Press({kR1}, 6);
  Press({kR1}, 6);
  ASSERT_EQ(view->GetLevel(), 0);
  for (int i = 0; i < 10; ++i) Hold(kRight | kDown);
  EXPECT_FLOAT_EQ(view->GetScrollX(), 0.0f);
  EXPECT_FLOAT_EQ(view->GetScrollY(), 0.0f);
}

TEST_F(PictureView, CancelClosesTheViewAndReleasesThePicture) {
  CExtraGalleryIllust* view = OpenView();
  ASSERT_NE(view, nullptr);
  // The open view holds its picture once, so the cache cannot replace it while it shows.
  EXPECT_EQ(menu_->GetSlot(0).hold, 1);
  Press({kCancel}, 20);
  EXPECT_EQ(gallery_->GetItem(0), nullptr);
  // After closing, the slot is idle: the picture is kept but may now be replaced.
  EXPECT_EQ(menu_->GetSlot(0).state, EXTRA_SLOT_IDLE);
  EXPECT_TRUE(gallery_->CheckActive());
  // The first cancel closed only the view; the second goes to the gallery and leads back to the
  // main page.
  Press({kCancel}, 20);
  EXPECT_FALSE(gallery_->CheckActive());
  EXPECT_EQ(Main()->GetState(), 2);
}

TEST_F(PictureView, AMissingPictureStillOpensAndClosesTheView) {
  // Starts by itself and not through OpenView, since the picture's file has to be missing from the
  // disc.
  Start({kGalleryRow, {}}, {"ex_00100.tlx"});
  SetSecretItem(0);
  Open();
  auto* gallery = dynamic_cast<CExtraGallery*>(OpenPage(0));
  ASSERT_NE(gallery, nullptr);
  Press({kOk}, 40);
  auto* view = dynamic_cast<CExtraGalleryIllust*>(gallery->GetItem(0));
  ASSERT_NE(view, nullptr);
  // The file service gives up on the missing file after its retries; the view then reads the pad.
  for (int i = 0; i < 600 && view->GetState() != 3; ++i) Frame();
  ASSERT_EQ(view->GetState(), 3);
  // The view's rectangle for the picture was never made, and closing has to cope with that.
  EXPECT_EQ(view->GetRect(1), nullptr);
  EXPECT_NE(Errors().find("extras menu: no picture ex_00100.tlx."), std::string::npos);
  Press({kCancel}, 20);
  EXPECT_EQ(gallery->GetItem(0), nullptr);
}

// ---- movies ----

TEST_F(ExtrasScreen, MovieListWrapsAndLocksTheRowsPastTheOpenCount) {
  Start({kMovieRow, {1, 0, 0, 0}});  // six movies open
  Open();
  auto* movies = dynamic_cast<CExtraMovie*>(OpenPage(1));
  ASSERT_NE(movies, nullptr);
  ASSERT_TRUE(movies->CheckActive());
  EXPECT_EQ(movies->IsOpen(5), 1);
  EXPECT_EQ(movies->IsOpen(6), 0);
  EXPECT_EQ(movies->GetCurrentItem(), 0);
  // The window shows 29 .. 32, 0 .. 4; rows 1-7 faded in, locked ones at 127, the edges at 0.
  EXPECT_EQ(movies->WindowMovie(0), 29);
  EXPECT_EQ(movies->WindowMovie(8), 4);
  EXPECT_FLOAT_EQ(movies->GetName(29)->GetAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(movies->GetName(30)->GetAlpha(), 127.0f);
  EXPECT_FLOAT_EQ(movies->GetName(3)->GetAlpha(), 255.0f);
  EXPECT_FLOAT_EQ(movies->GetName(4)->GetAlpha(), 0.0f);
  // Up from the first movie wraps to the last, 32. Locked rows can be selected, just not played.
  Press({kUp}, 8);
  EXPECT_EQ(movies->GetCurrentItem(), 32);
  EXPECT_FLOAT_EQ(movies->GetName(32)->GetAlpha(), 255.0f);  // a locked current row
  Press({kOk}, 20);
  EXPECT_EQ(menu_->GetMode(), 4);  // locked: nothing plays
  Press({kDown}, 8);
  EXPECT_EQ(movies->GetCurrentItem(), 0);
  // Full alpha went with being the current row; once left, the locked name drops back.
  EXPECT_FLOAT_EQ(movies->GetName(32)->GetAlpha(), 127.0f);
}

TEST_F(ExtrasScreen, AChosenMovieIsReplayedAndTheMenuReopensOnIt) {
  Start({kMovieRow, {3, 0, 0, 0}});
  Open();
  ASSERT_NE(OpenPage(1), nullptr);
  Press({kDown, kDown}, 8);
  Press({kOk});
  ASSERT_TRUE(UntilProgram());
  GameSequence* program = Program();
  // The movie at index 2 plays as block 38.
  EXPECT_EQ(program->GetCurrentBlock(), 36 + 2);
  EXPECT_EQ(program->GetMode(), 0);
  // The pages are taken down while the replay runs, so pointers to them from before must not be
  // used again.
  EXPECT_EQ(menu_->GetRootFrame(), nullptr);
  // Ending the sequence by hand stands for a movie that has played out; the menu then builds its
  // pages anew.
  program->Kill();
  ASSERT_TRUE(UntilMainReads());
  // No button was pressed since: the menu opens the movie page by itself and puts the cursor back
  // on the movie played.
  auto* movies = dynamic_cast<CExtraMovie*>(Main()->GetItem(1));
  ASSERT_NE(movies, nullptr);
  Frames(30);
  EXPECT_TRUE(movies->CheckActive());
  EXPECT_EQ(movies->GetCurrentItem(), 2);
  EXPECT_EQ(Main()->GetCurrentItem(), 1);
  // Back on the main page, cancel closes the menu as usual.
  Press({kCancel}, 20);
  Press({kCancel});
  EXPECT_TRUE(UntilGone());
}

// ---- stage replay ----

class StagePage : public ExtrasScreen {
 protected:
  CExtraStage* OpenStage(const Unlocks& u) {
    Start(u);
    Open();
    return dynamic_cast<CExtraStage*>(OpenPage(2));
  }
};

TEST_F(StagePage, AChosenStageIsReplayedWithItsLevelAndCharacter) {
  // Four blocks cleared on three levels give four stages and a choice of level, and the bit adds
  // the second character.
  CExtraStage* page = OpenStage({kStageRow | kTwoChars, {4, 4, 4, 0}});
  ASSERT_NE(page, nullptr);
  // The page opens on its last row, the one that starts the replay. Above it are stage 0, level 1
  // and character 2, and the selectors use the same numbers.
  ASSERT_EQ(page->GetCurrentItem(), 3);
  Press({kUp}, 2);
  ASSERT_EQ(page->GetCurrentItem(), 2);
  // Character to its second value, then up and left for the lowest level, then up and twice right
  // for stage 2, and down again to the start row.
  Press({kRight}, 8);
  Press({kUp, kLeft}, 8);
  Press({kUp, kRight, kRight}, 8);
  Press({kDown, kDown, kDown}, 20);
  ASSERT_EQ(page->GetCurrentItem(), 3);
  u8 stage = 0, character = 0, level = 0;
  menu_->GetStageParam(&stage, &character, &level);
  EXPECT_EQ(stage, 2);
  EXPECT_EQ(character, 1);
  EXPECT_EQ(level, 0);
  Press({kOk});
  ASSERT_TRUE(UntilProgram());
  GameSequence* program = Program();
  EXPECT_EQ(program->GetMode(), 2);
  EXPECT_EQ(program->IsStageReplay(), 1);
  // The second character's blocks follow the replay offset.
  EXPECT_EQ(program->GetCurrentBlock(), scoreStageToBlockNo(2, 0) + GSEQ_SECOND_SET_REPLAY_OFFSET);
  // The level parameter is an index counted from the lowest play level, so that level is added to
  // get the one played.
  EXPECT_EQ(GetPlayingGameLevel(), scoreGetPlayLevelMinimum() + 0);
  EXPECT_EQ(GetPlayingPCNo(), 1);
  program->Kill();
  ASSERT_TRUE(UntilMainReads());
  Frames(40);
  auto* again = dynamic_cast<CExtraStage*>(Main()->GetItem(2));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->CheckActive());
  // The new page starts from the choices the menu kept, not from its defaults.
  EXPECT_EQ(again->GetSelector(0)->GetValue(), 2);
  EXPECT_EQ(again->GetSelector(2)->GetValue(), 1);
}

TEST_F(StagePage, OneCharacterSkipsTheCharacterRowAndTwoOfferTwoValues) {
  CExtraStage* page = OpenStage({kStageRow, {4, 0, 0, 0}});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetSelector(2), nullptr);
  Press({kUp}, 2);
  // Row 2 has no selector, so the cursor goes from 3 straight to 1 and back.
  EXPECT_EQ(page->GetCurrentItem(), 1);
  Press({kDown}, 2);
  EXPECT_EQ(page->GetCurrentItem(), 3);
  Press({kDown}, 2);
  EXPECT_EQ(page->GetCurrentItem(), 3);  // no wrap
  // The third up has no effect: 3, 1, 0, and then it stays at 0.
  Press({kUp, kUp, kUp}, 2);
  EXPECT_EQ(page->GetCurrentItem(), 0);
  TearDown();

  page = OpenStage({kStageRow | kTwoChars, {4, 0, 0, 0}});
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetSelector(2), nullptr);
  EXPECT_EQ(page->GetSelector(2)->GetCount(), 2);
  Press({kUp}, 2);
  EXPECT_EQ(page->GetCurrentItem(), 2);
}

TEST_F(StagePage, ValueEdgesAndTheLevelRule) {
  // Stages 0-3 selectable; the highest play level offered for a stage is the highest level
  // (from 2 up) whose cleared block reaches the stage's block, else level 1.
  CExtraStage* page = OpenStage({kStageRow, {4, 4, 2, 0}});
  ASSERT_NE(page, nullptr);
  const int lowest = scoreGetPlayLevelMinimum();
  CExtraSlideFrame* stage = page->GetSelector(0);
  CExtraSlideFrame* level = page->GetSelector(1);
  CExtraArrow* arrow = page->GetArrow();
  Press({kUp, kUp}, 2);  // the character row is skipped
  ASSERT_EQ(page->GetCurrentItem(), 0);
  EXPECT_EQ(stage->GetCount(), 4);
  struct Step {
    const char* what;
    std::initializer_list<u32> input;
    int stage, highest_level;
    int left_arrow, right_arrow;
  };
  // The steps run on from one another. The second right in the third step finds no stage past 3,
  // and three lefts return from there to 0.
  const Step steps[] = {
      {"left on the first stage does nothing", {kLeft}, 0, 2, 0, 1},
      {"stage 2: block 3 lies past level 2's clear", {kRight, kRight}, 2, 1, 1, 1},
      {"right on the last stage does nothing", {kRight, kRight}, 3, 1, 1, 0},
      {"back to stage 0", {kLeft, kLeft, kLeft}, 0, 2, 0, 1},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    Press(st.input, 6);
    EXPECT_EQ(stage->GetValue(), st.stage);
    // The selector counts the levels from the lowest to the highest offered, both included.
    EXPECT_EQ(level->GetCount(), st.highest_level - lowest + 1);
    EXPECT_EQ(arrow->IsOn(0), st.left_arrow);
    EXPECT_EQ(arrow->IsOn(1), st.right_arrow);
  }
  // The highest level chosen on stage 0, then stage 2: the level drops to the last allowed one.
  Press({kDown, kRight, kRight}, 6);
  // The value is an index from the lowest level, not the level itself.
  EXPECT_EQ(level->GetValue(), 2 - lowest);
  Press({kUp, kRight, kRight}, 6);
  EXPECT_EQ(level->GetCount(), 1 - lowest + 1);
  // The old choice lies past the shorter range, so it is pulled down to its last entry, and the
  // menu's own parameter below has to follow.
  EXPECT_EQ(level->GetValue(), 1 - lowest);
  u8 level_index = 0xFF;
  // Null may be passed for the values that are not wanted.
  menu_->GetStageParam(nullptr, nullptr, &level_index);
  EXPECT_EQ(level_index, 1 - lowest);
}

TEST_F(StagePage, TheExtraStageFixesLevelOneWithBothArrowsOff) {
  CExtraStage* page = OpenStage({kStageRow | kAllStages, {}});
  ASSERT_NE(page, nullptr);
  CExtraSlideFrame* stage = page->GetSelector(0);
  CExtraSlideFrame* level = page->GetSelector(1);
  EXPECT_EQ(stage->GetCount(), 17);
  Press({kUp, kUp}, 2);
  // Sixteen single steps lead from stage 0 to the last one at index 16.
  for (int i = 0; i < 16; ++i) Press({kRight}, 6);
  ASSERT_EQ(stage->GetValue(), 16);
  EXPECT_EQ(level->IsLocked(), 1);
  EXPECT_EQ(level->GetValue(), 1 - scoreGetPlayLevelMinimum());
  Press({kDown}, 8);
  ASSERT_EQ(page->GetCurrentItem(), 1);
  EXPECT_EQ(page->GetArrow()->IsOn(0), 0);
  EXPECT_EQ(page->GetArrow()->IsOn(1), 0);
  // Neither direction may move the locked value.
  Press({kLeft, kRight}, 8);
  EXPECT_EQ(level->GetValue(), 1 - scoreGetPlayLevelMinimum());
}

TEST_F(StagePage, TheScoreCardShowsTheBestRecordOfTheBlock) {
  // The records are written after Start has booted the game and before the page builds its first
  // card from them.
  Start({kStageRow, {4, 0, 0, 0}});
  *GetPointerToAreaRecord(scoreStageToBlockNo(1, 0)) = AreaRecord{1, 2, 3, 2, 1234};
  *GetPointerToAreaRecord(scoreStageToBlockNo(0, 0)) = AreaRecord{};
  // A saved rank outside the four marks draws no mark.
  *GetPointerToAreaRecord(scoreStageToBlockNo(2, 0)) = AreaRecord{0, 30, 0, 7, 99};
  Open();
  auto* page = dynamic_cast<CExtraStage*>(OpenPage(2));
  ASSERT_NE(page, nullptr);
  CExtraScoreCard* card = page->GetCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->GetStage(), 0);
  // A record of zeros has no rank mark.
  EXPECT_EQ(card->GetRankPart(), -1);
  // The time shows its zeros in full, two places for each part. The points leave leading places
  // blank but keep the last 0.
  const s16 zero_time[6] = {0, 0, 0, 0, 0, 0};
  const s16 zero_points[6] = {-1, -1, -1, -1, -1, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(card->GetTimeMap()[i].part, zero_time[i]) << i;
    EXPECT_EQ(card->GetPointMap()[i].part, zero_points[i]) << i;
  }
  Press({kUp, kUp, kRight}, 30);
  // Each change of stage makes a new card, so the pointer has to be fetched again.
  card = page->GetCard();
  ASSERT_EQ(card->GetStage(), 1);
  // The time 1, 2, 3 becomes 01 02 03, and the 1234 points below take four places behind two
  // blanks.
  const s16 time[6] = {0, 1, 0, 2, 0, 3};
  const s16 points[6] = {-1, -1, 1, 2, 3, 4};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(card->GetTimeMap()[i].part, time[i]) << i;
    EXPECT_EQ(card->GetPointMap()[i].part, points[i]) << i;
  }
  EXPECT_EQ(card->GetRankPart(), 2);
  Press({kRight}, 30);
  card = page->GetCard();
  ASSERT_EQ(card->GetStage(), 2);
  EXPECT_EQ(card->GetRankPart(), -1);
  // The second part of this record's time is 30, so its first digit is 3; the rest of the card is
  // filled in although the rank is not drawn.
  EXPECT_EQ(card->GetTimeMap()[2].part, 3);
}

TEST_F(StagePage, ALevelChangeReplacesTheCardAtOnceAndAStageChangeCrossfades) {
  CExtraStage* page = OpenStage({kStageRow, {4, 4, 4, 0}});
  ASSERT_NE(page, nullptr);
  Frames(20);
  struct Case {
    const char* what;
    std::initializer_list<u32> to_row;
    bool same_stage;
  };
  // The presses depend on where the cursor stands. From the start row one up reaches the level, as
  // the character row is skipped; in the second case one more up reaches the stage.
  const Case cases[] = {
      {"level changed: the old values vanish in a frame", {kUp}, true},
      {"stage changed: the old card fades over 15 frames", {kUp}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CExtraScoreCard* old = page->GetCard();
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(old->CheckActive());
    CD2DRectangle* time = old->GetRect(0);
    ASSERT_FLOAT_EQ(time->GetAlpha(), 255.0f);
    Press(c.to_row, 2);
    Press({kRight}, 6);
    CExtraScoreCard* next = page->GetCard();
    // The page points at the new card at once, while the old one lives on until it has left. That
    // is why its time rectangle can still be followed below.
    ASSERT_NE(next, old);
    EXPECT_EQ(next->GetStage() == old->GetStage(), c.same_stage);
    // The old card leaves once the new one starts drawing: its values go behind at once.
    for (int i = 0; i < 40 && time->GetPos().z < 5.0f; ++i) Frame();
    ASSERT_FLOAT_EQ(time->GetPos().z, 5.0f);
    // Seven frames fall within a fade of 15, so the old card is partly visible after a stage
    // change and already gone after a level change.
    Frames(7);
    if (c.same_stage) {
      EXPECT_FLOAT_EQ(time->GetAlpha(), 0.0f);
    } else {
      EXPECT_GT(time->GetAlpha(), 0.0f);
      EXPECT_LT(time->GetAlpha(), 255.0f);
    }
    // Lets the new card settle: the next case requires it to be active and at full alpha.
    Frames(30);
  }
}

TEST_F(StagePage, ACardWhoseBackgroundCannotBeLoadedComesWithoutIt) {
  Start({kStageRow, {4, 0, 0, 0}}, {"ex_00010.tlx"});
  Open();
  auto* page = dynamic_cast<CExtraStage*>(OpenPage(2));
  ASSERT_NE(page, nullptr);
  // The file service gives up on the missing file after its retries; the card then shows.
  ASSERT_TRUE(run_->RunUntil([&] { return page->GetCard() && page->GetCard()->CheckActive(); }, 600));
  // Rectangle 3 is the background and is left out; rectangle 0, the time, is there as usual.
  EXPECT_EQ(page->GetCard()->GetRect(3), nullptr);
  EXPECT_NE(page->GetCard()->GetRect(0), nullptr);
  EXPECT_NE(Errors().find("extras menu: no picture ex_00010.tlx."), std::string::npos);
  // A card without its background still allows the replay to start.
  Press({kOk});
  EXPECT_TRUE(UntilProgram());
}

TEST_F(StagePage, DecideWhileTheFirstCardLoadsDoesNothing) {
  Start({kStageRow, {4, 0, 0, 0}});
  Open();
  // Pressed without settle frames and not through OpenPage, whose 40 frames would pass the loading
  // that this test has to catch.
  Press({kDown, kDown, kOk});
  CExtraStage* page = nullptr;
  for (int i = 0; i < 60 && !(page && page->GetCard()); ++i) {
    Frame();
    page = dynamic_cast<CExtraStage*>(Main()->GetItem(2));
  }
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetCard(), nullptr);
  ASSERT_EQ(page->GetCurrentItem(), 3);
  // Decide pressed every other frame while the card's background loads.
  int presses = 0;
  // State 0 is the card still loading. The limit on presses keeps the loop from running for ever
  // if the card never finishes.
  while (page->GetCard()->GetState() == 0 && presses < 100) {
    // Switches between pressed and released, so that each press is a new one and not one long
    // hold.
    pad_->buttons = pad_->buttons ? 0 : kOk;
    presses += pad_->buttons ? 1 : 0;
    Frame();
  }
  pad_->buttons = 0;
  // Shows that at least one press fell into the loading time; without it the checks below would
  // prove nothing.
  EXPECT_GT(presses, 0);
  Frames(30);
  EXPECT_EQ(menu_->GetPadStatus(), 0);
  EXPECT_EQ(menu_->GetMode(), 4);
  // Once the card is there, decide starts the replay.
  Press({kOk});
  EXPECT_TRUE(UntilProgram());
}

}  // namespace

struct ShownCase {
  const char* what;
  u32 colour;
  size_t least;  // about half the placement's visible area (atlas cell edges blend with neighbours)
};

// Reads the displayed frame once and counts, for each colour, the pixels near it anywhere in the
// picture. The page name goes into the trace, as several pages are checked in one test.
void ExpectShown(const char* page, std::initializer_list<ShownCase> cases) {
  SCOPED_TRACE(page);
  gs::Image shown;
  ASSERT_TRUE(gs::ReadDisplay(&shown));
  for (const ShownCase& c : cases) EXPECT_GE(testsupport::PixelsNear(shown, c.colour), c.least) << c.what;
}

// The pages as the menu builds them, nothing placed by hand: each shows in its atlas colours in
// the displayed frame, also the pictures the pages move in depth (the gallery picture at 1.0, the
// score card's background moving in from -5).
TEST_F(ExtrasScreen, ThePagesShowInTheDisplayedFrame) {
  using namespace extra_layout;
  Start({kGalleryRow | kMovieRow | kStageRow, {4, 0, 0, 0}});
  SetSecretItem(0);
  Open();
  Frames(20);
  // Only a quarter of the background's 640 x 448 pixels is asked for, 71680, since the title and
  // the rows lie over it.
  ExpectShown("main page", {{"background", ratingfix::CellColour(CELL_MAIN_BG), 640u * 448 / 4},
                            {"title", ratingfix::CellColour(CELL_TITLE), 288u * 48 / 2},
                            {"first row", ratingfix::CellColour(CELL_MAIN_ITEM), 192u * 24 / 2}});

  OpenPage(2);
  Frames(30);
  ExpectShown("stage page", {{"card background", ratingfix::StageColour(0), 136u * 104 / 2},
                             {"item names", ratingfix::CellColour(CELL_ITEM_NAMES), 3u * 160 * 20 / 2},
                             {"game start", ratingfix::CellColour(CELL_GAME_START), 128u * 20 / 2}});
  Press({kCancel}, 40);

  // After the cancel the cursor is still on the stage row, so two steps up lead to the gallery
  // row.
  Press({kUp, kUp});
  Press({kOk}, 40);
  ExpectShown("gallery page", {{"frame", ratingfix::CellColour(CELL_SUB_FRAME), 576u * 304 / 8},
                               {"title", ratingfix::CellColour(CELL_TITLE_GALLERY), 160u * 24 / 2}});
  // Opens picture 0, which the secret item set at the start has unlocked.
  Press({kOk}, 40);
  ExpectShown("picture view", {{"picture", ratingfix::GalleryColour(0), 320u * 256 / 2}});
}
