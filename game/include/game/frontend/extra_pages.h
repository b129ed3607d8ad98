// The pages of the extras screen: the main page, the gallery with its picture view, the movie
// list and the stage replay page with its value selectors and score card, and the cursor and
// arrow tasks they share. Every picture is a layout rectangle of sort group 117.
#pragma once
#include "game/frontend/d2d_rect.h"
#include "game/frontend/extra_menu.h"
#include "game/frontend/extra_layout.h"

// A rectangle of the layout drawn from the texture, under the controller when given, else under
// the parent; shown after `wait` frames.
CD2DRectangle* ExtraRect(TlTask* parent, CD2DRectCtrl* ctrl, const D2DJunkLayout& layout, VdTexture* texture,
                         int wait);
// Makes the rectangle leave on its next frame and forgets it.
void ExtraExit(CD2DRectangle** rect);
// Fades the alpha from where it is to `to`.
void ExtraFade(CD2DRectangle* rect, int frames, f32 to);

// One blinking cursor bar.
class CExtraCursor : public TlTask {
 public:
  CExtraCursor(TlTask* parent, D2DJunkLayout* layout, VdTexture* texture);
  void Main() override;
  void On(f32 x, f32 y);
  void Move(f32 x, f32 y);
  void Off();
  void Cancel() { Off(); }
  void Ok();
  void Exit() { _exit = 1; }
  CD2DRectangle* GetRect() const { return _rect; }

 private:
  CD2DRectangle* _rect = nullptr;
  s32 _ok_wait = 0;
  s32 _exit = 0;
};

// Two arrows and an optional third picture (a value frame).
class CExtraArrow : public TlTask {
 public:
  CExtraArrow(TlTask* parent, D2DJunkLayout* first, D2DJunkLayout* second, D2DJunkLayout* third, VdTexture* texture);
  void Main() override;
  // which: 0, 1 or 2; 3 all.
  void On(int frames, int which);
  void Off(int frames, int which);
  void Click(int which);
  void SetPos(f32 x, f32 y);
  void Move(f32 x, f32 y);
  void Exit() { _exit = 1; }
  int IsOn(int which) const { return _on[which]; }
  CD2DRectangle* GetRect(int which) const { return _rect[which]; }

 private:
  CD2DRectangle* _rect[3] = {};
  s32 _on[3] = {};
  s32 _exit = 0;
};

class CExtraMain : public CExtraFrame {
 public:
  CExtraMain(CExtraFrame* parent, CExtraMenu* menu);
  void Main() override;
  int CheckPad() override;
  int IsRowEnabled(int row) const { return _enabled[row]; }
  CD2DRectangle* GetEntry(int row) const { return _entry[row]; }
  CExtraCursor* GetCursor() const { return _cursor; }

 private:
  void _OpenRow();
  void _SetMenuColor();
  void _Remove();

  CD2DRectCtrl* _ctrl = nullptr;
  u8 _enabled[4] = {};
  CD2DRectangle* _entry[4] = {};
  CD2DRectangle* _rule = nullptr;
  CD2DRectangle* _flash = nullptr;
  CExtraCursor* _cursor = nullptr;
  D2DJunkMap _time_map[9] = {};
  D2DJunkLayout _time_layout{};
  s32 _wait = 0;
  s32 _decide = 0;
};

// The life of a page behind the main page: built when made active, read while shown, faded out
// and removed after cancel (inactive again), removed at once when the menu closes.
class CExtraPage : public CExtraFrame {
 public:
  CExtraPage(CExtraFrame* parent, CExtraMenu* menu, signed char columns, signed char rows)
      : CExtraFrame(parent, menu, columns, rows) {}
  void Main() override;

 protected:
  virtual void _Build() = 0;
  // The page's own work while it is shown.
  virtual void _Work() = 0;
  virtual void _FadeOut() = 0;
  virtual void _Remove() = 0;
  virtual void _Signal() {}
  // Counts down a decide delay, handing the last pad result to the menu at its end: true while
  // it runs or after a decide (the pad is then not read).
  bool _HandOff();
  // Cancel (2) starts the fade out; decide (1) where `allowed` starts the 15-frame delay with the
  // cursor's flash, elsewhere it counts as nothing. The result as counted.
  int _CancelOrDecide(int pad, bool allowed, class CExtraCursor* cursor);

