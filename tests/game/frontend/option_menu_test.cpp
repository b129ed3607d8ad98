// The options screen with scripted pad input on the started game, with the fixture "option.bda"
// on the disc: the main page's settings written only through the exit row, the button page's
// codes, swaps, defaults and cancel, the screen position and colour picture pages, the deferred
// destruction, and the menu going on without its archive.
#include "game/frontend/option_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/comp_file.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sys_data.h"
#include "support/formats/rating_atlas_builder.h"
#include "support/formats/sound_builder.h"
#include "support/game/error_capture.h"
#include "support/game/stage_run.h"

namespace {

using Keys = std::array<u8, OPTM_ACTIONS>;
// Indexed by action, the value being the button code. The eight codes are distinct, and 6 and 9
// are held by no action, so a row moved to either of those has nothing to swap with.
constexpr Keys kDefaultKeys = {3, 0, 2, 1, 5, 7, 8, 4};
constexpr u32 kOk = iop::kPadCircle, kCancel = iop::kPadTriangle;
constexpr u32 kUp = iop::kPadUp, kDown = iop::kPadDown, kLeft = iop::kPadLeft, kRight = iop::kPadRight;

// Each test boots a game with Start, makes the menu with Open and drives it through Press, which
// holds buttons on pad_ and runs frames. menu_ is a plain pointer to a task in the game's task
// tree, which can go during a frame, so tests step with Frame here and not with run_->Frame();
// otherwise menu_ could dangle.
class OptionScreen : public testing::Test {
 protected:
  static fixture::ByteVec Bank() {
    return fixture::TltFile({fixture::ByteVec(64, 1), fixture::ByteVec(256, 2), {}}, fixture::TltInfoBytes(1, 40), 64);
  }
  // The ASSERT inside leaves this function, not the test that called it. The default arguments
  // give a complete disc, and a test turns off or replaces the one part it is about.
  void Start(bool archive = true, bool pictures = true, bool pages = true, fixture::ByteVec bank = Bank()) {
    bootfix::BootDisc disc;
    if (archive)
      disc.volume_files.push_back({"option.bda", archive_bytes_ ? *archive_bytes_ : ratingfix::OptionArchive(pictures, pages)});
    disc.volume_files.push_back({"se_stat_sys.tlt", std::move(bank)});
    run_ = std::make_unique<gametest::StageRun>(disc);
    ASSERT_TRUE(run_->started());
    pad_ = std::make_unique<gametest::HeldPad>();
    // The old capture has to go first. Assignment alone would construct the new one while the old
    // one still lived and then run the old one's destructor after it.
    errors_.reset();
    errors_ = std::make_unique<gametest::ErrorCapture>();
  }
  // Table tests also call this by hand after each case, so it runs again at the end of the test; a
  // reset of an empty pointer does nothing. menu_ keeps its old value and must not be used until
  // the next Open.
  void TearDown() override {
    pad_.reset();
    run_.reset();
    errors_.reset();
  }
  static std::string& Errors() { return gametest::ErrorCapture::Text(); }
  // Replaces the archive's bytes when set.
  std::optional<fixture::ByteVec> archive_bytes_;
  // Returns with the menu on the main page and ready for input. The task is not deleted here: it
  // leaves through its own exit or through Kill.
  void Open() {
    menu_ = new OptionMenu(run_->root());
    ASSERT_TRUE(Settle());
    ASSERT_EQ(menu_->GetPhase(), OPTM_PHASE_MAIN);
  }
  // Looks for the address among the root's direct children and never reads through menu_, which
  // may already point to a destroyed task.
  bool Alive() const {
    for (TlTask* t = run_->root()->GetChild(); t; t = t->GetNext()) {
      if (t == menu_) return true;
    }
    return false;
  }
  // Clears menu_ in the same frame that the task leaves the tree, so a null menu_ means the menu
  // has gone.
  void Frame() {
    run_->Frame();
    if (menu_ && !Alive()) menu_ = nullptr;
  }
  // Frames until the menu reads input (or has gone); false when it never does.
  bool Settle(int limit = 300) {
    // The state is tested before a frame is run, so a menu that is already waiting costs no frame.
    // A menu that has gone counts as settled, which lets Press end on the button that closes it.
    for (int i = 0; i < limit; ++i) {
      if (menu_ == nullptr) return true;
      const u32 phase = menu_->GetPhase(), step = menu_->GetStep();
      // The main and button pages take input in steps 0 and 1, the two picture pages in step 4.
      // Even in these steps the busy flag must be clear.
      const bool page = (phase == OPTM_PHASE_MAIN || phase == OPTM_PHASE_BUTTON) && (step == 0 || step == 1);
      const bool picture = (phase == OPTM_PHASE_POSITION || phase == OPTM_PHASE_COLOUR) && step == 4;
      if ((page || picture) && !menu_->CheckUserStatus(OPTM_BUSY)) return true;
      Frame();
    }
    return false;
  }
  // Each button held for one frame, released for one, then the menu left to settle.
  void Press(std::initializer_list<u32> buttons) {
    // The frame with no button makes the next press a new one; without it {kDown, kDown} would be
    // one long hold. If the menu fails to settle, the remaining buttons are not pressed.
    for (u32 b : buttons) {
      pad_->buttons = b;
      Frame();
      pad_->buttons = 0;
      Frame();
      ASSERT_TRUE(Settle());
    }
  }
  bool UntilGone() {
    // The bound of 300 frames turns a menu that never closes into a failed test instead of an
    // endless loop.
    for (int i = 0; i < 300 && menu_; ++i) Frame();
    return menu_ == nullptr;
  }
  static Keys CurrentKeys() {
    Keys k{};
    for (u8 a = 0; a < OPTM_ACTIONS; ++a) k[a] = GetConfigBtn(a);
    return k;
  }
  static void SetKeys(const Keys& k) {
    for (u8 a = 0; a < OPTM_ACTIONS; ++a) SetConfigBtn(a, k[a]);
  }
  // The button page opened from the main page's row 4.
  void OpenButtonPage() {
    // Counts on the cursor being on row 0 of the main page, as it is after Open: four downs reach
    // row 4 and decide opens the page.
    Press({kDown, kDown, kDown, kDown, kOk});
    ASSERT_EQ(menu_->GetPhase(), OPTM_PHASE_BUTTON);
    ASSERT_EQ(menu_->GetRow(), 0);
  }
  // The display position the GS reads (the first display environment).
  static std::pair<u64, u64> Display() {
    const sceGsDispEnv& d = gameSystem->GetDBuff()->disp[0];
    return {d.display.DX(), d.display.DY()};
  }

