// What the stage asks of characters whose classes land with their own subsystems: the player, its
// viewer task, the camera control and the animation set-up of loaded character packages. Each is
// one function here, so that the stage's own code calls them as it will call the real ones; until
// those land they answer what "none there" answers.
#pragma once
#include "ee/types.h"

class CObjectBase;
class CPlayer;
class TlMultiModelData;
class TlTask;

// The player as an object (position, damage); null until the player class lands.
CObjectBase* StagePlayerObject(CPlayer* player);
// 1 when the player is dead; 0 until the player class lands.
int StagePlayerIsDead(CPlayer* player);
// Lets the player read its pad from now on.
void StagePlayerPadEnable(CPlayer* player);
// The spell stock of the player, and one spell more.
int StagePlayerSpellStock(CPlayer* player);
void StagePlayerAddSpellStock(CPlayer* player, int n);
// The player's position and y angle for the stage task's debug lines; 0 without them.
int StagePlayerPose(CPlayer* player, f32* x, f32* y, f32* z, s32* ang_y);

// The player's viewer task for the character package `tld`, under `parent`; null until the viewer
// lands.
TlTask* StageCreateViewPlayer(TlTask* parent, const char* tld);
// The free viewer cursor under the stage control, for a stage without a player; null until it
// lands.
TlTask* StageCreateViewCursol(TlTask* parent);
// The stage's camera control under the camera root, set from the stage camera data (160 bytes);
// null until the camera control lands.
TlTask* StageCreateCameraControl(TlTask* camera_root, const u8* camera_data);
// A character package just loaded: its animation tables are set up (ActionCharacterLoaded).
void StageCharacterLoaded(TlMultiModelData* package);
// The saved player configuration marked invalid (ClearPlayerConfig, with the player's saving).
void StageClearPlayerConfig();
