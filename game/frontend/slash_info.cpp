// The slash gauge: segment states and colours by thirds, the pulsing boundary and inner panel, and
// the stab marks lighting, bursting or going out.
#include "game/frontend/slash_info.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "game/objects/player.h"
#include "game/stage/stage_chara.h"

namespace {

// Draws a gauge of twelve segments whose fill comes from SetSLASH, with an inner panel and a layer
// of marks over the same places. SetSLASH only assigns states and fade rates; Main then advances
// colours in ExecSlash and marks in TukiExec, writing both into the vertex arrays that Draw
// submits. The _charge and _stab flags steer the marks: charging lights them one at a time, a stab
// bursts them, and letting go puts them out. Segment positions are the shared base for segments,
// marks and bursts.
struct SegmentPlace {
  f32 x, y;  // offset from the base + (16, 16)
  f32 u, v;  // texture cell, pixels of a 256-pixel sheet
};
constexpr SegmentPlace kPlaces[DrawSLASHInfo::kSegments] = {
    {32, 54, 160, 128}, {23, 51, 160, 160}, {22, 38, 160, 192}, {24, 27, 160, 224},
    {34, 20, 128, 128}, {45, 21, 128, 160}, {54, 24, 128, 192}, {56, 39, 128, 224},
    {54, 52, 96, 128},  {42, 63, 96, 160},  {53, 71, 96, 192},  {35, 88, 96, 224}};
constexpr f32 kFull[3] = {255, 96, 64};
constexpr f32 kDark[3] = {40, 8, 4};
constexpr VdColor kInnerColour = {255, 200, 0, 48};
constexpr VdColor kMarkColour = {0, 214, 205, 250};
// Each step is 65535 divided by a number of calls, so _phase covers that range in about 100, 140
// or 180 calls. The less of the boundary segment is left, the faster it pulses.
constexpr int kPulseSteps[3] = {65535 / 100, 65535 / 140, 65535 / 180};
constexpr u8 kDarkenFrames = 60;

// Cells are 32 pixels square on a 256-pixel sheet: segment 0 runs from (0.625, 0.5) to (0.75,
// 0.625).
TexUV CellTopLeft(int i) { return {kPlaces[i].u / 256, kPlaces[i].v / 256}; }
TexUV CellBottomRight(int i) { return {(kPlaces[i].u + 32) / 256, (kPlaces[i].v + 32) / 256}; }

void SetColour(VdTextureVertex* q, VdColor c) {
  for (int k = 0; k < 4; ++k) q[k].col = c;
}

}  // namespace

DrawSLASHInfo::DrawSLASHInfo(TlTask* parent, VdTexture* partsTexture, KdPoint* basePoint, int slashPoints)
    : TlTask(parent), _texture(partsTexture), _base(*basePoint), _slash(slashPoints), _maxSlash(slashPoints) {
  SetHudQuad(_back, _base.x, _base.y, _base.x + 96, _base.y + 136, {0, 0.4375f}, {0.375f, 0.96875f},
             {255, 255, 255, 255});
  SetHudQuad(_inner, _base.x + 23, _base.y + 21, _base.x + 87, _base.y + 121, {0.421875f, 0}, {0.671875f, 0.390625f},
             kInnerColour);
  // Init must come before TukiInit, which places the marks on the segment positions that Init
  // computes.
  Init();
  TukiInit();
  // A template for the bursts: TukiExec fills in only position and texture cell for each mark.
  _burst = {};
  _burst.texture = partsTexture;
  _burst.color = {255, 214, 205, 250};
  _burst.width = _burst.height = 32;
  _burst.addWidth = _burst.addHeight = 2;
  _burst.blend = 4;
  _burst.sort = 137;
  _burst.fade = 8;
}

void DrawSLASHInfo::Init() {
  for (int i = 0; i < kSegments; ++i) {
    Segment& s = _segments[i];
    s = {};
    s.base = _base;
    s.base.x += 16 + kPlaces[i].x;
    s.base.y += 16 + kPlaces[i].y;
    s.r = kFull[0];
    s.g = kFull[1];
    s.b = kFull[2];
    SetHudQuad(_segVertices + 4 * i, s.base.x - 16, s.base.y - 16, s.base.x + 16, s.base.y + 16, CellTopLeft(i),
               CellBottomRight(i), {255, 255, 96, 64});
  }
}

