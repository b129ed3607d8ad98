// The enemy-action engine's boot task: a task under its parent, nothing more until the script
// engine's services come with it.
#include "game/enemies/actionscript/ea_system_boot.h"

EaTp2SystemBoot::EaTp2SystemBoot(TlTask* parent, char*, u8, u8, u8) : TlTask(parent) {}
