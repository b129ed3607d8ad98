// The boot logos.
#include "game/logo_disp.h"

LogoDisp::LogoDisp(TlTask* parent) : SeamTask(parent, "LogoDisp", kLogoDispFrames) {}
