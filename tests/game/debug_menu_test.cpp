// The debug menu and the debug task menus driven by a held controller and read from the debug
// screen: opening and leaving, the rows without a program, the stage start and the return, the
// system data editor's key screen, block records and character row, the debug display switches.
#include "game/debug_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/debug_task.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/stage/stage_main.h"
#include "game_fixture.h"
#include "iop/input_source.h"
#include "support/game/stage_run.h"

namespace {

class DebugMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<gametest::StageRun>();
    ASSERT_TRUE(run_->started());
    iop::SetInputSource(&pad_);
    ScreenRecorder::Install();
    SetDebugPrintOFF(1);
    // The controller is found and set up over the first frames.
    for (int i = 0; i < 60; ++i) run_->Frame();
  }
  void TearDown() override {
    ScreenRecorder::Remove();
    pad_.buttons = 0;
    run_.reset();
  }
  void Press(u32 buttons, int times = 1) {
    for (int i = 0; i < times; ++i) run_->Press(&pad_, buttons);
  }
  // The debug screen of one more frame.
  std::string Screen() {
    ScreenRecorder::Text().clear();
    run_->Frame();
    return ScreenRecorder::Text();
  }
  static std::string At(int column, int row, const std::string& text) {
    return std::to_string(16 * column) + "," + std::to_string(16 * row) + ":" + text + ";";
  }
  bool Shows(int column, int row, const std::string& text) { return Screen().find(At(column, row, text)) != std::string::npos; }
  template <typename T>
  T* Child(TlTask* parent) {
    for (TlTask* t = parent->GetChild(); t; t = t->GetNext()) {
      if (T* c = dynamic_cast<T*>(t); c && !(c->GetCondition() & TL_TASK_KILLED)) return c;
    }
    return nullptr;
  }
  // The task menu, opened from the debug menu.
  DebugTaskTervan* OpenTaskMenu() {
    menu_ = new DebugMenu(run_->root());
    run_->Frame();
    Press(iop::kPadCircle);
    return Child<DebugTaskTervan>(menu_);
  }
  // The system data editor at the top list.
  DebugTaskTervanSystemData* OpenSystemData() {
    DebugTaskTervan* t = OpenTaskMenu();
    if (!t) return nullptr;
    Press(iop::kPadDown, DEBUG_TERVAN_SYSTEM_ROW);
    Press(iop::kPadCircle);
    return Child<DebugTaskTervanSystemData>(t);
  }

  gametest::HeldPad pad_;
  std::unique_ptr<gametest::StageRun> run_;
  DebugMenu* menu_ = nullptr;
};

TEST_F(DebugMenuTest, OkOpensTheTaskMenuAndCancelLeavesEachInTurn) {
  auto* menu = new DebugMenu(run_->root());
  const u32 id = menu->GetId();
  std::string s = Screen();
  EXPECT_NE(s.find(At(1, 2, " >Press [O] to Menu")), std::string::npos) << s;
  EXPECT_NE(s.find(At(1, 5, "[X] to Back")), std::string::npos) << s;
  Press(iop::kPadCircle);
  EXPECT_EQ(menu->GetMode(), DEBUG_MENU_WAIT);
  DebugTaskTervan* t = Child<DebugTaskTervan>(menu);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetId(), menu->GetSubTaskId());
  s = Screen();
  // The menu waits without a line; the task menu shows its twelve rows.
  EXPECT_EQ(s.find("Press [O] to Menu"), std::string::npos) << s;
  const char* rows[DEBUG_TERVAN_ROWS] = {"  >NULL", "   NULL", "   NULL", "   NULL",   "   NULL",       "   NULL",
                                         "   NULL", "   NULL", "   NULL", "   SYSTEM", "   MAIN DEBUG", "   AREA SELECT"};
  for (int i = 0; i < DEBUG_TERVAN_ROWS; ++i) EXPECT_NE(s.find(At(1, 2 + i, rows[i])), std::string::npos) << i << s;
  EXPECT_NE(s.find(At(1, 16, "[X] to Back")), std::string::npos) << s;
  // Up from the first row wraps to the last.
  Press(iop::kPadUp);
  EXPECT_EQ(t->GetCursor(), DEBUG_TERVAN_ROWS - 1);
  EXPECT_TRUE(Shows(1, 13, "  >AREA SELECT"));
  // Cancel ends the task menu, the menu comes back; cancel again ends the menu.
  Press(iop::kPadCross);
  EXPECT_EQ(Child<DebugTaskTervan>(menu), nullptr);
  EXPECT_EQ(menu->GetMode(), DEBUG_MENU_SELECT);
  EXPECT_TRUE(Shows(1, 2, " >Press [O] to Menu"));
  Press(iop::kPadCross);
  EXPECT_EQ(run_->root()->Search(id, nullptr), nullptr);
}

