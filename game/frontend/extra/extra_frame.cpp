// The extras screen's page base (grid cursor, pad reader, end and fade signals), its cursor and
// arrow tasks, and the main page with its four rows.
#include <algorithm>

#include "game/frontend/extra_pages.h"
#include "game/frontend/pq_env_pack.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/game_system.h"
#include "game/sequence/score.h"
#include "kaldo/kd_error.h"

using namespace extra_layout;

namespace {
// Runs the extras screen as a tree of tasks. The frame base turns pad input into a position in a
// grid of items and answers end and fade requests held in command flags. The page class adds a
// repeatable life of build, work, fade and remove, driven by its active switch. The main page
// creates its three sub pages up front, switches on the one under the cursor, and takes the pad
// back when that page clears its own switch. Pad results share one code throughout: 0 nothing, 1
// decide, 2 cancel, 3 moved.
enum : s16 { SE_MOVE = 0, SE_DECIDE = 2, SE_CANCEL = 5, SE_DECIDE_EXIT = 16 };
constexpr int kExitRow = 3;
constexpr f32 kDim = 0.784f;
}  // namespace

// A rectangle given a control hangs under that control, and parent is then ignored; without one it
// becomes a child of parent.
CD2DRectangle* ExtraRect(TlTask* parent, CD2DRectCtrl* ctrl, const D2DJunkLayout& layout, VdTexture* texture,
                         int wait) {
  // SetTexture changes the layout, so it works on a copy and the shared layout tables stay as they
  // are. The copy is shallow: parts and map still point to the caller's arrays.
  D2DJunkLayout l = layout;
  l.SetTexture(texture);
  return ctrl ? new CD2DRectangle(ctrl, &l, wait, EXTRA_SORT) : new CD2DRectangle(parent, &l, wait, EXTRA_SORT);
}

// Clears the caller's pointer as well, so a second call, or a call for a rectangle that was never
// built, does nothing.
void ExtraExit(CD2DRectangle** rect) {
  if (*rect) (*rect)->GoExit(0);
  *rect = nullptr;
}

// Starts from the present alpha, so a fade that interrupts another one does not jump.
void ExtraFade(CD2DRectangle* rect, int frames, f32 to) {
  if (rect) rect->ChangeAlpha(frames, rect->GetAlpha(), to);
}

// ---- page base ----

CExtraFrame::CExtraFrame(CExtraMenu* menu) : TlTask(menu), _menu(menu) {
  _InitItemTable(1, 1);
  _active = 1;
}

CExtraFrame::CExtraFrame(CExtraFrame* parent, CExtraMenu* menu, signed char columns, signed char rows)
    : TlTask(parent), _parent(parent), _menu(menu) {
  _InitItemTable(columns, rows);
}

CExtraFrame::~CExtraFrame() {
  // Frees only the pointer table; the pages listed in it are tasks of their own.
  if (_items) FreeHeap(reinterpret_cast<void**>(&_items));
}

// Leaves _items null when the grid is empty, as for the picture view's 0 by 0, or when the heap
// has no room. _item_count is set even then, so code that uses the table must test _items and not
// the count.
void CExtraFrame::_InitItemTable(signed char columns, signed char rows) {
  _columns = columns;
  _rows = rows;
  _item_count = static_cast<s16>(columns * rows);
  if (_item_count < 1) return;
  void* table = nullptr;
  const u32 bytes = static_cast<u32>(_item_count) * sizeof(CExtraFrame*);
  if (GetHeap(&table, bytes, 0) != HEAP_RESULT_DONE) return;
  std::fill_n(static_cast<CExtraFrame**>(table), _item_count, nullptr);
  _items = static_cast<CExtraFrame**>(table);
}

// Ending takes two passes: the first sees the end flag and sets the kill flag, the next one kills
// the task.
void CExtraFrame::Main() {
  if (CheckKillFlag()) {
    Kill();
  } else if (CheckCmdEndFlag()) {
    SetKillFlag();
  }
}

