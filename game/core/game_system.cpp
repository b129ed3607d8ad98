// The global game system object.
#include "game/game_system.h"

GameSystem* gameSystem = nullptr;

int SetUpZdfs() { return gameSystem != nullptr ? gameSystem->SetUpZdfs() : 0; }
