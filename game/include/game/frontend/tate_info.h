// The kill chain at the top right: one ball per enemy of the encounter, the chain's kills first
// burning in flames sized by the kill window left, then the live enemies blinking; balls slide in
// from the right and vanish together when the chain breaks.
#pragma once
#include "game/frontend/hud_polygon.h"

class DrawTateInfo : public TlTask {
 public:
  static constexpr int kBalls = 12;
  struct Ball {
    VdPolygonVertex pos;
    TexUV uv[2];  // letter corners
    f32 target;
    s8 slide;  // 0 still, 1 sliding, 2 placed
    int killed;
    s8 anim;
  };

  DrawTateInfo(TlTask* parent, VdTexture* letters, VdTexture* flames, VdTexture* balls);
  void Main() override;
  void Draw() override;

  void SetLiveTateNum(short live, short killed, int liveChanged);
  void SetTateCount(int framesLeft) { _framesLeft = framesLeft; }

  const Ball& GetBall(int i) const { return _balls[i]; }
  s16 GetTotal() const { return _total; }
  u8 GetPulseAlpha() const { return _pulse.a; }
  // Half size of the flames for the kill window left.
  f32 FlameHalfSize() const { return 32.0f - static_cast<f32>(300 - _framesLeft) / 20.0f; }

 private:
  void AllInit();
  void InitVtx();
  void SetTamaFade();
  // Balls shown: the enemies of the encounter, at most twelve.
  int Shown() const { return _total < kBalls ? _total : kBalls; }

  VdTexture* _letters;
  VdTexture* _flames;
  VdTexture* _ballTex;
  VdTextureVertex _letterQuads[4 * kBalls];
  VdTextureVertex _flameQuads[4 * kBalls];
  VdTextureVertex _killedQuads[4 * kBalls];
  VdTextureVertex _liveQuads[4 * kBalls];
  int _killedQuadCount = 0;
  s16 _live = 0, _prevLive = 0, _killed = 0, _prevKilled = 0, _total = 0;
  Ball _balls[kBalls];
  int _framesLeft = 0;
  int _phase = 0;
  VdColor _pulse = {255, 255, 255, 255};
  VanishPolygon_Tag _ballTags[kBalls];
  VanishPolygon_Tag _letterTags[kBalls];
};