int CExtraFrame::CheckCmdEndFlag() const { return (_flags & EXTRA_FLAG_END) || (GetCmdFlag() & EXTRA_FLAG_END); }
void CExtraFrame::SetCmdEndFlag() { SetCmdFlag(~0u, EXTRA_FLAG_END); }
// The two fade requests exclude each other, so each one passes a mask that lacks the other's bit.
void CExtraFrame::SignFadeOut() { SetCmdFlag(~EXTRA_CMD_FADE_IN, EXTRA_CMD_FADE_OUT); }
void CExtraFrame::SignFadeIn() { SetCmdFlag(~EXTRA_CMD_FADE_OUT, EXTRA_CMD_FADE_IN); }

// Starts a fade only on the pass where its bit first appears. _flags remembers the bits of the
// last pass, so a request that stays set gives fresh = 0 from then on and does not restart the
// fade. The memory is updated even without a control.
void CExtraFrame::_CheckCmdSignal(CD2DRectCtrl* ctrl) {
  const u32 now = GetCmdFlag() & (EXTRA_CMD_FADE_OUT | EXTRA_CMD_FADE_IN);
  const u32 fresh = now & ~_flags;
  _flags = (_flags & ~(EXTRA_CMD_FADE_OUT | EXTRA_CMD_FADE_IN)) | now;
  if (ctrl == nullptr) return;
  if (fresh & EXTRA_CMD_FADE_OUT) ctrl->SetAlphaFade(10, ctrl->GetRatioAlpha(), 0.0f);
  if (fresh & EXTRA_CMD_FADE_IN) ctrl->SetAlphaFade(10, ctrl->GetRatioAlpha(), 1.0f);
}

// Cancel wins over decide, and both win over movement. Grids with fewer than two items never read
// the directions.
int CExtraFrame::CheckPad() {
  if (_cancel_on && CheckPadCancel_Game(0)) return 2;
  if (_decide_on && CheckPadOK_Game(0)) return 1;
  if (_item_count < 2) return 0;
  const s8 dy = CheckPadUp(0) ? -1 : CheckPadDown(0) ? 1 : 0;
  const s8 dx = CheckPadLeft(0) ? -1 : CheckPadRight(0) ? 1 : 0;
  return MoveSelect(dx, dy) ? 3 : 0;
}

// Keeps _item in step with the position, counted row by row: in a grid of 5 columns, x = 2 and y =
// 3 give item 17.
void CExtraFrame::_SetPos(s8 x, s8 y) {
  _pos.x = x;
  _pos.y = y;
  _item = static_cast<s16>(x + y * _columns);
}

namespace {
// One axis of a grid move: the new coordinate, wrapped or held at the edges.
s8 Step(s8 at, s8 d, s8 size, u8 wrap) {
  if (size < 2 || d == 0) return at;
  int n = at + d;
  // With size 4, a step of -1 from 0 gives -1, which wraps to 3 or is held at 0. The extra + size
  // is needed because % keeps the sign of a negative number.
  if (n < 0 || n >= size) n = wrap ? (n % size + size) % size : std::clamp(n, 0, size - 1);
  return static_cast<s8>(n);
}
}  // namespace

// _dir holds the direction pressed, not the difference in position, and only for an axis that
// really moved. Wrapping from the last row down to row 0 therefore still reports y = 1, which the
// movie list relies on for its scroll direction.
int CExtraFrame::MoveSelect(signed char dx, signed char dy) {
  const ExtraCharPosXY old = _pos;
  const s8 x = Step(_pos.x, dx, _columns, _wrap_x), y = Step(_pos.y, dy, _rows, _wrap_y);
  _dir.Init();
  if (x != old.x) _dir.x = dx;
  if (y != old.y) _dir.y = dy;
  // Set before the early return, so after a blocked move _item_prev equals _item.
  _item_prev = _item;
  if (x == old.x && y == old.y) return 0;
  _pos_prev.Set(old);
  _SetPos(x, y);
  return 1;
}

