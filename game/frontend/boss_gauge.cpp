// The boss gauge: emblem and frame fading in and out, bars growing and following the boss's life,
// flashes of the changed piece, shakes on every change and the eye burning out at life 0.
#include "game/frontend/boss_gauge.h"

#include <algorithm>
#include <new>

#include "game/frontend/hud_texture_pack.h"
#include "game/game_access.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_refusal.h"
#include "veldra/vd_texture.h"

// DrawBossGauge owns the texture and publishes it in bossTex, which the bars and flashes draw
// with. A life change reaches DrawGauge::SetBossHP, which moves the bar's end, spawns a
// DrawDecGauge over the changed piece and leaves a frame count in OfudaShakeCount.
// DrawBossGauge::MainOut takes that count, and its Main then hands the same offsets to both bars
// so that everything shakes as one. The second bar is a separate DrawGauge held in bossGauge02,
// and the frame does not fade while that bar has life. While the stage's be-killed flag is set,
// gauge and bars are not drawn and their frame counts stand still.
VdTexture* bossTex = nullptr;
DrawGauge* bossGauge02 = nullptr;
int OfudaShakeCount = 0;

namespace {

constexpr TexUV kEmblemUV[2][2] = {{{0.0f, 0.0f}, {0.4375f, 0.6875f}}, {{0.4375f, 0.0f}, {0.875f, 0.6875f}}};
constexpr TexUV kFrameUV[2] = {{0.0625f, 0.75f}, {0.375f, 0.90625f}};
constexpr TexUV kCapUV[2] = {{0.375f, 0.75f}, {0.5f, 0.90625f}};
constexpr TexUV kBarUV[2] = {{0.765625f, 0.75f}, {0.7734375f, 0.90625f}};
constexpr TexUV kEyeUV[2] = {{0.5625f, 0.75f}, {0.6875f, 1.0f}};
constexpr VdColor kClearWhite = {0, 255, 255, 255};
constexpr VdColor kPieceColour = {255, 100, 200, 255};
constexpr f32 kBarLength = 500.0f;

// The stage's be-killed flag; clear without a stage registry.
int NowBeKilled() {
  CStageChara* stage = GetStageCharaBase();
  return stage ? stage->GetNowBeKilled() : 0;
}

// Plus or minus half the amplitude.
f32 Shake(f32 amplitude) { return amplitude * (0.5f - KdRandom()); }

// The sum wraps at 256, so callers that may step past an end of the range set the exact alpha in
// the same call.
void AddAlpha(VdTextureVertex* v, int n, int delta) {
  for (int i = 0; i < n; ++i) v[i].col.a = static_cast<u8>(v[i].col.a + delta);
}
void SetAlpha(VdTextureVertex* v, int n, u8 a) {
  for (int i = 0; i < n; ++i) v[i].col.a = a;
}
// Moves the top corners (0 and 2) up and the bottom corners (1 and 3) down.
void Swell(VdTextureVertex* q, f32 d) {
  q[0].y -= d;
  q[2].y -= d;
  q[1].y += d;
  q[3].y += d;
}

}  // namespace

DrawDecGauge::DrawDecGauge(TlTask* parent, VdTexture* texture, f32 oldEnd, f32 newEnd, KdPoint* origin)
    : TlTask(parent), _texture(texture) {
  // The quad starts with no height on the middle line of the 10-high bar, and Swell opens it up
  // and down from there.
  const f32 y = origin->y + 5;
  SetHudQuad(_quad, newEnd, y, oldEnd, y, kBarUV[0], kBarUV[1], kPieceColour);
}

void DrawDecGauge::Main() {
  if (_state == 0) {
    Swell(_quad, 3.125f);
    if (_count == 8) _state = 1;
  } else {
    // This runs for counts 9 to 16, eight frames of 30, taking alpha from 255 to 15 before the
    // task is killed.
    AddAlpha(_quad, 4, -30);
    if (_count == 16) Kill();
  }
  ++_count;
}

// Drawn with the current gauge's texture: the one it was made with may already be deleted.
void DrawDecGauge::Draw() {
  if (bossTex) Draw2DPoly(_quad, bossTex, 4, 4, 136, 4, 1);
}

DrawGauge::DrawGauge(TlTask* parent, VdTexture* texture, int hitPoints, KdPoint origin, KdPoint eye, int second)
    : TlTask(parent),
      _second(second),
      _texture(texture),
      _hp(hitPoints),
      // A gauge made with 0 hit points would divide by zero in every bar length.
      _maxHp(std::max(hitPoints, 1)),
      _origin(origin),
      _eyePoint(eye),
      _eye{eye.x, eye.y, 0.0f, kClearWhite},
      _eyeUV{kEyeUV[0], kEyeUV[1]} {
  const f32 y = origin.y + 5;
  // The bar starts 1 wide, without height and at alpha 0, and state 1 of Main grows it from there.
  SetHudQuad(_bar, origin.x, y, origin.x + 1, y, kBarUV[0], kBarUV[1], {0, 255, 0, 0});
  _bar[2].col = _bar[3].col = {0, 255, 180, 0};
}

