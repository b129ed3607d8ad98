// The hit-point flames: intro, levels in thirds with their size changes, flicker on a loss, the
// boundary flame, sparks from flames that went out and the drain into the base.
#include "game/frontend/hp_info.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {

// Shows hit points as flames standing on an arc. DrawHPInfo keeps one cell per flame: SetHP turns
// the hit points into a level for each cell and starts a size ramp, Main moves the ramps, the
// picture cells and the intro fade, and Draw rebuilds the quads from the cells. SparkHP and
// DrainHP are particle tasks made as its children; SetHP starts sparks where flames went out, and
// Main keeps one drain running while the slash points are zero. The index _boundary ties these
// together, as it marks where the burning part of the arc ends.
constexpr f32 kFlameOffsets[DrawHPInfo::kFlames][2] = {{28, 64},  {14, 51},  {7, 30},   {13, 7},  {26, -6},
                                                       {41, -12}, {58, -11}, {74, -2}, {87, 16}, {90, 40}};
constexpr TexUV kSparkUV[2] = {{0.8125f, 0.09375f}, {0.875f, 0.15625f}};
constexpr VdColor kWhite = {255, 255, 255, 255};
// Lies outside the levels 0 to 3, so LevelWidth must test for it before clamping; std::min would
// otherwise turn it into level 2 and give an empty flame full size.
constexpr u8 kEmpty = 255;
constexpr u8 kSizeFrames = 120;

// Width and height of a flame level; levels 2 and 3 look the same, an empty flame has no size.
f32 LevelWidth(u8 level) { return level == kEmpty ? 0.0f : 8.0f + 4.0f * std::min<u8>(level, 2); }
// Level 0 gives 8 x 16, level 1 gives 12 x 24, levels 2 and 3 give 16 x 32, the size the
// constructor starts with.
f32 LevelHeight(u8 level) { return 2 * LevelWidth(level); }
// Smaller flames stand lower so that their feet stay on the arc.
f32 LevelDrop(u8 level) { return 2.0f * (2 - std::min<u8>(level, 2)); }

// (x, y) scaled to the given length; (0, 0) stays.
void Scale2(f32* x, f32* y, f32 length) {
  const f32 l = std::sqrt(*x * *x + *y * *y);
  // A zero vector has no direction, and dividing by its length would put NaN into the position for
  // good.
  if (l > 0) {
    *x *= length / l;
    *y *= length / l;
  }
}

// Steers the velocity toward the target by `pull` of the unit direction and gives it `speed`;
// answers the distance before the step.
f32 Steer(const KdPoint& target, const KdPoint& pos, KdVector* vel, f32 pull, f32 speed) {
  f32 dx = target.x - pos.x, dy = target.y - pos.y;
  const f32 distance = std::sqrt(dx * dx + dy * dy);
  Scale2(&dx, &dy, pull);
  vel->x += dx;
  vel->y += dy;
  // Resetting the length means the pull only bends the path: at speed 2 a pull of 0.3 turns the
  // flight by less than 9 degrees per call.
  Scale2(&vel->x, &vel->y, speed);
  return distance;
}

void SquareAt(VdTextureVertex* q, const KdPoint& p, f32 half, VdColor colour) {
  SetHudQuad(q, p.x - half, p.y - half, p.x + half, p.y + half, kSparkUV[0], kSparkUV[1], colour);
}

// A random value of 0.2 gives Spread(10) = 3, and 0.8 gives -3.
f32 Spread(f32 amplitude) { return amplitude * (0.5f - KdRandom()); }

}  // namespace

// The start point is copied, so the caller may pass the address of a cell. A nonzero home sends
// the sparks on to _target after the burst; zero lets them fade where they are.
SparkHP::SparkHP(TlTask* parent, KdPoint* from, VdTexture* texture, int home)
    : TlTask(parent), _texture(texture), _home(static_cast<u8>(home)) {
  for (int i = 0; i < kSparks; ++i) {
    _pos[i] = *from;
    _vel[i] = {0, 0, 0, 0};
    _vel[i].x = Spread(10);
    _vel[i].y = Spread(10);
    _state[i] = 0;
    _timer[i] = 30;
    SquareAt(_vertices + 4 * i, _pos[i], 8, kWhite);
  }
}

