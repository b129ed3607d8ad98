// The end-of-demo screen, in its boot and end forms.
#include "game/frontend/top_screens.h"

DemoEnd::DemoEnd(TlTask* parent, u8 form) : SeamTask(parent, "DemoEnd", kDemoEndFrames), _form(form) {}
