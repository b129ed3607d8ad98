// The debug task menus: stage start, the system data editor with its sub-screens and the debug
// display switches of the game status word.
#include "game/debug_task.h"

#include "game/etc_util.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/stage/stage_main.h"
#include "game/sys_data.h"

// Runs a small tree of debug menus on the pad and the column text printer: one menu starts the
// others or a stage, one edits the system data, and one toggles bits of the game status word. Main
// handles input and Draw prints the current state. A parent keeps the id of the task it started
// and waits until Search no longer finds it. The editors have no working copy: a change goes
// straight into the live data through its accessors, so leaving a screen undoes nothing. Cursors
// and most values step through DebugWrapStep, and several tables are indexed by those cursors, so
// row order and count matter.
const char* const kDebugTervanRows[DEBUG_TERVAN_ROWS] = {
    "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "SYSTEM", "MAIN DEBUG", "AREA SELECT",
};

// The kind selects how _Change edits and _DrawTop prints a row; bit is used by status rows alone.
// Main and Draw compare the row index with DEBUG_SYS_KEY_CONFIG and its fellows, so those screen
// rows must stay at the matching positions.
const DebugSysRow kDebugSysRows[DEBUG_SYS_ROWS] = {
    {"(LANG)HARDWARE", DEBUG_SYS_HARD_LANGUAGE, 0},
    {"(LANG)TEXT    ", DEBUG_SYS_LANGUAGE, 0},
    {"(LANG)VOICE   ", DEBUG_SYS_VOICE, 0},
    {"LAST GAMELEVEL", DEBUG_SYS_LEVEL, 0},
    {"LAST CHARA    ", DEBUG_SYS_CHARA, 0},
    {"LAST BLOCK    ", DEBUG_SYS_BLOCK, 0},
    {"SUBTITLE      ", DEBUG_SYS_STATUS, 0x80000000u},
    {"VIBRATION     ", DEBUG_SYS_STATUS, 0x40000000u},
    {"STEREO        ", DEBUG_SYS_STATUS, 0x20000000u},
    {"SYNCH 50Hz    ", DEBUG_SYS_STATUS, 0x10000000u},
    {"PAL           ", DEBUG_SYS_STATUS, 0x8000000u},
    {"CONTINUE      ", DEBUG_SYS_STATUS, 0x80000u},
    {"SPECIAL       ", DEBUG_SYS_STATUS, 0x8000u},
    {"GALLERY       ", DEBUG_SYS_STATUS, 0x4000u},
    {"MOVIE         ", DEBUG_SYS_STATUS, 0x2000u},
    {"STAGESEL      ", DEBUG_SYS_STATUS, 0x1000u},
    {"SELVAREN      ", DEBUG_SYS_STATUS, 0x400u},
    {"KAI VORENSO   ", DEBUG_SYS_STATUS, 0x800u},
    {"EXSTAGE       ", DEBUG_SYS_STATUS, 0x200u},
    {"HARD          ", DEBUG_SYS_STATUS, 0x100u},
    {"SUPER         ", DEBUG_SYS_STATUS, 0x80u},
    {"KEY CONFIG    ", DEBUG_SYS_SCREEN, 0},
    {"AREA RECORD   ", DEBUG_SYS_SCREEN, 0},
    {"SECRET ITEM   ", DEBUG_SYS_SCREEN, 0},
    {"LEVEL CLEAR   ", DEBUG_SYS_SCREEN, 0},
    {"(DEBUG)NOLIFE ", DEBUG_SYS_STATUS, 0x40u},
    {"(DEBUG)SPELL  ", DEBUG_SYS_STATUS, 0x10u},
};

// Indexed by the button number that GetConfigBtn returns, so the order is part of the data's
// meaning. The action names below are indexed by action in the same way.
const char* const kDebugButtonNames[DEBUG_BUTTON_NAMES] = {"SQUARE", "TRIANGLE", "X",  "O",  "L2",
                                                          "R1",     "R2",       "L1", "R3", "L3"};
