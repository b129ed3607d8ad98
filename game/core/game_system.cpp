// The global game system object.
#include "game/game_system.h"

GameSystem* gameSystem = nullptr;
