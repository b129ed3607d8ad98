// The three-form boss's hair: a textured fan of eight triangle strips on the head node, waved every
// frame by two cosine waves, one along the spokes and one along the rings. A plain object owned by
// the boss, drawn inside the boss's render environment.
#pragma once
#include "kaldo/kd_math.h"
#include "veldra/vd_primitive.h"

class CEnemyBase;
class TlMultiModelData;
class VdTexture;

class CEc380Hair {
 public:
  static constexpr int SPOKES = 9;
  static constexpr int RINGS = 15;
  static constexpr int STRIPS = SPOKES - 1;
  static constexpr int STRIP_VERTICES = 2 * RINGS;
  // The model node the fan hangs on.
  static constexpr int HEAD_NODE = 22;

  CEc380Hair(CEnemyBase* boss, TlMultiModelData* data);
  ~CEc380Hair();
  CEc380Hair(const CEc380Hair&) = delete;
  CEc380Hair& operator=(const CEc380Hair&) = delete;

  // One step of the waves: the fan placed on the head and into the strips.
  void Main();
  // The strips, faded and blended with the boss.
  void Draw();

  s32 GetWave() const { return wave; }
  // Point (spoke, ring) of the fan in the head's local space; null outside the fan or without it.
  const KdPoint* GetPoint(int spoke, int ring) const;
  // The 30 vertices of strip k (ring pairs, spoke k first); null outside the strips.
  const VdTextureVertex* GetStrip(int strip) const;
  // 1 once a step has found the head node and placed the strips on it (until then nothing is drawn).
  int GetPlaced() const { return placed; }

 private:
  CEnemyBase* owner = nullptr;
  VdTexture* texture = nullptr;
  KdPoint* points = nullptr;
  s32 wave = 0;
  VdTextureVertex vertices[STRIPS][STRIP_VERTICES]{};
  s32 placed = 0;
};