const char* const kDebugActionNames[8] = {"ZAP", "SHOOT", "DASH", "JUMP", "MAGIC", "LOCKON", "SELTARGET", "BACKCAMERA"};
// The largest values the scoring itself writes (a time is capped at 59:59.99), so that a save made
// after an edit passes the card's check at the next start-up.
const u32 kDebugRecordFieldMax[DEBUG_RECORD_FIELDS] = {59, 59, 99, 3, 65535};

// The cursor picks a row and the row supplies its bit, so rows can be reordered without changing
// which switch they control.
const DebugFlagRow kDebugFlagRows[DEBUG_FLAG_ROWS] = {
    {"CPU DMA VALUE      ", 0x8000}, {"FILELOAD WATCH     ", 0x4000}, {"ADX TRACK          ", 0x2000},
    {"HEAPSIZE           ", 0x1000}, {"LIB WARNING        ", 0x10},   {"LIB WARNING ALWAYS ", 0x80},
    {"LAST LOADED FILE   ", 0x400},  {"TEXTURE RATE       ", 0x40},   {"TEXTURE RATE ALWAYS", 0x20},
    {"LIB BUFFER         ", 0x800},  {"SE REQUEST         ", 0x8},    {"PC POSITON AND ROT ", 0x4},
    {"SOUND PORT         ", 0x2},    {"SOUND MASTERVOLUME ", 0x1},
};

namespace {

// Sets the wrap limit for the language rows as well as the size of the name table, so a new
// language needs both its name and this count.
constexpr int kLanguages = 6;
const char* const kLanguageNames[kLanguages] = {" JAP", " ENG", " FRN", " ITL", " GER", " SPA"};
constexpr int kLevels = 4;
const char* const kLevelNames[kLevels] = {" EASY", " NORMAL", " HARD", " SUPER"};
// The row steps the character between 0 and 1 only; the display knows a third.
constexpr u32 kCharaMax = 1;
const char* const kCharaNames[3] = {" DALKOVA", " SELVAREN", " KAI VORENSO"};
const char* const kRankNames[4] = {"C", "B", "A", "S"};
const char* const kLevelClearForms[kLevels] = {"%sEASY   [%d]", "%sNORMAL [%d]", "%sHARD   [%d]", "%sSUPER  [%d]"};
constexpr u32 kClearBlockMax = 23;

// A name of a table by a value read from the system data, which may hold anything: none outside
// the table.
template <int N>
const char* NameOf(const char* const (&names)[N], u32 v) {
  // v is unsigned, so this one comparison covers all values outside the table.
  return v < static_cast<u32>(N) ? names[v] : "";
}

const char* Mark(bool on) { return on ? ">" : " "; }
const char* OnOff(bool on) { return on ? " O" : " X"; }

// -1, 0 or +1 from the menu's up and down.
int UpDown() { return CheckPadDown(0) ? 1 : CheckPadUp(0) ? -1 : 0; }
// Right wins when both directions are reported, as down does for UpDown.
int LeftRight() { return CheckPadRight(0) ? 1 : CheckPadLeft(0) ? -1 : 0; }

// The cursor may be of any integer type. It runs from 0 to rows - 1, and with no key pressed it is
// left alone.
template <typename T>
void MoveCursor(T* cursor, int rows) {
  if (const int d = UpDown()) *cursor = static_cast<T>(DebugWrapStep(static_cast<u32>(*cursor), rows - 1, d));
}

}  // namespace

// With max 3, up takes 2 to 3 and 3 to 0, and down takes 0 to 3. A value already out of range,
// such as 9, goes to 0 on up and to 3 on down, so one step repairs it. A dir of 0 changes nothing.
u32 DebugWrapStep(u32 value, u32 max, int dir) {
  if (dir > 0) return value >= max ? 0 : value + 1;
  if (dir < 0) return value == 0 ? max : value > max ? max : value - 1;
  return value;
}

