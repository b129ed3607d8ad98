// The extras screen's gallery page with its zooming picture view, and the movie list.
#include <algorithm>

#include "game/frontend/extra_pages.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "veldra/vd_system.h"

using namespace extra_layout;

namespace {
// Implements two pages of the extras screen, each remembering its cursor in the system data. The
// gallery shows a grid of thumbnails and, for an unlocked one, creates a picture view, then leaves
// the pad to it until the view clears its active switch. The view waits for its texture, holds a
// lock on it while shown, and offers three zoom levels with panning. The movie page keeps the
// current name in the middle of a wrapping window of nine rows and scrolls the names past a fixed
// cursor.
enum : s16 { SE_MOVE = 0, SE_PICTURE = 4, SE_CANCEL = 5 };
constexpr int kColumns = 5, kRows = 4;
constexpr f32 kDim = 0.784f, kLocked = 0.5f;
constexpr int kWindow = 9;
constexpr f32 kRowStep = 26.0f, kCursorX = 336.0f, kCursorY = 236.0f;
constexpr f32 kSpeedMax = 16.0f;
}  // namespace

// ---- gallery ----

CExtraGallery::CExtraGallery(CExtraFrame* parent, CExtraMenu* menu) : CExtraPage(parent, menu, kColumns, kRows) {
  _wrap_x = _wrap_y = 1;
  for (int i = 0; i < EXTRA_GALLERY_NUM; ++i) _open[i] = CheckSecretItem(_IdTableIllustOpen[i]) ? 1 : 0;
  const u8 g = GetSysGalleryParam();
  // Restores the stored cursor: 7 becomes column 2, row 1. A value of 0 or one out of range keeps
  // the starting position.
  if (g > 0 && g < EXTRA_GALLERY_NUM) _SetPos(static_cast<s8>(g % kColumns), static_cast<s8>(g / kColumns));
  _ctrl = new CD2DRectCtrl(this);
}

void CExtraGallery::_Build() {
  VdTexture* tex = GetTexture();
  _frame = ExtraRect(this, _ctrl, _LayoutSubFrame, tex, 0);
  _title = ExtraRect(this, _ctrl, _LayoutSubTitleGallery, tex, 0);
  for (CD2DRectangle* r : {_frame, _title}) r->ChangeAlpha(8, 0.0f, 255.0f);
  for (int i = 0; i < EXTRA_GALLERY_NUM; ++i) {
    _map[i] = _open[i] ? _MapThumbnail : _MapThumbnailXXXX;
    // An open thumbnail uses its index as part number, while locked ones all keep the one locked
    // picture.
    if (_open[i]) _map[i].part = static_cast<s16>(i);
    // Item 7 is in column 2, row 1, so it lands at x = 64 + 140 = 204 and y = 156 + 50 = 206.
    _map[i].x = static_cast<s16>(_map[i].x + 70 * (i % kColumns));
    _map[i].y = static_cast<s16>(_map[i].y + 50 * (i / kColumns));
    // The layout points into _map, which is why both arrays are members and not locals.
    _layout[i] = {_open[i] ? _PartsThumbnail : _PartsSubMenu, &_map[i], nullptr, 1};
    _thumb[i] = ExtraRect(this, _ctrl, _layout[i], tex, 0);
    _thumb[i]->ChangeAlpha(8, 0.0f, _open[i] ? 255.0f : 127.0f);
    _SetColorThumbnail(i);
  }
}

// The current thumbnail pulses, locked or not; the others settle at a steady brightness. A move
// must call this for both the old and the new item, or the old one would go on pulsing.
void CExtraGallery::_SetColorThumbnail(int i) {
  CD2DRectangle* t = _thumb[i];
  if (!t) return;
  if (i == _item) {
    t->SwingRatio(30, 1.0f, kDim);
  } else {
    t->ChangeRatio(4, t->GetRatio(), _open[i] ? kDim : kLocked);
  }
}

void CExtraGallery::_Remove() {
  ExtraExit(&_frame);
  ExtraExit(&_title);
  for (CD2DRectangle*& t : _thumb) ExtraExit(&t);
}

void CExtraGallery::_Work() {
  if (!_sub_open) {
    CheckPad();
    return;
  }
  // The cursor cannot move while a view is open, so _item still names the slot that holds it.
  CExtraFrame* view = GetItem(_item);
  if (view && view->CheckActive()) return;
  // The view removes itself once it sees the end flag, so the slot is only forgotten here and not
  // deleted.
  if (view) view->SetEndFlag();
  if (_items) _items[_item] = nullptr;
  _sub_open = 0;
}

void CExtraGallery::_FadeOut() {
  for (CD2DRectangle* r : {_frame, _title}) ExtraFade(r, 8, 0.0f);
  for (CD2DRectangle* t : _thumb) ExtraFade(t, 8, 0.0f);
}

