// The player's animation until its own state machine lands: the plain state machine on the
// built-in row (the player's 32-byte rows are not the base's 24-byte rows), with no ground-touch
// flag and no cancel window.
#include "game/objects/player.h"

CAnimationBase* CreatePlayerAnimation(CPlayer* player, SPlayerMotionData*, u32) {
  return new CAnimationBase(player, nullptr, 0);
}

void PlayerAnimationSetGroundTouch(CAnimationBase*) {}

int PlayerAnimationCheckCancelWindow(CAnimationBase*) { return 0; }
