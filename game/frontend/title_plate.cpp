// Title plates and the decide bar.
#include "game/frontend/title_plate.h"

#include <cmath>

namespace {

// Alpha and brightness of the fixed display modes 0-4; false for any other mode.
bool FixedDisplay(u8 mode, f32* alpha, u8* brightness) {
  // The row number is the mode: mode 3, for example, gives alpha 128 and brightness 128.
  static constexpr struct {
    u8 alpha, brightness;
  } kModes[5] = {{0, 255}, {255, 255}, {128, 255}, {128, 128}, {255, 128}};
  // Both outputs stay untouched for other modes, which lets a running fade keep its own alpha.
  if (mode >= 5) return false;
  *alpha = kModes[mode].alpha;
  *brightness = kModes[mode].brightness;
  return true;
}

// Going through s32 keeps the low byte of a value that does not fit, where a direct float
// conversion would be undefined: 300 becomes 44.
u8 ToByte(f32 v) { return static_cast<u8>(static_cast<s32>(v)); }

}  // namespace

void BoardTask::PulseStep() {
  _angle += 1.0f;
  _pulse = std::fabs(KdCos(static_cast<int>(_angle * 182.04445f)));  // degrees to 65536ths of a turn
  // The darkest stretch is cut short. At 76 degrees the cosine is about 0.24, so the angle jumps
  // to 91; the next call reaches 92 and jumps to 107, and at 108 the pulse is rising again.
  if (_pulse < 0.25f) {
    _angle += 15.0f;
    _pulse = 0.25f;
  }
}

void BoardTask::DrawBoard(f32 x, f32 y, f32 w, f32 h, u8 alpha, u8 c) {
  TexUV uv[4];
  _board.SetUV(uv);
  VdPolygonVertex corner = {x, y, _z, {alpha, c, c, c}};
  EasyDrawTexPol2DZ(&corner, w, h, _texture, _board.plate_texture, uv, _trans, _blend, _sort);
}

TitlePlate::TitlePlate(TlTask* parent, VdTexture* texture, TexBoard* board, f32 z, u8 sort)
    : BoardTask(parent, texture, board, z, sort), _base_width(board->width), _base_height(board->height) {}

// The frame count must not be zero. Thirty frames give a step of 8.5 for each Main.
void TitlePlate::SetFadeIn(f32 frames) {
  _disp_mode = FADE_IN;
  _alpha = 0.0f;
  _step = 255.0f / frames;
}

void TitlePlate::SetFadeOut(f32 frames) {
  _disp_mode = FADE_OUT;
  // The step is taken from the present alpha, so a plate that is only partly visible also needs
  // the full number of frames to fade.
  _step = _alpha / frames;
}

// Relies on the fade modes being adjacent in the enum. It is also true for a plate that never
// started a fade.
bool TitlePlate::CheckFadeActEnd() const { return _disp_mode < FADE_IN || _disp_mode > FADE_OUT_KEEP; }

void TitlePlate::Main() {
  if (!FixedDisplay(_disp_mode, &_alpha, &_brightness)) {
    switch (_disp_mode) {
      case FADE_IN:
        _brightness = 255;
        _alpha += _step;
        if (_alpha >= 255.0f) {
          _alpha = 255.0f;
          _disp_mode = SHOWN;
        }
        break;
      case FADE_OUT:
      case FADE_OUT_KEEP:
        if (_disp_mode == FADE_OUT) _brightness = 255;
        // Testing before subtracting keeps alpha from going below zero.
        if (_alpha < _step) {
          _alpha = 0.0f;
          _disp_mode = HIDDEN;
        } else {
          _alpha -= _step;
        }
        break;
      default: break;
    }
  }
  if (_fade_act != 0) PulseStep();
  if (_alpha != 0.0f) {
    _scale_x += _scale_speed_x;
    _scale_y += _scale_speed_y;
  }
}

void TitlePlate::Draw() {
  if (_texture == nullptr || _alpha <= 0.0f) return;
  const u8 c = ToByte(_pulse * static_cast<f32>(_brightness));
  const f32 w = _base_width * _scale_x, h = _base_height * _scale_y;
  // Half the growth is taken off the position so the plate scales about its centre: a base width
  // of 100 at scale 1.5 draws 150 wide, shifted by -25.
  const f32 shift_x = _scale_x != 0.0f ? -0.5f * (w - _base_width) : 0.0f;
  const f32 shift_y = _scale_y != 0.0f ? -0.5f * (h - _base_height) : 0.0f;
  DrawBoard(_board.x + _offset_x + shift_x, _board.y + _offset_y + shift_y, w, h, ToByte(_alpha), c);
}

DecideParts::DecideParts(TlTask* parent, VdTexture* texture, TexBoard* board, f32 z, u8 sort)
    : BoardTask(parent, texture, board, z, sort), _x(static_cast<s16>(board->x)), _y(static_cast<s16>(board->y)) {
  _pulse_decay = 1.0f / _shrink_frames;
  _width_speed = (_max_width - _width) / _grow_frames;
}

void DecideParts::Main() {
  // The bar keeps alpha as a byte, so a float copy is passed to FixedDisplay and written back only
  // for a fixed mode.
  f32 alpha = _alpha;
  if (FixedDisplay(_disp_mode, &alpha, &_brightness)) _alpha = ToByte(alpha);
  if (_fade_act != 0) PulseStep();
  if (_act == ACT_GROW) {
    _width += _width_speed;
    if (_width >= _max_width) {
      _width = _max_width;
      // The speed is recomputed so that shrinking from the full width takes _shrink_frames calls,
      // the same time the pulse needs to fall from 1 to 0.
      _width_speed = _max_width / _shrink_frames;
      _pulse = 1.0f;
      _act = ACT_SHRINK;
    }
  } else if (_act == ACT_SHRINK) {
    _width -= _width_speed;
    if (_width <= 0.0f) {
      _width = 0.0f;
      _act = ACT_OVER;
    }
    _pulse -= _pulse_decay;
    if (_pulse < 0.0f) _pulse = 0.0f;
  }
}

void DecideParts::Draw() {
  if (_texture == nullptr || _alpha == 0) return;
  const u8 c = (_fade_act == 0 && _pulse >= 1.0f) ? 255 : ToByte(_pulse * static_cast<f32>(_brightness));
  // Widths are percentages of the board: on a board 200 wide, _width 40 draws 80, and with a
  // maximum of 100 the shrinking bar starts 120 further right.
  const f32 b = _board.width;
  f32 x;
  if (_act == ACT_GROW || _act == ACT_OVER) {
    x = _x;
  } else if (_act == ACT_SHRINK) {
    x = _board.x + b / 100.0f * (_max_width - _width);  // the shrinking bar keeps its right end
  } else {
    return;
  }
  DrawBoard(x, _y, b / 100.0f * _width, _board.height, _alpha, c);
}

DecideParts* CreateDecideParts(TlTask* parent, VdTexture* texture, TexBoard* board, f32 width, f32 max_width) {
  auto* bar = new DecideParts(parent, texture, board, -1.0f, 138);
  bar->SetDispMode(1);
  bar->SetTrans(1);
  bar->SetFadeAct(1);
  bar->SetBlendMode(4);
  bar->SetActMode(2);
  bar->SetWidth(width);
  bar->SetMaxWidth(max_width);
  return bar;
}
