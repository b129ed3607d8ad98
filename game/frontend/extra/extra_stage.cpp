// The extras screen's stage replay page: its stage, level and character selectors, the start
// row, and the score card of the chosen stage that crossfades with the next one.
#include <algorithm>

#include "game/frontend/extra_pages.h"
#include "game/frontend/pq_env_pack.h"
#include "game/game_access.h"
#include "game/sequence/score.h"

using namespace extra_layout;

namespace {
enum : s16 { SE_MOVE = 0, SE_VALUE = 12 };
constexpr int kStartRow = 3;
constexpr u8 kExtraStage = 16;
constexpr f32 kStartX = 248.0f, kStartY = 356.0f;
}  // namespace

// ---- selectors ----

CExtraSlideFrame::CExtraSlideFrame(CExtraFrame* parent, CExtraMenu* menu, unsigned char values)
    : CExtraFrame(parent, menu, static_cast<s8>(values), 1) {}

// Each value gets its own copy of the map, differing only in its part number. The copies live in
// _map because the layouts keep pointers to them.
void CExtraSlideFrame::_BuildValues(D2DJunkPart* parts, const D2DJunkMap& map, int first, int n) {
  for (int i = 0; i < n; ++i) {
    _map[i] = map;
    _map[i].part = static_cast<s16>(first + i);
    _layouts[i] = {parts, &_map[i], nullptr, 1};
  }
  InitSlideObj(_rect, _layouts, n);
}

// Builds a rectangle for each value up front, including ones not yet selectable, and shows just
// the current one. _item, _base_x and _base_y must therefore be set before this runs, as the
// derived constructors do.
void CExtraSlideFrame::InitSlideObj(CD2DRectangle** rectangles, D2DJunkLayout* layouts, int count) {
  _rect_num = std::min(count, EXTRA_STAGE_NUM);
  for (int i = 0; i < _rect_num; ++i) {
    rectangles[i] = ExtraRect(this, nullptr, layouts[i], GetTexture(), 0);
    rectangles[i]->SetPosXY(_base_x, _base_y);
    if (i == _item) {
      rectangles[i]->ChangeAlpha(8, 0.0f, 255.0f);
    } else {
      rectangles[i]->GoNoDisp(0);
    }
  }
  _shown = _item;
}

// Narrows or widens the choice without animation. A selection past the end drops to the last
// value, so value 2 with a new count of 2 becomes 1, and a count of 0 gives 0. Main swaps the
// picture later.
void CExtraSlideFrame::SetCount(int count) {
  _columns = static_cast<s8>(count);
  _item_count = static_cast<s16>(count);
  if (_item >= count) _SetPos(static_cast<s8>(std::max(count - 1, 0)), 0);
}

// Locking forces the given value and blocks MoveSelect; unlocking ignores the value argument and
// keeps the current selection.
void CExtraSlideFrame::SetLock(int locked, int value) {
  _locked = locked;
  if (locked) _SetPos(static_cast<s8>(value), 0);
}

// Stops at both ends instead of wrapping. Returns 1 only when the value changed, which the page
// uses to decide on the sound and the arrow click.
int CExtraSlideFrame::MoveSelect(signed char dx, signed char) {
  if (_locked || _item_count < 2 || dx == 0) return 0;
  const int from = _item;
  const int to = std::clamp(from + dx, 0, _item_count - 1);
  _item_prev = _item;
  if (to == from) return 0;
  _dir.x = dx;
  _pos_prev.Set(_pos);
  _SetPos(static_cast<s8>(to), 0);
  _Slide(from, to, dx);
  return 1;
}

// Crosses two rectangles over 5 frames. For a step left, the new value widens from x 304 while the
// old one narrows towards 456; a step right mirrors this. The blend mode and tint set here are
// undone by Main when _slide runs out.
void CExtraSlideFrame::_Slide(int from, int to, int dir) {
  CD2DRectangle* in = GetRect(to);
  CD2DRectangle* out = GetRect(from);
  if (in) {
    in->GoDisp(0);
    in->SetAlpha(255.0f);
    in->SetPosXY(dir < 0 ? 304.0f : 456.0f, _base_y);
    in->FollowPosXY(5, _base_x, _base_y);
    in->SetScaleWidth(0.0f);
    in->FollowScaleWH(5, 1.0f, 1.0f);
  }
  if (out) {
    out->FollowPosXY(5, dir < 0 ? 456.0f : 304.0f, _base_y);
    out->FollowScaleWH(5, 0.0f, 1.0f);
    out->GoNoDisp(5);
  }
  for (CD2DRectangle* r : {in, out}) {
    if (!r) continue;
    r->SetBlendMode(4);
    r->SetRGB(148.0f, 220.0f, 255.0f);
  }
  _slide_old = from;
  // Marking the new value as shown keeps Main from treating the step as an unanimated change and
  // snapping the picture into place.
  _shown = to;
  _slide = 5;
}