TEST_F(DebugMenuTest, RowsWithoutAProgramAcceptOkWithoutEffect) {
  DebugTaskTervan* t = OpenTaskMenu();
  ASSERT_NE(t, nullptr);
  for (int row = 0; row < DEBUG_TERVAN_SYSTEM_ROW; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(t->GetCursor(), row);
    Press(iop::kPadCircle);
    EXPECT_EQ(t->GetMode(), DEBUG_MENU_SELECT);
    EXPECT_EQ(t->GetChild(), nullptr);
    Press(iop::kPadDown);
  }
}

TEST_F(DebugMenuTest, AreaSelectStartsTheStageTaskInItsDebugModeAndReturnsWhenItIsGone) {
  DebugTaskTervan* t = OpenTaskMenu();
  ASSERT_NE(t, nullptr);
  SetGameStatus(0x40000000u | 0x00010000u | 0x8000u | 0x4u);
  Press(iop::kPadUp);
  Press(iop::kPadCircle);
  EXPECT_EQ(t->GetMode(), DEBUG_MENU_WAIT);
  StageMain* m = Child<StageMain>(t);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetStartMode(), STAGE_START_DEBUG);
  EXPECT_EQ(t->GetSubTaskId(), m->GetId());
  // The upper sixteen bits are cleared, the debug display switches kept.
  EXPECT_EQ(CheckGameStatus(0xFFFFFFFFu), 0x8000u | 0x4u);
  // The stage's own debug menu: "Back" is one up from its first item.
  Press(iop::kPadUp);
  Press(iop::kPadCircle);
  ASSERT_TRUE(run_->RunUntil([&] { return t->GetMode() == DEBUG_MENU_SELECT; }, 60));
  EXPECT_EQ(Child<StageMain>(t), nullptr);
  EXPECT_TRUE(Shows(1, 13, "  >AREA SELECT"));
}

