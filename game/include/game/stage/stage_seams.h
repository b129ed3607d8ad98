// What the stage task asks of the player and its viewer task, and of the saved player
// configuration; each answers what "none there" answers for a null player.
#pragma once
#include "ee/types.h"

class CObjectBase;
class CPlayer;
class TlTask;

// The player as an object (position, damage).
CObjectBase* StagePlayerObject(CPlayer* player);
// 1 when the player is dead.
int StagePlayerIsDead(CPlayer* player);
// Lets the player read its pad from now on.
void StagePlayerPadEnable(CPlayer* player);
// The spell stock of the player, and one spell more.
int StagePlayerSpellStock(CPlayer* player);
void StagePlayerAddSpellStock(CPlayer* player, int n);
// The player's position and y angle for the stage task's debug lines; 0 without them.
int StagePlayerPose(CPlayer* player, f32* x, f32* y, f32* z, s32* ang_y);

// The player's viewer task for the character package `tld`, under `parent`.
TlTask* StageCreateViewPlayer(TlTask* parent, const char* tld);
// The saved player configuration marked invalid (ClearPlayerConfig, with the player's saving).
void StageClearPlayerConfig();
