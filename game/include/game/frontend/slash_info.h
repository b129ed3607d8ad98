// The slash gauge over the hit-point base: twelve segments counted in thirds, a back and an inner
// panel, and the stab marks that light over the segments a charged stab will spend.
#pragma once
#include "game/frontend/hud_polygon.h"

class DrawSLASHInfo : public TlTask {
 public:
  static constexpr int kSegments = 12;
  struct Segment {
    KdPoint base;
    u8 state;  // 0 steady, 1 pulsing, 2 darkening, 4 dark
    u8 countdown;
    f32 r, g, b;
    f32 dr, dg, db;
  };
  struct Mark {
    int state;  // 2 lighting, 4 fading
    f32 alpha;
  };

  DrawSLASHInfo(TlTask* parent, VdTexture* partsTexture, KdPoint* basePoint, int slashPoints);
  void Main() override;
  void Draw() override;
  void DrawOut() override;

  void SetSLASH(int slashPoints);
  void SetTuki(int on) { _stab = on; }
  void SetTukiTame(int on) { _charge = on; }
  void SetsPos(f32 x, f32 y) {
    _shakeX = x;
    _shakeY = y;
  }

  const Segment& GetSegment(int i) const { return _segments[i]; }
  const Mark& GetMark(int i) const { return _marks[i]; }
  int GetStabState() const { return _stabState; }
  s16 GetFull() const { return _full; }
  VdColor GetInnerColour() const { return _inner[0].col; }

 private:
  void Init();
  void TukiInit();
  void ExecSlash();
  void TukiExec();
  void SetMark(int i, int state) {
    if (i >= 0 && i < kSegments) _marks[i].state = state;
  }

  VdTexture* _texture;
  KdPoint _base;
  VdTextureVertex _segVertices[4 * kSegments];
  VdTextureVertex _back[4];
  VdTextureVertex _inner[4];
  int _slash, _maxSlash, _thirds = 36;
  int _phase = 0;
  s16 _full = 12, _part = 0;
  Segment _segments[kSegments];
  f32 _shakeX = 0, _shakeY = 0;
  Mark _marks[kSegments];
  int _stab = 0, _charge = 0;
  int _markCount = 0, _lowMark = 0, _stabCount = 0, _stabState = 0, _step = 0, _cost = 0;
  VdTextureVertex _markVertices[4 * kSegments];
  VanishPolygon_Tag _burst;
};