  s32 _counter = 0;
};

class CExtraGallery : public CExtraPage {
 public:
  CExtraGallery(CExtraFrame* parent, CExtraMenu* menu);
  int CheckPad() override;
  int IsOpen(int i) const { return _open[i]; }
  CD2DRectangle* GetThumbnail(int i) const { return _thumb[i]; }

 private:
  void _Build() override;
  void _Work() override;
  void _FadeOut() override;
  void _Remove() override;
  void _Signal() override { _CheckCmdSignal(_ctrl); }
  void _SetColorThumbnail(int i);

  CD2DRectCtrl* _ctrl = nullptr;
  CD2DRectangle* _frame = nullptr;
  CD2DRectangle* _title = nullptr;
  CD2DRectangle* _thumb[EXTRA_GALLERY_NUM] = {};
  D2DJunkLayout _layout[EXTRA_GALLERY_NUM] = {};
  D2DJunkMap _map[EXTRA_GALLERY_NUM] = {};
  u8 _open[EXTRA_GALLERY_NUM] = {};
};

class CExtraGalleryIllust : public CExtraFrame {
 public:
  CExtraGalleryIllust(CExtraGallery* parent, CExtraMenu* menu, unsigned short picture);
  void Main() override;
  s16 GetLevel() const { return _item; }
  f32 GetScrollX() const { return _x; }
  f32 GetScrollY() const { return _y; }
  f32 GetSpeed() const { return _speed; }
  CD2DRectangle* GetRect(int level) const { return _rect[level]; }

 private:
  void _SetPoint(int at_once);
  void _Remove();
  void _Input();

  u16 _picture = 0;
  VdTexture* _texture = nullptr;
  CD2DRectangle* _rect[3] = {};
  D2DJunkLayout _layout[3] = {};
  s32 _counter = 0;
  s32 _locked = 0;
  f32 _x = 0.0f;
  f32 _y = 0.0f;
  f32 _speed = 1.0f;
};

class CExtraMovie : public CExtraPage {
 public:
  CExtraMovie(CExtraFrame* parent, CExtraMenu* menu);
  int CheckPad() override;
  int IsOpen(int i) const { return _open[i]; }
  CD2DRectangle* GetName(int i) const { return _name[i]; }
  // The movie shown on window row k (0-8).
  int WindowMovie(int k) const;

 private:
  void _Build() override;
  void _Work() override;
  void _FadeOut() override;
  void _Remove() override;
  void _UpdateWindow(int frames, int dir);

  CD2DRectCtrl* _ctrl = nullptr;
  CD2DRectangle* _frame = nullptr;
  CD2DRectangle* _title = nullptr;
  CD2DRectangle* _name[EXTRA_MOVIE_NUM] = {};
  D2DJunkLayout _layout[EXTRA_MOVIE_NUM] = {};
  D2DJunkMap _map[EXTRA_MOVIE_NUM] = {};
  u8 _open[EXTRA_MOVIE_NUM] = {};
  CExtraCursor* _cursor = nullptr;
  CExtraArrow* _arrow = nullptr;
};

// A value chosen with left and right, the old value sliding out as the new one slides in.
class CExtraSlideFrame : public CExtraFrame {
 public:
  CExtraSlideFrame(CExtraFrame* parent, CExtraMenu* menu, unsigned char values);
  void Main() override;
  int MoveSelect(signed char dx, signed char dy) override;
  void InitSlideObj(CD2DRectangle** rectangles, D2DJunkLayout* layouts, int count);
  int GetValue() const { return _item; }
  int GetCount() const { return _item_count; }
  // A new value count (the current value is held within it at the next frame).
  void SetCount(int count);
  // Locks the value (forced to it) or unlocks it.
  void SetLock(int locked, int value);
  int IsLocked() const { return _locked; }
  int GetShown() const { return _shown; }
  CD2DRectangle* GetRect(int i) const { return i >= 0 && i < _rect_num ? _rect[i] : nullptr; }