// ---- page life ----

void CExtraPage::Main() {
  if (CheckKillFlag()) return CExtraFrame::Main();
  // Tested before the state, so a page can be ended at any point of its life. _Remove must
  // therefore cope with a page that was never built.
  if (CheckCmdEndFlag()) {
    _Remove();
    SetKillFlag();
    return;
  }
  _Signal();
  switch (_state) {
    case 0:
      if (!CheckActive()) break;
      _Build();
      _last_pad = 0;
      // Input waits 8 passes, the length of the fade in that the pages start in _Build. _counter
      // is 0 again when state 2 begins, as _HandOff needs.
      _counter = 8;
      _state = 1;
      break;
    case 1:
      if (--_counter <= 0) _state = 2;
      break;
    case 2:
      _Work();
      break;
    case 3:
      _FadeOut();
      _counter = 8;
      _state = 4;
      break;
    case 4:
      if (--_counter > 0) break;
      _Remove();
      // Clearing the switch is what tells the main page to take over again. Back in state 0, the
      // page can be opened and built anew.
      SetSwActive(0);
      _state = 0;
      break;
    default:
      break;
  }
}

// Returns true while the page must not read the pad. A running _counter blocks it, and the result
// is passed on when it reaches 0. After a move (3) reading then resumes, but after a decide (1) it
// stays blocked until the page is built again, which resets _last_pad.
bool CExtraPage::_HandOff() {
  if (_counter > 0) {
    if (--_counter == 0) SetSysPadStatus(static_cast<u8>(_last_pad));
    return true;
  }
  return _last_pad == 1;
}

int CExtraPage::_CancelOrDecide(int pad, bool allowed, CExtraCursor* cursor) {
  if (pad == 2) {
    SoundRequest(SE_CANCEL, 127, 0);
    if (cursor) cursor->Off();
    _state = 3;
  } else if (pad == 1) {
    // A refused decide is turned into 0. If the caller stored 1 in _last_pad, _HandOff would block
    // the pad for good.
    if (!allowed) return 0;
    SoundRequest(SE_DECIDE, 127, 0);
    _counter = 15;
    if (cursor) cursor->Ok();
  }
  return pad;
}

// ---- cursor ----

CExtraCursor::CExtraCursor(TlTask* parent, D2DJunkLayout* layout, VdTexture* texture) : TlTask(parent) {
  _rect = ExtraRect(this, nullptr, *layout, texture, 0);
  _rect->SetBlendMode(4);
  _rect->SetAlpha(0.0f);
}

void CExtraCursor::Main() {
  if (_exit) {
    ExtraExit(&_rect);
    Kill();
    return;
  }
  // Ok sets 3, the length of its widening, so the bar starts to grow and fade out on the third
  // pass after it.
  if (_ok_wait > 0 && --_ok_wait == 0 && _rect) {
    _rect->ChangeAlpha(12, 255.0f, 0.0f);
    _rect->FollowScaleWH(12, 1.2f, 1.0f);
  }
}

void CExtraCursor::On(f32 x, f32 y) {
  if (!_rect) return;
  // Drops a pending decide effect, which would otherwise fade out the bar just shown.
  _ok_wait = 0;
  _rect->SetPosXY(x, y);
  _rect->SwingRatio(30, 1.0f, 0.5f);
  _rect->SetScaleWidth(0.129f);
  _rect->SetAlpha(255.0f);
}

// Leaves alpha alone, so a hidden cursor stays hidden while it moves.
void CExtraCursor::Move(f32 x, f32 y) {
  if (!_rect) return;
  _rect->FollowPosXY(1, x, y);
  _rect->SwingRatio(30, 1.0f, 0.5f);
}

void CExtraCursor::Off() {
  _ok_wait = 0;
  if (_rect) _rect->SetAlpha(0.0f);
}