// --- the task menu ---

void DebugTaskTervan::Main() {
  // Returning from a started task goes through START, so one call passes before the pad is read
  // again.
  switch (_mode) {
    case DEBUG_MENU_START:
      _mode = DEBUG_MENU_SELECT;
      break;
    case DEBUG_MENU_SELECT:
      // The cursor moves before the OK test, so a press of both in one call starts the row moved
      // to.
      MoveCursor(&_cursor, DEBUG_TERVAN_ROWS);
      if (CheckPadOK(0)) {
        _Start();
      } else if (CheckPadCancel(0)) {
        Kill();
      }
      break;
    case DEBUG_MENU_WAIT:
      if (!Search(_sub_id, this)) {
        _sub_active = 0;
        _mode = DEBUG_MENU_START;
      }
      break;
    default:
      break;
  }
}

void DebugTaskTervan::_Start() {
  TlTask* sub = nullptr;
  switch (_cursor) {
    case DEBUG_TERVAN_SYSTEM_ROW: sub = new DebugTaskTervanSystemData(this); break;
    case DEBUG_TERVAN_MAIN_DEBUG_ROW: sub = new DebugTaskTervanMainDebug(this); break;
    case DEBUG_TERVAN_AREA_SELECT_ROW: {
      // The status word is cleared before the stage task is created, so display switches set
      // earlier in the main debug menu have to be set again.
      ClearGameStatus();
      s16 stage, area, block;
      GetCrntStage(&stage, &area, &block);
      sub = new StageMain(this, stage, area, block, STAGE_START_DEBUG, nullptr);
      break;
    }
    // Leaves _mode at SELECT with no task recorded, so OK on such a row has no effect.
    default: return;  // the rows without a program
  }
  _sub_active = 1;
  // Kept for Main's Search; the pointer itself is not stored, because the started task may end by
  // itself.
  _sub_id = sub->GetId();
  _mode = DEBUG_MENU_WAIT;
}

void DebugTaskTervan::Draw() {
  if (_mode != DEBUG_MENU_SELECT) return;
  for (int i = 0; i < DEBUG_TERVAN_ROWS; ++i)
    DebugPrintColumn(1, 2 + i, "%s%s", i == _cursor ? "  >" : "   ", kDebugTervanRows[i]);
  DebugPrintColumn(1, 16, "[X] to Back");
}

// --- the system data editor ---

void DebugTaskTervanSystemData::Main() {
  // Runs before the level is looked at, so R1 reaches CheckSpecialMenu from the list and from the
  // screens alike.
  if (CheckPadR1(0, 0)) CheckSpecialMenu();
  if (_level == 0) {
    _TopInput();
    return;
  }
  // Cancel inside a screen returns to the list and ends this call; otherwise the same press could
  // also reach _TopInput and kill the task.
  if (CheckPadCancel(0)) {
    _level = 0;
    return;
  }
  // _cursor still names the list row that opened the screen, because the screens move only
  // _sub_cursor.
  switch (_cursor) {
    case DEBUG_SYS_KEY_CONFIG: _KeyConfigInput(); break;
    case DEBUG_SYS_AREA_RECORD: _RecordInput(); break;
    case DEBUG_SYS_SECRET_ITEM: _SecretInput(); break;
    case DEBUG_SYS_LEVEL_CLEAR: _LevelInput(); break;
    default: _level = 0; break;
  }
}

void DebugTaskTervanSystemData::_TopInput() {
  MoveCursor(&_cursor, DEBUG_SYS_ROWS);
  // Left and right act on the row the cursor has just moved to.
  if (const int d = LeftRight()) _Change(d);
  if (CheckPadCancel(0)) {
    Kill();
  } else if (CheckPadOK(0) && kDebugSysRows[_cursor].kind == DEBUG_SYS_SCREEN) {
    _level = 1;
    // The screens have 8, 24, 128 and 4 rows, so an index left from one, say 100 in the secret
    // items, would be out of range in another.
    _sub_cursor = 0;
    _field = 0;
  }
}

