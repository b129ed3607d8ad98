// The title hub.
#include "game/frontend/top_screens.h"

MainTitle::MainTitle(TlTask* parent) : SeamTask(parent, "MainTitle", kMainTitleFrames) {}