void CExtraCursor::Ok() {
  if (!_rect) return;
  _rect->SetRatio(1.0f);
  _rect->SetScaleWidth(0.129f);
  _rect->FollowScaleWH(3, 1.0f, 1.0f);
  _ok_wait = 3;
}

// ---- arrows ----

CExtraArrow::CExtraArrow(TlTask* parent, D2DJunkLayout* first, D2DJunkLayout* second, D2DJunkLayout* third,
                         VdTexture* texture)
    : TlTask(parent) {
  D2DJunkLayout* layouts[3] = {first, second, third};
  // A null layout leaves its slot empty, and the methods below skip such slots.
  for (int i = 0; i < 3; ++i) {
    if (layouts[i] == nullptr) continue;
    _rect[i] = ExtraRect(this, nullptr, *layouts[i], texture, 0);
    _rect[i]->SetBlendMode(4);
    _rect[i]->SetAlpha(0.0f);
    _rect[i]->GoNoDisp(0);
  }
}

void CExtraArrow::Main() {
  if (!_exit) return;
  for (CD2DRectangle*& r : _rect) ExtraExit(&r);
  Kill();
}

// which selects picture 0, 1 or 2, and 3 stands for all of them. Only the first two pulse; the
// third is shown steady.
void CExtraArrow::On(int frames, int which) {
  for (int i = 0; i < 3; ++i) {
    if ((which != 3 && which != i) || _rect[i] == nullptr) continue;
    _on[i] = 1;
    _rect[i]->GoDisp(0);
    if (i < 2) _rect[i]->SwingRatio(30, 1.0f, 0.5f);
    ExtraFade(_rect[i], std::max(frames, 1), 255.0f);
  }
}

void CExtraArrow::Off(int frames, int which) {
  for (int i = 0; i < 3; ++i) {
    if ((which != 3 && which != i) || _rect[i] == nullptr) continue;
    _on[i] = 0;
    ExtraFade(_rect[i], frames, 0.0f);
    // Hiding is delayed by the length of the fade, so the picture does not vanish before it has
    // faded.
    _rect[i]->GoNoDisp(frames);
  }
}

// Restarts the pulse of both arrows together so that they stay in step. The clicked one jumps to
// full alpha while the other, if on, fades in again from 0.
void CExtraArrow::Click(int which) {
  if (which < 0 || which > 1 || !_on[which] || _rect[which] == nullptr) return;
  _rect[which]->SetAlpha(255.0f);
  _rect[which]->SwingRatio(30, 1.0f, 0.5f);
  const int other = 1 - which;
  if (_rect[other] == nullptr) return;
  _rect[other]->SwingRatio(30, 1.0f, 0.5f);
  if (_on[other]) _rect[other]->ChangeAlpha(10, 0.0f, 255.0f);
}

void CExtraArrow::SetPos(f32 x, f32 y) {
  for (CD2DRectangle* r : _rect) {
    if (r) r->SetPosXY(x, y);
  }
}

void CExtraArrow::Move(f32 x, f32 y) {
  for (int i = 0; i < 3; ++i) {
    if (_rect[i] == nullptr) continue;
    // Visible pictures glide to the new place. Hidden ones are put there at once, so they do not
    // slide in from an old place when next shown.
    if (_on[i]) {
      _rect[i]->FollowPosXY(1, x, y);
    } else {
      _rect[i]->SetPosXY(x, y);
    }
  }
}

// ---- main page ----