// Rows of a kind without a case, the hardware language and the screen rows, ignore left and right.
void DebugTaskTervanSystemData::_Change(int dir) {
  const DebugSysRow& row = kDebugSysRows[_cursor];
  switch (row.kind) {
    // The limit is the count less one: from the last language, 5, a step right gives 0.
    case DEBUG_SYS_LANGUAGE: SetLanguage(static_cast<u8>(DebugWrapStep(GetLanguage(), kLanguages - 1, dir))); break;
    case DEBUG_SYS_VOICE: SetVoice(static_cast<u8>(DebugWrapStep(GetVoice(), kLanguages - 1, dir))); break;
    case DEBUG_SYS_LEVEL: SetGameLevel(static_cast<u8>(DebugWrapStep(GetGameLevel(), kLevels - 1, dir))); break;
    case DEBUG_SYS_CHARA: SetPCNo(static_cast<u8>(DebugWrapStep(GetPCNo(), kCharaMax, dir))); break;
    case DEBUG_SYS_BLOCK: {
      // Steps over the blocks that have a sheet: left stops at 0, right wraps to 0 after the last.
      // Only blocks the card's check accepts are written, so a save made after an edit loads.
      u8 b = GetLastBlock();
      // b is a u8, so after 255 it becomes 0, and that ends the search even when no later block
      // qualifies.
      if (dir > 0) {
        do ++b;
        while (b != 0 && !CheckLastBlockSound(b));
      } else {
        // b is lowered inside the test, so the loop ends on the block just checked, or on 0 once
        // nothing is left below.
        while (b > 0 && !CheckLastBlockSound(--b)) {
        }
      }
      SetLastBlock(b);
      break;
    }
    // Both directions flip the bit; dir does not matter here.
    case DEBUG_SYS_STATUS:
      if (CheckSysDatStatus(row.bit))
        ResetSysDatStatus(row.bit);
      else
        SetSysDatStatus(row.bit);
      break;
    default: break;
  }
}

void DebugTaskTervanSystemData::_KeyConfigInput() {
  MoveCursor(&_sub_cursor, 8);
  const int d = LeftRight();
  if (!d) return;
  const u8 action = static_cast<u8>(_sub_cursor);
  const u8 old = GetConfigBtn(action);
  const u8 next = static_cast<u8>(DebugWrapStep(old, DEBUG_BUTTON_NAMES - 1, d));
  // The action that held the new button takes the old one: no two actions share a button.
  u8 other = 0;
  // The other action is served first with the old button. If action 0 has button 2 and action 3
  // has button 3, a step right on action 0 leaves action 3 with 2 and action 0 with 3.
  if (CheckConfigBtnDuplicate(action, next, &other)) SetConfigBtn(other, old);
  SetConfigBtn(action, next);
}

// Up and down choose the record, left and right the field, and R1 or L1 raises or lowers the value
// in place.
void DebugTaskTervanSystemData::_RecordInput() {
  MoveCursor(&_sub_cursor, 24);
  if (const int d = LeftRight()) _field = static_cast<s16>(DebugWrapStep(static_cast<u32>(_field), DEBUG_RECORD_FIELDS - 1, d));
  const int step = CheckPadR1(0, 1) ? 1 : CheckPadL1(0, 1) ? -1 : 0;
  AreaRecord* r = GetPointerToAreaRecord(_sub_cursor);
  if (!step || !r) return;
  // Limits are looked up by field, so the order of kDebugRecordFieldMax must follow the cases
  // below. Seconds at 59 go to 0 on a step up, with no carry into the minutes.
  const u32 max = kDebugRecordFieldMax[_field];
  switch (_field) {
    case 0: r->min = static_cast<u16>(DebugWrapStep(r->min, max, step)); break;
    case 1: r->sec = static_cast<u16>(DebugWrapStep(r->sec, max, step)); break;
    case 2: r->frac = static_cast<u16>(DebugWrapStep(r->frac, max, step)); break;
    case 3: r->rank = static_cast<u16>(DebugWrapStep(r->rank, max, step)); break;
    default: r->score = DebugWrapStep(r->score, max, step); break;
  }
}

