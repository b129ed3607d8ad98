// The stage's calls into the player, its viewer, the camera control and the animation set-up,
// answering "none there" until those classes land.
#include "game/stage/stage_seams.h"

CObjectBase* StagePlayerObject(CPlayer*) { return nullptr; }
int StagePlayerIsDead(CPlayer*) { return 0; }
void StagePlayerPadEnable(CPlayer*) {}
int StagePlayerSpellStock(CPlayer*) { return 0; }
void StagePlayerAddSpellStock(CPlayer*, int) {}
int StagePlayerPose(CPlayer*, f32*, f32*, f32*, s32*) { return 0; }

TlTask* StageCreateViewPlayer(TlTask*, const char*) { return nullptr; }
TlTask* StageCreateViewCursol(TlTask*) { return nullptr; }
TlTask* StageCreateCameraControl(TlTask*, const u8*) { return nullptr; }
void StageCharacterLoaded(TlMultiModelData*) {}
void StageClearPlayerConfig() {}