void CExtraSlideFrame::Main() {
  if (CheckKillFlag()) return CExtraFrame::Main();
  // Runs ahead of the state switch, so the normal blend mode and colour come back even if the
  // selector has begun to fade out.
  if (_slide > 0 && --_slide == 0) {
    for (int i : {_slide_old, _shown}) {
      if (CD2DRectangle* r = GetRect(i)) {
        r->SetBlendMode(3);
        r->SetRGB(255.0f, 255.0f, 255.0f);
      }
    }
  }
  switch (_state) {
    case 0:
      if (--_counter <= 0) _state = 1;
      break;
    case 1:
      // Clearing the active switch is how the page dismisses a selector: it fades for 8 frames,
      // removes its rectangles and sets its own kill flag.
      if (!CheckActive()) {
        ExtraFade(GetRect(_shown), 8, 0.0f);
        _counter = 8;
        _state = 2;
        break;
      }
      // Reached when the value changed without a slide, through SetCount or SetLock. The old
      // picture is hidden and the new one is put at its resting place, full alpha and width, since
      // an earlier slide may have left it elsewhere and narrowed to 0.
      if (_shown != _item) {
        if (_item >= _item_count) _SetPos(static_cast<s8>(std::max(_item_count - 1, 0)), 0);
        if (CD2DRectangle* r = GetRect(_shown)) r->GoNoDisp(0);
        if (CD2DRectangle* r = GetRect(_item)) {
          r->GoDisp(0);
          r->SetAlpha(255.0f);
          r->SetPosXY(_base_x, _base_y);
          r->SetScaleWidth(1.0f);
        }
        _shown = _item;
        // A level changed by the page's limits is passed on from here. Steps made by the player do
        // not come this way, as _Slide has already updated _shown; CExtraStage::_WriteParams
        // stores those.
        if (_follows_level) SetSysExecStageLevel(static_cast<u8>(_item));
      }
      break;
    case 2:
      if (--_counter > 0) break;
      for (int i = 0; i < _rect_num; ++i) ExtraExit(&_rect[i]);
      SetKillFlag();
      _state = 3;
      break;
    default:
      break;
  }
}

CExtraStageNo::CExtraStageNo(CExtraFrame* parent, CExtraMenu* menu)
    : CExtraSlideFrame(parent, menu, static_cast<u8>(_extraGetNumSelectStage())) {
  _base_x = 300.0f;
  _base_y = 276.0f;
  u8 stage = 0;
  GetSysStageParam(&stage, nullptr, nullptr);
  // A remembered stage that is not open falls back to the first one.
  _SetPos(static_cast<s8>(stage < _item_count ? stage : 0), 0);
  _BuildValues(_PartsStageName, _MapStageName, 0, EXTRA_STAGE_NUM);
}

CExtraStageLevel::CExtraStageLevel(CExtraFrame* parent, CExtraMenu* menu) : CExtraSlideFrame(parent, menu, 3) {
  _base_x = 300.0f;
  _base_y = 300.0f;
  _follows_level = 1;
  u8 level = 0;
  GetSysStageParam(nullptr, nullptr, &level);
  // Selector values count from the lowest play level, so 1 - GetMinPlayLevel() is the value for
  // level 1: with a minimum of 0 it is 1, with a minimum of 1 it is 0.
  _SetPos(static_cast<s8>(level < _item_count ? level : 1 - GetMinPlayLevel()), 0);
  // The first part is offset by the minimum level, so value 0 shows the name of the lowest
  // playable level.
  _BuildValues(_PartsLevelName, _MapLevelName, GetMinPlayLevel(), 3);
}