int CExtraGallery::CheckPad() {
  int pad = CExtraFrame::CheckPad();
  switch (pad) {
    case 3:
      SoundRequest(SE_MOVE, 127, 0);
      _SetColorThumbnail(_item_prev);
      _SetColorThumbnail(_item);
      break;
    case 2:
      SoundRequest(SE_CANCEL, 127, 0);
      _state = 3;
      break;
    case 1:
      // A locked picture does nothing and makes no sound, and the result is reported as 0.
      if (!_open[_item] || !_items) {
        pad = 0;
        break;
      }
      SoundRequest(SE_PICTURE, 127, 0);
      _items[_item] = new CExtraGalleryIllust(this, _menu, static_cast<u16>(_item));
      _sub_open = 1;
      break;
    default:
      break;
  }
  _last_pad = static_cast<s8>(pad);
  SetSysExecGallery(static_cast<u8>(_item));
  return pad;
}

// ---- picture view ----

CExtraGalleryIllust::CExtraGalleryIllust(CExtraGallery* parent, CExtraMenu* menu, unsigned short picture)
    : CExtraFrame(parent, menu, 0, 0), _picture(picture) {
  // The view has no grid, so _item serves as the zoom level: 0 small, 1 full size, 2 double size.
  // It starts at 1 and is active from birth, with no switch needed.
  _active = 1;
  _item = _item_prev = 1;
}

void CExtraGalleryIllust::_Remove() {
  for (CD2DRectangle*& r : _rect) ExtraExit(&r);
}

// Keeps the middle of the screen on the same point of the picture when the zoom changes between 1
// and 2. On a 640 by 448 screen, y = 32 at level 1 becomes 2 * (32 + 224) - 224 = 288 at level 2,
// and going back gives 32 again. Callers must have set _item_prev to the level being left.
void CExtraGalleryIllust::_SetPoint(int at_once) {
  const f32 w = VdSystemGetScreenWidth(), h = VdSystemGetScreenHeight();
  if (_item_prev == 2 && _item == 1) {
    _x = (_x + w / 2) / 2 - w / 2;
    _y = (_y + h / 2) / 2 - h / 2;
  } else if (_item_prev == 1 && _item == 2) {
    _x = 2 * (_x + w / 2) - w / 2;
    _y = 2 * (_y + h / 2) - h / 2;
  }
  if (_item == 2) {
    // The inner max keeps the upper limit from falling below 0 on a screen larger than the
    // picture, since std::clamp needs ordered limits.
    _x = std::clamp(_x, 0.0f, std::max(0.0f, 1280.0f - w));
    _y = std::clamp(_y, 0.0f, std::max(0.0f, 1024.0f - h));
  } else if (_item == 1) {
    _x = std::clamp(_x, 0.0f, std::max(0.0f, 640.0f - w));
    _y = std::clamp(_y, 0.0f, std::max(0.0f, 512.0f - h));
  }
  CD2DRectangle* r = _rect[_item];
  if (!r) return;
  if (at_once) {
    r->SetPosXY(-_x, -_y);
  } else {
    r->FollowPosXY(4, -_x, -_y);
  }
}

void CExtraGalleryIllust::Main() {
  if (CheckKillFlag()) return CExtraFrame::Main();
  if (CheckCmdEndFlag()) {
    _Remove();
    // Unlocks only what state 0 has locked; the view may be ended while it is still waiting for
    // the texture.
    if (_locked) UnlockSubTexture(EXTRA_SUB_GALLERY, _picture);
    _locked = 0;
    SetKillFlag();
    return;
  }
  switch (_state) {
    case 0:
      _texture = GetSubTexture(EXTRA_SUB_GALLERY, _picture);
      // A picture that could not be loaded leaves the view empty.
      if (!_texture && !CheckSubTextureMissing(EXTRA_SUB_GALLERY, _picture)) break;
      LockSubTexture(EXTRA_SUB_GALLERY, _picture);
      _locked = 1;
      _state = 1;
      break;
    case 1: {
      // Without a texture the rectangles stay null, but the states run on so that the player can
      // still cancel.
      if (_texture) {
        _layout[0] = _LayoutIllustSmall;
        _layout[1] = _LayoutIllustFull;
        _layout[2] = _LayoutIllustFull;
        for (int i = 0; i < 3; ++i) {
          _rect[i] = ExtraRect(this, nullptr, _layout[i], _texture, 0);
          _rect[i]->SetAlpha(0.0f);
          _rect[i]->SetPosZ(0.0f);
        }
        // Level 2 is the full size picture again, scaled by 2.
        _rect[2]->SetScaleWidth(2.0f);
        _rect[2]->SetScaleHeight(2.0f);
        _SetPoint(1);
        _rect[_item]->SetPosZ(1.0f);
        _rect[_item]->ChangeAlpha(10, 0.0f, 255.0f);
      }
      _counter = 10;
      // The request makes _CheckCmdSignal fade a page out over 10 frames, as long as this picture
      // takes to fade in.
      SignFadeOut();
      _state = 2;
      break;
    }
    case 2:
      if (--_counter <= 0) _state = 3;
      break;
    case 3:
      if (_counter > 0) {
        --_counter;
      } else {
        _Input();
      }
      break;
    case 4:
      if (--_counter > 0) break;
      _Remove();
      // The gallery answers the cleared switch with the end flag, and the pass that sees it
      // releases the texture lock. State 5 only waits for that.
      SetSwActive(0);
      _state = 5;
      break;
    default:
      break;
  }
}