void SparkHP::Main() {
  for (int i = 0; i < kSparks; ++i) {
    VdTextureVertex* q = _vertices + 4 * i;
    // The vertices themselves carry the alpha from call to call; SquareAt at the end of the loop
    // writes it back to all four corners.
    u8 alpha = q[0].col.a;
    switch (_state[i]) {
      case 0:
        _pos[i].x += _vel[i].x;
        _pos[i].y += _vel[i].y;
        _vel[i].x *= 0.8f;
        _vel[i].y *= 0.8f;
        // From 255 the alpha reaches 0 on the 26th call, before the burst ends.
        if (!_home) alpha = static_cast<u8>(std::max(alpha - 10, 0));
        // A timer of 30 first drops below zero on the 31st call, so the burst lasts 31 moves.
        if (--_timer[i] < 0) {
          _state[i] = _home ? 1 : 3;
          // Counted on the change into state 3, which no case leaves, so a spark adds to _finished
          // once.
          if (!_home) ++_finished;
        }
        break;
      case 1:
        _state[i] = 2;
        _timer[i] = 60;
        break;
      case 2:
        // The arrival radius equals the speed, so a spark flying straight at the target cannot
        // step over it.
        if (Steer(_target, _pos[i], &_vel[i], 0.3f, 2.0f) < 2.0f) {
          _state[i] = 3;
          ++_finished;
          break;
        }
        _pos[i].x += _vel[i].x;
        _pos[i].y += _vel[i].y;
        alpha = static_cast<u8>(std::max(alpha - 5, 0));
        break;
      default:
        break;
    }
    SquareAt(q, _pos[i], 8, {alpha, 255, 255, 255});
  }
  // Sparks that end early keep being drawn in their last state until the slowest one is done.
  if (_finished >= kSparks) Kill();
}

void SparkHP::Draw() { Draw2DPoly(_vertices, _texture, 4 * kSparks, 4, 137, 4, 1); }

// Particles have two states: 1 flies to _target, 2 waits to be restarted at the base. The task
// does not end by itself; its owner kills it.
DrainHP::DrainHP(TlTask* parent, KdPoint* base, VdTexture* texture) : TlTask(parent), _texture(texture), _base(*base) {
  for (int i = 0; i < kParticles; ++i) {
    _pos[i] = _base;
    _state[i] = 1;
    _vel[i] = {Spread(16), Spread(16), 0, 0};
    _half[i] = 8 + 4 * KdRandom();
  }
}

void DrainHP::Main() {
  for (int i = 0; i < kParticles; ++i) {
    if (_state[i] == 2) {
      _pos[i] = _base;
      _state[i] = 1;
      // Steer sets the speed to 1 before the first move, so these random values decide the
      // starting direction and not the pace.
      _vel[i] = {Spread(8), Spread(8), 0, 0};
      _half[i] = 8 + 4 * KdRandom();
    } else {
      // An arriving particle still takes this step and is put back at the base on the next call.
      if (Steer(_target, _pos[i], &_vel[i], 0.2f, 1.0f) < 1.0f) _state[i] = 2;
      _pos[i].x += _vel[i].x;
      _pos[i].y += _vel[i].y;
    }
  }
}

void DrainHP::Draw() {
  for (int i = 0; i < kParticles; ++i) SquareAt(_vertices + 4 * i, _pos[i], _half[i], kWhite);
  Draw2DPoly(_vertices, _texture, 4 * kParticles, 4, 138, 4, 1);
}

// The hit points passed here also become _maxHp, the full gauge that SetHP measures against.
DrawHPInfo::DrawHPInfo(TlTask* parent, KdPoint* basePoint, int hitPoints, VdTexture* flameTexture,
                       VdTexture* partsTexture, int slashPoints)
    : TlTask(parent),
      _anchor{basePoint->x + 8, basePoint->y + 16, basePoint->z, basePoint->w},
      _flameTex(flameTexture),
      _partsTex(partsTexture),
      _hp(hitPoints),
      _prevHp(hitPoints),
      _maxHp(hitPoints),
      _slashPoints(slashPoints) {
  for (int i = 0; i < kFlames; ++i) {
    Cell& c = _cells[i];
    c = {};
    c.base = _anchor;
    c.base.x += kFlameOffsets[i][0];
    c.base.y += kFlameOffsets[i][1];
    c.pos = c.base;
    c.width = 16;
    c.height = 32;
    c.level = 3;
    // Alpha 0 keeps the flame invisible until Main's intro sets its fade to 1.
    c.color = {0, 255, 255, 255};
  }
  BuildVertices();
  const u8 pc = GetPlayingPCNo();
  s16 stage = 0, area = 0, local = 0;
  GetCrntStage(&stage, &area, &local);
  // Decided once for the task's life: pc 1 has the drain in any stage, pc 0 in any stage but 1.
  _drainEnabled = pc == 1 || (pc == 0 && stage != 1);
}

