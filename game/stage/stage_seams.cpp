// The stage's calls into the player and its viewer.
#include "game/stage/stage_seams.h"

#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/stage/stage_view.h"

// The conversion to the base class is made here, where the player's header is included; a null
// player stays null.
CObjectBase* StagePlayerObject(CPlayer* player) { return player; }
// A missing player counts as not dead.
int StagePlayerIsDead(CPlayer* player) { return player && player->CheckDead() ? 1 : 0; }
void StagePlayerPadEnable(CPlayer* player) {
  if (player) player->PadEnable();
}
int StagePlayerSpellStock(CPlayer* player) { return player ? player->GetSpellStock() : 0; }
void StagePlayerAddSpellStock(CPlayer* player, int n) {
  if (player) player->AddSpellStock(n);
}
// Without a player the result is 0 and the outputs keep their old values. Of the rotation, only
// the yaw is handed out.
int StagePlayerPose(CPlayer* player, f32* x, f32* y, f32* z, s32* ang_y) {
  if (!player) return 0;
  const KdPoint* p = player->GetPosition();
  *x = p->x;
  *y = p->y;
  *z = p->z;
  *ang_y = player->GetRotation()->y;
  return 1;
}

TlTask* StageCreateViewPlayer(TlTask* parent, const char* tld) { return new StageViewPlayer(parent, tld, nullptr, nullptr); }
void StageClearPlayerConfig() { ClearPlayerConfig(); }
