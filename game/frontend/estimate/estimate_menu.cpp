// The rating screen's menu pieces: the cursor bar, the yes / no question and the row animations
// they share with the main menu.
#include "game/frontend/estimate.h"
#include "game/frontend/estimate_layout.h"
#include "game/game_access.h"
#include "game/game_pad.h"

namespace estimate_layout {

// Supplies the rectangle helpers shared by the rating screens, and two tasks built on them: a
// cursor bar and a yes / no question. MakeRect binds the texture to the layout before the
// rectangle is made from it. The question opens its rows and a cursor, reads the pad, and then
// holds its answer as a status until its owner calls Exit. Its timed steps go through _wait and
// _next: Main counts down and only then changes status.
CD2DRectangle* MakeRect(TlTask* parent, D2DJunkLayout* layout, VdTexture* texture, int wait, u8 sort) {
  layout->SetTexture(texture);
  return new CD2DRectangle(parent, layout, wait, sort);
}

// Takes the address of the pointer so that the caller's copy is cleared too; a null rectangle is
// accepted.
void ExitRect(CD2DRectangle** rect) {
  if (*rect) (*rect)->GoExit(0);
  *rect = nullptr;
}

void CloseRows(CD2DRectangle* const* rows, int n, int chosen) {
  for (int i = 0; i < n; ++i) {
    CD2DRectangle* row = rows[i];
    if (!row) continue;
    // A chosen index outside 0 to n - 1 matches no row, so all of them flatten.
    if (i == chosen) {
      row->Wait(3);
      row->FollowScaleWH(12, 1, 2);
      row->ChangeAlpha(12, row->GetAlpha(), 0);
    } else {
      row->FollowScaleWH(10, 1, 0);
      row->ChangeAlpha(10, row->GetAlpha(), 0);
    }
  }
}

// Both indices must be valid, as only the pointers are tested. The new row is set last, so it ends
// white even when both are the same.
void MarkRow(CD2DRectangle* const* rows, int old_row, int new_row) {
  if (rows[old_row]) rows[old_row]->SetRGB(200, 200, 200);
  if (rows[new_row]) rows[new_row]->SetRGB(255, 255, 255);
}

void PulseCopy(CD2DRectangle* copy) {
  copy->FollowScaleWH(60, 2, 2);
  copy->SetRollSpeed(182);
  copy->ChangeAlpha(60, 255, 0);
  copy->FollowPosZ(60, -2);
}

void RestartPulse(CD2DRectangle* const* copies, int n) {
  for (int i = 0; i < n; ++i) {
    CD2DRectangle* copy = copies[i];
    // Alpha 0 marks the end of a cycle. Each copy restarts on its own, which preserves the stagger
    // between them.
    if (!copy || copy->GetAlpha() > 0.0f) continue;
    // PulseCopy sets only targets for scale and z, so without this reset the second cycle would
    // start at its end values.
    copy->SetScaleWidth(1);
    copy->SetScaleHeight(1);
    copy->SetRoll(0);
    copy->SetPosZ(-1);
    PulseCopy(copy);
  }
}

}  // namespace estimate_layout

using namespace estimate_layout;

namespace {

constexpr int kQuestionFrames = 10;
// 3 frames of waiting plus 12 of fading, as in CloseRows and the cursor's Ok.
constexpr int kConfirmFrames = 15;
enum : s16 { SE_MOVE = 0, SE_NO = 2, SE_CANCEL = 5, SE_YES = 16 };

}  // namespace

CEstimateCursor::CEstimateCursor(TlTask* parent, Estimate* estimate) : TlTask(parent), _estimate(estimate) {
  _rect = MakeRect(this, &_LayoutSelectCursor, _estimate->GetTextureCommon(), 0, kSortMain);
  _rect->SetBlendMode(4);
  _rect->SetAlpha(0);
}

void CEstimateCursor::Main() {
  if (_state == EXITING) {
    Kill();
    return;
  }
  if (_state == CONFIRMING && _delay > 0 && --_delay == 0) {
    _rect->ChangeAlpha(12, 255, 0);
    _rect->FollowScaleWH(12, 1.2f, 1);
    _state = IDLE;
  }
}