CExtraStageChar::CExtraStageChar(CExtraFrame* parent, CExtraMenu* menu)
    : CExtraSlideFrame(parent, menu, static_cast<u8>(_extraGetNumSelectCharacter())) {
  _base_x = 300.0f;
  _base_y = 324.0f;
  u8 character = 0;
  GetSysStageParam(nullptr, &character, nullptr);
  _SetPos(static_cast<s8>(character < _item_count ? character : 0), 0);
  _BuildValues(_PartsCharName, _MapCharName, 0, 3);
}

// ---- score card ----

CExtraScoreCard::CExtraScoreCard(CExtraFrame* parent, CExtraMenu* menu, CExtraScoreCard* previous,
                                 unsigned char stage, unsigned char level)
    : CExtraFrame(parent, menu, 0, 0), _stage(stage), _level(level), _prev(previous) {
  // Two neighbouring stages share one background file, and the low bit picks the half: stage 5
  // uses background 2 with the second layout.
  _bg = static_cast<u8>(stage / 2);
  _half = static_cast<u8>(stage & 1);
  // Starts the load early. The result is usually null at this point, and Main keeps asking.
  _texture = GetSubTexture(EXTRA_SUB_STAGE_BG, _bg);
  _InitData();
}

// Fills this card's own copies of the digit maps, because the shared tables are only templates. A
// stage without a record is shown from an all-zero one.
void CExtraScoreCard::_InitData() {
  std::copy_n(_MapStageTime, 8, _time_map);
  std::copy_n(_MapStagePoint, 6, _point_map);
  _rank_map[0] = _MapStageRank;
  const AreaRecord* r = GetPointerToAreaRecord(scoreStageToBlockNo(_stage, 0));
  const AreaRecord none{};
  if (r == nullptr) r = &none;
  // Holds each time field to 99 at most, so that it fits two digits.
  const auto two = [](u16 v) { return static_cast<u8>(std::min<u16>(v, 99)); };
  pqsSetJunkMapTime(_time_map, ScoreTime{0, two(r->min), two(r->sec), two(r->frac)}, 0);
  pqsSetJunkMapNumber(_point_map, r->score, 6);
  const bool no_time = r->min == 0 && r->sec == 0 && r->frac == 0;
  // A record whose time is all zero counts as not set and gets part -1 in place of a rank, as does
  // a rank above 3.
  _rank_map[0].part = no_time || r->rank > 3 ? static_cast<s16>(-1) : static_cast<s16>(r->rank);
  _digits[0] = {_PartsScoreNumber, _time_map, nullptr, 8};
  _digits[1] = {_PartsScoreNumber, _point_map, nullptr, 6};
  _digits[2] = {_PartsScoreRank, _rank_map, nullptr, 1};
}

void CExtraScoreCard::_StartDraw() {
  // A crossfade takes 15 frames and a first card 8. Only the first card raises the alpha of its
  // digits and background; a later one depends on the old card fading away while both are on
  // screen.
  const int n = _prev ? 15 : 8;
  for (int i = 0; i < 3; ++i) _rect[i] = ExtraRect(this, nullptr, _digits[i], GetTexture(), 0);
  // A background that could not be loaded is left out.
  if (_texture) _rect[3] = ExtraRect(this, nullptr, _half ? _LayoutSubFrameBG1 : _LayoutSubFrameBG0, _texture, 0);
  for (CD2DRectangle* r : _rect) {
    if (!r) continue;
    r->SetPosZ(-5.0f);
    r->FollowPosZ(n, 0.0f);
    if (!_prev) r->ChangeAlpha(n, 0.0f, 255.0f);
  }
  ScoreItemTable items{};
  scoreGetStatusSecret(&items, _stage, _level);
  // Capped so that the loop stays inside the icon array.
  _icon_num = static_cast<s32>(std::min<u32>(items.num, SCORE_ITEM_NUM));
  for (int i = 0; i < _icon_num; ++i) {
    _icon[i] = ExtraRect(this, nullptr, _LayoutItemIcon, GetTexture(), 0);
    _icon[i]->SetPosXY(24.0f * static_cast<f32>(i), 0.0f);
    if (items.get[i]) _icon[i]->SetRGB(255.0f, 220.0f, 32.0f);
    // Icons stand 24 units apart, so the third is at x 48. Collected ones are tinted and reach
    // full alpha, the others stop at 96.
    _icon[i]->ChangeAlpha(n, 0.0f, items.get[i] ? 255.0f : 96.0f);
  }
  // The old card is told to leave only now, once the new background has been settled, so it stays
  // visible during the load. It removes itself afterwards, so the pointer is dropped.
  if (_prev) _prev->FadeOutEnd(15, _stage);
  _prev = nullptr;
  _counter = n;
}

