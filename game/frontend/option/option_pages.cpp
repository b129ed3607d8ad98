// The options screen's sub-pages: the button configuration page (codes written at once, the
// duplicate swap, defaults, cancel restoring the saved codes) and the two full-screen picture
// pages, one of which moves the picture on the television in steps.
#include "game/comp_file.h"
#include "game/file_access.h"
#include "game/frontend/option_menu.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/game_system.h"
#include "game/sequence/translate.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_model_data.h"

namespace {
// Drives the button configuration page and the two picture pages as step machines: one call runs
// the current _step, which either waits for an animation or moves on. On the button page each
// change goes straight to SetConfigBtn or SetLockOnMode, and the row's value is redrawn by reading
// the setting back, so screen and setting share one source. Rows are the screen's order and
// actions the setting's order; the _Filter_ functions translate between them. The picture pages
// share one phase method, told apart by _phase, and load and free their picture only while the
// cover hides the screen.
constexpr VdColor kGrey = {255, 200, 200, 200};
constexpr VdColor kYellow = {255, 255, 240, 64};
constexpr int kLockRow = 6, kExitRow = 9, kDefaultRow = 10, kValueRows = 9;
constexpr int kCodes = 10;
constexpr s8 kOffsetLimit = 16;
// Indexed by action, not by row. The codes all differ, so loading the defaults leaves no duplicate
// for the swap in _ButtonEditInput to settle.
constexpr u8 kDefaultKeys[OPTM_ACTIONS] = {3, 0, 2, 1, 5, 7, 8, 4};
enum : s16 { SE_MOVE = 27, SE_VALUE = 28, SE_DECIDE = 29, SE_DECIDE_EXIT = 30, SE_CANCEL = 31 };

// Action of a button row: rows 0-5 are actions 0-5, rows 7 and 8 actions 6 and 7.
u8 RowAction(int row) { return static_cast<u8>(row < kLockRow ? row : row - 1); }
// False for the lock-on row 6 as well as for exit and default. RowAction maps row 6 to action 5,
// the same as row 5, so this test has to come before it.
bool IsButtonRow(int row) { return row >= 0 && row < kValueRows && row != kLockRow; }
}  // namespace

// The last two ids are out of numeric order: exit row 9 gives 2000023 and default row 10 gives
// 2000022. A row outside the table gives 0.
u32 Cfg_SystemMessageId(int row) {
  static constexpr u32 kIds[OPTM_BUTTON_ROWS] = {2000011, 2000012, 2000013, 2000014, 2000015, 2000016,
                                                 2000017, 2000020, 2000021, 2000023, 2000022};
  return row >= 0 && row < OPTM_BUTTON_ROWS ? kIds[row] : 0;
}

// The 0 for a row without a button is also a real code, so a caller comparing codes must test
// IsButtonRow itself, as the swap loop does.
u8 _Filter_GetConfigBtn(int row) { return IsButtonRow(row) ? GetConfigBtn(RowAction(row)) : 0; }

void _Filter_SetConfigBtn(int row, u8 code) {
  if (IsButtonRow(row)) SetConfigBtn(RowAction(row), code);
}

// The record of a button row's value (a code name moved down to the row, or a lock-on mode).
const TexpCell* OptionMenu::_ButtonValueRecord(int row, int value, TexpCell* out) const {
  // Records 11 to 20 hold the ten code names and 21 and 22 the two lock-on modes. Code 7 on row 2
  // takes record 18 and adds ConfigMenuCursorPosY[2] to its y; the lock-on records are used at
  // their own position.
  if (row == kLockRow) {
    *out = ConfigItemInformation[21 + (value & 1)];
    return out;
  }
  *out = ConfigItemInformation[11 + value % kCodes];
  out->vertex.y += ConfigMenuCursorPosY[row];
  return out;
}

