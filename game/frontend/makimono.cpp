// The scroll gauge: the plate's swing, rising and vanishing scrolls, the kind icons' slide and
// flashes, and the shock-wave digit.
#include "game/frontend/makimono.h"

#include <algorithm>
#include <new>

#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {

// Each row holds left u, top v, right u and bottom v, and is indexed by kind. Row 0 covers no area
// of the texture, so it serves as the blank icon.
constexpr f32 kKindTable[4][4] = {
    {0, 0, 0, 0}, {0.75f, 0.375f, 0.875f, 0.5f}, {0.75f, 0.5f, 0.875f, 0.625f}, {0.875f, 0.375f, 1.0f, 0.5f}};
constexpr TexUV kScrollUV[2] = {{0.875f, 0}, {1.0f, 0.1875f}};
constexpr VdColor kWhite = {255, 255, 255, 255};
constexpr int kSpellShockWave = 3;

// The shock-wave stock of the player, 0 to 9; 0 without a player.
int ShockWaveStock() {
  const CPlayer* p = GetStagePlayer();
  return p ? std::clamp(p->GetShockWaveCharges(), 0, 9) : 0;
}

}  // namespace

// Gives one component of the rotated offset per call: axis 0 gives x, anything else y. Both
// results need the unrotated d, so a caller must not write the first one back into d before asking
// for the second.
f32 CalcRot(KdPoint* d, int axis, int angle) {
  const f32 c = KdCos(angle), s = KdSin(angle);
  return axis == 0 ? d->x * c + d->y * s : -d->x * s + d->y * c;
}

DrawMakimono::DrawMakimono(TlTask* parent, VdTexture* partsTexture, KdPoint* basePoint, short stock, short kind)
    : TlTask(parent),
      _texture(partsTexture),
      _origin{basePoint->x + 64, basePoint->y + 80, basePoint->z, basePoint->w},
      _count(static_cast<s16>(std::clamp<int>(stock, 0, kScrolls))),
      _kind(kind) {
  const f32 ox = _origin.x, oy = _origin.y;
  SetHudQuad(_plate, ox, oy, ox + 84, oy + 48, {0.671875f, 0.1875f}, {1.0f, 0.375f}, kWhite);
  // The resting corners, from which RotGauge works out each swing. The bottom left has no copy
  // because it is the pivot and stays in _plate[1].
  _plateTL = {ox, oy, 0, 0};
  _plateTR = {ox + 84, oy, 0, 0};
  _plateBR = {ox + 84, oy + 48, 0, 0};
  Init();
  _angleCount = 60;
  // The plate starts fully swung away. _angleCount runs from 60 (away) to 0 (at rest), and one
  // count is 180 angle units.
  RotGauge(60 * 180);
  const VanishPolygon_Tag base{partsTexture, {}, kWhite, 0, 0, 0, 0, {}, 0, 0, 0};
  _scrollTag = base;
  _scrollTag.width = 32;
  _scrollTag.height = 48;
  _scrollTag.addHeight = 2;
  _scrollTag.uv[0] = kScrollUV[0];
  _scrollTag.uv[1] = kScrollUV[1];
  _scrollTag.blend = 3;
  _scrollTag.sort = 136;
  _scrollTag.fade = 15;
  _flashTag = base;
  _flashTag.pos = {ox + 46, oy + 24, 0, 0};
  _flashTag.width = _flashTag.height = 32;
  _flashTag.addWidth = _flashTag.addHeight = 1;
  _flashTag.blend = 4;
  _flashTag.sort = 137;
  _flashTag.fade = 8;
  _markTag = base;
  _markTag.width = 16;
  _markTag.height = 24;
  _markTag.addWidth = _markTag.addHeight = 0.1f;
  _markTag.blend = 4;
  _markTag.sort = 137;
  _markTag.fade = 32;
  SetDigit(0);
}

void DrawMakimono::Init() {
  const f32 ox = _origin.x, oy = _origin.y;
  for (int i = 0; i < kScrolls; ++i) {
    Scroll& s = _scrolls[i];
    // Scrolls wait 60 below their place, 12 apart. A rise of 10 per frame over the 6 frames set by
    // SetRollNum brings them exactly to _origin.y.
    s.pos = {ox + 64 + 12.0f * static_cast<f32>(i), oy + 60, 0, 0};
    s.rise = {0, 10, 0, 0};
    s.countdown = 0;
    s.hidden = 1;
    SetHudQuad(_scrollQuads + 4 * i, s.pos.x, s.pos.y, s.pos.x + 32, s.pos.y + 48, kScrollUV[0], kScrollUV[1], kWhite);
  }
  _iconAlpha = 255.0f;
  std::copy(&kKindTable[0][0], &kKindTable[0][0] + 16, &_kinds[0][0]);
  const VdColor clear = {0, 255, 255, 255};
  const f32* k3 = _kinds[3];
  const f32* k1 = _kinds[1];
  // Icon A starts with zero width at x + 28 and icon B fills the 32 units up to x + 60. Both icons
  // share that middle edge, and a slide only moves the edge.
  SetHudQuad(_icons, ox + 28, oy + 8, ox + 28, oy + 40, {k3[0], k3[1]}, {k3[2], k3[3]}, clear);
  SetHudQuad(_icons + 4, ox + 28, oy + 8, ox + 60, oy + 40, {k1[0], k1[1]}, {k1[2], k1[3]}, clear);
  _kindSlide = 1;
}

