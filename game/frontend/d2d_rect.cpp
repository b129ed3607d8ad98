// Layout rectangles and their alpha controller: every animated value steps towards its target in
// equal parts of the frames left, so it lands on the target exactly on the last frame.
#include "game/frontend/d2d_rect.h"

#include <algorithm>

#include "game/game_access.h"

namespace {

// One frame of a move of `n` values over `counter` frames; true once the values arrived.
bool StepTowards(f32* value, const f32* target, int n, s32* counter) {
  // Going from 0 to 10 with a counter of 4 gives 2.5, 5 and 7.5, and the fourth call copies the
  // 10. The copy removes rounding error and keeps the division away from a counter of 0.
  if (*counter >= 2) {
    for (int i = 0; i < n; ++i) value[i] += (target[i] - value[i]) / static_cast<f32>(*counter);
    --*counter;
    return false;
  }
  for (int i = 0; i < n; ++i) value[i] = target[i];
  *counter = 0;
  return true;
}

// Counts of 0 and 1 both land on the first frame.
s32 Frames(int frames) { return std::max(frames, 1); }

// The clamp comes first because converting a float outside the byte's range is undefined.
// Fractions are dropped, so 127.9 becomes 127.
u8 ToByte(f32 v) { return static_cast<u8>(std::clamp(v, 0.0f, 255.0f)); }

// Steps three fields of a struct as one move.
template <typename T>
bool Step3(T* value, const T* target, f32 T::*a, f32 T::*b, f32 T::*c, s32* counter) {
  // The fields go through one array because they share a counter, which three separate calls would
  // count down three times per frame.
  f32 v[3] = {value->*a, value->*b, value->*c};
  const f32 t[3] = {target->*a, target->*b, target->*c};
  const bool arrived = StepTowards(v, t, 3, counter);
  value->*a = v[0];
  value->*b = v[1];
  value->*c = v[2];
  return arrived;
}

}  // namespace

CD2DRectCtrl::CD2DRectCtrl(TlTask* parent) : TlTask(parent) {}

void CD2DRectCtrl::Main() {
  // A counter of 0 means at rest, and the factor then keeps its last value.
  if (_counter > 0) StepTowards(&_factor, &_target, 1, &_counter);
}

void CD2DRectCtrl::SetAlphaFade(int frames, f32 from, f32 to) {
  _factor = from;
  _target = to;
  _counter = Frames(frames);
}

CD2DRectangle::CD2DRectangle(TlTask* parent, D2DJunkLayout* layout, int wait, u8 sortGroup) : TlTask(parent) {
  _Init(layout, wait, sortGroup);
}

CD2DRectangle::CD2DRectangle(CD2DRectCtrl* controller, D2DJunkLayout* layout, int wait, u8 sortGroup)
    : TlTask(controller), _ctrl(controller) {
  // The controller is both the parent task and the source of the extra alpha factor in Draw.
  _Init(layout, wait, sortGroup);
}

void CD2DRectangle::_Init(D2DJunkLayout* layout, int wait, u8 sortGroup) {
  if (layout) _layout = *layout;
  _attr.Init();
  _attr.sort = sortGroup;
  // A positive wait hides the rectangle until Main has counted it down. A wait of 0 or less leaves
  // the display state as it was initialised.
  if (wait >= 1) {
    _disp = DISP_HIDDEN;
    _disp_next = DISP_SHOWN;
    _switch_counter = wait;
  }
}

void CD2DRectangle::_Switch(u16 state, int frames) {
  // There is one pending switch at a time: a new request replaces it, and an immediate one also
  // cancels its countdown.
  _disp_next = state;
  if (frames <= 0) {
    _disp = state;
    _switch_counter = 0;
  } else {
    _switch_counter = frames;
  }
}

void CD2DRectangle::SetPosXY(f32 x, f32 y) {
  // Writing value and target together holds x and y still even if a move is running on the shared
  // counter.
  _pos.x = _pos_target.x = x;
  _pos.y = _pos_target.y = y;
}

void CD2DRectangle::SetPosZ(f32 z) { _pos.z = _pos_target.z = z; }

void CD2DRectangle::FollowPosXY(int frames, f32 x, f32 y) {
  _pos_target.x = x;
  _pos_target.y = y;
  // x, y and z move on one counter, so z is aimed at where it is now. A z move still under way
  // therefore stops there, and FollowPosZ does the same to x and y.
  _pos_target.z = _pos.z;
  _pos_counter = Frames(frames);
}

void CD2DRectangle::FollowPosZ(int frames, f32 z) {
  _pos_target.x = _pos.x;
  _pos_target.y = _pos.y;
  _pos_target.z = z;
  _pos_counter = Frames(frames);
}

void CD2DRectangle::SetScaleWidth(f32 w) { _scale.x = _scale_target.x = w; }
void CD2DRectangle::SetScaleHeight(f32 h) { _scale.y = _scale_target.y = h; }

void CD2DRectangle::FollowScaleWH(int frames, f32 w, f32 h) {
  _scale_target.Set(w, h, _scale.z);
  _scale_counter = Frames(frames);
}

void CD2DRectangle::SetAlpha(f32 alpha) {
  _color.a = _alpha_target = alpha;
  // Stops a running fade, which would otherwise pull the alpha away again on the next frame.
  _alpha_anim = 0;
}

void CD2DRectangle::ChangeAlpha(int frames, f32 from, f32 to) {
  _color.a = from;
  _alpha_target = to;
  _alpha_counter = Frames(frames);
  _alpha_anim = 1;
}