// Marks start in state 4 with zero alpha, that is, gone out and invisible, on the same quads as
// their segments.
void DrawSLASHInfo::TukiInit() {
  for (int i = 0; i < kSegments; ++i) {
    const KdPoint& p = _segments[i].base;
    SetHudQuad(_markVertices + 4 * i, p.x - 16, p.y - 16, p.x + 16, p.y + 16, CellTopLeft(i), CellBottomRight(i),
               kMarkColour);
    _marks[i] = {4, 0.0f};
  }
  _stabState = 0;
  _stab = _charge = 0;
}

void DrawSLASHInfo::SetSLASH(int slashPoints) {
  _slash = slashPoints;
  // Twelve segments of three thirds make 36 steps. With 50 of 100 points that is 18, so _full is 6
  // and _part 0: segments 0 to 5 are full, 6 pulses and 7 to 11 darken. The lower bound of 1
  // avoids dividing by zero.
  _thirds = static_cast<int>(36.0f * static_cast<f32>(slashPoints) / static_cast<f32>(std::max(_maxSlash, 1)));
  // Zero points give -1, so no segment counts as the boundary and all darken. With a few points
  // left _full is 0 and segment 0 still pulses; a full gauge gives 12, which matches no segment.
  _full = static_cast<s16>(slashPoints == 0 ? -1 : _thirds / 3);
  _part = static_cast<s16>(_thirds % 3);
  for (int i = 0; i < kSegments; ++i) {
    Segment& s = _segments[i];
    if (i < _full) {
      s.r = kFull[0];
      s.g = kFull[1];
      s.b = kFull[2];
      s.state = 0;
    } else if (i == _full) {
      if (s.state == 4) {
        s.r = kFull[0];
        s.g = kFull[1];
        s.b = kFull[2];
        s.countdown = 0;
      }
      s.state = 1;
    } else if (s.state != 2 && s.state != 4) {
      s.state = 2;
      s.dr = (kDark[0] - s.r) / kDarkenFrames;
      s.dg = (kDark[1] - s.g) / kDarkenFrames;
      s.db = (kDark[2] - s.b) / kDarkenFrames;
      s.countdown = kDarkenFrames;
    }
  }
}

void DrawSLASHInfo::ExecSlash() {
  // The clamp keeps the index inside the three-entry table.
  _phase += kPulseSteps[std::clamp<int>(_part, 0, 2)];
  const f32 c = std::fabs(KdCos(_phase));
  for (int i = 0; i < kSegments; ++i) {
    Segment& s = _segments[i];
    switch (s.state) {
      case 2:
        s.r += s.dr;
        s.g += s.dg;
        s.b += s.db;
        if (--s.countdown == 0) {
          s.r = kDark[0];
          s.g = kDark[1];
          s.b = kDark[2];
          s.state = 4;
        }
        break;
      case 1:
        // At c = 0 this is the full colour 255, 96, 64, and at c = 1 it is 96, 10, 32.
        s.r = 255 - 159 * c;
        s.g = 96 - 86 * c;
        s.b = 64 - 32 * c;
        break;
      case 0:
        if (s.countdown > 0) {
          s.r += s.dr;
          s.g += s.dg;
          s.b += s.db;
          --s.countdown;
        }
        break;
      default:
        break;
    }
    // A dark segment no longer changes, so its vertices keep the colour last written.
    if (s.state != 4) {
      SetColour(_segVertices + 4 * i,
                {255, static_cast<u8>(static_cast<int>(s.r)), static_cast<u8>(static_cast<int>(s.g)),
                 static_cast<u8>(static_cast<int>(s.b))});
    }
  }
  if (_slash != 0) {
    SetColour(_inner, kInnerColour);
  } else {
    // With no points left the panel itself pulses, between 200, 0, 48 and 255, 128, 240.
    SetColour(_inner, {255, static_cast<u8>(static_cast<int>(200 + 55 * c)), static_cast<u8>(static_cast<int>(128 * c)),
                       static_cast<u8>(static_cast<int>(48 + 192 * c))});
  }
}