CExtraMain::CExtraMain(CExtraFrame* parent, CExtraMenu* menu) : CExtraFrame(parent, menu, 1, 4) {
  _wrap_y = 1;
  // The kind kept over a replay, read before the pages below set their own.
  const u8 kept = GetSysExecNo();
  // The movie and stage rows need their status bit and at least one entry to select; the exit row
  // can always be chosen.
  _enabled[0] = CheckSysDatStatus(0x4000) != 0;
  _enabled[1] = CheckSysDatStatus(0x2000) != 0 && _extraGetNumSelectMovie() > 0;
  _enabled[2] = CheckSysDatStatus(0x1000) != 0 && _extraGetNumSelectStage() > 0;
  _enabled[3] = 1;
  _ctrl = new CD2DRectCtrl(this);
  VdTexture* tex = GetTexture();
  CD2DRectangle* bg = ExtraRect(this, _ctrl, _LayoutMainMenuBG, tex, 0);
  bg->ChangeRatio(4, 0.0f, 1.0f);
  CD2DRectangle* back = ExtraRect(this, _ctrl, _LayoutMainTitleBack, tex, 0);
  back->SetBlendMode(4);
  back->ChangeAlpha(4, 0.0f, 255.0f);
  CD2DRectangle* title = ExtraRect(this, _ctrl, _LayoutMainTitle, tex, 10);
  title->ChangeAlpha(4, 0.0f, 255.0f);
  title->SetScaleWidth(1.2f);
  title->SetScaleHeight(1.2f);
  title->FollowScaleWH(4, 1.0f, 1.0f);
  // The digits are written into the map, so the page works on its own copy of the nine placements:
  // six digits, two colons and the label.
  std::copy_n(_LayoutMainTotalTime.map.get(), 9, _time_map);
  ScoreTime t{};
  t.SetFrameCount(GetTotalTime());
  pqsSetJunkMapTime2(_time_map, t);
  _time_layout = {_LayoutMainTotalTime.parts, _time_map, nullptr, 9};
  ExtraRect(this, _ctrl, _time_layout, tex, 0)->ChangeAlpha(4, 0.0f, 255.0f);
  _rule = ExtraRect(this, _ctrl, _LayoutMainRule, tex, 4);
  _rule->SetBlendMode(4);
  _rule->SetScaleWidth(0.0f);
  _rule->FollowScaleWH(6, 1.0f, 1.0f);
  for (int row = 0; row < 4; ++row) {
    _entry[row] = ExtraRect(this, _ctrl, _enabled[row] ? *_LayoutTableMainItem[row] : _LayoutMainItemXXXX, tex, 4);
    _entry[row]->SetPosXY(_PosTableMainItem[row].x, _PosTableMainItem[row].y);
    _entry[row]->SetScaleWidth(0.0f);
    _entry[row]->FollowScaleWH(6, 1.0f, 1.0f);
  }
  _cursor = new CExtraCursor(this, &_LayoutMainCursor, tex);
  if (_items) {
    _items[0] = new CExtraGallery(this, menu);
    _items[1] = new CExtraMovie(this, menu);
    _items[2] = new CExtraStage(this, menu);
    for (int i = 0; i < 3; ++i) {
      if (_items[i]->IsBuilt()) continue;
      // A page without its item table is not made; the menu closes.
      KdErrorPrint("extras menu: no memory for a page.\n");
      _items[i]->Kill();
      _items[i] = nullptr;
      _state = 3;
    }
  }
  // Keeps the closing state that a failed page has set above.
  if (_state != 3) _state = 1;
  _wait = 10;
  // Reopened after a replay: the kept row becomes current and opens by itself (marked as a decide).
  if (kept >= 1 && kept <= 4) {
    _SetPos(0, static_cast<s8>(kept - 1));
    _last_pad = 1;
  }
}

