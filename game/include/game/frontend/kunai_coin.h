// The kunai counter (bundles of eight and singles stacked at the bottom right) and the coin counter
// (a spinning coin with the collected count that stretches and fades after four seconds).
#pragma once
#include "game/frontend/hud_polygon.h"

// A quad stepping through the cells of a 4 x 4 (layout 1) or 8 x 2 animation sheet.
class DrawP16AnimPolygon : public TlTask {
 public:
  DrawP16AnimPolygon(TlTask* parent, VdTexture* texture, KdPoint* centre, VdColor* colour, int cellPeriod, f32 width,
                     f32 height, int layout, unsigned char sortGroup);
  void Main() override;
  void Draw() override;

  void SetPos(KdPoint* centre, f32 width, f32 height, f32 topShift, f32 bottomShift);
  void SetColor(VdColor* colour);
  void ChangeDrawMode(int blendMode) { _blend = blendMode; }

  // Cells are numbered row by row: cell 6 has column 6 % 4 = 2 and row 6 / 4 = 1, so u is 0.5 and
  // v 0.25. Only the column wraps; from cell 16 on, v reaches 1.0 and leaves the sheet.
  static f32 RetU44(int n) { return static_cast<f32>(n % 4) * 0.25f; }
  static f32 RetV44(int n) { return static_cast<f32>(n / 4) * 0.25f; }
  // The leading :: picks the shared free function; without it the member would call itself without
  // end.
  static f32 RetU82(int n) { return ::RetU82(n); }
  static f32 RetV82(int n) { return ::RetV82(n); }

  int GetCell() const { return _cell; }
  int GetBlend() const { return _blend; }
  const VdTextureVertex* GetQuad() const { return _quad; }

 private:
  VdTexture* _texture;
  KdPoint _centre;
  int _period;
  VdTextureVertex _quad[4];
  int _tick = 0;
  // Both layouts hold sixteen cells, so an index that fits the sheet is 0 to 15 in either.
  int _cell = 0;
  int _layout;
  u8 _sort;
  int _blend = 4;
};

// Bundles and singles share one icon array, told apart by Icon::kind, with four vertices for each
// icon.
class DrawKunaiInfo : public TlTask {
 public:
  static constexpr int kIcons = 11;
  // 4 x 8 + 7 = 39, and 4 + 7 icons fill kIcons exactly.
  static constexpr int kMaxShown = 39;  // 4 bundles and 7 singles
  struct Icon {
    KdPoint pos;
    int kind;  // 0 bundle, 1 single
    KdVector vel;
    int countdown;
  };

  DrawKunaiInfo(TlTask* parent, VdTexture* partsTexture);
  void Main() override;
  void Draw() override;
  void SetKunaiNum(int count);

  int GetBundles() const { return _bundles; }
  int GetSingles() const { return _singles; }
  // The index is not checked; it must be 0 to kIcons - 1.
  const Icon& GetIcon(int i) const { return _icons[i]; }

 private:
  void CalcKunai();
  void BuildQuads();

  VdTexture* _texture;
  int _vertexCount = 4 * kIcons;
  VdTextureVertex _quads[4 * kIcons];
  [[maybe_unused]] KdPoint _base{600, 400, 0, 0};
  Icon _icons[kIcons];
  // The three values agree: 3 x 8 + 8 = 32, which also takes eleven icons.
  int _count = 32, _bundles = 3, _singles = 8;
  VanishPolygon_Tag _tag;
};

class DrawAshvelCoin : public TlTask {
 public:
  DrawAshvelCoin(TlTask* parent, VdTexture* coinTexture, VdTexture* digitTexture, KdPoint* anchor,
                 unsigned char count);
  void Main() override;
  void Draw() override;

  int GetState() const { return _state; }
  u8 GetAlpha() const { return _colour.a; }
  // Unchecked index, 0 to 2.
  const KdPoint& GetDigitCorner(int i) const { return _digits[i]; }
  DrawP16AnimPolygon* GetCoin() const { return _coin; }

 private:
  void DrawNumber();

  [[maybe_unused]] VdTexture* _coinTex;
  VdTexture* _digitTex;
  DrawP16AnimPolygon* _coin = nullptr;
  KdPoint _centre;
  f32 _coinWidth = 32;
  VdColor _colour = {255, 255, 255, 255};
  int _alphaStep = 32;
  KdPoint _digits[3];
  f32 _digitWidth = 24;
  // Eight bits hold at most 255, so three digits are enough for the number.
  u8 _count;
  int _frame = 0;
  int _visible = 1;
  int _state = 0;
  int _blend = 3;
};