void CExtraGalleryIllust::_Input() {
  if (CheckPadCancel_Game(0)) {
    SoundRequest(SE_CANCEL, 127, 0);
    SignFadeIn();
    ExtraFade(_rect[_item], 10, 0.0f);
    _counter = 10;
    _state = 4;
    return;
  }
  const s16 old = _item;
  s16 level = old;
  if (CheckPadR1(0, 0)) level = static_cast<s16>(std::max(level - 1, 0));
  if (CheckPadL1(0, 0)) level = static_cast<s16>(std::min(level + 1, 2));
  if (level != old) {
    SoundRequest(SE_PICTURE, 127, 0);
    _item_prev = old;
    _item = level;
    if (CD2DRectangle* r = _rect[old]) {
      ExtraFade(r, 4, 0.0f);
      r->FollowPosZ(4, 0.0f);
    }
    if (CD2DRectangle* r = _rect[level]) {
      ExtraFade(r, 4, 255.0f);
      r->FollowPosZ(4, 1.0f);
    }
    // The zoom jumps to its place at once, while panning below glides there over 4 frames.
    _SetPoint(1);
    // Needed so that the next call from panning does not convert the position between levels a
    // second time.
    _item_prev = level;
    // Blocks input for the 4 frames in which the two sizes cross-fade.
    _counter = 4;
    return;
  }
  const int dy = CheckPadPortMode(kPadMaskMenuUp, 0, 2) ? -1 : CheckPadPortMode(kPadMaskMenuDown, 0, 2) ? 1 : 0;
  const int dx = CheckPadPortMode(kPadMaskMenuLeft, 0, 2) ? -1 : CheckPadPortMode(kPadMaskMenuRight, 0, 2) ? 1 : 0;
  // The small picture cannot be panned. While a direction is held the step grows by 2 a pass up to
  // 16, so from 1 it goes 1, 3, 5 and on to 15, then 16. When released it sinks by 0.5 a pass, 30
  // passes from 16 back to 1.
  if (_item >= 1 && (dx || dy)) {
    _x += static_cast<f32>(dx) * _speed;
    _y += static_cast<f32>(dy) * _speed;
    _speed = std::min(_speed + 2.0f, kSpeedMax);
    _SetPoint(0);
  } else {
    _speed = std::max(_speed - 0.5f, 1.0f);
  }
}

// ---- movie list ----

CExtraMovie::CExtraMovie(CExtraFrame* parent, CExtraMenu* menu) : CExtraPage(parent, menu, 1, EXTRA_MOVIE_NUM) {
  _wrap_y = 1;
  const int open = _extraGetNumSelectMovie();
  // Movies open in order, so the first ones up to the count are selectable.
  for (int i = 0; i < EXTRA_MOVIE_NUM; ++i) _open[i] = i < open ? 1 : 0;
  const u8 m = GetSysMovieParam();
  if (m > 0 && m < EXTRA_MOVIE_NUM) _SetPos(0, static_cast<s8>(m));
  _ctrl = new CD2DRectCtrl(this);
}

// Gives the movie in window row k, wrapping at both ends of the list. Row 4 is always the current
// one. The nine rows show different movies only if the list has at least nine.
int CExtraMovie::WindowMovie(int k) const { return ((_item - 4 + k) % EXTRA_MOVIE_NUM + EXTRA_MOVIE_NUM) % EXTRA_MOVIE_NUM; }

