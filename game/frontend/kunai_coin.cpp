// The kunai and coin counters and the animated coin quad.
#include "game/frontend/kunai_coin.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "game/frontend/draw2d.h"
#include "veldra/vd_env.h"

namespace {

// Shows the kunai and coin counters on the HUD. DrawKunaiInfo splits a count into bundles of eight
// and singles, stacks their icons upward and sends a vanish effect off when the singles drop.
// DrawAshvelCoin shows a number beside a coin, holds it for a while, then stretches and fades both
// and ends. The coin is a DrawP16AnimPolygon child that steps through 16 picture cells by itself,
// while its parent sets its blend, colour and place.
constexpr VdColor kWhite = {255, 255, 255, 255};
// Texture corners and height of a bundle (kind 0) and a single (kind 1).
constexpr TexUV kKunaiUV[2][2] = {{{0.75f, 0.84375f}, {1.0f, 0.96875f}}, {{0.75f, 0.75f}, {1.0f, 0.8125f}}};
// These heights are also the stacking steps used in the constructor and in CalcKunai; they have to
// change together.
constexpr f32 kKunaiHeight[2] = {32, 16};

}  // namespace

DrawP16AnimPolygon::DrawP16AnimPolygon(TlTask* parent, VdTexture* texture, KdPoint* centre, VdColor* colour,
                                       int cellPeriod, f32 width, f32 height, int layout, unsigned char sortGroup)
    : TlTask(parent),
      _texture(texture),
      _centre(*centre),
      // A period below one frame would divide by zero.
      _period(std::max(cellPeriod, 1)),
      _layout(layout),
      _sort(sortGroup) {
  // The texture corners stay at zero here; Main writes the real ones on its first call.
  SetHudQuad(_quad, _centre.x - width / 2, _centre.y - height / 2, _centre.x + width / 2, _centre.y + height / 2,
             {0, 0}, {0, 0}, *colour);
}

void DrawP16AnimPolygon::Main() {
  // The step at the end may leave 16 behind, so the wrap has to come before the cell is used.
  if (_cell >= 16) _cell = 0;
  // Layout 1 reads the sheet as 4 by 4 cells, any other value as 8 by 2.
  const bool small = _layout == 1;
  const f32 u = small ? RetU44(_cell) : RetU82(_cell), v = small ? RetV44(_cell) : RetV82(_cell);
  const f32 w = small ? 0.25f : 0.125f, h = small ? 0.25f : 0.5f;
  const f32 us[4] = {u, u, u + w, u + w};
  const f32 vs[4] = {v, v + h, v, v + h};
  for (int k = 0; k < 4; ++k) {
    _quad[k].u = us[k];
    _quad[k].v = vs[k];
  }
  // The cell moves on once every _period calls; a period of 1 runs through all 16 pictures in 16
  // calls.
  if (_tick % _period == 0) ++_cell;
  ++_tick;
}

void DrawP16AnimPolygon::Draw() {
  if (!_texture) return;
  VdEnv* env = VdEnvGet();
  env->PushAttribute();
  env->SetSortGroup(_sort);
  env->ClearZBuffer(1);
  env->SetIgnoreCamera();
  env->SetTexture(_texture, 0);
  env->SetBlendMode(_blend);
  env->SetTextureFilterMode(1);
  env->SetTextureClampMode(0, 0);
  VdMatrixPush();
  VdMatrixTranslateZ(-1.03f);
  VdPolygon2DDrawStrip(_quad, 4, 1);
  VdMatrixPop();
  env->PopAttribute();
}

// The two shifts move the top and bottom edges sideways on their own, so unequal values slant the
// quad.
void DrawP16AnimPolygon::SetPos(KdPoint* c, f32 w, f32 h, f32 topShift, f32 bottomShift) {
  const f32 xs[4] = {c->x - w / 2 + topShift, c->x - w / 2 + bottomShift, c->x + w / 2 + topShift,
                     c->x + w / 2 + bottomShift};
  const f32 ys[4] = {c->y - h / 2, c->y + h / 2, c->y - h / 2, c->y + h / 2};
  for (int k = 0; k < 4; ++k) {
    _quad[k].x = xs[k];
    _quad[k].y = ys[k];
    _quad[k].z = -1.03f;
  }
}

void DrawP16AnimPolygon::SetColor(VdColor* colour) {
  for (VdTextureVertex& v : _quad) v.col = *colour;
}

DrawKunaiInfo::DrawKunaiInfo(TlTask* parent, VdTexture* partsTexture) : TlTask(parent), _texture(partsTexture) {
  for (int i = 0; i < kIcons; ++i) {
    Icon& ic = _icons[i];
    ic.kind = i < _bundles ? 0 : 1;
    // Bundles start at y 400 and rise by 32, singles continue above them by 16: with two bundles
    // the singles stand at 336, 320 and so on.
    ic.pos = {600, i < _bundles ? 400.0f - 32.0f * static_cast<f32>(i)
                                : 400.0f - 32.0f * static_cast<f32>(_bundles) - 16.0f * static_cast<f32>(i - _bundles),
              0, 0};
    ic.vel = {0, 0, 0, 0};
    ic.countdown = 0;
  }
  BuildQuads();
  _tag = {partsTexture, {}, kWhite, 64, 16, 4, -1, {{0.75f, 0.75f}, {1.0f, 0.8125f}}, 3, 136, 30};
}

void DrawKunaiInfo::BuildQuads() {
  for (int i = 0; i < kIcons; ++i) {
    const Icon& ic = _icons[i];
    const f32 hh = kKunaiHeight[ic.kind] / 2;
    SetHudQuad(_quads + 4 * i, ic.pos.x - 32, ic.pos.y - hh, ic.pos.x + 32, ic.pos.y + hh, kKunaiUV[ic.kind][0],
               kKunaiUV[ic.kind][1], kWhite);
  }
}