void CD2DRectangle::SetRGB(f32 r, f32 g, f32 b) {
  _color.r = _color_target.r = r;
  _color.g = _color_target.g = g;
  _color.b = _color_target.b = b;
  _color_anim = 0;
}

void CD2DRectangle::ChangeRGB(int frames, f32 r, f32 g, f32 b) {
  // There is no start colour: the change sets out from whatever colour is current, even halfway
  // through another change.
  _color_target.r = r;
  _color_target.g = g;
  _color_target.b = b;
  _color_counter = Frames(frames);
  _color_anim = 1;
}

void CD2DRectangle::SwingRGB(int period) {
  // The swing runs between the current colour and the current target, so the target must be set
  // beforehand. After SetRGB both are equal and nothing visibly swings.
  _swing_color_a.SetARGB(255, ToByte(_color.r), ToByte(_color.g), ToByte(_color.b));
  _swing_color_b.SetARGB(255, ToByte(_color_target.r), ToByte(_color_target.g), ToByte(_color_target.b));
  _color_period = Frames(period);
  _color_counter = _color_period;
  _color_anim = 2;
}

void CD2DRectangle::SetRatio(f32 ratio) {
  _ratio = _ratio_target = ratio;
  _ratio_anim = 0;
}

void CD2DRectangle::ChangeRatio(int frames, f32 from, f32 to) {
  _ratio = from;
  _ratio_target = to;
  _ratio_counter = Frames(frames);
  _ratio_anim = 1;
}

void CD2DRectangle::SwingRatio(int period, f32 a, f32 b) {
  _ratio = _swing_ratio_a = a;
  _ratio_target = _swing_ratio_b = b;
  _ratio_period = Frames(period);
  _ratio_counter = _ratio_period;
  // Mode 2 is on its way to b and mode 3 on its way back to a; mode 1 is a single change that ends
  // on arrival.
  _ratio_anim = 2;
}

void CD2DRectangle::FollowRoll(int frames, int from, int to) {
  // _Animate adds the roll speed every frame, so a speed left over would carry the roll past its
  // target.
  _roll_speed = 0;
  _roll = from;
  _roll_target = to;
  _roll_counter = Frames(frames);
}

void CD2DRectangle::_Animate() {
  if (_alpha_anim && StepTowards(&_color.a, &_alpha_target, 1, &_alpha_counter)) _alpha_anim = 0;

  if (_ratio_anim && StepTowards(&_ratio, &_ratio_target, 1, &_ratio_counter)) {
    if (_ratio_anim == 1) {
      _ratio_anim = 0;
    } else {
      const bool to_a = _ratio_anim == 2;
      // Each leg takes a full period, so a swing there and back lasts two.
      _ratio_counter = _ratio_period;
      _ratio_target = to_a ? _swing_ratio_a : _swing_ratio_b;
      _ratio_anim = to_a ? 3 : 2;
    }
  }

  if (_color_anim &&
      Step3(&_color, &_color_target, &VdColorReal::r, &VdColorReal::g, &VdColorReal::b, &_color_counter)) {
    if (_color_anim == 1) {
      _color_anim = 0;
    } else {
      const bool to_a = _color_anim == 2;
      const VdColor& next = to_a ? _swing_color_a : _swing_color_b;
      _color_target.r = next.r;
      _color_target.g = next.g;
      _color_target.b = next.b;
      _color_counter = _color_period;
      _color_anim = to_a ? 3 : 2;
    }
  }

  if (_pos_counter > 0) Step3(&_pos, &_pos_target, &KdPoint::x, &KdPoint::y, &KdPoint::z, &_pos_counter);
  if (_scale_counter > 0) Step3(&_scale, &_scale_target, &KdScale::x, &KdScale::y, &KdScale::z, &_scale_counter);

  if (_roll_counter >= 2) {
    // The division drops the remainder, but dividing the rest anew each frame makes up for it: 0
    // to 10 in 4 frames gives 2, 4, 7 and then 10.
    _roll += (_roll_target - _roll) / _roll_counter;
    --_roll_counter;
  } else if (_roll_counter == 1) {
    _roll = _roll_target;
    _roll_counter = 0;
  }
  _roll += _roll_speed;
}

void CD2DRectangle::Main() {
  switch (_disp) {
    case DISP_EXIT:
      Kill();
      break;
    case DISP_SHOWN:
      if (_se >= 0) {
        SoundRequest(_se, 127, 0);
        // The sound is requested once, on the first shown frame, even if a delay still holds the
        // animation back.
        _se = -1;
      }
      if (_delay >= 1) {
        --_delay;
      } else {
        _Animate();
      }
      break;
    default:
      break;
  }
  // This counts in every display state and comes after the switch above, so a new state first
  // takes effect in the next Main. Animations do not advance while the rectangle is hidden.
  if (_switch_counter > 0 && --_switch_counter == 0) _disp = _disp_next;
}

void CD2DRectangle::Draw() {
  if (_disp != DISP_SHOWN) return;
  f32 alpha = _color.a;
  if (_ctrl) alpha *= _ctrl->GetRatioAlpha();
  // Written as a negation so that a NaN alpha is skipped too.
  if (!(alpha > 0.0f)) return;
  // The ratio scales the colour but not the alpha, and ToByte holds a ratio above 1 at full
  // brightness.
  _attr.color.SetARGB(ToByte(alpha), ToByte(_color.r * _ratio), ToByte(_color.g * _ratio), ToByte(_color.b * _ratio));
  KdRotation turn{0, 0, _roll};
  DrawJunkParts2D(&_layout, &_attr, &_pos, &_scale, _roll != 0 ? &turn : nullptr);
}