void DebugTaskTervanSystemData::_SecretInput() {
  // The 128 items form one sequence for the cursor, although _DrawSecrets lays them out in several
  // columns; up from item 0 reaches 127.
  MoveCursor(&_sub_cursor, 128);
  // Either direction toggles the item.
  if (!LeftRight()) return;
  if (CheckSecretItem(_sub_cursor))
    ResetSecretItem(_sub_cursor);
  else
    SetSecretItem(_sub_cursor);
}

void DebugTaskTervanSystemData::_LevelInput() {
  MoveCursor(&_sub_cursor, kLevels);
  const int d = LeftRight();
  if (!d) return;
  const u8 level = static_cast<u8>(_sub_cursor);
  // From a stored 5, right gives 6 and goes through SetClearBlock, while left gives 4 and takes
  // the direct write.
  const u8 next = static_cast<u8>(DebugWrapStep(CheckClearBlock(level), kClearBlockMax, d));
  // SetClearBlock only ever raises the record; a step down (or the wrap from 23 to 0) is written
  // in place, so that the screen steps both ways as it shows.
  if (next > CheckClearBlock(level)) {
    SetClearBlock(level, next);
  } else if (SystemData* sys = GetPointerToGameSys()) {
    // level comes from a cursor limited to 0 to 3. Without system data the step is dropped.
    sys->clear_block[level] = next;
  }
}

void DebugTaskTervanSystemData::Draw() {
  DebugPrintColumn(1, 2, "<SYSTEM DATA> R1:Check X:Back");
  if (_level == 0) {
    _DrawTop();
    return;
  }
  switch (_cursor) {
    case DEBUG_SYS_KEY_CONFIG: _DrawKeyConfig(); break;
    case DEBUG_SYS_AREA_RECORD: _DrawRecords(); break;
    case DEBUG_SYS_SECRET_ITEM: _DrawSecrets(); break;
    case DEBUG_SYS_LEVEL_CLEAR: _DrawLevels(); break;
    default: break;
  }
}

void DebugTaskTervanSystemData::_DrawTop() {
  for (int i = 0; i < DEBUG_SYS_ROWS; ++i) {
    const DebugSysRow& row = kDebugSysRows[i];
    // Must live as long as shown, which may point into it until the print below. Rows of the
    // screen kind leave it empty and print their label alone.
    char value[16] = "";
    const char* shown = value;
    switch (row.kind) {
      case DEBUG_SYS_HARD_LANGUAGE: shown = NameOf(kLanguageNames, GetHardLanguage()); break;
      case DEBUG_SYS_LANGUAGE: shown = NameOf(kLanguageNames, GetLanguage()); break;
      case DEBUG_SYS_VOICE: shown = NameOf(kLanguageNames, GetVoice()); break;
      case DEBUG_SYS_LEVEL: shown = NameOf(kLevelNames, GetGameLevel()); break;
      case DEBUG_SYS_CHARA: shown = NameOf(kCharaNames, GetPCNo()); break;
      // The block is shown as a plain number, so it needs the buffer; the other kinds point shown
      // at fixed text.
      case DEBUG_SYS_BLOCK: std::snprintf(value, sizeof value, " %d", GetLastBlock()); break;
      case DEBUG_SYS_STATUS: shown = OnOff(CheckSysDatStatus(row.bit) != 0); break;
      default: break;
    }
    DebugPrintColumn(1, 4 + i, i == _cursor ? ">%s%s" : " %s%s", row.label, shown);
  }
}

