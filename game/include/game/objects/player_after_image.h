// CPlayerAfterImage: what a dash leaves where it began. A short-lived object under the registry's
// after-image root that shows an effect of the player's pose and stands for the player for a
// while (enemies chasing after-images find it there). Making one costs the player second value.
#pragma once
#include "game/objects/object_base.h"

class CPlayer;

class CPlayerAfterImage : public CObjectBase {
 public:
  // `direction` is a StickDiff (the way the dash went); `life` its frames.
  CPlayerAfterImage(CPlayer* player, int direction, int life);
  ~CPlayerAfterImage() override;

  // Counts its life down; the task ends when it drops below 1. The object step does not run.
  void Main() override;
  void Draw() override {}

  // Kills every other after-image under the root that lies strictly within `radius` of this one.
  void EraseNearnessAfterImage(f32 radius);

  CPlayer* GetPlayer() const { return _ai_player; }
  s32 GetLife() const { return _ai_life; }
  u32 GetEffectHandle() const { return _ai_effect; }

 private:
  CPlayer* _ai_player;
  s32 _ai_life;
  u32 _ai_effect;
};