// State 0 rests, 1 works out the cost, 2 lights marks while charging, 4 bursts them and 5 puts
// them out. The alpha pass at the end runs in every state, so marks go on fading after the
// sequence is over.
void DrawSLASHInfo::TukiExec() {
  switch (_stabState) {
    case 1: {
      const CPlayer* player = GetStagePlayer();
      const int raw = player && player->GetPerformance() ? player->GetPerformance()->Int(PPF_STAB_COST) : 0;
      // The cost is held in thousandths of a mark and rounded up, so 2500 needs 3 marks. Without a
      // player or performance data it is 0.
      _cost = raw / 1000 + (raw % 1000 != 0 ? 1 : 0);
      _markCount = _full;
      _lowMark = _markCount - _cost;
      _stabCount = 0;
      _step = 0;
      _stabState = 2;
      break;
    }
    case 2:
      if (!_charge) {
        _stabState = 5;
        _step = 0;
      }
      // Tested after the release check, so a stab wins when the charge ends in the same call.
      if (_stab) {
        _stabState = 4;
        _step = 0;
      }
      // When the gauge moves during a charge, the mark at the old boundary goes out and the range
      // is measured from the new one.
      if (_full != _markCount) {
        SetMark(_markCount, 4);
        _markCount = _full;
        _lowMark = _markCount - _cost;
      }
      // One mark lights every ten calls, from the boundary downwards: with boundary 8 and cost 3,
      // marks 8, 7 and 6 at counts 0, 10 and 20.
      if (_stabCount % 10 == 0 && _step < _cost) {
        SetMark(std::max(0, _markCount - _step), 2);
        ++_step;
      }
      ++_stabCount;
      break;
    case 4:
      for (int i = 0; i < kSegments; ++i) {
        if (_marks[i].state != 2) continue;
        _burst.pos = _segments[i].base;
        _burst.uv[0] = CellTopLeft(i);
        _burst.uv[1] = CellBottomRight(i);
        // If the allocation fails, only this one burst is missing.
        new (std::nothrow) VanishEffect(this, &_burst);
      }
      for (Mark& m : _marks) m.state = 4;
      _stabState = 0;
      break;
    case 5:
      if (_stabCount % 5 == 0) {
        // Marks go out from the low end upwards, one every five counts. With _lowMark 5 and cost 3
        // these are 5, 6, 7 and 8, hence the cost + 1 steps.
        SetMark(_lowMark + _step, 4);
        if (++_step == _cost + 1) _stabState = 0;
      }
      ++_stabCount;
      break;
    default:
      break;
  }
  for (int i = 0; i < kSegments; ++i) {
    Mark& m = _marks[i];
    if (m.state == 4) {
      m.alpha = std::max(m.alpha - 15, 0.0f);
    } else if (m.state == 2) {
      m.alpha += 10;
      // Alpha climbs by 10 to 130 and then settles at 128. Going out takes 15 a call, so a settled
      // mark is gone in nine.
      if (m.alpha > 130) m.alpha = 128;
    }
    VdColor c = kMarkColour;
    c.a = static_cast<u8>(static_cast<int>(m.alpha));
    SetColour(_markVertices + 4 * i, c);
  }
}

void DrawSLASHInfo::Main() {
  ExecSlash();
  // A new charge starts only from rest, so a sequence that is still putting marks out finishes
  // first.
  if (_charge && _stabState == 0) _stabState = 1;
  TukiExec();
}

void DrawSLASHInfo::Draw() {
  Draw2DPolyMatrix(_back, _texture, 4, 4, 134, 3, 1, _shakeX, _shakeY);
  Draw2DPolyMatrix(_segVertices, _texture, 4 * kSegments, 4, 136, 3, 1, _shakeX, _shakeY);
  Draw2DPolyMatrix(_inner, _texture, 4, 4, 135, 4, 1, _shakeX, _shakeY);
  Draw2DPolyMatrix(_markVertices, _texture, 4 * kSegments, 4, 137, 4, 1, _shakeX, _shakeY);
}

// The shake offset is dropped here, so whoever shakes the gauge must set it again for the next
// frame.
void DrawSLASHInfo::DrawOut() { _shakeX = _shakeY = 0; }
