// The three-form boss's hair: a textured fan of eight triangle strips on the head node, waved every
// frame by two cosine waves, one along the spokes and one along the rings. A plain object owned by
// the boss, drawn inside the boss's render environment.
#pragma once
#include "kaldo/kd_types.h"

class CEnemyBase;
class TlMultiModelData;
class VdTexture;

class CEc380Hair {
 public:
  static constexpr int SPOKES = 9;
  static constexpr int RINGS = 15;
  static constexpr int STRIPS = SPOKES - 1;
  static constexpr int STRIP_VERTICES = 2 * RINGS;

  CEc380Hair(CEnemyBase* boss, TlMultiModelData* data);
  ~CEc380Hair();
  CEc380Hair(const CEc380Hair&) = delete;
  CEc380Hair& operator=(const CEc380Hair&) = delete;

  // One step of the waves: the fan placed on the head and into the strips.
  void Main();
  // The strips, faded and blended with the boss.
  void Draw();

  s32 GetWave() const { return wave; }

 private:
  s32 wave = 0;
};