// The angle is absolute: corners are computed from the resting places, not from the current ones,
// so repeated calls add up no error and angle 0 restores the plate exactly.
void DrawMakimono::RotGauge(int angle) {
  const KdPoint pivot{_plate[1].x, _plate[1].y, 0, 0};
  const KdPoint* places[3] = {&_plateTL, &_plateTR, &_plateBR};
  const int corners[3] = {0, 2, 3};
  for (int i = 0; i < 3; ++i) {
    KdPoint d{places[i]->x - pivot.x, places[i]->y - pivot.y, 0, 0};
    _plate[corners[i]].x = pivot.x + CalcRot(&d, 0, angle);
    _plate[corners[i]].y = pivot.y + CalcRot(&d, 1, angle);
  }
}

// The edge shared by the right side of icon A and the left side of icon B.
void DrawMakimono::SetMiddleEdge(f32 x) { _icons[2].x = _icons[3].x = _icons[4].x = _icons[5].x = x; }

// Sets up a slide. Forward, A shows the old kind at full width and B the new one at zero width on
// the right; Main then moves the edge 60, 52, 44, 36, 28 until B fills the space. Backward is the
// mirror image, with the new kind growing in A from the left.
void DrawMakimono::ChangeRollKind() {
  // Kinds outside the table show no icon.
  auto corners = [this](VdTextureVertex* q, int kind) {
    const f32* k = _kinds[kind >= 0 && kind < 4 ? kind : 0];
    // Vertices 0 and 1 are the left side, 0 and 2 the top.
    q[0].u = q[1].u = k[0];
    q[2].u = q[3].u = k[2];
    q[0].v = q[2].v = k[1];
    q[1].v = q[3].v = k[3];
  };
  const bool forward = _direction == 0;
  SetMiddleEdge(forward ? _origin.x + 60 : _origin.x + 28);
  corners(_icons, forward ? _prevKind : _kind);
  corners(_icons + 4, forward ? _kind : _prevKind);
}

// The digits lie in a row, 9 texels apart on a texture 256 wide: 3 gives u from 124/256 to
// 133/256. Values outside 0 to 9 would leave the row, hence the clamp in ShockWaveStock.
void DrawMakimono::SetDigit(int s) {
  const f32 x = _origin.x + 54, y = _origin.y + 13;
  SetHudQuad(_digit, x, y, x + 8, y + 14, {(97.0f + 9.0f * static_cast<f32>(s)) / 256, 0.44140625f},
             {(106.0f + 9.0f * static_cast<f32>(s)) / 256, 0.49609375f}, kWhite);
}

void DrawMakimono::Main() {
  for (int i = 0; i < kScrolls; ++i) {
    Scroll& s = _scrolls[i];
    if (!s.hidden && s.countdown > 0) {
      s.pos.y -= s.rise.y;
      --s.countdown;
    }
    SetHudQuad(_scrollQuads + 4 * i, s.pos.x, s.pos.y, s.pos.x + 32, s.pos.y + 48, kScrollUV[0], kScrollUV[1], kWhite);
  }
  // _kindSlide 3 is a slide requested by SetRollKind, 4 one in motion, 5 one finished. The set-up
  // takes a frame of its own, then four frames of 8 cover the 32 units.
  if (_kindSlide == 3) {
    ChangeRollKind();
    _slideCount = 4;
    _kindSlide = 4;
  } else if (_kindSlide == 4) {
    SetMiddleEdge(_icons[2].x + (_direction == 1 ? 8.0f : -8.0f));
    if (--_slideCount == 0) _kindSlide = 5;
  }
  // The plate runs 0 away, 1 swinging in, 2 icons fading in, 3 fully shown, 4 icons fading out, 5
  // swinging out. Angle and alpha carry over between states, so SetRollNum can turn a movement
  // round halfway without a jump.
  switch (_plateState) {
    case 1:
      _angleCount -= 5;
      // From 60, twelve frames of 5 bring the plate to angle 0; the thirteenth goes below zero and
      // passes on to the fade.
      if (_angleCount >= 0) {
        RotGauge(180 * _angleCount);
      } else {
        _angleCount = 0;
        _plateState = 2;
      }
      break;
    case 2:
      _iconAlpha += 15;
      if (_iconAlpha > 255) {
        _iconAlpha = 255;
        _plateState = 3;
      }
      SetIconAlpha();
      break;
    case 4:
      _iconAlpha -= 15;
      if (_iconAlpha < 0) {
        _iconAlpha = 0;
        _plateState = 5;
      }
      SetIconAlpha();
      break;
    case 5:
      _angleCount += 5;
      if (_angleCount <= 60) {
        RotGauge(180 * _angleCount);
      } else {
        _angleCount = 60;
        _plateState = 0;
      }
      break;
    default:
      break;
  }
  const int s = ShockWaveStock();
  // Closes the plate when the last shock wave is spent and no scroll is left. This must come
  // before _shockShown is updated, since the comparison with the old value is what detects the
  // drop.
  if (s == 0 && _count == 0 && s < _shockShown && _plateState < 4) _plateState = 4;
  if (s != _shockShown) {
    _shockShown = s;
    SetDigit(s);
  }
}