DrawGauge::~DrawGauge() {
  // Clearing the global lets DrawBossGauge02 make a new bar later instead of returning a deleted
  // one.
  if (_second && bossGauge02 == this) bossGauge02 = nullptr;
}

void DrawGauge::Main() {
  _beKilled = NowBeKilled();
  switch (_state) {
    case 0:
      if (_count == 8) _state = 1;
      break;
    case 1:
      AddAlpha(_bar, 4, 8);
      _eye.col.a = static_cast<u8>(_eye.col.a + 8);
      // State 1 lasts 30 frames, counts 9 to 38: the length grows by 500, and 30 swells of 1/6
      // open 5 each way to the full height of 10.
      _bar[2].x += 16.666666f;
      _bar[3].x += 16.666666f;
      Swell(_bar, 1.0f / 6.0f);
      if (_count == 38) {
        // The steps end near the goal, not on it: alpha has reached 240 and the length 501, so
        // both are set exactly here.
        SetAlpha(_bar, 4, 255);
        _bar[2].x = _bar[3].x = _origin.x + kBarLength;
        _bar[0].y = _bar[2].y = _origin.y;
        _bar[1].y = _bar[3].y = _origin.y + 10;
        _state = 2;
        _count = 0;
      }
      break;
    case 2:
      if (_eyeShake > 0) {
        _eyeShakeX = Shake(8);
        _eyeShakeY = Shake(8);
        --_eyeShake;
      }
      if (!_beKilled) ++_count;
      return;
    case 3:
      _eyeW += 0.53333336f;
      _eyeH += 0.53333336f;
      // Fifteen frames of 17 take green and blue from 255 to 0, leaving the eye red, while its
      // size grows from 16 to 24.
      _eye.col.g = static_cast<u8>(_eye.col.g - 17);
      _eye.col.b = static_cast<u8>(_eye.col.b - 17);
      if (_count == 14) {
        _state = 4;
        _count = 0;
      }
      break;
    case 4:
      _eyeW += 5.3333335f;
      // Dropping the half makes each step 9, so alpha is 3 after 28 frames. The 29th step would
      // wrap around, and the assignment to 0 below covers it.
      _eye.col.a = static_cast<u8>(static_cast<int>(static_cast<f32>(_eye.col.a) - 8.5f));
      if (_count == 29) {
        _eye.col.a = 0;
        _state = 5;
      }
      break;
    default:
      break;
  }
  if (!_beKilled) ++_count;
}

void DrawGauge::SetBossHP(int hitPoints) {
  if (hitPoints == _hp) return;
  // The length is the share of the starting life: with 200 at the start and 50 left, the bar ends
  // 125 right of its origin.
  const f32 newEnd = _origin.x + kBarLength * static_cast<f32>(hitPoints) / static_cast<f32>(_maxHp);
  // This has to read the old end before the next line overwrites it. If the allocation fails, only
  // the flash is lost.
  if (bossTex) new (std::nothrow) DrawDecGauge(this, bossTex, _bar[2].x, newEnd, &_origin);
  _bar[2].x = _bar[3].x = newEnd;
  _hp = hitPoints;
  _eyeShake = 15;
  // The emblem and frame belong to DrawBossGauge, so the shake is passed on through this global,
  // whichever bar changed.
  OfudaShakeCount = 15;
  if (hitPoints == 0) {
    _state = 3;
    _eyeShake = 0;
    // The burn-out in states 3 and 4 counts on an opaque white eye of size 16 and a count of 0, so
    // all are reset even if the fade-in was still running.
    _eye = {_eyePoint.x, _eyePoint.y, 0.0f, {255, 255, 255, 255}};
    _eyeW = _eyeH = 16;
    _count = 0;
  }
}

void DrawGauge::Draw() {
  if (_beKilled || !bossTex) return;
  Draw2DPolyMatrix(_bar, bossTex, 4, 4, 135, 4, 1, _shakeX, _shakeY);
  Draw2DPolyCenterMatrix(&_eye, _eyeW, _eyeH, bossTex, _eyeUV, 137, 4, 1, _eyeShakeX, _eyeShakeY);
}

void DrawGauge::DrawOut() { _shakeX = _shakeY = _eyeShakeX = _eyeShakeY = 0; }