void DrawKunaiInfo::SetKunaiNum(int count) {
  // Eleven icons hold 39 kunai; counts outside 0 to 39 show the nearest of them.
  _count = std::clamp(count, 0, kMaxShown);
  CalcKunai();
}

// A count of 20 shows two bundles and four singles. An exact multiple of eight opens its last
// bundle, so 16 shows one bundle and eight singles.
void DrawKunaiInfo::CalcKunai() {
  const int b = _count / 8, s = _count % 8;
  if (s < _singles && _bundles + _singles > 0) {
    // Read before the new counts and icons are written, as the effect has to appear where the old
    // top icon stood.
    const Icon& top = _icons[_bundles + _singles - 1];
    _tag.pos = top.pos;
    new (std::nothrow) VanishEffect(this, &_tag);
  }
  const bool opened = s == 0 && b > 0;
  _bundles = opened ? b - 1 : b;
  _singles = opened ? 8 : s;
  for (int i = 0; i < _bundles; ++i) _icons[i] = {{600, 400.0f - 32.0f * static_cast<f32>(i), 0, 0}, 0, {}, 0};
  const f32 top = 400.0f - 32.0f * static_cast<f32>(_bundles);
  for (int j = 0; j < _singles; ++j) {
    Icon& ic = _icons[_bundles + j];
    ic.kind = 1;
    if (opened) {
      ic.pos = {600, top, 0, 0};
      // The singles of an opened bundle start in one spot and spread: 2 * j for eight calls is 16
      // * j, exactly the resting places of the other branch.
      ic.vel = {0, 2.0f * static_cast<f32>(j), 0, 0};
      ic.countdown = 8;
    } else {
      ic.pos = {600, top - 16.0f * static_cast<f32>(j), 0, 0};
      ic.vel = {0, 0, 0, 0};
      ic.countdown = 0;
    }
  }
}

void DrawKunaiInfo::Main() {
  for (Icon& ic : _icons) {
    if (ic.countdown > 0) {
      ic.pos.y -= ic.vel.y;
      --ic.countdown;
    }
  }
  BuildQuads();
}

void DrawKunaiInfo::Draw() {
  // BuildQuads fills quads for all icon slots; this count limits drawing to those in use, which
  // come first in the array.
  _vertexCount = 4 * (_bundles + _singles);
  if (_vertexCount > 0) Draw2DPoly(_quads, _texture, _vertexCount, 4, 137, 3, 1);
}

DrawAshvelCoin::DrawAshvelCoin(TlTask* parent, VdTexture* coinTexture, VdTexture* digitTexture, KdPoint* anchor,
                               unsigned char count)
    : TlTask(parent), _coinTex(coinTexture), _digitTex(digitTexture), _count(count) {
  _centre = {anchor->x, anchor->y + 16, 0, 0};
  _coin = new (std::nothrow) DrawP16AnimPolygon(this, coinTexture, &_centre, &_colour, 1, 32, 32, 1, 137);
  if (_coin) _coin->ChangeDrawMode(3);
  for (int i = 0; i < 3; ++i) _digits[i] = {anchor->x + 24.0f * static_cast<f32>(i + 1), anchor->y, 0, 0};
}

void DrawAshvelCoin::Main() {
  // Hidden time does not count. The states wait for exactly 239 and 248, so the counter has to
  // move in steps of one.
  if (_visible) ++_frame;
  switch (_state) {
    case 0:
      if (_frame == 239) _state = 1;
      break;
    case 1:
      _blend = 4;
      if (_coin) _coin->ChangeDrawMode(4);
      _state = 2;
      break;
    case 2:
      // Runs once per call until frame 248: the coin widens while its centre slides left, and the
      // digits widen with it.
      _colour.a = static_cast<u8>(_colour.a - _alphaStep);
      _coinWidth += 4;
      _centre.x -= 4;
      _digitWidth += 3;
      // The first digit keeps its place and the others are set from it, so the number spreads to
      // the right without gaps.
      _digits[1].x = _digits[0].x + _digitWidth;
      _digits[2].x = _digits[1].x + _digitWidth;
      if (_coin) {
        _coin->SetColor(&_colour);
        _coin->SetPos(&_centre, _coinWidth, 32, 0, 0);
      }
      if (_frame == 248) {
        if (_coin) _coin->Kill();
        Kill();
      }
      break;
    default:
      break;
  }
}

void DrawAshvelCoin::DrawNumber() {
  char text[8];
  const int n = _count < 10 ? std::snprintf(text, sizeof text, "%d", _count % 10)
                            : std::snprintf(text, sizeof text, "%d", _count);
  // The count is an unsigned char, so at most three digits come out, one for each place in
  // _digits.
  for (int i = 0; i < n && i < 3; ++i) {
    const int d = text[i] - '0';
    VdPolygonVertex corner{_digits[i].x, _digits[i].y, -1.03f, _colour};
    // Each digit takes 0.09765625 of the texture's width: a 3 runs from 0.29296875 to 0.390625.
    const f32 l = 0.09765625f * static_cast<f32>(d), r = 0.09765625f * static_cast<f32>(d + 1);
    TexUV uv[4] = {{l, 0}, {l, 1}, {r, 0}, {r, 1}};
    EasyDrawTexPol2DZ(&corner, _digitWidth, 32, _digitTex, 0, uv, 1, _blend, 138);
  }
}

void DrawAshvelCoin::Draw() {
  if (_visible && _digitTex) DrawNumber();
}