// Takes the value from the live setting, so it must run after the setting is written. The lock-on
// row needs its own getter because the filter returns 0 for it.
void OptionMenu::_RefreshButtonValue(int row) {
  DrawEasySprite* items = _sprite[kButtonItems];
  if (items == nullptr) return;
  TexpCell c;
  _ButtonValueRecord(row, row == kLockRow ? GetLockOnMode() : _Filter_GetConfigBtn(row), &c);
  items->ChangeCell(&c, 3, _button_value[row]);
}

// Covers the old page, rebuilds the sprites while nothing of them shows, then brings in
// background, bars and title one after another. The button phase starts only when the title has
// arrived, so no input is read before that.
void OptionMenu::_Phase_ButtonConfigMenuIn() {
  switch (_step) {
    case 0:
      _counter = 0.0f;
      _length = 10.0f;
      _SetStep(1);
      [[fallthrough]];
    case 1:
      if (_Cover(1, 0.0f, 1.0f)) _IncrementStep();
      break;
    case 2:
      _counter = 0.0f;
      _Show({kMainItems, kLeftBars, kMainArrows, kCursor, kButtonBars, kRightBars, kTitle, kButtonItems}, 0);
      _row = 0;
      _ColourRowLabels(_sprite[kButtonItems], _button_label, OPTM_BUTTON_ROWS);
      for (int r = 0; r < kValueRows; ++r) _RefreshButtonValue(r);
      _RefillTitle(1);
      SetFadeRate(0.0f);
      _IncrementStep();
      break;
    case 3:
      if (!_BackgroundIn()) break;
      _BarsOut(kButtonBars, kButtonItems);
      _IncrementStep();
      break;
    case 4:
      if (_BarsIn(kButtonBars, kButtonItems)) _IncrementStep();
      break;
    default:
      if (!_TitleIn()) break;
      _row = 0;
      if (_sprite[kCursor]) _sprite[kCursor]->SetPosition(0.0f, ConfigMenuCursorPosY[0], SPRITE_ALL);
      _SetPhase(OPTM_PHASE_BUTTON);
      break;
  }
}

// The title emptied and refilled with the main page's (0) or the button page's (1) record.
void OptionMenu::_RefillTitle(int page) {
  static constexpr f32 kCentres[2][2] = {{112.0f, 37.0f}, {136.0f, 29.0f}};
  DrawEasySprite* title = _sprite[kTitle];
  if (title == nullptr) return;
  // The old cell goes first so that the title holds a single record; the centre is then set to
  // suit that record.
  title->DeleteCell(SPRITE_ALL);
  title->AddCell(&MainTitleInformation[page], 3, 1);
  title->SetCentre(kCentres[page][0], kCentres[page][1], SPRITE_ALL);
}

