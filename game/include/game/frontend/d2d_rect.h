// Layout rectangles: a task that draws one built-in 2D layout and animates its position, depth,
// scale, alpha, colour, brightness ratio and roll over frames, and a controller task that fades the
// alpha of every rectangle attached to it at once.
#pragma once
#include "game/frontend/draw2d.h"
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"
#include "veldra/vd_attribute.h"

// Fades the alpha of the rectangles made under it by one factor.
class CD2DRectCtrl : public TlTask {
 public:
  explicit CD2DRectCtrl(TlTask* parent);
  ~CD2DRectCtrl() override = default;
  void Main() override;

  // The factor jumps to from, then moves to to over the frames.
  void SetAlphaFade(int frames, f32 from, f32 to);
  f32 GetRatioAlpha() const { return _factor; }

 private:
  s32 _counter = 0;
  f32 _factor = 1.0f;
  f32 _target = 1.0f;
};

class CD2DRectangle : public TlTask {
 public:
  // Display states.
  enum : u16 { DISP_SHOWN = 0, DISP_HIDDEN = 1, DISP_EXIT = 2 };

  // A wait of 1 or more starts the rectangle hidden and shows it after that many frames. The
  // layout record is copied; its texture must be set before.
  CD2DRectangle(TlTask* parent, D2DJunkLayout* layout, int wait, u8 sortGroup);
  // The controller is the parent, and its factor scales the alpha.
  CD2DRectangle(CD2DRectCtrl* controller, D2DJunkLayout* layout, int wait, u8 sortGroup);
  ~CD2DRectangle() override = default;
  void Main() override;
  void Draw() override;

  void SetPosXY(f32 x, f32 y);
  void SetPosZ(f32 z);
  void FollowPosXY(int frames, f32 x, f32 y);
  void FollowPosZ(int frames, f32 z);
  void SetScaleWidth(f32 w);
  void SetScaleHeight(f32 h);
  void FollowScaleWH(int frames, f32 w, f32 h);
  void SetAlpha(f32 alpha);
  void ChangeAlpha(int frames, f32 from, f32 to);
  f32 GetAlpha() const { return _color.a; }
  void SetRGB(f32 r, f32 g, f32 b);
  void ChangeRGB(int frames, f32 r, f32 g, f32 b);
  void SwingRGB(int period);
  void SetRatio(f32 ratio);
  f32 GetRatio() const { return _ratio; }
  void ChangeRatio(int frames, f32 from, f32 to);
  void SwingRatio(int period, f32 a, f32 b);
  void SetRoll(int roll) { _roll = roll; _roll_target = roll; _roll_counter = 0; }
  void SetRollSpeed(int speed) { _roll_speed = speed; }
  void FollowRoll(int frames, int from, int to);
  void InitRoll() { SetRoll(0); _roll_speed = 0; }
  void SetBlendMode(int mode) { _attr.blend = mode; }
  void SetTransFlag(u8 flag) { _attr.trans = flag; }
  void ReqSe(s16 se) { _se = se; }
  void Wait(int frames) { _delay = frames; }
  void GoExit(int frames) { _Switch(DISP_EXIT, frames); }
  void GoDisp(int frames) { _Switch(DISP_SHOWN, frames); }
  void GoNoDisp(int frames) { _Switch(DISP_HIDDEN, frames); }
  bool CheckModeDisp() const { return _disp == DISP_SHOWN; }

  // Read back by the screens' own checks and by tests.
  u16 GetDispState() const { return _disp; }
  const KdPoint& GetPos() const { return _pos; }
  const KdScale& GetScale() const { return _scale; }
  s32 GetRoll() const { return _roll; }
  const VdColorReal& GetColor() const { return _color; }
  const D2DAttribute& GetAttribute() const { return _attr; }
  D2DJunkLayout* GetLayout() { return &_layout; }

 private:
  void _Init(D2DJunkLayout* layout, int wait, u8 sortGroup);
  void _Switch(u16 state, int frames);
  void _Animate();

  CD2DRectCtrl* _ctrl = nullptr;
  u16 _disp = DISP_SHOWN;
  u16 _disp_next = DISP_SHOWN;
  s32 _switch_counter = 0;
  s32 _delay = 0;
  s16 _se = -1;
  u8 _alpha_anim = 0;
  u8 _ratio_anim = 0;
  u8 _color_anim = 0;
  D2DJunkLayout _layout{};
  D2DAttribute _attr{};
  VdColorReal _color{255.0f, 255.0f, 255.0f, 255.0f};
  VdColorReal _color_target{255.0f, 255.0f, 255.0f, 255.0f};
  s32 _color_counter = 0;
  s32 _color_period = 0;
  VdColor _swing_color_a{};
  VdColor _swing_color_b{};
  f32 _alpha_target = 255.0f;
  s32 _alpha_counter = 0;
  f32 _ratio = 1.0f;
  f32 _ratio_target = 1.0f;
  s32 _ratio_counter = 0;
  s32 _ratio_period = 0;
  f32 _swing_ratio_a = 0.0f;
  f32 _swing_ratio_b = 0.0f;
  s32 _pos_counter = 0;
  s32 _scale_counter = 0;
  KdPoint _pos{0.0f, 0.0f, 0.0f, 1.0f};
  KdPoint _pos_target{0.0f, 0.0f, 0.0f, 1.0f};
  KdScale _scale{1.0f, 1.0f, 1.0f};
  KdScale _scale_target{1.0f, 1.0f, 1.0f};
  s32 _roll_counter = 0;
  s32 _roll = 0;
  s32 _roll_target = 0;
  s32 _roll_speed = 0;
};