void DrawHPInfo::Main() {
  // Lights one more flame every tenth count, so the flames appear one after another along the arc.
  if (_intro < kFlames && _count % 10 == 0) _cells[_intro++].fade = 1;
  for (Cell& c : _cells) {
    c.jitter = _flicker > 0 ? Spread(8) : 0.0f;
    if (c.countdown > 0) {
      c.width += c.addWidth;
      c.height += c.addHeight;
      if (--c.countdown == 0) {
        // The last step sets the exact size, which removes the rounding error gathered over the
        // small additions.
        c.width = LevelWidth(c.level);
        c.height = LevelHeight(c.level);
      }
    }
    c.anim = c.anim >= 15 ? 0 : c.anim + 1;
    if (c.fade == 1) {
      const int a = c.color.a + 2;
      // Steps of 2 reach 250 after 125 calls; the next one gives 252 and is rounded up to 255,
      // which ends the fade.
      c.color.a = static_cast<u8>(a >= 251 ? 255 : a);
      if (a >= 251) c.fade = 2;
    }
  }
  // Lowered after the loop, so a flicker of 30 shakes the flames for 30 calls and the following
  // call clears the jitter.
  if (_flicker > 0) --_flicker;
  ++_count;
  // Without the drain, _slashPoints keeps the value given to the constructor, and SetHP goes on
  // using that.
  if (!_drainEnabled) return;
  if (CPlayer* player = GetStagePlayer()) _slashPoints = player->GetSecond();
  if (_slashPoints == 0 && _hp != 0) {
    // A boundary of kFlames means a full gauge and is one past the last cell, so the drain starts
    // at the last flame.
    if (_boundary == kFlames) _boundary = kFlames - 1;
    KdPoint* at = &_cells[std::clamp(_boundary, 0, kFlames - 1)].pos;
    if (!_drain) {
      // If the allocation fails, _drain stays null and the next call tries again.
      _drain = new (std::nothrow) DrainHP(this, at, _partsTex);
    } else {
      _drain->SetBasePos(at);
    }
  } else if (_drain) {
    _drain->Kill();
    _drain = nullptr;
  }
}

void DrawHPInfo::BuildVertices() {
  for (int i = 0; i < kFlames; ++i) {
    const Cell& c = _cells[i];
    VdTextureVertex* q = _vertices + 4 * i;
    // The 16 pictures lie in 8 columns and 2 rows: anim 9 gives u 0.125 and v 0.5.
    const f32 u = RetU82(c.anim), v = RetV82(c.anim);
    const f32 hw = c.width / 2, hh = c.height / 2, j = c.jitter;
    SetHudQuad(q, c.pos.x - hw, c.pos.y - hh, c.pos.x + hw, c.pos.y + hh, {u, v}, {u + 0.125f, v + 0.5f}, c.color);
    // Only the top edge flickers.
    q[0].x += j;
    q[0].y += j;
    q[2].x += j;
    q[2].y += j;
  }
}

void DrawHPInfo::Draw() {
  BuildVertices();
  Draw2DPoly(_vertices, _flameTex, 4 * kFlames, 4, 138, 4, 1);
}

// Levels count in thirds of a flame. With a maximum of 200, 130 points give 19 thirds: flames 0 to
// 5 are full, flame 6 has level 1 and the rest are empty.
void DrawHPInfo::SetHP(int hitPoints) {
  if (hitPoints < _hp) _flicker = 30;
  const int loss = _hp - hitPoints;
  const int home = loss >= 1 && loss <= 99 && _slashPoints == 0;
  _prevHp = _hp;
  _hp = hitPoints;
  _thirds = static_cast<int>(30.0f * static_cast<f32>(hitPoints) / static_cast<f32>(std::max(_maxHp, 1)));
  int full = _thirds / 3;
  u8 part = static_cast<u8>(_thirds % 3);
  if (hitPoints == 0) {
    // Without this case zero points would leave flame 0 burning at level 0; -1 puts every flame in
    // the empty branch. Few but nonzero points do keep that smallest flame.
    full = -1;
    part = 0;
    // Moves the boundary off the full mark, so that dying from a full gauge passes the check below
    // and throws sparks from all flames.
    if (_boundary == kFlames) _boundary = kFlames - 1;
    if (_drain) {
      _drain->Kill();
      _drain = nullptr;
    }
  }
  for (int i = 0; i < kFlames; ++i) {
    Cell& c = _cells[i];
    u8 target = c.level;
    if (i < full) {
      target = 3;
    } else if (i == full) {
      target = part;
    } else {
      c.level = kEmpty;
      c.width = c.height = 0;
      c.countdown = 0;
      continue;  // an empty flame keeps its place
    }
    // Repeated calls with the same level leave a running ramp alone instead of starting it over.
    if (c.level != target) {
      c.level = target;
      // The step starts from the present width, so a new level during a ramp causes no jump. From
      // 16 to level 1 it is -4/120 per call.
      c.addWidth = (LevelWidth(target) - c.width) / kSizeFrames;
      c.addHeight = (LevelHeight(target) - c.height) / kSizeFrames;
      c.countdown = kSizeFrames;
    }
    c.pos = c.base;
    c.pos.y += LevelDrop(c.level);
  }
  // No sparks when the boundary rises or stays, nor when it leaves the full mark.
  if (_boundary <= full || _boundary == kFlames) {
    _boundary = full;
    return;
  }
  // A boundary falling from 6 to 3 throws sparks from flames 4, 5 and 6.
  for (int k = full + 1; k <= _boundary && k < kFlames; ++k) {
    new (std::nothrow) SparkHP(this, &_cells[k].base, _partsTex, home);
  }
  _boundary = full;
}