// Step 0 moves between rows, 100 plays the decide animation, 1 edits a value, 200 to 202 slide a
// value across, and 300 onwards leaves the page.
void OptionMenu::_Phase_ButtonConfig() {
  DrawEasySprite* items = _sprite[kButtonItems];
  switch (_step) {
    case 0: {
      if (CheckUserStatus(OPTM_BUSY)) break;
      // Edits are already in the live settings, so leaving by cancel has to write all saved codes
      // and the saved lock-on mode back. Cancel is tested before OK and wins when both are
      // pressed.
      if (CheckPadCancel_Game(0)) {
        for (int a = 0; a < OPTM_ACTIONS; ++a) SetConfigBtn(static_cast<u8>(a), _saved_keys[a]);
        SetLockOnMode(_saved_lock);
        SoundRequest(SE_CANCEL, 127, 0);
        _SetStep(300);
        break;
      }
      if (CheckPadOK_Game(0)) {
        SoundRequest(_row == kDefaultRow ? SE_CANCEL : _row == kExitRow ? SE_DECIDE_EXIT : SE_DECIDE, 127, 0);
        _StartDecide(items, ConfigItemInformation[_row], _button_highlight);
        break;
      }
      _MoveRow(OPTM_BUTTON_ROWS);
      _ColourRowLabels(items, _button_label, OPTM_BUTTON_ROWS);
      if (_sprite[kCursor]) {
        // Exit and default sit 104 to the right of the value rows; the decide animation in step
        // 100 uses the same shift, 256 against 360.
        _sprite[kCursor]->SetPosition(_row < kValueRows ? 0.0f : 104.0f, ConfigMenuCursorPosY[_row], SPRITE_ALL);
      }
      break;
    }
    case 100:
      if (_DecideAnimation(_row < kValueRows ? 256.0f : 360.0f, items, _button_highlight)) _ButtonDecideEnd();
      break;
    case 1: _ButtonEditInput(); break;
    // The resting value is hidden while the two moving copies stand in for it. _ButtonStepValue
    // has already written the new setting, so the refresh afterwards picks up the new value before
    // it is shown again.
    case 200:
      if (items) items->SetDraw(0, _button_value[_row]);
      [[fallthrough]];
    case 201:
    case 202:
      if (!_RunTransition()) break;
      _RefreshButtonValue(_row);
      if (items) {
        items->SetDraw(1, _button_value[_row]);
        if (_row == kLockRow) items->SetColor(kYellow, _button_value[_row]);
      }
      if (_sprite[kButtonArrows]) {
        for (u32 id : _button_arrow) _sprite[kButtonArrows]->SetDraw(1, id);
      }
      // _ButtonEditInput ignores the pad while this flag is set, so it must be cleared before step
      // 1 can take the next press.
      ResetUserStatus(OPTM_BUSY);
      _SetStep(1);
      break;
    case 300:
      _counter = 0.0f;
      _length = 10.0f;
      _SetStep(301);
      [[fallthrough]];
    default:
      if (!_Cover(1, 0.0f, 1.0f)) break;
      SetFadeRate(0.0f);
      _row = 0;
      _Show({kBackground, kMainItems, kLeftBars, kCursor, kButtonBars, kRightBars, kTitle, kButtonItems}, 0);
      _RefillTitle(0);
      _SetPhase(OPTM_PHASE_MAIN_IN);
      break;
  }
}

// Follows the decide animation and splits three ways: exit starts the leaving steps, default
// rewrites the settings and returns to row selection, and a value row opens for editing. The busy
// flag is cleared first, as both input steps ignore the pad while it is set.
void OptionMenu::_ButtonDecideEnd() {
  DrawEasySprite* items = _sprite[kButtonItems];
  ResetUserStatus(OPTM_BUSY);
  _counter = 0.0f;
  if (_row == kExitRow) {
    _SetStep(300);
    return;
  }
  if (_row == kDefaultRow) {
    // The defaults go live at once, but the saved codes stay as they were, so cancel can still
    // undo them.
    for (int a = 0; a < OPTM_ACTIONS; ++a) SetConfigBtn(static_cast<u8>(a), kDefaultKeys[a]);
    SetLockOnMode(0);
    for (int r = 0; r < kValueRows; ++r) _RefreshButtonValue(r);
    _Show({kCursor}, 1);
    _StartCursorBlink();
    _SetStep(0);
    return;
  }
  _RefreshButtonValue(kLockRow);
  if (items) items->SetColor(_row == kLockRow ? kYellow : kGrey, _button_value[kLockRow]);
  // Kept until the edit ends, when the swap gives this code to the action whose code was taken.
  _old_value = _row == kLockRow ? GetLockOnMode() : _Filter_GetConfigBtn(_row);
  if (items) {
    items->SetPosition(CurrentBackInformation[1].vertex.x,
                       CurrentBackInformation[1].vertex.y + ConfigMenuCursorPosY[_row], _button_plate);
    items->SetDraw(1, _button_plate);
  }
  if (DrawEasySprite* arrows = _sprite[kButtonArrows]) {
    arrows->SetPosition(0.0f, ConfigMenuCursorPosY[_row], SPRITE_ALL);
    arrows->SetDraw(1, SPRITE_ALL);
    for (u32 id : _button_arrow) arrows->SetDraw(1, id);
  }
  _StartArrowBlink(kButtonArrows);
  _SetStep(1);
}