TEST_F(DebugMenuTest, TheKeyScreenNeverLeavesTwoActionsOnOneButton) {
  DebugTaskTervanSystemData* d = OpenSystemData();
  ASSERT_NE(d, nullptr);
  // Up from the first row wraps: six ups reach "KEY CONFIG" (row 21).
  Press(iop::kPadUp, 6);
  EXPECT_EQ(d->GetCursor(), DEBUG_SYS_KEY_CONFIG);
  Press(iop::kPadCircle);
  ASSERT_EQ(d->GetLevel(), 1);
  std::string s = Screen();
  EXPECT_NE(s.find(At(1, 3, "--- KEY CONFIG ---")), std::string::npos) << s;
  // The defaults: ZAP O, SHOOT SQUARE, DASH X, JUMP TRIANGLE, MAGIC R1, LOCKON L1, SELTARGET R3,
  // BACKCAMERA L2; R2 and L3 are free.
  const char* names[8] = {"ZAP", "SHOOT", "DASH", "JUMP", "MAGIC", "LOCKON", "SELTARGET", "BACKCAMERA"};
  const char* buttons[8] = {"O", "SQUARE", "X", "TRIANGLE", "R1", "L1", "R3", "L2"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_NE(s.find(At(1, 5 + i, std::string(i == 0 ? ">" : " ") + names[i])), std::string::npos) << i;
    EXPECT_NE(s.find(At(15, 5 + i, buttons[i])), std::string::npos) << i;
  }
  const struct Case {
    const char* name;
    int moves;  // downs to the action from the previous one
    u32 key;    // left or right
    std::array<u8, 8> want;
  } cases[] = {
      // ZAP from O (3) to L2 (4), which BACKCAMERA held: BACKCAMERA gets O.
      {"onto a held button", 0, iop::kPadRight, {4, 0, 2, 1, 5, 7, 8, 3}},
      // ZAP back: L2 to O, which BACKCAMERA holds again: they swap back.
      {"back", 0, iop::kPadLeft, {3, 0, 2, 1, 5, 7, 8, 4}},
      // SELTARGET from R3 (8) to L3 (9), held by none: only SELTARGET changes.
      {"onto a free button", 6, iop::kPadRight, {3, 0, 2, 1, 5, 7, 9, 4}},
      // SELTARGET from L3 wraps to SQUARE (0), which SHOOT held: SHOOT gets L3.
      {"wrapping onto a held button", 0, iop::kPadRight, {3, 9, 2, 1, 5, 7, 0, 4}},
      // SHOOT (two up) from L3 down to R3 (8), held by none.
      {"left onto a free button", -5, iop::kPadLeft, {3, 8, 2, 1, 5, 7, 0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.moves > 0) Press(iop::kPadDown, c.moves);
    if (c.moves < 0) Press(iop::kPadUp, -c.moves);
    Press(c.key);
    std::array<u8, 8> got{};
    for (u8 a = 0; a < 8; ++a) got[a] = GetConfigBtn(a);
    EXPECT_EQ(got, c.want);
    std::array<u8, 8> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  }
  // Cancel returns to the top list.
  Press(iop::kPadCross);
  EXPECT_EQ(d->GetLevel(), 0);
}

TEST_F(DebugMenuTest, ABlockRecordsHighScoreWrapsAtBothEndsOfItsRange) {
  DebugTaskTervanSystemData* d = OpenSystemData();
  ASSERT_NE(d, nullptr);
  Press(iop::kPadUp, 5);
  EXPECT_EQ(d->GetCursor(), DEBUG_SYS_AREA_RECORD);
  Press(iop::kPadCircle);
  ASSERT_EQ(d->GetLevel(), 1);
  // Left from the first field wraps to the high score; down to record 1.
  Press(iop::kPadLeft);
  EXPECT_EQ(d->GetField(), 4);
  Press(iop::kPadDown);
  AreaRecord* r = GetPointerToAreaRecord(1);
  ASSERT_NE(r, nullptr);
  *r = {12, 34, 567, 3, 65535};
  EXPECT_TRUE(Shows(1, 6, ">[01]  12:  34:  567  Rank:S >Hi:65535"));
  EXPECT_TRUE(Shows(1, 5, " [00]  00:  00:  000  Rank:C  Hi:0"));
  const struct {
    u32 key;
    u32 want;
  } steps[] = {{iop::kPadR1, 0}, {iop::kPadL1, 65535}, {iop::kPadL1, 65534}, {iop::kPadR1, 65535}};
  for (const auto& s : steps) {
    Press(s.key);
    EXPECT_EQ(r->score, s.want);
  }
  // The other fields stay.
  EXPECT_EQ(r->min, 12);
  EXPECT_EQ(r->frac, 567);
  EXPECT_EQ(r->rank, 3);
  // Rank, one field left: 3 wraps up to 0.
  Press(iop::kPadLeft);
  Press(iop::kPadR1);
  EXPECT_EQ(r->rank, 0);
  EXPECT_TRUE(Shows(1, 6, ">[01]  12:  34:  567 >Rank:C  Hi:65535"));
}

// What the record editor and the last block row write is what the scoring writes, so a save
// made after an edit passes the card's check at the next start-up and is never called broken.
TEST_F(DebugMenuTest, ASaveMadeAfterEditingRecordsAndTheLastBlockPassesTheCardsCheck) {
  DebugTaskTervanSystemData* d = OpenSystemData();
  ASSERT_NE(d, nullptr);
  Press(iop::kPadUp, 5);
  ASSERT_EQ(d->GetCursor(), DEBUG_SYS_AREA_RECORD);
  Press(iop::kPadCircle);
  AreaRecord* r = GetPointerToAreaRecord(0);
  ASSERT_NE(r, nullptr);
  *r = {};
  // Down from 0 wraps each time field to its largest value: 59 minutes, 59 seconds, 99 hundredths.
  for (int field = 0; field < 4; ++field) {
    Press(iop::kPadL1);
    Press(iop::kPadRight);
  }
  EXPECT_EQ(r->min, 59);
  EXPECT_EQ(r->sec, 59);
  EXPECT_EQ(r->frac, 99);
  EXPECT_EQ(r->rank, 3);
  Press(iop::kPadR1);  // the score; then the time fields up from their largest wrap to 0
  Press(iop::kPadRight);
  Press(iop::kPadR1);
  EXPECT_EQ(r->min, 0);
  Press(iop::kPadL1);
  SystemData* sys = GetPointerToGameSys();
  EXPECT_EQ(CheckSystemDataSound(*sys), 0u);
  Press(iop::kPadCross);
  ASSERT_EQ(d->GetLevel(), 0);
  while (d->GetCursor() != DEBUG_SYS_BLOCK) Press(iop::kPadDown);
  // From a block without a sheet or the last one, right comes to 0 and left to a block with one.
  for (u8 start : {u8{255}, u8{200}, u8{70}, u8{69}, u8{1}}) {
    for (u32 key : {iop::kPadRight, iop::kPadLeft}) {
      SCOPED_TRACE(std::to_string(start) + (key == iop::kPadRight ? " right" : " left"));
      SetLastBlock(start);
      Press(key);
      EXPECT_EQ(CheckSystemDataSound(*sys), 0u) << int(GetLastBlock());
    }
  }
  const struct {
    u8 start;
    u32 key;
    u8 want;
  } steps[] = {{68, iop::kPadRight, 70}, {70, iop::kPadRight, 0}, {71, iop::kPadLeft, 70}, {70, iop::kPadLeft, 68}};
  for (const auto& k : steps) {
    SetLastBlock(k.start);
    Press(k.key);
    EXPECT_EQ(GetLastBlock(), k.want) << int(k.start);
  }
  SetLastBlock(0);
  Press(iop::kPadRight);
  EXPECT_EQ(GetLastBlock(), 1);
}

TEST_F(DebugMenuTest, TheCharacterRowStepsOnlyBetweenTheFirstTwo) {
  DebugTaskTervanSystemData* d = OpenSystemData();
  ASSERT_NE(d, nullptr);
  Press(iop::kPadDown, 4);
  EXPECT_EQ(d->GetCursor(), 4);
  const struct {
    u8 start;
    u32 key;
    u8 want;
    const char* shown;
  } cases[] = {
      {0, iop::kPadRight, 1, ">LAST CHARA     SELVAREN"},
      {1, iop::kPadRight, 0, ">LAST CHARA     DALKOVA"},
      {0, iop::kPadLeft, 1, ">LAST CHARA     SELVAREN"},
      {1, iop::kPadLeft, 0, ">LAST CHARA     DALKOVA"},
      // The third name is shown but never stepped to; from it right wraps to 0, left comes to 1.
      {2, iop::kPadRight, 0, ">LAST CHARA     DALKOVA"},
      {2, iop::kPadLeft, 1, ">LAST CHARA     SELVAREN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    SetPCNo(c.start);
    Press(c.key);
    EXPECT_EQ(GetPCNo(), c.want);
    EXPECT_TRUE(Shows(1, 8, c.shown));
  }
  SetPCNo(2);
  EXPECT_TRUE(Shows(1, 8, ">LAST CHARA     KAI VORENSO"));
  // The labels and values of the top list.
  SetLanguage(1);
  const std::string s = Screen();
  EXPECT_NE(s.find(At(1, 2, "<SYSTEM DATA> R1:Check X:Back")), std::string::npos) << s;
  EXPECT_NE(s.find(At(1, 5, " (LANG)TEXT     ENG")), std::string::npos) << s;
  EXPECT_NE(s.find(At(1, 30, " (DEBUG)SPELL   X")), std::string::npos) << s;
}

TEST_F(DebugMenuTest, LeftAndRightChangeEachTopRowWithinItsRange) {
  DebugTaskTervanSystemData* d = OpenSystemData();
  ASSERT_NE(d, nullptr);
  SetLanguage(5);
  SetVoice(0);
  SetGameLevel(3);
  SetLastBlock(0);
  ResetSysDatStatus(0xFFFFFFFFu);
  const u8 hardware = GetHardLanguage();
  struct Case {
    int row;
    u32 key;
    const char* shown;  // the row after the key
  };
  const Case cases[] = {
      {0, iop::kPadRight, nullptr},  // the console's language: nothing changes
      {1, iop::kPadRight, "(LANG)TEXT     JAP"},    // 5 wraps up to 0
      {1, iop::kPadLeft, "(LANG)TEXT     SPA"},
      {2, iop::kPadLeft, "(LANG)VOICE    SPA"},    // 0 wraps down to 5
      {3, iop::kPadRight, "LAST GAMELEVEL EASY"},  // 3 wraps up to 0
      {3, iop::kPadLeft, "LAST GAMELEVEL SUPER"},
      {5, iop::kPadLeft, "LAST BLOCK     0"},      // left stops at 0
      {5, iop::kPadRight, "LAST BLOCK     1"},
  };
  const char* languages[] = {" JAP", " ENG", " FRN", " ITL", " GER", " SPA"};
  ASSERT_LT(hardware, 6);
  const std::string hardware_row = std::string("(LANG)HARDWARE") + languages[hardware];
  for (const Case& c : cases) {
    const std::string shown = c.shown ? c.shown : hardware_row;
    SCOPED_TRACE(shown);
    while (d->GetCursor() != c.row) Press(iop::kPadDown);
    Press(c.key);
    EXPECT_NE(Screen().find(At(1, 4 + c.row, ">" + shown)), std::string::npos);
  }
  EXPECT_EQ(GetHardLanguage(), hardware);
  EXPECT_EQ(GetLanguage(), 5);
  EXPECT_EQ(GetVoice(), 5);
  EXPECT_EQ(GetGameLevel(), 3);
  // Right wraps the last block after 255.
  SetLastBlock(255);
  Press(iop::kPadRight);
  EXPECT_EQ(GetLastBlock(), 0);
  // Each switch row toggles its bit of the status word and nothing else.
  const struct {
    int row;
    u32 bit;
  } switches[] = {{6, 0x80000000u}, {7, 0x40000000u}, {8, 0x20000000u}, {9, 0x10000000u}, {10, 0x8000000u},
                  {11, 0x80000u},   {12, 0x8000u},    {13, 0x4000u},    {14, 0x2000u},    {15, 0x1000u},
                  {16, 0x400u},     {17, 0x800u},     {18, 0x200u},     {19, 0x100u},     {20, 0x80u},
                  {25, 0x40u},      {26, 0x10u}};
  for (const auto& w : switches) {
    SCOPED_TRACE(w.row);
    while (d->GetCursor() != w.row) Press(iop::kPadDown);
    ResetSysDatStatus(0xFFFFFFFFu);
    const std::string label = kDebugSysRows[w.row].label;
    EXPECT_NE(Screen().find(At(1, 4 + w.row, ">" + label + " X")), std::string::npos);
    Press(iop::kPadRight);
    EXPECT_EQ(CheckSysDatStatus(0xFFFFFFFFu), w.bit);
    EXPECT_NE(Screen().find(At(1, 4 + w.row, ">" + label + " O")), std::string::npos);
    Press(iop::kPadLeft);
    EXPECT_EQ(CheckSysDatStatus(0xFFFFFFFFu), 0u);
  }
  // R1 recomputes the unlock bits: the special menu comes back on.
  Press(iop::kPadR1);
  EXPECT_NE(CheckSysDatStatus(0x8000u), 0u);
  // OK on a row without a sub-screen stays at the top list.
  Press(iop::kPadCircle);
  EXPECT_EQ(d->GetLevel(), 0);
}

TEST_F(DebugMenuTest, SecretItemsToggleInColumnsOf25AndLevelsStepTheirClearedBlock) {
  DebugTaskTervanSystemData* d = OpenSystemData();
  ASSERT_NE(d, nullptr);
  Press(iop::kPadUp, 4);
  ASSERT_EQ(d->GetCursor(), DEBUG_SYS_SECRET_ITEM);
  Press(iop::kPadCircle);
  ASSERT_EQ(d->GetLevel(), 1);
  for (s16 i = 0; i < 128; ++i) ResetSecretItem(i);
  // Up from item 0 wraps to 127: column 5, row 5 + 2.
  Press(iop::kPadUp);
  EXPECT_EQ(d->GetSubCursor(), 127);
  Press(iop::kPadRight);
  EXPECT_EQ(CheckSecretItem(127), 1);
  std::string s = Screen();
  EXPECT_NE(s.find(At(1, 3, "--- SECRET ITEM ---")), std::string::npos);
  EXPECT_NE(s.find(At(41, 7, ">127 O")), std::string::npos) << s;
  EXPECT_NE(s.find(At(1, 5, " 000 X")), std::string::npos);
  EXPECT_NE(s.find(At(9, 5, " 025 X")), std::string::npos);
  EXPECT_NE(s.find(At(1, 29, " 024 X")), std::string::npos);
  Press(iop::kPadLeft);
  EXPECT_EQ(CheckSecretItem(127), 0);
  // The level screen: one row down in the top list.
  Press(iop::kPadCross);
  Press(iop::kPadDown);
  Press(iop::kPadCircle);
  ASSERT_EQ(d->GetCursor(), DEBUG_SYS_LEVEL_CLEAR);
  for (u8 l = 0; l < 4; ++l) GetPointerToGameSys()->clear_block[l] = 0;
  Press(iop::kPadDown, 2);
  Press(iop::kPadLeft);  // HARD: 0 wraps down to 23
  EXPECT_EQ(CheckClearBlock(2), 23);
  Press(iop::kPadLeft);
  EXPECT_EQ(CheckClearBlock(2), 22);
  Press(iop::kPadRight);
  s = Screen();
  EXPECT_NE(s.find(At(1, 3, "--- LEVEL INFO ---")), std::string::npos);
  EXPECT_NE(s.find(At(1, 5, " EASY   [0]")), std::string::npos) << s;
  EXPECT_NE(s.find(At(1, 7, ">HARD   [23]")), std::string::npos) << s;
  EXPECT_NE(s.find(At(1, 8, " SUPER  [0]")), std::string::npos) << s;
  Press(iop::kPadRight);
  EXPECT_EQ(CheckClearBlock(2), 0);
}

TEST_F(DebugMenuTest, EachDebugDisplayRowTogglesItsGameStatusBit) {
  DebugTaskTervan* t = OpenTaskMenu();
  ASSERT_NE(t, nullptr);
  Press(iop::kPadDown, DEBUG_TERVAN_MAIN_DEBUG_ROW);
  Press(iop::kPadCircle);
  DebugTaskTervanMainDebug* m = Child<DebugTaskTervanMainDebug>(t);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(Shows(1, 3, "[DEBUG INFO DISPLAY FLAG]"));
  const struct {
    const char* label;
    u32 bit;
  } rows[DEBUG_FLAG_ROWS] = {
      {"CPU DMA VALUE      ", 0x8000}, {"FILELOAD WATCH     ", 0x4000}, {"ADX TRACK          ", 0x2000},
      {"HEAPSIZE           ", 0x1000}, {"LIB WARNING        ", 0x10},   {"LIB WARNING ALWAYS ", 0x80},
      {"LAST LOADED FILE   ", 0x400},  {"TEXTURE RATE       ", 0x40},   {"TEXTURE RATE ALWAYS", 0x20},
      {"LIB BUFFER         ", 0x800},  {"SE REQUEST         ", 0x8},    {"PC POSITON AND ROT ", 0x4},
      {"SOUND PORT         ", 0x2},    {"SOUND MASTERVOLUME ", 0x1},
  };
  ResetGameStatus(0xFFFFFFFFu);
  for (int i = 0; i < DEBUG_FLAG_ROWS; ++i) {
    SCOPED_TRACE(rows[i].label);
    EXPECT_EQ(m->GetCursor(), i);
    EXPECT_TRUE(Shows(2, 5 + i, std::string(">") + rows[i].label + " X"));
    Press(iop::kPadRight);
    EXPECT_EQ(CheckGameStatus(0xFFFFFFFFu), rows[i].bit);
    EXPECT_TRUE(Shows(2, 5 + i, std::string(">") + rows[i].label + " O"));
    Press(iop::kPadLeft);
    EXPECT_EQ(CheckGameStatus(0xFFFFFFFFu), 0u);
    Press(iop::kPadDown);
  }
  EXPECT_EQ(m->GetCursor(), 0);
  Press(iop::kPadCross);
  EXPECT_EQ(Child<DebugTaskTervanMainDebug>(t), nullptr);
  EXPECT_EQ(t->GetMode(), DEBUG_MENU_SELECT);
}

}  // namespace