void DrawMakimono::SetRollKind(int kind) {
  // Without scrolls the kind stays as it is. SetRollNum relies on this test still seeing the old
  // count.
  if (_count == 0) return;
  _prevKind = _kind;
  _kind = static_cast<s16>(kind);
  const int p = _prevKind, k = _kind;
  // Forward is one step along 0, 1, 2, 3 and from 3 back to 1. Everything else slides backward,
  // such as 1 to 3 or a kind set again to itself.
  const bool forward = (p == 0 && k == 1) || (p == 1 && k == 2) || (p == 2 && k == 3) || (p == 3 && k == 1);
  _direction = forward ? 0 : 1;
  _kindSlide = 3;
  // The slide runs whatever the plate is doing, but the direction mark appears only on a fully
  // shown plate.
  if (_plateState != 3) return;
  if (forward) {
    _markTag.uv[0] = {0.8125f, 0};
    _markTag.uv[1] = {0.875f, 0.09375f};
    _markTag.pos = {_origin.x + 64, _origin.y + 28, 0, 0};
  } else {
    _markTag.uv[0] = {0.75f, 0};
    _markTag.uv[1] = {0.8125f, 0.09375f};
    _markTag.pos = {_origin.x + 20, _origin.y + 28, 0, 0};
  }
  new (std::nothrow) VanishEffect(this, &_markTag);
}

void DrawMakimono::SetRollNum(int stock) {
  // Stocks below 0 show none.
  const int n = std::clamp(stock, 0, kScrolls);
  if (n == _count) return;
  const CPlayer* player = GetStagePlayer();
  // The limit is read again at each change of stock; without a player or performance data the last
  // one known stays in force.
  if (player && player->GetPerformance()) _maxStock = player->GetPerformance()->Int(PPF_SPELL_MAX);
  if (n > _maxStock) return;
  // The gauge was empty and now gains scrolls. If its icons are still fading out they fade back
  // in; otherwise the plate swings in from its current angle.
  if (_count == 0 && _shockShown == 0) _plateState = _plateState == 4 ? 2 : 1;
  const int type = player ? static_cast<u8>(player->GetSpellType()) : 0;
  // The gauge has just run empty. A plate still swinging in turns back at once, any other fades
  // its icons first. For the shock-wave type the plate stays, and Main closes it when the digit
  // falls to 0.
  if (n == 0 && type != kSpellShockWave && _shockShown == 0) _plateState = _plateState == 1 ? 5 : 4;
  if (n < _count) {
    Scroll& s = _scrolls[n];
    // The effect is placed at the centre of the 32 by 48 scroll. Going from 3 to 2 takes
    // _scrolls[2], the last one drawn.
    _scrollTag.pos = {s.pos.x + 16, s.pos.y + 24, 0, 0};
    new (std::nothrow) VanishEffect(this, &_scrollTag);
    const f32* k = _kinds[_kind >= 0 && _kind < 4 ? _kind : 0];
    _flashTag.uv[0] = {k[0], k[1]};
    _flashTag.uv[1] = {k[2], k[3]};
    new (std::nothrow) VanishEffect(this, &_flashTag);
    s.pos.y = _origin.y + 60;
    s.hidden = 1;
  } else if (n > 0) {
    for (int i = 0; i < n; ++i) {
      // Scrolls already up are skipped: a new countdown would lift them another 60.
      if (!_scrolls[i].hidden) continue;
      _scrolls[i].hidden = 0;
      _scrolls[i].countdown = 6;
    }
  }
  // Must run before _count becomes 0, or SetRollKind would return without changing the kind.
  if (_shockShown >= 1 && n == 0) SetRollKind(kSpellShockWave);
  _count = static_cast<s16>(n);
}

void DrawMakimono::Draw() {
  Draw2DPoly(_plate, _texture, 4, 4, 132, 3, 1);
  // Drawing goes by the count, not by the hidden flags, so a spent scroll leaves the quads at once
  // and its VanishEffect takes over.
  if (_count > 0) Draw2DPoly(_scrollQuads, _texture, 4 * _count, 4, 134, 3, 1);
  Draw2DPoly(_icons, _texture, 8, 4, 136, 4, 1);
  if (_kind == kSpellShockWave && _plateState == 3) Draw2DPoly(_digit, _texture, 4, 4, 137, 4, 1);
}