// Only records the request; the next Main pass starts the fade. Turning the active switch off at
// once stops the page from accepting decide or cancel on this card.
void CExtraScoreCard::FadeOutEnd(int frames, unsigned char newStage) {
  _fade = frames;
  _next_stage = newStage;
  SetSwActive(0);
  _state = 3;
}

void CExtraScoreCard::_EndDraw() {
  // If just the level changed, the next card shows the same digits and background, so these go in
  // 1 frame and do not overlap their copies. The icons still take the full fade.
  const int value_frames = _next_stage == _stage ? 1 : _fade;
  for (CD2DRectangle* r : _rect) {
    ExtraFade(r, value_frames, 0.0f);
    if (r) r->SetPosZ(5.0f);
  }
  for (int i = 0; i < _icon_num; ++i) {
    ExtraFade(_icon[i], _fade, 0.0f);
    if (_icon[i]) _icon[i]->SetPosZ(5.0f);
  }
}

void CExtraScoreCard::_Remove() {
  for (CD2DRectangle*& r : _rect) ExtraExit(&r);
  for (CD2DRectangle*& r : _icon) ExtraExit(&r);
  // Gives back the lock taken in Main, and only if it was taken: a card ended while still waiting
  // for its background has none. Without this the slot could not be reused for another background.
  if (_locked) UnlockSubTexture(EXTRA_SUB_STAGE_BG, _bg);
  _locked = 0;
}

// State 0 waits for the background, 1 fades in, 2 rests, 3 and 4 fade out, 5 cleans up. An end
// command jumps to 5 from whatever state the card is in, and the kill flag test above it keeps the
// cleanup from running again.
void CExtraScoreCard::Main() {
  if (CheckKillFlag()) return CExtraFrame::Main();
  if (CheckCmdEndFlag()) _state = 5;
  switch (_state) {
    case 0:
      if (!_texture) _texture = GetSubTexture(EXTRA_SUB_STAGE_BG, _bg);
      // Goes on waiting while the picture may still arrive, which includes the time when no cache
      // slot is free. A picture known to have failed lets the card appear without a background.
      if (!_texture && !CheckSubTextureMissing(EXTRA_SUB_STAGE_BG, _bg)) break;
      // Locked before drawing, so that the cache cannot evict the texture while the rectangle uses
      // it.
      LockSubTexture(EXTRA_SUB_STAGE_BG, _bg);
      _locked = 1;
      _StartDraw();
      _state = 1;
      break;
    case 1:
      if (--_counter > 0) break;
      // The card becomes active only after its fade-in, and _ExchangeStageScore waits for that, so
      // a new crossfade does not start in the middle of another.
      SetSwActive(1);
      _state = 2;
      break;
    case 3:
      _EndDraw();
      _state = 4;
      break;
    case 4:
      if (--_fade > 0) break;
      _state = 5;
      break;
    case 5:
      _Remove();
      SetKillFlag();
      _state = 6;
      break;
    default:
      break;
  }
}

// ---- stage replay page ----

CExtraStage::CExtraStage(CExtraFrame* parent, CExtraMenu* menu) : CExtraPage(parent, menu, 1, 4) {
  // With a single character open the row is disabled: _Build makes no selector for it and
  // MoveSelect steps over it.
  _enabled[2] = _extraGetNumSelectCharacter() > 1 ? 1 : 0;
  _SetPos(0, kStartRow);
  u8 stage = 0, character = 0, level = 0;
  GetSysStageParam(&stage, &character, &level);
  SetSysExecStage(stage, character, level);
}

// The cast is unchecked, so it is meant for rows 0 to 2, not the start row. Callers test for null
// because the character row may have no selector.
static CExtraSlideFrame* Selector(CExtraFrame* page, int row) { return static_cast<CExtraSlideFrame*>(page->GetItem(row)); }

