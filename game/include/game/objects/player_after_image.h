// CPlayerAfterImage: what every dash leaves where it began. A short-lived object under the
// after-image root that shows an effect of the player's pose and stands in for the player, so that
// enemies chasing after-images find it, until its life runs out or a newer one clears it.
#pragma once
#include "game/objects/object_base.h"
#include "game/objects/player.h"

class CPlayerAfterImage : public CObjectBase {
 public:
  CPlayerAfterImage(CPlayer* player, StickDiff direction, int life);
  ~CPlayerAfterImage() override;

  void Main() override;
  void Draw() override {}

  // Kills every other after-image strictly within `radius` of this one.
  void EraseNearnessAfterImage(f32 radius);

  CPlayer* GetPlayer() const { return _ai_player; }
  s32 GetLife() const { return _ai_life; }
  u32 GetEffectHandle() const { return _ai_effect; }

 private:
  CPlayer* _ai_player;
  s32 _ai_life;
  u32 _ai_effect;
};
