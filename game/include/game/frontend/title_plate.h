// Menu pictures drawn from fixed texture boards: a plate with display modes, fades, a brightness
// pulse and growth about its centre, and the selection bar that grows and shrinks as the
// "decided" flash. Both are children of the menu task that creates them.
#pragma once
#include "game/frontend/draw2d.h"

// What plates and bars share: a board of a texture drawn with a transparency switch and blend mode,
// a display mode and a brightness pulse.
class BoardTask : public TlTask {
 public:
  BoardTask(TlTask* parent, VdTexture* texture, TexBoard* board, f32 z, u8 sort)
      : TlTask(parent), _parent(parent), _texture(texture), _board(*board), _z(z), _sort(sort) {}

  void SetDispMode(u8 mode) { _disp_mode = mode; }
  void SetBlendMode(int blend) { _blend = blend; }
  void SetTrans(int trans) { _trans = trans; }
  void SetFadeAct(int act) { _fade_act = act; }

  u8 GetBrightness() const { return _brightness; }
  f32 GetPulse() const { return _pulse; }
  const TexBoard& GetBoard() const { return _board; }
  VdTexture* GetTexture() const { return _texture; }
  f32 GetZ() const { return _z; }
  u8 GetSort() const { return _sort; }

 protected:
  // The pulse runs a half cosine period of 180 frames and skips the dark trough below 0.25 in
  // 15-degree jumps.
  void PulseStep();
  // The board with the given corner, drawn size and colour on the board's first-field surface.
  void DrawBoard(f32 x, f32 y, f32 w, f32 h, u8 alpha, u8 c);

  TlTask* _parent;
  VdTexture* _texture;
  TexBoard _board;
  int _trans = 0;
  int _blend = 3;
  u8 _disp_mode = 0;
  u8 _brightness = 255;
  int _fade_act = 0;
  f32 _angle = 0.0f;
  f32 _pulse = 1.0f;
  f32 _z;
  u8 _sort;
};

class TitlePlate : public BoardTask {
 public:
  // Display modes.
  enum : u8 { HIDDEN, SHOWN, HALF, HALF_DIM, DIM, FADE_IN, FADE_OUT, FADE_OUT_KEEP };

  TitlePlate(TlTask* parent, VdTexture* texture, TexBoard* board, f32 z, u8 sort);
  ~TitlePlate() override = default;
  void Main() override;
  void Draw() override;

  u8 GetDispMode() const { return _disp_mode; }
  void SetHeightScaleSpeed(f32 speed) { _scale_speed_y = speed; }
  void SetDrawOffsetHeight(f32 offset) { _offset_y = offset; }
  void SetFadeIn(f32 frames);
  void SetFadeOut(f32 frames);
  // False while a fade runs.
  bool CheckFadeActEnd() const;

  f32 GetAlpha() const { return _alpha; }
  f32 GetScaleY() const { return _scale_y; }

 private:
  f32 _alpha = 0.0f;
  f32 _step = 0.0f;
  u16 _base_width, _base_height;
  f32 _scale_x = 1.0f, _scale_y = 1.0f;
  f32 _scale_speed_x = 0.0f, _scale_speed_y = 0.0f;
  f32 _offset_x = 0.0f, _offset_y = 0.0f;
};

class DecideParts : public BoardTask {
 public:
  // Acts: growing, shrinking, finished (or static) from 2 up.
  enum : s16 { ACT_GROW = 0, ACT_SHRINK = 1, ACT_OVER = 2 };

  DecideParts(TlTask* parent, VdTexture* texture, TexBoard* board, f32 z, u8 sort);
  ~DecideParts() override = default;
  void Main() override;
  void Draw() override;

  void SetActMode(s16 act) { _act = act; }
  // Neither changes the width speed.
  void SetWidth(f32 width) { _width = width; }
  void SetMaxWidth(f32 width) { _max_width = width; }
  void SetPosX(s16 x) { _x = x; }
  void SetPosY(s16 y) { _y = y; }
  bool CheckActOver() const { return _act >= ACT_OVER; }

  f32 GetWidth() const { return _width; }
  s16 GetActMode() const { return _act; }

 private:
  u8 _alpha = 0;
  f32 _pulse_decay;
  s16 _act = ACT_GROW;
  f32 _width = 5.0f;
  f32 _max_width = 100.0f;
  f32 _width_speed;
  s16 _x, _y;
  f32 _grow_frames = 3.0f;
  f32 _shrink_frames = 12.0f;
};

// A static highlight bar at the given width and maximum (percent of the board's width).
DecideParts* CreateDecideParts(TlTask* parent, VdTexture* texture, TexBoard* board, f32 width, f32 max_width);