void DebugTaskTervanSystemData::_DrawKeyConfig() {
  DebugPrintColumn(1, 3, "--- KEY CONFIG ---");
  for (int i = 0; i < 8; ++i) {
    DebugPrintColumn(1, 5 + i, "%s%s", Mark(i == _sub_cursor), kDebugActionNames[i]);
    // Printed at its own column so that the buttons line up whatever the length of the action
    // name. A button number outside the table prints as blank.
    DebugPrintColumn(15, 5 + i, "%s", NameOf(kDebugButtonNames, GetConfigBtn(static_cast<u8>(i))));
  }
}

void DebugTaskTervanSystemData::_DrawRecords() {
  DebugPrintColumn(1, 3, "--- BLOCK RECORD ---");
  for (int i = 0; i < 24; ++i) {
    const AreaRecord* r = GetPointerToAreaRecord(static_cast<s16>(i));
    // A missing record leaves its line empty, and the later rows keep their places because the
    // line follows i.
    if (!r) continue;
    const bool row = i == _sub_cursor;
    // Marks a field only on the selected row, so the screen shows one row mark and one field mark,
    // the latter being what R1 and L1 change.
    const auto field = [&](int f) { return Mark(row && f == _field); };
    DebugPrintColumn(1, 5 + i, "%s[%02d] %s%02d: %s%02d: %s%03d %sRank:%s %sHi:%d", Mark(row), i, field(0), r->min,
                     field(1), r->sec, field(2), r->frac, field(3), NameOf(kRankNames, r->rank), field(4),
                     static_cast<int>(r->score));
  }
}

void DebugTaskTervanSystemData::_DrawSecrets() {
  DebugPrintColumn(1, 3, "--- SECRET ITEM ---");
  for (int i = 0; i < 128; ++i) {
    const char* form = CheckSecretItem(static_cast<s16>(i)) ? (i == _sub_cursor ? ">%03d O" : " %03d O")
                                                            : (i == _sub_cursor ? ">%03d X" : " %03d X");
    // Items run down a column and then continue in the next, eight characters to the right; an
    // entry is six characters wide, which leaves a gap of two. Item DEBUG_SECRET_COLUMN_ROWS is
    // the first of the second column, at column 9, row 5.
    DebugPrintColumn(8 * (i / DEBUG_SECRET_COLUMN_ROWS) + 1, 5 + i % DEBUG_SECRET_COLUMN_ROWS, form, i);
  }
}

void DebugTaskTervanSystemData::_DrawLevels() {
  DebugPrintColumn(1, 3, "--- LEVEL INFO ---");
  for (int i = 0; i < kLevels; ++i)
    DebugPrintColumn(1, 5 + i, kLevelClearForms[i], Mark(i == _sub_cursor), CheckClearBlock(static_cast<u8>(i)));
}

// --- the debug display switches ---

void DebugTaskTervanMainDebug::Main() {
  if (_mode != 0) return;
  if (CheckPadCancel(0)) {
    Kill();
    return;
  }
  MoveCursor(&_cursor, DEBUG_FLAG_ROWS);
  // Left and right do the same thing: the selected bit is read from the status word and inverted,
  // leaving the other switches alone.
  if (LeftRight()) {
    const u32 bit = kDebugFlagRows[_cursor].bit;
    if (CheckGameStatus(bit))
      ResetGameStatus(bit);
    else
      SetGameStatus(bit);
  }
}

void DebugTaskTervanMainDebug::Draw() {
  DebugPrintColumn(1, 3, "[DEBUG INFO DISPLAY FLAG]");
  // States are read from the status word on each draw, so a change made elsewhere shows up here
  // too.
  for (int i = 0; i < DEBUG_FLAG_ROWS; ++i)
    DebugPrintColumn(2, 5 + i, "%s%s%s", Mark(i == _cursor), kDebugFlagRows[i].label,
                     OnOff(CheckGameStatus(kDebugFlagRows[i].bit) != 0));
}