void CExtraStage::_Build() {
  VdTexture* tex = GetTexture();
  _names = ExtraRect(this, nullptr, _LayoutStageItemName, tex, 0);
  _start = ExtraRect(this, nullptr, _LayoutSubItemGameStart, tex, 0);
  for (CD2DRectangle* r : {_names, _start}) r->ChangeAlpha(8, 0.0f, 255.0f);
  _cursor = new CExtraCursor(this, &_LayoutSubCursor, tex);
  _arrow = new CExtraArrow(this, &_LayoutArrowLeft, &_LayoutArrowRight, &_LayoutSubItemFrame, tex);
  if (_items) {
    _items[0] = new CExtraStageNo(this, _menu);
    _items[1] = new CExtraStageLevel(this, _menu);
    if (_enabled[2]) _items[2] = new CExtraStageChar(this, _menu);
    for (int i = 0; i < 3; ++i) {
      if (_items[i]) _items[i]->SetSwActive(1);
    }
  }
  // Must follow the selectors and come before the arrow and the card, since it can change the
  // level that both of them read.
  _ResetLevel();
  _arrow->SetPos(_PosTableStageSelect[_item].x, _PosTableStageSelect[_item].y);
  if (_item < kStartRow) {
    _ResetArrow(Selector(this, _item), 8);
  } else {
    _cursor->On(kStartX, kStartY);
  }
  CExtraSlideFrame* no = Selector(this, 0);
  CExtraSlideFrame* lv = Selector(this, 1);
  _card = new CExtraScoreCard(this, _menu, nullptr, static_cast<u8>(no ? no->GetValue() : 0),
                              static_cast<u8>((lv ? lv->GetValue() : 0) + GetMinPlayLevel()));
}

// Limits the level selector to what the chosen stage allows. Stage 16 is fixed to play level 1;
// other stages offer levels up to the highest on which their block has been reached.
void CExtraStage::_ResetLevel() {
  CExtraSlideFrame* no = Selector(this, 0);
  CExtraSlideFrame* lv = Selector(this, 1);
  if (!no || !lv) return;
  const u8 s = static_cast<u8>(no->GetValue());
  if (s == kExtraStage) {
    lv->SetLock(1, 1 - GetMinPlayLevel());
    return;
  }
  lv->SetLock(0, 0);
  const u8 b = scoreStageToBlockNo(s, 0);
  // Walks down from the top level and stops at 1 without testing it. If the block is reached on
  // level 2 but not on 3, and the minimum is 0, the count becomes 2 - 0 + 1 = 3.
  int level = GetMaxPlayLevel();
  while (level >= 2 && b > CheckClearBlock(static_cast<u8>(level))) --level;
  lv->SetCount(level - GetMinPlayLevel() + 1);
}

// An arrow is lit only where a step is possible: value 0 has no left arrow, and value 2 of 3 no
// right one. A locked selector shows neither but keeps its frame, and no selector turns the whole
// set off.
void CExtraStage::_ResetArrow(CExtraSlideFrame* selector, int frames) {
  if (!_arrow) return;
  if (selector == nullptr) {
    _arrow->Off(frames, 3);
    return;
  }
  if (selector->IsLocked()) {
    _arrow->Off(frames, 0);
    _arrow->Off(frames, 1);
  } else {
    if (selector->GetValue() > 0) {
      _arrow->On(frames, 0);
    } else {
      _arrow->Off(frames, 0);
    }
    if (selector->GetValue() < selector->GetCount() - 1) {
      _arrow->On(frames, 1);
    } else {
      _arrow->Off(frames, 1);
    }
  }
  _arrow->On(frames, 2);
}

void CExtraStage::_ExchangeStageScore() {
  CExtraSlideFrame* no = Selector(this, 0);
  CExtraSlideFrame* lv = Selector(this, 1);
  const u8 stage = static_cast<u8>(no ? no->GetValue() : 0);
  const u8 level = static_cast<u8>((lv ? lv->GetValue() : 0) + GetMinPlayLevel());
  // An existing card is replaced only when it is active and shows another stage or level. Changes
  // made during a crossfade are not lost, as _Work asks again on each pass and the latest values
  // win.
  if (_card && !(_card->CheckActive() && (_card->GetStage() != stage || _card->GetLevel() != level))) return;
  _card = new CExtraScoreCard(this, _menu, _card, stage, level);
}