// OK and cancel both close the edit and keep the value stepped to; they differ only in sound.
// Undoing is left to cancel in row selection, which restores the whole page.
void OptionMenu::_ButtonEditInput() {
  DrawEasySprite* items = _sprite[kButtonItems];
  if (CheckUserStatus(OPTM_BUSY)) return;
  const int ok = CheckPadOK_Game(0), cancel = ok ? 0 : CheckPadCancel_Game(0);
  if (ok || cancel) {
    SoundRequest(ok ? SE_DECIDE : SE_CANCEL, 127, 0);
    if (items) {
      items->SetColor(kGrey, _button_value[kLockRow]);
      items->SetDraw(0, _button_plate);
    }
    _Show({kCursor}, 1);
    _StartCursorBlink();
    _Show({kButtonArrows}, 0);
    if (_row != kLockRow) {
      // The code the edited action had is handed to every other action that now shares its code.
      const u8 code = _Filter_GetConfigBtn(_row);
      // Duplicates may exist while a value is being stepped and are settled only here. With the
      // defaults, changing row 0 from 3 to 0 collides with row 1, which then receives 3, so
      // distinct codes stay distinct.
      for (int r = 0; r < kValueRows; ++r) {
        if (r == _row || !IsButtonRow(r) || _Filter_GetConfigBtn(r) != code) continue;
        _Filter_SetConfigBtn(r, static_cast<u8>(_old_value));
        _RefreshButtonValue(r);
      }
    }
    _SetStep(0);
    return;
  }
  const int left = CheckPadLeft(0), right = left ? 0 : CheckPadRight(0);
  if (left || right) _ButtonStepValue(left ? -1 : 1);
}

// Writes the new value first, then builds the outgoing and incoming records for the slide. On the
// lock-on row either direction toggles the mode, and dir affects only the transition.
void OptionMenu::_ButtonStepValue(int dir) {
  SoundRequest(SE_VALUE, 127, 0);
  TexpCell out_cell, in_cell;
  if (_row == kLockRow) {
    const int mode = GetLockOnMode() ? 1 : 0;
    SetLockOnMode(static_cast<u8>(1 - mode));
    _ButtonValueRecord(_row, mode, &out_cell);
    _ButtonValueRecord(_row, 1 - mode, &in_cell);
  } else {
    const int code = _Filter_GetConfigBtn(_row) % kCodes;
    // Adding kCodes keeps the sum from going negative: code 0 stepped left gives 9, and code 9
    // stepped right gives 0.
    const int next = (code + kCodes + dir) % kCodes;
    _Filter_SetConfigBtn(_row, static_cast<u8>(next));
    _ButtonValueRecord(_row, code, &out_cell);
    _ButtonValueRecord(_row, next, &in_cell);
  }
  _StartTransition(out_cell, in_cell, dir, kButtonArrows);
  _SetStep(200);
}

// The page's picture from the option archive; without it the page shows only the help line.
void OptionMenu::_LoadPagePicture() {
  const bool position = _phase == OPTM_PHASE_POSITION;
  const char* name = position ? "option_pos.tlx" : "option_col.tlx";
  if (_reader == nullptr || _reader->GetFile(&_page_image, name, 1) == 0 || _page_image == nullptr ||
      !CheckContainerHeapImage(_page_image)) {
    if (_page_image) FreeHeap(&_page_image);
    return _ReportOnce(position ? kNoPosition : kNoColour,
                       position ? "no picture option_pos.tlx." : "no picture option_col.tlx.");
  }
  _page_package = new TlMultiModelData;
  const KdRefusalFile file(name);
  if (!_page_package->Load(_page_image)) {
    _ReportOnce(position ? kNoPosition : kNoColour,
                position ? "picture option_pos.tlx refused." : "picture option_col.tlx refused.");
    _FreePagePicture();
  }
}

