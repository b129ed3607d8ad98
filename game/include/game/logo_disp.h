// The boot logos.
#pragma once
#include "game/seam_task.h"

inline constexpr u32 kLogoDispFrames = 10;

class LogoDisp : public SeamTask {
 public:
  explicit LogoDisp(TlTask* parent);
};
