// The kill-chain balls: sliding into their row, burning or blinking, and vanishing together.
#include "game/frontend/tate_info.h"

#include <algorithm>
#include <new>

#include "game/game_access.h"
#include "game/stage/stage_chara.h"

namespace {

// Shows a row of lettered balls for the live and killed counts it is given; killed balls are white
// with a flame, live ones pulse. SetLiveTateNum compares the new counts with the previous pair,
// decides whether the old row vanishes, and sets the targets. Main slides the balls and steps the
// animation, and Draw rebuilds the quads from the balls' positions. The vanishing effect copies
// those positions, so it has to start before AllInit sends the balls back to the right.
constexpr VdColor kWhite = {255, 255, 255, 255};
constexpr VdColor kLetterColour = {255, 0, 0, 0};

// Ball i carries letter cell i, from ball 9 on cells 0 to 2 again.
void LetterCorners(int i, TexUV* uv) {
  const int c = i < 9 ? i : i - 9;
  uv[0] = {24.0f * static_cast<f32>(c) / 256, 0};
  uv[1] = {24.0f * static_cast<f32>(c + 1) / 256, 0.75f};
}

void SquareAt(VdTextureVertex* q, f32 x, f32 y, f32 half, TexUV tl, TexUV br, VdColor c) {
  SetHudQuad(q, x - half, y - half, x + half, y + half, tl, br, c);
}

int NowBeKilled() {
  CStageChara* stage = GetStageCharaBase();
  return stage ? stage->GetNowBeKilled() : 0;
}

}  // namespace

DrawTateInfo::DrawTateInfo(TlTask* parent, VdTexture* letters, VdTexture* flames, VdTexture* balls)
    : TlTask(parent), _letters(letters), _flames(flames), _ballTex(balls) {
  // The letter corners come first because InitVtx copies them into the letter quads.
  for (int i = 0; i < kBalls; ++i) LetterCorners(i, _balls[i].uv);
  AllInit();
  InitVtx();
  for (int i = 0; i < kBalls; ++i) {
    VanishPolygon_Tag t{};
    t.color = {150, 255, 255, 255};
    t.width = t.height = 24;
    t.addWidth = t.addHeight = 0.6f;
    t.fade = 5;
    t.texture = balls;
    t.uv[0] = {0, 0};
    t.uv[1] = {1, 1};
    t.blend = 3;
    t.sort = 136;
    _ballTags[i] = t;
    // The letter tag is the ball tag with three fields changed. Its uv covers the whole texture
    // until SetTamaFade puts in the letter's cell.
    t.texture = letters;
    t.blend = 4;
    t.sort = 137;
    _letterTags[i] = t;
  }
}

void DrawTateInfo::AllInit() {
  for (int i = 0; i < kBalls; ++i) {
    Ball& b = _balls[i];
    b.pos = {672.0f + 32.0f * static_cast<f32>(i), 54, -1.03f, kWhite};
    b.target = 0;
    b.slide = 0;
    b.killed = 0;
    b.anim = static_cast<s8>(static_cast<int>(16 * KdRandom()));
  }
}

void DrawTateInfo::InitVtx() {
  for (int i = 0; i < kBalls; ++i) {
    SetHudQuad(_killedQuads + 4 * i, 656, 38, 688, 70, {0, 0}, {1, 1}, kWhite);
    SetHudQuad(_liveQuads + 4 * i, 656, 38, 688, 70, {0, 0}, {1, 1}, kWhite);
    SetHudQuad(_letterQuads + 4 * i, 656, 38, 656, 38, _balls[i].uv[0], _balls[i].uv[1], kLetterColour);
  }
}

void DrawTateInfo::SetTamaFade() {
  // While the stage reports a nonzero value no effect is started, but the callers still reset the
  // row.
  if (NowBeKilled()) return;
  // Twelve tags: a count past them vanishes the twelve balls shown.
  const int n = std::clamp(_prevKilled + _prevLive, 0, kBalls);
  for (int i = 0; i < n; ++i) {
    _ballTags[i].pos = {_balls[i].pos.x, _balls[i].pos.y, 0, 0};
    _letterTags[i].pos = _ballTags[i].pos;
    LetterCorners(i, _letterTags[i].uv);
  }
  new (std::nothrow) VanishEffects(this, _ballTags, n);
  new (std::nothrow) VanishEffects(this, _letterTags, n);
}