// Stores the level as the selector's value, counted from the minimum, which is the form _ExecProg
// adds the minimum back to. A missing level selector stands for play level 1.
void CExtraStage::_WriteParams() {
  CExtraSlideFrame* no = Selector(this, 0);
  CExtraSlideFrame* lv = Selector(this, 1);
  CExtraSlideFrame* ch = Selector(this, 2);
  SetSysExecStage(static_cast<u8>(no ? no->GetValue() : 0), static_cast<u8>(ch ? ch->GetValue() : 0),
                  static_cast<u8>(lv ? lv->GetValue() : 1 - GetMinPlayLevel()));
}

void CExtraStage::_Remove() {
  if (_cursor) _cursor->Exit();
  if (_arrow) _arrow->Exit();
  _cursor = nullptr;
  _arrow = nullptr;
  ExtraExit(&_names);
  ExtraExit(&_start);
}

void CExtraStage::_Work() {
  if (_HandOff()) return;
  // Comes before the pad check, so a value changed there reaches the card on the next pass.
  _ExchangeStageScore();
  CheckPad();
}

void CExtraStage::_FadeOut() {
  for (CD2DRectangle* r : {_names, _start}) ExtraFade(r, 8, 0.0f);
  if (_arrow) _arrow->Off(8, 3);
  for (int i = 0; i < 3 && _items; ++i) {
    // Selectors and card end themselves after their own fade, so the page lets go of its pointers
    // right away.
    if (_items[i]) _items[i]->SetSwActive(0);
    _items[i] = nullptr;
  }
  // EXTRA_STAGE_NUM is not a selectable stage, so the card sees a different next stage and fades
  // its digits and background over the full 8 frames.
  if (_card) _card->FadeOutEnd(8, EXTRA_STAGE_NUM);
  _card = nullptr;
}

// Decide and cancel are accepted only while the card is active, so a choice cannot be confirmed
// during a crossfade. Moving stays possible in the meantime.
int CExtraStage::CheckPad() {
  const int live = _card && _card->CheckActive();
  _decide_on = _cancel_on = live;
  int pad = CExtraFrame::CheckPad();
  switch (pad) {
    case 3:
      if (_cursor) {
        if (_item < kStartRow) {
          _cursor->Off();
        } else {
          _cursor->On(kStartX, kStartY);
        }
      }
      // The start row has no selector, so null is passed there to switch the arrows off; the
      // cursor is shown on that row instead.
      _ResetArrow(_item < kStartRow ? Selector(this, _item) : nullptr, 1);
      if (_arrow) _arrow->Move(_PosTableStageSelect[_item].x, _PosTableStageSelect[_item].y);
      break;
    default:
      pad = _CancelOrDecide(pad, _item == kStartRow, _cursor);
      break;
  }
  _last_pad = static_cast<s8>(pad);
  _WriteParams();
  return pad;
}

// On a selector row a sideways press takes priority: it is handled or refused here, and dy is then
// not looked at. On the start row dx has no effect.
int CExtraStage::MoveSelect(signed char dx, signed char dy) {
  if (_item < kStartRow && dx != 0) {
    CExtraSlideFrame* selector = Selector(this, _item);
    if (!selector || !selector->MoveSelect(dx, 0)) return 0;
    SoundRequest(SE_VALUE, 127, 0);
    // A new stage may allow fewer levels, so the limit is refreshed before the arrows are worked
    // out from the selector's count.
    _ResetLevel();
    _ResetArrow(selector, 1);
    if (_arrow) _arrow->Click(dx < 0 ? 0 : 1);
    _counter = 5;
    return 1;
  }
  if (dy == 0) return 0;
  const int from = _item;
  // Steps past disabled rows in the direction of travel, staying between 0 and the start row. With
  // the character row disabled, moving down from row 1 lands on 3 and moving up from 3 lands on 1.
  const auto walk = [&](int at, int d) {
    while (!_enabled[at] && at + d >= 0 && at + d <= kStartRow) at += d;
    return at;
  };
  int to = walk(std::clamp(from + dy, 0, kStartRow), dy);
  // If the walk ended at an edge on a disabled row, it turns back; ending on the starting row
  // counts as no move.
  if (!_enabled[to]) to = walk(to, -dy);
  if (!_enabled[to] || to == from) return 0;
  _item_prev = _item;
  _pos_prev.Set(_pos);
  _dir.y = dy;
  _SetPos(0, static_cast<s8>(to));
  SoundRequest(SE_MOVE, 127, 0);
  _ResetLevel();
  return 1;
}