// After Exit the rectangle is null, so this return also keeps the state at EXITING.
void CEstimateCursor::On(f32 x, f32 y) {
  if (!_rect) return;
  _state = IDLE;
  _rect->SetPosXY(x, y);
  _rect->SwingRatio(30, 1.0f, 0.5f);
  _rect->SetScaleWidth(0.1f);
  _rect->SetAlpha(255);
}

void CEstimateCursor::Move(f32 x, f32 y) {
  if (!_rect) return;
  _rect->FollowPosXY(1, x, y);
  _rect->SwingRatio(30, 1.0f, 0.5f);
}

void CEstimateCursor::Ok() {
  if (!_rect) return;
  _rect->SetRatio(1.0f);
  _rect->SetScaleWidth(0.1f);
  _rect->FollowScaleWH(3, 1.0f, 1.0f);
  // Matches the 3-frame growth; Main starts the fade when it runs out.
  _delay = 3;
  _state = CONFIRMING;
}

void CEstimateCursor::Off() {
  if (_rect) _rect->SetAlpha(0);
}

void CEstimateCursor::Exit() {
  ExitRect(&_rect);
  _state = EXITING;
}

CEstimateSub::CEstimateSub(TlTask* parent, Estimate* estimate) : TlTask(parent), _estimate(estimate) {}

void CEstimateSub::Exit() {
  _status = CLOSING;
  // Needed because Main returns early while waiting and would then overwrite CLOSING with _next.
  _wait = 0;
}

void CEstimateSub::Main() {
  if (_wait > 0) {
    if (--_wait == 0) _status = _next;
    return;
  }
  switch (_status) {
    case OPENING: {
      D2DJunkLayout* layouts[2] = {&_LayoutSelectYes, &_LayoutSelectNo};
      for (int i = 0; i < 2; ++i) {
        _row[i] = MakeRect(this, layouts[i], _estimate->GetTextureCommon(), 0, kSortMain);
        _row[i]->SetPosXY(_PosTableSubMenu[i].x, _PosTableSubMenu[i].y);
        _row[i]->SetScaleHeight(0);
        _row[i]->FollowScaleWH(kQuestionFrames, 1, 1);
      }
      // Dims Yes whatever _select holds, so the colours agree with the cursor only if the question
      // starts on No.
      _row[0]->SetRGB(200, 200, 200);
      _cursor = new CEstimateCursor(this, _estimate);
      _cursor->On(_PosTableSubCursor[_select].x, _PosTableSubCursor[_select].y);
      _wait = kQuestionFrames;
      _next = CHOOSING;
      break;
    }
    case CHOOSING:
      _Choose();
      break;
    case CLOSING:
      for (CD2DRectangle*& row : _row) ExitRect(&row);
      if (_cursor) _cursor->Exit();
      _cursor = nullptr;
      Kill();
      break;
    // CONFIRMED and CANCELLED rest here.
    default:
      break;
  }
}

void CEstimateSub::_Choose() {
  // Tested first, so OK wins over cancel and movement in the same frame.
  if (CheckPadOK_Game(0)) {
    CloseRows(_row, 2, _select);
    SoundRequest(_select == 1 ? SE_NO : SE_YES, 127, 0);
    if (_cursor) _cursor->Ok();
    _wait = kConfirmFrames;
    _next = CONFIRMED;
    return;
  }
  if (CheckPadCancel_Game(0)) {
    for (CD2DRectangle* row : _row) {
      row->FollowScaleWH(kQuestionFrames, 1, 0);
      row->ChangeAlpha(kQuestionFrames, row->GetAlpha(), 0);
    }
    SoundRequest(SE_CANCEL, 127, 0);
    if (_cursor) _cursor->Off();
    _wait = kQuestionFrames;
    _next = CANCELLED;
    return;
  }
  s8 next = _select;
  if (CheckPadUp(0)) {
    next = 0;
  } else if (CheckPadDown(0)) {
    next = 1;
  }
  // Up on Yes or down on No ends here, without sound or wrap-around.
  if (next == _select) return;
  SoundRequest(SE_MOVE, 127, 0);
  // Must come before _select changes, as it needs the old row.
  MarkRow(_row, _select, next);
  _select = next;
  if (_cursor) _cursor->Move(_PosTableSubCursor[next].x, _PosTableSubCursor[next].y);
}