void CExtraMovie::_Build() {
  VdTexture* tex = GetTexture();
  _frame = ExtraRect(this, _ctrl, _LayoutSubFrame, tex, 0);
  _title = ExtraRect(this, _ctrl, _LayoutSubTitleMovie, tex, 0);
  for (CD2DRectangle* r : {_frame, _title}) r->ChangeAlpha(8, 0.0f, 255.0f);
  for (int i = 0; i < EXTRA_MOVIE_NUM; ++i) {
    _map[i] = _open[i] ? _MapMovieNameTag : _MapMovieNameXXXX;
    if (_open[i]) _map[i].part = static_cast<s16>(i);
    _layout[i] = {_open[i] ? _PartsMovieName : _PartsSubMenu, &_map[i], nullptr, 1};
    _name[i] = ExtraRect(this, _ctrl, _layout[i], tex, 0);
    _name[i]->SetAlpha(0.0f);
    _name[i]->SetRatio(_open[i] ? kDim : 1.0f);
  }
  _name[_item]->SetRatio(1.0f);
  for (int k = 0; k < kWindow; ++k) {
    const int i = WindowMovie(k);
    _name[i]->SetPosXY(0.0f, kRowStep * static_cast<f32>(k));
    // Rows 0 and 8 stay transparent; names wait there before they scroll into view.
    if (k >= 1 && k <= 7) _name[i]->ChangeAlpha(8, 0.0f, _open[i] || i == _item ? 255.0f : 127.0f);
  }
  _cursor = new CExtraCursor(this, &_LayoutSubCursor, tex);
  // The cursor stays here for good, and the list moves beneath it.
  _cursor->On(kCursorX, kCursorY);
  _arrow = new CExtraArrow(this, &_LayoutArrowUp, &_LayoutArrowDown, nullptr, tex);
  _arrow->On(8, 3);
}

// Called after _item has changed, with dir as the direction of the move. Moving down by one, a
// transparent name due in row 7 is first put at row 8, y = 208, and slides up to 182.
void CExtraMovie::_UpdateWindow(int frames, int dir) {
  // Names leaving the window fade away; names entering it come in from the side they scroll from.
  bool shown[EXTRA_MOVIE_NUM] = {};
  for (int k = 0; k < kWindow; ++k) shown[WindowMovie(k)] = true;
  for (int i = 0; i < EXTRA_MOVIE_NUM; ++i) {
    if (!shown[i] && _name[i]) ExtraFade(_name[i], frames, 0.0f);
  }
  for (int k = 0; k < kWindow; ++k) {
    const int i = WindowMovie(k);
    CD2DRectangle* n = _name[i];
    if (!n) continue;
    if (n->GetAlpha() <= 0.0f) n->SetPosXY(0.0f, kRowStep * static_cast<f32>(k + dir));
    n->FollowPosXY(frames, 0.0f, kRowStep * static_cast<f32>(k));
    const bool current = i == _item;
    f32 alpha = _open[i] ? 255.0f : 127.0f;
    f32 ratio = _open[i] ? kDim : 1.0f;
    if ((k == 0 || k == kWindow - 1) && !current) alpha = 0.0f;
    if (current && _open[i]) ratio = 1.0f;
    // A locked movie under the cursor is shown at full alpha, so the selection stays readable.
    if (current && !_open[i]) alpha = 255.0f;
    ExtraFade(n, frames, alpha);
    n->ChangeRatio(frames, n->GetRatio(), ratio);
  }
}

void CExtraMovie::_Remove() {
  // The cursor and arrows are tasks that remove themselves in their own Main, so the page only
  // asks them to exit and drops its pointers.
  if (_cursor) _cursor->Exit();
  if (_arrow) _arrow->Exit();
  _cursor = nullptr;
  _arrow = nullptr;
  ExtraExit(&_frame);
  ExtraExit(&_title);
  for (CD2DRectangle*& n : _name) ExtraExit(&n);
}

void CExtraMovie::_Work() {
  if (!_HandOff()) CheckPad();
}

void CExtraMovie::_FadeOut() {
  for (CD2DRectangle* n : _name) ExtraFade(n, 8, 0.0f);
  for (CD2DRectangle* r : {_frame, _title}) ExtraFade(r, 8, 0.0f);
  // The cursor is not faded here because _CancelOrDecide has already hidden it.
  if (_arrow) _arrow->Off(8, 3);
}

int CExtraMovie::CheckPad() {
  int pad = CExtraFrame::CheckPad();
  switch (pad) {
    case 3:
      SoundRequest(SE_MOVE, 127, 0);
      // _dir keeps its sign when the list wraps, so the arrow clicked matches the key pressed: 1
      // is down, 0 is up.
      if (_arrow) _arrow->Click(_dir.y > 0 ? 1 : 0);
      if (_cursor) _cursor->On(kCursorX, kCursorY);
      _UpdateWindow(6, _dir.y);
      // As long as the scroll, so _HandOff holds back the pad until the names have arrived.
      _counter = 6;
      break;
    default:
      pad = _CancelOrDecide(pad, _open[_item] != 0, _cursor);
      break;
  }
  _last_pad = static_cast<s8>(pad);
  SetSysExecMovie(static_cast<u8>(_item));
  return pad;
}
