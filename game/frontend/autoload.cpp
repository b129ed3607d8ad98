// The memory-card load flow.
#include "game/frontend/top_screens.h"

Autoload::Autoload(TlTask* parent) : SeamTask(parent, "Autoload", kAutoloadFrames) {}