void DrawTateInfo::SetLiveTateNum(short live, short killed, int) {
  // The old counts are saved first because SetTamaFade uses their sum as the number of balls that
  // vanish.
  _prevKilled = _killed;
  _prevLive = _live;
  _live = live;
  _killed = killed;
  _total = static_cast<s16>(live + killed);
  const int liveFall = _prevLive - _live, killedRise = _killed - _prevKilled;
  // Live 3 to 2 with killed 0 to 1 is an ordinary kill and keeps the row. Live 3 to 1 with killed
  // 0 to 1 lost a ball without a kill, so the row vanishes.
  if (liveFall > 0 && liveFall != killedRise) {
    SetTamaFade();
    AllInit();
  }
  if (_killed < _prevKilled && _prevLive == 0 && _live == 0) {
    SetTamaFade();
    AllInit();
    _total = 0;
    return;
  }
  if (_killed > 0) {
    for (int i = 0; i < std::min<int>(_killed, kBalls); ++i) _balls[i].killed = 1;
  } else if (_prevKilled != 0) {
    SetTamaFade();
    AllInit();
  }
  for (int i = 0; i < Shown(); ++i) {
    // The right end stays fixed as the row grows: three balls stop at 524, 556 and 588.
    _balls[i].target = 620.0f - 32.0f * static_cast<f32>(Shown()) + 32.0f * static_cast<f32>(i);
    _balls[i].slide = 1;
  }
}

void DrawTateInfo::Main() {
  for (Ball& b : _balls) {
    if (b.slide == 1) {
      b.pos.x -= 12;
      // A ball moves left 12 units a call and snaps to its target. One already left of its target,
      // as when the row gets shorter, jumps there at once.
      if (b.pos.x <= b.target) {
        b.pos.x = b.target;
        b.slide = 2;
      }
    }
    b.anim = static_cast<s8>(b.anim >= 15 ? 0 : b.anim + 1);
  }
  if (_killed <= 0) {
    _phase = 0;
    _pulse.a = 255;
    return;
  }
  _pulse.a = static_cast<u8>(static_cast<int>(128 + 64 * KdCos(_phase)));
  // The blink quickens as _framesLeft runs down: a full turn of 65536 takes about 53 calls at
  // first, then 41, and about 20 below 100 frames.
  _phase += _framesLeft < 100 ? 3200 : _framesLeft <= 200 ? 1600 : 1240;
}

void DrawTateInfo::Draw() {
  const int shown = Shown();
  const int killed = std::clamp<int>(_killed, 0, shown);
  _killedQuadCount = 0;
  int liveCount = 0;
  for (int i = 0; i < shown; ++i) {
    const Ball& b = _balls[i];
    if (b.killed) {
      // Killed and live balls are packed into separate arrays so that each group goes out in one
      // draw call with its own blend mode.
      SquareAt(_killedQuads + 4 * _killedQuadCount++, b.pos.x, b.pos.y, 16, {0, 0}, {1, 1}, kWhite);
    } else {
      SquareAt(_liveQuads + 4 * liveCount++, b.pos.x, b.pos.y, 16, {0, 0}, {1, 1}, _pulse);
    }
    SquareAt(_letterQuads + 4 * i, b.pos.x, b.pos.y, 12, b.uv[0], b.uv[1], kLetterColour);
  }
  if (_killedQuadCount) Draw2DPoly(_killedQuads, _ballTex, 4 * _killedQuadCount, 4, 136, 4, 1);
  if (liveCount) Draw2DPoly(_liveQuads, _ballTex, 4 * liveCount, 4, 136, 3, 1);
  if (shown) Draw2DPoly(_letterQuads, _letters, 4 * shown, 4, 137, 3, 1);
  const f32 s = FlameHalfSize();
  for (int i = 0; i < killed; ++i) {
    const Ball& b = _balls[i];
    // A flame cell is an eighth of the texture wide and half of it high, which gives the sixteen
    // pictures that anim counts through.
    const f32 u = RetU82(b.anim), v = RetV82(b.anim);
    SetHudQuad(_flameQuads + 4 * i, b.pos.x - s, b.pos.y - s - 8, b.pos.x + s, b.pos.y + s - 8, {u, v},
               {u + 0.125f, v + 0.5f}, kWhite);
  }
  if (killed) Draw2DPoly(_flameQuads, _flames, 4 * killed, 4, 135, 4, 1);
}
