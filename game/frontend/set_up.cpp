// Boot set-up with the memory-card check and automatic load.
#include "game/frontend/top_screens.h"

SetUp::SetUp(TlTask* parent) : SeamTask(parent, "SetUp", kSetUpFrames) {}
