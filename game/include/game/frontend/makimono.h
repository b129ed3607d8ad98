// The scroll gauge beside the hit-point base: the spell stock as scrolls on a plate that swings in
// and out, the spell-kind icon sliding between kinds and the shock-wave stock digit.
#pragma once
#include "game/frontend/hud_polygon.h"

// d turned by the angle (65536 a turn): axis 0 answers its x, axis 1 its y.
f32 CalcRot(KdPoint* d, int axis, int angle);

class DrawMakimono : public TlTask {
 public:
  static constexpr int kScrolls = 10;
  struct Scroll {
    KdPoint pos;
    KdPoint rise;
    int countdown;
    int hidden;
  };

  DrawMakimono(TlTask* parent, VdTexture* partsTexture, KdPoint* basePoint, short stock, short kind);
  void Main() override;
  void Draw() override;

  void SetRollNum(int stock);
  void SetRollKind(int kind);

  int GetPlateState() const { return _plateState; }
  s16 GetCount() const { return _count; }
  const Scroll& GetScroll(int i) const { return _scrolls[i]; }
  int GetShockShown() const { return _shockShown; }
  f32 GetIconAlpha() const { return _iconAlpha; }
  int GetKindSlide() const { return _kindSlide; }
  s16 GetDirection() const { return _direction; }
  const VdTextureVertex* GetPlate() const { return _plate; }
  const VdTextureVertex* GetIcons() const { return _icons; }
  const VdTextureVertex* GetDigit() const { return _digit; }

 private:
  void Init();
  void RotGauge(int angle);
  void ChangeRollKind();
  void SetMiddleEdge(f32 x);
  void SetDigit(int s);
  void SetIconAlpha() {
    for (VdTextureVertex& v : _icons) v.col.a = static_cast<u8>(static_cast<int>(_iconAlpha));
  }

  VdTexture* _texture;
  KdPoint _origin;
  s16 _count;
  s16 _direction = 0;
  f32 _kinds[4][4];
  VdTextureVertex _plate[4];
  int _slideCount = 0;
  Scroll _scrolls[kScrolls];
  VdTextureVertex _scrollQuads[4 * kScrolls];
  int _maxStock = kScrolls;
  KdPoint _plateTL, _plateTR, _plateBR;
  int _angleCount = 60;
  int _plateState = 0;
  VdTextureVertex _icons[8];
  f32 _iconAlpha = 255;
  s16 _kind, _prevKind = 0;
  int _kindSlide = 1;
  VanishPolygon_Tag _scrollTag, _flashTag, _markTag;
  VdTextureVertex _digit[4];
  int _shockShown = 0;
};
