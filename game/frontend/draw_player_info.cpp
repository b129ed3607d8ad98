// The player's HUD task: keeps its values and draws nothing until the HUD's drawing lands.
#include "game/frontend/draw_player_info.h"

DrawPlayerInfo::DrawPlayerInfo(TlTask* parent, int life, int second) : TlTask(parent), _hp(life), _slashp(second) {}