  std::unique_ptr<gametest::StageRun> run_;
  std::unique_ptr<gametest::HeldPad> pad_;
  std::unique_ptr<gametest::ErrorCapture> errors_;
  OptionMenu* menu_ = nullptr;
};

struct Stored {
  u32 subtitle, vibration, stereo;
  u8 voice;
};
// The three flags come back as masked bits, not as 0 or 1, so tests compare them with 0 or with
// the bit itself. The voice is a plain 0 or 1.
Stored Settings() {
  return {CheckSysDatStatus(SYSDAT_SUBTITLE), CheckSysDatStatus(SYSDAT_VIBRATION), CheckSysDatStatus(SYSDAT_STEREO),
          GetVoice()};
}
void SetSettings(bool on) {
  for (u32 bit : {SYSDAT_SUBTITLE, SYSDAT_VIBRATION, SYSDAT_STEREO}) {
    if (on) {
      SetSysDatStatus(bit);
    } else {
      ResetSysDatStatus(bit);
    }
  }
  SetVoice(on ? 1 : 0);
}

TEST_F(OptionScreen, CancelFromTheRowListWritesNothingEvenAfterEveryRowChanged) {
  Start();
  SetSettings(true);
  Open();
  // Each of rows 0-3: decide, right (the choice toggles), decide, then down to the next row.
  for (int row = 0; row < OPTM_SETTING_ROWS; ++row) {
    // Ends with a decide, so the cursor is back on the row list and the down that follows changes
    // rows. With the settings on, a row starts at choice 0, and right makes it 1, which stands for
    // off.
    Press({kOk, kRight, kOk});
    EXPECT_EQ(menu_->GetChoice(row), 1) << row;
    Press({kDown});
  }
  // Four downs have brought the cursor to row 4, outside any edit, so this cancel closes the menu
  // and drops the changed choices.
  Press({kCancel});
  ASSERT_TRUE(UntilGone());
  const Stored s = Settings();
  EXPECT_NE(s.subtitle, 0u);
  EXPECT_NE(s.vibration, 0u);
  EXPECT_NE(s.stereo, 0u);
  EXPECT_EQ(s.voice, 1);
}

TEST_F(OptionScreen, AValueCancelledInsideItsRowStaysShownAndIsWrittenByTheExitRow) {
  Start();
  SetSettings(true);
  Open();
  // Left from choice 0 wraps to 1, as the row has two values. The cancel ends the edit but does
  // not bring back choice 0.
  Press({kOk, kLeft, kCancel});  // row 0: subtitles on -> off, cancel inside the row
  EXPECT_EQ(menu_->GetChoice(0), 1);
  DrawEasySprite* items = menu_->GetMainItems();
  VdPolygonVertex corner{};
  f32 w = 0, h = 0;
  ASSERT_EQ(items->GetDrawRect(menu_->GetMainItemCell(9), &corner, &w, &h), 1);
  EXPECT_EQ(corner.col.r, 200);  // the "off" cell is the one shown, grey once no row is lit
  EXPECT_NE(Settings().subtitle, 0u);  // not written yet
  // Up from row 0 wraps to row 7, the exit row, where decide writes the choices and closes the
  // menu.
  Press({kUp});
  EXPECT_EQ(menu_->GetRow(), 7);
  Press({kOk});
  ASSERT_TRUE(UntilGone());
  EXPECT_EQ(Settings().subtitle, 0u);
  EXPECT_NE(Settings().vibration, 0u);
}

TEST_F(OptionScreen, TheSoundOutputSavedThroughTheExitRowSetsOrClearsTheStereoBit) {
  struct Case {
    const char* what;
    bool stereo_before;
    u32 stereo_after;
  };
  const Case cases[] = {
      {"stereo changed to mono", true, 0},
      {"mono changed to stereo", false, SYSDAT_STEREO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    SetSettings(c.stereo_before);
    Open();
    // Three downs reach row 3, the sound output; decide, right, decide toggles it, and four more
    // downs reach the exit row 7.
    Press({kDown, kDown, kDown, kOk, kRight, kOk, kDown, kDown, kDown, kDown});
    ASSERT_EQ(menu_->GetRow(), 7);
    Press({kOk});
    ASSERT_TRUE(UntilGone());
    EXPECT_EQ(CheckSysDatStatus(SYSDAT_STEREO), c.stereo_after);
    // Ends this case's game before the next Start, which would otherwise construct a second
    // StageRun while the first still existed.
    TearDown();
  }
}

TEST_F(OptionScreen, RowsWrapAtBothEnds) {
  Start();
  Open();
  Press({kUp});
  EXPECT_EQ(menu_->GetRow(), 7);
  EXPECT_EQ(menu_->GetHelpId(), 2000008u);
  Press({kDown});
  EXPECT_EQ(menu_->GetRow(), 0);
}

// The menu counts the calls: the first three answer 0, the fourth and later ones 1. No frame runs
// between the calls here, so the count does not depend on frames.
TEST_F(OptionScreen, QueryDestroyAnswersOneFromItsFourthCall) {
  Start();
  Open();
  std::vector<int> answers;
  for (int i = 0; i < 5; ++i) answers.push_back(menu_->QueryDestroy());
  EXPECT_EQ(answers, (std::vector<int>{0, 0, 0, 1, 1}));
  menu_->Kill();
  EXPECT_TRUE(UntilGone());
}

TEST_F(OptionScreen, GoesOnWithoutItsArchiveOrItsPicturesReportingOnce) {
  struct Case {
    const char* what;
    bool archive, pictures;
    std::optional<fixture::ByteVec> bytes;  // the archive's own bytes
    const char* report;
  };
  fixture::ByteVec damaged = ratingfix::OptionArchive(true, true);
  // Inverting the byte changes it whatever its value was, so the tag can no longer match.
  damaged[COMP_TAG_OFFSET] ^= 0xFF;  // the "B Data" tag
  const Case cases[] = {
      {"no option.bda", false, false, {}, "option menu: no picture archive option.bda."},
      {"no option.tlx in it", true, false, {}, "option menu: no pictures option.tlx."},
      // A damaged archive is named as refused, once, as well.
      {"damaged option.bda", true, true, damaged, "option.bda was refused (damaged data)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    archive_bytes_ = c.bytes;
    Start(c.archive, c.pictures);
    SetSettings(true);
    Open();
    EXPECT_EQ(menu_->GetMainItems(), nullptr);
    const std::string& e = Errors();
    // Equal first and last positions mean at most one report. Both are npos when there is none, so
    // the next check is needed as well.
    EXPECT_EQ(e.find(c.report), e.rfind(c.report));
    EXPECT_NE(e.find(c.report), std::string::npos);
    // The page still works: row 0 changed and saved through the exit row.
    Press({kOk, kRight, kOk, kUp, kOk});
    ASSERT_TRUE(UntilGone());
    EXPECT_EQ(CheckSysDatStatus(SYSDAT_SUBTITLE), 0u);
    TearDown();
  }
}

// On this page rows 0-5 edit actions 0-5, row 6 is the lock-on mode, rows from 7 edit the action
// one below their number, row 9 is the exit and row 10 the defaults. A code is compared when its
// edit ends: going 3, 4, 5 passes action 7's code 4 untouched, then action 4, which held 5,
// receives 3.
TEST_F(OptionScreen, ButtonPageEdges) {
  struct Case {
    const char* what;
    Keys before;
    u8 lock_before;
    std::vector<u32> input;  // on the button page, from row 0
    Keys after;
    u8 lock_after;
    int row_after;
  };
  const Keys d = kDefaultKeys;
  const Case cases[] = {
      {"action 0 from 3 to 0 swaps with action 1", d, 0, {kOk, kLeft, kLeft, kLeft, kOk}, {0, 3, 2, 1, 5, 7, 8, 4}, 0, 0},
      {"3 to 4 to 5 compares only the final 5", d, 0, {kOk, kRight, kRight, kOk}, {5, 0, 2, 1, 3, 7, 8, 4}, 0, 0},
      {"cancel inside a row keeps the code and swaps", d, 0, {kOk, kRight, kRight, kCancel}, {5, 0, 2, 1, 3, 7, 8, 4}, 0,
       0},
      {"right on 9 gives 0", {9, 0, 2, 1, 5, 7, 8, 4}, 0, {kOk, kRight, kOk}, {0, 9, 2, 1, 5, 7, 8, 4}, 0, 0},
      {"left on 0 gives 9", {0, 1, 2, 3, 4, 5, 6, 7}, 0, {kOk, kLeft, kOk}, {9, 1, 2, 3, 4, 5, 6, 7}, 0, 0},
      {"the lock-on row toggles", d, 0, {kDown, kDown, kDown, kDown, kDown, kDown, kOk, kRight, kOk}, d, 1, 6},
      {"the lock-on row toggles back", d, 1, {kDown, kDown, kDown, kDown, kDown, kDown, kOk, kLeft, kOk}, d, 0, 6},
      {"row 7 edits action 6", d, 0, {kUp, kUp, kUp, kUp, kOk, kRight, kOk}, {3, 0, 2, 1, 5, 7, 9, 4}, 0, 7},
      {"up from row 0 lands on the defaults row", d, 0, {kUp}, d, 0, 10},
      {"defaults", {1, 2, 3, 4, 5, 6, 7, 8}, 1, {kUp, kOk}, d, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    SetKeys(c.before);
    SetLockOnMode(c.lock_before);
    Open();
    OpenButtonPage();
    // Press takes an initializer list, which cannot be made from a vector, so the buttons go in
    // one by one.
    for (u32 b : c.input) Press({b});
    EXPECT_EQ(CurrentKeys(), c.after);
    EXPECT_EQ(GetLockOnMode(), c.lock_after);
    EXPECT_EQ(menu_->GetRow(), c.row_after);
    TearDown();
  }
}

// The codes start as 1 to 8 with lock-on mode 1, unlike the defaults, so restored, default and
// edited results differ. In the last case action 0 goes from 1 to 2 and action 1 takes the 1; two
// ups then go from row 0 to 10 to 9, the exit row.
TEST_F(OptionScreen, ButtonPageLeftByItsRowsKeepsOrRestores) {
  struct Case {
    const char* what;
    std::vector<u32> input;
    Keys after;
    u8 lock_after;
  };
  const Case cases[] = {
      {"cancel on the row list restores all codes and the lock-on mode",
       {kOk, kRight, kOk, kDown, kDown, kDown, kDown, kDown, kDown, kOk, kRight, kOk, kCancel},
       {1, 2, 3, 4, 5, 6, 7, 8},
       1},
      {"defaults then exit keep the defaults", {kUp, kOk, kUp, kOk}, kDefaultKeys, 0},
      {"exit keeps an edit", {kOk, kRight, kOk, kUp, kUp, kOk}, {2, 1, 3, 4, 5, 6, 7, 8}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    SetKeys({1, 2, 3, 4, 5, 6, 7, 8});
    SetLockOnMode(1);
    Open();
    OpenButtonPage();
    for (u32 b : c.input) Press({b});
    EXPECT_EQ(menu_->GetPhase(), OPTM_PHASE_MAIN);
    // The button page returns to row 0 of the main page, not to the row 4 it was opened from; the
    // picture pages return to their own row.
    EXPECT_EQ(menu_->GetRow(), 0);
    EXPECT_EQ(CurrentKeys(), c.after);
    EXPECT_EQ(GetLockOnMode(), c.lock_after);
    TearDown();
  }
}

TEST_F(OptionScreen, ButtonPageHelpLineFollowsTheRowAndTheLockOnEdit) {
  Start();
  SetLockOnMode(1);
  Open();
  OpenButtonPage();
  EXPECT_EQ(menu_->GetHelpId(), 2000011u);
  Press({kDown, kDown, kDown, kDown, kDown, kDown});
  EXPECT_EQ(menu_->GetHelpId(), 2000017u);
  Press({kOk});
  // While the lock-on row is edited the help line follows the value, 2000019 for mode 1 and
  // 2000018 for mode 0. That is why row 7 continues at 2000020.
  EXPECT_EQ(menu_->GetHelpId(), 2000019u);
  Press({kRight});
  EXPECT_EQ(menu_->GetHelpId(), 2000018u);
  Press({kDown});  // nothing while editing
  EXPECT_EQ(menu_->GetRow(), 6);
  Press({kOk, kDown});
  EXPECT_EQ(menu_->GetHelpId(), 2000020u);
}

TEST_F(OptionScreen, PositionPageLimitsMovesAtOnceAndRestoresOnCancel) {
  Start();
  SetScreenH(0);
  SetScreenV(0);
  // Puts the zero offsets on the display before base is read, so the later differences are
  // measured from offset 0.
  ApplyScreenOffset();
  const auto base = Display();
  Open();
  Press({kDown, kDown, kDown, kDown, kDown, kOk});
  ASSERT_EQ(menu_->GetPhase(), OPTM_PHASE_POSITION);
  EXPECT_NE(menu_->GetPagePackage(), nullptr);
  EXPECT_EQ(menu_->GetHelpId(), 2000009u);
  struct Step {
    u32 button;
    s8 h, v;
  };
  // h and v are the offsets reached after the step, not the change it makes: right gives (1, 0),
  // down then (1, 1), and left and up lead back to (0, 0).
  const Step steps[] = {{kRight, 1, 0}, {kDown, 1, 1}, {kLeft, 0, 1}, {kUp, 0, 0}};
  for (const Step& s : steps) {
    pad_->buttons = s.button;
    // The frame that moves the offset also moves the display: 8 units an H step, 2 a V step.
    for (int i = 0; i < 3 && (GetScreenH() != s.h || GetScreenV() != s.v); ++i) Frame();
    // Checked with the button still held, in the frame where the offset changed: after the first
    // right, DX must be base plus 8 and DY unchanged.
    EXPECT_EQ(Display().first, base.first + 8 * s.h);
    EXPECT_EQ(Display().second, base.second + 2 * s.v);
    pad_->buttons = 0;
    Frame();
    // Checked again after the release, so a press that moved the picture by more than one step
    // would fail here.
    EXPECT_EQ(GetScreenH(), s.h);
    EXPECT_EQ(GetScreenV(), s.v);
  }
  // Both offsets stop at -16 and 16. Twenty ups from 0 are four more than needed, and forty downs
  // from -16 are eight more than the 32 steps to the other end.
  for (int i = 0; i < 20; ++i) Press({kUp});
  EXPECT_EQ(GetScreenV(), -16);
  for (int i = 0; i < 40; ++i) Press({kDown});
  EXPECT_EQ(GetScreenV(), 16);
  for (int i = 0; i < 20; ++i) Press({kLeft});
  EXPECT_EQ(GetScreenH(), -16);
  for (int i = 0; i < 40; ++i) Press({kRight});
  EXPECT_EQ(GetScreenH(), 16);
  Press({kCancel});
  EXPECT_EQ(menu_->GetPhase(), OPTM_PHASE_MAIN);
  EXPECT_EQ(menu_->GetRow(), 5);
  EXPECT_EQ(menu_->GetPagePackage(), nullptr);
  EXPECT_EQ(GetScreenH(), 0);
  EXPECT_EQ(GetScreenV(), 0);
  EXPECT_EQ(Display(), base);
}

// Both offsets start away from 0, so a page that cleared them would show. On the position page two
// rights take H from 3 to 5 and one up takes V from -3 to -4; on the colour page the same buttons
// move nothing.
TEST_F(OptionScreen, PicturePagesLeftByDecideOrCancel) {
  struct Case {
    const char* what;
    int row;
    std::vector<u32> input;  // on the page
    s8 h, v;
  };
  const Case cases[] = {
      {"position page, decide keeps the moves", 5, {kRight, kRight, kUp, kOk}, 5, -4},
      {"colour page, cancel leaves the offsets", 6, {kRight, kUp, kCancel}, 3, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    SetScreenH(3);
    SetScreenV(-3);
    Open();
    for (int i = 0; i < c.row; ++i) Press({kDown});
    Press({kOk});
    EXPECT_EQ(menu_->GetHelpId(), c.row == 5 ? 2000009u : 2000010u);
    for (u32 b : c.input) Press({b});
    EXPECT_EQ(menu_->GetPhase(), OPTM_PHASE_MAIN);
    EXPECT_EQ(menu_->GetRow(), c.row);
    EXPECT_EQ(GetScreenH(), c.h);
    EXPECT_EQ(GetScreenV(), c.v);
    TearDown();
  }
}

TEST_F(OptionScreen, PositionPageWorksWithoutItsPictureReportingIt) {
  Start(true, true, false);
  SetScreenV(0);
  Open();
  for (int visit = 0; visit < 2; ++visit) {
    Press({kDown, kDown, kDown, kDown, kDown, kOk});
    ASSERT_EQ(menu_->GetPhase(), OPTM_PHASE_POSITION);
    EXPECT_EQ(menu_->GetPagePackage(), nullptr);
    Press({kDown, kOk});
    ASSERT_EQ(menu_->GetPhase(), OPTM_PHASE_MAIN);
    // Leaving the page puts the cursor on row 5, so five ups bring it back to row 0 for the next
    // visit's five downs.
    Press({kUp, kUp, kUp, kUp, kUp});
  }
  // Each visit moves V down by one and keeps it with decide, so two visits give 0 + 1 + 1 = 2.
  EXPECT_EQ(GetScreenV(), 2);
  const std::string report = "option menu: no picture option_pos.tlx.";
  EXPECT_NE(Errors().find(report), std::string::npos);
  EXPECT_EQ(Errors().find(report), Errors().rfind(report));  // once for both visits
}

TEST_F(OptionScreen, ATruncatedSoundBankIsRefusedAndTheMenuGoesOn) {
  fixture::ByteVec bank = Bank();
  // Half the bytes remain, so the bank's data ends early; the refusal must leave the main page
  // usable up to its exit row.
  bank.resize(bank.size() / 2);
  Start(true, true, true, bank);
  Open();
  EXPECT_NE(Errors().find("se_stat_sys.tlt was refused"), std::string::npos);
  Press({kUp, kOk});
  EXPECT_TRUE(UntilGone());
}

TEST_F(OptionScreen, AKeptSoundBankStaysWithTheFileService) {
  Start();
  void* kept = nullptr;
  const s32 id = FileLoadRequestKeepInfo("/data", "se_stat_sys.tlt", &kept);
  ASSERT_GE(id, 0);
  // The load has to be complete before the menu opens, so that the menu meets a bank the file
  // service already holds.
  ASSERT_TRUE(run_->RunUntil([&] { return CheckFileLoadEnd(static_cast<u32>(id)) == 1; }, 100));
  ASSERT_NE(kept, nullptr);
  Open();
  Press({kUp, kOk});
  ASSERT_TRUE(UntilGone());
  // The menu has gone by now, and the block must still be a valid heap block: closing the menu may
  // not free a bank that was loaded and kept before it.
  EXPECT_TRUE(CheckValidHeap(kept));
  void* again = nullptr;
  // A new request for the kept file answers -2 instead of a request id and hands back the same
  // address, so the service still has its record of the bank.
  EXPECT_EQ(FileLoadRequest("/data", "se_stat_sys.tlt", &again), -2);
  EXPECT_EQ(again, kept);
}

}  // namespace