// The package was loaded from the image, so it is deleted before the image's memory is released.
// With nothing loaded the call does nothing.
void OptionMenu::_FreePagePicture() {
  delete _page_package;
  _page_package = nullptr;
  if (_page_image) FreeHeap(&_page_image);
}

// Steps 0 to 3 cover the screen, set up the picture and uncover it; 4 reads the pad; 5 to 7 cover
// again, tear down and uncover the main page. Steps 1 and 5, and 3 and 7, share code and differ
// only in what follows the fade.
void OptionMenu::_Phase_ScreenPosition() {
  const bool position = _phase == OPTM_PHASE_POSITION;
  switch (_step) {
    case 0:
      _counter = 0.0f;
      _length = 10.0f;
      _SetStep(1);
      [[fallthrough]];
    case 1:
    case 5:
      if (!_Cover(1, 0.0f, 1.0f)) break;
      if (_step == 5) {
        ResetUserStatus(OPTM_POSITION_SHOWN | OPTM_COLOUR_SHOWN);
        // Cancel in step 4 puts the saved offsets back without applying them; they take effect
        // here, where the cover hides the jump.
        ApplyScreenOffset();
        _counter = 0.0f;
      }
      _IncrementStep();
      break;
    case 2:
      _LoadPagePicture();
      if (position) {
        _saved_h = GetScreenH();
        _saved_v = GetScreenV();
      }
      SetUserStatus(position ? OPTM_POSITION_SHOWN : OPTM_COLOUR_SHOWN);
      _Show({kBackground, kCursor, kLeftBars, kRightBars, kTitle, kMainItems}, 0);
      _counter = 0.0f;
      _length = 10.0f;
      _IncrementStep();
      break;
    case 3:
    case 7:
      if (!_Cover(2, 1.0f, 0.0f)) break;
      if (_step == 7) {
        // Goes to the main phase itself rather than its entry phase, because step 6 has already
        // shown the main page's sprites again.
        _SetPhase(OPTM_PHASE_MAIN);
        break;
      }
      _IncrementStep();
      break;
    case 4: {
      const int cancel = CheckPadCancel_Game(0);
      // The colour page has nothing to confirm, so only cancel leaves it.
      const int ok = cancel || !position ? 0 : CheckPadOK_Game(0);
      if (cancel || ok) {
        SoundRequest(cancel ? SE_CANCEL : SE_DECIDE, 127, 0);
        if (cancel && position) {
          SetScreenH(_saved_h);
          SetScreenV(_saved_v);
        }
        _counter = 0.0f;
        _length = 10.0f;
        _IncrementStep();
        break;
      }
      if (!position) break;
      const s8 h = GetScreenH(), v = GetScreenV();
      // One axis moves by one unit per call, within -16 to 16. A direction at its limit falls
      // through to the next test, so up and left together at v = -16 still move left.
      if (CheckPadUp(0) && v > -kOffsetLimit) {
        SetScreenV(static_cast<s8>(v - 1));
      } else if (CheckPadDown(0) && v < kOffsetLimit) {
        SetScreenV(static_cast<s8>(v + 1));
      } else if (CheckPadLeft(0) && h > -kOffsetLimit) {
        SetScreenH(static_cast<s8>(h - 1));
      } else if (CheckPadRight(0) && h < kOffsetLimit) {
        SetScreenH(static_cast<s8>(h + 1));
      } else {
        break;
      }
      ApplyScreenOffset();
      break;
    }
    default:  // step 6
      _counter += 1.0f;
      // The picture is freed on the second call after its shown flag was cleared, not in the same
      // one.
      if (_counter < 2.0f) break;
      _FreePagePicture();
      _Show({kBackground, kCursor, kLeftBars, kRightBars, kTitle, kMainItems}, 1);
      SetFadeRate(1.0f);
      _counter = 0.0f;
      _length = 10.0f;
      _IncrementStep();
      break;
  }
}
