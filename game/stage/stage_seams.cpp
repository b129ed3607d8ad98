// The stage's calls into the player and its viewer, answering "none there" until they land.
#include "game/stage/stage_seams.h"

CObjectBase* StagePlayerObject(CPlayer*) { return nullptr; }
int StagePlayerIsDead(CPlayer*) { return 0; }
void StagePlayerPadEnable(CPlayer*) {}
int StagePlayerSpellStock(CPlayer*) { return 0; }
void StagePlayerAddSpellStock(CPlayer*, int) {}
int StagePlayerPose(CPlayer*, f32*, f32*, f32*, s32*) { return 0; }

TlTask* StageCreateViewPlayer(TlTask*, const char*) { return nullptr; }
void StageClearPlayerConfig() {}