void CExtraMain::Main() {
  if (CheckKillFlag()) return CExtraFrame::Main();
  // Overrides whatever state the page is in; case 5 then runs in this same pass.
  if (CheckCmdEndFlag()) _state = 5;
  _CheckCmdSignal(_ctrl);
  switch (_state) {
    case 1:
      if (--_wait > 0) break;
      if (_last_pad == 1) {
        _OpenRow();
      } else if (_cursor) {
        _cursor->On(_PosTableMainCursor[_item].x, _PosTableMainCursor[_item].y);
      }
      _SetMenuColor();
      _state = 2;
      break;
    case 2:
      // An open page comes first, then the pause after a decide, and only then the pad, so the
      // main page and a sub page never read the pad together.
      if (_sub_open) {
        // Row 3 is the exit row and has no page; its slot in the table is never filled.
        CExtraFrame* page = _item < 3 ? GetItem(_item) : nullptr;
        if (page && page->CheckActive()) break;
        _sub_open = 0;
        _SetMenuColor();
        if (_cursor) _cursor->On(_PosTableMainCursor[_item].x, _PosTableMainCursor[_item].y);
      } else if (_decide > 0) {
        if (--_decide == 0) _OpenRow();
      } else {
        CheckPad();
      }
      break;
    case 3:
      // Switches off the parent frame and then idles in state 4 until the end flag arrives.
      if (_parent) _parent->SetSwActive(0);
      _state = 4;
      break;
    case 5:
      SetKillFlag();
      break;
    default:
      break;
  }
}

int CExtraMain::CheckPad() {
  const int pad = CExtraFrame::CheckPad();
  switch (pad) {
    case 3:
      SoundRequest(SE_MOVE, 127, 0);
      _SetMenuColor();
      if (_cursor) _cursor->Move(_PosTableMainCursor[_item].x, _PosTableMainCursor[_item].y);
      break;
    case 2:
      SoundRequest(SE_CANCEL, 127, 0);
      _state = 3;
      break;
    case 1: {
      // A locked row ignores the decide without a sound.
      if (!_enabled[_item]) break;
      SoundRequest(_item == kExitRow ? SE_DECIDE_EXIT : SE_DECIDE, 127, 0);
      if (_cursor) _cursor->Ok();
      _decide = 20;
      const D2DJunkLayout& layout = *_LayoutTableMainItem[_item];
      // A second copy of the row, drawn in front of it, grows and fades over 12 frames. _OpenRow
      // removes it when the 20 passes of _decide are over.
      _flash = ExtraRect(this, _ctrl, layout, GetTexture(), 0);
      _flash->SetPosXY(_PosTableMainItem[_item].x, _PosTableMainItem[_item].y);
      _flash->SetPosZ(1.0f);
      _flash->ChangeAlpha(12, 255.0f, 0.0f);
      _flash->FollowScaleWH(12, 1.0f, 1.2f);
      _flash->Wait(3);
      break;
    }
    default:
      break;
  }
  SetSysExecClr();
  return pad;
}

void CExtraMain::_OpenRow() {
  // Set before the colours are updated, because _SetMenuColor dims the rows by this flag. It is
  // taken back when the row has no page.
  _sub_open = 1;
  ExtraExit(&_flash);
  if (_item < 3 && GetItem(_item)) {
    _SetMenuColor();
    GetItem(_item)->SetSwActive(1);
  } else {
    _sub_open = 0;
    _state = 3;
  }
}

// Without a sub page, the current row and the locked rows are at full brightness and the others
// are dimmed. With one open, the current row stays the brighter and the others also go half
// transparent. Called again on each change of row or of _sub_open.
void CExtraMain::_SetMenuColor() {
  for (int row = 0; row < 4; ++row) {
    CD2DRectangle* e = _entry[row];
    if (!e) continue;
    if (!_sub_open) {
      ExtraFade(e, 4, 255.0f);
      e->ChangeRatio(4, e->GetRatio(), row == _item || !_enabled[row] ? 1.0f : kDim);
    } else if (row == _item) {
      e->ChangeRatio(4, e->GetRatio(), 0.7f);
    } else {
      ExtraFade(e, 4, 127.0f);
      e->ChangeRatio(4, e->GetRatio(), 0.5f);
    }
  }
  if (_rule) _rule->ChangeRatio(4, _rule->GetRatio(), _sub_open ? 0.5f : 1.0f);
}