DrawBossGauge::DrawBossGauge(TlTask* parent, void* image, int hitPoints, int variant)
    : TlTask(parent), _startHp(hitPoints), _hp(hitPoints), _frameVertices(variant == 1 ? 16 : 8) {
  // Drops a shake request left over from an earlier gauge.
  OfudaShakeCount = 0;
  if (image) {
    _texture = new VdTexture;
    const KdRefusalFile file(kHudTexturePackFile);
    // A failed Create ends with bossTex null, and the bars and flashes then skip drawing while
    // their counts and life still run.
    if (!_texture->Create(image, 0)) {
      delete _texture;
      _texture = nullptr;
    }
  }
  bossTex = _texture;
  const f32 ex = _emblemOrigin.x, ey = _emblemOrigin.y;
  SetHudQuad(_emblem, ex, ey, ex + 56, ey + 44, kEmblemUV[variant == 1][0], kEmblemUV[variant == 1][1], kClearWhite);
  for (int row = 0; row < 2; ++row) {
    const f32 top = 18.0f + 10.0f * static_cast<f32>(row);
    SetHudQuad(_frame + 8 * row, 72, top, 568, top + 10, kFrameUV[0], kFrameUV[1], kClearWhite);
    SetHudQuad(_frame + 8 * row + 4, 568, top, 584, top + 10, kCapUV[0], kCapUV[1], kClearWhite);
  }
  _bar = new DrawGauge(this, _texture, hitPoints, {72, 18, 0, 0}, {52, variant == 1 ? 27.0f : 31.0f, 0, 0}, 0);
}

DrawBossGauge::~DrawBossGauge() {
  delete _texture;
  // Bars and flashes test this pointer before drawing, so one that is drawn later does not use the
  // deleted texture.
  bossTex = nullptr;
}

void DrawBossGauge::Main() {
  _beKilled = NowBeKilled();
  if (_state == 0) {
    AddAlpha(_emblem, 4, 30);
    AddAlpha(_frame, _frameVertices, 30);
    if (_count == 8) {
      SetAlpha(_emblem, 4, 255);
      SetAlpha(_frame, _frameVertices, 255);
      _state = 2;
    }
  } else if (_state == 2) {
    if (_hp == 0) {
      // A pair's frame stays up, unshaken, while its second bar has life.
      if (bossGauge02 && bossGauge02->GetGaugeHP() != 0) return;
      _state = 3;
      _count = 0;
    }
  } else if (_state == 3) {
    AddAlpha(_emblem, 4, -15);
    // Fifteen steps of 15 only bring alpha from 255 down to 30; the last step then sets it to 0.
    AddAlpha(_frame, _frameVertices, -15);
    if (_count == 15) {
      SetAlpha(_emblem, 4, 0);
      SetAlpha(_frame, _frameVertices, 0);
      _state = 4;
    }
  }
  if (_shakeCount > 0) {
    _shakeX = Shake(8);
    _shakeY = Shake(8);
    --_shakeCount;
    _bar->SetShakeSize(_shakeX, _shakeY);
    if (bossGauge02) bossGauge02->SetShakeSize(_shakeX, _shakeY);
  }
  if (!_beKilled) ++_count;
}

void DrawBossGauge::MainOut() {
  if (OfudaShakeCount != 0) {
    // Taking the count and clearing it uses each request once. A change during a shake restarts
    // the countdown at 15 and does not add to it.
    _shakeCount = OfudaShakeCount;
    OfudaShakeCount = 0;
  }
}

void DrawBossGauge::Draw() {
  if (_beKilled) return;
  Draw2DPolyMatrix(_emblem, _texture, 4, 4, 136, 3, 1, _shakeX, _shakeY);
  Draw2DPolyMatrix(_frame, _texture, _frameVertices, 4, 134, 3, 1, _shakeX, _shakeY);
}

// Main writes new offsets only while the countdown runs, so without this the last one would stay.
void DrawBossGauge::DrawOut() { _shakeX = _shakeY = 0; }

void DrawBossGauge::SetBossHP(int hitPoints) {
  if (hitPoints == _hp) return;
  _hp = hitPoints;
  _bar->SetBossHP(hitPoints);
}

DrawBossGauge* CreateBossGauge(TlTask* parent, int hitPoints, int variant) {
  return new (std::nothrow) DrawBossGauge(parent, buff_boss, hitPoints, variant);
}

DrawGauge* DrawBossGauge02(TlTask* parent, int hitPoints) {
  // The bar gets no texture of its own because DrawGauge draws with bossTex. While a second bar
  // exists, it is returned as it is and hitPoints is ignored.
  if (!bossGauge02) bossGauge02 = new (std::nothrow) DrawGauge(parent, nullptr, hitPoints, {72, 28, 0, 0}, {52, 39, 0, 0}, 1);
  return bossGauge02;
}

DrawGauge* CreateBossGauge02(TlTask* parent, int hitPoints) { return DrawBossGauge02(parent, hitPoints); }