 protected:
  void _Slide(int from, int to, int dir);
  // Builds n value layouts of the parts from `first` on and their rectangles.
  void _BuildValues(D2DJunkPart* parts, const D2DJunkMap& map, int first, int n);

  CD2DRectangle* _rect[EXTRA_STAGE_NUM] = {};
  D2DJunkMap _map[EXTRA_STAGE_NUM] = {};
  D2DJunkLayout _layouts[EXTRA_STAGE_NUM] = {};
  s32 _rect_num = 0;
  s32 _follows_level = 0;  // the level selector: a forced value is handed to the menu
  f32 _base_x = 0.0f;
  f32 _base_y = 0.0f;
  s32 _locked = 0;
  s32 _counter = 8;
  s32 _slide = 0;
  s32 _shown = 0;
  s32 _slide_old = -1;
};

class CExtraStageNo : public CExtraSlideFrame {
 public:
  CExtraStageNo(CExtraFrame* parent, CExtraMenu* menu);
};
class CExtraStageLevel : public CExtraSlideFrame {
 public:
  CExtraStageLevel(CExtraFrame* parent, CExtraMenu* menu);
};
class CExtraStageChar : public CExtraSlideFrame {
 public:
  CExtraStageChar(CExtraFrame* parent, CExtraMenu* menu);
};

class CExtraScoreCard : public CExtraFrame {
 public:
  CExtraScoreCard(CExtraFrame* parent, CExtraMenu* menu, CExtraScoreCard* previous, unsigned char stage,
                  unsigned char level);
  void Main() override;
  void FadeOutEnd(int frames, unsigned char newStage);
  u8 GetStage() const { return _stage; }
  u8 GetLevel() const { return _level; }
  const D2DJunkMap* GetTimeMap() const { return _time_map; }
  const D2DJunkMap* GetPointMap() const { return _point_map; }
  s16 GetRankPart() const { return _rank_map[0].part; }
  int GetIconCount() const { return _icon_num; }
  CD2DRectangle* GetIcon(int i) const { return _icon[i]; }
  CD2DRectangle* GetRect(int i) const { return _rect[i]; }

 private:
  void _InitData();
  void _StartDraw();
  void _EndDraw();
  void _Remove();

  u8 _stage = 0;
  u8 _level = 0;
  u8 _bg = 0;
  u8 _half = 0;
  VdTexture* _texture = nullptr;
  CD2DRectangle* _rect[4] = {};  // time, points, rank, background
  CD2DRectangle* _icon[8] = {};
  s32 _icon_num = 0;
  D2DJunkMap _time_map[8] = {};
  D2DJunkMap _point_map[6] = {};
  D2DJunkMap _rank_map[1] = {};
  D2DJunkLayout _digits[3] = {};
  CExtraScoreCard* _prev = nullptr;
  s32 _counter = 0;
  s32 _fade = 0;
  s32 _locked = 0;
  u8 _next_stage = EXTRA_STAGE_NUM;
};

class CExtraStage : public CExtraPage {
 public:
  CExtraStage(CExtraFrame* parent, CExtraMenu* menu);
  int CheckPad() override;
  int MoveSelect(signed char dx, signed char dy) override;
  CExtraSlideFrame* GetSelector(int row) const { return static_cast<CExtraSlideFrame*>(GetItem(row)); }
  CExtraScoreCard* GetCard() const { return _card; }
  CExtraArrow* GetArrow() const { return _arrow; }
  CExtraCursor* GetCursor() const { return _cursor; }

 private:
  void _Build() override;
  void _Work() override;
  void _FadeOut() override;
  void _Remove() override;
  void _ResetLevel();
  void _ResetArrow(CExtraSlideFrame* selector, int frames);
  void _ExchangeStageScore();
  void _WriteParams();

  u8 _enabled[4] = {1, 1, 1, 1};
  CD2DRectangle* _names = nullptr;
  CD2DRectangle* _start = nullptr;
  CExtraCursor* _cursor = nullptr;
  CExtraArrow* _arrow = nullptr;
  CExtraScoreCard* _card = nullptr;
};
